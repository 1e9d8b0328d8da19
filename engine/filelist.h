// File lists: one heap block per listed file, in a doubly linked list whose head record
// is an entry of its own that stands for no file.
#pragma once

#include <stddef.h>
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

typedef int (*ProgressCallback)(int value);

// Appends an entry for `relativePath` with the size and attributes of `info` after
// `tail`, the list's last entry or its head; the new entry, or null without memory
// (the list is then unchanged).
FileEntry* FileListAdd(FileEntry* tail, const char* relativePath, const FindRecord* info);
// Unlinks an entry from its list and frees it; a head record, or an entry already
// unlinked, is left alone.
void FileListRemove(FileEntry* entry);
// The entries from `first` to the end of its list.
int FileListCount(const FileEntry* first);
// Frees the entries from `first` on. When `progressCallback` is given, it sees, after
// entry k (from 0) is freed, the share (start + k) / total out of ProgressScale; its
// result is ignored.
void FileListFree(FileEntry* first, int start, int total, ProgressCallback progressCallback);
