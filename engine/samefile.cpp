// The same-file pass and its deletion primitive.
#include "samefile.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "compare.h"
#include "../feedback/feedback.h"
#include "names.h"
#include "pathtext.h"
#include "pool.h"

// ---- Index of the target list ------------------------------------------------------
// A hash table over the target entries, keyed by the folded relative path. Each chain
// holds the entries of its bucket in list order, so the first match in a chain is the
// first match a scan of the list would find. A paired entry leaves its chain before it
// leaves the list, so the index never points at a released entry. Without room for the
// index the pass scans the list itself, slower but with the same result.

struct PairNode {
    FileEntry* Entry;
    uint32_t Hash;
    int32_t Next;  // next node of the chain, -1 at its end
};

static PairNode* PairNodes;   // null: no index
static int32_t* PairBuckets;
static uint32_t PairMask;

static void PairIndexFree(void)
{
    free(PairNodes);
    free(PairBuckets);
    PairNodes = nullptr;
    PairBuckets = nullptr;
}

static void PairIndexBuild(FileList* targetList)
{
    PairIndexFree();
    int count = FileListCount(targetList->Next);
    if (count <= 0 || count > (1 << 29) || (size_t)count > SIZE_MAX / sizeof(PairNode)) return;
    uint32_t buckets = 1;
    while (buckets < (uint32_t)count) buckets <<= 1;
    PairNodes = (PairNode*)malloc((size_t)count * sizeof(PairNode));
    PairBuckets = (int32_t*)malloc((size_t)buckets * sizeof(int32_t));
    if (!PairNodes || !PairBuckets) {
        PairIndexFree();
        return;
    }
    PairMask = buckets - 1;
    for (uint32_t b = 0; b < buckets; ++b) PairBuckets[b] = -1;
    int32_t n = 0;
    for (FileEntry* e = targetList->Next; e; e = e->Next, ++n) {
        PairNodes[n].Entry = e;
        PairNodes[n].Hash = NameHash(e->RelativePath);
    }
    // Pushing the nodes from the last to the first onto the front of their chains
    // leaves every chain in list order.
    while (n-- > 0) {
        uint32_t b = PairNodes[n].Hash & PairMask;
        PairNodes[n].Next = PairBuckets[b];
        PairBuckets[b] = n;
    }
}

static int PairNamesEqual(const FileEntry* a, const FileEntry* b)
{
    return a->NameLength == b->NameLength && NameCompare(a->RelativePath, b->RelativePath) == 0;
}

// The first unpaired target entry of the source entry's relative path, or null. The
// entry found is paired from now on: it leaves the index, and the caller takes it out
// of the list once the pair is done. Without an index the list itself is scanned, and
// every pair must then be done before the next is formed.
static FileEntry* PairTake(FileList* targetList, const FileEntry* source)
{
    if (!PairNodes) {
        for (FileEntry* t = targetList->Next; t; t = t->Next)
            if (PairNamesEqual(source, t)) return t;
        return nullptr;
    }
    uint32_t hash = NameHash(source->RelativePath);
    int32_t prev = -1;
    for (int32_t n = PairBuckets[hash & PairMask]; n != -1; prev = n, n = PairNodes[n].Next) {
        if (PairNodes[n].Hash == hash && PairNamesEqual(source, PairNodes[n].Entry)) {
            int32_t next = PairNodes[n].Next;
            if (prev == -1) {
                PairBuckets[hash & PairMask] = next;
            } else {
                PairNodes[prev].Next = next;
            }
            return PairNodes[n].Entry;
        }
    }
    return nullptr;
}

// ---- Pairs compared ahead ----------------------------------------------------------
// While the pool runs, the pass forms its pairs a window ahead of the one it is at, in
// list order (they follow from the two lists alone), and the workers open and compare
// those of equal size meanwhile, each in its own part of the buffers, and leave them
// open. The pass then takes the results strictly in list order, shows each
// comparison's course as it would have shown it comparing the pair itself, and goes on
// with the open pair as with its own; nothing a worker does is visible.
//
// Pairs open side by side can meet in one file that has a name in each (a hard link),
// and a share mode then refuses an open that the pass, one pair after the other, would
// have had. Such a pair is compared again by the pass itself once every other pair is
// closed, as the pass alone would have compared it, and the pairs after it are opened
// again once it is done.

