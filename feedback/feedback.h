// The one channel between the program's work and the user: the cancel flag, the
// failure message box, the message pump and the progress display. It lies below both
// the engine and the settings, which report through it, and reads no state of theirs:
// what a text shows arrives as a parameter.
//
// The texts are formatted here, portably; what they are shown on is the display side,
// implemented by the Win32 windows of the program and by a scriptable double in the
// tests. Every display operation shows its change, then handles pending events (where
// a Cancel press sets CancelRequested), then returns the flag as read after that. The
// program's windows serve their events on a thread of their own while the run works
// on another: there a display operation leaves its change for the windows to show, the
// pump has nothing to do, and a press sets the flag whenever it comes.
#pragma once

#include <atomic>

#define ProgressScale 10000

// The two flags between a run and its progress window. A run may work on a thread of
// its own while the window's thread serves the button, so both are atomic.
// 1 once the user has pressed Cancel in the current run: cleared by the run at its
// start, set by the progress window's button, read by the run at its cancel points.
extern std::atomic<int> CancelRequested;
// 1 while the progress window of a run is open: set when the window initialises,
// cleared by its OK; the finished run waits for the 0.
extern std::atomic<int> ProgressOpen;

// Message box with one OK button, owned by the main window, then the debug trace
// "caption : text\n". A null or empty caption reads "Error". Always returns 0, so a
// routine can report and fail in one step.
int MessageShow(const char* caption, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// Appends a text to the run's log; texts end with "\r\n".
void LogWrite(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Appends a numbered line of the same-file pass, the text LogWrite("%6d：%s：%s%s\r\n",
// number, tag, folder, name) would append; composed without the formatter, for the pass
// writes one for most of its pairs.
void LogPairWrite(int number, const char* tag, const char* folder, const char* name);
void StatusSet(const char* text);
int TotalProgressSet(int value);
int FileProgressSet(int value);
// The title while the source is searched: its running count of files.
int SourceTitleSet(int count);
// The title while the target is searched: the source's final count and the target's
// running count.
int TargetTitleSet(int sourceCount, int count);

// ---- The display side ------------------------------------------------------------
// Handles every message waiting in the queue, then returns.
void MessagePump(void);
// Shows a message box and returns once the user has dismissed it.
void DisplayMessageBox(const char* caption, const char* text);
// One write to the platform's debug output.
void DisplayTrace(const char* text);
void DisplayLogAppend(const char* text);
void DisplayStatusSet(const char* text);
void DisplayTotalBarSet(int value);
void DisplayFileBarSet(int value);
void DisplayTitleSet(const char* text);
// Creates the progress window of a run over the main window, with its button reading
// "CANCEL", and shows it; 0 when it cannot be created (the run goes on without it).
int ProgressWindowCreate(void);
// Sets the caption of the progress window's button: "CANCEL" while a run lasts, then
// "OK", which makes the next press close the window.
void ProgressButtonSet(const char* caption);
// The pause between two pumps while the finished run waits for OK; a display may end
// it early once OK has been pressed.
void RunSleep(int milliseconds);
// Disables (0) or enables (1) the main window's controls and sets its busy state.
// 1 when done; 0 when there is no main window left for the run (it was closed while
// the pair was checked): then nothing was changed, and a run must not begin.
int ControlsEnable(int enable);
