// File comparison over the file-system layer: sizes first, then both files read once,
// in step, and compared chunk by chunk until the first difference.
#include "compare.h"

#include <string.h>

#include "../platform/fs.h"
#include "../feedback/feedback.h"

// One buffer for the source file's data, one for the target file's. They live for the
// whole process, so a comparison allocates nothing; a comparison must therefore never
// be started from inside the progress callback of another.
static unsigned char CompareBuffer[2][CompareBufferSize];

// Compares two open files; 0 when a size or a read cannot be had in full (a file that
// shrank after it was listed, for one), with `failed` set to the file at fault.
static int OpenFilesCompare(FsFile source, FsFile target, ProgressCallback progressCallback, int* same, FsFile* failed)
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
        uint32_t done = 0;
        *failed = source;
        if (!FsRead(source, CompareBuffer[0], chunk, &done) || done != chunk) return 0;
        *failed = target;
        if (!FsRead(target, CompareBuffer[1], chunk, &done) || done != chunk) return 0;
        // Reported before the bytes are looked at: a pair that differs only in its last
        // chunk still shows the full bar before the verdict.
        if (progressCallback((int)((size - remaining) * ProgressScale / size))) return 1;
        if (memcmp(CompareBuffer[0], CompareBuffer[1], chunk) != 0) {
            *same = 0;
            return 1;
        }
    }
    return 1;
}

// Opens the pair's two files; 0 when either cannot be opened, or its stamp read, with
// `failed` set to the path of the file at fault.
static int FilePairOpen(FilePair* pair, int forDeletion, const char** failed)
{
    *failed = pair->SourcePath;
    pair->Source = FsReadOpen(pair->SourcePath);
    if (pair->Source == FsNoFile) return 0;
    *failed = pair->TargetPath;
    if (forDeletion) {
        pair->Target = FsDeletableOpen(pair->TargetPath);
        pair->Deletable = pair->Target != FsNoFile;
    }
    // Held by another reader that does not allow its deletion, or the source itself
    // under a second name: it can still be compared, and the pass decides.
    if (pair->Target == FsNoFile) pair->Target = FsReadOpen(pair->TargetPath);
    if (pair->Target == FsNoFile) return 0;
    if (!forDeletion) return 1;
    *failed = pair->SourcePath;
    if (!FsOpenStampGet(pair->Source, &pair->SourceStamp)) return 0;
    *failed = pair->TargetPath;
    return FsOpenStampGet(pair->Target, &pair->TargetStamp);
}

int FilePairCompare(FilePair* pair, const char* sourcePath, const char* targetPath, int forDeletion,
                    ProgressCallback progressCallback, int* same)
{
    *pair = FilePair();
    pair->SourcePath = sourcePath;
    pair->TargetPath = targetPath;
    pair->Source = FsNoFile;
    pair->Target = FsNoFile;
    *same = 1;
    progressCallback(0);
    const char* failedPath = targetPath;
    if (FilePairOpen(pair, forDeletion, &failedPath)) {
        FsFile failed = FsNoFile;
        if (OpenFilesCompare(pair->Source, pair->Target, progressCallback, same, &failed)) return 1;
        failedPath = failed == pair->Source ? sourcePath : targetPath;
    }
    FilePairClose(pair);
    return CompareFailureShow(failedPath);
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
