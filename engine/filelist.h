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

// The allocation that keeps the names of a folder's subfolders while the folder is
// listed: the system's realloc. Tests put one in its place that fails, as memory that
// runs out does; written only between runs.
extern void* (*SubfolderNamesGrow)(void* block, size_t size);

// A list's head record: Next is the first entry, Prev stays null.
typedef FileEntry FileList;

typedef int (*CountCallback)(int count);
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
// Lists the files below the folder `root` (a path ending with a backslash) that match
// `pattern` into the empty list `head`: the root's own files in listing order and,
// when `recurse` is set, then the subtree of each subfolder in listing order; links and
// junctions to folders are never entered. `countCallback` (may be null) sees 0 first
// and then the running count after every file; its result is ignored, a cancel is read
// from CancelRequested. A folder that cannot be listed, and a file or folder whose path
// would pass the long-path limit, is skipped; one whose name has no UTF-8 form is
// reported ("■FolderSearch") and skipped. Returns the number of entries listed, or -1
// when the search was cancelled (also before it began) or ran out of memory; the
// entries listed until then stay in the list for its release. With `leftOut` the
// search also leaves out every subfolder whose identity that is, or whose identity
// cannot be read: the other root of a run, when it lies inside this one's tree. While
// the pool runs, its workers list the folders ahead of the list's assembly; the result
// is the same.
int FolderSearch(const char* root, const char* pattern, FileList* head, int recurse,
                 CountCallback countCallback, const FileIdentity* leftOut = nullptr);

// The same search in two steps, so that a tree can be listed ahead of the moment its
// list is needed. FolderSearchStart prepares it and, with `ahead` set while the pool
// runs, hands its folders to the pool's workers at once (`urgency` as the pool says);
// otherwise the folders are listed when the search is finished. Null without memory.
// Nothing is shown and CancelRequested is not read.
struct TreeSearch;
TreeSearch* FolderSearchStart(const char* root, const char* pattern, int recurse, const FileIdentity* leftOut,
                              int ahead, int urgency);
// Assembles the list into the empty list `head` and returns what FolderSearch returns:
// the list, the callback's counts, the messages, the cancel points and the results are
// those of the walk that lists one folder after the other, whatever was listed ahead.
// Releases the search; null (no memory) gives -1.
int FolderSearchFinish(TreeSearch* search, FileList* head, CountCallback countCallback);
// Releases a search that will not be finished, with everything it listed.
void FolderSearchDrop(TreeSearch* search);