struct PairSlot {
    PoolTask Task;  // the comparison, for the pool; first, for the cast
    // Written by the pass when it forms the pair.
    FileEntry* Source;
    FileEntry* Target;  // null: the source entry has no pair
    int Compared;       // sizes equal and paths made: the pair is compared
    int PathsFailed;    // sizes equal, but no memory for the paths
    int ForDeletion;
    int KeepOpen;       // the pass needs the open pair after the verdict: it deletes
    int Queued;         // handed to the workers since the window was last begun
    PathText SourcePath;
    PathText TargetPath;
    // The comparison's course, published by its worker under the pool's lock: after
    // every chunk of a pair larger than one chunk, and when it is done. The open pair
    // belongs to the worker until Finished, then to the pass.
    FilePair Pair;
    uint64_t Size;
    int Chunks;     // chunks reported
    int Finished;
    int Result;
    int Same;
    const char* Failed;  // the path of the file that could not be opened or read
    // The worker's own record of the course, until it publishes it.
    uint64_t WorkerSize;
    int WorkerChunks;
    int WorkerResult;
    int WorkerSame;
    const char* WorkerFailed;
};

// The window of the pass; only the pass's thread touches it, but for the fields of a
// slot that its worker publishes and for Abandon, which the workers read under the
// pool's lock.
static struct {
    int On;
    PoolQueue Queue;
    PairSlot* Slots;
    int Room;
    int Front;  // the slot of the source entry being consumed
    int Count;  // slots formed from Front on
    FileEntry* Next;  // the next source entry to pair
    int Workers;
    int Abandon;  // set once no result will be consumed any more
    int Requeue;  // the window was begun again: its pairs wait to be handed out
} Ahead;

// How far ahead the pairs are formed: enough to keep every worker busy while the pass
// shows one pair, little enough that few files are held open and a cancel abandons
// little.
#define AheadPerWorker 16

// A chunk of a pair larger than one chunk is shown while its comparison lasts, and a
// cancel stops it there; the course of a smaller pair is all known when it is done.
static int ChunkPublish(void* context, uint64_t, uint64_t size)
{
    PairSlot* slot = (PairSlot*)context;
    slot->WorkerSize = size;
    ++slot->WorkerChunks;
    if (size <= CompareChunk) return 0;
    PoolLock();
    slot->Size = size;
    slot->Chunks = slot->WorkerChunks;
    int abandon = Ahead.Abandon;
    PoolWake();
    PoolUnlock();
    return abandon;
}

static void PairCompareTask(PoolTask* task, int worker)
{
    PairSlot* slot = (PairSlot*)task;
    slot->WorkerSize = 0;
    slot->WorkerChunks = 0;
    slot->WorkerSame = 1;
    slot->WorkerFailed = slot->TargetPath.Text;
    slot->WorkerResult = PairCompare(&slot->Pair, slot->SourcePath.Text, slot->TargetPath.Text, slot->ForDeletion,
                                     worker, Ahead.Workers, ChunkPublish, slot, &slot->WorkerSame, &slot->WorkerFailed);
    // A pass that deletes nothing needs only the verdict.
    if (!slot->KeepOpen) FilePairClose(&slot->Pair);
}

static void PairComparePublish(PoolTask* task)
{
    PairSlot* slot = (PairSlot*)task;
    slot->Size = slot->WorkerSize;
    slot->Chunks = slot->WorkerChunks;
    slot->Result = slot->WorkerResult;
    slot->Same = slot->WorkerSame;
    slot->Failed = slot->WorkerFailed;
    slot->Finished = 1;
}

static void AheadOpen(FileList* sourceList)
{
    Ahead.On = 0;
    if (!PoolRuns() || !PairNodes) return;
    Ahead.Workers = PoolWorkerCount();
    Ahead.Room = AheadPerWorker * Ahead.Workers;
    Ahead.Slots = (PairSlot*)calloc((size_t)Ahead.Room, sizeof(PairSlot));
    if (!Ahead.Slots) return;
    Ahead.Front = 0;
    Ahead.Count = 0;
    Ahead.Next = sourceList->Next;
    Ahead.Abandon = 0;
    Ahead.Requeue = 0;
    PoolLock();
    PoolQueueOpen(&Ahead.Queue, UrgencyNow);
    PoolUnlock();
    Ahead.On = 1;
}

