// windowpicture PICTURE.bmp: waits for TwinPurger's main window on the display, saves
// its picture once it has stopped changing, then presses its Exit and waits for the
// program's end. The window is the program's own: a visible dialog (#32770) of a
// TwinPurger.exe process with the main window's folder buttons, Run and Exit; any
// other window (Wine's own while it makes a prefix, a message) is never pictured.
// Prints the picture's size ("335x113"). Exit code 0 when pictured and ended; 1 when no
// such window showed within two minutes; 2 on a usage error; 3 when the picture could
// not be saved; 4 when the program did not end after Exit.
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <wchar.h>

#include <string>

#include "guikit.h"

// How long the program may take to show its window: a new prefix is made first.
#define ShowTimeout 120000
// Two pictures this far apart that are equal make the window's final picture.
#define SteadyInterval 300

// 1 when `window` is TwinPurger's main window.
static int MainWindowIs(HWND window)
{
    char className[16];
    if (!IsWindowVisible(window) || !GetClassNameA(window, className, sizeof className) ||
        strcmp(className, "#32770") != 0)
        return 0;
    for (int id : {IDC_SOURCE_BUTTON, IDC_TARGET_BUTTON, IDC_RUN, IDC_EXIT})
        if (!GetDlgItem(window, id)) return 0;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return 0;
    wchar_t path[MAX_PATH];
    DWORD length = MAX_PATH;
    int own = QueryFullProcessImageNameW(process, 0, path, &length);
    CloseHandle(process);
    if (!own) return 0;
    const wchar_t* name = wcsrchr(path, L'\\');
    return _wcsicmp(name ? name + 1 : path, L"TwinPurger.exe") == 0;
}

static BOOL CALLBACK MainWindowCollect(HWND window, LPARAM parameter)
{
    if (!MainWindowIs(window)) return TRUE;
    *(HWND*)parameter = window;
    return FALSE;
}

static HWND MainWindowGet(void)
{
    HWND found = nullptr;
    EnumWindows(MainWindowCollect, (LPARAM)&found);
    return found;
}

int main()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count != 2) {
        fprintf(stderr, "usage: windowpicture PICTURE.bmp\n");
        return 2;
    }
    std::string path = Utf8FromWide(arguments[1]);

    HWND main = nullptr;
    if (!WaitFor([&] { return (main = MainWindowGet()) != nullptr; }, ShowTimeout)) {
        fprintf(stderr, "windowpicture: TwinPurger's main window did not show\n");
        return 1;
    }
    // The window paints after it shows: its picture is the first that the next one
    // a moment later equals.
    std::string picture, previous;
    bool steady = WaitFor([&] {
        previous.swap(picture);
        if (!ScreenshotTake(main, &picture)) picture.clear();
        if (!picture.empty() && picture == previous) return true;
        Sleep(SteadyInterval);
        return false;
    });
    RECT rect;
    if (!steady || !GetWindowRect(main, &rect) || !ScreenshotSave(main, path)) {
        fprintf(stderr, "windowpicture: the main window could not be pictured in %s\n", path.c_str());
        return 3;
    }
    printf("%ldx%ld\n", rect.right - rect.left, rect.bottom - rect.top);
    fflush(stdout);

    DWORD processId = 0;
    GetWindowThreadProcessId(main, &processId);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    ItemClick(main, IDC_EXIT);
    if (!process || WaitForSingleObject(process, GuiTimeout) != WAIT_OBJECT_0) {
        fprintf(stderr, "windowpicture: TwinPurger did not end at its Exit\n");
        return 4;
    }
    CloseHandle(process);
    return 0;
}
