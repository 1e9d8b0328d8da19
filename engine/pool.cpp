// The worker pool of a run.
#include "pool.h"

#include "../platform/threads.h"

int RunWorkers = RunWorkersByMachine;
int RunDevices = DevicesAsked;

// Threads of one process stop gaining at some count (measured with make bench on a
// shared 15-processor machine). Natively, listing and comparing small files gains up to
// about twelve workers and no more beyond; under Wine every open and close is a request
// to the one wine server, and two or three workers gain most, more lose.
#ifdef _WIN32
#define WorkersHelping 3
#else
#define WorkersHelping 12
#endif

// The pool's state, guarded by PoolGuard (all of it but the thread handles, which only
// the run's thread touches while it starts and stops the pool).
static SyncLock PoolGuard;
static SyncSignal WorkSignal;  // raised when a task is added or the pool stops
static SyncSignal DoneSignal;  // raised when a task has returned or a result is published
static PoolQueue* Queues;      // by urgency, then in the order they were opened
static int Stopping;
static int WorkerCount;
static ThreadHandle Workers[PoolWorkersMost];
static int WorkerNumbers[PoolWorkersMost];

int PoolWorkersFit(void)
{
    int n = ProcessorCountGet();
    // On one processor, handing the work over costs more than it saves.
    if (n < 2) return 0;
    return n < WorkersHelping ? n : WorkersHelping;
}

static PoolTask* TaskTake(PoolQueue** from)
{
    for (PoolQueue* q = Queues; q; q = q->Next) {
        if (!q->First) continue;
        PoolTask* task = q->First;
        q->First = task->Next;
        if (!q->First) q->Last = nullptr;
        task->Next = nullptr;
        ++q->Running;
        *from = q;
        return task;
    }
    return nullptr;
}

static void WorkerBody(void* argument)
{
    int worker = *(int*)argument;
    LockTake(PoolGuard);
    while (!Stopping) {
        PoolQueue* queue = nullptr;
        PoolTask* task = TaskTake(&queue);
        if (!task) {
            SignalWait(WorkSignal, PoolGuard);
            continue;
        }
        LockLeave(PoolGuard);
        task->Run(task, worker);
        LockTake(PoolGuard);
        task->Publish(task);
        --queue->Running;
        SignalRaise(DoneSignal);
    }
    LockLeave(PoolGuard);
}

int PoolStart(int workers)
{
    if (WorkerCount) return 1;
    if (workers > PoolWorkersMost) workers = PoolWorkersMost;
    if (workers <= 0) return 0;
    PoolGuard = LockMake();
    WorkSignal = SignalMake();
    DoneSignal = SignalMake();
    if (!PoolGuard || !WorkSignal || !DoneSignal) {
        LockDelete(PoolGuard);
        SignalDelete(WorkSignal);
        SignalDelete(DoneSignal);
        PoolGuard = nullptr;
        WorkSignal = DoneSignal = nullptr;
        return 0;
    }
    Stopping = 0;
    Queues = nullptr;
    for (int i = 0; i < workers; ++i) {
        WorkerNumbers[i] = i;
        Workers[i] = ThreadStart(WorkerBody, &WorkerNumbers[i]);
        if (!Workers[i]) break;
        ++WorkerCount;
    }
    if (WorkerCount == 0) {
        PoolStop();
        return 0;
    }
    return 1;
}

void PoolStop(void)
{
    if (!PoolGuard) return;
    LockTake(PoolGuard);
    Stopping = 1;
    SignalRaise(WorkSignal);
    LockLeave(PoolGuard);
    for (int i = 0; i < WorkerCount; ++i) ThreadJoin(Workers[i]);
    WorkerCount = 0;
    LockDelete(PoolGuard);
    SignalDelete(WorkSignal);
    SignalDelete(DoneSignal);
    PoolGuard = nullptr;
    WorkSignal = DoneSignal = nullptr;
}

int PoolRuns(void) { return WorkerCount > 0; }
int PoolWorkerCount(void) { return WorkerCount; }

void PoolLock(void) { LockTake(PoolGuard); }
void PoolUnlock(void) { LockLeave(PoolGuard); }
void PoolWait(void) { SignalWait(DoneSignal, PoolGuard); }
void PoolWake(void) { SignalRaise(DoneSignal); }

void PoolQueueOpen(PoolQueue* queue, int urgency)
{
    queue->First = queue->Last = nullptr;
    queue->Running = 0;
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
    SignalRaiseOne(WorkSignal);
}

void PoolQueueClose(PoolQueue* queue)
{
    queue->Closed = 1;
    queue->First = queue->Last = nullptr;
    while (queue->Running > 0) SignalWait(DoneSignal, PoolGuard);
    for (PoolQueue** at = &Queues; *at; at = &(*at)->Next) {
        if (*at == queue) {
            *at = queue->Next;
            break;
        }
    }
}
