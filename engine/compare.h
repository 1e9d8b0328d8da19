// Comparison of two files' contents, chunk by chunk, with progress.
#pragma once

#include "filelist.h"

// The unit of reading, of progress reporting and of comparison: 4 MiB.
#define CompareChunk 4194304u
// Each of the two comparison buffers: 16 MiB, of which a comparison uses one chunk.
#define CompareBufferSize 16777216u

// Compares the two files byte for byte. `progressCallback` sees 0 first (its result
// then ignored) and, after both reads of every chunk, the share read so far out of
// ProgressScale; a nonzero result stops the comparison. `same` receives 1 when the
// files are identical, 0 when they differ; after a stop it still reads 1, which the
// caller tells apart by CancelRequested. Returns 1 when the comparison ran, 0 when
// either file could not be opened or read, after the "■FileCompare" message that
// names the file that could not.
int FileCompare(const char* sourcePath, const char* targetPath, ProgressCallback progressCallback, int* same);
