/*
 * Starts TwinPurger.exe under a debugger thread and gives the tests what they need to drive it
 * from outside: finding its windows, reading and clicking controls, building and comparing
 * Config.dat images, dropping files, taking screenshots and walking the folder browser. A
 * GuiProgram carries the shared state: the debugger thread fills in the process and its ids before
 * it signals Started, then appends trace text under TraceLock while the test thread reads it.
 * ProgramStart comes first and ProgramEnd last. Window handles belong to another process, so
 * queries go through messages with a timeout, clicks are posted and then polled for with WaitFor,
 * and structures passed by pointer are placed in the program's own memory.
 */
#include "guikit.h"

#include "callwatch.h"

#include <commctrl.h>
#include <shlobj.h>
#include <string.h>

// ---- Texts -------------------------------------------------------------------------
// The tests speak UTF-8, the windows UTF-16 and Config.dat the ANSI code page.

std::string Utf8FromWide(const std::wstring& wide)
{
    // The first call only measures. With an explicit length the count has no terminator and
    // embedded nulls survive; empty or unconvertible input gives 0 and so an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), (int)wide.size(), nullptr, 0, nullptr, nullptr);
    std::string text(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), (int)wide.size(), &text[0], n, nullptr, nullptr);
    return text;
}

std::wstring WideFromUtf8(const std::string& text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0);
    std::wstring wide(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), &wide[0], n);
    return wide;
}

static std::wstring WideFromAnsi(const std::string& text)
{
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), (int)text.size(), nullptr, 0);
    std::wstring wide(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), (int)text.size(), &wide[0], n);
    return wide;
}

// Goes through UTF-16 because Windows has no direct conversion. Characters the ANSI code page
// lacks become look-alikes or its default character, so the result need not convert back to the
// same text.
std::string AnsiFromUtf8(const std::string& text)
{
    std::wstring wide = WideFromUtf8(text);
    int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), (int)wide.size(), nullptr, 0, nullptr, nullptr);
    std::string ansi(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, wide.c_str(), (int)wide.size(), &ansi[0], n, nullptr, nullptr);
    return ansi;
}

std::string ExeFolderGet()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path that does not fit is cut and reported as MAX_PATH, so that count is a failure like 0.
    if (n == 0 || n >= MAX_PATH) return "";
    std::string folder = Utf8FromWide(std::wstring(path, n));
    // Keeps the trailing backslash, so callers append a file name directly.
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

// ---- Starting the program as its debugger ------------------------------------------
// Only the thread that started a process receives its debug events, so one thread of
// ours starts it and then serves it until it ends.

// A trace text reaches a debugger as UTF-16 or, converted by the system, in the ANSI
// code page; either way the kit keeps it in UTF-8.
static void TraceAppend(GuiProgram* program, const DEBUG_EVENT& event)
{
    // The text lies in the program's memory. The program stays stopped until DebuggerRun continues
    // the event, so the text cannot change while it is read here.
    const OUTPUT_DEBUG_STRING_INFO& info = event.u.DebugString;
    if (info.nDebugStringLength == 0) return;
    std::string text;
    SIZE_T got = 0;
    if (info.fUnicode) {
        std::wstring wide(info.nDebugStringLength, L'\0');
        if (!ReadProcessMemory(program->Process, info.lpDebugStringData, &wide[0], wide.size() * 2, &got)) return;
        // The length in the event may count the terminator, so the text is cut at the first null;
        // otherwise nulls would end up inside Trace and spoil comparisons. `got` counts bytes,
        // hence the halving.
        wide.resize(got / 2);
        size_t end = wide.find(L'\0');
        if (end != std::wstring::npos) wide.resize(end);
        text = Utf8FromWide(wide);
    } else {
        std::string ansi(info.nDebugStringLength, '\0');
        if (!ReadProcessMemory(program->Process, info.lpDebugStringData, &ansi[0], ansi.size(), &got)) return;
        ansi.resize(got);
        size_t end = ansi.find('\0');
        if (end != std::string::npos) ansi.resize(end);
        text = Utf8FromWide(WideFromAnsi(ansi));
    }
    // Only the append is locked: reading and converting use locals, so TraceGet waits as briefly
    // as possible.
    EnterCriticalSection(&program->TraceLock);
    program->Trace += text;
    LeaveCriticalSection(&program->TraceLock);
}

