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
#include "../platform/threads.h"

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
// those of equal size meanwhile, each in its own scratch memory, and leave them open.
// The pass then takes the results strictly in list order, shows each comparison's
// course as it would have shown it comparing the pair itself, and goes on with the open
// pair as with its own; nothing a worker does is visible.
//
// Pairs open side by side can meet in one file that has a name in each (a hard link),
// and a share mode then refuses an open that the pass, one pair after the other, would
// have had. Such a pair is compared again by the pass itself, once the pairs ahead that
// hold one of its files are closed; the comparisons in flight meanwhile go on. Before
// the pass shows a message, which waits for the user, it lets go of every file the
// window holds, and hands the pairs out again afterwards: no file stays held behind a
// box. The pass never waits for a worker that a device holds: what it gives up is
// orphaned, and the worker closes and frees it when its call returns.

// One comparison handed to the workers, with its own paths and open pair, so that one
// given up while a worker runs it is the worker's own to finish and free.
struct CompareJob {
    PoolTask Task;  // the comparison, for the pool; first, for the cast
    // Written by the pass before the job is queued; read by the worker.
    PathText SourcePath;
    PathText TargetPath;
    int ForDeletion;
    int KeepOpen;       // the pass needs the open pair after the verdict: it deletes
    uint32_t Piece;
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
    // The pass's own.
    struct PairSlot* Slot;
    CompareJob* NextFree;
};

// A pair of the window, the pass's alone.
struct PairSlot {
    FileEntry* Source;
    FileEntry* Target;  // null: the source entry has no pair
    int Compared;       // sizes equal and paths made: the pair is compared
    int PathsFailed;    // sizes equal, but no memory for the paths
    CompareJob* Job;    // its comparison: null until made, and once given up
    int Queued;         // the job is with the workers: queued, running or done
};

// The window of the pass; only the pass's thread touches it, but for the fields of a
// job that its worker publishes, which are read under the pool's lock.
static struct {
    int On;
    PoolQueue Queue;
    PairSlot* Slots;
    int Room;
    int Front;  // the slot of the source entry being consumed
    int Count;  // slots formed from Front on
    FileEntry* Next;  // the next source entry to pair
    const char* SourceRoot;
    const char* TargetRoot;
    int DeleteFiles;
    uint32_t Piece;
    int Requeue;  // pairs were taken back or let go: they wait to be handed out again
    CompareJob* Free;
} Ahead;

// How far ahead the pairs are formed: enough to keep every worker busy while the pass
// shows one pair, little enough that few files are held open and a cancel abandons
// little.
#define AheadPerWorker 16

static void JobFree(CompareJob* job)
{
    PathTextFree(&job->SourcePath);
    PathTextFree(&job->TargetPath);
    free(job);
}

// A chunk of a pair larger than one chunk is shown while its comparison lasts; a job
// given up stops there.
static int ChunkPublish(void* context, uint64_t, uint64_t size)
{
    CompareJob* job = (CompareJob*)context;
    job->WorkerSize = size;
    ++job->WorkerChunks;
    if (size <= CompareChunk) return 0;
    PoolLock();
    int orphaned = job->Task.Orphaned;
    if (!orphaned) {
        job->Size = size;
        job->Chunks = job->WorkerChunks;
        PoolWake();
    }
    PoolUnlock();
    return orphaned;
}

static void PairCompareTask(PoolTask* task, void* scratch)
{
    CompareJob* job = (CompareJob*)task;
    job->WorkerSize = 0;
    job->WorkerChunks = 0;
    job->WorkerSame = 1;
    job->WorkerFailed = job->TargetPath.Text;
    job->WorkerResult = PairCompare(&job->Pair, job->SourcePath.Text, job->TargetPath.Text, job->ForDeletion,
                                    scratch, job->Piece, ChunkPublish, job, &job->WorkerSame, &job->WorkerFailed);
    // A pass that deletes nothing needs only the verdict.
    if (!job->KeepOpen) FilePairClose(&job->Pair);
}

