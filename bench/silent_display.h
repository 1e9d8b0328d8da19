// The display side of a benchmark run: shows nothing, never blocks, presses OK as soon
// as a finished run waits for it (runsetup_display.cpp), and counts what the benchmark
// reports.
#pragma once

#include <stdint.h>

#include "memoryfacts.h"

// Moments of a run, read off the stage texts of the log (0 when the stage did not run).
enum SilentStage {
    StageSourceSearch,
    StageTargetSearch,
    StageCompare,
    StageEmptyFolders,
    StageRelease,
    StageEnd,
    StageCount
};

// Written by the display operations, which the run calls on its own thread (the one
// that called DeleteProcess); read by the benchmark on that thread after the run.
struct SilentCounts {
    double StageStart[StageCount];  // seconds on the monotonic clock
    double StageCpu[StageCount];    // processor seconds of the run's thread so far
    MemoryFacts AtCompare;  // the memory once both lists are complete, as the pass begins
    MemoryFacts AtRelease;  // as the lists' release begins (the workers have ended)
    MemoryFacts AtEnd;      // once the lists are released
    int64_t TargetTitles;   // title updates of the target search, its first (0) included
    int64_t CompareStarts;  // per-file bar set to 0: one per comparison begun
    int64_t SameLines;      // log lines of identical pairs
    int64_t ExceptionLines; // log lines of pairs that could not be compared
    int64_t Messages;       // message boxes, dismissed at once
    int64_t LogTexts;
    int64_t StatusTexts;
    int Interrupted;        // the closing text said the run was interrupted
    int64_t OpensAtCompare; // CompareOpens as the pass begins: files opened before it
};

// Read as the pass begins (null: not read): the files the run has opened so far.
extern int64_t (*CompareOpens)(void);

extern SilentCounts Silent;

// Set before the run: the display presses Cancel as the pass begins, so that a run
// measures its lists alone.
extern int SilentCancelAtCompare;

// Seconds on the monotonic clock.
double ClockNow(void);
// Processor seconds of the calling thread.
double ThreadCpuNow(void);
