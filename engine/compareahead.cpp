// The window of pairs compared ahead of the same-file pass.
//
// The pass forms its pairs a window ahead of the one it is at, in list order (they
// follow from the two lists alone), and the workers open and compare those of equal
// size meanwhile, each in its own scratch memory, and leave them open. The pass then
// takes the results strictly in list order, shows each comparison's course as it would
// have shown it comparing the pair itself, and goes on with the open pair as with its
// own; nothing a worker does is visible.
//
// Pairs open side by side can meet in one file that has a name in each (a hard link),
// and a share mode then refuses an open that the pass, one pair after the other, would
// have had. Such a pair is compared again by the pass itself, once the pairs ahead that
// hold one of its files are closed; the comparisons in flight meanwhile go on. Before
// the pass shows a message, which waits for the user, it lets go of every file the
// window holds, and hands the pairs out again afterwards: no file stays held behind a
// box. The pass never waits for a worker that a device holds: what it gives up is
// orphaned, and the worker closes and frees it when its call returns.
//
// Held here: the window, its slots and the jobs handed to the workers. Its parts that
// stand alone live beside it: the seeking tree's turns (seekturns.cpp), the verdicts
// kept across a message (keptverdict.cpp), and the early fill while the target list is
// assembled (earlyfill.cpp).
//
// Shared with the workers: the fields of a job that its worker publishes, under the
// pool's lock; the turn, under its own lock (seekturns.cpp). Everything else is the
// pass's thread's alone.
#include "compareahead.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "../feedback/feedback.h"
#include "earlyfill.h"
#include "folderhold.h"
#include "keptverdict.h"
#include "pairindex.h"
#include "pathtext.h"
#include "pool.h"
#include "seekturns.h"
#include "twindelete.h"
#include "../platform/threads.h"

// How far ahead the pairs are formed, in source entries a worker: enough to keep every
// worker busy while the pass shows one pair, little enough that a cancel abandons
// little. A pass that deletes keeps every pair compared ahead open until it reaches it,
// two files each, and so stays far below the 1,024 files a process may have open; one
// that deletes nothing holds only the files of the pairs in flight, and looks further
// ahead, so that a pair that takes long (a slow read, a worker that lost its processor)
// does not leave the other workers idle, nor do the entries that pair with nothing.
#define AheadPerWorker 16
#define AheadPerWorkerReporting 128
#define AheadRoomMost (AheadPerWorkerReporting * PoolWorkersMost)
static_assert(AheadRoomMost <= TurnRing, "the numbers of the window's pairs lie within the turns' ring");

// One comparison handed to the workers, with its own paths and open pair, so that one
// given up while a worker runs it is the worker's own to finish and free.
struct CompareJob {
    PoolTask Task;  // the comparison, for the pool; first, for the cast
    // Written by the pass before the job is queued; read by the worker.
    PathText SourcePath;
    PathText TargetPath;
    // The pair's files in their held folders (Placed), and the holds of both trees'
    // roots that keep the trees for as long as the job lives, its worker's too.
    PairPlaces Places;
    int Placed;
    FolderHold* SourceRootHold;
    FolderHold* TargetRootHold;
    int ForDeletion;
    int Listed;  // the pair is opened as listed, with these sizes, and without stamps
    uint64_t ListedSizes[2];
    int KeepOpen;       // the pass needs the open pair after the verdict: it deletes
    uint32_t Piece;
    // The comparison's course, published by its worker under the pool's lock: after
    // every chunk of a pair larger than one chunk, and when it is done. The open pair
    // belongs to the worker until Finished, then to the pass; but its stamps, which the
    // worker takes at the open, may be read under the lock once Chunks is seen above 0,
    // for they are never written after the first chunk is published. Finished is also read
    // without the lock: once it is seen set, the worker is done with the job and every
    // field it published may be read as it stands.
    FilePair Pair;
    uint64_t Size;
    int Chunks;     // chunks reported
    std::atomic<int> Finished;
    int Result;
    int Same;
    const char* Failed;  // the path of the file that could not be opened or read
    // The worker's own record of the course, until it publishes it.
    uint64_t WorkerSize;
    int WorkerChunks;
    int WorkerResult;
    int WorkerSame;
    const char* WorkerFailed;
    // Its turn on the seeking tree, written by the pass before the job is queued.
    PairTurn Turn;
    SeekTurn Seek;
    // The pass's own.
    struct PairSlot* Slot;
    CompareJob* NextFree;
};

