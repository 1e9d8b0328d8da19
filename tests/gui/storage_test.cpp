// Runs over files that other programs use at the same time, through the real program:
// files another program holds open, a program that rewrites the targets while the run
// deletes them, and a cancel in the middle of the deletions. What counts is what the
// user sees (messages, log) and what is left on disk, whatever the program does ahead
// of the pair it shows.
#include <gtest/gtest.h>

#include <stdio.h>

#include <map>
#include <set>

#include "../testtree.h"
#include "../../ui/resources/resource.h"
#include "guikit.h"

// One deadline for a whole run of thousands of pairs, answers to its messages included.
#define RunTimeout 90000

static const char CompareText[] = "ファイルの比較処理で不具合が発生しました。\n\n";
static const char LockedText[] =
    "ファイルがプロセスによってロックされている可能性があります。\n再起動もしくは、セーフモードでないと削除できないかもしれません。\n\n";

struct BoxSeen {
    std::string Caption;
    std::string Text;
    bool operator==(const BoxSeen& other) const { return Caption == other.Caption && Text == other.Text; }
};

static void PrintTo(const BoxSeen& box, std::ostream* out) { *out << box.Caption << ": " << box.Text; }

// One numbered line of the pass: "%6d：TAG：NAME".
struct LogLine {
    int Number;
    std::string Tag;
    std::string Name;
};

static std::string LineOf(int number, const std::string& tag, const std::string& name)
{
    char head[16];
    snprintf(head, sizeof head, "%6d", number);
    return std::string(head) + "：" + tag + "：" + name + "\r\n";
}

// The helper program of these tests beside the test program: another process.
static HANDLE HelperStart(const std::vector<std::string>& arguments)
{
    std::wstring exe = WideFromUtf8(ExeFolderGet() + "holder.exe");
    std::wstring commandLine = L"\"" + exe + L"\"";
    for (const std::string& argument : arguments) commandLine += L" \"" + WideFromUtf8(argument) + L"\"";
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    if (!CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return nullptr;
    CloseHandle(info.hThread);
    return info.hProcess;
}

// Its exit code, or -1 when it has not ended within the timeout.
static int HelperWait(HANDLE process, int timeout)
{
    if (!process) return -1;
    DWORD code = (DWORD)-1;
    if (WaitForSingleObject(process, timeout) != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &code)) code = (DWORD)-1;
    CloseHandle(process);
    return (int)code;
}

class StorageTest : public ::testing::Test {
protected:
    TreeGuard Tree;
    std::string Source = Tree.Base + "source\\";
    std::string Target = Tree.Base + "target\\";
    std::vector<std::string> Names;  // the pairs' names, in the order the source lists them
    GuiProgram Program;
    HWND Main = nullptr;
    HWND Progress = nullptr;
    std::vector<BoxSeen> Boxes;  // the messages of the run, as answered
    DWORD Began = GetTickCount();

    void TearDown() override
    {
        ProgramEnd(&Program);
        // Thousands of files: gone through the plain calls before the guard removes what
        // is left.
        for (const std::string& folder : {Source, Target})
            for (const std::string& name : Names) DeleteFileW(WideFromUtf8(folder + name).c_str());
        printf("[ time     ] %s: %.1f s\n", ::testing::UnitTest::GetInstance()->current_test_info()->name(),
               (GetTickCount() - Began) / 1000.0);
    }

