// File comparison: outcomes, the progress it reports, what it reads and that it closes
// what it opens, over real files watched through the file-system table.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../engine/compare.h"
#include "../feedback/feedback.h"
#include "../platform/fs.h"
#include "display_double.h"
#include "testtree.h"

// What the comparison does with the files, seen from below.
static std::map<FsFile, std::string> OpenFiles;
static std::vector<std::string> Opened;
static std::map<std::string, uint64_t> BytesRead;

static FsFile WatchedReadOpen(FsFolder folder, const char* path)
{
    FsFile file = FsSystem.ReadOpen(folder, path);
    // Recorded before the result is looked at, so a failed open counts as an attempt: the rows
    // with a missing file expect its name in the list.
    Opened.push_back(path);
    if (file != FsNoFile) OpenFiles[file] = path;
    return file;
}

static int WatchedRead(FsFile file, void* buffer, uint32_t count, uint32_t* done)
{
    int ok = FsSystem.Read(file, buffer, count, done);
    // Adds what was delivered, not what was asked for, under the path the handle was opened with.
    BytesRead[OpenFiles[file]] += *done;
    return ok;
}

static void WatchedClose(FsFile file)
{
    // Forgotten before the real close, because a closed handle's value may be given out again.
    // Whatever is left in the map after a comparison is a file it did not close.
    OpenFiles.erase(file);
    FsSystem.Close(file);
}

static std::vector<int> Reports;
static int StopAtReport = 0;  // 0: never; n: return 1 from the n-th report on (the first is 0)
// Passed to FileCompare as its progress callback; a nonzero return asks it to stop. With
// StopAtReport at 2, the opening 0 returns 0 and the next report returns 1.
static int ReportRecord(int value)
{
    Reports.push_back(value);
    return StopAtReport && (int)Reports.size() >= StopAtReport;
}

// Puts the watching functions into the file-system table before each test and restores the whole
// table afterwards, so a test may replace further entries without undoing them.
struct Compare : ::testing::Test {
    TreeGuard Tree;
    void SetUp() override
    {
        DoubleReset();
        CancelRequested = 0;
        Fs.ReadOpen = WatchedReadOpen;
        Fs.Read = WatchedRead;
        Fs.Close = WatchedClose;
    }
    void TearDown() override { Fs = FsSystem; }
};

static std::string Pattern(size_t size)
{
    std::string s(size, '\0');
    // The product alone would repeat every 256 bytes. The added term moves each 4096-byte block on
    // by one: byte 0 is 0, byte 4096 is 1. Neighbouring blocks therefore differ, and data compared
    // at the wrong offset shows.
    for (size_t i = 0; i < size; ++i) s[i] = (char)(i * 131 + (i >> 12));
    return s;
}

static std::string Flipped(std::string s, size_t at)
{
    // XOR with a nonzero value changes the byte whatever it was. The string comes by value, so the
    // caller's copy stays intact; the position must lie inside it.
    s[at] = (char)(s[at] ^ 0x5A);
    return s;
}

