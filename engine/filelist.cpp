// File lists: one heap block per listed file.
#include "filelist.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../feedback/feedback.h"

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
