// A scriptable stand-in for the program's windows: records every text, title and
// progress value in call order, presses Cancel at a chosen call and OK when a finished
// run waits for it.
#pragma once

#include <string>
#include <vector>

enum DisplayKind {
    ShowMessage,   // Text: caption + "\n" + text
    ShowTrace,
    ShowLog,
    ShowStatus,
    ShowTotalBar,  // Value
    ShowFileBar,   // Value
    ShowTitle,
    ShowProgressCreate,
    ShowButton,
    ShowSleep,     // Value: milliseconds
    ShowControls,  // Value: the argument of ControlsEnable
    ShowKindCount
};

struct DisplayEvent {
    DisplayKind Kind;
    std::string Text;
    int Value;
};

extern std::vector<DisplayEvent> DisplayEvents;

// Forgets all events and scripts; the progress window is creatable again.
void DoubleReset();
// Presses Cancel inside the pump that follows the `n`-th event (from 1) of `kind`.
void DoubleCancelAt(DisplayKind kind, int n);
// Runs `hook` (null: none) as every message box is shown, before the user answers it.
void DoubleMessageHook(void (*hook)(void));
// Makes the progress window's creation fail.
void DoubleProgressFail();
// The finished run waits this many pumps before the user presses OK (default 0).
void DoubleOkDelay(int pumps);
// The main window has gone before the run could lock it: ControlsEnable returns 0.
void DoubleWindowGone();

std::vector<std::string> DoubleTexts(DisplayKind kind);
// How many events of `kind` have been recorded since the reset; may be asked from another
// thread while a run records them.
int DoubleCountOf(DisplayKind kind);
std::vector<int> DoubleValues(DisplayKind kind);
// The last text of `kind`, or "<none>" when there is none: a test that looks at the
// last one then fails its comparison instead of reaching past the end.
std::string DoubleLastText(DisplayKind kind);
// The log as the window would show it: all log texts in order.
std::string DoubleLog();
// The debug trace: all trace writes in order.
std::string DoubleTrace();
