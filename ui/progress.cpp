// The progress window of a run: what the feedback operations show, and its one button.
#include "ui.h"

#include <commctrl.h>
#include <string.h>

#include "../engine/feedback.h"
#include "resources/resource.h"

HWND ProgressWindow;
HWND LogControl;
HWND TotalBar;
HWND FileBar;
HWND StatusLine;

#define ButtonTextSize 100

static void ProgressInitialise(HWND window)
{
    TotalBar = GetDlgItem(window, IDC_TOTAL_BAR);
    FileBar = GetDlgItem(window, IDC_FILE_BAR);
    LogControl = GetDlgItem(window, IDC_LOG);
    StatusLine = GetDlgItem(window, IDC_STATUS);
    SendMessageA(LogControl, EM_LIMITTEXT, 0x0FFFFFFF, 0);
    SendMessageA(TotalBar, PBM_SETRANGE, 0, MAKELPARAM(0, ProgressScale));
    SendMessageA(FileBar, PBM_SETRANGE, 0, MAKELPARAM(0, ProgressScale));
    ProgressOpen = 1;
}

// The button's caption says what a press means: "OK" once the run has finished,
// Cancel while it lasts.
static void ButtonPress(HWND window)
{
    char caption[ButtonTextSize];
    GetDlgItemTextA(window, IDC_PROGRESS_BUTTON, caption, sizeof caption);
    if (strcmp(caption, "OK") == 0) {
        DestroyWindow(window);
        ProgressOpen = 0;
    } else {
        CancelRequested = 1;
    }
}

INT_PTR CALLBACK ProgressDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        ProgressInitialise(window);
        break;
    case WM_COMMAND:
        if (HIWORD(wParam) == EN_ERRSPACE) {
            // The log has no room left: it starts again from the top.
            SetWindowTextA((HWND)lParam, "");
        } else if (LOWORD(wParam) == IDC_PROGRESS_BUTTON) {
            ButtonPress(window);
        }
        break;
    case WM_DESTROY:
        // From here on the feedback operations find no window to write to.
        if (window == ProgressWindow) ProgressWindow = nullptr;
        LogControl = nullptr;
        TotalBar = nullptr;
        FileBar = nullptr;
        StatusLine = nullptr;
        break;
    }
    return 0;
}

int ProgressWindowCreate(void)
{
    ProgressWindow = CreateDialogParamA(AppInstance, MAKEINTRESOURCEA(IDD_PROGRESS), MainWindow, ProgressDlgProc, 0);
    if (!ProgressWindow) {
        // A window that failed after its initialisation must not hold the run open.
        ProgressOpen = 0;
        return 0;
    }
    SetDlgItemTextA(ProgressWindow, IDC_PROGRESS_BUTTON, "CANCEL");
    ShowWindow(ProgressWindow, SW_SHOW);
    return 1;
}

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