// The window of the pass; only the pass's thread touches it, but for the fields of a
// job that its worker publishes, which are read under the pool's lock.
static struct {
    int On;
    PoolQueue Queue;
    PairSlot* Slots;
    PairSlot** Ready;  // AheadFill's own: the slots it hands out at once
    int Room;   // the slots
    int Front;  // the slot of the source entry being consumed
    int Count;  // slots formed from Front on
    FileEntry* Next;  // the next source entry to pair
    const char* SourceRoot;
    const char* TargetRoot;
    // The window's own held folders of both trees; null where a root could not be
    // opened, and the pairs are opened by their paths.
    FolderTree* SourceTree;
    FolderTree* TargetTree;
    int DeleteFiles;
    uint32_t Piece;
    int Requeue;  // pairs were taken back or let go: they wait to be handed out again
    // Slots from Front on that may be with the workers: the whole window, but after a
    // message only a few, and more with every pair the pass takes without one, so that
    // a run with many messages opens few pairs that a message then lets go.
    int Lead;
    int Clean;  // pairs taken since the last message
    CompareJob* Free;
    int SeekingSide;  // the tree whose reads take turns: 0 the source, 1 the target, -1 none
    int OneAtATime;   // both trees seek: one pair is compared at a time, in list order
    long long NextNumber;  // the number of the next pair formed
    // No worker compares a pair of the window in the current round of turns (they were
    // let go, or waited out): the next AheadFill starts a new round.
    int RoundNew;
    int Urgency;  // of the window's queue
} Ahead;

// The pass's own: the slot's number is passed over in the current round of turns, where
// a tree seeks (TurnSkip).
static void SlotTurnSkip(const PairSlot* slot)
{
    if (Ahead.SeekingSide >= 0) TurnSkip(slot->Turn);
}

static void JobFree(CompareJob* job)
{
    PathTextFree(&job->SourcePath);
    PathTextFree(&job->TargetPath);
    FolderHoldLet(job->SourceRootHold);
    FolderHoldLet(job->TargetRootHold);
    free(job);
}

// The places of the job's pair, or null: by its paths.
static const PairPlaces* JobPlaces(const CompareJob* job) { return job->Placed ? &job->Places : nullptr; }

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
        PoolWake(&job->Task);
    }
    PoolUnlock();
    return orphaned;
}

// The sizes a job's pair is opened with as listed, or null: with its stamps.
static const uint64_t* JobListedSizes(const CompareJob* job) { return job->Listed ? job->ListedSizes : nullptr; }

static void PairCompareTask(PoolTask* task, void* scratch)
{
    CompareJob* job = (CompareJob*)task;
    job->WorkerSize = 0;
    job->WorkerChunks = 0;
    job->WorkerSame = 1;
    job->WorkerFailed = job->TargetPath.Text;
    const SeekTurn* turn = job->Seek.Side >= 0 ? &job->Seek : nullptr;
    job->WorkerResult = PairCompare(&job->Pair, job->SourcePath.Text, job->TargetPath.Text, JobPlaces(job),
                                    job->ForDeletion,
                                    JobListedSizes(job), scratch, job->Piece, ChunkPublish, job, turn,
                                    &job->WorkerSame, &job->WorkerFailed);
    if (job->Seek.Side >= 0) TurnDone(&job->Turn);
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
    job->Finished.store(1, std::memory_order_release);
}

// A comparison given up while it ran: its worker closes its files and frees it.
static void PairCompareOrphan(PoolTask* task)
{
    CompareJob* job = (CompareJob*)task;
    FilePairClose(&job->Pair);
    JobFree(job);
}

