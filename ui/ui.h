// The Windows side of TwinPurger: what the main window, the progress window and the
// folder picker share.
#pragma once

#include <windows.h>

// The module instance, stored by WinMain; icon 101 and both dialog templates come
// from it.
extern HINSTANCE AppInstance;
// The main window, set when it initialises and never cleared: the owner of every
// message box and of the progress window.
extern HWND MainWindow;

// The progress window of the current run and its controls; null while there is none.
// Written by the progress window's own code alone.
extern HWND ProgressWindow;
extern HWND LogControl;
extern HWND TotalBar;
extern HWND FileBar;
extern HWND StatusLine;

INT_PTR CALLBACK ProgressDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The commands of the two folder buttons: the current slot's source or target folder
// chosen in the shell's folder browser, stored, shown on the button and saved.
INT_PTR SourceFolderPick(int id);
INT_PTR TargetFolderPick(int id);
