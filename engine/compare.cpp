// File comparison over the file-system layer: sizes first, then both files read once,
// in step, and compared chunk by chunk until the first difference.
#include "compare.h"

#include <string.h>

#include "../platform/fs.h"
#include "../feedback/feedback.h"
#include "folderhold.h"

// One buffer for the source file's data, one for the target file's, for the comparisons
// of the run's own thread. They live for the whole process, so a comparison allocates
// nothing; one must never be started from inside the progress callback of another. The
// pool's workers compare in scratch memory of their own (CompareMemoryAlign tells why
// both begin on a page).
static unsigned char CompareMemory[2 * CompareBufferSize + CompareMemoryAlign];

static unsigned char* CompareBufferOf(int side)
{
    return (unsigned char*)CompareMemoryAligned(CompareMemory) + (size_t)side * CompareBufferSize;
}

int CompareShare(uint64_t done, uint64_t size) { return (int)(done * ProgressScale / size); }

uint32_t ComparePieceFor(int workers)
{
    // Up to four workers each read whole chunks, in the very reads of a comparison alone.
    // More read in smaller pieces, which compare as fast: all of them together then use
    // no more than 16 MiB.
    if (workers <= 4) return CompareChunk;
    uint32_t piece = ((CompareBufferSize / 2) / (uint32_t)workers) & ~(uint32_t)0xFFFF;
    return piece < 0x10000 ? 0x10000 : piece;
}

size_t CompareScratchSize(int workers) { return 2 * (size_t)ComparePieceFor(workers); }

uint32_t ComparePieceIn(size_t scratchSize)
{
    size_t piece = scratchSize / 2;
    if (piece >= CompareChunk) return CompareChunk;
    piece &= ~(size_t)0xFFFF;
    return (uint32_t)piece;
}

// What a read of the file `failed` that did not end where its stamp said means: 0, a
// fault of that file (a read came back short, or went on, while its size is still the
// one its stamp holds); -1 for a pair opened as listed whose file no longer has its
// listed size: it changed since it was listed, and is to be compared as it is now.
static int StampMissed(const FilePair* pair, FsFile failed)
{
    if (!pair->Listed) return 0;
    FileStamp now;
    if (!FsOpenStampGet(failed, &now)) return 0;
    const FileStamp& listed = failed == pair->Source ? pair->SourceStamp : pair->TargetStamp;
    return now.Size == listed.Size ? 0 : -1;
}

// Whether both open files end where the bytes compared end: a read past them brings
// nothing. 1 when they do; else what StampMissed makes of it, or 0 when a read fails.
// A read that brings nothing costs what a size query would, and it is no status call.
// `failed` is set to the file at fault.
static int PairEndsReach(const FilePair* pair, unsigned char* sourceBuffer, unsigned char* targetBuffer,
                         FsFile* failed)
{
    uint32_t done = 0;
    *failed = pair->Source;
    if (!FsRead(pair->Source, sourceBuffer, 1, &done)) return 0;
    if (done != 0) return StampMissed(pair, pair->Source);
    *failed = pair->Target;
    if (!FsRead(pair->Target, targetBuffer, 1, &done)) return 0;
    if (done != 0) return StampMissed(pair, pair->Target);
    return 1;
}

// Compares two open files of the sizes in their stamps, reading into the buffers in
// pieces of at most `piece` bytes; 0 when a read cannot be had in full, or a file does
// not end where its stamp said (it grew since), with `failed` set to the file at fault;
// -1 instead for a pair opened as listed (Listed) that is not as it was listed, before
// any progress of it is reported: it is to be compared again as it is now. Every chunk
// is read whole from both files before its verdict, as a comparison with pieces of one
// chunk reads it, so that a read that fails in a chunk fails the comparison whatever the
// bytes before it held. Before a pair whose bytes all agree is reported in full, both
// files must end there: what was compared is the whole file. With a `turn`, the reads
// of the seeking file wait for it (SeekTurn).
static int OpenFilesCompare(const FilePair* pair, unsigned char* sourceBuffer, unsigned char* targetBuffer,
                            uint32_t piece, ChunkCallback chunkDone, void* context, const SeekTurn* turn, int* same,
                            FsFile* failed)
{
    int waiting = turn != nullptr;  // the turn is still to be taken
    int targetFirst = turn && turn->Side == 0;
    FsFile source = pair->Source;
    FsFile target = pair->Target;
    uint64_t size = pair->SourceStamp.Size;
    if (size != pair->TargetStamp.Size || (size >> 63)) {
        *same = 0;
        return 1;
    }
    uint64_t remaining = size;
    while (remaining > 0) {
        uint32_t chunk = remaining < CompareChunk ? (uint32_t)remaining : CompareChunk;
        remaining -= chunk;
        int differs = 0;
        for (uint32_t at = 0; at < chunk;) {
            uint32_t part = chunk - at < piece ? chunk - at : piece;
            uint32_t done = 0;
            int targetRead = 0;  // read ahead of the source's piece: 1 in full, -1 short
            if (targetFirst) {
                targetRead = FsRead(target, targetBuffer, part, &done);
                if (targetRead && done != part) targetRead = -1;
            }
            if (waiting && turn->Side == 0) {
                if (!turn->Take(turn->Context)) return 1;
                waiting = 0;
            }
            *failed = source;
            if (!FsRead(source, sourceBuffer, part, &done)) return 0;
            if (done != part) return StampMissed(pair, source);
            if (waiting) {
                if (!turn->Take(turn->Context)) return 1;
                waiting = 0;
            }
            *failed = target;
            if (!targetFirst) {
                targetRead = FsRead(target, targetBuffer, part, &done);
                if (targetRead && done != part) targetRead = -1;
            }
            if (targetRead != 1) return targetRead ? StampMissed(pair, target) : 0;
            if (!differs && memcmp(sourceBuffer, targetBuffer, part) != 0) differs = 1;
            at += part;
        }
        if (remaining == 0 && !differs) {
            int ends = PairEndsReach(pair, sourceBuffer, targetBuffer, failed);
            if (ends != 1) return ends;
        }
        // Reported before the verdict: a pair that differs only in its last chunk still
        // shows the full bar first.
        if (chunkDone(context, size - remaining, size)) return 1;
        if (differs) {
            *same = 0;
            return 1;
        }
    }
    // Two empty files are identical without a read of their data, if both are still empty.
    return size == 0 ? PairEndsReach(pair, sourceBuffer, targetBuffer, failed) : 1;
}

