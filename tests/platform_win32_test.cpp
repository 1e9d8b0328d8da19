// The Win32 back end of the file-system layer where only Win32 calls can set the scene:
// a pipe that delivers a read in parts, and a writer that share modes do not stop.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "../platform/fs.h"
#include "../platform/threads.h"
#include "testtree.h"

#include <windows.h>

namespace {

// A read of ten bytes from a pipe that holds five: the first ReadFile takes them, and
// what follows decides the rest.
struct PipeRead {
    FsFile File;
    char Buffer[10];
    uint32_t Done;
    int Result;
};

void PipeReadRun(void* argument)
{
    PipeRead* read = (PipeRead*)argument;
    read->Result = FsSystem.Read(read->File, read->Buffer, sizeof read->Buffer, &read->Done);
}

// Whether the pipe is empty within a generous deadline: the reader has taken all.
bool PipeEmptyWait(HANDLE pipe)
{
    for (int waited = 0; waited < 20000; ++waited) {
        DWORD available = 1;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available == 0) return true;
        Sleep(1);
    }
    return false;
}

}  // namespace

TEST(Win32Platform, AReadDeliveredInPartsFinishesOrFailsWithWhatArrived)
{
    struct Case {
        const char* Name;
        const char* Rest;  // written after the reader took the first part; null: none
        int Result;
        const char* Delivered;
    };
    const Case cases[] = {
        {"the rest arrives before the writer goes", "world", 1, "helloworld"},
        // A pipe whose writer has gone fails the next ReadFile.
        {"the writer goes", nullptr, 0, "hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        HANDLE readEnd, writeEnd;
        ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
        DWORD put = 0;
        ASSERT_TRUE(WriteFile(writeEnd, "hello", 5, &put, nullptr));
        PipeRead read;
        memset(&read, 0, sizeof read);
        read.File = (FsFile)readEnd;
        ThreadHandle reader = ThreadStart(PipeReadRun, &read);
        ASSERT_NE(nullptr, reader);
        EXPECT_TRUE(PipeEmptyWait(readEnd));
        if (c.Rest) {
            EXPECT_TRUE(WriteFile(writeEnd, c.Rest, (DWORD)strlen(c.Rest), &put, nullptr));
        }
        CloseHandle(writeEnd);
        ThreadJoin(reader);
        CloseHandle(readEnd);
        EXPECT_EQ(c.Result, read.Result);
        EXPECT_EQ(c.Delivered, std::string(read.Buffer, read.Done));
    }
}

#ifdef __i386__
namespace {

// Under Wine a Win32 program is a Linux process, and its Linux system calls go past the
// share modes as another Linux program's would. The calls of 32-bit Linux.
long LinuxCall(long number, long a, long b, long c)
{
    long result;
    __asm__ volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a), "c"(b), "d"(c) : "memory");
    return result;
}
const long LinuxWrite = 4, LinuxOpen = 5, LinuxClose = 6, LinuxTimesSet = 30;
const long LinuxWriteOnly = 01, LinuxAppend = 02000;

// Writes `text` into the file of the Unix path `path`, at its end or at its start, and
// then, when `modified` is not 0, sets its modification time (seconds since 1970).
bool LinuxChange(const char* path, const char* text, bool append, long modified)
{
    long fd = LinuxCall(LinuxOpen, (long)path, LinuxWriteOnly | (append ? LinuxAppend : 0), 0);
    if (fd < 0) return false;
    long n = LinuxCall(LinuxWrite, fd, (long)text, (long)strlen(text));
    LinuxCall(LinuxClose, fd, 0, 0);
    long times[2] = {modified, modified};
    return n == (long)strlen(text) && (modified == 0 || LinuxCall(LinuxTimesSet, (long)path, (long)times, 0) == 0);
}

// The Unix path of a file under Wine; empty elsewhere.
std::string UnixPathGet(const std::string& path)
{
    typedef char*(CDECL * UnixNameGet)(const wchar_t*);
    UnixNameGet get = (UnixNameGet)(void*)GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name");
    wchar_t wide[MAX_PATH];
    if (!get || !MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide, MAX_PATH)) return std::string();
    char* name = get(wide);
    std::string unixPath = name ? name : "";
    HeapFree(GetProcessHeap(), 0, name);
    return unixPath;
}

}  // namespace

TEST(Win32Platform, AFileChangedPastTheShareModesIsFoundChangedAndKept)
{
    struct Case {
        const char* Name;
        const char* Text;
        bool Append;
        long Modified;
        const char* Content;
    };
    const Case cases[] = {
        {"grown", " and more", true, 0, "target and more"},
        {"rewritten in place at its size, at another time", "TARGET", false, 1000000000, "TARGET"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TreeGuard tree;
        const std::string target = tree.Base + "t.txt";
        FileMake(target, "target");
        const std::string unixPath = UnixPathGet(target);
        if (unixPath.empty()) GTEST_SKIP() << "no Linux side: not under Wine";
        FsFile file = FsDeletableOpen(target.c_str());
        ASSERT_NE(FsNoFile, file);
        FileStamp stamp;
        ASSERT_TRUE(FsOpenStampGet(file, &stamp));
        EXPECT_EQ(1, FsOpenCurrentIs(file, target.c_str(), &stamp));
        ASSERT_TRUE(LinuxChange(unixPath.c_str(), c.Text, c.Append, c.Modified));
        EXPECT_EQ(0, FsOpenCurrentIs(file, target.c_str(), &stamp));
        EXPECT_EQ(-1, FsOpenDelete(file, target.c_str(), &stamp));
        FsClose(file);
        EXPECT_EQ(c.Content, FileContent(target));
    }
}
#endif
#endif
