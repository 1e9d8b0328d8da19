// A small kit for driving the real TwinPurger.exe from a Win32 test program: start it
// in a folder of its own as its debugger (which delivers its debug trace), find its
// windows, read their texts and states, click by posting (a run or a modal loop inside
// a command handler would block a sent click), answer its message boxes, read
// Config.dat and the exit code.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

// The program's own names, for the tests too: its control ids, the Config.dat layout
// (ConfigFileSize bytes, each field at its Config...Offset) and the texts they read.
#include "../../settings/configlayout.h"
#include "../../ui/resources/resource.h"
#include "../../ui/texts.h"

// How long any wait of the kit lasts before it gives up.
#define GuiTimeout 15000

// A function of a system DLL whose calls the debugger logs (CallWatchAdd), and one
// call it saw.
struct CallWatch {
    std::string Name;            // how the log names its calls
    std::string Module;          // the DLL's export name, lower case ("kernel32.dll")
    DWORD Offset = 0;            // the function's place in the DLL, from its base
    unsigned char First = 0;     // the function's first byte, as in this process
    BYTE* Address = nullptr;     // in the program, once its breakpoint is set
};
struct CallSeen {
    std::string Name;
    DWORD Thread;                // the program's thread that made it
    DWORD Args[7];               // the first seven 32-bit words of its arguments
};

struct GuiProgram {
    std::string Folder;          // its current directory, ending with a backslash
    HANDLE Process = nullptr;
    DWORD ProcessId = 0;
    DWORD ThreadId = 0;          // its one user-interface thread
    HANDLE Debugger = nullptr;   // our thread that started it and serves its debug events
    HANDLE Started = nullptr;
    int StartFailed = 0;
    CRITICAL_SECTION TraceLock;
    std::string Trace;           // every debug output text, in order, in UTF-8
    // Set before the start (CallWatchAdd); the calls under TraceLock.
    std::vector<CallWatch> Watches;
    std::vector<CallSeen> Calls;
    std::string WatchTrouble;    // why a watched function could not be watched
    int SteppingWatch = -1;      // the watch whose breakpoint is lifted for one step
    DWORD SteppingThread = 0;
};

// Polls `condition` every 10 ms until it holds; false after `timeout` milliseconds.
template <typename Condition>
bool WaitFor(Condition condition, int timeout = GuiTimeout)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (condition()) return true;
        if ((int)(GetTickCount() - start) >= timeout) return condition();
        Sleep(10);
    }
}

// ---- Calls the program makes ----------------------------------------------------------
// As the program's debugger the kit can log the calls it makes to functions of the
// system's DLLs: a breakpoint on the function's first instruction in the program, set
// as the DLL is loaded there, logs each call with its arguments as the function finds
// them on the stack (32-bit stdcall: the words above the return address), then lets
// the call go on. The program itself is not changed; a call that does not reach the
// function itself (none does here) would not be seen.

// Watches `function` (an address of this process, in a DLL that the program loads too)
// in the program started next, its calls logged as `name`; false when the address is
// in no DLL.
bool CallWatchAdd(GuiProgram* program, const std::string& name, const void* function);
// The calls seen so far, in the order they were made.
std::vector<CallSeen> CallsGet(GuiProgram* program);
// Why a watch could not be set in the program ("" when every DLL loaded so far took
// its breakpoints).
std::string CallWatchTrouble(GuiProgram* program);

// The folder that holds this test program and TwinPurger.exe, ending with a backslash.
std::string ExeFolderGet();

// Starts TwinPurger.exe with `folder` as its current directory; false when it cannot
// be started.
bool ProgramStart(GuiProgram* program, const std::string& folder);
// Ends the program if it still runs and releases everything of it.
void ProgramEnd(GuiProgram* program);
// Waits for the process to end; its exit code in `code`.
bool ExitWait(GuiProgram* program, DWORD* code, int timeout = GuiTimeout);
bool ProgramRunning(GuiProgram* program);
// The debug trace so far.
std::string TraceGet(GuiProgram* program);

// The program's top-level windows of a class, owned ones included.
std::vector<HWND> WindowsFind(GuiProgram* program, const char* className);
// Its dialog windows (class #32770).
std::vector<HWND> DialogsFind(GuiProgram* program);
// The visible main window, once the program has opened it; null after the timeout.
HWND MainWindowWait(GuiProgram* program, int timeout = GuiTimeout);
// The progress window of a run, visible; null after the timeout.
HWND ProgressWindowWait(GuiProgram* program, int timeout = GuiTimeout);
HWND ProgressWindowFind(GuiProgram* program);
// A visible message box; null after the timeout.
HWND MessageBoxWait(GuiProgram* program, int timeout = GuiTimeout);
HWND MessageBoxFind(GuiProgram* program);
// The caption and the text of a message box.
void MessageBoxRead(HWND box, std::string* caption, std::string* text);
// Presses the box's OK button and waits until the box has gone.
bool MessageBoxAnswer(HWND box);
// Waits for a message box, reads its caption and text and answers it; false when no box
// comes or it does not go.
bool MessageBoxTake(GuiProgram* program, std::string* caption, std::string* text);
// Waits until the run of the progress window has written its closing text and the
// window's button reads "OK"; false after the timeout.
bool RunEndWait(HWND progress, int timeout = GuiTimeout);
// Presses the progress window's OK and waits until the window has gone and the run has
// given the main window back.
bool OkPress(HWND progress, HWND main);