// Body of the debugger thread. It reports the start through Started, then serves debug events
// until the program's exit event; the program stands still at each event until ContinueDebugEvent,
// so nothing here may wait for the program to act.
static DWORD WINAPI DebuggerRun(void* argument)
{
    GuiProgram* program = (GuiProgram*)argument;
    std::wstring exe = WideFromUtf8(ExeFolderGet() + "TwinPurger.exe");
    // CreateProcessW may write into its command line, so it gets a buffer of its own; the quotes
    // keep a path with spaces in one piece.
    std::wstring commandLine = L"\"" + exe + L"\"";
    std::wstring folder = WideFromUtf8(program->Folder);
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    if (!CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                        folder.c_str(), &startup, &info)) {
        // Set before the event is signalled, so that ProgramStart, once awake, sees the failure.
        program->StartFailed = 1;
        SetEvent(program->Started);
        return 0;
    }
    // These fields must be filled before Started is signalled, since the test thread uses them as
    // soon as it wakes. The process handle stays open until ProgramEnd closes it; the thread
    // handle is not needed.
    program->Process = info.hProcess;
    program->ProcessId = info.dwProcessId;
    program->ThreadId = info.dwThreadId;
    CloseHandle(info.hThread);
    SetEvent(program->Started);

    int breakpointSeen = 0;
    for (;;) {
        DEBUG_EVENT event;
        if (!WaitForDebugEvent(&event, INFINITE)) break;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            // The debugger owns the file handles that come with process and DLL events; left open,
            // they would pile up and keep the files in use.
            if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
            CallWatchDllLoaded(program, (BYTE*)event.u.LoadDll.lpBaseOfDll);
            break;
        case OUTPUT_DEBUG_STRING_EVENT:
            TraceAppend(program, event);
            break;
        case EXCEPTION_DEBUG_EVENT:
            // The loader's breakpoint and those of the call watches are the debugger's;
            // every other exception is the program's own to handle.
            if (CallWatchException(program, event)) {
            } else if (event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT && !breakpointSeen) {
                // Only the first breakpoint is swallowed. A later one that no call watch claims
                // goes back to the program as unhandled, just as it would without a debugger's
                // help.
                breakpointSeen = 1;
            } else {
                status = DBG_EXCEPTION_NOT_HANDLED;
            }
            break;
        }
        // The exit event too must be continued before the loop ends, or the process would not
        // finish going away.
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) break;
    }
    return 0;
}

// Returns once the process exists, not once its window does; MainWindowWait covers that. After a
// false result ProgramEnd still has the event, the lock and perhaps the thread to release.
bool ProgramStart(GuiProgram* program, const std::string& folder)
{
    program->Folder = folder;
    InitializeCriticalSection(&program->TraceLock);
    // Manual reset, so the event stays signalled however often it is waited on.
    program->Started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    program->Debugger = CreateThread(nullptr, 0, DebuggerRun, program, 0, nullptr);
    if (!program->Debugger) return false;
    WaitForSingleObject(program->Started, GuiTimeout);
    return program->Process && !program->StartFailed;
}

// Ends a program that is still running and releases what ProgramStart made. The pointers are
// cleared, so a second call finds nothing to do.
void ProgramEnd(GuiProgram* program)
{
    // The process goes first: its exit event is what lets the debugger thread leave its loop, and
    // only then can the thread be joined.
    if (program->Process && WaitForSingleObject(program->Process, 0) == WAIT_TIMEOUT) {
        TerminateProcess(program->Process, 1);
        WaitForSingleObject(program->Process, GuiTimeout);
    }
    if (program->Debugger) {
        WaitForSingleObject(program->Debugger, GuiTimeout);
        CloseHandle(program->Debugger);
        program->Debugger = nullptr;
    }
    if (program->Process) CloseHandle(program->Process);
    program->Process = nullptr;
    // The lock is deleted after the thread is joined because TraceAppend uses it. Started doubles
    // as the sign that the lock was initialized.
    if (program->Started) {
        CloseHandle(program->Started);
        DeleteCriticalSection(&program->TraceLock);
    }
    program->Started = nullptr;
}

// False when the process has not ended within the timeout; `code` is then left untouched.
bool ExitWait(GuiProgram* program, DWORD* code, int timeout)
{
    if (!program->Process || WaitForSingleObject(program->Process, timeout) != WAIT_OBJECT_0) return false;
    return GetExitCodeProcess(program->Process, code) != 0;
}