static void PairComparePublish(PoolTask* task)
{
    CompareJob* job = (CompareJob*)task;
    job->Size = job->WorkerSize;
    job->Chunks = job->WorkerChunks;
    job->Result = job->WorkerResult;
    job->Same = job->WorkerSame;
    job->Failed = job->WorkerFailed;
    job->Finished = 1;
}

// A comparison given up while it ran: its worker closes its files and frees it.
static void PairCompareOrphan(PoolTask* task)
{
    CompareJob* job = (CompareJob*)task;
    FilePairClose(&job->Pair);
    JobFree(job);
}

static void AheadOpen(FileList* sourceList, const char* sourceRoot, const char* targetRoot, int deleteFiles)
{
    Ahead.On = 0;
    if (!PoolRuns() || !PairNodes) return;
    Ahead.Room = AheadPerWorker * PoolWorkerCount();
    Ahead.Slots = (PairSlot*)calloc((size_t)Ahead.Room, sizeof(PairSlot));
    if (!Ahead.Slots) return;
    Ahead.Front = 0;
    Ahead.Count = 0;
    Ahead.Next = sourceList->Next;
    Ahead.SourceRoot = sourceRoot;
    Ahead.TargetRoot = targetRoot;
    Ahead.DeleteFiles = deleteFiles;
    Ahead.Piece = ComparePieceFor(PoolWorkerCount());
    Ahead.Requeue = 0;
    Ahead.Free = nullptr;
    PoolLock();
    PoolQueueOpen(&Ahead.Queue, UrgencyNow);
    PoolUnlock();
    Ahead.On = 1;
}

static PairSlot* AheadSlot(int i) { return &Ahead.Slots[(Ahead.Front + i) % Ahead.Room]; }

// The slot's job, made with the pair's paths when it has none; 0 without memory.
static int SlotJobMake(PairSlot* slot)
{
    if (slot->Job) return 1;
    CompareJob* job = Ahead.Free;
    if (job) {
        Ahead.Free = job->NextFree;
    } else {
        job = (CompareJob*)calloc(1, sizeof(CompareJob));
        if (!job) return 0;
    }
    job->Pair.Source = job->Pair.Target = FsNoFile;
    if (!PathTextSet(&job->SourcePath, Ahead.SourceRoot, slot->Source->RelativePath) ||
        !PathTextSet(&job->TargetPath, Ahead.TargetRoot, slot->Target->RelativePath)) {
        JobFree(job);
        return 0;
    }
    job->Slot = slot;
    slot->Job = job;
    return 1;
}

// The job of a consumed pair, closed, is kept for the pairs to come.
static void SlotJobKeep(PairSlot* slot)
{
    CompareJob* job = slot->Job;
    if (!job) return;
    FilePairClose(&job->Pair);
    job->NextFree = Ahead.Free;
    Ahead.Free = job;
    slot->Job = nullptr;
    slot->Queued = 0;
}

// Hands a pair of equal size to the workers; the pool's lock is held.
static void SlotQueue(PairSlot* slot)
{
    CompareJob* job = slot->Job;
    job->Pair = FilePair();
    job->Pair.Source = FsNoFile;
    job->Pair.Target = FsNoFile;
    // A link is deleted by its name, so its pair needs no access to delete.
    job->ForDeletion = Ahead.DeleteFiles && !(slot->Target->Attributes & AttrReparsePoint);
    job->KeepOpen = Ahead.DeleteFiles;
    job->Piece = Ahead.Piece;
    job->Size = 0;
    job->Chunks = job->Finished = job->Result = job->Same = 0;
    job->Failed = job->TargetPath.Text;
    job->Task.Run = PairCompareTask;
    job->Task.Publish = PairComparePublish;
    job->Task.Orphan = PairCompareOrphan;
    job->Task.Orphaned = 0;
    job->Task.Started = 0;
    slot->Queued = 1;
    PoolTaskAdd(&Ahead.Queue, &job->Task, 0);
}