// Text of a window or control, asked of its own thread (WM_GETTEXT), in UTF-8.
std::string TextGet(HWND window);
std::string ItemTextGet(HWND dialog, int id);
// BST_CHECKED, BST_UNCHECKED, or -1 when the control does not answer.
int ItemCheckGet(HWND dialog, int id);
bool ItemEnabled(HWND dialog, int id);
// The position of a progress bar (PBM_GETPOS), or -1 when it does not answer.
int BarPosGet(HWND dialog, int id);
// Posts BM_CLICK to the control: the click runs in the program's own loop.
void ItemClick(HWND dialog, int id);
// Posts WM_COMMAND with the control's id, as a click would notify the dialog.
void CommandPost(HWND dialog, int id);

// Moves a window with SetWindowPos(window, 0, x, y, 0, 0, flags) on a thread of its
// own, so that a message box inside the program's handling cannot stop the test.
HANDLE WindowMoveStart(HWND window, int x, int y, UINT flags);
// Waits for a thread started by the kit and closes it.
bool ThreadJoin(HANDLE thread, int timeout = GuiTimeout);

// Texts between the tests' UTF-8, the windows' UTF-16 and the ANSI code page of
// Config.dat's folders.
std::string Utf8FromWide(const std::wstring& wide);
std::wstring WideFromUtf8(const std::string& text);
std::string AnsiFromUtf8(const std::string& text);

// Config.dat images: all zero, then fields put in at their offsets; a text goes in in
// the ANSI code page.
std::string ConfigImage();
void ConfigTextPut(std::string* image, int offset, const std::string& text);
void ConfigIntPut(std::string* image, int offset, int32_t value);
// An image whose current slot, 0, holds the folder pair, with the three options given.
std::string ConfigPairImage(const std::string& source, const std::string& target, int deleteFiles,
                            int searchSubfolders, int deleteEmptyFolders);
int32_t ConfigIntGet(const std::string& image, int offset);
// Where two images first differ, or "" when they are equal.
std::string ConfigDiff(const std::string& expected, const std::string& actual);
// The program's Config.dat as it stands; "<missing>" when there is none.
//
// Read it only while the program cannot be saving: Wine refuses to replace a file that
// any process holds open, so a read that overlaps a save makes the save fail. A click
// that saves has finished once its effect is seen through TextGet or ItemCheckGet:
// those are answered by the program's own thread, between two of its messages.
std::string ConfigRead(GuiProgram* program);

// Writes a file of `megabytes` MiB whose bytes follow from `seed`, through the test's
// own Win32 calls (the folders must exist).
bool BigFileMake(const std::string& path, int megabytes, unsigned seed);

// ---- Drops -------------------------------------------------------------------------
// Posts WM_DROPFILES to the program's window `window`: a drop of `paths` (UTF-8, given
// to the program in UTF-16) at `at`, a point of the window's client area or, with
// `nonClient`, one outside it. Under Wine a posted WM_DROPFILES reaches another
// process with its handle as a bare number, so the DROPFILES block is written into
// memory of the program, where a fixed block's handle is its address. The program's
// DragFinish cannot free that memory; it goes with the process. False when the block
// cannot be put there or the message cannot be posted.
bool DropPost(GuiProgram* program, HWND window, POINT at, bool nonClient, const std::vector<std::string>& paths);

// What the screen shows of the window's rectangle, as the bytes of a 24-bit BMP file.
bool ScreenshotTake(HWND window, std::string* image);
// Saves it as a file.
bool ScreenshotSave(HWND window, const std::string& path);

// ---- The shell's folder browser --------------------------------------------------
// A dialog (#32770) with a folder tree (SysTreeView32); its OK and Cancel are IDOK and
// IDCANCEL. Tree items are read and chosen by messages sent from here; those that
// carry a pointer get memory inside the program.

#include <commctrl.h>

// The program's visible folder browser; null after the timeout.
HWND BrowserWait(GuiProgram* program, int timeout = GuiTimeout);
HWND BrowserFind(GuiProgram* program);
// The browser's folder tree; null when it has none.
HWND BrowserTreeGet(HWND browser);
// The texts of a window's children, in the order of EnumChildWindows.
std::vector<std::string> ChildTextsGet(HWND window);
// The selected item of a tree; null when none is.
HTREEITEM TreeSelectedGet(HWND tree);
HTREEITEM TreeParentGet(HWND tree, HTREEITEM item);
// The text of a tree item, read through memory inside the program; "<no text>" when it
// cannot be read.
std::string TreeItemTextGet(GuiProgram* program, HWND tree, HTREEITEM item);
// Expands `parent` (which makes the browser list its subfolders) and finds its child
// with the text `text`; null when there is none.
HTREEITEM TreeChildFind(GuiProgram* program, HWND tree, HTREEITEM parent, const std::string& text);
// Selects an item, as a click on it would.
bool TreeItemSelect(HWND tree, HTREEITEM item);