bool ProgramRunning(GuiProgram* program)
{
    // A wait of zero milliseconds merely polls: WAIT_TIMEOUT means that the process has not ended.
    return program->Process && WaitForSingleObject(program->Process, 0) == WAIT_TIMEOUT;
}

std::string TraceGet(GuiProgram* program)
{
    // Returns a copy taken under the lock, because the debugger thread may append at any moment
    // and move the string's storage.
    EnterCriticalSection(&program->TraceLock);
    std::string trace = program->Trace;
    LeaveCriticalSection(&program->TraceLock);
    return trace;
}

// ---- Finding windows -------------------------------------------------------------

struct WindowSearch {
    DWORD ProcessId;
    const char* ClassName;
    std::vector<HWND> Found;
};

// Returns TRUE for every window so that the enumeration runs to its end; several windows of one
// class can be open at once.
static BOOL CALLBACK WindowCollect(HWND window, LPARAM parameter)
{
    WindowSearch* search = (WindowSearch*)parameter;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    char className[64];
    if (processId == search->ProcessId && GetClassNameA(window, className, sizeof className) &&
        strcmp(className, search->ClassName) == 0)
        search->Found.push_back(window);
    return TRUE;
}

std::vector<HWND> WindowsFind(GuiProgram* program, const char* className)
{
    WindowSearch search = {program->ProcessId, className, {}};
    EnumWindows(WindowCollect, (LPARAM)&search);
    return search.Found;
}

// "#32770" is the system's class for dialogs, which message boxes and the shell's folder browser
// share, so the finders below tell them apart by their controls.
std::vector<HWND> DialogsFind(GuiProgram* program) { return WindowsFind(program, "#32770"); }

// The main window is the dialog with the Run and Exit buttons, the progress window the
// one with its log and its Cancel/OK button; message boxes have neither.
static bool MainIs(HWND dialog) { return GetDlgItem(dialog, IDC_RUN) && GetDlgItem(dialog, IDC_EXIT); }
static bool ProgressIs(HWND dialog) { return GetDlgItem(dialog, IDC_LOG) && GetDlgItem(dialog, IDC_PROGRESS_BUTTON); }

static HWND MainWindowFind(GuiProgram* program)
{
    for (HWND dialog : DialogsFind(program))
        if (MainIs(dialog) && IsWindowVisible(dialog)) return dialog;
    return nullptr;
}

HWND ProgressWindowFind(GuiProgram* program)
{
    for (HWND dialog : DialogsFind(program))
        if (ProgressIs(dialog) && IsWindowVisible(dialog)) return dialog;
    return nullptr;
}

// Recognizes a message box by exclusion: a visible dialog with an OK button that is neither the
// main nor the progress window. An open folder browser fits that as well, so ask only while none
// is open.
HWND MessageBoxFind(GuiProgram* program)
{
    for (HWND dialog : DialogsFind(program))
        if (!MainIs(dialog) && !ProgressIs(dialog) && IsWindowVisible(dialog) && GetDlgItem(dialog, IDOK))
            return dialog;
    return nullptr;
}

// What `find` finds of the program once it does; null after the timeout.
static HWND WindowWait(HWND (*find)(GuiProgram*), GuiProgram* program, int timeout)
{
    HWND found = nullptr;
    // The lambda stores each attempt in `found`, so after a timeout it holds the last attempt's
    // null.
    WaitFor([&] { return (found = find(program)) != nullptr; }, timeout);
    return found;
}

HWND MainWindowWait(GuiProgram* program, int timeout) { return WindowWait(MainWindowFind, program, timeout); }

HWND ProgressWindowWait(GuiProgram* program, int timeout) { return WindowWait(ProgressWindowFind, program, timeout); }

HWND MessageBoxWait(GuiProgram* program, int timeout) { return WindowWait(MessageBoxFind, program, timeout); }

struct StaticSearch {
    std::string Text;
};

// Picks the first static control that has text. The icon of a message box is a static control too
// and is passed over, as are empty ones; FALSE then stops the enumeration so that later controls
// cannot replace the text.
static BOOL CALLBACK StaticTextCollect(HWND child, LPARAM parameter)
{
    StaticSearch* search = (StaticSearch*)parameter;
    char className[64];
    if (!GetClassNameA(child, className, sizeof className) || lstrcmpiA(className, "Static") != 0) return TRUE;
    if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) return TRUE;
    std::string text = TextGet(child);
    if (text.empty()) return TRUE;
    search->Text = text;
    return FALSE;
}