// Gives up the comparisons of the window from slot `from` on: those not begun are
// taken back, those in flight orphaned, the open pairs closed. With `reopen` the
// window goes on, and the pairs are handed out again by the next AheadFill.
static void AheadLetGo(int from, int reopen)
{
    // An orphaned job is its worker's from the moment the lock is left (it may be freed
    // at once), so the slots let go of theirs under the lock.
    PoolLock();
    PoolQueueClose(&Ahead.Queue);
    if (reopen) PoolQueueOpen(&Ahead.Queue, UrgencyNow);
    for (int i = from; i < Ahead.Count; ++i) {
        PairSlot* slot = AheadSlot(i);
        if (slot->Job && slot->Queued && slot->Job->Task.Orphaned) slot->Job = nullptr;
    }
    PoolUnlock();
    for (int i = from; i < Ahead.Count; ++i) {
        PairSlot* slot = AheadSlot(i);
        if (slot->Job && slot->Queued) FilePairClose(&slot->Job->Pair);
        slot->Queued = 0;
    }
    Ahead.Requeue = 1;
}

// Ends the window: every comparison given up, every pair closed, nothing waited for.
static void AheadClose(void)
{
    if (!Ahead.On) return;
    AheadLetGo(0, 0);
    for (int i = 0; i < Ahead.Count; ++i) {
        PairSlot* slot = AheadSlot(i);
        if (slot->Job) JobFree(slot->Job);
        slot->Job = nullptr;
    }
    while (Ahead.Free) {
        CompareJob* next = Ahead.Free->NextFree;
        JobFree(Ahead.Free);
        Ahead.Free = next;
    }
    free(Ahead.Slots);
    Ahead.Slots = nullptr;
    Ahead.On = 0;
}

// Before a message: the window lets go of every file it holds (the front pair is the
// pass's own, and closed by then). Only a pass that deletes holds files after their
// comparison.
static void AheadRelease(void)
{
    if (!Ahead.On || !Ahead.DeleteFiles) return;
    AheadLetGo(1, 1);
    // The comparisons given up in flight close their files as their calls return: at
    // once on a healthy disk, which the box waits for; not on one that holds them.
    PoolOrphansWaitFor(CancelGrace);
}

// Forms pairs until the window is full, and hands those of equal size to the workers;
// first hands out again the pairs that were taken back or let go.
static void AheadFill(FileList* targetList)
{
    int queued = 0;
    if (Ahead.Requeue) {
        for (int i = 0; i < Ahead.Count; ++i) {
            PairSlot* slot = AheadSlot(i);
            if (!slot->Compared || slot->Queued) continue;
            if (!SlotJobMake(slot)) {
                slot->Compared = 0;
                slot->PathsFailed = 1;
                continue;
            }
            if (!queued++) PoolLock();
            SlotQueue(slot);
        }
        Ahead.Requeue = 0;
    }
    while (Ahead.Count < Ahead.Room && Ahead.Next) {
        PairSlot* slot = AheadSlot(Ahead.Count);
        FileEntry* s = Ahead.Next;
        Ahead.Next = s->Next;
        ++Ahead.Count;
        slot->Source = s;
        slot->Target = PairTake(targetList, s);
        slot->Job = nullptr;
        slot->Queued = 0;
        int sized = slot->Target && s->Size == slot->Target->Size;
        slot->PathsFailed = sized && !SlotJobMake(slot);
        slot->Compared = sized && !slot->PathsFailed;
        if (!slot->Compared) continue;
        if (!queued++) PoolLock();
        SlotQueue(slot);
    }
    if (queued) PoolUnlock();
}

