// File comparison over the file-system layer: sizes first, then both files read once,
// in step, and compared chunk by chunk until the first difference.
#include "compare.h"

#include <string.h>

#include "../platform/fs.h"
#include "../feedback/feedback.h"
#include "pool.h"

// One buffer for the source file's data, one for the target file's. They live for the
// whole process, so a comparison allocates nothing. A comparison on the run's thread
// uses the first chunk of each and must never be started from inside the progress
// callback of another; worker n of a pool of m uses its own part of each.
static unsigned char CompareBuffer[2][CompareBufferSize];

int CompareShare(uint64_t done, uint64_t size) { return (int)(done * ProgressScale / size); }

// Compares two open files, reading into the buffers in pieces of at most `piece` bytes;
// 0 when a size or a read cannot be had in full (a file that shrank after it was
// listed, for one), with `failed` set to the file at fault. Every chunk is read whole
// from both files before its verdict, as a comparison with pieces of one chunk reads
// it, so that a read that fails in a chunk fails the comparison whatever the bytes
// before it held.
static int OpenFilesCompare(FsFile source, FsFile target, unsigned char* sourceBuffer, unsigned char* targetBuffer,
                            uint32_t piece, ChunkCallback chunkDone, void* context, int* same, FsFile* failed)
{
    uint64_t size = 0;
    uint64_t targetSize = 0;
    *failed = source;
    if (!FsSizeGet(source, &size)) return 0;
    *failed = target;
    if (!FsSizeGet(target, &targetSize)) return 0;
    if (size != targetSize || (size >> 63)) {
        *same = 0;
        return 1;
    }
    // Two empty files are identical without a read.
    uint64_t remaining = size;
    while (remaining > 0) {
        uint32_t chunk = remaining < CompareChunk ? (uint32_t)remaining : CompareChunk;
        remaining -= chunk;
        int differs = 0;
        for (uint32_t at = 0; at < chunk;) {
            uint32_t part = chunk - at < piece ? chunk - at : piece;
            uint32_t done = 0;
            *failed = source;
            if (!FsRead(source, sourceBuffer, part, &done) || done != part) return 0;
            *failed = target;
            if (!FsRead(target, targetBuffer, part, &done) || done != part) return 0;
            if (!differs && memcmp(sourceBuffer, targetBuffer, part) != 0) differs = 1;
            at += part;
        }
        // Reported before the verdict: a pair that differs only in its last chunk still
        // shows the full bar first.
        if (chunkDone(context, size - remaining, size)) return 1;
        if (differs) {
            *same = 0;
            return 1;
        }
    }
    return 1;
}

// Whether the pair's two open files are one file under two names.
static int PairOneFileIs(FilePair* pair)
{
    FileIdentity source, target;
    return FsOpenIdentityGet(pair->Source, &source) && FsOpenIdentityGet(pair->Target, &target) &&
           source.Volume == target.Volume && source.Index == target.Index;
}

// Opens the pair's two files; 0 when either cannot be opened, or its stamp read, with
// `failed` set to the path of the file at fault.
static int FilePairOpen(FilePair* pair, int forDeletion, const char** failed)
{
    *failed = pair->SourcePath;
    pair->Source = FsReadOpen(pair->SourcePath);
    if (pair->Source == FsNoFile) {
        pair->Refused = FsOpenRefusedIs();
        return 0;
    }
    *failed = pair->TargetPath;
    int deletionRefused = 0;
    if (forDeletion) {
        pair->Target = FsDeletableOpen(pair->TargetPath);
        pair->Deletable = pair->Target != FsNoFile;
        deletionRefused = !pair->Deletable && FsOpenRefusedIs();
    }
    // Held by another reader that does not allow its deletion, or the source itself
    // under a second name: it can still be compared, and the pass decides.
    if (pair->Target == FsNoFile) pair->Target = FsReadOpen(pair->TargetPath);
    if (pair->Target == FsNoFile) {
        pair->Refused = FsOpenRefusedIs();
        return 0;
    }
    if (deletionRefused && !PairOneFileIs(pair)) pair->Refused = 1;
    if (!forDeletion) return 1;
    *failed = pair->SourcePath;
    if (!FsOpenStampGet(pair->Source, &pair->SourceStamp)) return 0;
    *failed = pair->TargetPath;
    return FsOpenStampGet(pair->Target, &pair->TargetStamp);
}

