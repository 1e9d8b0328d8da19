// Runs over files that other programs use at the same time, through the real program:
// files another program holds open, a program that rewrites the targets while the run
// deletes them, and a cancel in the middle of the deletions. What counts is what the
// user sees (messages, log) and what is left on disk, whatever the program does ahead
// of the pair it shows.
#include <gtest/gtest.h>

#include <stdio.h>

#include <map>
#include <set>

#include "../runlog.h"
#include "../testtree.h"
#include "../../ui/resources/resource.h"
#include "guikit.h"
#include "programopen.h"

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

// Whether two texts of lines agree; else the first line in which they differ, as text.
static ::testing::AssertionResult LinesAgree(const std::string& expected, const std::string& actual)
{
    if (expected == actual) return ::testing::AssertionSuccess();
    size_t at = 0;
    int line = 1;
    for (;;) {
        size_t expectedEnd = expected.find('\n', at);
        size_t actualEnd = actual.find('\n', at);
        std::string e = expected.substr(at, expectedEnd == std::string::npos ? std::string::npos : expectedEnd - at);
        std::string a = actual.substr(at, actualEnd == std::string::npos ? std::string::npos : actualEnd - at);
        if (e != a || expectedEnd == std::string::npos || actualEnd == std::string::npos)
            return ::testing::AssertionFailure() << "line " << line << " reads\n  " << a << "\ninstead of\n  " << e
                                                 << "\nin\n" << actual;
        at = expectedEnd + 1;
        ++line;
    }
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

class StorageTest : public ProgramTest {
protected:
    std::string Source = Tree.Base + "source\\";
    std::string Target = Tree.Base + "target\\";
    std::vector<std::string> Names;  // the pairs' relative paths, in the order the run meets them
    std::map<std::string, std::string> Contents;  // the bytes of each pair
    HWND Progress = nullptr;
    std::vector<BoxSeen> Boxes;  // the messages of the run, as answered
    // When the test began, when its files were made and when its run ended, for the
    // times it prints.
    DWORD Began = GetTickCount();
    DWORD Made = 0;
    DWORD RunEnded = 0;

    void TearDown() override
    {
        ProgramTest::TearDown();
        // Thousands of files: gone through the plain calls before the guard removes what
        // is left.
        for (const std::string& root : {Source, Target})
            for (const std::string& name : Names) DeleteFileW(WideFromUtf8(root + name).c_str());
        DWORD now = GetTickCount();
        if (!Made) Made = now;
        if (!RunEnded) RunEnded = now;
        printf("[ time     ] files made in %.1f s, run to OK %.1f s, cleared in %.1f s\n", (Made - Began) / 1000.0,
               (RunEnded - Made) / 1000.0, (now - RunEnded) / 1000.0);
    }

    // `count` identical pairs of a few bytes, made with the plain calls. A hundred to a
    // folder: under Wine a new file costs more the more its folder holds (the name is
    // looked for in every letter case first), and 4,000 in one folder take 5 s.
    void PairsMake(int count)
    {
        FolderMake(Source);
        FolderMake(Target);
        for (int i = 0; i < count; ++i) {
            char folder[16], name[32], content[32];
            snprintf(folder, sizeof folder, "d%02d\\", i / 100);
            snprintf(name, sizeof name, "%sf%04d.txt", folder, i);
            snprintf(content, sizeof content, "pair %04d", i);
            for (const std::string& root : {Source, Target}) {
                if (i % 100 == 0) CreateDirectoryW(WideFromUtf8(root + folder).c_str(), nullptr);
                HANDLE file = CreateFileW(WideFromUtf8(root + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
                ASSERT_NE(INVALID_HANDLE_VALUE, file) << root << name;
                DWORD put = 0;
                BOOL written = WriteFile(file, content, (DWORD)strlen(content), &put, nullptr);
                CloseHandle(file);
                ASSERT_TRUE(written && put == strlen(content)) << root << name;
            }
            Contents[name] = content;
        }
        // The run pairs and logs in the order of its walk of the source: a folder's files
        // in listing order, then its subfolders in listing order.
        for (const std::string& folder : Listed(Source, true))
            for (const std::string& name : Listed(Source + folder + "\\", false)) Names.push_back(folder + "\\" + name);
        ASSERT_EQ((size_t)count, Names.size());
        Made = GetTickCount();
    }

    // The names of a folder's subfolders or files, in the order the system lists them.
    static std::vector<std::string> Listed(const std::string& folder, bool folders)
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAW record;
        HANDLE listing = FindFirstFileW(WideFromUtf8(folder + "*").c_str(), &record);
        if (listing == INVALID_HANDLE_VALUE) return names;
        do {
            std::string name = Utf8FromWide(record.cFileName);
            if (name != "." && name != ".." && ((record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folders)
                names.push_back(name);
        } while (FindNextFileW(listing, &record));
        FindClose(listing);
        return names;
    }

    // Starts the program over the two roots, delete on, subfolders searched, without the
    // empty-folder stage, and presses Run.
    void RunStart()
    {
        ASSERT_TRUE(ProgramOpen(&Program, Tree.Base, ConfigPairImage(Source, Target, 1, 1, 0), &Main));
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
            if (ended) {
                RunEnded = GetTickCount();
                return true;
            }
            if (!box) return false;
            BoxSeen seen;
            MessageBoxRead(box, &seen.Caption, &seen.Text);
            Boxes.push_back(seen);
            if (!MessageBoxAnswer(box)) return false;
        }
    }

    std::string LogHead()
    {
        return SourceSearchText(Source) + TargetSearchText(Target) + PassText;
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
    ASSERT_NO_FATAL_FAILURE(PairsMake(60));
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

    ASSERT_NO_FATAL_FAILURE(RunStart());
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
    expectedLog += std::string(ReleaseText) + EndText;
    for (const BoxSeen& box : expectedBoxes) expectedTrace += box.Caption + " : " + box.Text + "\n";
    EXPECT_TRUE(LinesAgree(expectedLog, Log()));
    EXPECT_EQ(expectedBoxes, Boxes);
    EXPECT_TRUE(LinesAgree(expectedTrace, TraceGet(&Program)));
    for (const std::string& name : Names) {
        EXPECT_EQ(held.count(name) != 0, TargetExists(name)) << name;
        EXPECT_EQ(Contents[name], FileContent(Source + name)) << name;
    }
}

// Another program rewrites the targets one after the other, from the last while the
// run deletes from the first, so that the two meet among the pairs the run is comparing
// ahead. Whatever it managed to change is no longer a duplicate and must stay.
TEST_F(StorageTest, FilesAnotherProgramRewritesDuringTheRunAreKept)
{
    ASSERT_NO_FATAL_FAILURE(PairsMake(2400));
    std::string list;
    for (size_t i = Names.size(); i-- > 0;) list += Target + Names[i] + "\n";
    FileMake(Tree.Base + "rewrite.txt", list);

    ASSERT_NO_FATAL_FAILURE(RunStart());
    ASSERT_TRUE(WaitFor([&] { return Log().find("■ファイルの比較及び削除を開始します") != std::string::npos; }, RunTimeout))
        << "the comparisons did not begin; the log: " << Log();
    HANDLE rewriter = HelperStart({"rewrite", Tree.Base + "rewrite.txt", Tree.Base + "rewritten.txt"});
    ASSERT_TRUE(rewriter) << "cannot start holder.exe";
    bool finished = RunFinish();
    int rewriterCode = HelperWait(rewriter, RunTimeout);
    ASSERT_TRUE(finished) << "the run did not finish; its log: " << Log();
    ASSERT_EQ(0, rewriterCode);

    // What the other program changed, with the bytes it left.
    std::map<std::string, std::string> changed;
    std::string summary;
    {
        std::string report = FileContent(Tree.Base + "rewritten.txt");
        size_t at = 0;
        while (at < report.size()) {
            size_t end = report.find('\n', at);
            ASSERT_NE(std::string::npos, end) << report;
            std::string line = report.substr(at, end - at);
            size_t tab = line.find('\t');
            if (tab == std::string::npos) {
                summary = line;
            } else {
                ASSERT_EQ(0u, line.compare(0, Target.size(), Target)) << line;
                changed[line.substr(Target.size(), tab - Target.size())] = line.substr(tab + 1);
            }
            at = end + 1;
        }
    }
    printf("[ rewrite  ] %s\n", summary.c_str());

    std::string log = Log();
    std::vector<LogLine> lines;
    std::string rest;
    ASSERT_TRUE(LogLinesRead(log, &lines, &rest)) << log;
    EXPECT_TRUE(LinesAgree(std::string(ReleaseText) + EndText, rest));
    EXPECT_TRUE(LinesOrdered(lines)) << log;

    // The two overlapped: the run deleted before they met, the other program changed
    // files the run had not reached.
    int deleted = 0;
    for (const LogLine& line : lines) deleted += line.Tag == "削除";
    EXPECT_GT(deleted, 0) << summary;
    EXPECT_GT(changed.size(), 0u) << summary;

    for (const auto& c : changed) EXPECT_EQ(c.second, FileContent(Target + c.first)) << c.first << " changed";
    // Every pair is logged or was changed; a deletion logged is a file gone, and each
    // other outcome has its message.
    std::set<std::string> logged;
    std::vector<BoxSeen> expectedBoxes;
    for (const LogLine& line : lines) {
        logged.insert(line.Name);
        if (line.Tag == "削除") {
            EXPECT_FALSE(TargetExists(line.Name)) << line.Name << " logged as deleted";
            EXPECT_EQ(0u, changed.count(line.Name)) << line.Name << " changed, and logged as deleted";
        } else if (line.Tag == "例外") {
            expectedBoxes.push_back({"■FileCompare", CompareText + Target + line.Name});
        } else if (line.Tag == "削除失敗") {
            expectedBoxes.push_back({"■Delete", LockedText + Target + line.Name});
        } else {
            ADD_FAILURE() << line.Name << " logged as " << line.Tag;
        }
    }
    EXPECT_EQ(expectedBoxes, Boxes);
    for (const std::string& name : Names) {
        EXPECT_TRUE(logged.count(name) || changed.count(name)) << name << " neither logged nor changed";
        EXPECT_EQ(Contents[name], FileContent(Source + name)) << name;
    }
}

// A cancel in the middle of the deletions: the pairs compared ahead of the last one
// shown are dropped, not deleted.
TEST_F(StorageTest, ACancelAmongTheDeletionsLeavesExactlyTheFilesNotLoggedAsDeleted)
{
    ASSERT_NO_FATAL_FAILURE(PairsMake(3000));
    ASSERT_NO_FATAL_FAILURE(RunStart());
    ASSERT_TRUE(WaitFor([&] { return Log().find("：削除：") != std::string::npos; }, RunTimeout))
        << "no deletion logged; the log: " << Log();
    ItemClick(Progress, IDC_PROGRESS_BUTTON);
    ASSERT_TRUE(RunFinish()) << "the run did not finish; its log: " << Log();

    std::string log = Log();
    std::vector<LogLine> lines;
    std::string rest;
    ASSERT_TRUE(LogLinesRead(log, &lines, &rest)) << log;
    EXPECT_TRUE(LinesAgree(std::string(ReleaseText) + CancelText, rest));
    EXPECT_EQ(std::vector<BoxSeen>(), Boxes);
    // The first pairs of the list, each deleted, and not all of them.
    ASSERT_GT(lines.size(), 0u);
    ASSERT_LT(lines.size(), Names.size()) << "the run ended before the cancel";
    printf("[ cancel   ] after %d of %d pairs\n", (int)lines.size(), (int)Names.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(LinesAgree(LineOf((int)i + 1, "削除", Names[i]),
                               LineOf(lines[i].Number, lines[i].Tag, lines[i].Name)));
    for (size_t i = 0; i < Names.size(); ++i) {
        EXPECT_EQ(i >= lines.size(), TargetExists(Names[i])) << Names[i];
        EXPECT_TRUE(PathExists(Source + Names[i])) << Names[i];
    }
}
