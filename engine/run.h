// The run sequence: the body of the Run button.
#pragma once

#include "filelist.h"

extern FileList SourceList;
extern FileList TargetList;
// Result of the source search: entries found, or -1 after a failure or a cancel.
extern int SourceCount;

// Checks the current slot's folder pair, then lists, compares and cleans as the
// options say, and returns once the user has closed the progress window: 0 when the
// pair was refused (after its message), 1 after every run that started.
int DeleteProcess(void);
