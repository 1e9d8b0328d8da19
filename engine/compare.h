// Comparison of two files' contents, chunk by chunk, with progress.
#pragma once

#include <stddef.h>

#include "filelist.h"

// The unit of reading, of progress reporting and of comparison: 4 MiB.
#define CompareChunk 4194304u
// Each of the two comparison buffers of the run's own thread: 16 MiB, of which a
// comparison uses one chunk.
#define CompareBufferSize 16777216u
// Where the data read lands: on a page of its own, at the same place in the page as the
// file's bytes in the system's cache. A buffer a few bytes past a page start makes every
// store of the system's copy alias, in the low 12 address bits, a load just ahead of it
// (4K aliasing), which on some processors makes each read several times slower.
#define CompareMemoryAlign 4096u
inline void* CompareMemoryAligned(void* block)
{
    return (void*)(((uintptr_t)block + (CompareMemoryAlign - 1)) & ~(uintptr_t)(CompareMemoryAlign - 1));
}

struct FolderTree;
struct FolderHold;

// Where a pair's files lie: each tree's held folders (folderhold.h) and each file's
// relative folder (FileEntryFolder), so that each file is opened and looked at by its
// name in its own folder's handle. The texts are the caller's, and must live as long as
// the comparison: a pair compared by a worker that a device holds may outlive the lists.
// Null in place of the places: the paths are resolved whole.
struct PairPlaces {
    FolderTree* SourceTree;
    FolderTree* TargetTree;
    const char* SourceFolder;
    size_t SourceLength;
    const char* TargetFolder;
    size_t TargetLength;
};

// A source file and its target twin, open from the start of their comparison to the
// end of their pair, so that the verdict, the identity guard and a deletion all
// concern the files whose bytes were compared. The pair holds all there is to know of
// its two files and refers to nothing shared; it belongs to whoever compares it.
struct FilePair {
    const char* SourcePath;  // as the files were opened; the caller keeps the texts
    const char* TargetPath;
    FsFile Source;           // FsNoFile when closed
    FsFile Target;
    int Deletable;           // the target is open with the access its deletion needs
    FileStamp SourceStamp;   // both taken as the files were opened: the sizes compared,
    FileStamp TargetStamp;   // and what the checks just before a deletion compare with;
                             // of a Listed pair, only the listed sizes
    // Opened as listed (FsListedOpen), for a comparison that leads to no deletion: the
    // stamps were not taken, and the files' own are to be asked of them.
    int Listed;
    FileIdentity SourceIdentity;  // read from the open files by whoever needs them
    FileIdentity TargetIdentity;
    // An open of the pair was refused by another open of one of its files that does not
    // share it (Win32 share modes), other than the pair's own source under a second name.
    int Refused;
    // The folders that hold the two files, held from the open to the close; null where
    // the pair was opened by its paths.
    FolderHold* SourceHold;
    FolderHold* TargetHold;
};

// The held folder of the pair's source and of its target: FsNoFolder where the pair was
// opened by its paths.
FsFolder PairSourceFolder(const FilePair* pair);
FsFolder PairTargetFolder(const FilePair* pair);

// Opens both files, takes their stamps and compares them byte for byte to their ends, as
// FileCompare does; in their held folders when `places` are given, and a folder that
// cannot be reached fails the comparison as its file would. With `forDeletion` the target is opened for its deletion as well
// (when that is refused, for reading only, and the pair is not Deletable). Without it,
// `listed` (or null) holds the sizes the listing gave the source and the target: a pair
// of at most one chunk is then opened as listed, with no status call, and its verdict
// is the one the opens with their stamps would give. Returns 1 with both files left
// open, `same` as FileCompare leaves it; 0 with both closed after the "■FileCompare"
// message. Close the pair with FilePairClose.
int FilePairCompare(FilePair* pair, const char* sourcePath, const char* targetPath,
                    const PairPlaces* places, int forDeletion,
                    const uint64_t* listed, ProgressCallback progressCallback, int* same);
// FilePairCompare without the message: 0 with `failed` naming the file that could not be
// opened or read, for the caller to report once it is ready to.
int PairCompareShown(FilePair* pair, const char* sourcePath, const char* targetPath,
                    const PairPlaces* places, int forDeletion,
                     const uint64_t* listed, ProgressCallback progressCallback, int* same, const char** failed);
// Closes what is open of the pair, the target first: a target deleted through its
// handle goes as it closes, while its source is still held. Closing twice is harmless.
void FilePairClose(FilePair* pair);

// Compares the two files byte for byte. `progressCallback` sees 0 first (its result
// then ignored) and, after both reads of every chunk, the share read so far out of
// ProgressScale; a nonzero result stops the comparison. `same` receives 1 when the
// files are identical, 0 when they differ; after a stop it still reads 1, which the
// caller tells apart by CancelRequested. Returns 1 when the comparison ran, 0 when
// either file could not be opened or read, after the "■FileCompare" message that
// names the file that could not. Both files are closed again.
int FileCompare(const char* sourcePath, const char* targetPath, ProgressCallback progressCallback, int* same);

// The "■FileCompare" message naming `path`, the file of a pair that could not be
// compared or is no longer as it was compared; returns 0.
int CompareFailureShow(const char* path);

// Told, after both files' bytes of a chunk have been read, how many bytes of each have
// been read and the size; a nonzero result stops the comparison.
typedef int (*ChunkCallback)(void* context, uint64_t done, uint64_t size);

// The piece in which each of `workers` workers reads, and the scratch memory a worker
// needs for its two buffers of that piece.
uint32_t ComparePieceFor(int workers);
size_t CompareScratchSize(int workers);
// The largest piece whose two buffers fit in `scratchSize` bytes, at most one chunk; 0
// when not even the smallest piece fits.
uint32_t ComparePieceIn(size_t scratchSize);

// The turn of a comparison on a tree whose device seeks, so that the device reads one
// file after the other: `Take` is called once, before the first read of that tree's file
// (Side 0: the source's, 1: the target's), and returns 1 when the reads may go on, 0 when
// the comparison is to stop there instead (as after a stop by the chunk callback). Where
// the source seeks, each piece of the target is read before the source's piece beside
// it, so that the other device is read while earlier comparisons hold the turn; the file
// named at a failure is still the one a comparison that reads the source first names.
struct SeekTurn {
    int Side;
    int (*Take)(void* context);
    void* Context;
};

// The trees of a pass on devices that seek, as SameFileCheck and AheadOpen take them:
// none, the source, the target, or both.
#define SeekNone (-1)
#define SeekSource 0
#define SeekTarget 1
#define SeekBoth 2

// The comparison of FilePairCompare for a worker of the pool, in its own `scratch` of
// CompareScratchSize bytes for pieces of `piece` bytes (ComparePieceFor): the same opens,
// the same reads of the same chunks to the same verdict, without any display and without
// the message; with a `turn` (or null), its reads of the seeking tree wait for it.
// Returns 1 with both files left open when the comparison ran, to a verdict or to a
// stop; 0 with both closed when either file could not be opened or read, with `failed`
// naming it for the CompareFailureShow of the consumer of the result, or when an open
// was Refused, and nothing compared.
int PairCompare(FilePair* pair, const char* sourcePath, const char* targetPath,
                    const PairPlaces* places, int forDeletion,
                const uint64_t* listed, void* scratch, uint32_t piece, ChunkCallback chunkDone, void* context,
                const SeekTurn* turn, int* same, const char** failed);
// The share of a comparison after `done` of `size` bytes, out of ProgressScale.
int CompareShare(uint64_t done, uint64_t size);