// Whether the pair's two open files are one file under two names.
static int PairOneFileIs(FilePair* pair)
{
    FileIdentity source, target;
    return FsOpenIdentityGet(pair->Source, &source) && FsOpenIdentityGet(pair->Target, &target) &&
           source.Volume == target.Volume && source.Index == target.Index;
}

FsFolder PairSourceFolder(const FilePair* pair) { return pair->SourceHold ? FolderHoldFolder(pair->SourceHold) : FsNoFolder; }
FsFolder PairTargetFolder(const FilePair* pair) { return pair->TargetHold ? FolderHoldFolder(pair->TargetHold) : FsNoFolder; }

// Takes the holds of the pair's two folders; 0 when one cannot be reached, with `failed`
// set to the path of its file.
static int PairFoldersHold(FilePair* pair, const PairPlaces* places, const char** failed)
{
    if (!places) return 1;
    *failed = pair->SourcePath;
    pair->SourceHold = FolderHoldTake(places->SourceTree, places->SourceFolder, places->SourceLength);
    if (!pair->SourceHold) return 0;
    *failed = pair->TargetPath;
    pair->TargetHold = FolderHoldTake(places->TargetTree, places->TargetFolder, places->TargetLength);
    return pair->TargetHold != nullptr;
}

// Opens the pair's two files and takes their stamps; 0 when either cannot be opened, or
// its stamp read, with `failed` set to the path of the file at fault. With `listed` (and
// not for a deletion) the files are opened as listed (FsListedOpenIn), and their stamps
// hold only the listed sizes.
static int FilePairOpen(FilePair* pair, const PairPlaces* places, int forDeletion, const uint64_t* listed,
                        const char** failed)
{
    if (!PairFoldersHold(pair, places, failed)) return 0;
    FsFolder sourceFolder = PairSourceFolder(pair), targetFolder = PairTargetFolder(pair);
    *failed = pair->SourcePath;
    if (listed && !forDeletion) {
        pair->Listed = 1;
        pair->SourceStamp.Size = listed[0];
        pair->TargetStamp.Size = listed[1];
        pair->Source = FsListedOpenIn(sourceFolder, pair->SourcePath);
        if (pair->Source != FsNoFile) {
            *failed = pair->TargetPath;
            pair->Target = FsListedOpenIn(targetFolder, pair->TargetPath);
            if (pair->Target != FsNoFile) return 1;
        }
        pair->Refused = FsOpenRefusedIs();
        return 0;
    }
    pair->Source = FsReadOpenIn(sourceFolder, pair->SourcePath);
    if (pair->Source == FsNoFile) {
        pair->Refused = FsOpenRefusedIs();
        return 0;
    }
    *failed = pair->TargetPath;
    int deletionRefused = 0;
    if (forDeletion) {
        pair->Target = FsDeletableOpenIn(targetFolder, pair->TargetPath);
        pair->Deletable = pair->Target != FsNoFile;
        deletionRefused = !pair->Deletable && FsOpenRefusedIs();
    }
    // Held by another reader that does not allow its deletion, or the source itself
    // under a second name: it can still be compared, and the pass decides.
    if (pair->Target == FsNoFile) pair->Target = FsReadOpenIn(targetFolder, pair->TargetPath);
    if (pair->Target == FsNoFile) {
        pair->Refused = FsOpenRefusedIs();
        return 0;
    }
    if (deletionRefused && !PairOneFileIs(pair)) pair->Refused = 1;
    // The sizes compared are the stamps' sizes, taken as the files were opened, and the
    // check before a deletion compares the files with them again.
    *failed = pair->SourcePath;
    if (!FsOpenStampGet(pair->Source, &pair->SourceStamp)) return 0;
    *failed = pair->TargetPath;
    return FsOpenStampGet(pair->Target, &pair->TargetStamp);
}

