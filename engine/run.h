// The run sequence: the body of the Run button.
#pragma once

#include "filelist.h"

// Room of a root in UTF-8: a folder of the settings, 259 bytes of the ANSI code page,
// of which each may become three bytes (a half-width katakana of code page 932 does),
// and the final backslash that the run adds to a folder stored without it.
#define RootSize (3 * (PathSize - 1) + 2)

// What one run needs, copied from the settings at the press of Run (the folders turned
// from the ANSI code page into UTF-8): the run reads nothing else that the user can
// change while it lasts.
struct RunRequest {
    // Empty when unset, else a folder, which ends with a backslash as the window stores
    // it; one without (a hand-edited settings file) is run as the folder it names.
    char SourceRoot[RootSize];
    char TargetRoot[RootSize];
    // 1 when the slot's folder of that side is no text of the ANSI code page (a damaged
    // or hand-edited settings file): its root is then empty, and the run is refused with
    // a message that names the side and the slot, before any other check.
    int SourceUnreadable;
    int TargetUnreadable;
    int Slot;                   // the memory slot the pair comes from, 0 to 9, as the window shows it
    int DeleteFiles;            // flags: nonzero means on
    int SearchSubfolders;
    int DeleteEmptyFolders;
};

// The run's state, written by the run alone and empty again once it has returned.
extern FileList SourceList;
extern FileList TargetList;
// Result of the source search: entries found, or -1 after a failure or a cancel.
extern int SourceCount;

// Checks the request's folder pair, then lists, compares and cleans as its options
// say, and returns once the user has closed the progress window: 0 when the pair was
// refused (after its message; nothing else happened) or the display had no window left
// to lock for the run (nothing shown, nothing done), 1 after every run that started.
// The request is only read: a root's final backslash is added to the run's own copy.
// The check reads both roots from their devices: a display runs all of it on a thread
// of its own, so that a sleeping disk never holds its window.
int DeleteProcess(const RunRequest* request);
