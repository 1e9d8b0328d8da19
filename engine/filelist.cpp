// File lists and the folder search that fills them.
#include "filelist.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "feedback.h"

// State of the one search that runs at a time; every level of the walk shares it.
static char SearchPattern[PathSize];
static int SearchRecurse;
static CountCallback SearchCallback;
static int SearchCount;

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
                 CountCallback countCallback)
{
    if (CancelRequested) return -1;
    SearchRecurse = recurse;
    SearchCallback = countCallback;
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

FileEntry* FolderList(const char* root, const char* relativeFolder, FileEntry* tail)
{
    char text[SearchTextSize];
    FindRecord record;

    // The folder's own files, in listing order. A folder whose search text would not
    // fit is treated like one that cannot be listed.
    if (SearchTextMake(text, root, relativeFolder, SearchPattern)) {
        FsListing listing = FsListingStart(text, &record);
        if (listing) {
            do {
                if (record.Attributes & AttrDirectory) continue;
                if (!SearchTextMake(text, relativeFolder, record.FileName, "")) continue;
                tail = FileListAdd(tail, text, &record);
                if (!tail) {
                    FsListingEnd(listing);
                    return nullptr;
                }
                ++SearchCount;
                if (SearchCallback) SearchCallback(SearchCount);
            } while (FsListingNext(listing, &record));
            FsListingEnd(listing);
        }
    }

    if (!SearchRecurse) return tail;

    // Then the subtree of each subfolder in turn. A folder that is a link or junction is
    // not entered: it may lead out of the tree the user chose, or back into itself.
    if (SearchTextMake(text, root, relativeFolder, "*.*")) {
        FsListing listing = FsListingStart(text, &record);
        if (listing) {
            do {
                if (!(record.Attributes & AttrDirectory)) continue;
                if (record.Attributes & AttrReparsePoint) continue;
                if (strcmp(record.FileName, ".") == 0 || strcmp(record.FileName, "..") == 0) continue;
                char child[SearchTextSize];
                if (!SearchTextMake(child, relativeFolder, record.FileName, "\\")) continue;
                tail = FolderList(root, child, tail);
                if (!tail) {
                    FsListingEnd(listing);
                    return nullptr;
                }
            } while (FsListingNext(listing, &record));
            FsListingEnd(listing);
        }
    }

    return CancelRequested ? nullptr : tail;
}