void MessageBoxRead(HWND box, std::string* caption, std::string* text)
{
    *caption = TextGet(box);
    StaticSearch search;
    EnumChildWindows(box, StaticTextCollect, (LPARAM)&search);
    *text = search.Text;
}

bool MessageBoxAnswer(HWND box)
{
    ItemClick(box, IDOK);
    // The click is only posted, so the box is still there when ItemClick returns. A hidden box
    // counts as answered, since it can vanish from view before it is destroyed.
    return WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); });
}

bool MessageBoxTake(GuiProgram* program, std::string* caption, std::string* text)
{
    HWND box = MessageBoxWait(program);
    if (!box) return false;
    // Read before answering, because the answer destroys the box and its texts.
    MessageBoxRead(box, caption, text);
    return MessageBoxAnswer(box);
}

// Relies on the progress window's button changing its caption to "OK" at the end of a run; the
// window itself stays open until OkPress.
bool RunEndWait(HWND progress, int timeout)
{
    return WaitFor([&] { return ItemTextGet(progress, IDC_PROGRESS_BUTTON) == "OK"; }, timeout);
}

bool OkPress(HWND progress, HWND main)
{
    ItemClick(progress, IDC_PROGRESS_BUTTON);
    // The clear button is the last control the run enables again.
    return WaitFor([&] { return !IsWindow(progress) && ItemEnabled(main, IDC_CLEAR_SLOT); });
}

// ---- Reading and clicking --------------------------------------------------------

std::string TextGet(HWND window)
{
    DWORD_PTR length = 0;
    // The timeout keeps a hung program from hanging the test. The marker text in place of an empty
    // string makes a comparison fail visibly.
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, GuiTimeout, &length)) return "<no answer>";
    // One more than the length, for the terminator that WM_GETTEXT counts in its size: three
    // characters need a buffer of four.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), (LPARAM)&text[0], SMTO_NORMAL, GuiTimeout, &got))
        return "<no answer>";
    // The reported length may exceed the real one and the buffer includes the terminator, so the
    // text is cut at its actual end.
    text.resize(wcslen(text.c_str()));
    return Utf8FromWide(text);
}

std::string ItemTextGet(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? TextGet(item) : "<no control>";
}

int ItemCheckGet(HWND dialog, int id)
{
    DWORD_PTR state = 0;
    HWND item = GetDlgItem(dialog, id);
    // Yields -1 for a missing control or no answer, which no check state equals; BST_UNCHECKED is
    // 0 and must stay distinguishable.
    if (!item || !SendMessageTimeoutA(item, BM_GETCHECK, 0, 0, SMTO_NORMAL, GuiTimeout, &state)) return -1;
    return (int)state;
}

bool ItemEnabled(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    return item && IsWindowEnabled(item);
}

int BarPosGet(HWND dialog, int id)
{
    DWORD_PTR position = 0;
    HWND item = GetDlgItem(dialog, id);
    if (!item || !SendMessageTimeoutA(item, PBM_GETPOS, 0, 0, SMTO_NORMAL, GuiTimeout, &position)) return -1;
    return (int)position;
}

