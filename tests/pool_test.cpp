// The worker pool's hand-over of tasks, at its own routines: a task is published only
// once it has run, and a task that runs when its queue closes is orphaned and ended by
// its worker, never published to an owner who has forgotten it, and a task taken back
// is never run. A fault here leaves an owner waiting for ever; these tests wait with
// one generous deadline instead, and say what did not come.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../engine/pool.h"
#include "../platform/threads.h"

namespace {

// What a deadline allows: far beyond what any machine needs for these few tasks.
const int DeadlineMilliseconds = 30000;

// A task that records what the pool did with it. `Ran` is written by the worker in Run
// and read in Publish by the same worker; `Published` and `RanWhenPublished` are
// written in Publish, under the pool's lock, and read by the owner under it.
struct Probe {
    PoolTask Task;  // first, for the cast
    int Ran;
    int Published;
    int RanWhenPublished;
};

void ProbeRun(PoolTask* task, void*) { ((Probe*)task)->Ran = 1; }

void ProbePublish(PoolTask* task)
{
    Probe* probe = (Probe*)task;
    probe->RanWhenPublished = probe->Ran;
    ++probe->Published;
}

void ProbeReady(Probe* probe, void (*run)(PoolTask*, void*), void (*publish)(PoolTask*), void (*orphan)(PoolTask*))
{
    *probe = Probe();
    probe->Task.Run = run;
    probe->Task.Publish = publish;
    probe->Task.Orphan = orphan;
}

void OrphanUnexpected(PoolTask*) { ADD_FAILURE() << "a task of an open queue was orphaned"; }

// A task that holds its worker in Run until the test opens the gate. The gate's own
// lock guards every field; the owner waits on it with its deadline.
std::mutex GateGuard;
std::condition_variable GateSignal;
bool GateEntered, GateOpen;
int GateOrphans, GatePublished;

void GateReset()
{
    std::lock_guard<std::mutex> hold(GateGuard);
    GateEntered = GateOpen = false;
    GateOrphans = GatePublished = 0;
}

void GatedRun(PoolTask* task, void* scratch)
{
    std::unique_lock<std::mutex> hold(GateGuard);
    GateEntered = true;
    GateSignal.notify_all();
    GateSignal.wait(hold, [] { return GateOpen; });
    hold.unlock();
    ProbeRun(task, scratch);
}

void GatedPublish(PoolTask* task)
{
    ProbePublish(task);
    std::lock_guard<std::mutex> hold(GateGuard);
    ++GatePublished;
    GateSignal.notify_all();
}

void GatedOrphan(PoolTask*)
{
    std::lock_guard<std::mutex> hold(GateGuard);
    ++GateOrphans;
    GateSignal.notify_all();
}

// Waits on the gate's signal until `done` holds or the deadline passes; whether it holds.
template <typename Condition>
bool GateAwait(Condition done)
{
    std::unique_lock<std::mutex> hold(GateGuard);
    return GateSignal.wait_for(hold, std::chrono::milliseconds(DeadlineMilliseconds), done);
}

// Tasks that note the order in which they began and how many ran at once: each stays in
// Run long enough (it yields its processor many times) for another worker to join it.
std::atomic<int> OrderNext, OrderInside, OrderMostInside;

void OrderedRun(PoolTask* task, void*)
{
    int inside = ++OrderInside;
    for (int seen = OrderMostInside.load(); inside > seen && !OrderMostInside.compare_exchange_weak(seen, inside);) {
    }
    ((Probe*)task)->Ran = ++OrderNext;
    for (int i = 0; i < 200; ++i) std::this_thread::yield();
    --OrderInside;
}

// The tasks outlive every test: a faulty pool may still run one after its test ended.
Probe Probes[64];
Probe Held, Behind;

// With the pool's lock held: waits, with the deadline, until every probe of Probes is
// published; how many are.
int ProbesPublishedAwait()
{
    const int count = (int)(sizeof Probes / sizeof Probes[0]);
    unsigned long long deadline = ClockMilliseconds() + DeadlineMilliseconds;
    for (;;) {
        int published = 0;
        for (const Probe& probe : Probes) published += probe.Published;
        if (published >= count || ClockMilliseconds() >= deadline) return published;
        PoolWait();
    }
}

}  // namespace

TEST(Pool, ATaskIsPublishedOnlyOnceItHasRun)
{
    const int count = (int)(sizeof Probes / sizeof Probes[0]);
    for (int workers : {1, 4}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        for (Probe& probe : Probes) ProbeReady(&probe, ProbeRun, ProbePublish, OrphanUnexpected);
        ASSERT_EQ(1, PoolStart(workers, 0));
        PoolQueue queue;
        PoolLock();
        PoolQueueOpen(&queue, UrgencyNow);
        for (Probe& probe : Probes) PoolTaskAdd(&queue, &probe.Task, 0);
        int published = ProbesPublishedAwait();
        int running = queue.Running;
        PoolQueueClose(&queue);
        PoolUnlock();
        PoolStop();
        PoolOrphansWait();
        EXPECT_EQ(count, published) << "tasks never published: their owner would wait for them for ever";
        EXPECT_EQ(0, running) << "a queue whose tasks are all published has none running";
        int twice = 0, early = 0;
        for (const Probe& probe : Probes) {
            twice += probe.Published > 1;
            early += probe.Published && !probe.RanWhenPublished;
        }
        EXPECT_EQ(0, twice) << "tasks published more than once";
        EXPECT_EQ(0, early) << "tasks published before they ran";
    }
}

