// What the benchmark drivers share: reading a run's options from the command line, the
// request and run settings they make, and a display half that shows nothing and presses
// OK as soon as the finished run waits for it (runsetup_display.cpp). Each driver adds
// the display operations whose texts it keeps (the log, the message boxes, the status,
// the bars, the titles).
#pragma once

#include "../engine/run.h"

struct RunOptions {
    int DeleteFiles;        // flags: nonzero means on
    int SearchSubfolders;
    int DeleteEmptyFolders;
    int Workers;            // RunWorkersByMachine or a count (0: the run alone)
    int Devices;            // DevicesAsked, or the seek-penalty answer taken for both roots
    const char* Roots[2];   // source and target as given, host paths
};

// Reads `--delete-files 0|1`, `--subfolders 0|1`, `--empty-folders 0|1`,
// `--workers N|machine` and `--devices asked|parallel|seeking`, then the two roots, over
// the defaults already in `options`. An argument it does not know is offered to `extra`
// (when given), which takes it and the values after it and returns how many it took, or
// 0 when it does not know it either. Prints `usage` and exits with 2 on anything else.
void RunOptionsRead(int argc, char** argv, const char* usage, RunOptions* options,
                    int (*extra)(int argc, char** argv, int at));

// The request of the options, their roots as folders of the engine (backslashes between
// names and one at the end), and the pool's settings (RunWorkers, RunDevices) set from
// them. 0 after a message on standard error when a root does not fit.
int RunRequestMake(const RunOptions* options, const char* program, RunRequest* request);