// Abandons the comparisons not consumed: those not begun are dropped, those in flight
// stop at their next chunk, and every pair left open is closed.
static void AheadClose(void)
{
    if (!Ahead.On) return;
    PoolLock();
    Ahead.Abandon = 1;
    PoolQueueClose(&Ahead.Queue);
    PoolUnlock();
    for (int i = 0; i < Ahead.Count; ++i) FilePairClose(&Ahead.Slots[(Ahead.Front + i) % Ahead.Room].Pair);
    for (int i = 0; i < Ahead.Room; ++i) {
        PathTextFree(&Ahead.Slots[i].SourcePath);
        PathTextFree(&Ahead.Slots[i].TargetPath);
    }
    free(Ahead.Slots);
    Ahead.Slots = nullptr;
    Ahead.On = 0;
}

// Stops the workers and closes every pair of the window, for the pass to compare its
// front pair alone; the others are handed out again by the next AheadFill.
static void AheadRestart(void)
{
    PoolLock();
    Ahead.Abandon = 1;
    PoolQueueClose(&Ahead.Queue);
    PoolUnlock();
    for (int i = 0; i < Ahead.Count; ++i) {
        PairSlot* slot = &Ahead.Slots[(Ahead.Front + i) % Ahead.Room];
        FilePairClose(&slot->Pair);
        slot->Queued = 0;
    }
    Ahead.Abandon = 0;
    Ahead.Requeue = 1;
    PoolLock();
    PoolQueueOpen(&Ahead.Queue, UrgencyNow);
    PoolUnlock();
}

// Hands a formed pair of equal size to the workers; the pool's lock is held.
static void SlotQueue(PairSlot* slot)
{
    slot->Pair = FilePair();
    slot->Pair.Source = FsNoFile;
    slot->Pair.Target = FsNoFile;
    slot->Size = 0;
    slot->Chunks = slot->Finished = slot->Result = slot->Same = 0;
    slot->Failed = slot->TargetPath.Text;
    slot->Task.Run = PairCompareTask;
    slot->Task.Publish = PairComparePublish;
    slot->Queued = 1;
    PoolTaskAdd(&Ahead.Queue, &slot->Task, 0);
}

// Forms pairs until the window is full, and hands those of equal size to the workers.
static void AheadFill(FileList* targetList, const char* sourceRoot, const char* targetRoot, int deleteFiles)
{
    int queued = 0;
    if (Ahead.Requeue) {
        for (int i = 0; i < Ahead.Count; ++i) {
            PairSlot* slot = &Ahead.Slots[(Ahead.Front + i) % Ahead.Room];
            if (!slot->Compared || slot->Queued) continue;
            if (!queued++) PoolLock();
            SlotQueue(slot);
        }
        Ahead.Requeue = 0;
    }
    while (Ahead.Count < Ahead.Room && Ahead.Next) {
        PairSlot* slot = &Ahead.Slots[(Ahead.Front + Ahead.Count) % Ahead.Room];
        FileEntry* s = Ahead.Next;
        Ahead.Next = s->Next;
        ++Ahead.Count;
        slot->Source = s;
        slot->Target = PairTake(targetList, s);
        slot->Pair = FilePair();
        slot->Pair.Source = FsNoFile;
        slot->Pair.Target = FsNoFile;
        slot->Queued = 0;
        int sized = slot->Target && s->Size == slot->Target->Size;
        slot->PathsFailed = sized && (!PathTextSet(&slot->SourcePath, sourceRoot, s->RelativePath) ||
                                      !PathTextSet(&slot->TargetPath, targetRoot, slot->Target->RelativePath));
        slot->Compared = sized && !slot->PathsFailed;
        if (!slot->Compared) continue;
        // A link is deleted by its name, so its pair needs no access to delete.
        slot->ForDeletion = deleteFiles && !(slot->Target->Attributes & AttrReparsePoint);
        slot->KeepOpen = deleteFiles;
        if (!queued++) PoolLock();
        SlotQueue(slot);
    }
    if (queued) PoolUnlock();
}

