// tp_bench: one whole run of the run sequence over two folders, on a silent display,
// and what it cost: wall time, files listed on each side, pairs compared, bytes read
// and peak memory. Prints one "name value" line per measure. Built natively and, for
// the comparison with the real windows under Wine, as a Win32 program.
//
//   tp_bench [--delete-files 0|1] [--subfolders 0|1] [--empty-folders 0|1]
//            [--workers N|machine] [--devices asked|parallel|seeking] SOURCE TARGET
//
// Defaults: delete nothing, search subfolders, keep empty folders, so that the trees
// stay as they are for the next round; the workers the machine suggests; the devices
// asked whether they seek. --workers 0 is the run on its own thread alone; --devices
// parallel answers for both roots "no seek penalty", seeking "a seek penalty".
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "../feedback/feedback.h"
#include "../engine/pool.h"
#include "../engine/run.h"
#include "../platform/fs.h"
#include "../platform/threads.h"
#include "silent_display.h"

// Counters of the file-system calls a run makes, kept by a layer over the system's
// back end. The pool's workers call it too, so the counters are atomic.
static std::atomic<int64_t> BytesRead;
static std::atomic<int64_t> FilesOpened;
static std::atomic<int64_t> ListingsStarted;
static std::atomic<int64_t> ListingRecords;
static std::atomic<int64_t> SizeQueries;
static std::atomic<int64_t> ReadCalls;

static FsListing CountingListingStart(const char* pattern, FindRecord* record)
{
    ++ListingsStarted;
    FsListing listing = FsSystem.ListingStart(pattern, record);
    if (listing) ++ListingRecords;
    return listing;
}

static int CountingListingNext(FsListing listing, FindRecord* record)
{
    int more = FsSystem.ListingNext(listing, record);
    if (more) ++ListingRecords;
    return more;
}

static FsFile CountingReadOpen(const char* path)
{
    FsFile file = FsSystem.ReadOpen(path);
    if (file != FsNoFile) ++FilesOpened;
    return file;
}

static int CountingSizeGet(FsFile file, uint64_t* size)
{
    ++SizeQueries;
    return FsSystem.SizeGet(file, size);
}

static int CountingRead(FsFile file, void* buffer, uint32_t count, uint32_t* done)
{
    ++ReadCalls;
    int ok = FsSystem.Read(file, buffer, count, done);
    BytesRead += *done;
    return ok;
}