// The comparison of a pair in worker `worker`'s part of the buffers. With `refusalEnds`
// a pair whose open was Refused is closed again, and not compared.
static int PairRun(FilePair* pair, const char* sourcePath, const char* targetPath, int forDeletion, int worker,
                   int workers, int refusalEnds, ChunkCallback chunkDone, void* context, int* same, const char** failed)
{
    *pair = FilePair();
    pair->SourcePath = sourcePath;
    pair->TargetPath = targetPath;
    pair->Source = FsNoFile;
    pair->Target = FsNoFile;
    *same = 1;
    *failed = targetPath;
    if (workers < 1 || workers > PoolWorkersMost || worker < 0 || worker >= workers) return 0;
    // Up to four workers each have a whole chunk of both buffers, and read each file in
    // the very reads of a comparison alone. More workers share the first halves of the
    // buffers in smaller pieces, which compare as fast: a run with the pool then touches
    // 16 MiB of them at most.
    uint32_t room = workers <= 4 ? CompareBufferSize : CompareBufferSize / 2;
    uint32_t share = (room / (uint32_t)workers) & ~(uint32_t)0xFFFF;
    uint32_t piece = share < CompareChunk ? share : CompareChunk;
    if (FilePairOpen(pair, forDeletion, failed) && !(pair->Refused && refusalEnds)) {
        FsFile failedFile = FsNoFile;
        if (OpenFilesCompare(pair->Source, pair->Target, CompareBuffer[0] + (size_t)worker * share,
                             CompareBuffer[1] + (size_t)worker * share, piece, chunkDone, context, same, &failedFile))
            return 1;
        *failed = failedFile == pair->Source ? sourcePath : targetPath;
    }
    FilePairClose(pair);
    return 0;
}

int PairCompare(FilePair* pair, const char* sourcePath, const char* targetPath, int forDeletion, int worker,
                int workers, ChunkCallback chunkDone, void* context, int* same, const char** failed)
{
    // The pool's workers leave a refused pair to be opened again once the opens of the
    // other pairs, which may be what refused it, are closed.
    return PairRun(pair, sourcePath, targetPath, forDeletion, worker, workers, 1, chunkDone, context, same, failed);
}

struct ProgressShown {
    ProgressCallback Callback;
};

static int ProgressShow(void* context, uint64_t done, uint64_t size)
{
    return ((ProgressShown*)context)->Callback(CompareShare(done, size));
}

int FilePairCompare(FilePair* pair, const char* sourcePath, const char* targetPath, int forDeletion,
                    ProgressCallback progressCallback, int* same)
{
    *same = 1;
    progressCallback(0);
    ProgressShown shown = {progressCallback};
    const char* failed = targetPath;
    if (PairRun(pair, sourcePath, targetPath, forDeletion, 0, 1, 0, ProgressShow, &shown, same, &failed)) return 1;
    return CompareFailureShow(failed);
}

void FilePairClose(FilePair* pair)
{
    if (pair->Target != FsNoFile) FsClose(pair->Target);
    if (pair->Source != FsNoFile) FsClose(pair->Source);
    pair->Target = FsNoFile;
    pair->Source = FsNoFile;
}

int FileCompare(const char* sourcePath, const char* targetPath, ProgressCallback progressCallback, int* same)
{
    FilePair pair;
    if (!FilePairCompare(&pair, sourcePath, targetPath, 0, progressCallback, same)) return 0;
    FilePairClose(&pair);
    return 1;
}

int CompareFailureShow(const char* path)
{
    return MessageShow("■FileCompare", "ファイルの比較処理で不具合が発生しました。\n\n%s", path);
}
