// The worker pool of a run.
#include "pool.h"

#include <stdlib.h>

#include "../feedback/feedback.h"
#include "../platform/threads.h"
#include "compare.h"

int RunWorkers = RunWorkersByMachine;
int RunDevices = DevicesAsked;
int CancelGrace = CancelGraceDefault;

// Threads of one process stop gaining at some count (measured with make bench on a
// shared 15-processor machine). Natively, listing and comparing small files gains up to
// about twelve workers and no more beyond; under Wine every open and close is a request
// to the one wine server, and two or three workers gain most, more lose.
#ifdef _WIN32
#define WorkersHelping 3
#else
#define WorkersHelping 12
#endif

// One worker thread. Its record is written under PoolGuard; it belongs to the pool until
// PoolStop, and then to whoever ends last: PoolStop frees the record of a worker it
// joins, a worker that was let go frees its own as it ends.
struct PoolWorker {
    ThreadHandle Thread;
    void* Scratch;      // the worker's own memory, freed with the record; its tasks get it
    size_t ScratchSize; // from its first page on (CompareMemoryAligned), this many bytes
    int Stop;           // set by PoolStop: end once the task in hand is done
    int LetGo;          // set by PoolStop for a busy worker: nobody joins it
    PoolTask* Task;     // the task it runs, or hands over as an orphan, now; null: idle
    PoolQueue* Queue;   // that task's queue; null once the task is orphaned
};

// The lock and the two signals are made by the first PoolStart and never deleted: a
// worker that was let go may take them long after its pool stopped. The rest of the
// pool's state is guarded by PoolGuard; only the run's thread starts and stops the pool.
static SyncLock PoolGuard;
static SyncSignal WorkSignal;  // raised when a task is added or the pool stops
static SyncSignal DoneSignal;  // raised when a task has returned or a result is published
static PoolQueue* Queues;      // by urgency, then in the order they were opened
static int WorkerCount;
static size_t WorkerScratchSize;  // what each running worker has, whatever their number
static PoolWorker* Workers[PoolWorkersMost];
static int OrphansRunning;     // orphaned tasks whose Run has not returned yet
static int LetGoAlive;         // workers let go by PoolStop that have not freed their record
// Who sleeps on the signals, so that a signal is raised only when it wakes someone: a
// raise costs a system call. Work added wakes one sleeping worker at most, and a worker
// that takes a task and leaves more behind wakes the next: the wake-ups are paid for by
// the workers, not by the run's thread that adds the tasks. WorkersSleeping counts the
// workers waiting for work, WakesOwed those of them raised and not yet back;
// DoneWaiters counts the threads waiting for a task's end.
static int WorkersSleeping;
static int WakesOwed;
static int DoneWaiters;
// The task the run's thread waits for (PoolWaitFor): the end of another, or a result it
// publishes, does not wake it. Null: any does.
static PoolTask* Awaited;
// Scratch memory of workers that ended with their pool, kept for the workers of the
// next: a run then does not map and fault in its comparison memory anew. The run's
// thread's alone (PoolStart and PoolStop).
static void* SpareScratch[PoolWorkersMost];
static size_t SpareSizes[PoolWorkersMost];

int PoolWorkersFit(void)
{
    int n = ProcessorCountGet();
    // On one processor one worker still reads, so that the run's thread, which shows
    // and answers a cancel, never waits in a read a device holds.
    if (n < 2) return 1;
    return n < WorkersHelping ? n : WorkersHelping;
}

// With the lock held: whether a worker may take the queue's first task now.
static int QueueTakingIs(const PoolQueue* q) { return q->First && !(q->Most && q->Running >= q->Most); }

static PoolTask* TaskTake(PoolQueue** from)
{
    for (PoolQueue* q = Queues; q; q = q->Next) {
        if (!QueueTakingIs(q)) continue;
        PoolTask* task = q->First;
        q->First = task->Next;
        if (!q->First) q->Last = nullptr;
        task->Next = nullptr;
        task->Orphaned = 0;
        task->Started = ClockMilliseconds();
        ++q->Running;
        *from = q;
        return task;
    }
    return nullptr;
}

// With the lock held: wakes a sleeping worker for the tasks that wait, unless one is
// on its way already.
static void WorkerWake(void)
{
    if (WakesOwed > 0 || WorkersSleeping == 0) return;
    for (PoolQueue* q = Queues; q; q = q->Next) {
        if (QueueTakingIs(q)) {
            ++WakesOwed;
            SignalRaiseOne(WorkSignal);
            return;
        }
    }
}