int AheadOn(void) { return Ahead.On; }

int AheadOpen(FileList* sourceList, const char* sourceRoot, const char* targetRoot, int deleteFiles, int seeking,
              int (*known)(const char* folder, size_t length))
{
    Ahead.On = 0;
    if (!PoolRuns() || !PairIndexOn()) return 0;
    // The piece fits the scratch the workers have, sized for the workers asked for: fewer
    // may have started, and their count says nothing of it.
    uint32_t piece = ComparePieceIn(PoolScratchSize());
    if (piece == 0) return 0;
    int perWorker = deleteFiles ? AheadPerWorker : AheadPerWorkerReporting;
    // Where both trees seek, one worker at a time compares the pairs in list order (the
    // queue runs one task at a time), and the window is what keeps it from waiting for
    // the pass between two pairs.
    Ahead.OneAtATime = seeking == SeekBoth;
    Ahead.Room = Ahead.OneAtATime ? AheadPerWorker : perWorker * PoolWorkerCount();
    Ahead.Slots = (PairSlot*)calloc((size_t)Ahead.Room, sizeof(PairSlot));
    Ahead.Ready = (PairSlot**)calloc((size_t)Ahead.Room, sizeof(PairSlot*));
    if (!Ahead.Slots || !Ahead.Ready) {
        free(Ahead.Slots);
        free(Ahead.Ready);
        Ahead.Slots = nullptr;
        Ahead.Ready = nullptr;
        return 0;
    }
    Ahead.Front = 0;
    Ahead.Count = 0;
    Ahead.Next = FileListFirst(sourceList);
    Ahead.SourceRoot = sourceRoot;
    Ahead.TargetRoot = targetRoot;
    FolderTreesOpen(sourceRoot, targetRoot, &Ahead.SourceTree, &Ahead.TargetTree);
    Ahead.DeleteFiles = deleteFiles;
    Ahead.Piece = piece;
    Ahead.Requeue = 0;
    Ahead.Lead = Ahead.Room;
    Ahead.Clean = 0;
    Ahead.Free = nullptr;
    // Where both trees seek, the queue keeps the reads in order: no turns are needed.
    Ahead.SeekingSide = seeking == SeekSource || seeking == SeekTarget ? seeking : -1;
    Ahead.NextNumber = 0;
    Ahead.RoundNew = 0;
    EarlyFillOpen(known);
    // The queue is the only one left once the lists are complete, so it keeps the
    // urgency it was opened with.
    Ahead.Urgency = known ? UrgencyEarly : UrgencyNow;
    TurnRoundStart(0);
    PoolLock();
    PoolQueueOpen(&Ahead.Queue, Ahead.Urgency, Ahead.OneAtATime);
    PoolUnlock();
    Ahead.On = 1;
    return 1;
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
        if (Ahead.SourceTree) {
            job->SourceRootHold = FolderHoldTake(Ahead.SourceTree, "", 0);
            job->TargetRootHold = FolderHoldTake(Ahead.TargetTree, "", 0);
        }
    }
    job->Pair.Source = job->Pair.Target = FsNoFile;
    job->Placed = job->SourceRootHold && job->TargetRootHold;
    job->Places.SourceTree = Ahead.SourceTree;
    job->Places.TargetTree = Ahead.TargetTree;
    if (!FileEntryPathSet(&job->SourcePath, Ahead.SourceRoot, slot->Source) ||
        !FileEntryPathSet(&job->TargetPath, Ahead.TargetRoot, slot->Target)) {
        JobFree(job);
        return 0;
    }
    // The relative folders within the job's own paths: an orphaned job outlives the lists.
    job->Places.SourceFolder = job->SourcePath.Text + strlen(Ahead.SourceRoot);
    job->Places.SourceLength = FileEntryFolderLength(slot->Source);
    job->Places.TargetFolder = job->TargetPath.Text + strlen(Ahead.TargetRoot);
    job->Places.TargetLength = FileEntryFolderLength(slot->Target);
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
    slot->Kept = 0;
    slot->Own = 0;
}