// Shows the course of a pair's comparison as FilePairCompare shows its own: 0, then the
// share after every chunk as the worker reports it, a stop when a report returns the
// cancel, and the failure message. Returns what FilePairCompare returns; the pair is
// left open as it leaves it. A pair whose open was refused by another is compared
// again by the pass alone, from its start.
static int SlotConsume(PairSlot* slot, int* same)
{
    *same = 1;
    PoolLock();
    while (!slot->Finished && slot->Chunks == 0) PoolWait();
    int refused = slot->Finished && slot->Pair.Refused;
    PoolUnlock();
    if (refused) {
        AheadRestart();
        return FilePairCompare(&slot->Pair, slot->SourcePath.Text, slot->TargetPath.Text, slot->ForDeletion,
                               FileProgressSet, same);
    }
    FileProgressSet(0);
    int shown = 0;
    PoolLock();
    for (;;) {
        while (shown == slot->Chunks && !slot->Finished) PoolWait();
        if (shown == slot->Chunks) break;
        // Chunk n of the comparison ended after min(n chunks, size) bytes.
        int reported = slot->Chunks;
        uint64_t size = slot->Size;
        PoolUnlock();
        while (shown < reported) {
            ++shown;
            uint64_t done = (uint64_t)shown * CompareChunk;
            if (FileProgressSet(CompareShare(done < size ? done : size, size))) return 1;
        }
        PoolLock();
    }
    int result = slot->Result;
    const char* failed = slot->Failed;
    *same = slot->Same;
    PoolUnlock();
    return result ? 1 : CompareFailureShow(failed);
}

// ---- The pass ----------------------------------------------------------------------

// Whether the pair's two open files are known to be two different files. An alias of
// one entry or a hard link has one identity; a pair whose identities cannot be read is
// not known to be two files either, and so is never deleted on the strength of its
// comparison. The identities come from the open files, which are the ones compared.
static int PairDistinctIs(FilePair* pair)
{
    if (!FsOpenIdentityGet(pair->Source, &pair->SourceIdentity) ||
        !FsOpenIdentityGet(pair->Target, &pair->TargetIdentity))
        return 0;
    return pair->SourceIdentity.Volume != pair->TargetIdentity.Volume ||
           pair->SourceIdentity.Index != pair->TargetIdentity.Index;
}

// Deletes a file by its name, clearing its read-only bit first and putting it back
// when the deletion fails. 1 when the file is gone.
static int NameDelete(const char* path, uint32_t attributes)
{
    int readOnly = (attributes & AttrReadOnly) != 0;
    if (readOnly && !FsAttributesSet(path, attributes & ~AttrReadOnly)) return 0;
    if (FsFileDelete(path)) return 1;
    if (readOnly) FsAttributesSet(path, attributes);
    return 0;
}

static int PassEnd(void)
{
    AheadClose();
    PairIndexFree();
    TotalProgressSet(ProgressScale);
    StatusSet("");
    return 1;
}

// Ends the pass after a cancel; the entry being handled stays in the target list, and
// so do all the entries paired ahead of it.
static int PassCancel(void)
{
    AheadClose();
    PairIndexFree();
    StatusSet("");
    return 1;
}