static void WorkerFree(PoolWorker* w)
{
    free(w->Scratch);
    free(w);
}

static void WorkerBody(void* argument)
{
    PoolWorker* self = (PoolWorker*)argument;
    LockTake(PoolGuard);
    while (!self->Stop) {
        PoolQueue* queue = nullptr;
        PoolTask* task = TaskTake(&queue);
        if (!task) {
            ++WorkersSleeping;
            SignalWait(WorkSignal, PoolGuard);
            --WorkersSleeping;
            if (WakesOwed > 0) --WakesOwed;
            continue;
        }
        self->Task = task;
        self->Queue = queue;
        WorkerWake();
        LockLeave(PoolGuard);
        task->Run(task, CompareMemoryAligned(self->Scratch));
        LockTake(PoolGuard);
        if (task->Orphaned) {
            // Still busy until the orphan has closed what it holds, which a device may
            // hold too: PoolStop lets such a worker go rather than join it. The task is
            // the worker's own, and may be freed by now; Task is only told from null.
            LockLeave(PoolGuard);
            task->Orphan(task);
            LockTake(PoolGuard);
            --OrphansRunning;
        } else {
            task->Publish(task);
            --queue->Running;
        }
        self->Task = nullptr;
        self->Queue = nullptr;
        PoolWake(task);
    }
    int letGo = self->LetGo;
    LockLeave(PoolGuard);
    if (!letGo) return;
    WorkerFree(self);
    LockTake(PoolGuard);
    --LetGoAlive;
    SignalRaise(DoneSignal);
    LockLeave(PoolGuard);
}

int PoolStart(int workers, size_t scratchSize)
{
    if (WorkerCount) return 1;
    if (workers > PoolWorkersMost) workers = PoolWorkersMost;
    if (workers <= 0) return 0;
    if (!PoolGuard) {
        SyncLock guard = LockMake();
        SyncSignal work = SignalMake();
        SyncSignal done = SignalMake();
        if (!guard || !work || !done) {
            LockDelete(guard);
            SignalDelete(work);
            SignalDelete(done);
            return 0;
        }
        PoolGuard = guard;
        WorkSignal = work;
        DoneSignal = done;
    }
    LockTake(PoolGuard);
    Queues = nullptr;
    LockLeave(PoolGuard);
    for (int i = 0; i < workers; ++i) {
        PoolWorker* w = (PoolWorker*)calloc(1, sizeof(PoolWorker));
        if (w && scratchSize) {
            for (int k = 0; k < PoolWorkersMost && !w->Scratch; ++k) {
                if (SpareScratch[k] && SpareSizes[k] >= scratchSize) {
                    w->Scratch = SpareScratch[k];
                    w->ScratchSize = SpareSizes[k];
                    SpareScratch[k] = nullptr;
                }
            }
            if (!w->Scratch) {
                w->Scratch = malloc(scratchSize + CompareMemoryAlign);
                w->ScratchSize = scratchSize;
            }
        }
        if (!w || (scratchSize && !w->Scratch)) {
            if (w) WorkerFree(w);
            break;
        }
        w->Thread = ThreadStart(WorkerBody, w);
        if (!w->Thread) {
            WorkerFree(w);
            break;
        }
        Workers[WorkerCount++] = w;
    }
    if (WorkerCount == 0) return 0;
    WorkerScratchSize = scratchSize;
    return 1;
}

void PoolStop(void)
{
    if (!WorkerCount) return;
    // A worker let go may end and free its record as soon as the lock is left: what
    // PoolStop needs of it is taken before.
    int letGo[PoolWorkersMost];
    ThreadHandle threads[PoolWorkersMost];
    LockTake(PoolGuard);
    for (int i = 0; i < WorkerCount; ++i) {
        Workers[i]->Stop = 1;
        Workers[i]->LetGo = letGo[i] = Workers[i]->Task != nullptr;
        LetGoAlive += letGo[i];
        threads[i] = Workers[i]->Thread;
    }
    SignalRaise(WorkSignal);
    LockLeave(PoolGuard);
    for (int i = 0; i < WorkerCount; ++i) {
        PoolWorker* w = Workers[i];
        Workers[i] = nullptr;
        if (letGo[i]) {
            ThreadDetach(threads[i]);
        } else {
            ThreadJoin(w->Thread);
            for (int k = 0; k < PoolWorkersMost && w->Scratch; ++k) {
                if (!SpareScratch[k]) {
                    SpareScratch[k] = w->Scratch;
                    SpareSizes[k] = w->ScratchSize;
                    w->Scratch = nullptr;
                }
            }
            WorkerFree(w);
        }
    }
    WorkerCount = 0;
}

