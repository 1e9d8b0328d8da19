// How the runs of a test program use threads. Every run works alone, one folder and
// one file after the other, unless the environment variable TP_RUN_WORKERS names a
// count of workers: then every run of the program lists and compares with that many,
// whatever the disks holding the test trees report. ctest runs the engine tests both
// ways. A test that needs one mode for itself sets it with a RunModeSet for its scope.
#pragma once

#include "../engine/pool.h"

// The mode the program was started in.
void RunModeFromEnvironment();
extern int RunModeWorkers;  // 0: alone

struct RunModeSet {
    int Workers = RunWorkers;
    int Devices = RunDevices;
    // `workers` 0: alone; else that many workers over devices that do not seek.
    explicit RunModeSet(int workers, int devices = 0)
    {
        RunWorkers = workers;
        RunDevices = devices;
    }
    ~RunModeSet()
    {
        RunWorkers = Workers;
        RunDevices = Devices;
    }
};
