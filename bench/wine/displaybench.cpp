// tp_displaybench: the cost of each display operation of the progress window under
// Wine, measured on the program's own display code (ui/progress.cpp, ui/display.cpp
// and the feedback channel) in a window made from the program's own dialog template.
// The display operations write the progress record, which the window's timer shows:
// a call's own part is the record's cost, and the controls are updated in the pumps
// that dispatch the timer.
//
//   tp_displaybench [COUNT]
//
// Each operation is called COUNT times (default 300) with a changing value, as a run
// calls it; every line printed is "NAME MILLISECONDS-PER-CALL", the operation's own
// part and the pump after it apart where that tells where the time goes. Then the
// messages the pumps found, by kind, and the same per-call costs of the four messages
// of a log append on the bare control, on a short log and on a long one.
//
//   tp_displaybench COUNT trace [x]      three appends between debug-trace marks, for
//                                        WINEDEBUG=+relay,+server (x: WM_SETREDRAW off)
//   tp_displaybench COUNT exp            redraw suppressed around each update
//   tp_displaybench COUNT theme[-window|-app|-none|-style]
//                                        the log, title, status and bar with the theme
//                                        of the log, of the program or none turned off,
//                                        or with the log's style bits cleared
#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>
#include <stdio.h>
#include <string.h>

#include "../../feedback/feedback.h"
#include "../../ui/ui.h"

HINSTANCE AppInstance;
HWND MainWindow;

// The text of the operation being timed.
static char text[200];

static double SecondsNow(void)
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return (double)count.QuadPart / (double)frequency.QuadPart;
}

static void Report(const char* name, double seconds, int count)
{
    printf("%-28s %9.4f ms\n", name, seconds * 1000.0 / count);
    fflush(stdout);
}

