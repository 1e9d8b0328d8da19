// The index of a run's target list: the same-file pass finds each source entry's pair
// through it rather than by a scan of the list.
#pragma once

#include "filelist.h"

// Indexes the entries of `targetList` for PairTake: its memory grows with the folders
// and with the files of the largest folder, not with all the files. Without memory for
// the index there is none, and PairTake scans the list instead, with the same results.
// The run's thread's alone, as is the index.
void PairIndexBuild(FileList* targetList);
// The same index built as the target list is assembled: opened empty, then told of
// every folder's block as it joins the list (its first entry), so that the pairs of a
// source folder may be taken once every target folder of its path has joined
// (FolderSearchFoldedDone). Without memory for a block the index is dropped, and
// PairTake scans the list instead, with the same results. 1 when it is open.
int PairIndexOpen(void);
void PairIndexBlockAdd(FileEntry* first);
void PairIndexFree(void);
// Whether an index was built: pairs may then be formed ahead of their comparison.
int PairIndexOn(void);
// The first unpaired target entry of the source entry's relative path (ASCII letters
// folded where they stand as single-byte characters), or null. The entry found is
// paired from now on (EntryTaken), and the caller takes it out of the list once the
// pair is done. Source entries are taken in list order; pairs may be formed ahead of
// the ones being done.
FileEntry* PairTake(FileList* targetList, const FileEntry* source);