// The comparison of a pair in two buffers of `piece` bytes each. With `refusalEnds` a
// pair whose open was Refused is closed again, and not compared. A pair of at most one
// chunk with `listed` sizes is opened as listed; one that is then found not to be as it
// was listed is closed and compared again from its opens, as if it had not been listed,
// before anything of it was reported.
static int PairRun(FilePair* pair, const char* sourcePath, const char* targetPath, const PairPlaces* places,
                   int forDeletion,
                   const uint64_t* listed, unsigned char* sourceBuffer, unsigned char* targetBuffer, uint32_t piece,
                   int refusalEnds, ChunkCallback chunkDone, void* context, const SeekTurn* turn, int* same,
                   const char** failed)
{
    if (listed && (listed[0] > CompareChunk || listed[1] > CompareChunk)) listed = nullptr;
    for (;;) {
        *pair = FilePair();
        pair->SourcePath = sourcePath;
        pair->TargetPath = targetPath;
        pair->Source = FsNoFile;
        pair->Target = FsNoFile;
        *same = 1;
        *failed = targetPath;
        if (piece == 0 || piece > CompareChunk) return 0;
        if (FilePairOpen(pair, places, forDeletion, listed, failed) && !(pair->Refused && refusalEnds)) {
            FsFile failedFile = FsNoFile;
            int r = OpenFilesCompare(pair, sourceBuffer, targetBuffer, piece, chunkDone, context, turn, same,
                                     &failedFile);
            if (r == 1) return 1;
            if (r < 0) {
                FilePairClose(pair);
                listed = nullptr;
                continue;
            }
            *failed = failedFile == pair->Source ? sourcePath : targetPath;
        }
        FilePairClose(pair);
        return 0;
    }
}

int PairCompare(FilePair* pair, const char* sourcePath, const char* targetPath, const PairPlaces* places,
                int forDeletion,
                const uint64_t* listed, void* scratch, uint32_t piece, ChunkCallback chunkDone, void* context,
                const SeekTurn* turn, int* same, const char** failed)
{
    // The pool's workers leave a refused pair to be opened again once the opens of the
    // other pairs, which may be what refused it, are closed.
    unsigned char* buffers = (unsigned char*)scratch;
    return PairRun(pair, sourcePath, targetPath, places, forDeletion, listed, buffers, buffers + piece, piece, 1, chunkDone,
                   context, turn, same, failed);
}

struct ProgressShown {
    ProgressCallback Callback;
};

static int ProgressShow(void* context, uint64_t done, uint64_t size)
{
    return ((ProgressShown*)context)->Callback(CompareShare(done, size));
}

int PairCompareShown(FilePair* pair, const char* sourcePath, const char* targetPath, const PairPlaces* places,
                     int forDeletion,
                     const uint64_t* listed, ProgressCallback progressCallback, int* same, const char** failed)
{
    *same = 1;
    progressCallback(0);
    ProgressShown shown = {progressCallback};
    *failed = targetPath;
    return PairRun(pair, sourcePath, targetPath, places, forDeletion, listed, CompareBufferOf(0), CompareBufferOf(1),
                   CompareChunk, 0, ProgressShow, &shown, nullptr, same, failed);
}

int FilePairCompare(FilePair* pair, const char* sourcePath, const char* targetPath, const PairPlaces* places,
                    int forDeletion,
                    const uint64_t* listed, ProgressCallback progressCallback, int* same)
{
    const char* failed = targetPath;
    if (PairCompareShown(pair, sourcePath, targetPath, places, forDeletion, listed, progressCallback, same, &failed))
        return 1;
    return CompareFailureShow(failed);
}

void FilePairClose(FilePair* pair)
{
    if (pair->Target != FsNoFile) FsClose(pair->Target);
    if (pair->Source != FsNoFile) FsClose(pair->Source);
    pair->Target = FsNoFile;
    pair->Source = FsNoFile;
    FolderHoldLet(pair->TargetHold);
    FolderHoldLet(pair->SourceHold);
    pair->TargetHold = nullptr;
    pair->SourceHold = nullptr;
}

int FileCompare(const char* sourcePath, const char* targetPath, ProgressCallback progressCallback, int* same)
{
    FilePair pair;
    if (!FilePairCompare(&pair, sourcePath, targetPath, nullptr, 0, nullptr, progressCallback, same)) return 0;
    FilePairClose(&pair);
    return 1;
}

int CompareFailureShow(const char* path)
{
    return MessageShow("■FileCompare", "ファイルの比較処理で不具合が発生しました。\n\n%s", path);
}