int SameFileCheck(const char* sourceRoot, FileList* sourceList, const char* targetRoot, FileList* targetList,
                  int sourceCount, int deleteFiles)
{
    if (!targetList->Next) return PassEnd();
    PairIndexBuild(targetList);
    AheadOpen(sourceList);

    int SameCount = 0;
    uint64_t k = 0;
    const uint64_t total = sourceCount > 0 ? (uint64_t)sourceCount : 1;
    // The texts of a pair, whole whatever their length: a cut path could name another
    // file. The search has left out every file whose full path would not fit.
    PathText status = PathTextEmpty;
    PathText source = PathTextEmpty;
    PathText target = PathTextEmpty;
    int cancelled = 0;
    for (FileEntry* s = sourceList->Next; s; s = s->Next) {
        ++k;
        StatusSet(PathTextSet(&status, " checking : ", s->RelativePath) ? status.Text : " checking : ");

        PairSlot* slot = nullptr;
        FileEntry* t;
        if (Ahead.On) {
            // Refilled by halves: the workers are woken in batches, and the pass takes the
            // pool's lock once for many pairs.
            if (Ahead.Count <= Ahead.Room / 2 || Ahead.Requeue) AheadFill(targetList, sourceRoot, targetRoot, deleteFiles);
            slot = &Ahead.Slots[Ahead.Front];
            t = slot->Target;
        } else {
            t = PairTake(targetList, s);
        }
        if (t) {
            int sized = s->Size == t->Size;
            if (sized && (slot ? slot->PathsFailed
                               : !PathTextSet(&source, sourceRoot, s->RelativePath) ||
                                     !PathTextSet(&target, targetRoot, t->RelativePath))) {
                // Without memory for its paths the pair cannot be compared.
                MessageShow("■FileCompare", "ファイルの比較処理で不具合が発生しました。\n\n%s%s", targetRoot, t->RelativePath);
                LogWrite("%6d：例外：%s\r\n", SameCount, s->RelativePath);
            } else if (sized) {
                const char* sourcePath = slot ? slot->SourcePath.Text : source.Text;
                const char* targetPath = slot ? slot->TargetPath.Text : target.Text;
                FilePair own;
                FilePair& pair = slot ? slot->Pair : own;
                int same = 0;
                int r;
                if (slot) {
                    r = SlotConsume(slot, &same);
                } else {
                    // A link is deleted by its name, so its pair needs no access to delete.
                    int forDeletion = deleteFiles && !(t->Attributes & AttrReparsePoint);
                    r = FilePairCompare(&pair, sourcePath, targetPath, forDeletion, FileProgressSet, &same);
                }
                // The pair stays open until its outcome is settled; every message and log
                // text, which pump the user interface, comes after it is closed again.
                if (!r) {
                    LogWrite("%6d：例外：%s\r\n", SameCount, s->RelativePath);
                } else if (CancelRequested) {
                    // Before `same` is looked at: a comparison cut short reads as identical.
                    // A worker may still be reading the pair compared ahead; the window's
                    // end closes it once the worker has let go.
                    if (!slot) FilePairClose(&pair);
                    cancelled = 1;
                    break;
                } else if (same && !deleteFiles) {
                    FilePairClose(&pair);
                    ++SameCount;
                    LogWrite("%6d：%s：%s\r\n", SameCount, "同一", s->RelativePath);
                } else if (same && !PairDistinctIs(&pair)) {
                    // Deleting it would delete the only copy.
                    FilePairClose(&pair);
                    MessageShow("■Delete", "比較元と比較先が同じファイルを指しているため、削除しませんでした。\n\n%s", targetPath);
                    LogWrite("%6d：例外：%s\r\n", SameCount, s->RelativePath);
                } else if (same) {
                    const char* changed = targetPath;
                    int deleted = TwinDelete(&pair, t->Attributes, &changed);
                    FilePairClose(&pair);
                    if (deleted < 0) {
                        // Not the pair that was compared any more: one that could not be
                        // compared, and kept.
                        CompareFailureShow(changed);
                        LogWrite("%6d：例外：%s\r\n", SameCount, s->RelativePath);
                    } else {
                        const char* tag = "削除";
                        if (!deleted) {
                            MessageShow("■Delete",
                                        "ファイルがプロセスによってロックされている可能性があります。\n再起動もしくは、セーフモードでないと削除できないかもしれません。\n\n%s",
                                        targetPath);
                            tag = "削除失敗";
                        }
                        ++SameCount;
                        LogWrite("%6d：%s：%s\r\n", SameCount, tag, s->RelativePath);
                    }
                }
                FilePairClose(&pair);
            }
            FileListRemove(t);
        }
        if (slot) {
            Ahead.Front = (Ahead.Front + 1) % Ahead.Room;
            --Ahead.Count;
        }

        if (TotalProgressSet((int)(k * ProgressScale / total))) {
            cancelled = 1;
            break;
        }
        if (!targetList->Next) break;
    }
    PathTextFree(&status);
    PathTextFree(&source);
    PathTextFree(&target);
    if (cancelled) return PassCancel();
    return PassEnd();
}

int TwinDelete(FilePair* pair, uint32_t attributes, const char** changed)
{
    if (attributes == AttrInvalid) return 0;
    // Through the open file the deletion would take the file a link names, not the link.
    if (attributes & AttrReparsePoint) return NameDelete(pair->TargetPath, attributes);
    if (!pair->Deletable) return 0;
    // The twin that vouches for the target, and the target itself, must still be the
    // files that were compared.
    *changed = pair->SourcePath;
    if (!FsOpenCurrentIs(pair->Source, pair->SourcePath, &pair->SourceStamp)) return -1;
    *changed = pair->TargetPath;
    if (!FsOpenCurrentIs(pair->Target, pair->TargetPath, &pair->TargetStamp)) return -1;
    int readOnly = (attributes & AttrReadOnly) != 0;
    if (readOnly && !FsOpenAttributesSet(pair->Target, attributes & ~AttrReadOnly)) return 0;
    int deleted = FsOpenDelete(pair->Target, pair->TargetPath, &pair->TargetStamp);
    if (deleted != 1 && readOnly) FsOpenAttributesSet(pair->Target, attributes);
    return deleted;
}