// Whether one of the open files of `pair` may be the file of `a` or `b` (unknown ones
// may be either).
static int PairHoldsMaybe(const FilePair* pair, const FileIdentity* a, int aKnown, const FileIdentity* b, int bKnown)
{
    FsFile files[2] = {pair->Source, pair->Target};
    for (FsFile f : files) {
        if (f == FsNoFile) continue;
        FileIdentity held;
        if (!FsOpenIdentityGet(f, &held) || !FsIdentityKnown(&held) || !aKnown || !bKnown) return 1;
        if (FsIdentitySame(&held, a) || FsIdentitySame(&held, b)) return 1;
    }
    return 0;
}

// The front pair was refused by an open of one of its files that does not share it. The
// window stops handing out pairs, lets the comparisons in flight finish, and closes the
// pairs that hold one of the front pair's files; then the pass compares the front pair
// alone, as the run alone would, and the window goes on. Returns what FilePairCompare
// returns, its message shown only once the window holds no file; after a cancel while
// waiting, 1 with `same` 1.
static int RefusedCompare(PairSlot* slot, int* same)
{
    *same = 1;
    CompareJob* job = slot->Job;
    PoolLock();
    for (PoolTask* t = Ahead.Queue.First; t; t = t->Next) ((CompareJob*)t)->Slot->Queued = 0;
    PoolQueueEmpty(&Ahead.Queue);
    unsigned long long cancelSeen = 0;
    while (Ahead.Queue.Running > 0) {
        if (PoolCancelWaitOver(&cancelSeen, 0)) {
            PoolUnlock();
            Ahead.Requeue = 1;
            return 1;
        }
        PoolWait();
    }
    PoolUnlock();
    Ahead.Requeue = 1;
    FileIdentity source, target;
    int sourceKnown = FsIdentityGet(job->SourcePath.Text, &source) && FsIdentityKnown(&source);
    int targetKnown = FsIdentityGet(job->TargetPath.Text, &target) && FsIdentityKnown(&target);
    for (int i = 1; i < Ahead.Count; ++i) {
        PairSlot* other = AheadSlot(i);
        if (!other->Queued || !other->Job) continue;
        if (PairHoldsMaybe(&other->Job->Pair, &source, sourceKnown, &target, targetKnown)) {
            FilePairClose(&other->Job->Pair);
            other->Queued = 0;
        }
    }
    const char* failed = job->TargetPath.Text;
    if (PairCompareShown(&job->Pair, job->SourcePath.Text, job->TargetPath.Text, job->ForDeletion, FileProgressSet,
                         same, &failed))
        return 1;
    AheadRelease();
    return CompareFailureShow(failed);
}

static int PairCurrentIs(const FilePair* pair, const char** changed);

// Whether a pair compared ahead has lost one of its files to an earlier deletion of the
// pass (under another name: a link), which the run alone would have found missing when
// it opened the pair. `failed` then names it, and the pair is closed.
static int JobStaleIs(CompareJob* job, const char** failed)
{
    if (!Ahead.DeleteFiles || !job->Result) return 0;
    // Only a file with another name can have been deleted under it: a link, or a file
    // with more than one name. Share modes keep every earlier deletion off a file a pair
    // ahead holds open.
    const FilePair* pair = &job->Pair;
    int linked = ((job->Slot->Source->Attributes | job->Slot->Target->Attributes) & AttrReparsePoint) != 0;
    if (FsShareModesKeep() || (!linked && pair->SourceStamp.Names == 1 && pair->TargetStamp.Names == 1)) return 0;
    if (PairCurrentIs(&job->Pair, failed)) {
        job->Pair.Vouched = 1;
        return 0;
    }
    FilePairClose(&job->Pair);
    return 1;
}

