// Comparison of two files' contents, chunk by chunk, with progress.
#pragma once

#include "filelist.h"

// The unit of reading, of progress reporting and of comparison: 4 MiB.
#define CompareChunk 4194304u
// Each of the two comparison buffers: 16 MiB. A comparison on the run's own thread uses
// one chunk of each; the pool's workers share them out, each its own part.
#define CompareBufferSize 16777216u

// Compares the two files byte for byte. `progressCallback` sees 0 first (its result
// then ignored) and, after both reads of every chunk, the share read so far out of
// ProgressScale; a nonzero result stops the comparison. `same` receives 1 when the
// files are identical, 0 when they differ; after a stop it still reads 1, which the
// caller tells apart by CancelRequested. Returns 1 when the comparison ran, 0 when
// either file could not be opened or read, after the "■FileCompare" message that
// names the target file.
int FileCompare(const char* sourcePath, const char* targetPath, ProgressCallback progressCallback, int* same);

// Told, after both files' bytes of a chunk have been read, how many bytes of each have
// been read and the size; a nonzero result stops the comparison.
typedef int (*ChunkCallback)(void* context, uint64_t done, uint64_t size);

// The comparison of FileCompare for worker `worker` of `workers` of the pool, in its own
// part of the comparison buffers: the same reads of the same chunks to the same verdict,
// without any display and without the message. Returns 1 when the comparison ran, to a
// verdict or to a stop; 0 when either file could not be opened or read, for which the
// consumer of the result shows CompareFailureShow.
int PairCompare(const char* sourcePath, const char* targetPath, int worker, int workers, ChunkCallback chunkDone,
                void* context, int* same);
// The share of a comparison after `done` of `size` bytes, out of ProgressScale.
int CompareShare(uint64_t done, uint64_t size);
// The "■FileCompare" message for a pair whose comparison failed; returns 0.
int CompareFailureShow(const char* targetPath);
