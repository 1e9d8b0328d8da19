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
    if (!FsSizeGet(source, &size)) {
        *failed = source;
        return 0;
    }
    if (!FsSizeGet(target, &targetSize)) {
        *failed = target;
        return 0;
    }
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
        if (!FsRead(source, CompareBuffer[0], chunk, &done) || done != chunk) {
            *failed = source;
            return 0;
        }
        if (!FsRead(target, CompareBuffer[1], chunk, &done) || done != chunk) {
            *failed = target;
            return 0;
        }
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

int FileCompare(const char* sourcePath, const char* targetPath, ProgressCallback progressCallback, int* same)
{
    *same = 1;
    progressCallback(0);
    int result = 0;
    const char* failedPath = sourcePath;
    FsFile source = FsReadOpen(sourcePath);
    if (source != FsNoFile) {
        failedPath = targetPath;
        FsFile target = FsReadOpen(targetPath);
        if (target != FsNoFile) {
            FsFile failed = FsNoFile;
            result = OpenFilesCompare(source, target, progressCallback, same, &failed);
            if (failed == source) failedPath = sourcePath;
        }
        FsClose(source);
        if (target != FsNoFile) FsClose(target);
    }
    if (result) return 1;
    return MessageShow("■FileCompare", "ファイルの比較処理で不具合が発生しました。\n\n%s", failedPath);
}
