// The call watches of the kit: breakpoints (int3) in the program, set and served by the
// debugger thread alone, which is the only thread that sees the program's events.
#include "callwatch.h"

#include <string.h>

#include <algorithm>

// The trap flag of EFLAGS: one step, then a single-step exception.
#define TrapFlag 0x100
#define Int3 0xCC

// The export name of the DLL whose image starts at `base`, read through `read`, lower
// case; "" when the image has none.
template <typename Read>
static std::string ExportNameGet(BYTE* base, Read read)
{
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS32 nt;
    if (!read(base, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return "";
    if (!read(base + dos.e_lfanew, &nt, sizeof nt) || nt.Signature != IMAGE_NT_SIGNATURE) return "";
    const IMAGE_DATA_DIRECTORY& directory = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    IMAGE_EXPORT_DIRECTORY exports;
    if (!directory.VirtualAddress || !read(base + directory.VirtualAddress, &exports, sizeof exports)) return "";
    char name[64];
    if (!read(base + exports.Name, name, sizeof name)) return "";
    name[sizeof name - 1] = 0;
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return (char)tolower((unsigned char)c); });
    return lower;
}

bool CallWatchAdd(GuiProgram* program, const std::string& name, const void* function)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            (LPCWSTR)function, &module))
        return false;
    CallWatch watch;
    watch.Name = name;
    watch.Module = ExportNameGet((BYTE*)module, [](const BYTE* at, void* to, size_t size) {
        memcpy(to, at, size);
        return true;
    });
    if (watch.Module.empty()) return false;
    watch.Offset = (DWORD)((const BYTE*)function - (const BYTE*)module);
    watch.First = *(const unsigned char*)function;
    program->Watches.push_back(watch);
    return true;
}

std::vector<CallSeen> CallsGet(GuiProgram* program)
{
    EnterCriticalSection(&program->TraceLock);
    std::vector<CallSeen> calls = program->Calls;
    LeaveCriticalSection(&program->TraceLock);
    return calls;
}

std::string CallWatchTrouble(GuiProgram* program)
{
    EnterCriticalSection(&program->TraceLock);
    std::string trouble = program->WatchTrouble;
    LeaveCriticalSection(&program->TraceLock);
    return trouble;
}

static void TroubleAdd(GuiProgram* program, const std::string& text)
{
    EnterCriticalSection(&program->TraceLock);
    program->WatchTrouble += text + "\n";
    LeaveCriticalSection(&program->TraceLock);
}

static bool ByteWrite(GuiProgram* program, BYTE* at, unsigned char value)
{
    SIZE_T put = 0;
    if (!WriteProcessMemory(program->Process, at, &value, 1, &put) || put != 1) return false;
    FlushInstructionCache(program->Process, at, 1);
    return true;
}

void CallWatchDllLoaded(GuiProgram* program, BYTE* base)
{
    if (program->Watches.empty()) return;
    std::string module = ExportNameGet(base, [program](BYTE* at, void* to, size_t size) {
        SIZE_T got = 0;
        return ReadProcessMemory(program->Process, at, to, size, &got) && got == size;
    });
    for (CallWatch& watch : program->Watches) {
        if (watch.Address || watch.Module != module) continue;
        BYTE* at = base + watch.Offset;
        unsigned char first = 0;
        SIZE_T got = 0;
        // The same DLL has the same code at the same offset; anything else is another
        // build of it, where the offset means nothing.
        if (!ReadProcessMemory(program->Process, at, &first, 1, &got) || first != watch.First) {
            TroubleAdd(program, watch.Name + ": " + module + " in the program is not the one of the test");
        } else if (!ByteWrite(program, at, Int3)) {
            TroubleAdd(program, watch.Name + ": no breakpoint could be written");
        } else {
            watch.Address = at;
        }
    }
}

bool CallWatchException(GuiProgram* program, const DEBUG_EVENT& event)
{
    const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
    if (record.ExceptionCode == EXCEPTION_SINGLE_STEP && program->SteppingWatch >= 0 &&
        program->SteppingThread == event.dwThreadId) {
        CallWatch& watch = program->Watches[program->SteppingWatch];
        program->SteppingWatch = -1;
        if (!ByteWrite(program, watch.Address, Int3)) TroubleAdd(program, watch.Name + ": the breakpoint was lost");
        return true;
    }
    if (record.ExceptionCode != EXCEPTION_BREAKPOINT) return false;
    int index = -1;
    for (size_t i = 0; i < program->Watches.size(); ++i)
        if (program->Watches[i].Address && program->Watches[i].Address == (BYTE*)record.ExceptionAddress)
            index = (int)i;
    if (index < 0) return false;
    CallWatch& watch = program->Watches[index];

    HANDLE thread = OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, event.dwThreadId);
    CONTEXT context;
    memset(&context, 0, sizeof context);
    context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
    if (!thread || !GetThreadContext(thread, &context)) {
        TroubleAdd(program, watch.Name + ": the calling thread could not be read");
        if (thread) CloseHandle(thread);
        return true;
    }
    CallSeen call;
    call.Name = watch.Name;
    call.Thread = event.dwThreadId;
    memset(call.Args, 0, sizeof call.Args);
    SIZE_T got = 0;
    // At the function's first instruction the stack holds the return address, then the
    // arguments.
    ReadProcessMemory(program->Process, (BYTE*)(uintptr_t)context.Esp + 4, call.Args, sizeof call.Args, &got);
    EnterCriticalSection(&program->TraceLock);
    program->Calls.push_back(call);
    LeaveCriticalSection(&program->TraceLock);

    // The call goes on from the function's first instruction, restored for one step,
    // after which the breakpoint is set again.
    ByteWrite(program, watch.Address, watch.First);
    context.Eip = (DWORD)(uintptr_t)watch.Address;
    context.EFlags |= TrapFlag;
    if (!SetThreadContext(thread, &context)) TroubleAdd(program, watch.Name + ": the call could not go on");
    CloseHandle(thread);
    program->SteppingWatch = index;
    program->SteppingThread = event.dwThreadId;
    return true;
}