// Readies a pair of equal size for the workers (SlotsQueue hands it over): no worker
// holds its job.
static void SlotReady(PairSlot* slot)
{
    CompareJob* job = slot->Job;
    job->Pair = FilePair();
    job->Pair.Source = FsNoFile;
    job->Pair.Target = FsNoFile;
    // A link goes through itself, so its pair needs no access to delete; nor does a file
    // the listing could not describe, which is kept.
    job->ForDeletion = Ahead.DeleteFiles && !(slot->Target->Attributes & AttrReparsePoint) &&
                       FileEntryDescribedIs(slot->Target);
    job->KeepOpen = Ahead.DeleteFiles;
    // A pass that deletes nothing takes no stamps: the listing's sizes serve.
    job->Listed = !Ahead.DeleteFiles && FileEntriesListedAre(slot->Source, slot->Target);
    job->ListedSizes[0] = FileEntrySize(slot->Source);
    job->ListedSizes[1] = FileEntrySize(slot->Target);
    job->Piece = Ahead.Piece;
    job->Size = 0;
    job->Chunks = job->Result = job->Same = 0;
    job->Finished.store(0, std::memory_order_relaxed);
    job->Failed = job->TargetPath.Text;
    job->Task.Run = PairCompareTask;
    job->Task.Publish = PairComparePublish;
    job->Task.Orphan = PairCompareOrphan;
    job->Task.Orphaned = 0;
    job->Task.Started = 0;
    job->Turn.Number = slot->Turn;
    job->Turn.Round = TurnRoundGet();
    job->Seek.Side = Ahead.SeekingSide;
    job->Seek.Take = TurnTake;
    job->Seek.Context = &job->Turn;
    slot->Queued = 1;
    slot->Kept = 0;
    slot->Own = 0;
}

// Hands the readied pairs to the workers under one hold of the pool's lock, which the
// workers need for every task: the pairs are formed and readied before it is taken.
static void SlotsQueue(PairSlot** slots, int count)
{
    if (count == 0) return;
    PoolLock();
    for (int i = 0; i < count; ++i) PoolTaskAdd(&Ahead.Queue, &slots[i]->Job->Task, 0);
    PoolUnlock();
}

// Keeps the verdict of the slot's pair across a message where it was found to differ
// and may be kept (VerdictKeep); 1 when it is.
static int SlotVerdictKeep(PairSlot* slot)
{
    CompareJob* job = slot->Job;
    if (!job || !slot->Queued) return 0;
    if (slot->Kept) return 1;
    if (!job->Finished.load(std::memory_order_acquire) || !job->Result || job->Same) return 0;
    if (!VerdictKeep(&job->Pair)) return 0;
    slot->Kept = 1;
    return 1;
}

// The stamp and identity of the file of the job's source (`side` 0) or target (1), by
// its name (PairFileStampGet).
static int JobStampGet(const CompareJob* job, int side, FileStamp* stamp, FileIdentity* identity)
{
    return PairFileStampGet(JobPlaces(job), side, side ? job->TargetPath.Text : job->SourcePath.Text, stamp, identity);
}

// Gives up the comparisons of the window from slot `from` on: those not begun are
// taken back, those in flight orphaned, the open pairs closed. With `reopen` the
// window goes on, the verdicts "differs" are kept, and the other pairs are handed out
// again by the next AheadFill.
static void AheadLetGo(int from, int reopen)
{
    // An orphaned job is its worker's from the moment the lock is left (it may be freed
    // at once), so the slots let go of theirs under the lock.
    PoolLock();
    PoolQueueClose(&Ahead.Queue);
    if (reopen) PoolQueueOpen(&Ahead.Queue, Ahead.Urgency, Ahead.OneAtATime);
    for (int i = from; i < Ahead.Count; ++i) {
        PairSlot* slot = AheadSlot(i);
        if (slot->Job && slot->Queued && slot->Job->Task.Orphaned) slot->Job = nullptr;
    }
    PoolUnlock();
    // The comparisons just orphaned that still wait for their turn give up; the next
    // AheadFill starts the round of the pairs it hands out again.
    TurnRoundStart(Ahead.NextNumber);
    Ahead.RoundNew = 1;
    for (int i = from; i < Ahead.Count; ++i) {
        PairSlot* slot = AheadSlot(i);
        if (reopen && SlotVerdictKeep(slot)) continue;
        if (slot->Job && slot->Queued) FilePairClose(&slot->Job->Pair);
        slot->Queued = 0;
        slot->Kept = 0;
        slot->Own = 0;
    }
    Ahead.Requeue = 1;
}

