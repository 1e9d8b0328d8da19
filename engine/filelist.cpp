// File lists and the folder search that fills them.
#include "filelist.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../feedback/feedback.h"
#include "pathtext.h"

static FileEntry* TreeWalk(const char* root, FileEntry* tail);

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
    return TreeWalk(root, head) ? SearchCount : -1;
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

// An entry whose name has no UTF-8 form cannot be named, so it is reported and left
// out: neither listed nor walked, and never paired with an entry of another name.
static void LostNameReport(const char* root, const char* relativeFolder, const FindRecord* record)
{
    if (record->Attributes & AttrDirectory) {
        MessageShow("■FolderSearch", "フォルダ名を変換できません。このフォルダは、スキップします。\n\n%s%s%s\\", root,
                    relativeFolder, record->FileName);
    } else {
        MessageShow("■FolderSearch", "ファイル名を変換できません。このファイルは、スキップします。\n\n%s%s%s", root,
                    relativeFolder, record->FileName);
    }
}

// One folder of the walk, from the listing of its files until its last subfolder's
// subtree is done. The levels live on the heap, so the depth of a tree costs no stack.
struct SearchLevel {
    size_t FolderLength;   // bytes of the folder's relative path in the walk's Relative
    SubfolderNames Names;  // the subfolders the files pass kept
    int NamesKept;         // 1: the subfolders are Names; 0: they come from Listing
    size_t At;             // the next name in Names
    FsListing Listing;     // the folder listed once more, when no names were kept
    FindRecord* Record;    // that listing's record
    int Started;
};

static void LevelRelease(SearchLevel* level)
{
    if (level->Listing) FsListingEnd(level->Listing);
    free(level->Record);
    free(level->Names.Text);
}

// The next subfolder's name of a level, or null after the last. Without kept names the
// folder is listed once more, with the pattern of every entry; a folder that cannot be
// listed so has no subfolders.
static const char* SubfolderNext(SearchLevel* level, PathText* text, const char* root, const char* relative)
{
    if (level->NamesKept) {
        if (level->At >= level->Names.Used) return nullptr;
        const char* name = level->Names.Text + level->At;
        level->At += strlen(name) + 1;
        return name;
    }
    if (!level->Started) {
        level->Started = 1;
        level->Record = (FindRecord*)malloc(sizeof(FindRecord));
        if (!level->Record || !PathTextSet(text, root, relative) || !PathTextAppend(text, "*.*")) return nullptr;
        level->Listing = FsListingStart(text->Text, level->Record);
        if (!level->Listing) return nullptr;
    } else if (!level->Listing || !FsListingNext(level->Listing, level->Record)) {
        return nullptr;
    }
    for (;;) {
        if (SubfolderIs(level->Record)) {
            if (!level->Record->NameLost) return level->Record->FileName;
            LostNameReport(root, relative, level->Record);
        }
        if (!FsListingNext(level->Listing, level->Record)) return nullptr;
    }
}

// The files pass of one folder, `relative` below the root: its own files in listing
// order, appended after `tail`, and with the pattern of every entry the names of its
// subfolders kept in `level` for the subfolder pass, which would otherwise list the
// same entries in the same order once more. A folder whose search text would pass the
// long-path limit is treated like one that cannot be listed, and a file whose path
// would is left out. Returns the new tail, or null when no memory is left.
static FileEntry* FilesList(const char* root, const char* relative, SearchLevel* level, FileEntry* tail, PathText* text)
{
    level->NamesKept = SearchRecurse && strcmp(SearchPattern, "*.*") == 0;
    size_t folderLength = strlen(root) + strlen(relative);
    if (!PathTextSet(text, root, relative) || !PathTextAppend(text, SearchPattern)) return tail;
    FindRecord* record = (FindRecord*)malloc(sizeof(FindRecord));
    if (!record) return nullptr;
    FsListing listing = FsListingStart(text->Text, record);
    if (listing) {
        do {
            if (record->Attributes & AttrDirectory) {
                if (level->NamesKept && SubfolderIs(record)) {
                    if (record->NameLost) LostNameReport(root, relative, record);
                    else SubfolderNameAdd(&level->Names, record->FileName);
                }
                continue;
            }
            if (record->NameLost) {
                LostNameReport(root, relative, record);
                continue;
            }
            if (folderLength + strlen(record->FileName) + 1 > LongPathSize) continue;
            if (!PathTextSet(text, relative, record->FileName)) continue;
            tail = FileListAdd(tail, text->Text, record);
            if (!tail) break;
            ++SearchCount;
            if (SearchCallback) SearchCallback(SearchCount);
        } while (FsListingNext(listing, record));
        FsListingEnd(listing);
    }
    free(record);
    if (level->NamesKept && level->Names.Failed) level->NamesKept = 0;
    return tail;
}

// Walks the tree below `root`: each folder's own files in listing order, then, when
// the search recurses, the subtree of each subfolder in turn, in listing order. The
// walk keeps its folders on a stack of levels on the heap and the relative folder of
// the deepest in one growing text. Returns the new tail, or null when the search has
// failed (no memory) or been cancelled: once a folder's subtree is done, a cancel ends
// the whole walk.
static FileEntry* TreeWalk(const char* root, FileEntry* tail)
{
    PathText relative = PathTextEmpty;
    PathText text = PathTextEmpty;
    SearchLevel* levels = nullptr;
    size_t depth = 0, room = 0;
    int failed = 0;

    if (!PathTextSet(&relative, "", "")) failed = 1;
    for (int descend = 1; !failed;) {
        if (descend) {
            if (depth == room) {
                size_t grownRoom = room ? room * 2 : 16;
                SearchLevel* grown = (SearchLevel*)realloc(levels, grownRoom * sizeof(SearchLevel));
                if (!grown) {
                    failed = 1;
                    break;
                }
                levels = grown;
                room = grownRoom;
            }
            SearchLevel* level = &levels[depth++];
            memset(level, 0, sizeof *level);
            level->FolderLength = relative.Length;
            tail = FilesList(root, relative.Text, level, tail, &text);
            if (!tail) {
                failed = 1;
                break;
            }
            if (!SearchRecurse) break;
        }
        SearchLevel* level = &levels[depth - 1];
        const char* name = SubfolderNext(level, &text, root, relative.Text);
        if (!name) {
            // The folder is done; the walk goes on in its parent.
            LevelRelease(level);
            --depth;
            if (CancelRequested) failed = 1;
            if (depth == 0 || failed) break;
            PathTextCut(&relative, levels[depth - 1].FolderLength);
            descend = 0;
            continue;
        }
        // A subfolder whose relative path would pass the long-path limit is skipped. The
        // folder left out is known by its identity, whatever its name here; one whose
        // identity cannot be read may be it, and is left out too.
        size_t length = relative.Length;
        descend = PathTextAppend(&relative, name) && PathTextAppend(&relative, "\\") &&
                  strlen(root) + relative.Length + 1 <= LongPathSize;
        if (descend && SearchLeftOut)
            descend = PathTextSet(&text, root, relative.Text) && FsIdentityIs(text.Text, SearchLeftOut) == 0;
        if (!descend) PathTextCut(&relative, length);
    }
    while (depth > 0) LevelRelease(&levels[--depth]);
    free(levels);
    PathTextFree(&relative);
    PathTextFree(&text);
    return failed ? nullptr : tail;
}