// Posted, not sent: a click that opens a modal window would otherwise hold the test until that
// window closed. The effect comes later, so callers wait for something they can see.
void ItemClick(HWND dialog, int id) { PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// Posts the notification a button would send to its dialog, bypassing the button itself. It
// therefore arrives even when the button is disabled, where BM_CLICK would do nothing.
void CommandPost(HWND dialog, int id)
{
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

// Allocated by WindowMoveStart and handed to its thread, which deletes it; it must outlive the
// call that started the thread.
struct MoveRequest {
    HWND Window;
    int X;
    int Y;
    UINT Flags;
};

static DWORD WINAPI WindowMoveRun(void* argument)
{
    MoveRequest* request = (MoveRequest*)argument;
    SetWindowPos(request->Window, nullptr, request->X, request->Y, 0, 0, request->Flags);
    delete request;
    return 0;
}

// Moves the window from a thread of its own, because SetWindowPos on another process's window can
// block until that window responds. The size passed on is 0 by 0 and the insert-after window null,
// so `flags` needs SWP_NOSIZE and SWP_NOZORDER to leave size and stacking alone. The caller gives
// the handle to ThreadJoin.
HANDLE WindowMoveStart(HWND window, int x, int y, UINT flags)
{
    MoveRequest* request = new MoveRequest{window, x, y, flags};
    HANDLE thread = CreateThread(nullptr, 0, WindowMoveRun, request, 0, nullptr);
    // Without a thread nobody else would delete the request.
    if (!thread) delete request;
    return thread;
}

// Closes the handle even after a timeout, so it must not be used again whatever the result; a
// thread that has not ended simply runs on.
bool ThreadJoin(HANDLE thread, int timeout)
{
    if (!thread) return false;
    bool ended = WaitForSingleObject(thread, timeout) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

// ---- Config.dat --------------------------------------------------------------------

std::string ConfigImage() { return std::string(ConfigFileSize, '\0'); }

// Overwrites as many bytes as the ANSI text has and adds a terminator, so the image keeps its size
// and offsets stay valid. "C:\" at offset 0 fills bytes 0 to 2 and puts the null in byte 3; bytes
// after it keep what they held. The text and its null must fit the cell, which is not checked
// here.
void ConfigTextPut(std::string* image, int offset, const std::string& text)
{
    std::string ansi = AnsiFromUtf8(text);
    image->replace(offset, ansi.size(), ansi);
    (*image)[offset + ansi.size()] = '\0';
}

void ConfigIntPut(std::string* image, int offset, int32_t value)
{
    uint32_t bits = (uint32_t)value;
    // Lowest byte first: 3 is stored as 03 00 00 00. Shifting the unsigned copy gives -1 as four
    // FF bytes.
    for (int i = 0; i < 4; ++i) (*image)[offset + i] = (char)((bits >> (8 * i)) & 0xFF);
}

std::string ConfigPairImage(const std::string& source, const std::string& target, int deleteFiles,
                            int searchSubfolders, int deleteEmptyFolders)
{
    // The pair goes into slot 0, as no PathSize multiple is added to the offsets, and the
    // zero-filled image also names slot 0 as the current one.
    std::string image = ConfigImage();
    ConfigTextPut(&image, ConfigSourceOffset, source);
    ConfigTextPut(&image, ConfigTargetOffset, target);
    ConfigIntPut(&image, ConfigDeleteFilesOffset, deleteFiles);
    ConfigIntPut(&image, ConfigSearchSubfoldersOffset, searchSubfolders);
    ConfigIntPut(&image, ConfigDeleteEmptyOffset, deleteEmptyFolders);
    return image;
}

int32_t ConfigIntGet(const std::string& image, int offset)
{
    // A file too short for the field gives INT32_MIN instead of a read past its end.
    if ((int)image.size() < offset + 4) return INT32_MIN;
    uint32_t bits = 0;
    // Without the cast to unsigned char a byte such as 0x80 would be sign-extended and set all the
    // higher bits.
    for (int i = 0; i < 4; ++i) bits |= (uint32_t)(unsigned char)image[offset + i] << (8 * i);
    return (int32_t)bits;
}

// Describes the first difference only, or returns an empty string for equal images. A byte of 0 at
// offset 5 where 1 was expected reads "offset 5: 0 instead of 1"; the casts show high bytes as 128
// to 255.
std::string ConfigDiff(const std::string& expected, const std::string& actual)
{
    if (expected == actual) return "";
    if (expected.size() != actual.size())
        return "size " + std::to_string(actual.size()) + " instead of " + std::to_string(expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i])
            return "offset " + std::to_string(i) + ": " + std::to_string((unsigned char)actual[i]) + " instead of " +
                   std::to_string((unsigned char)expected[i]);
    return "";
}

std::string ConfigRead(GuiProgram* program)
{
    std::wstring path = WideFromUtf8(program->Folder + "Config.dat");
    // Sharing everything lets the program write, replace or delete the file while the test reads
    // it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Any failure to open gives this text, which ConfigDiff then reports as a size of 9.
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string content;
    char buffer[8192];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    CloseHandle(file);
    return content;
}

// Fills a file with pseudo-random words that depend only on `seed`, so the same seed and size give
// identical files. A failed write returns false and leaves the partial file behind.
bool BigFileMake(const std::string& path, int megabytes, unsigned seed)
{
    HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::vector<uint32_t> block(1 << 18);  // 1 MiB
    // The 1 keeps seed 0 from starting the generator at zero, a state the shifts and XORs below
    // never leave. `x` runs on from block to block, so one mebibyte does not repeat the one
    // before.
    uint32_t x = seed * 2654435761u + 1;
    bool ok = true;
    for (int m = 0; ok && m < megabytes; ++m) {
        for (uint32_t& word : block) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            word = x;
        }
        DWORD put = 0;
        ok = WriteFile(file, block.data(), (DWORD)(block.size() * 4), &put, nullptr) && put == block.size() * 4;
    }
    CloseHandle(file);
    return ok;
}

// ---- Drops -------------------------------------------------------------------------

bool DropPost(GuiProgram* program, HWND window, POINT at, bool nonClient, const std::vector<std::string>& paths)
{
    // The header, then each name with its terminator, then one more terminator.
    std::wstring names;
    for (const std::string& path : paths) names += WideFromUtf8(path) + L'\0';
    names += L'\0';
    DROPFILES header;
    memset(&header, 0, sizeof header);
    // The offset from the start of the block to the names. For "A" and "BC" the names take six
    // wide characters, 12 bytes, behind a header of 20, so the block has 32 bytes.
    header.pFiles = sizeof header;
    header.pt = at;
    header.fNC = nonClient ? TRUE : FALSE;
    header.fWide = TRUE;
    std::string block((const char*)&header, sizeof header);
    block.append((const char*)names.data(), names.size() * sizeof(wchar_t));
    // The receiver reads the description through the message's parameter, so it must lie in the
    // program's memory. After posting it stays there, because the message is handled only after
    // this function has returned.
    void* remote = VirtualAllocEx(program->Process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote) return false;
    SIZE_T moved = 0;
    if (!WriteProcessMemory(program->Process, remote, block.data(), block.size(), &moved) || moved != block.size()) {
        VirtualFreeEx(program->Process, remote, 0, MEM_RELEASE);
        return false;
    }
    return PostMessageW(window, WM_DROPFILES, (WPARAM)remote, 0) != 0;
}

// ---- Screenshots -------------------------------------------------------------------

bool ScreenshotTake(HWND window, std::string* image)
{
    RECT rect;
    if (!GetWindowRect(window, &rect)) return false;
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return false;

    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as a BMP file stores its rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16.
    int stride = (width * 3 + 3) & ~3;
    info.bmiHeader.biSizeImage = stride * height;

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = bitmap != nullptr;
    if (ok) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        // CAPTUREBLT includes layered windows, which a plain copy may omit.
        ok = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY | CAPTUREBLT) != 0;
        // GDI may batch drawing calls, so the copy must be flushed before `bits` is read directly.
        // The bitmap is then deselected, as one still selected into a device context cannot be
        // deleted.
        GdiFlush();
        SelectObject(memory, old);
    }
    if (ok) {
        BITMAPFILEHEADER header;
        memset(&header, 0, sizeof header);
        header.bfType = 0x4D42;  // "BM"
        header.bfOffBits = sizeof header + sizeof info.bmiHeader;
        // The two headers take 14 and 40 bytes, so a picture of 5 by 2 pixels gives 54 + 32 = 86
        // bytes.
        header.bfSize = header.bfOffBits + info.bmiHeader.biSizeImage;
        image->assign((const char*)&header, sizeof header);
        image->append((const char*)&info.bmiHeader, sizeof info.bmiHeader);
        image->append((const char*)bits, info.bmiHeader.biSizeImage);
    }
    // Comes after the pixels are copied into `image`, since `bits` belongs to the bitmap and goes
    // with it.
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

