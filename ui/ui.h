// The Windows side of TwinPurger: the main window, the progress window of a run and
// the window references they share.
#pragma once

#include <windows.h>

#include "../settings/settings.h"

// The module instance, stored by WinMain; icon 101 and both dialog templates come
// from it.
extern HINSTANCE AppInstance;
// The main window, set when it initialises and never cleared: the owner of every
// message box and of the progress window.
extern HWND MainWindow;
// 1 while a run keeps the main window's controls disabled; written by ControlsEnable.
extern int Busy;
// 1 once the main window's system menu has been trimmed.
extern int SystemMenuTrimmed;
// The radio button of each memory slot.
extern const int SlotRadioIds[SlotCount];

// The progress window of the current run and its controls; null while there is none.
extern HWND ProgressWindow;
extern HWND LogControl;
extern HWND TotalBar;
extern HWND FileBar;
extern HWND StatusLine;

INT_PTR CALLBACK MainDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProgressDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Checks the current slot's radio button, puts its folders (or their prompts) on the
// two folder buttons and saves the settings.
void SlotShow(void);
// Sets icon 101 as the main window's small and big icon; 0 after its message.
int IconSet(void);
// Leaves Move, Minimize, the separator and Close in the system menu, the first time.
void SystemMenuTrim(void);
// Ends the main window's modal loop with `code`, which becomes the exit code.
int DialogEnd(int code);
