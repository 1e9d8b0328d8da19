// The worker pool of a run: threads that list folders and compare pairs ahead of the
// run's own thread, which alone assembles the lists, consumes the comparisons, shows
// everything and deletes. Work is handed over as tasks in queues; the workers take the
// first task of the most urgent queue that has one.
//
// Shared state: the queues, the task counts and every result a task publishes are
// guarded by the pool's one lock (PoolLock). The workers write results only under it;
// the run's thread reads them only under it, and waits for them with PoolWait.
#pragma once

#include <stddef.h>

// Worker threads of a run. RunWorkersByMachine (the default): as many as help on this
// machine (PoolWorkersFit). 0: none, so that the walk and the pass run on the run's own
// thread alone, one folder and one file after the other. A positive count: that many.
// Written only between runs (by tests and benchmarks), read by the run's thread.
#define RunWorkersByMachine -1
extern int RunWorkers;
// What the roots' devices are taken to answer to the seek-penalty query
// (FsSeekPenaltyGet): DevicesAsked (the default) asks them; 1, 0 or -1 is taken as the
// answer for both roots. Written only between runs (by tests and benchmarks, to run on
// any disk in the mode they need), read by the run's thread.
#define DevicesAsked -2
extern int RunDevices;
// The most workers a run starts: each takes its share of the comparison buffers.
#define PoolWorkersMost 16

// One piece of work. `Run` is called on a worker without the lock held, with the
// worker's own scratch memory (PoolStart's `scratchSize` bytes, never shared, alive until
// the worker ends); then `Publish` with the lock held, to make what it found known to the
// run's thread, which the pool then wakes. After `Publish` the worker does not touch the
// task again, so the owner may release it as soon as it sees the result.
//
// A task whose queue is closed while it runs is orphaned: the pool sets `Orphaned` (under
// the lock, which is also where the task reads it) and forgets the queue, and when `Run`
// returns the worker calls `Orphan` instead of `Publish`, without the lock. The task is
// then its own: `Orphan` closes what it holds and frees it. The owner never waits for a
// worker, so a call that a device holds for minutes delays nobody but that worker.
struct PoolTask {
    PoolTask* Next;
    void (*Run)(PoolTask* task, void* scratch);
    void (*Publish)(PoolTask* task);
    void (*Orphan)(PoolTask* task);
    int Orphaned;
    unsigned long long Started;  // when a worker took it (ClockMilliseconds), 0 before
};

// The tasks of one owner (a search, a pass), taken in their order in the queue. Queues
// of a smaller `Urgency` are served first.
struct PoolQueue {
    PoolTask* First;
    PoolTask* Last;
    int Running;  // tasks of this queue that a worker is running now
    int Most;     // how many of them may run at once; 0: as many as there are workers
    int Urgency;
    int Closed;   // tasks added from now on are left to their owner
    PoolQueue* Next;  // the next queue served by the pool
};

// Urgencies: the search whose list the run's thread is assembling, the comparisons of
// the pass, the target's search listed ahead while the source is searched; and the
// comparisons begun while the target is still listed, which only fill the workers the
// listing leaves idle, for every folder listed lets more pairs be formed.
#define UrgencyNow 0
#define UrgencyAhead 1
#define UrgencyEarly 2

// The number of workers that help on this machine: its processors, up to the measured
// point beyond which more threads of one process stop gaining; one on one processor,
// where the worker reads so that the run's thread never waits in a read.
int PoolWorkersFit(void);

// Starts `workers` threads (at most PoolWorkersMost) for the current run, each with
// `scratchSize` bytes of its own; 1 when at least one runs, 0 when none could be started
// (the run then works alone).
int PoolStart(int workers, size_t scratchSize);
// Ends the workers; every queue must have been closed. Idle workers are ended at once;
// a worker still running an orphaned task is let go and ends by itself once its call
// returns, without delaying the caller or the process's exit.
void PoolStop(void);
// Waits until no orphaned task is running any more and every worker let go has ended
// its work, so that everything the run opened has been closed and freed (for tests,
// which count what stays open and what leaks).
void PoolOrphansWait(void);
// The same for at most `milliseconds`: what a healthy disk needs to let orphaned tasks
// end, and no longer.
void PoolOrphansWaitFor(int milliseconds);
// Whether the pool runs, and with how many workers (0 when it does not run). Fewer may
// run than PoolStart was asked for, each with the scratch memory it was asked for:
// PoolScratchSize tells how much (0 when the pool does not run).
int PoolRuns(void);
int PoolWorkerCount(void);
size_t PoolScratchSize(void);

void PoolLock(void);
void PoolUnlock(void);
// How long, in milliseconds, the run's thread still waits after a cancel for a folder
// or a comparison that a worker is in: what a healthy disk needs, so that the run ends
// where and as the run alone would, but no longer, so that a cancel is answered at once
// whatever a device holds. Written only between runs (by tests that compare every
// value shown with the run alone's, whatever the machine's load), read by the run's
// thread.
#define CancelGraceDefault 20
extern int CancelGrace;
// With the pool's lock held, in a wait for a worker: whether a cancel has been pressed
// and the wait should end, because what is awaited has shown nothing new since
// `quietSince` (ClockMilliseconds; 0: unknown) for the grace already (a call held since
// before the press), or the grace has passed since this wait first saw the cancel
// (`seen`, 0 at the start of the wait, keeps when).
int PoolCancelWaitOver(unsigned long long* seen, unsigned long long quietSince);

// With the lock held: waits until a worker has finished a task or published a result,
// or a short while has passed, or spuriously; the caller tests its condition again, and
// CancelRequested, which nothing signals.
void PoolWait(void);
// The same, waiting for `task` alone: the end of any other task does not wake the
// caller, who would only find its condition unchanged (with a dozen workers, a dozen
// wake-ups for every one that counts).
void PoolWaitFor(PoolTask* task);
// With the lock held: wakes the run's thread from PoolWait, or from a PoolWaitFor for
// `task` (after a result that `task` published).
void PoolWake(PoolTask* task);

// With the lock held: makes the queue known to the pool, empty. With `most` no more than
// that many of its tasks run at once, taken in queue order: a worker that ends one takes
// the next itself, with no wake-up between them.
void PoolQueueOpen(PoolQueue* queue, int urgency, int most = 0);
// With the lock held: adds a task at the end of its queue, or at its front.
void PoolTaskAdd(PoolQueue* queue, PoolTask* task, int front);
// With the lock held: takes the tasks no worker has begun out of the queue (they stay
// the owner's, as do those that tasks add from now on), orphans the tasks of the queue
// that workers are running now, and forgets the queue. It never waits.
void PoolQueueClose(PoolQueue* queue);
// With the lock held: takes the tasks no worker has begun out of the queue (they stay
// the owner's) and leaves the queue open and its running tasks running.
void PoolQueueEmpty(PoolQueue* queue);
// With the lock held: takes `task` out of the queue when no worker has begun it; 1 when
// it did (the task is its owner's again), 0 when it is not waiting in the queue.
int PoolTaskTakeBack(PoolQueue* queue, PoolTask* task);