// The pump of the product, counting what it hands on.
static int PaintCount, OtherCount, TimerCount;
static void PumpCounted(void)
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_PAINT) ++PaintCount;
        else if (message.message == WM_TIMER) ++TimerCount;
        else ++OtherCount;
        if (!IsDialogMessageA(nullptr, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

// Times `operation` alone and the pump after it, COUNT times.
template <typename Operation>
static void Split(const char* name, int count, Operation operation)
{
    double own = 0, pump = 0;
    PaintCount = OtherCount = TimerCount = 0;
    for (int i = 0; i < count; ++i) {
        double a = SecondsNow();
        operation(i);
        double b = SecondsNow();
        PumpCounted();
        double c = SecondsNow();
        own += b - a;
        pump += c - b;
    }
    char line[100];
    snprintf(line, sizeof line, "%s", name);
    Report(line, own + pump, count);
    snprintf(line, sizeof line, "  %s: call", name);
    Report(line, own, count);
    snprintf(line, sizeof line, "  %s: pump", name);
    Report(line, pump, count);
    printf("  %s: %d paints, %d timers, %d others in the pumps\n", name, PaintCount, TimerCount, OtherCount);
}

// Times a whole feedback operation (display and pump), COUNT times.
template <typename Operation>
static void Whole(const char* name, int count, Operation operation)
{
    double start = SecondsNow();
    for (int i = 0; i < count; ++i) operation(i);
    Report(name, SecondsNow() - start, count);
}

static void LogParts(const char* name, int count, int base)
{
    double t[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < count; ++i) {
        snprintf(text, sizeof text, "%6d：同一：folder%03d\\file%05d.bin\r\n", base + i, (base + i) / 25, base + i);
        double a = SecondsNow();
        LRESULT lines = SendMessageA(LogControl, EM_GETLINECOUNT, 0, 0);
        double b = SecondsNow();
        LRESULT start = SendMessageA(LogControl, EM_LINEINDEX, (WPARAM)(lines - 1), 0);
        double c = SecondsNow();
        SendMessageA(LogControl, EM_SETSEL, (WPARAM)start, (LPARAM)start);
        double d = SecondsNow();
        SendMessageA(LogControl, EM_REPLACESEL, FALSE, (LPARAM)text);
        double e = SecondsNow();
        MessagePump();
        double f = SecondsNow();
        t[0] += b - a;
        t[1] += c - b;
        t[2] += d - c;
        t[3] += e - d;
        t[4] += f - e;
    }
    static const char* const parts[] = {"EM_GETLINECOUNT", "EM_LINEINDEX", "EM_SETSEL", "EM_REPLACESEL", "pump"};
    for (int k = 0; k < 5; ++k) {
        char line[100];
        snprintf(line, sizeof line, "  %s: %s", name, parts[k]);
        Report(line, t[k], count);
    }
}

int main(int argc, char** argv)
{
    int count = argc > 1 ? atoi(argv[1]) : 300;
    if (count < 1) count = 300;
    AppInstance = GetModuleHandleA(nullptr);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    if (!ProgressWindowCreate()) {
        fprintf(stderr, "tp_displaybench: no progress window\n");
        return 1;
    }
    // Let the window appear and settle before anything is timed.
    for (int i = 0; i < 50; ++i) {
        MessagePump();
        Sleep(10);
    }

    if (argc > 2 && strcmp(argv[2], "trace") == 0) {
        for (int i = 0; i < 3; ++i) {
            OutputDebugStringA("==== append start\n");
            snprintf(text, sizeof text, "%6d：同一：folder%03d\\file%05d.bin\r\n", i, i / 25, i);
            if (argc > 3) SendMessageA(LogControl, WM_SETREDRAW, FALSE, 0);
            DisplayLogAppend(text);
            if (argc > 3) SendMessageA(LogControl, WM_SETREDRAW, TRUE, 0);
            OutputDebugStringA("==== append end\n");
            MessagePump();
            OutputDebugStringA("==== pump end\n");
        }
        return 0;
    }
    if (argc > 2 && strncmp(argv[2], "theme", 5) == 0) {
        if (strcmp(argv[2], "theme-window") == 0) SetWindowTheme(LogControl, L"", L"");
        if (strcmp(argv[2], "theme-app") == 0) SetThemeAppProperties(STAP_ALLOW_CONTROLS);
        if (strcmp(argv[2], "theme-none") == 0) SetThemeAppProperties(0);
        if (strcmp(argv[2], "theme-style") == 0) {
            SendMessageA(LogControl, WM_SETREDRAW, FALSE, 0);
            printf("visible after WM_SETREDRAW FALSE: %d\n", (int)((GetWindowLongA(LogControl, GWL_STYLE) & WS_VISIBLE) != 0));
            SendMessageA(LogControl, WM_SETREDRAW, TRUE, 0);
            Split("log, WS_VISIBLE cleared", count, [](int i) {
                snprintf(text, sizeof text, "%6d：同一：folder%03d\\file%05d.bin\r\n", i, i / 25, i);
                LONG style = GetWindowLongA(LogControl, GWL_STYLE);
                SetWindowLongA(LogControl, GWL_STYLE, style & ~WS_VISIBLE);
                DisplayLogAppend(text);
                SetWindowLongA(LogControl, GWL_STYLE, style);
            });
            Split("log, scroll styles cleared", count, [](int i) {
                snprintf(text, sizeof text, "%6d：同一：folder%03d\\file%05d.bin\r\n", i, i / 25, i);
                LONG style = GetWindowLongA(LogControl, GWL_STYLE);
                SetWindowLongA(LogControl, GWL_STYLE, style & ~(WS_VSCROLL | WS_HSCROLL));
                DisplayLogAppend(text);
                SetWindowLongA(LogControl, GWL_STYLE, style);
            });
            printf("style now %08lx\n", (unsigned long)GetWindowLongA(LogControl, GWL_STYLE));
        }
        RedrawWindow(ProgressWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        MessagePump();
        Split("LogWrite", count, [](int i) {
            snprintf(text, sizeof text, "%6d：同一：folder%03d\\file%05d.bin\r\n", i, i / 25, i);
            DisplayLogAppend(text);
        });
        Split("title", count, [](int i) {
            snprintf(text, sizeof text, "同一ファイル：検索　元 %d ファイル", i);
            DisplayTitleSet(text);
        });
        Split("status", count, [](int i) {
            snprintf(text, sizeof text, " checking : folder%03d\\file%05d.bin", i / 25, i);
            DisplayStatusSet(text);
        });
        Split("bar", count, [count](int i) { DisplayTotalBarSet(i * ProgressScale / count); });
        return 0;
    }
    if (argc > 2 && strcmp(argv[2], "exp") == 0) {
        // Each control updated without its own drawing, then invalidated for the pump.
        auto quiet = [](HWND control, auto update, UINT flags) {
            SendMessageA(control, WM_SETREDRAW, FALSE, 0);
            update();
            SendMessageA(control, WM_SETREDRAW, TRUE, 0);
            if (flags) RedrawWindow(control, nullptr, nullptr, flags);
        };
        const UINT all = RDW_INVALIDATE | RDW_ERASE | RDW_FRAME;
        const UINT modes[] = {all, 0u};
        for (UINT flags : modes) {
            printf("-- redraw off around the update, then %s\n", flags ? "invalidated" : "not invalidated");
            Split("log", count, [&](int i) {
                snprintf(text, sizeof text, "%6d：同一：folder%03d\\file%05d.bin\r\n", i, i / 25, i);
                quiet(LogControl, [] { DisplayLogAppend(text); }, flags);
            });
            Split("status", count, [&](int i) {
                snprintf(text, sizeof text, " checking : folder%03d\\file%05d.bin", i / 25, i);
                quiet(StatusLine, [] { DisplayStatusSet(text); }, flags);
            });
            Split("bar", count, [&](int i) {
                quiet(TotalBar, [i, count] { DisplayTotalBarSet(i * ProgressScale / count); }, flags);
            });
        }
        Split("title, then WM_NCPAINT", count, [&](int i) {
            snprintf(text, sizeof text, "同一ファイル：検索　元 %d ファイル", i);
            DisplayTitleSet(text);
            SendMessageA(ProgressWindow, WM_NCPAINT, 1, 0);
        });
        Split("WM_NCPAINT alone", count, [&](int) { SendMessageA(ProgressWindow, WM_NCPAINT, 1, 0); });
        Split("WM_SETTEXT to DefWindowProc", count, [&](int i) {
            snprintf(text, sizeof text, "同一ファイル：検索　元 %d ファイル", i);
            DefWindowProcA(ProgressWindow, WM_SETTEXT, 0, (LPARAM)text);
        });
        return 0;
    }
    Whole("MessagePump (queue empty)", count, [](int) { MessagePump(); });
    Split("SourceTitleSet", count, [](int i) {
        snprintf(text, sizeof text, "同一ファイル：検索　元 %d ファイル", i);
        DisplayTitleSet(text);
    });
    Split("title unchanged", count, [](int) { DisplayTitleSet("同一ファイル：検索　元 1 ファイル"); });
    Split("StatusSet", count, [](int i) {
        snprintf(text, sizeof text, " checking : folder%03d\\file%05d.bin", i / 25, i);
        DisplayStatusSet(text);
    });
    Split("status unchanged", count, [](int) { DisplayStatusSet(""); });
    Split("TotalProgressSet", count, [count](int i) { DisplayTotalBarSet(i * ProgressScale / count); });
    Split("FileProgressSet 0/full", count, [](int i) { DisplayFileBarSet(i % 2 ? ProgressScale : 0); });
    Split("bar unchanged", count, [](int) { DisplayTotalBarSet(ProgressScale); });
    Split("LogWrite (short log)", count, [](int i) {
        snprintf(text, sizeof text, "%6d：同一：folder%03d\\file%05d.bin\r\n", i, i / 25, i);
        DisplayLogAppend(text);
    });
    LogParts("log parts (short log)", count, count);
    // One identical pair of the same-file pass: status, the file bar at the start and
    // after the one chunk, the log line, the overall bar.
    Whole("identical pair", count, [count](int i) {
        snprintf(text, sizeof text, " checking : folder%03d\\file%05d.bin", i / 25, i);
        StatusSet(text);
        FileProgressSet(0);
        FileProgressSet(ProgressScale);
        LogWrite("%6d：同一：folder%03d\\file%05d.bin\r\n", i, i / 25, i);
        TotalProgressSet(i * ProgressScale / count);
    });
    // A long log, then its appends.
    double start = SecondsNow();
    for (int i = 0; i < 20 * count; ++i) {
        snprintf(text, sizeof text, "%6d：同一：folder%03d\\file%05d.bin\r\n", i, i / 25, i);
        DisplayLogAppend(text);
        if (i % 100 == 0) MessagePump();
    }
    MessagePump();
    Report("log fill (no pump per line)", SecondsNow() - start, 20 * count);
    LogParts("log parts (long log)", count, 22 * count);
    Split("LogWrite (long log)", count, [count](int i) {
        snprintf(text, sizeof text, "%6d：同一：folder%03d\\file%05d.bin\r\n", i, i / 25, i);
        DisplayLogAppend(text);
    });
    DestroyWindow(ProgressWindow);
    MessagePump();
    return 0;
}