// Peak resident memory in KiB; 0 where the system does not say (Win32 builds).
static long PeakKib(void)
{
#ifdef _WIN32
    return 0;
#else
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

// A host path as a folder of the engine: backslashes between names and one at the end.
static int RootMake(const char* host, char* root)
{
    size_t n = strlen(host);
    if (n + 2 > PathSize) return 0;
    for (size_t i = 0; i < n; ++i) root[i] = host[i] == '/' ? '\\' : host[i];
    if (n == 0 || root[n - 1] != '\\') root[n++] = '\\';
    root[n] = 0;
    return 1;
}

static void Usage(void)
{
    fprintf(stderr, "usage: tp_bench [--delete-files 0|1] [--subfolders 0|1] [--empty-folders 0|1] "
                    "[--workers N|machine] [--devices asked|parallel|seeking] SOURCE TARGET\n");
    exit(2);
}

int main(int argc, char** argv)
{
    int deleteFiles = 0, subfolders = 1, emptyFolders = 0;
    const char* roots[2] = {nullptr, nullptr};
    int rootCount = 0;
    for (int i = 1; i < argc; ++i) {
        int* option = nullptr;
        if (strcmp(argv[i], "--delete-files") == 0) option = &deleteFiles;
        else if (strcmp(argv[i], "--subfolders") == 0) option = &subfolders;
        else if (strcmp(argv[i], "--empty-folders") == 0) option = &emptyFolders;
        if (option) {
            if (i + 1 >= argc) Usage();
            *option = atoi(argv[++i]) != 0;
        } else if (strcmp(argv[i], "--workers") == 0) {
            if (i + 1 >= argc) Usage();
            ++i;
            RunWorkers = strcmp(argv[i], "machine") == 0 ? RunWorkersByMachine : atoi(argv[i]);
        } else if (strcmp(argv[i], "--devices") == 0) {
            if (i + 1 >= argc) Usage();
            ++i;
            if (strcmp(argv[i], "asked") == 0) RunDevices = DevicesAsked;
            else if (strcmp(argv[i], "parallel") == 0) RunDevices = 0;
            else if (strcmp(argv[i], "seeking") == 0) RunDevices = 1;
            else Usage();
        } else if (argv[i][0] == '-' || rootCount == 2) {
            Usage();
        } else {
            roots[rootCount++] = argv[i];
        }
    }
    if (rootCount != 2) Usage();

    RunRequest request = RunRequest();
    if (!RootMake(roots[0], request.SourceRoot) || !RootMake(roots[1], request.TargetRoot)) {
        fprintf(stderr, "tp_bench: a root is longer than %d bytes\n", PathSize - 2);
        return 2;
    }
    request.DeleteFiles = deleteFiles;
    request.SearchSubfolders = subfolders;
    request.DeleteEmptyFolders = emptyFolders;

    Fs.ListingStart = CountingListingStart;
    Fs.ListingNext = CountingListingNext;
    Fs.ReadOpen = CountingReadOpen;
    Fs.SizeGet = CountingSizeGet;
    Fs.Read = CountingRead;
    // What the devices say, asked before the run (which asks them again unless told).
    int seekSource = FsSeekPenaltyGet(request.SourceRoot);
    int seekTarget = FsSeekPenaltyGet(request.TargetRoot);

    long startKib = PeakKib();
    double start = ClockNow();
    int result = DeleteProcess(&request);
    double end = ClockNow();
    long peakKib = PeakKib();
    Fs = FsSystem;

    const double* s = Silent.StageStart;
    auto span = [](double from, double to) { return from != 0 && to != 0 ? to - from : 0.0; };
    double compareEnd = s[StageEmptyFolders] != 0 ? s[StageEmptyFolders] : s[StageRelease];
    printf("result %d\n", result);
    printf("workers %d\n", RunWorkers == RunWorkersByMachine ? PoolWorkersFit() : RunWorkers);
    printf("processors %d\n", ProcessorCountGet());
    printf("seek_penalty_source %d\n", seekSource);
    printf("seek_penalty_target %d\n", seekTarget);
    printf("seek_penalty_taken %d\n", RunDevices);
    printf("wall_s %.6f\n", end - start);
    printf("list_source_s %.6f\n", span(s[StageSourceSearch], s[StageTargetSearch] != 0 ? s[StageTargetSearch] : s[StageRelease]));
    printf("list_target_s %.6f\n", span(s[StageTargetSearch], s[StageCompare] != 0 ? s[StageCompare] : s[StageRelease]));
    printf("compare_s %.6f\n", span(s[StageCompare], compareEnd));
    printf("empty_folders_s %.6f\n", span(s[StageEmptyFolders], s[StageRelease]));
    printf("release_s %.6f\n", span(s[StageRelease], s[StageEnd]));
    printf("listed_source %d\n", SourceCount);
    printf("listed_target %lld\n", (long long)(Silent.TargetTitles > 0 ? Silent.TargetTitles - 1 : 0));
    printf("pairs_compared %lld\n", (long long)Silent.CompareStarts);
    printf("identical %lld\n", (long long)Silent.SameLines);
    printf("exceptions %lld\n", (long long)Silent.ExceptionLines);
    printf("messages %lld\n", (long long)Silent.Messages);
    printf("interrupted %d\n", Silent.Interrupted);
    printf("bytes_read %lld\n", (long long)BytesRead.load());
    printf("files_opened %lld\n", (long long)FilesOpened.load());
    printf("size_queries %lld\n", (long long)SizeQueries.load());
    printf("reads %lld\n", (long long)ReadCalls.load());
    printf("listings %lld\n", (long long)ListingsStarted.load());
    printf("listing_records %lld\n", (long long)ListingRecords.load());
    printf("rss_start_kib %ld\n", startKib);
    printf("rss_peak_kib %ld\n", peakKib);
    return result == 1 && Silent.Messages == 0 ? 0 : 1;
}
