// The index of a run's target list: the same-file pass finds each source entry's pair
// through it rather than by a scan of the list.
#pragma once

#include "filelist.h"

// Indexes the entries of `targetList` for PairTake: its memory grows with the folders
// and with the files of the largest folder, not with all the files. Without memory for
// the index there is none, and PairTake scans the list instead, with the same results.
// The run's thread's alone, as is the index.
void PairIndexBuild(FileList* targetList);
void PairIndexFree(void);
// Whether an index was built: pairs may then be formed ahead of their comparison.
int PairIndexOn(void);
// The first unpaired target entry of the source entry's relative path (ASCII letters
// folded where they stand as single-byte characters), or null. The entry found is
// paired from now on (EntryTaken), and the caller takes it out of the list once the
// pair is done. Source entries are taken in list order; pairs may be formed ahead of
// the ones being done.
FileEntry* PairTake(FileList* targetList, const FileEntry* source);
