// The progress window of a run: what the feedback operations show, and its one button.
#include "ui.h"

#include <commctrl.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "../feedback/feedback.h"
#include "resources/resource.h"

HWND ProgressWindow;
HWND LogControl;
HWND TotalBar;
HWND FileBar;
HWND StatusLine;

#define ButtonTextSize 100
// Room for the status line and the title as the display reads them back; longer texts
// are always set.
#define ShownTextSize 600

// The coalesced repaints of the controls, below; the timer belongs to the window.
#define RepaintInterval 40
#define RepaintTimerId 1
static DWORD RepaintPause = RepaintInterval;
static int PaintPending;
static int RepaintTimerSet;
static DWORD RepaintLast;
static void RepaintFlush(void);

static void ProgressInitialise(HWND window)
{
    TotalBar = GetDlgItem(window, IDC_TOTAL_BAR);
    FileBar = GetDlgItem(window, IDC_FILE_BAR);
    LogControl = GetDlgItem(window, IDC_LOG);
    StatusLine = GetDlgItem(window, IDC_STATUS);
    SendMessageA(LogControl, EM_LIMITTEXT, 0x0FFFFFFF, 0);
    SendMessageA(TotalBar, PBM_SETRANGE, 0, MAKELPARAM(0, ProgressScale));
    SendMessageA(FileBar, PBM_SETRANGE, 0, MAKELPARAM(0, ProgressScale));
    PaintPending = 0;
    RepaintTimerSet = 0;
    RepaintLast = GetTickCount();
    RepaintPause = RepaintInterval;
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
    case WM_TIMER:
        if (wParam == RepaintTimerId) {
            KillTimer(window, RepaintTimerId);
            RepaintTimerSet = 0;
            RepaintFlush();
        }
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

// ---- Quiet updates and coalesced repaints ------------------------------------------
// A visible control draws itself at once whenever its text or position changes; under
// a themed display the log's two scroll bars alone cost many milliseconds at every
// line. So each display operation changes its control with the control's visible bit
// off, which leaves the control's state and text exactly as set but draws nothing,
// and then marks the control for a repaint. The marked controls are repainted
// together, at once, when the pause since the last repaint has reached
// RepaintInterval milliseconds and four times what that repaint took (so that
// painting takes at most a fifth of a run); a window timer repaints whatever is still
// marked after the last change.
enum { PaintLog = 1, PaintStatus = 2, PaintTotalBar = 4, PaintFileBar = 8 };
static void RepaintFlush(void)
{
    const UINT flags = RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW;
    DWORD start = GetTickCount();
    if ((PaintPending & PaintLog) && LogControl) RedrawWindow(LogControl, nullptr, nullptr, flags);
    if ((PaintPending & PaintStatus) && StatusLine) RedrawWindow(StatusLine, nullptr, nullptr, flags);
    if ((PaintPending & PaintTotalBar) && TotalBar) RedrawWindow(TotalBar, nullptr, nullptr, flags);
    if ((PaintPending & PaintFileBar) && FileBar) RedrawWindow(FileBar, nullptr, nullptr, flags);
    PaintPending = 0;
    RepaintLast = GetTickCount();
    RepaintPause = 4 * (RepaintLast - start);
    if (RepaintPause < RepaintInterval) RepaintPause = RepaintInterval;
}

static void RepaintMark(int part)
{
    PaintPending |= part;
    DWORD now = GetTickCount();
    if (now - RepaintLast >= RepaintPause) {
        if (RepaintTimerSet) KillTimer(ProgressWindow, RepaintTimerId);
        RepaintTimerSet = 0;
        RepaintFlush();
    } else if (!RepaintTimerSet && ProgressWindow) {
        RepaintTimerSet = SetTimer(ProgressWindow, RepaintTimerId, RepaintPause - (now - RepaintLast), nullptr) != 0;
        // Without a timer the change is shown at once rather than left undrawn.
        if (!RepaintTimerSet) RepaintFlush();
    }
}

// Clears the visible bit of `window` for an update; returns the style to restore.
static LONG QuietBegin(HWND window)
{
    LONG style = GetWindowLongA(window, GWL_STYLE);
    if (style & WS_VISIBLE) SetWindowLongA(window, GWL_STYLE, style & ~WS_VISIBLE);
    return style;
}

static void QuietEnd(HWND window, LONG style, int part)
{
    if (style & WS_VISIBLE) {
        SetWindowLongA(window, GWL_STYLE, style);
        RepaintMark(part);
    }
}

// Whether the window's text reads `wide` already.
static int TextShownIs(HWND window, const wchar_t* wide)
{
    wchar_t shown[ShownTextSize];
    int n = GetWindowTextW(window, shown, ShownTextSize);
    return n < ShownTextSize - 1 && wcscmp(shown, wide) == 0;
}

// Sets a window's text unless it already reads so.
static void TextSetQuietly(HWND window, const char* text, int part)
{
    wchar_t* wide = WideTextMake(text);
    if (!wide) return;
    if (!TextShownIs(window, wide)) {
        LONG style = QuietBegin(window);
        SetWindowTextW(window, wide);
        QuietEnd(window, style, part);
    }
    free(wide);
}

void DisplayLogAppend(const char* text)
{
    if (!LogControl) return;
    // Every text ends with a line break, so the start of the last line is the end of
    // the log: the log grows downwards in call order.
    // The log holds the focus and with it the caret, which the control moves as it
    // inserts; hidden meanwhile, it is not drawn at places the repaint never clears.
    BOOL caretHidden = HideCaret(LogControl);
    LONG style = QuietBegin(LogControl);
    LRESULT lines = SendMessageA(LogControl, EM_GETLINECOUNT, 0, 0);
    LRESULT start = SendMessageA(LogControl, EM_LINEINDEX, (WPARAM)(lines - 1), 0);
    SendMessageA(LogControl, EM_SETSEL, (WPARAM)start, (LPARAM)start);
    wchar_t* wide = WideTextMake(text);
    if (wide) SendMessageW(LogControl, EM_REPLACESEL, FALSE, (LPARAM)wide);
    free(wide);
    // The log may have emptied itself and its window gone meanwhile.
    if (!LogControl) return;
    QuietEnd(LogControl, style, PaintLog);
    if (caretHidden) ShowCaret(LogControl);
}

void DisplayStatusSet(const char* text)
{
    if (StatusLine) TextSetQuietly(StatusLine, text, PaintStatus);
}

static void BarSet(HWND bar, int value, int part)
{
    if (SendMessageA(bar, PBM_GETPOS, 0, 0) == value) return;
    LONG style = QuietBegin(bar);
    SendMessageA(bar, PBM_SETPOS, (WPARAM)value, 0);
    QuietEnd(bar, style, part);
}

void DisplayTotalBarSet(int value)
{
    if (TotalBar) BarSet(TotalBar, value, PaintTotalBar);
}

void DisplayFileBarSet(int value)
{
    if (FileBar) BarSet(FileBar, value, PaintFileBar);
}

// The caption draws itself at once; clearing the visible bit of the window saves none
// of that, so only an unchanged title is left alone.
void DisplayTitleSet(const char* text)
{
    if (!ProgressWindow) return;
    wchar_t* wide = WideTextMake(text);
    if (wide && !TextShownIs(ProgressWindow, wide)) SetWindowTextW(ProgressWindow, wide);
    free(wide);
}
