// The same-file pass: the comparison stage of a run.
#pragma once

#include <stdint.h>

#include "compare.h"
#include "filelist.h"

// Pairs every source entry with the first target entry of the same relative path
// (ASCII letters folded where they stand as single-byte characters), compares the
// pairs of equal size, logs every identical pair with its running number and, when
// `deleteFiles` is on, deletes the identical target file unless both paths name
// one file. Both files of a pair stay open from its comparison to its deletion; a
// pair found changed in between is reported like one that could not be compared, and
// kept. Every paired target entry leaves the target list, except the one being
// compared when a cancel is seen. The overall bar shows the share of the
// `sourceCount` source entries handled. Returns 1, also after a cancel. While the pool
// runs, its workers compare the pairs ahead; what the pass shows and does is the same.
// `seeking`: the trees on devices that seek (SeekNone, SeekSource, SeekTarget, SeekBoth),
// whose reads the workers then make one file after the other, in list order: with one
// tree the pairs are still compared ahead, with both one after the other. A window
// opened while the target list was assembled (AheadOpen over the index PairIndexOpen
// began) goes on from where it is; the pass ends both.
int SameFileCheck(const char* sourceRoot, FileList* sourceList, const char* targetRoot, FileList* targetList,
                  int sourceCount, int deleteFiles, int seeking = SeekNone);
