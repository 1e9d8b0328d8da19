// File lists: one heap block per listed file, in a doubly linked list whose head record
// is an entry of its own that stands for no file.
#pragma once

#include <stdint.h>

#include "../platform/fs.h"

struct FileEntry {
    FileEntry* Prev;      // the entry before; for the first entry, the head record
    FileEntry* Next;      // null for the last entry
    uint64_t Size;        // as the listing reported it
    uint32_t Attributes;  // as the listing reported them
    uint32_t NameLength;  // bytes of RelativePath without its terminator
    char RelativePath[];  // folder names each followed by a backslash, then the name
};

// A list's head record: Next is the first entry, Prev stays null.
typedef FileEntry FileList;

typedef int (*CountCallback)(int count);
typedef int (*ProgressCallback)(int value);

// Room of the texts a search builds at each folder level.
#define SearchTextSize (2 * PathSize)

FileEntry* FileListAdd(FileEntry* tail, const char* relativePath, const FindRecord* info);
void FileListRemove(FileEntry* entry);
int FileListCount(const FileEntry* first);
void FileListFree(FileEntry* first, int start, int total, ProgressCallback progressCallback);
int FolderSearch(const char* root, const char* pattern, FileList* head, int recurse,
                 CountCallback countCallback);
FileEntry* FolderList(const char* root, const char* relativeFolder, FileEntry* tail);
