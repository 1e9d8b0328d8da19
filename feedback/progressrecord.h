// The progress record: what the display operations of a run leave for a display that
// shows it at its own pace rather than at every call. The run writes it; the display
// takes what changed since it last looked and puts that into its controls.
//
// Shared between two threads: the run's thread is the only writer (the Record...Set
// calls and RecordLogAppend), the display's thread the only taker (RecordOpen,
// RecordClose, RecordTake). One mutex inside guards every field, and no call waits for
// anything but that mutex, so a run never waits for drawing.
#pragma once

#include <string>

// What RecordTake reports as changed.
enum RecordPart {
    RecordLog = 1,
    RecordStatus = 2,
    RecordTotalBar = 4,
    RecordFileBar = 8,
    RecordTitle = 16
};

struct RecordChanges {
    int Parts;           // RecordPart bits: what was written since the last take
    // Every log text appended since the last take, joined into one text: inserted once
    // where the log's next text would go (the start of its last line), it gives the log
    // that inserting each text there in turn would have given.
    std::string Log;
    std::string Status;  // the last of each, when its bit is set
    int TotalBar;
    int FileBar;
    std::string Title;
};

// Empties the record and makes it take writes: a new progress window will show it.
void RecordOpen(void);
// Empties the record and makes it drop writes: nothing shows it any more.
void RecordClose(void);

void RecordLogAppend(const char* text);
void RecordStatusSet(const char* text);
void RecordTotalBarSet(int value);
void RecordFileBarSet(int value);
void RecordTitleSet(const char* text);

// Moves what was written since the last take into `changes` and returns its Parts; 0
// when nothing was.
int RecordTake(RecordChanges* changes);
