// The verdicts "differs" that the window of pairs compared ahead (compareahead.cpp)
// keeps across a message, and the look at a pair's files by their names before a kept
// verdict is used again. Only the pass's thread calls these, on pairs no worker holds.
#pragma once

#include <stdint.h>

#include "compare.h"

// The stamp and identity of the file of a pair's source (`side` 0) or target (1), looked
// at by its name `path`, in its held folder where the pair has `places` (null: by the
// path); 0 when they cannot be read.
int PairFileStampGet(const PairPlaces* places, int side, const char* path, FileStamp* stamp, FileIdentity* identity);
// Keeps the verdict of a pair compared and found to differ across a message, which may
// last long enough for the user to change its files: the pair is closed, and its files'
// identities kept with their stamps, for KeptCurrentIs. Only a verdict whose files would
// show a later write in their stamps is kept; 1 when it is, 0 with the pair left open.
int VerdictKeep(FilePair* pair);
// Whether both names of a pair whose verdict was kept (VerdictKeep) lead to the files
// compared, as they were compared: the run alone, comparing it now, would find what was
// found. The names and places are those the pair was opened by.
int KeptCurrentIs(const FilePair* pair, const char* sourcePath, const char* targetPath, const PairPlaces* places);
