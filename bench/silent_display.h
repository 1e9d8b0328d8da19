// The display side of a benchmark run: shows nothing, never blocks, presses OK as soon
// as a finished run waits for it, and counts what the benchmark reports.
#pragma once

#include <stdint.h>

// Moments of a run, read off the stage texts of the log (seconds on the monotonic
// clock; 0 when the stage did not run).
enum SilentStage {
    StageSourceSearch,
    StageTargetSearch,
    StageCompare,
    StageEmptyFolders,
    StageRelease,
    StageEnd,
    StageCount
};

struct SilentCounts {
    double StageStart[StageCount];
    int64_t TargetTitles;   // title updates of the target search, its first (0) included
    int64_t CompareStarts;  // per-file bar set to 0: one per comparison begun
    int64_t SameLines;      // log lines of identical pairs
    int64_t ExceptionLines; // log lines of pairs that could not be compared
    int64_t Messages;       // message boxes, dismissed at once
    int64_t LogTexts;
    int64_t StatusTexts;
    int Interrupted;        // the closing text said the run was interrupted
};

extern SilentCounts Silent;

// Seconds on the monotonic clock.
double ClockNow(void);
