// Reading a benchmark run's options and making its request.
#include "runsetup.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../engine/pool.h"

static void UsageExit(const char* usage)
{
    fprintf(stderr, "%s\n", usage);
    exit(2);
}

// Walks the arguments once, each branch moving `i` past the values it takes. Options and roots may
// be mixed in any order, and a repeated option overrides the earlier one.
void RunOptionsRead(int argc, char** argv, const char* usage, RunOptions* options,
                    int (*extra)(int argc, char** argv, int at))
{
    int rootCount = 0;
    for (int i = 1; i < argc; ++i) {
        int* flag = nullptr;
        if (strcmp(argv[i], "--delete-files") == 0) flag = &options->DeleteFiles;
        else if (strcmp(argv[i], "--subfolders") == 0) flag = &options->SearchSubfolders;
        else if (strcmp(argv[i], "--empty-folders") == 0) flag = &options->DeleteEmptyFolders;
        int taken = 0;
        if (flag) {
            if (i + 1 >= argc) UsageExit(usage);
            *flag = atoi(argv[++i]) != 0;
        } else if (strcmp(argv[i], "--workers") == 0) {
            if (i + 1 >= argc) UsageExit(usage);
            ++i;
            // A count must begin with a digit, so `-1` ends in the usage text.
            if (strcmp(argv[i], "machine") == 0) options->Workers = RunWorkersByMachine;
            else if (argv[i][0] >= '0' && argv[i][0] <= '9') options->Workers = atoi(argv[i]);
            else UsageExit(usage);
        } else if (strcmp(argv[i], "--devices") == 0) {
            if (i + 1 >= argc) UsageExit(usage);
            ++i;
            if (strcmp(argv[i], "asked") == 0) options->Devices = DevicesAsked;
            else if (strcmp(argv[i], "parallel") == 0) options->Devices = 0;
            else if (strcmp(argv[i], "seeking") == 0) options->Devices = 1;
            else UsageExit(usage);
        } else if (extra && argv[i][0] == '-' && (taken = extra(argc, argv, i)) > 0) {
            // The loop's own ++i steps over one argument, so only the rest are skipped here: 2
            // taken at i = 3 makes i 4, and the loop goes on at 5.
            i += taken - 1;
        } else if (argv[i][0] == '-' || rootCount == 2) {
            UsageExit(usage);
        } else {
            // Keeps the pointer into argv, not a copy.
            options->Roots[rootCount++] = argv[i];
        }
    }
    if (rootCount != 2) UsageExit(usage);
}

// A host path as a folder of the engine: backslashes between names and one at the end.
static int RootMake(const char* host, char* root)
{
    size_t n = strlen(host);
    // Two bytes are kept back for the added backslash and the closing zero, even when the path
    // already ends in a slash.
    if (n + 2 > RootSize) return 0;
    for (size_t i = 0; i < n; ++i) root[i] = host[i] == '/' ? '\\' : host[i];
    // `/a/b` becomes `\a\b\`, `/a/` becomes `\a\`, and an empty path becomes `\`. Testing n == 0
    // first keeps root[n - 1] inside the buffer.
    if (n == 0 || root[n - 1] != '\\') root[n++] = '\\';
    root[n] = 0;
    return 1;
}

int RunRequestMake(const RunOptions* options, const char* program, RunRequest* request)
{
    *request = RunRequest();
    // Both roots are made before any setting changes, so a failure leaves RunWorkers and
    // RunDevices as they were.
    if (!RootMake(options->Roots[0], request->SourceRoot) || !RootMake(options->Roots[1], request->TargetRoot)) {
        fprintf(stderr, "%s: a root is longer than %d bytes\n", program, RootSize - 2);
        return 0;
    }
    request->DeleteFiles = options->DeleteFiles != 0;
    request->SearchSubfolders = options->SearchSubfolders != 0;
    request->DeleteEmptyFolders = options->DeleteEmptyFolders != 0;
    // These two are globals, not part of the request, so a later call replaces them for earlier
    // requests too.
    RunWorkers = options->Workers;
    RunDevices = options->Devices;
    return 1;
}