void AheadClose(void)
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
    free(Ahead.Ready);
    Ahead.Slots = nullptr;
    Ahead.Ready = nullptr;
    // What orphaned comparisons still hold goes with their last hold.
    FolderTreeClose(Ahead.SourceTree);
    FolderTreeClose(Ahead.TargetTree);
    Ahead.SourceTree = nullptr;
    Ahead.TargetTree = nullptr;
    Ahead.On = 0;
}

// Only a pass that deletes holds files after their comparison.
void AheadRelease(void)
{
    if (!Ahead.On || !Ahead.DeleteFiles) return;
    // Before the pass takes its first pair, the front pair is no more its own than the
    // rest.
    AheadLetGo(EarlyFillOn() ? 0 : 1, 1);
    Ahead.Lead = 1;
    Ahead.Clean = 0;
    // The comparisons given up in flight close their files as their calls return: at
    // once on a healthy disk, which the box waits for; not on one that holds them.
    PoolOrphansWaitFor(CancelGrace);
}

// Whether the front pair may be the pass's own to compare, as the run alone compares it:
// while the window refills after a message, where a worker woken for it would cost more
// than the comparison. Not where share modes hold: there an open of the pass could be
// refused by a pair ahead that holds one of its files, which a pair compared by a worker
// waits out (RefusedCompare). Nor where a tree seeks: there the pass would wait in a read
// the device holds, deaf to a cancel, and outside the turns or the queue's order.
static int FrontOwnMayBe(void)
{
    return Ahead.Lead < Ahead.Room && !FsShareModesKeep() && Ahead.SeekingSide < 0 && !Ahead.OneAtATime;
}