void PoolOrphansWait(void)
{
    if (!PoolGuard) return;
    LockTake(PoolGuard);
    while (OrphansRunning > 0 || LetGoAlive > 0) {
        ++DoneWaiters;
        SignalWait(DoneSignal, PoolGuard);
        --DoneWaiters;
    }
    LockLeave(PoolGuard);
}

void PoolOrphansWaitFor(int milliseconds)
{
    if (!PoolGuard) return;
    unsigned long long until = ClockMilliseconds() + (unsigned long long)milliseconds;
    LockTake(PoolGuard);
    while (OrphansRunning > 0 && ClockMilliseconds() < until) {
        ++DoneWaiters;
        SignalWaitTimed(DoneSignal, PoolGuard, 10);
        --DoneWaiters;
    }
    LockLeave(PoolGuard);
}

int PoolRuns(void) { return WorkerCount > 0; }
int PoolWorkerCount(void) { return WorkerCount; }
size_t PoolScratchSize(void) { return WorkerCount ? WorkerScratchSize : 0; }

void PoolLock(void) { LockTake(PoolGuard); }
void PoolUnlock(void) { LockLeave(PoolGuard); }
// A cancel is read, not signalled: a waiter looks at it again at least this often.
void PoolWait(void) { PoolWaitFor(nullptr); }

void PoolWaitFor(PoolTask* task)
{
    Awaited = task;
    ++DoneWaiters;
    SignalWaitTimed(DoneSignal, PoolGuard, 10);
    --DoneWaiters;
    Awaited = nullptr;
}

void PoolWake(PoolTask* task)
{
    if (DoneWaiters > 0 && (!Awaited || Awaited == task)) SignalRaise(DoneSignal);
}

int PoolCancelWaitOver(unsigned long long* seen, unsigned long long quietSince)
{
    if (!CancelRequested) return 0;
    unsigned long long now = ClockMilliseconds();
    if (!*seen) *seen = now ? now : 1;
    unsigned long long grace = (unsigned long long)CancelGrace;
    if (quietSince && now - quietSince >= grace) return 1;
    return now - *seen >= grace;
}

void PoolQueueOpen(PoolQueue* queue, int urgency, int most)
{
    queue->First = queue->Last = nullptr;
    queue->Running = 0;
    queue->Most = most;
    queue->Urgency = urgency;
    queue->Closed = 0;
    PoolQueue** at = &Queues;
    while (*at && (*at)->Urgency <= urgency) at = &(*at)->Next;
    queue->Next = *at;
    *at = queue;
}

void PoolTaskAdd(PoolQueue* queue, PoolTask* task, int front)
{
    if (queue->Closed) return;
    if (front) {
        task->Next = queue->First;
        queue->First = task;
        if (!queue->Last) queue->Last = task;
    } else {
        task->Next = nullptr;
        if (queue->Last) queue->Last->Next = task;
        else queue->First = task;
        queue->Last = task;
    }
    WorkerWake();
}

void PoolQueueEmpty(PoolQueue* queue) { queue->First = queue->Last = nullptr; }

int PoolTaskTakeBack(PoolQueue* queue, PoolTask* task)
{
    PoolTask* before = nullptr;
    for (PoolTask* t = queue->First; t; before = t, t = t->Next) {
        if (t != task) continue;
        if (before) before->Next = t->Next;
        else queue->First = t->Next;
        if (queue->Last == t) queue->Last = before;
        return 1;
    }
    return 0;
}

void PoolQueueClose(PoolQueue* queue)
{
    queue->Closed = 1;
    queue->First = queue->Last = nullptr;
    for (int i = 0; i < WorkerCount; ++i) {
        PoolWorker* w = Workers[i];
        if (w->Task && w->Queue == queue) {
            w->Task->Orphaned = 1;
            w->Queue = nullptr;
            ++OrphansRunning;
        }
    }
    queue->Running = 0;
    for (PoolQueue** at = &Queues; *at; at = &(*at)->Next) {
        if (*at == queue) {
            *at = queue->Next;
            break;
        }
    }
}