// Shows the course of a pair's comparison as FilePairCompare shows its own: 0, then the
// share after every chunk as the worker reports it, a stop when a report returns the
// cancel, and the failure message. Returns what FilePairCompare returns; the pair is
// left open as it leaves it. A cancel is answered at once, whatever the worker is held
// in: 1 with `same` 1, as a comparison cut short. A pair whose open was refused by
// another is compared again by the pass alone, from its start.
static int SlotConsume(PairSlot* slot, int* same)
{
    CompareJob* job = slot->Job;
    *same = 1;
    unsigned long long cancelSeen = 0;
    PoolLock();
    while (!job->Finished && job->Chunks == 0) {
        if (PoolCancelWaitOver(&cancelSeen, job->Task.Started)) {
            // As the run alone, held in the pair's open or first read, would show it.
            PoolUnlock();
            FileProgressSet(0);
            return 1;
        }
        PoolWait();
    }
    int refused = job->Finished && job->Pair.Refused;
    int finished = job->Finished;
    PoolUnlock();
    if (refused) return RefusedCompare(slot, same);
    FileProgressSet(0);
    const char* stale = nullptr;
    // A pair done before it is shown is shown as the run alone would have: a file gone
    // before anything of it was read.
    if (finished && JobStaleIs(job, &stale)) {
        AheadRelease();
        return CompareFailureShow(stale);
    }
    int shown = 0;
    unsigned long long shownAt = ClockMilliseconds();
    PoolLock();
    for (;;) {
        while (shown == job->Chunks && !job->Finished) {
            if (PoolCancelWaitOver(&cancelSeen, shownAt)) {
                PoolUnlock();
                return 1;
            }
            PoolWait();
        }
        if (shown == job->Chunks) break;
        // Chunk n of the comparison ended after min(n chunks, size) bytes.
        int reported = job->Chunks;
        uint64_t size = job->Size;
        PoolUnlock();
        shownAt = ClockMilliseconds();
        while (shown < reported) {
            ++shown;
            uint64_t done = (uint64_t)shown * CompareChunk;
            if (FileProgressSet(CompareShare(done < size ? done : size, size))) return 1;
        }
        PoolLock();
    }
    int result = job->Result;
    const char* failed = job->Failed;
    *same = job->Same;
    PoolUnlock();
    if (!finished && JobStaleIs(job, &failed)) result = 0;
    if (result) return 1;
    AheadRelease();
    return CompareFailureShow(failed);
}

// ---- The pass ----------------------------------------------------------------------

// Whether the pair's two open files are two different files: 1 when they are, 0 when
// they are one (an alias of one entry, a hard link), -1 when it cannot be told, which is
// never taken for two: the pair is then not deleted on the strength of its comparison.
// The identities come from the open files, which are the ones compared. Where they are
// unknown, share modes still tell: the target was opened for its deletion while the
// source was held without sharing deletion, which no system that keeps share modes
// allows for one file.
static int PairDistinctIs(FilePair* pair)
{
    int known = FsOpenIdentityGet(pair->Source, &pair->SourceIdentity) &&
                FsOpenIdentityGet(pair->Target, &pair->TargetIdentity);
    if (known && FsIdentitySame(&pair->SourceIdentity, &pair->TargetIdentity)) return 0;
    if (known && FsIdentityDistinct(&pair->SourceIdentity, &pair->TargetIdentity)) return 1;
    if (pair->Deletable && FsShareModesKeep()) return 1;
    return -1;
}

