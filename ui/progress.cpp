// The progress window of a run: what the feedback operations show, and its one button.
//
// The display operations write the progress record; the window's thread puts what
// changed into the controls on a timer and once more when the run ends, so the window
// is drawn at the pace a person can follow, not at the pace of the run.
#include "ui.h"

#include <commctrl.h>
#include <stdlib.h>
#include <string.h>

#include "../feedback/feedback.h"
#include "../feedback/progressrecord.h"
#include "resources/resource.h"

HWND ProgressWindow;
HWND LogControl;
HWND TotalBar;
HWND FileBar;
HWND StatusLine;

// The timer that shows the record: about 25 times a second.
#define ShowTimerId 1
#define ShowInterval 40

// 1 once the finished run's last state is shown and the button reads "OK": the next
// press closes the window. Window's thread only.
static int ProgressFinished;

static void ProgressInitialise(HWND window)
{
    TotalBar = GetDlgItem(window, IDC_TOTAL_BAR);
    FileBar = GetDlgItem(window, IDC_FILE_BAR);
    LogControl = GetDlgItem(window, IDC_LOG);
    StatusLine = GetDlgItem(window, IDC_STATUS);
    SendMessageW(LogControl, EM_LIMITTEXT, 0x0FFFFFFF, 0);
    SendMessageW(TotalBar, PBM_SETRANGE, 0, MAKELPARAM(0, ProgressScale));
    SendMessageW(FileBar, PBM_SETRANGE, 0, MAKELPARAM(0, ProgressScale));
    ProgressFinished = 0;
    ProgressOpen = 1;
}

// A press means OK once the run has finished, and Cancel while it lasts.
static void ButtonPress(HWND window)
{
    if (ProgressFinished) {
        DestroyWindow(window);
        ProgressOpen = 0;
        RunWake();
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
    case WM_TIMER:
        if (wParam == ShowTimerId) ProgressShow();
        break;
    case WM_COMMAND:
        if (HIWORD(wParam) == EN_ERRSPACE) {
            // The log has no room left: it starts again from the top.
            SetWindowTextW((HWND)lParam, L"");
        } else if (LOWORD(wParam) == IDC_PROGRESS_BUTTON) {
            ButtonPress(window);
        }
        break;
    case WM_DESTROY:
        // From here on nothing shows the record, and it keeps nothing.
        KillTimer(window, ShowTimerId);
        RecordClose();
        if (window == ProgressWindow) ProgressWindow = nullptr;
        LogControl = nullptr;
        TotalBar = nullptr;
        FileBar = nullptr;
        StatusLine = nullptr;
        break;
    }
    return 0;
}

// Inserts `text` where the log's next text goes, the start of its last line: the run's
// texts end with a line break, so the log grows downwards in their order.
static void LogInsert(const char* text)
{
    wchar_t* wide = WideTextMake(text);
    if (!wide) return;
    LRESULT lines = SendMessageW(LogControl, EM_GETLINECOUNT, 0, 0);
    LRESULT start = SendMessageW(LogControl, EM_LINEINDEX, (WPARAM)(lines - 1), 0);
    SendMessageW(LogControl, EM_SETSEL, (WPARAM)start, (LPARAM)start);
    SendMessageW(LogControl, EM_REPLACESEL, FALSE, (LPARAM)wide);
    free(wide);
}

void ProgressShow(void)
{
    RecordChanges changes;
    if (!RecordTake(&changes)) return;
    // Out of room, the log empties itself inside the insertion (EN_ERRSPACE below) and
    // takes the next texts from its top.
    if ((changes.Parts & RecordLog) && LogControl) LogInsert(changes.Log.c_str());
    if ((changes.Parts & RecordStatus) && StatusLine) WindowTextSet(StatusLine, changes.Status.c_str());
    if ((changes.Parts & RecordTotalBar) && TotalBar) SendMessageW(TotalBar, PBM_SETPOS, (WPARAM)changes.TotalBar, 0);
    if (changes.Parts & RecordTotalBar) RunMarksBarShow(changes.TotalBar);
    if ((changes.Parts & RecordFileBar) && FileBar) SendMessageW(FileBar, PBM_SETPOS, (WPARAM)changes.FileBar, 0);
    if ((changes.Parts & RecordTitle) && ProgressWindow) WindowTextSet(ProgressWindow, changes.Title.c_str());
}

static int ProgressCreate(void* argument)
{
    (void)argument;
    // The run lasts from here whether or not its window can be made.
    RunMarksBegin();
    RecordOpen();
    // Created through the wide call, so that the window and its controls hold every
    // character of what they show.
    ProgressWindow = CreateDialogParamW(AppInstance, MAKEINTRESOURCEW(IDD_PROGRESS), MainWindow, ProgressDlgProc, 0);
    if (!ProgressWindow) {
        // A window that failed after its initialisation must not hold the run open.
        ProgressOpen = 0;
        RecordClose();
        return 0;
    }
    SetDlgItemTextW(ProgressWindow, IDC_PROGRESS_BUTTON, L"CANCEL");
    ShowWindow(ProgressWindow, SW_SHOW);
    // Without its timer the window still shows the run's final state at the end.
    SetTimer(ProgressWindow, ShowTimerId, ShowInterval, nullptr);
    return 1;
}

int ProgressWindowCreate(void) { return WindowThreadRun(ProgressCreate, nullptr); }

// The caption the run asks for: "CANCEL" while it lasts, then "OK", which is shown only
// with everything the run wrote before it.
static int ProgressButtonShow(void* argument)
{
    const char* caption = (const char*)argument;
    ProgressShow();
    // "OK" is the end of the run, the window's or not; the system is let go before the
    // button says so.
    if (strcmp(caption, "OK") == 0) RunMarksEnd();
    if (!ProgressWindow) return 0;
    WindowTextSet(GetDlgItem(ProgressWindow, IDC_PROGRESS_BUTTON), caption);
    ProgressFinished = strcmp(caption, "OK") == 0;
    if (ProgressFinished) KillTimer(ProgressWindow, ShowTimerId);
    return 0;
}

void ProgressButtonSet(const char* caption) { WindowThreadRun(ProgressButtonShow, (void*)caption); }

// The display operations: written to the record, shown by the window's thread.
void DisplayLogAppend(const char* text) { RecordLogAppend(text); }
void DisplayStatusSet(const char* text) { RecordStatusSet(text); }
void DisplayTotalBarSet(int value) { RecordTotalBarSet(value); }
void DisplayFileBarSet(int value) { RecordFileBarSet(value); }
void DisplayTitleSet(const char* text) { RecordTitleSet(text); }
