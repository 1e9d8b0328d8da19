// The engine tests' start: the run mode from the environment, then every test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "runmode.h"

int RunModeWorkers = 0;

void RunModeFromEnvironment()
{
    const char* workers = getenv("TP_RUN_WORKERS");
    RunModeWorkers = workers ? atoi(workers) : 0;
    if (RunModeWorkers < 0) RunModeWorkers = 0;
    RunWorkers = RunModeWorkers;
    // The test trees lie wherever the build is; the disk's answer must not pick the mode.
    RunDevices = 0;
    // A run with the pool shows what the run alone shows, also at a cancel, on a machine
    // however loaded: its waits after a cancel last until the worker is done. The tests of
    // what a held device does set the grace of the program for themselves.
    CancelGrace = 600000;
}

// A run gives up work a worker is still in (at a cancel, for one) without waiting for
// it; the worker finishes it on its own, through the back-end table of the test that
// started it. No test ends before that work has.
struct OrphansAwaited : ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { PoolOrphansWait(); }
};

int main(int argc, char** argv)
{
    RunModeFromEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new OrphansAwaited);
    if (RunModeWorkers) printf("runs with %d workers\n", RunModeWorkers);
    return RUN_ALL_TESTS();
}