// Whether both files of a pair compared ahead are still the files their names lead to,
// unchanged: an earlier pair of the pass may have deleted one of them under another name
// (a link), where the run alone would then not have opened it. `changed` names the first
// that is not.
static int PairCurrentIs(const FilePair* pair, const char** changed)
{
    *changed = pair->SourcePath;
    if (!FsOpenCurrentIs(pair->Source, pair->SourcePath, &pair->SourceStamp)) return 0;
    *changed = pair->TargetPath;
    return FsOpenCurrentIs(pair->Target, pair->TargetPath, &pair->TargetStamp);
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
    AheadOpen(sourceList, sourceRoot, targetRoot, deleteFiles);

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
            if (Ahead.Count <= Ahead.Room / 2 || Ahead.Requeue) AheadFill(targetList);
            slot = AheadSlot(0);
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
                AheadRelease();
                MessageShow("■FileCompare", "ファイルの比較処理で不具合が発生しました。\n\n%s%s", targetRoot, t->RelativePath);
                LogWrite("%6d：例外：%s\r\n", SameCount, s->RelativePath);
            } else if (sized) {
                const char* targetPath = slot ? slot->Job->TargetPath.Text : target.Text;
                FilePair own;
                FilePair& pair = slot ? slot->Job->Pair : own;
                int same = 0;
                int r;
                if (slot) {
                    r = SlotConsume(slot, &same);
                } else {
                    // A link is deleted by its name, so its pair needs no access to delete.
                    int forDeletion = deleteFiles && !(t->Attributes & AttrReparsePoint);
                    r = FilePairCompare(&pair, source.Text, target.Text, forDeletion, FileProgressSet, &same);
                }
                // The pair stays open until its outcome is settled; every message and log
                // text, which pump the user interface, comes after it is closed again, and
                // every message after the window ahead has let go of its files too.
                const char* changed = targetPath;
                if (!r) {
                    LogWrite("%6d：例外：%s\r\n", SameCount, s->RelativePath);
                } else if (CancelRequested) {
                    // Before `same` is looked at: a comparison cut short reads as identical.
                    // A worker may still be reading the pair compared ahead; the window's
                    // end gives it up, and the worker closes it.
                    if (!slot) FilePairClose(&pair);
                    cancelled = 1;
                    break;
                } else if (!same) {
                    FilePairClose(&pair);
                } else if (!deleteFiles) {
                    FilePairClose(&pair);
                    ++SameCount;
                    LogWrite("%6d：%s：%s\r\n", SameCount, "同一", s->RelativePath);
                } else {
                    int distinct = PairDistinctIs(&pair);
                    int deleted = distinct == 1 ? TwinDelete(&pair, t->Attributes, &changed) : 0;
                    FilePairClose(&pair);
                    if (distinct != 1) AheadRelease();
                    if (distinct == 0) {
                        // Deleting it would delete the only copy.
                        MessageShow("■Delete", "比較元と比較先が同じファイルを指しているため、削除しませんでした。\n\n%s", targetPath);
                        LogWrite("%6d：例外：%s\r\n", SameCount, s->RelativePath);
                    } else if (distinct < 0) {
                        MessageShow("■Delete", "比較元と比較先が別のファイルであることを確認できないため、削除しませんでした。\n\n%s", targetPath);
                        LogWrite("%6d：例外：%s\r\n", SameCount, s->RelativePath);
                    } else if (deleted < 0) {
                        // Not the pair that was compared any more: one that could not be
                        // compared, and kept.
                        AheadRelease();
                        CompareFailureShow(changed);
                        LogWrite("%6d：例外：%s\r\n", SameCount, s->RelativePath);
                    } else {
                        const char* tag = "削除";
                        if (!deleted) {
                            AheadRelease();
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
            SlotJobKeep(slot);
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
    int link = (attributes & AttrReparsePoint) != 0;
    if (!link && !pair->Deletable) return 0;
    // The twin that vouches for the target, and the target itself, must still be the
    // files that were compared, as they were compared.
    if (!pair->Vouched && !PairCurrentIs(pair, changed)) return -1;
    if (link) {
        // Through the open file the deletion would take the file the link names: the
        // link goes by its name, once the name is known to lead to the file compared
        // still. Nothing is changed through it: its attributes are the named file's.
        if (FsIdentityIs(pair->TargetPath, &pair->TargetIdentity) != 1) return -1;
        return FsFileDelete(pair->TargetPath) ? 1 : 0;
    }
    int readOnly = (attributes & AttrReadOnly) != 0;
    if (readOnly && !FsOpenAttributesSet(pair->Target, attributes & ~AttrReadOnly)) return 0;
    int deleted = FsOpenDelete(pair->Target, pair->TargetPath, &pair->TargetStamp);
    // Put back also after the deletion: the file may live on under another name (a hard
    // link, perhaps the source's own other file), and keeps its bit there.
    if (readOnly) FsOpenAttributesSet(pair->Target, attributes);
    return deleted;
}
