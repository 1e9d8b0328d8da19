// The folder search: the files of a tree, listed into a file list in walk order.
#pragma once

#include <stddef.h>

#include "filelist.h"

// The allocation that keeps the names of a folder's subfolders while the folder is
// listed: the system's realloc. Tests put one in its place that fails, as memory that
// runs out does; written only between runs.
extern void* (*SubfolderNamesGrow)(void* block, size_t size);

typedef int (*CountCallback)(int count);

// Lists the files below the folder `root` (a path ending with a backslash) that match
// `pattern` into the empty list `head`: the root's own files in listing order and,
// when `recurse` is set, then the subtree of each subfolder in listing order; links and
// junctions to folders are never entered. `countCallback` (may be null) sees 0 first
// and then the running count after every file; its result is ignored, a cancel is read
// from CancelRequested. A folder that cannot be listed, and a file or folder whose path
// would pass the long-path limit, is skipped; one whose name has no UTF-8 form is
// reported ("■FolderSearch") and skipped. An entry the listing names but cannot
// describe is listed as a file of unknown size (EntryUndescribed) and never walked:
// the pass compares its pair, and reports it where it cannot be opened. Returns the
// number of entries listed, or -1 when the search was cancelled (also before it began)
// or ran out of memory; the entries listed until then stay in the list for its
// release. With `leftOut` the search also leaves out every subfolder whose identity
// that is, or whose identity cannot be read: the other root of a run, when it lies
// inside this one's tree. While the pool runs, its workers list the folders ahead of
// the list's assembly; the result is the same.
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
// What the assembly of a search's list tells as it goes, so that a pass may begin on the
// pairs already known: `Appended` sees the first entry of a folder's files as they join
// the list (null when it has none), and null again once a folder's whole subtree has
// joined it; `MessageBefore` is called before each message of the search, which waits
// for the user. Both are called on the run's thread, from FolderSearchFinish.
struct AssemblyWatch {
    void (*Appended)(FileEntry* first);
    void (*MessageBefore)(void);
};
// Watches the assembly of a search not yet finished; null stops the watch.
void FolderSearchWatch(TreeSearch* search, const AssemblyWatch* watch);
// From within the watch's calls alone: whether every folder of the tree whose relative
// path is `folder` under folding (NameCompare; `length` bytes, empty for the root, else
// ending with a backslash) has its files in the list already, so that no entry of that
// folder is still to come.
int FolderSearchFoldedDone(const TreeSearch* search, const char* folder, size_t length);
// Releases a search that will not be finished, with everything it listed.
void FolderSearchDrop(TreeSearch* search);
