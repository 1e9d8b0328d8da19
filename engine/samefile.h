// The same-file pass: the comparison stage of a run.
#pragma once

#include <stdint.h>

#include "filelist.h"

// Pairs every source entry with the first target entry of the same relative path
// (ASCII letters folded where they stand as single-byte characters), compares the
// pairs of equal size, logs every identical pair with its running number and, when
// `deleteFiles` is on, deletes the identical target file unless both paths name
// one file. Every paired target entry leaves the target list, except the one being
// compared when a cancel is seen. The overall bar shows the share of the
// `sourceCount` source entries handled. Returns 1, also after a cancel.
int SameFileCheck(const char* sourceRoot, FileList* sourceList, const char* targetRoot, FileList* targetList,
                  int sourceCount, int deleteFiles);

// Deletes a target file whose listed attribute bits are `attributes`, clearing its
// read-only bit first and putting it back when the deletion fails. 1 when the file is
// gone.
int TwinDelete(const char* path, uint32_t attributes);