TEST(Pool, ATaskRunningWhenItsQueueClosesIsOrphanedAndEndedByItsWorker)
{
    // One worker: the held task runs, the one behind it waits in the queue.
    GateReset();
    ProbeReady(&Held, GatedRun, GatedPublish, GatedOrphan);
    ProbeReady(&Behind, GatedRun, GatedPublish, GatedOrphan);
    ASSERT_EQ(1, PoolStart(1, 0));
    PoolQueue queue;
    PoolLock();
    PoolQueueOpen(&queue, UrgencyNow);
    PoolTaskAdd(&queue, &Held.Task, 0);
    PoolTaskAdd(&queue, &Behind.Task, 0);
    PoolUnlock();
    bool entered = GateAwait([] { return GateEntered; });
    EXPECT_TRUE(entered) << "the worker never took the task";

    // The close never waits: the running task is the worker's from now on.
    PoolLock();
    PoolQueueClose(&queue);
    int heldOrphaned = Held.Task.Orphaned;
    int running = queue.Running;
    int behindStarted = Behind.Task.Started != 0;
    PoolUnlock();
    EXPECT_EQ(1, heldOrphaned) << "the running task was not orphaned";
    EXPECT_EQ(0, running);
    EXPECT_EQ(0, behindStarted);

    {
        std::lock_guard<std::mutex> hold(GateGuard);
        GateOpen = true;
        GateSignal.notify_all();
    }
    bool ended = GateAwait([] { return GateOrphans + GatePublished > 0; });
    EXPECT_TRUE(ended) << "the worker never ended the task it held";
    // Every orphan ended, and the worker with it: the task behind, taken back by the
    // close, was never run.
    PoolOrphansWait();
    PoolStop();
    PoolOrphansWait();
    std::lock_guard<std::mutex> hold(GateGuard);
    EXPECT_EQ(1, GateOrphans) << "the orphaned task was not handed to its Orphan";
    EXPECT_EQ(0, GatePublished) << "a task of a closed queue was published to an owner that forgot it";
    EXPECT_EQ(1, Held.Ran);
    EXPECT_EQ(0, Behind.Ran) << "a task taken back by the close was run";
}

TEST(Pool, AQueueOfOneTaskAtATimeRunsItsTasksInQueueOrder)
{
    const int count = (int)(sizeof Probes / sizeof Probes[0]);
    OrderNext = OrderInside = OrderMostInside = 0;
    for (Probe& probe : Probes) ProbeReady(&probe, OrderedRun, ProbePublish, OrphanUnexpected);
    ASSERT_EQ(1, PoolStart(4, 0));
    PoolQueue queue;
    PoolLock();
    PoolQueueOpen(&queue, UrgencyNow, 1);
    for (Probe& probe : Probes) PoolTaskAdd(&queue, &probe.Task, 0);
    int published = ProbesPublishedAwait();
    PoolQueueClose(&queue);
    PoolUnlock();
    PoolStop();
    PoolOrphansWait();
    EXPECT_EQ(count, published) << "tasks never published";
    EXPECT_EQ(1, OrderMostInside.load()) << "tasks of the queue ran side by side";
    int outOfOrder = 0;
    for (int k = 0; k < count; ++k) outOfOrder += Probes[k].Ran != k + 1;
    EXPECT_EQ(0, outOfOrder) << "tasks began out of their queue's order";
}

TEST(Pool, ATaskTakenBackFromItsQueueIsNeverRunAndTheOthersAre)
{
    // One worker, held in its first task while the test takes back tasks waiting behind
    // it: the first, one in the middle and the last, after which one more is added.
    GateReset();
    ProbeReady(&Held, GatedRun, GatedPublish, OrphanUnexpected);
    for (int k = 0; k < 7; ++k) ProbeReady(&Probes[k], ProbeRun, ProbePublish, OrphanUnexpected);
    ASSERT_EQ(1, PoolStart(1, 0));
    PoolQueue queue;
    PoolLock();
    PoolQueueOpen(&queue, UrgencyNow);
    PoolTaskAdd(&queue, &Held.Task, 0);
    for (int k = 0; k < 6; ++k) PoolTaskAdd(&queue, &Probes[k].Task, 0);
    PoolUnlock();
    bool entered = GateAwait([] { return GateEntered; });
    EXPECT_TRUE(entered) << "the worker never took the task";
    PoolLock();
    int heldBack = PoolTaskTakeBack(&queue, &Held.Task);
    int back = PoolTaskTakeBack(&queue, &Probes[0].Task) + PoolTaskTakeBack(&queue, &Probes[3].Task) +
               PoolTaskTakeBack(&queue, &Probes[5].Task);
    int twice = PoolTaskTakeBack(&queue, &Probes[3].Task);
    PoolTaskAdd(&queue, &Probes[6].Task, 0);
    PoolUnlock();
    EXPECT_EQ(0, heldBack) << "a running task was taken back";
    EXPECT_EQ(3, back) << "a waiting task was not taken back";
    EXPECT_EQ(0, twice) << "a task taken back was still in its queue";
    {
        std::lock_guard<std::mutex> hold(GateGuard);
        GateOpen = true;
        GateSignal.notify_all();
    }
    const int others[] = {1, 2, 4, 6};
    unsigned long long deadline = ClockMilliseconds() + DeadlineMilliseconds;
    PoolLock();
    for (;;) {
        int published = 0;
        for (int k : others) published += Probes[k].Published;
        if (published == 4 || ClockMilliseconds() >= deadline) break;
        PoolWait();
    }
    PoolQueueClose(&queue);
    PoolUnlock();
    PoolStop();
    PoolOrphansWait();
    for (int k : others) EXPECT_EQ(1, Probes[k].Published) << "task " << k << " never ran";
    for (int k : {0, 3, 5}) EXPECT_EQ(0, Probes[k].Ran) << "task " << k << " ran after it was taken back";
}