    // `count` identical pairs of a few bytes in two flat folders, made with the plain
    // calls since under Wine each file costs a round of the wine server.
    void PairsMake(int count)
    {
        FolderMake(Source);
        FolderMake(Target);
        for (int i = 0; i < count; ++i) {
            char name[32], content[32];
            snprintf(name, sizeof name, "f%04d.txt", i);
            snprintf(content, sizeof content, "pair %04d", i);
            for (const std::string& folder : {Source, Target}) {
                HANDLE file = CreateFileW(WideFromUtf8(folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
                ASSERT_NE(INVALID_HANDLE_VALUE, file) << folder << name;
                DWORD put = 0;
                BOOL written = WriteFile(file, content, (DWORD)strlen(content), &put, nullptr);
                CloseHandle(file);
                ASSERT_TRUE(written && put == strlen(content)) << folder << name;
            }
        }
        // The run pairs and logs in the source's listing order.
        WIN32_FIND_DATAW record;
        HANDLE listing = FindFirstFileW(WideFromUtf8(Source + "*").c_str(), &record);
        ASSERT_NE(INVALID_HANDLE_VALUE, listing);
        do {
            if (!(record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) Names.push_back(Utf8FromWide(record.cFileName));
        } while (FindNextFileW(listing, &record));
        FindClose(listing);
        ASSERT_EQ((size_t)count, Names.size());
    }

    static std::string ContentOf(const std::string& name) { return "pair " + name.substr(1, 4); }

    // Starts the program over the two folders, delete on, without subfolders and without
    // the empty-folder stage, and presses Run.
    void RunStart()
    {
        std::string image = ConfigImage();
        ConfigTextPut(&image, ConfigSourceOffset, Source);
        ConfigTextPut(&image, ConfigTargetOffset, Target);
        ConfigIntPut(&image, ConfigDeleteFilesOffset, 1);
        ConfigIntPut(&image, ConfigSearchSubfoldersOffset, 0);
        ConfigIntPut(&image, ConfigDeleteEmptyOffset, 0);
        FileMake(Tree.Base + "Config.dat", image);
        ASSERT_TRUE(ProgramStart(&Program, Tree.Base));
        Main = MainWindowWait(&Program);
        ASSERT_TRUE(Main) << "no main window";
        ItemClick(Main, IDC_RUN);
        Progress = ProgressWindowWait(&Program);
        ASSERT_TRUE(Progress) << "no progress window";
    }

    std::string Log() { return ItemTextGet(Progress, IDC_LOG); }

    // Answers every message as it comes until the run has ended (its button reads OK);
    // false when the run has not ended by the deadline.
    bool RunFinish()
    {
        DWORD start = GetTickCount();
        for (;;) {
            HWND box = nullptr;
            bool ended = false;
            int left = RunTimeout - (int)(GetTickCount() - start);
            if (left <= 0) return false;
            WaitFor(
                [&] {
                    box = MessageBoxFind(&Program);
                    ended = !box && ItemTextGet(Progress, IDC_PROGRESS_BUTTON) == "OK";
                    return box || ended;
                },
                left);
            if (ended) return true;
            if (!box) return false;
            BoxSeen seen;
            MessageBoxRead(box, &seen.Caption, &seen.Text);
            Boxes.push_back(seen);
            if (!MessageBoxAnswer(box)) return false;
        }
    }

    std::string LogHead()
    {
        return "■検索元の検索を開始します\r\n" + Source + "\r\n■検索先の検索を開始します\r\n" + Target +
               "\r\n■ファイルの比較及び削除を開始します\r\n";
    }

    // The numbered lines between the head and the release stage, which follow in
    // `*rest`; false when the log does not have that form.
    bool LogLinesRead(const std::string& log, std::vector<LogLine>* lines, std::string* rest)
    {
        std::string head = LogHead();
        if (log.compare(0, head.size(), head) != 0) return false;
        size_t at = head.size();
        const std::string colon = "：";
        while (at < log.size() && log.compare(at, 3, "■") != 0) {
            size_t end = log.find("\r\n", at);
            if (end == std::string::npos || end - at < 6 + 2 * colon.size()) return false;
            std::string line = log.substr(at, end - at);
            size_t tagEnd = line.find(colon, 6 + colon.size());
            if (line.compare(6, colon.size(), colon) != 0 || tagEnd == std::string::npos) return false;
            LogLine parsed;
            parsed.Number = atoi(line.substr(0, 6).c_str());
            parsed.Tag = line.substr(6 + colon.size(), tagEnd - 6 - colon.size());
            parsed.Name = line.substr(tagEnd + colon.size());
            lines->push_back(parsed);
            at = end + 2;
        }
        *rest = log.substr(at);
        return true;
    }

    // Whether the lines number the identical pairs one by one (an exception line carries
    // the count so far), name each pair at most once and follow the listing order.
    ::testing::AssertionResult LinesOrdered(const std::vector<LogLine>& lines)
    {
        int count = 0;
        size_t next = 0;
        for (const LogLine& line : lines) {
            if (line.Tag != "例外") ++count;
            if (line.Number != count)
                return ::testing::AssertionFailure() << line.Name << " numbered " << line.Number << " after " << count;
            while (next < Names.size() && Names[next] != line.Name) ++next;
            if (next == Names.size())
                return ::testing::AssertionFailure() << line.Name << " out of the listing order, or twice";
            ++next;
        }
        return ::testing::AssertionSuccess();
    }

    bool TargetExists(const std::string& name) { return PathExists(Target + name); }
};

// Six targets held open by another program sharing nothing cannot be compared; six held
// sharing reading only (as indexers and scanners hold files) compare identical but
// cannot be deleted. Each gives its message, answered as it comes; everything else goes.
TEST_F(StorageTest, FilesHeldByAnotherProgramAreReportedAndKeptWhileTheRestGo)
{
    PairsMake(60);
    // Held ones side by side as well as apart, at both ends of the list.
    std::map<std::string, std::string> held;
    for (int i : {0, 9, 10, 31, 44, 59}) held[Names[i]] = "none";
    for (int i : {1, 11, 20, 32, 45, 58}) held[Names[i]] = "read";
    std::string list;
    for (const auto& h : held) list += h.second + " " + Target + h.first + "\n";
    FileMake(Tree.Base + "held.txt", list);
    std::string ready = "TwinPurgerHeldReady" + std::to_string(GetCurrentProcessId());
    std::string release = "TwinPurgerHeldRelease" + std::to_string(GetCurrentProcessId());
    HANDLE readyEvent = CreateEventA(nullptr, TRUE, FALSE, ready.c_str());
    HANDLE releaseEvent = CreateEventA(nullptr, TRUE, FALSE, release.c_str());
    HANDLE holder = HelperStart({"hold", Tree.Base + "held.txt", ready, release});
    ASSERT_TRUE(holder) << "cannot start holder.exe";
    bool holding = WaitForSingleObject(readyEvent, GuiTimeout) == WAIT_OBJECT_0;
    struct Release {
        HANDLE Event, Ready, Holder;
        ~Release()
        {
            SetEvent(Event);
            HelperWait(Holder, GuiTimeout);
            CloseHandle(Event);
            CloseHandle(Ready);
        }
    } releaseAtEnd = {releaseEvent, readyEvent, holder};
    ASSERT_TRUE(holding) << "the holder did not open its files";

    RunStart();
    ASSERT_TRUE(RunFinish()) << "the run did not finish; its log: " << Log();

    std::string expectedLog = LogHead();
    std::vector<BoxSeen> expectedBoxes;
    std::string expectedTrace;
    int count = 0;
    for (const std::string& name : Names) {
        auto h = held.find(name);
        if (h == held.end()) {
            expectedLog += LineOf(++count, "削除", name);
        } else if (h->second == "none") {
            expectedLog += LineOf(count, "例外", name);
            expectedBoxes.push_back({"■FileCompare", CompareText + Target + name});
        } else {
            expectedLog += LineOf(++count, "削除失敗", name);
            expectedBoxes.push_back({"■Delete", LockedText + Target + name});
        }
    }
    expectedLog += "■使用したメモリーを解放します。\r\n■処理が終了しました\r\n";
    for (const BoxSeen& box : expectedBoxes) expectedTrace += box.Caption + " : " + box.Text + "\n";
    EXPECT_EQ(expectedLog, Log());
    EXPECT_EQ(expectedBoxes, Boxes);
    EXPECT_EQ(expectedTrace, TraceGet(&Program));
    for (const std::string& name : Names) {
        EXPECT_EQ(held.count(name) != 0, TargetExists(name)) << name;
        EXPECT_EQ(ContentOf(name), FileContent(Source + name)) << name;
    }
}
