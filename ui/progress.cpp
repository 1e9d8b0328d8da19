// The progress window of a run: what the feedback operations show, and its one button.
#include "ui.h"

#include <commctrl.h>

#include "../engine/feedback.h"
#include "resources/resource.h"

HWND ProgressWindow;
HWND LogControl;
HWND TotalBar;
HWND FileBar;
HWND StatusLine;

// Without a progress window a run goes on and shows nothing; the window itself comes
// with its dialog procedure.
int ProgressWindowCreate(void) { return 0; }

void ProgressButtonSet(const char* caption)
{
    if (ProgressWindow) SetDlgItemTextA(ProgressWindow, IDC_PROGRESS_BUTTON, caption);
}

void DisplayLogAppend(const char* text)
{
    if (!LogControl) return;
    // Every text ends with a line break, so the start of the last line is the end of
    // the log: the log grows downwards in call order.
    LRESULT lines = SendMessageA(LogControl, EM_GETLINECOUNT, 0, 0);
    LRESULT start = SendMessageA(LogControl, EM_LINEINDEX, (WPARAM)(lines - 1), 0);
    SendMessageA(LogControl, EM_SETSEL, (WPARAM)start, (LPARAM)start);
    SendMessageA(LogControl, EM_REPLACESEL, FALSE, (LPARAM)text);
}

void DisplayStatusSet(const char* text)
{
    if (StatusLine) SetWindowTextA(StatusLine, text);
}

void DisplayTotalBarSet(int value)
{
    if (TotalBar) SendMessageA(TotalBar, PBM_SETPOS, (WPARAM)value, 0);
}

void DisplayFileBarSet(int value)
{
    if (FileBar) SendMessageA(FileBar, PBM_SETPOS, (WPARAM)value, 0);
}

void DisplayTitleSet(const char* text)
{
    if (ProgressWindow) SetWindowTextA(ProgressWindow, text);
}