// Forms pairs until the window is full, and hands those of equal size within the lead
// to the workers; first hands out again the pairs that were taken back or let go.
static void AheadFill(FileList* targetList)
{
    PairSlot** ready = Ahead.Ready;
    int queued = 0;
    const int reach = Ahead.Lead;
    const int frontOwn = FrontOwnMayBe();
    if (Ahead.Requeue) {
        if (Ahead.RoundNew) {
            // No worker compares a pair of the window now: a new round of turns, from
            // the first pair still to be compared. A verdict kept across a message holds
            // its turn until the pass takes it (AheadConsume); the pairs done otherwise
            // are passed over (after a refused pair, one that held its file is handed
            // out again while those after it may be kept).
            long long first = Ahead.NextNumber;
            for (int i = 0; i < Ahead.Count; ++i) {
                PairSlot* slot = AheadSlot(i);
                if (slot->Compared && (!slot->Queued || slot->Kept) && slot->Turn < first) first = slot->Turn;
            }
            TurnRoundStart(first);
            for (int i = 0; i < Ahead.Count; ++i) {
                PairSlot* slot = AheadSlot(i);
                if (slot->Compared && slot->Queued && !slot->Kept) SlotTurnSkip(slot);
            }
            Ahead.RoundNew = 0;
        }
        // Those beyond the lead keep their turns in this round until handed out.
        int end = Ahead.Count < reach ? Ahead.Count : reach;
        for (int i = 0; i < end; ++i) {
            PairSlot* slot = AheadSlot(i);
            if (!slot->Compared || slot->Queued) continue;
            if (!SlotJobMake(slot)) {
                slot->Compared = 0;
                slot->PathsFailed = 1;
                SlotTurnSkip(slot);
                continue;
            }
            SlotReady(slot);
            if (i == 0 && frontOwn) {
                slot->Own = 1;
                continue;
            }
            ready[queued++] = slot;
        }
        Ahead.Requeue = Ahead.Count > reach;
    }
    while (Ahead.Count < Ahead.Room && Ahead.Next) {
        int at = Ahead.Count;
        PairSlot* slot = AheadSlot(at);
        FileEntry* s = Ahead.Next;
        if (EarlyFillOn() && !PairingKnownIs(s)) break;
        Ahead.Next = FileListNext(s);
        ++Ahead.Count;
        slot->Source = s;
        slot->Target = PairTake(targetList, s);
        slot->Job = nullptr;
        slot->Queued = 0;
        slot->Kept = 0;
        slot->Own = 0;
        int sized = slot->Target && FileEntrySizesAlikeAre(s, slot->Target);
        slot->PathsFailed = sized && !SlotJobMake(slot);
        slot->Compared = sized && !slot->PathsFailed;
        slot->Turn = slot->Compared ? Ahead.NextNumber++ : -1;
        if (!slot->Compared) continue;
        if (at >= reach) {
            Ahead.Requeue = 1;
            continue;
        }
        SlotReady(slot);
        if (at == 0 && frontOwn) {
            slot->Own = 1;
            continue;
        }
        ready[queued++] = slot;
    }
    SlotsQueue(ready, queued);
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

// The pass compares the job's pair itself, as the run alone would; its message, when it
// fails, only once the window holds no file. Returns what FilePairCompare returns.
static int PassCompare(CompareJob* job, int* same)
{
    const char* failed = job->TargetPath.Text;
    if (PairCompareShown(&job->Pair, job->SourcePath.Text, job->TargetPath.Text, JobPlaces(job), job->ForDeletion,
                         JobListedSizes(job), FileProgressSet, same, &failed))
        return 1;
    AheadRelease();
    return CompareFailureShow(failed);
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
    // Those taken back come after every one begun (the queue is in list order), so the
    // turns of those running go on without them.
    for (PoolTask* t = Ahead.Queue.First; t; t = t->Next) ((CompareJob*)t)->Slot->Queued = 0;
    PoolQueueEmpty(&Ahead.Queue);
    unsigned long long cancelSeen = 0;
    while (Ahead.Queue.Running > 0) {
        if (PoolCancelWaitOver(&cancelSeen, 0)) {
            PoolUnlock();
            Ahead.Requeue = 1;
            Ahead.RoundNew = 1;
            return 1;
        }
        PoolWait();
    }
    PoolUnlock();
    Ahead.Requeue = 1;
    Ahead.RoundNew = 1;
    FileIdentity source, target;
    FileStamp stamp;
    int sourceKnown = JobStampGet(job, 0, &stamp, &source) && FsIdentityKnown(&source);
    int targetKnown = JobStampGet(job, 1, &stamp, &target) && FsIdentityKnown(&target);
    for (int i = 1; i < Ahead.Count; ++i) {
        PairSlot* other = AheadSlot(i);
        if (!other->Queued || !other->Job) continue;
        if (PairHoldsMaybe(&other->Job->Pair, &source, sourceKnown, &target, targetKnown)) {
            FilePairClose(&other->Job->Pair);
            other->Queued = 0;
        }
    }
    return PassCompare(job, same);
}

// Whether the check for an earlier deletion covers the job's pair: only a file with
// another name can have been deleted under it, a link or a file with more than one
// name, and share modes keep every earlier deletion off a file a pair ahead holds open.
// The stamps are read once the worker has opened the pair: they are written before its
// first chunk is published, and never after.
static int JobStaleCovered(const CompareJob* job)
{
    if (!Ahead.DeleteFiles || FsShareModesKeep()) return 0;
    const FilePair* pair = &job->Pair;
    int linked = ((job->Slot->Source->Attributes | job->Slot->Target->Attributes) & AttrReparsePoint) != 0;
    return linked || pair->SourceStamp.Names != 1 || pair->TargetStamp.Names != 1;
}

// Whether a pair compared ahead has lost one of its files to an earlier deletion of the
// pass (under another name: a link), which the run alone would have found missing when
// it opened the pair. `failed` then names it, and the pair is closed.
static int JobStaleIs(CompareJob* job, const char** failed)
{
    if (!job->Result || !JobStaleCovered(job)) return 0;
    if (PairCurrentIs(&job->Pair, failed)) return 0;
    FilePairClose(&job->Pair);
    return 1;
}

// Shows chunks `*shown` + 1 to `reported` of a comparison of `size` bytes: chunk n ended
// after min(n chunks, size) bytes. 1 when a report returns the cancel.
static int ChunksShow(int* shown, int reported, uint64_t size)
{
    while (*shown < reported) {
        ++*shown;
        uint64_t done = (uint64_t)*shown * CompareChunk;
        if (FileProgressSet(CompareShare(done < size ? done : size, size))) return 1;
    }
    return 0;
}

// The task the pass waits for while the front pair is not done. Where one worker
// compares the pairs one after the other, the pass shows a pair of one chunk far faster
// than the worker compares it, and woken for each it would spend more on its wake-ups
// than on the pairs: it waits for the last of the next few pairs of one chunk instead,
// which the worker ends after the front, for it takes them in list order. A pair of more
// chunks is waited for itself, for its chunks are shown as they come; so is any pair
// that the worker may not take in list order.
#define AwaitedPairsMost 8
static PoolTask* AwaitedTask(const PairSlot* front)
{
    PoolTask* task = &front->Job->Task;
    if (!Ahead.OneAtATime) return task;
    for (int i = 0; i < Ahead.Count && i < AwaitedPairsMost; ++i) {
        const PairSlot* slot = AheadSlot(i);
        if (!slot->Compared) continue;
        if (!slot->Job || !slot->Queued || slot->Kept || slot->Own || !FileEntryDescribedIs(slot->Source) ||
            FileEntrySize(slot->Source) > CompareChunk)
            break;
        task = &slot->Job->Task;
    }
    return task;
}

int AheadConsume(PairSlot* slot, int* same)
{
    CompareJob* job = slot->Job;
    *same = 1;
    unsigned long long cancelSeen = 0;
    // A verdict kept across a message stands while the pair's files are the ones
    // compared; otherwise the pair is compared again now, as the run alone compares it.
    int kept = slot->Kept;
    if (kept && !KeptCurrentIs(&job->Pair, job->SourcePath.Text, job->TargetPath.Text, JobPlaces(job))) {
        kept = 0;
        SlotReady(slot);
        PoolLock();
        PoolTaskAdd(&Ahead.Queue, &job->Task, 1);
        PoolUnlock();
    }
    slot->Kept = 0;
    // A verdict that stands was its pair's turn: the reads of the pairs after it go on.
    if (kept) SlotTurnSkip(slot);
    // While the window refills after a message, a front pair that no worker has begun is
    // the pass's own to compare too (AheadFill tells why).
    int own = slot->Own;
    if (!own && !kept && FrontOwnMayBe() && !job->Finished.load(std::memory_order_acquire)) {
        PoolLock();
        own = PoolTaskTakeBack(&Ahead.Queue, &job->Task);
        PoolUnlock();
    }
    if (own) {
        slot->Own = 0;
        return PassCompare(job, same);
    }
    // Most pairs are done by the time the pass reaches them: those are taken without
    // the pool's lock, which the workers need for every task.
    int finished = job->Finished.load(std::memory_order_acquire);
    int covered = 0;
    if (!finished) {
        PoolTask* awaited = AwaitedTask(slot);
        PoolLock();
        while (!job->Finished.load(std::memory_order_relaxed) && job->Chunks == 0) {
            if (PoolCancelWaitOver(&cancelSeen, job->Task.Started)) {
                // As the run alone, held in the pair's open or first read, would show it.
                PoolUnlock();
                FileProgressSet(0);
                return 1;
            }
            // Once the task awaited is done, only the front's own end is left to wait for.
            if (((CompareJob*)awaited)->Finished.load(std::memory_order_relaxed)) awaited = &job->Task;
            PoolWaitFor(awaited);
        }
        finished = job->Finished.load(std::memory_order_relaxed);
        covered = !finished && JobStaleCovered(job);
        PoolUnlock();
    }
    if (finished && job->Pair.Refused) return RefusedCompare(slot, same);
    FileProgressSet(0);
    if (covered) {
        // A pair that may have lost a file to an earlier deletion shows its chunks only
        // once it is known to be current: the run alone would not have read it at all.
        // Its worker is waited for to its end, but never past a cancel.
        unsigned long long quietAt = ClockMilliseconds();
        int chunks = 0;
        PoolLock();
        while (!job->Finished.load(std::memory_order_relaxed)) {
            if (job->Chunks != chunks) {
                chunks = job->Chunks;
                quietAt = ClockMilliseconds();
            }
            if (PoolCancelWaitOver(&cancelSeen, quietAt)) {
                PoolUnlock();
                return 1;
            }
            PoolWaitFor(&job->Task);
        }
        PoolUnlock();
        finished = 1;
    }
    const char* stale = nullptr;
    // A pair done before it is shown is shown as the run alone would have: a file gone
    // before anything of it was read.
    if (finished && !kept && JobStaleIs(job, &stale)) {
        AheadRelease();
        return CompareFailureShow(stale);
    }
    int shown = 0;
    if (!finished) {
        unsigned long long shownAt = ClockMilliseconds();
        PoolLock();
        for (;;) {
            while (shown == job->Chunks && !job->Finished.load(std::memory_order_relaxed)) {
                if (PoolCancelWaitOver(&cancelSeen, shownAt)) {
                    PoolUnlock();
                    return 1;
                }
                PoolWaitFor(&job->Task);
            }
            if (job->Finished.load(std::memory_order_relaxed)) break;
            // Chunk n of the comparison ended after min(n chunks, size) bytes.
            int reported = job->Chunks;
            uint64_t size = job->Size;
            PoolUnlock();
            shownAt = ClockMilliseconds();
            if (ChunksShow(&shown, reported, size)) return 1;
            PoolLock();
        }
        PoolUnlock();
    }
    // Done: the rest of its course, and its verdict.
    if (ChunksShow(&shown, job->Chunks, job->Size)) return 1;
    int result = job->Result;
    const char* failed = job->Failed;
    *same = job->Same;
    if (result) return 1;
    AheadRelease();
    return CompareFailureShow(failed);
}

void AheadEarlyFill(FileList* targetList)
{
    if (Ahead.On && EarlyFillOn()) AheadFill(targetList);
}

void AheadPairingLift(void) { EarlyFillEnd(); }

PairSlot* AheadFront(FileList* targetList)
{
    // Refilled by halves: the workers are woken in batches, and the pass takes the
    // pool's lock once for many pairs. After a message, pair by pair as the lead grows.
    if (Ahead.Count <= Ahead.Room / 2 || Ahead.Requeue) AheadFill(targetList);
    return AheadSlot(0);
}

FilePair* AheadPairOf(PairSlot* slot) { return &slot->Job->Pair; }

const char* AheadTargetPath(const PairSlot* slot) { return slot->Job->TargetPath.Text; }

void AheadAdvance(void)
{
    SlotJobKeep(AheadSlot(0));
    Ahead.Front = (Ahead.Front + 1) % Ahead.Room;
    --Ahead.Count;
    // The lead grows by one for every four pairs without a message: what a message lets
    // go is at most a quarter of what was taken since the last one, and a pair more.
    ++Ahead.Clean;
    if (Ahead.Lead < Ahead.Room) {
        int lead = 1 + Ahead.Clean / 4;
        Ahead.Lead = lead < Ahead.Room ? lead : Ahead.Room;
    }
}
