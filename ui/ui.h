// The Windows side of TwinPurger: what the main window, the progress window, the
// folder picker and the run's thread share.
#pragma once

#include <windows.h>

struct RunRequest;

// The module instance, stored by WinMain; icon 101 and both dialog templates come
// from it.
extern HINSTANCE AppInstance;
// The main window, set when it initialises and never cleared: the owner of every
// message box and of the progress window. Read by the run's thread too, which starts
// only after it is set.
extern HWND MainWindow;

// The progress window of the current run and its controls; null while there is none.
// Written by the progress window's own code alone, and used on the window's thread
// only: the run's thread writes the progress record (feedback/progressrecord.h)
// instead, which ProgressShow puts into these controls.
extern HWND ProgressWindow;
extern HWND LogControl;
extern HWND TotalBar;
extern HWND FileBar;
extern HWND StatusLine;

// The program's texts are UTF-8; the windows take UTF-16. WideTextMake gives the
// UTF-16 form of a text (U+FFFD for a byte that is no UTF-8), Utf8TextMake the UTF-8
// form of a UTF-16 text (U+FFFD for an unpaired surrogate), each in a heap block to
// free(), null only when no memory is left. WindowTextSet sets a window's text.
wchar_t* WideTextMake(const char* text);
char* Utf8TextMake(const wchar_t* text);
void WindowTextSet(HWND window, const char* text);

INT_PTR CALLBACK ProgressDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Puts what the run has written into the progress record since the last look into the
// progress window's controls. The window's thread calls it on the window's timer, at
// the end of the run and before a message box of the run.
void ProgressShow(void);

// ---- What a run shows outside its window (runmarks.cpp) ----------------------------
// From the progress window's creation to its button's "OK" the system is kept from
// sleeping and the program's taskbar button shows the overall bar, paused while a
// message box waits for the user; at the end the system is let go and the button shows
// no progress. Window's thread only: the progress window's code calls them where it
// creates the window, shows the record and sets the button, the message box around the
// box. Outside a run the box calls change nothing.

// Makes the taskbar list, once: the main window posts RunMarksMessage to itself as it
// initialises and calls this when the message comes, in its modal loop.
void RunMarksPrepare(void);
#define RunMarksMessage (WM_APP + 2)
void RunMarksBegin(void);
// `value` from 0 to ProgressScale, as the overall bar takes it.
void RunMarksBarShow(int value);
void RunMarksBoxOpen(void);
void RunMarksBoxClosed(void);
void RunMarksEnd(void);

// The commands of the two folder buttons: the current slot's source or target folder
// chosen in the shell's folder browser, stored, shown on the button and saved.
INT_PTR SourceFolderPick(int id);
INT_PTR TargetFolderPick(int id);
// Stores the folder path `folder` (UTF-16, with or without trailing backslashes) in the
// slot cell `slotPath` with exactly one trailing backslash (a drive root keeps its
// own), shows it on the main window's control `controlId` and saves, a failed save
// reported by the save. 1 when stored; 0 when `folder` is empty, or after the
// "■FilePathSelect" message when the path has a character the cell's ANSI code page
// lacks or does not fit the cell: then the slot, the control and the file stay as
// they were. The picker's chosen folders and the dropped ones go through it alike.
int FolderStore(int controlId, char* slotPath, const wchar_t* folder);

// The main window's handling of a drop (WM_DROPFILES), outside a run: on a folder
// button or the group box around it, the first folder among the dropped items goes
// through FolderStore for that side of the current slot; "■FilePathSelect" says so
// when there is none. A drop anywhere else is ignored. The caller frees the drop.
void FolderDrop(HDROP drop);

// The end of the check of a pressed Run, on the window's thread. The check ends when
// the run's thread first asks anything of the window: the lock of ControlsEnable(0)
// when the pair may run, or its message when it is refused, which calls this before
// the box opens: the controls are enabled again and the options and slot shown as the
// settings hold them, so that every click after the message is served. 0 when the
// window ended during the check (the message is then not shown), else 1; outside a
// check it changes nothing.
int RunCheckEnd(void);

// ---- The run's thread ------------------------------------------------------------
// A run works on a thread of its own, so that the windows stay responsive whatever the
// run waits for. What it shows goes into the progress record; everything else it asks
// of the windows (the progress window and its button, a message box, the main window's
// controls) is handed to the window's thread, and the run waits until that is done.

// Starts run(request) on the run's thread, with the thread's own copy of the request;
// the window's thread goes back to its messages at once. Where no thread can be
// started, the run works right here, pumping the messages as it reports.
void RunThreadStart(int (*run)(const RunRequest* request), const RunRequest* request);
// Waits until the thread of the last run has ended. Called on the window's thread,
// only where that run has already given the main window back, or no main window is
// left for it (a check the window left ends without asking it anything).
void RunThreadJoin(void);
// 1 on the run's thread.
int RunThreadIs(void);
// Runs call(argument) on the window's thread and returns its result once it has
// returned; on the window's thread itself, simply calls it. From the run's thread this
// sends RunCallMessage to the main window.
int WindowThreadRun(int (*call)(void* argument), void* argument);
#define RunCallMessage (WM_APP + 1)
// The main window's handling of RunCallMessage.
void RunCallServe(LPARAM lParam);
// Ends the finished run's wait for OK before its pause is over; the OK press calls it.
void RunWake(void);
