// File lists and the folder search that fills them.
#include "filelist.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../feedback/feedback.h"

static FileEntry* FolderList(const char* root, const char* relativeFolder, FileEntry* tail);

// State of the one search that runs at a time; every level of the walk shares it.
static char SearchPattern[PathSize];
static int SearchRecurse;
static CountCallback SearchCallback;
static int SearchCount;
static const FileIdentity* SearchLeftOut;  // null: no folder is left out

FileEntry* FileListAdd(FileEntry* tail, const char* relativePath, const FindRecord* info)
{
    size_t length = strlen(relativePath);
    FileEntry* entry = (FileEntry*)calloc(1, sizeof(FileEntry) + length + 1);
    if (!entry) return nullptr;
    entry->Prev = tail;
    entry->Next = nullptr;
    entry->Size = ((uint64_t)info->SizeHigh << 32) | info->SizeLow;
    entry->Attributes = info->Attributes;
    entry->NameLength = (uint32_t)length;
    memcpy(entry->RelativePath, relativePath, length + 1);
    tail->Next = entry;
    return entry;
}

void FileListRemove(FileEntry* entry)
{
    if (!entry->Prev) return;  // a head record, or an entry already unlinked
    entry->Prev->Next = entry->Next;
    if (entry->Next) entry->Next->Prev = entry->Prev;
    free(entry);
}

int FileListCount(const FileEntry* first)
{
    int count = 0;
    for (const FileEntry* e = first; e; e = e->Next) ++count;
    return count;
}

void FileListFree(FileEntry* first, int start, int total, ProgressCallback progressCallback)
{
    int64_t k = start;
    FileEntry* entry = first;
    while (entry) {
        FileEntry* next = entry->Next;
        free(entry);
        if (progressCallback) {
            progressCallback((int)(k * ProgressScale / total));
            ++k;
        }
        entry = next;
    }
}

int FolderSearch(const char* root, const char* pattern, FileList* head, int recurse,
                 CountCallback countCallback, const FileIdentity* leftOut)
{
    if (CancelRequested) return -1;
    SearchRecurse = recurse;
    SearchCallback = countCallback;
    SearchLeftOut = leftOut;
    SearchCount = 0;
    snprintf(SearchPattern, sizeof SearchPattern, "%s", pattern);
    if (SearchCallback) SearchCallback(0);
    return FolderList(root, "", head) ? SearchCount : -1;
}

// Formats "%s%s%s" into a buffer of SearchTextSize bytes; 0 when the text would not
// fit, so that the caller can skip what it cannot name.
static int SearchTextMake(char* text, const char* a, const char* b, const char* c)
{
    int n = snprintf(text, SearchTextSize, "%s%s%s", a, b, c);
    return n >= 0 && n < SearchTextSize;
}

// The names of a folder's subfolders, each with its terminator, in listing order: what
// the files pass saw, kept for the subfolder pass.
struct SubfolderNames {
    char* Text;
    size_t Used;
    size_t Room;
    int Failed;  // no memory for a name: the subfolder pass lists the folder again
};

static void SubfolderNameAdd(SubfolderNames* names, const char* name)
{
    size_t length = strlen(name) + 1;
    if (names->Failed) return;
    if (names->Used + length > names->Room) {
        size_t room = names->Room ? names->Room * 2 : 1024;
        while (room < names->Used + length) room *= 2;
        char* grown = (char*)realloc(names->Text, room);
        if (!grown) {
            names->Failed = 1;
            return;
        }
        names->Text = grown;
        names->Room = room;
    }
    memcpy(names->Text + names->Used, name, length);
    names->Used += length;
}

// A subfolder of the walk: every folder entry but "." and "..", and but links and
// junctions, which may lead out of the tree the user chose, or back into itself.
static int SubfolderIs(const FindRecord* record)
{
    if (!(record->Attributes & AttrDirectory) || (record->Attributes & AttrReparsePoint)) return 0;
    return strcmp(record->FileName, ".") != 0 && strcmp(record->FileName, "..") != 0;
}