bool ScreenshotSave(HWND window, const std::string& path)
{
    std::string image;
    if (!ScreenshotTake(window, &image)) return false;
    HANDLE file =
        CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    bool ok = WriteFile(file, image.data(), (DWORD)image.size(), &put, nullptr) && put == image.size();
    CloseHandle(file);
    return ok;
}

// ---- The shell's folder browser --------------------------------------------------

struct ChildSearch {
    const char* ClassName;
    HWND Found;
};

static BOOL CALLBACK ChildClassFind(HWND child, LPARAM parameter)
{
    ChildSearch* search = (ChildSearch*)parameter;
    char className[64];
    if (GetClassNameA(child, className, sizeof className) && lstrcmpiA(className, search->ClassName) == 0) {
        search->Found = child;
        return FALSE;
    }
    return TRUE;
}

HWND BrowserTreeGet(HWND browser)
{
    ChildSearch search = {"SysTreeView32", nullptr};
    // EnumChildWindows also visits children of children, so the tree is found however deeply the
    // browser nests it.
    EnumChildWindows(browser, ChildClassFind, (LPARAM)&search);
    return search.Found;
}

// The tree view is what sets the browser apart from message boxes, which may have the same OK and
// Cancel buttons.
HWND BrowserFind(GuiProgram* program)
{
    for (HWND dialog : DialogsFind(program))
        if (IsWindowVisible(dialog) && BrowserTreeGet(dialog) && GetDlgItem(dialog, IDOK) && GetDlgItem(dialog, IDCANCEL))
            return dialog;
    return nullptr;
}

