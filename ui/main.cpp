// The process start and the main window: the memory slots, the options, Run and Exit.
// The window keeps no copy of the settings; every handler reads and writes the record
// itself and saves it at once.
#include "ui.h"

#include <commctrl.h>
#include <string.h>

#include "../feedback/feedback.h"
#include "../engine/run.h"
#include "../settings/settings.h"
#include "resources/resource.h"
#include "texts.h"

HINSTANCE AppInstance;
HWND MainWindow;
// The window's state around a run, all of it the window's thread's: set and cleared
// there alone (the run's thread reaches it only through WindowThreadRun).
// Busy: 1 while a run keeps the main window's controls disabled; written by ControlsShow.
static int Busy;
// 1 from a press of Run until the check of its pair has ended: the run's thread has
// locked the window for the run (ControlsShow) or brought the message that refuses the
// pair (RunCheckEnd). Meanwhile every control but Exit is disabled and every command
// but Exit is kept out, so the window shows, stores and runs the settings of the press.
static int RunPending;
// 1 once the window has ended while a check was pending: the check then finds no
// window, shows nothing and starts nothing, and the process does not wait for it.
static int CheckLeft;
// An end of the window asked for while a run lasts, and its code: the run holds the
// progress window, which the end would destroy, so the end waits for the run to give
// the window back.
static int EndDeferred;
static int EndCode;
// 1 once the main window's system menu has been trimmed.
static int SystemMenuTrimmed;
// The radio button of each memory slot.
static const int SlotRadioIds[SlotCount] = {IDC_SLOT0, IDC_SLOT1, IDC_SLOT2, IDC_SLOT3, IDC_SLOT4,
                                     IDC_SLOT5, IDC_SLOT6, IDC_SLOT7, IDC_SLOT8, IDC_SLOT9};

static INT_PTR CALLBACK MainDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showState)
{
    (void)previous;
    (void)commandLine;
    (void)showState;
    AppInstance = instance;
    // The progress window's bars are common controls; their class must exist before
    // the first run creates one.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    // Created through the wide call, so that the window and its controls hold every
    // character of their captions.
    INT_PTR code = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDlgProc, 0);
    // A run's window ends only once the run has given it back; its thread then has
    // nothing left to do but end. A check the window left may wait for a sleeping disk:
    // it only reads, and it ends with the process.
    if (!CheckLeft) RunThreadJoin();
    return (int)code;
}