// The subfolders of one folder for the subfolder pass, in listing order: the names the
// files pass kept or, when it kept none, a second listing of the folder.
struct SubfolderCursor {
    const SubfolderNames* Names;  // null: the names come from `Listing`
    size_t At;
    FsListing Listing;
    FindRecord Record;
    int Started;
};

// The next subfolder's name, or null after the last.
static const char* SubfolderNext(SubfolderCursor* cursor)
{
    if (cursor->Names) {
        if (cursor->At >= cursor->Names->Used) return nullptr;
        const char* name = cursor->Names->Text + cursor->At;
        cursor->At += strlen(name) + 1;
        return name;
    }
    if (!cursor->Listing) return nullptr;
    int more = cursor->Started ? FsListingNext(cursor->Listing, &cursor->Record) : 1;
    cursor->Started = 1;
    while (more && !SubfolderIs(&cursor->Record)) more = FsListingNext(cursor->Listing, &cursor->Record);
    return more ? cursor->Record.FileName : nullptr;
}

// Walks the tree below `relativeFolder` (empty for the root itself, else folder names
// each followed by a backslash): the folder's own files in listing order, then, when
// the search recurses, the subtree of each subfolder in listing order. Returns the new
// tail, or null when the search has failed (no memory) or been cancelled.
static FileEntry* FolderList(const char* root, const char* relativeFolder, FileEntry* tail)
{
    char text[SearchTextSize];
    FindRecord record;
    // With the pattern that selects every entry, the files pass sees every subfolder
    // too; keeping their names spares the subfolder pass a second listing of the same
    // folder, which would deliver the same entries in the same order.
    int namesKept = SearchRecurse && strcmp(SearchPattern, "*.*") == 0;
    SubfolderNames names = {nullptr, 0, 0, 0};

    // The folder's own files, in listing order. A folder whose search text would not
    // fit is treated like one that cannot be listed.
    if (SearchTextMake(text, root, relativeFolder, SearchPattern)) {
        FsListing listing = FsListingStart(text, &record);
        if (listing) {
            do {
                if (record.Attributes & AttrDirectory) {
                    if (namesKept && SubfolderIs(&record)) SubfolderNameAdd(&names, record.FileName);
                    continue;
                }
                if (!SearchTextMake(text, relativeFolder, record.FileName, "")) continue;
                tail = FileListAdd(tail, text, &record);
                if (!tail) {
                    FsListingEnd(listing);
                    free(names.Text);
                    return nullptr;
                }
                ++SearchCount;
                if (SearchCallback) SearchCallback(SearchCount);
            } while (FsListingNext(listing, &record));
            FsListingEnd(listing);
        }
    }

    if (!SearchRecurse) return tail;

    // Then the subtree of each subfolder in turn. A folder that could not be listed
    // above with the pattern of every entry has no kept names, and no subfolders.
    SubfolderCursor cursor = {nullptr, 0, nullptr, FindRecord(), 0};
    if (namesKept && !names.Failed) {
        cursor.Names = &names;
    } else if (SearchTextMake(text, root, relativeFolder, "*.*")) {
        cursor.Listing = FsListingStart(text, &cursor.Record);
    }
    for (const char* name; (name = SubfolderNext(&cursor));) {
        // A subfolder too long to name within the search's texts is skipped.
        char child[SearchTextSize];
        if (!SearchTextMake(child, relativeFolder, name, "\\")) continue;
        // The folder left out is known by its identity, whatever its name here. One
        // whose identity cannot be read may be it, and is left out too.
        if (SearchLeftOut && (!SearchTextMake(text, root, child, "") || FsIdentityIs(text, SearchLeftOut) != 0))
            continue;
        tail = FolderList(root, child, tail);
        if (!tail) break;
    }
    if (cursor.Listing) FsListingEnd(cursor.Listing);
    free(names.Text);

    return tail && !CancelRequested ? tail : nullptr;
}