HWND BrowserWait(GuiProgram* program, int timeout) { return WindowWait(BrowserFind, program, timeout); }

static BOOL CALLBACK ChildTextCollect(HWND child, LPARAM parameter)
{
    ((std::vector<std::string>*)parameter)->push_back(TextGet(child));
    return TRUE;
}

// Lists nested controls too, in enumeration order, and keeps empty texts and "<no answer>"
// entries.
std::vector<std::string> ChildTextsGet(HWND window)
{
    std::vector<std::string> texts;
    EnumChildWindows(window, ChildTextCollect, (LPARAM)&texts);
    return texts;
}

// Null stands both for no such item and for no answer in time. An HTREEITEM is just a value here,
// meaningful only to the program's control.
static HTREEITEM TreeNextGet(HWND tree, HTREEITEM item, UINT relation)
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(tree, TVM_GETNEXTITEM, relation, (LPARAM)item, SMTO_NORMAL, GuiTimeout, &result))
        return nullptr;
    return (HTREEITEM)result;
}

HTREEITEM TreeSelectedGet(HWND tree) { return TreeNextGet(tree, nullptr, TVGN_CARET); }

HTREEITEM TreeParentGet(HWND tree, HTREEITEM item) { return TreeNextGet(tree, item, TVGN_PARENT); }

// Unlike WM_GETTEXT, TVM_GETITEMW is not carried across processes by the system: its pointer must
// be valid in the program. The record is written there, filled by the control and read back, which
// requires TVITEMW to have the same layout in both processes.
std::string TreeItemTextGet(GuiProgram* program, HWND tree, HTREEITEM item)
{
    // One block in the program: the item record, then the room for its text.
    const int room = 1024;
    char* remote = (char*)VirtualAllocEx(program->Process, nullptr, sizeof(TVITEMW) + room * sizeof(wchar_t),
                                         MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote) return "<no text>";
    TVITEMW record;
    memset(&record, 0, sizeof record);
    record.mask = TVIF_TEXT | TVIF_HANDLE;
    record.hItem = item;
    record.pszText = (wchar_t*)(remote + sizeof record);
    record.cchTextMax = room;
    std::string text = "<no text>";
    wchar_t buffer[room];
    SIZE_T moved = 0;
    DWORD_PTR result = 0;
    if (WriteProcessMemory(program->Process, remote, &record, sizeof record, &moved) &&
        SendMessageTimeoutW(tree, TVM_GETITEMW, 0, (LPARAM)remote, SMTO_NORMAL, GuiTimeout, &result) && result &&
        ReadProcessMemory(program->Process, remote, &record, sizeof record, &moved) &&
        ReadProcessMemory(program->Process, record.pszText, buffer, sizeof buffer, &moved)) {
        buffer[room - 1] = 0;
        text = Utf8FromWide(buffer);
    }
    VirtualFreeEx(program->Process, remote, 0, MEM_RELEASE);
    return text;
}

HTREEITEM TreeChildFind(GuiProgram* program, HWND tree, HTREEITEM parent, const std::string& text)
{
    DWORD_PTR result = 0;
    // The shell's tree fills in an item's children only when it is expanded, so without this the
    // search could find none. The result is ignored, since the loop shows whether there are
    // children.
    SendMessageTimeoutA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)parent, SMTO_NORMAL, GuiTimeout, &result);
    for (HTREEITEM child = TreeNextGet(tree, parent, TVGN_CHILD); child; child = TreeNextGet(tree, child, TVGN_NEXT))
        if (TreeItemTextGet(program, tree, child) == text) return child;
    return nullptr;
}

bool TreeItemSelect(HWND tree, HTREEITEM item)
{
    DWORD_PTR result = 0;
    // Both must hold: the message was answered in time, and the control reported that it made the
    // selection.
    return SendMessageTimeoutA(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)item, SMTO_NORMAL, GuiTimeout, &result) &&
           result;
}