// Ends the main window's modal loop with `code`, which becomes the exit code. During a
// run the window goes out of sight at once, as an ended dialog does, and ends when the
// run gives it back. During the check of a pair it ends at once, and the check is left
// to find no window.
static int DialogEnd(int code)
{
    if (Busy) {
        EndDeferred = 1;
        EndCode = code;
        SetWindowPos(MainWindow, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
        return 1;
    }
    if (RunPending) CheckLeft = 1;
    EndDialog(MainWindow, code);
    return 1;
}

// Sets icon 101 as the main window's small and big icon; 0 after its message.
static int IconSet(void)
{
    HANDLE icon = LoadImageW(AppInstance, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                             GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR);
    if (!icon) return MessageShow("■IconSet", "アイコンの設定に失敗しました。");
    // One image serves both sizes; it lives as long as the process.
    SendMessageW(MainWindow, WM_SETICON, ICON_SMALL, (LPARAM)icon);
    SendMessageW(MainWindow, WM_SETICON, ICON_BIG, (LPARAM)icon);
    return 1;
}

// Leaves Move, Minimize, the separator and Close in the system menu, the first time.
static void SystemMenuTrim(void)
{
    if (SystemMenuTrimmed) return;
    SystemMenuTrimmed = 1;
    HMENU menu = GetSystemMenu(MainWindow, FALSE);
    // Of Restore, Move, Size, Minimize, Maximize, separator and Close this takes
    // Maximize, Size and Restore, then everything from the fifth entry on, which
    // leaves Move, Minimize, the separator and Close.
    DeleteMenu(menu, 4, MF_BYPOSITION);
    DeleteMenu(menu, 2, MF_BYPOSITION);
    DeleteMenu(menu, 0, MF_BYPOSITION);
    while (DeleteMenu(menu, 4, MF_BYPOSITION)) {
    }
    DrawMenuBar(MainWindow);
}

// Shows a slot's folder on its button: the cell's ANSI text through the ANSI call,
// which converts it as the settings file holds it; the prompt for an empty cell; and
// for a cell that is no text of the ANSI code page (only a damaged file holds one),
// which that call would show cut or with stand-ins, a caption that says so. The cell
// itself stays as it is.
static void FolderCaptionShow(int id, const char* cell, const char* prompt, const char* unreadable)
{
    char text[RootSize];
    if (!cell[0]) WindowTextSet(GetDlgItem(MainWindow, id), prompt);
    else if (!FsAnsiDecode(cell, text, sizeof text)) WindowTextSet(GetDlgItem(MainWindow, id), unreadable);
    else SetDlgItemTextA(MainWindow, id, cell);
}

// Checks the current slot's radio button, puts its folders (or their prompts) on the
// two folder buttons and saves the settings.
static void SlotShow(void)
{
    CheckRadioButton(MainWindow, IDC_SLOT0, IDC_SLOT9, SlotRadioIds[Settings.SlotIndex]);
    FolderCaptionShow(IDC_SOURCE_BUTTON, Settings.SourceFolders[Settings.SlotIndex], SourcePrompt, SourceUnreadableCaption);
    FolderCaptionShow(IDC_TARGET_BUTTON, Settings.TargetFolders[Settings.SlotIndex], TargetPrompt, TargetUnreadableCaption);
    ConfigFile(1);
}

// Shows the three options and the current slot's radio button as the settings hold
// them, without saving: what an automatic control changed of itself while its command
// was kept out is undone.
static void ChoicesShow(void)
{
    CheckDlgButton(MainWindow, IDC_DELETE_FILES, Settings.DeleteFiles ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(MainWindow, IDC_SEARCH_SUBFOLDERS, Settings.SearchSubfolders ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(MainWindow, IDC_DELETE_EMPTY, Settings.DeleteEmptyFolders ? BST_CHECKED : BST_UNCHECKED);
    CheckRadioButton(MainWindow, IDC_SLOT0, IDC_SLOT9, SlotRadioIds[Settings.SlotIndex]);
}

// The button procedure of the automatic check boxes and radio buttons, which they keep
// for every message but a click that reaches them disabled. Under Wine a click queued
// before the control was disabled (behind a sleeping disk's open, say) still reaches
// it; an automatic radio button then walks its group for an enabled sibling and never
// comes back, and a check box changes its state though its command is kept out.
static WNDPROC AutoButtonProc;

static LRESULT CALLBACK AutoButtonGuard(HWND button, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindowEnabled(button) && (message == BM_CLICK || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP ||
                                     message == WM_LBUTTONDBLCLK || message == WM_KEYDOWN || message == WM_KEYUP ||
                                     message == WM_CHAR))
        return 0;
    return CallWindowProcW(AutoButtonProc, button, message, wParam, lParam);
}

// Puts the guard before the automatic buttons' own procedure, which all of them share.
static void AutoButtonsGuard(void)
{
    for (int id = IDC_DELETE_FILES; id <= IDC_SLOT9; ++id) {
        if (id > IDC_DELETE_EMPTY && id < IDC_SLOT0) continue;
        HWND button = GetDlgItem(MainWindow, id);
        WNDPROC own = (WNDPROC)SetWindowLongPtrW(button, GWLP_WNDPROC, (LONG_PTR)AutoButtonGuard);
        if (own && own != AutoButtonGuard) AutoButtonProc = own;
    }
}

// Enables or disables the window's interactive controls: the folder buttons, the
// options, Run, Exit (unless `exitToo` is 0), the slots and the clear button.
static void ControlsSet(int enable, int exitToo)
{
    // Each control draws itself at once when it is enabled or disabled (under Wine some
    // 2 ms each, a third of an empty run); drawn together afterwards they cost one
    // repaint. A hidden window stays hidden: redrawing on again would show it.
    BOOL visible = IsWindowVisible(MainWindow);
    if (visible) SendMessageW(MainWindow, WM_SETREDRAW, FALSE, 0);
    for (int id = IDC_SOURCE_BUTTON; id <= IDC_EXIT; ++id)
        if (exitToo || id != IDC_EXIT) EnableWindow(GetDlgItem(MainWindow, id), enable);
    for (int id = IDC_SLOT0; id <= IDC_SLOT9; ++id) EnableWindow(GetDlgItem(MainWindow, id), enable);
    EnableWindow(GetDlgItem(MainWindow, IDC_CLEAR_SLOT), enable);
    if (visible) {
        SendMessageW(MainWindow, WM_SETREDRAW, TRUE, 0);
        RedrawWindow(MainWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
}

// The run's locking (0) and release (1) of the window. A lock that comes after the
// window has ended during the check is refused, so that nothing runs without it.
static int ControlsShow(void* argument)
{
    int enable = *(const int*)argument;
    if (CheckLeft) return 0;
    ControlsSet(enable, 1);
    Busy = enable ^ 1;
    RunPending = 0;
    if (enable) {
        ChoicesShow();
        if (EndDeferred) EndDialog(MainWindow, EndCode);
    }
    return 1;
}

// Called by the run, which works on its own thread: the controls, and the state that
// goes with them, are the window's thread's.
int ControlsEnable(int enable) { return WindowThreadRun(ControlsShow, &enable); }

int RunCheckEnd(void)
{
    if (CheckLeft) return 0;
    if (RunPending) {
        RunPending = 0;
        ControlsSet(1, 1);
        ChoicesShow();
    }
    return 1;
}

// ---- Commands --------------------------------------------------------------------
// Each handler gets the control id and returns the dialog procedure's result.

static INT_PTR OptionToggle(int id)
{
    int32_t* option = id == IDC_DELETE_FILES        ? &Settings.DeleteFiles
                      : id == IDC_SEARCH_SUBFOLDERS ? &Settings.SearchSubfolders
                                                    : &Settings.DeleteEmptyFolders;
    *option = IsDlgButtonChecked(MainWindow, id) == BST_CHECKED ? 1 : 0;
    ConfigFile(1);
    return 0;
}

// On the run's thread: the check of the pair, which reads both roots from their devices,
// and the run itself. A refusal has ended the check at its message. Where no thread
// could be started this runs on the window's thread, which served no message meanwhile:
// the check ends here.
static int RunRequested(const RunRequest* request)
{
    int ran = DeleteProcess(request);
    if (!RunThreadIs()) RunCheckEnd();
    return ran;
}

// The run gets its own copy of the current slot's pair, in UTF-8, and of the options.
// A folder that is no text of the ANSI code page (only a damaged file holds one) gives
// an empty root marked unreadable, which the run refuses with a message of its own. The
// pair is checked and run on the run's thread, for the check reads the roots' devices,
// which may sleep; the window serves its messages meanwhile, with every control but
// Exit disabled from the press on, until the run has started or been refused.
static INT_PTR RunPress(int id)
{
    (void)id;
    RunRequest request;
    request.Slot = Settings.SlotIndex;
    request.SourceUnreadable = !FsAnsiDecode(Settings.SourceFolders[Settings.SlotIndex], request.SourceRoot, RootSize);
    request.TargetUnreadable = !FsAnsiDecode(Settings.TargetFolders[Settings.SlotIndex], request.TargetRoot, RootSize);
    request.DeleteFiles = Settings.DeleteFiles;
    request.SearchSubfolders = Settings.SearchSubfolders;
    request.DeleteEmptyFolders = Settings.DeleteEmptyFolders;
    RunPending = 1;
    ControlsSet(0, 0);
    RunThreadStart(RunRequested, &request);
    return 0;
}

static INT_PTR ExitPress(int id)
{
    (void)id;
    return DialogEnd(0);
}

static INT_PTR SlotSelect(int id)
{
    Settings.SlotIndex = id - IDC_SLOT0;
    SlotShow();
    return 0;
}

static INT_PTR SlotClear(int id)
{
    (void)id;
    memset(Settings.SourceFolders[Settings.SlotIndex], 0, PathSize);
    memset(Settings.TargetFolders[Settings.SlotIndex], 0, PathSize);
    SlotShow();
    return 0;
}

struct CommandEntry {
    int FirstId;
    int LastId;
    INT_PTR (*Handler)(int id);
};

// Every id outside this table, IDOK and IDCANCEL among them, does nothing: so the Esc
// key does not close the window.
static const CommandEntry Commands[] = {
    {IDC_SOURCE_BUTTON, IDC_SOURCE_BUTTON, SourceFolderPick},
    {IDC_TARGET_BUTTON, IDC_TARGET_BUTTON, TargetFolderPick},
    {IDC_DELETE_FILES, IDC_DELETE_EMPTY, OptionToggle},
    {IDC_RUN, IDC_RUN, RunPress},
    {IDC_EXIT, IDC_EXIT, ExitPress},
    {IDC_SLOT0, IDC_SLOT9, SlotSelect},
    {IDC_CLEAR_SLOT, IDC_CLEAR_SLOT, SlotClear},
};

// A command while the window is locked: Exit during the check ends the window; every
// other command does nothing, and what an automatic control changed of itself (a click
// that reached it disabled) is shown as the settings still hold it.
static INT_PTR CommandKeptOut(int id)
{
    if (id == IDC_EXIT && RunPending && !Busy) return DialogEnd(0);
    ChoicesShow();
    return 0;
}

static INT_PTR CommandRun(int id)
{
    for (const CommandEntry& entry : Commands)
        if (id >= entry.FirstId && id <= entry.LastId) return entry.Handler(id);
    return 0;
}

// ---- The window ------------------------------------------------------------------

// Where the window opens: the stored position or, when that would leave its title bar
// on no monitor (one since removed, a resolution since lowered), the place nearest to
// it on the nearest monitor's work area where the whole window shows. The stored
// values are not touched; the next pure move records a new position.
static POINT StartPositionGet(HWND window)
{
    POINT at = {Settings.WindowX, Settings.WindowY};
    RECT rect, client;
    POINT clientTop = {0, 0};
    if (!GetWindowRect(window, &rect) || !GetClientRect(window, &client) || !ClientToScreen(window, &clientTop))
        return at;
    LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
    // The title bar: the window's full width, from its top edge down to its client area.
    RECT title = {at.x, at.y, at.x + width, at.y + (clientTop.y - rect.top)};
    if (MonitorFromRect(&title, MONITOR_DEFAULTTONULL)) return at;
    RECT placed = {at.x, at.y, at.x + width, at.y + height};
    MONITORINFO monitor;
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoA(MonitorFromRect(&placed, MONITOR_DEFAULTTONEAREST), &monitor)) return at;
    const RECT& work = monitor.rcWork;
    // A window larger than the work area keeps its top left corner in it.
    if (at.x > work.right - width) at.x = work.right - width;
    if (at.y > work.bottom - height) at.y = work.bottom - height;
    if (at.x < work.left) at.x = work.left;
    if (at.y < work.top) at.y = work.top;
    return at;
}

static INT_PTR MainInitialise(HWND window)
{
    MainWindow = window;
    // A window opened again in one process (a test's) starts as the first did.
    Busy = RunPending = CheckLeft = EndDeferred = 0;
    if (!IconSet()) {
        DialogEnd(-1);
        return 1;
    }
    AutoButtonsGuard();
    // Dropped files come as WM_DROPFILES; the template stays as it is.
    DragAcceptFiles(window, TRUE);
    // A missing or short file leaves the start values in place; the save in SlotShow
    // writes the file whole.
    ConfigFile(0);
    SlotShow();
    ChoicesShow();
    // Carries SWP_NOZORDER besides SWP_NOSIZE, so the placement itself is not recorded.
    POINT at = StartPositionGet(window);
    SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    PostMessageW(window, RunMarksMessage, 0, 0);
    return 0;
}

static INT_PTR CALLBACK MainDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return MainInitialise(window);
    case WM_COMMAND:
        if (Busy || RunPending) return CommandKeptOut(LOWORD(wParam));
        return CommandRun(LOWORD(wParam));
    case WM_CLOSE:
        // Refused during a run, which holds the progress window; served at every other
        // moment, the check of a pair included.
        if (Busy) return 0;
        return DialogEnd(0);
    case WM_DROPFILES:
        // Kept out during a run as the commands are, and while a modal window of the
        // main window's (the browser, a message) is open; the drop's memory is the
        // window's to free either way.
        if (!Busy && !RunPending && IsWindowEnabled(window)) FolderDrop((HDROP)wParam);
        DragFinish((HDROP)wParam);
        return 0;
    case RunCallMessage:
        RunCallServe(lParam);
        return 1;
    case RunMarksMessage:
        RunMarksPrepare();
        return 1;
    case WM_SIZE:
        // The window has a fixed size: a maximise by any means is undone at once.
        if (IsZoomed(window)) ShowWindow(window, SW_SHOWNORMAL);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_GETMINMAXINFO: {
        RECT rect;
        if (GetWindowRect(window, &rect)) {
            MINMAXINFO* info = (MINMAXINFO*)lParam;
            info->ptMaxSize.x = rect.right - rect.left;
            info->ptMaxSize.y = rect.bottom - rect.top;
            info->ptMaxPosition.x = rect.left;
            info->ptMaxPosition.y = rect.top;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_WINDOWPOSCHANGING: {
        const WINDOWPOS* change = (const WINDOWPOS*)lParam;
        WindowPos pos = {change->x, change->y, change->flags};
        if (!WindowPosSave(&pos)) return DialogEnd(-2);
        return 0;
    }
    case WM_INITMENU:
        SystemMenuTrim();
        return 0;
    }
    return 0;
}
