// tp_bench: one whole run of the run sequence over two folders, on a silent display,
// and what it cost: wall time, files listed on each side, pairs compared, bytes read
// and peak memory. Prints one "name value" line per measure. Built natively and, for
// the comparison with the real windows under Wine, as a Win32 program.
//
//   tp_bench [--delete-files 0|1] [--subfolders 0|1] [--empty-folders 0|1]
//            [--workers N|machine] [--devices asked|parallel|seeking] [--lists-only 0|1]
//            SOURCE TARGET
//
// Defaults: delete nothing, search subfolders, keep empty folders, so that the trees
// stay as they are for the next round; the workers the machine suggests; the devices
// asked whether they seek. --workers 0 is the run on its own thread alone; --devices
// parallel answers for both roots "no seek penalty", seeking "a seek penalty".
// --lists-only 1 presses Cancel as the pass begins: the run then measures its lists.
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
#include "runsetup.h"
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

static FsFile CountingReadOpen(FsFolder folder, const char* path)
{
    FsFile file = FsSystem.ReadOpen(folder, path);
    if (file != FsNoFile) ++FilesOpened;
    return file;
}

static FsFile CountingListedOpen(FsFolder folder, const char* path)
{
    FsFile file = FsSystem.ListedOpen ? FsSystem.ListedOpen(folder, path) : FsSystem.ReadOpen(folder, path);
    if (file != FsNoFile) ++FilesOpened;
    return file;
}

// A target opened for its deletion is an open too.
static FsFile CountingDeletableOpen(FsFolder folder, const char* path)
{
    FsFile file = FsSystem.DeletableOpen(folder, path);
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

static const char* const UsageText =
    "usage: tp_bench [--delete-files 0|1] [--subfolders 0|1] [--empty-folders 0|1] [--workers N|machine] "
    "[--devices asked|parallel|seeking] [--lists-only 0|1] SOURCE TARGET";

// The option of this driver alone: --lists-only 1 cancels the run as its pass begins.
static int ListsOnlyRead(int argc, char** argv, int at)
{
    if (strcmp(argv[at], "--lists-only") != 0 || at + 1 >= argc) return 0;
    SilentCancelAtCompare = atoi(argv[at + 1]) != 0;
    return 2;
}

int main(int argc, char** argv)
{
    RunOptions options = {0, 1, 0, RunWorkersByMachine, DevicesAsked, {nullptr, nullptr}};
    RunOptionsRead(argc, argv, UsageText, &options, ListsOnlyRead);
    RunRequest request;
    if (!RunRequestMake(&options, "tp_bench", &request)) return 2;

    CompareOpens = []() -> int64_t { return FilesOpened.load(); };
    Fs.ListingStart = CountingListingStart;
    Fs.ListingNext = CountingListingNext;
    Fs.ReadOpen = CountingReadOpen;
    Fs.ListedOpen = CountingListedOpen;
    Fs.DeletableOpen = CountingDeletableOpen;
    Fs.SizeGet = CountingSizeGet;
    Fs.Read = CountingRead;
    // What the devices say, asked before the run (which asks them again unless told).
    int seekSource = FsSeekPenaltyGet(request.SourceRoot);
    int seekTarget = FsSeekPenaltyGet(request.TargetRoot);

    long startKib = PeakKib();
    MemoryFacts before, after;
    MemoryFactsGet(&before);
    double start = ClockNow();
    int result = DeleteProcess(&request);
    double end = ClockNow();
    long peakKib = PeakKib();
    MemoryFactsGet(&after);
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
    // The processor time of the run's own thread over the pass: what it spends to show,
    // and delete, every pair while the workers compare ahead.
    const double* cpu = Silent.StageCpu;
    double compareEndCpu = cpu[StageEmptyFolders] != 0 ? cpu[StageEmptyFolders] : cpu[StageRelease];
    printf("compare_cpu_s %.6f\n", s[StageCompare] != 0 ? compareEndCpu - cpu[StageCompare] : 0.0);
    printf("run_cpu_s %.6f\n", cpu[StageEnd]);
    printf("listed_source %d\n", SourceCount);
    printf("listed_target %lld\n", (long long)(Silent.TargetTitles > 0 ? Silent.TargetTitles - 1 : 0));
    printf("pairs_compared %lld\n", (long long)Silent.CompareStarts);
    printf("identical %lld\n", (long long)Silent.SameLines);
    printf("exceptions %lld\n", (long long)Silent.ExceptionLines);
    printf("messages %lld\n", (long long)Silent.Messages);
    printf("log_texts %lld\n", (long long)Silent.LogTexts);
    printf("status_texts %lld\n", (long long)Silent.StatusTexts);
    printf("interrupted %d\n", Silent.Interrupted);
    printf("bytes_read %lld\n", (long long)BytesRead.load());
    printf("files_opened %lld\n", (long long)FilesOpened.load());
    // Opened while the target was still being listed: the pairs compared before the pass.
    printf("files_opened_before_pass %lld\n", (long long)Silent.OpensAtCompare);
    printf("size_queries %lld\n", (long long)SizeQueries.load());
    printf("reads %lld\n", (long long)ReadCalls.load());
    printf("listings %lld\n", (long long)ListingsStarted.load());
    printf("listing_records %lld\n", (long long)ListingRecords.load());
    printf("rss_start_kib %ld\n", startKib);
    printf("rss_peak_kib %ld\n", peakKib);
    // Bytes: before the run, once both lists are complete (as the pass begins), as their
    // release begins and once they are released, and at the end (the peak so far).
    printf("resident_before %lld\n", (long long)before.Resident);
    printf("resident_lists %lld\n", (long long)Silent.AtCompare.Resident);
    printf("resident_peak %lld\n", (long long)after.ResidentPeak);
    printf("heap_before %lld\n", (long long)before.Heap);
    printf("heap_lists %lld\n", (long long)Silent.AtCompare.Heap);
    printf("heap_lists_mapped %lld\n", (long long)Silent.AtCompare.HeapMapped);
    printf("heap_release %lld\n", (long long)Silent.AtRelease.Heap);
    printf("heap_release_mapped %lld\n", (long long)Silent.AtRelease.HeapMapped);
    printf("heap_released %lld\n", (long long)Silent.AtEnd.Heap);
    printf("heap_end %lld\n", (long long)after.Heap);
    return result == 1 && Silent.Messages == 0 ? 0 : 1;
}
