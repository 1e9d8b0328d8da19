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

// The program's texts are UTF-8; the windows take UTF-16. WideTextMake gives the
// UTF-16 form of a text (U+FFFD for a byte that is no UTF-8), Utf8TextMake the UTF-8
// form of a UTF-16 text (U+FFFD for an unpaired surrogate), each in a heap block to
// free(), null only when no memory is left. WindowTextSet sets a window's text.
wchar_t* WideTextMake(const char* text);
char* Utf8TextMake(const wchar_t* text);
void WindowTextSet(HWND window, const char* text);

INT_PTR CALLBACK ProgressDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The commands of the two folder buttons: the current slot's source or target folder
// chosen in the shell's folder browser, stored, shown on the button and saved.
INT_PTR SourceFolderPick(int id);
INT_PTR TargetFolderPick(int id);