// Each row runs one comparison and checks result, verdict, progress, opens, reads and closes
// together. Progress is in ten-thousandths, rounded down, after each 4 MiB: of 10 MiB that gives
// 4000, 8000, 10000. Files of different sizes are told apart without reading a byte.
TEST_F(Compare, OutcomesProgressAndReading)
{
    const size_t MiB = 1024 * 1024;
    const std::string b = Tree.Base;
    FileMake(b + "empty.a", "");
    FileMake(b + "empty.b", "");
    FileMake(b + "one", "x");
    FileMake(b + "two", "xy");
    FileMake(b + "4m.a", Pattern(4 * MiB));
    FileMake(b + "4m.b", Pattern(4 * MiB));
    // One byte more than 4 MiB forces a second, one-byte read. A difference at byte 0 must end the
    // comparison after the first 4 MiB, while one in the last byte is found only by the second
    // read.
    std::string p4p1 = Pattern(4 * MiB + 1);
    FileMake(b + "4m1.a", p4p1);
    FileMake(b + "4m1.b", p4p1);
    FileMake(b + "4m1.first", Flipped(p4p1, 0));
    FileMake(b + "4m1.last", Flipped(p4p1, p4p1.size() - 1));
    FileMake(b + "10m.a", Pattern(10 * MiB));
    FileMake(b + "10m.b", Pattern(10 * MiB));

    const uint64_t all4p1 = 4 * MiB + 1;
    struct Case {
        const char* Source;
        const char* Target;
        // The value for StopAtReport. The row that stops at 2 still expects result 1 and verdict
        // 1, after only 4 MiB of 10 were read.
        int Stop;
        int Result;
        // A negative value marks a row whose comparison fails, and the verdict is then not
        // checked.
        int Same;
        std::vector<int> Reports;
        uint64_t Read;  // bytes read from each file
        std::vector<const char*> Opened;
        const char* Failed;  // the file the failure message names
    } cases[] = {
        {"empty.a", "empty.b", 0, 1, 1, {0}, 0, {"empty.a", "empty.b"}, ""},
        {"one", "two", 0, 1, 0, {0}, 0, {"one", "two"}, ""},
        {"4m.a", "4m.b", 0, 1, 1, {0, 10000}, 4 * MiB, {"4m.a", "4m.b"}, ""},
        {"4m1.a", "4m1.b", 0, 1, 1, {0, 9999, 10000}, all4p1, {"4m1.a", "4m1.b"}, ""},
        {"10m.a", "10m.b", 0, 1, 1, {0, 4000, 8000, 10000}, 10 * MiB, {"10m.a", "10m.b"}, ""},
        {"4m1.a", "4m1.first", 0, 1, 0, {0, 9999}, 4 * MiB, {"4m1.a", "4m1.first"}, ""},
        {"4m1.a", "4m1.last", 0, 1, 0, {0, 9999, 10000}, all4p1, {"4m1.a", "4m1.last"}, ""},
        {"10m.a", "10m.b", 2, 1, 1, {0, 4000}, 4 * MiB, {"10m.a", "10m.b"}, ""},
        {"missing", "4m.b", 0, 0, -1, {0}, 0, {"missing"}, "missing"},
        {"4m.a", "missing", 0, 0, -1, {0}, 0, {"4m.a", "missing"}, "missing"},
    };
    const std::string failure = "■FileCompare\nファイルの比較処理で不具合が発生しました。\n\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Source) + " / " + c.Target);
        DoubleReset();
        Reports.clear();
        Opened.clear();
        BytesRead.clear();
        // Set anew for each row; the last row leaves it at 0, so no later test is stopped by it.
        StopAtReport = c.Stop;
        std::string source = b + c.Source, target = b + c.Target;
        // Neither 0 nor 1, so a verdict that was never written cannot pass for a real one.
        int same = -7;
        EXPECT_EQ(c.Result, FileCompare(source.c_str(), target.c_str(), ReportRecord, &same));
        if (c.Same >= 0) {
            EXPECT_EQ(c.Same, same);
        }
        EXPECT_EQ(c.Reports, Reports);
        std::vector<std::string> opened;
        for (const char* name : c.Opened) opened.push_back(b + name);
        EXPECT_EQ(opened, Opened);
        // A path that was never read has no entry, and indexing the map then gives 0, which the
        // rows for empty, unequal and missing files expect.
        EXPECT_EQ(c.Read, BytesRead[source]);
        EXPECT_EQ(c.Read, BytesRead[target]);
        EXPECT_TRUE(OpenFiles.empty()) << "a file was left open";
        if (c.Result) {
            EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
        } else {
            EXPECT_EQ((std::vector<std::string>{failure + b + c.Failed}), DoubleTexts(ShowMessage));
        }
    }
}

// A file that shrinks after its size was taken: its read delivers a byte less than
// asked and says it succeeded.
static std::string ShrunkPath;
static int ReadOfTheShrunkFile(FsFile file, void* buffer, uint32_t count, uint32_t* done)
{
    int ok = FsSystem.Read(file, buffer, count, done);
    // Only the chosen path is affected: a read that delivered 5000 bytes reports 4999 and still
    // returns success.
    if (OpenFiles[file] == ShrunkPath && *done > 0) --*done;
    return ok;
}

TEST_F(Compare, AReadThatComesUpShortOnEitherSideIsAFailure)
{
    const std::string a = Tree.Base + "a", b = Tree.Base + "b";
    FileMake(a, Pattern(5000));
    FileMake(b, Pattern(5000));
    // Replaces only the read. Opens and closes stay watched, which the lookup by handle in the
    // replacement depends on.
    Fs.Read = ReadOfTheShrunkFile;
    for (const std::string& shrunk : {a, b}) {
        SCOPED_TRACE(shrunk);
        DoubleReset();
        ShrunkPath = shrunk;
        // Both files hold the same bytes, so nothing but the short count can make the comparison
        // fail.
        int same = 0;
        EXPECT_EQ(0, FileCompare(a.c_str(), b.c_str(), ReportRecord, &same));
        // The message names the side that came up short.
        EXPECT_EQ((std::vector<std::string>{"■FileCompare\nファイルの比較処理で不具合が発生しました。\n\n" + shrunk}),
                  DoubleTexts(ShowMessage));
        EXPECT_TRUE(OpenFiles.empty()) << "a file was left open";
    }
}
