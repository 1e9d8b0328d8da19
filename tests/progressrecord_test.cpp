// The progress record between a run's thread and its display's thread: the log it
// hands over in one piece must give the log the texts give one by one, the other parts
// their last values, and nothing may be lost or torn while both threads work.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <thread>
#include <vector>

#include "../feedback/progressrecord.h"

// The log control as the display drives it: a text goes in at the start of the last
// line, the line after the last CR LF.
static void ControlInsert(std::string* control, const std::string& text)
{
    size_t lineBreak = control->rfind("\r\n");
    control->insert(lineBreak == std::string::npos ? 0 : lineBreak + 2, text);
}

struct ProgressRecord : ::testing::Test {
    void SetUp() override { RecordOpen(); }
    void TearDown() override { RecordClose(); }
};

TEST_F(ProgressRecord, JoinedLogGivesTheLogOfItsTextsOneByOne)
{
    // The run's texts end with a line break; a text without one leaves a partial last
    // line, ahead of which the next text goes. Takes fall after the texts marked.
    const struct {
        const char* Case;
        std::vector<std::string> Texts;
        std::vector<int> TakeAfter;  // indexes of the texts after which the display takes
    } cases[] = {
        {"whole lines", {"■検索元の検索を開始します\r\nC:\\元ソ\\\r\n", "     1：同一：a.txt\r\n", "b\r\n"}, {2}},
        {"a partial line, then lines", {"partial", "next\r\n", "last\r\n"}, {2}},
        {"lines around partial ones", {"x\r\n", "p1", "p2", "y\r\n", "z"}, {4}},
        {"breaks inside texts", {"two\r\nlines\r\n", "mid\r\ntail", "end\r\n"}, {2}},
        {"a take inside a partial line", {"a\r\n", "p1", "p2\r\n", "p3"}, {1, 3}},
        {"a take after every text", {"p1", "a\r\n", "p2", "b\r\n"}, {0, 1, 2, 3}},
        {"a lone LF is no line break", {"a\n", "b\r\n"}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        RecordOpen();
        // The control before the run already holds a partial line of its own.
        std::string oneByOne = "before\r\nheld";
        std::string joined = oneByOne;
        RecordChanges changes;
        for (size_t i = 0; i < c.Texts.size(); ++i) {
            ControlInsert(&oneByOne, c.Texts[i]);
            RecordLogAppend(c.Texts[i].c_str());
            bool take = false;
            for (int t : c.TakeAfter) take = take || t == (int)i;
            if (!take) continue;
            ASSERT_EQ(RecordLog, RecordTake(&changes) & RecordLog);
            ControlInsert(&joined, changes.Log);
            EXPECT_EQ(oneByOne, joined) << "after text " << i;
        }
        EXPECT_EQ(0, RecordTake(&changes));
    }
}

TEST_F(ProgressRecord, EachPartReportsItsLastValueOnceAndOnlyWhenWritten)
{
    RecordChanges changes;
    EXPECT_EQ(0, RecordTake(&changes));

    // An empty status is a change too: the status line reads "Static" until it is set.
    RecordStatusSet("");
    EXPECT_EQ(RecordStatus, RecordTake(&changes));
    EXPECT_EQ("", changes.Status);

    RecordStatusSet(" checking : a.txt");
    RecordStatusSet(" checking : b.txt");
    RecordTotalBarSet(100);
    RecordTotalBarSet(0);
    RecordFileBarSet(10000);
    RecordTitleSet("同一ファイル：検索　元 0 ファイル");
    RecordTitleSet("同一ファイル：検索　元 7 ファイル");
    EXPECT_EQ(RecordStatus | RecordTotalBar | RecordFileBar | RecordTitle, RecordTake(&changes));
    EXPECT_EQ(" checking : b.txt", changes.Status);
    EXPECT_EQ(0, changes.TotalBar);
    EXPECT_EQ(10000, changes.FileBar);
    EXPECT_EQ("同一ファイル：検索　元 7 ファイル", changes.Title);
    EXPECT_EQ("", changes.Log);
    EXPECT_EQ(0, RecordTake(&changes));

    RecordFileBarSet(5000);
    EXPECT_EQ(RecordFileBar, RecordTake(&changes));
    EXPECT_EQ(5000, changes.FileBar);
}

TEST_F(ProgressRecord, NothingIsKeptWhileNoDisplayShowsIt)
{
    RecordChanges changes;
    RecordLogAppend("shown by no one\r\n");
    RecordTitleSet("title");
    RecordClose();
    EXPECT_EQ(0, RecordTake(&changes));
    // Written while closed: dropped, and a new window starts from nothing.
    RecordLogAppend("dropped\r\n");
    RecordTotalBarSet(42);
    RecordOpen();
    EXPECT_EQ(0, RecordTake(&changes));
    RecordLogAppend("kept\r\n");
    ASSERT_EQ(RecordLog, RecordTake(&changes));
    EXPECT_EQ("kept\r\n", changes.Log);
}

// A run without a window writes to the closed record from its start to its end: not
// one write may stay in it, or a long run piles its whole log up in memory. A take
// while the record is still closed sees what it holds.
TEST_F(ProgressRecord, AClosedRecordHoldsNoWriteUntilItIsOpened)
{
    struct Write {
        const char* What;
        void (*Make)();
    } writes[] = {
        {"log", [] { RecordLogAppend("shown by no one\r\n"); }},
        {"status", [] { RecordStatusSet("status"); }},
        {"total bar", [] { RecordTotalBarSet(42); }},
        {"file bar", [] { RecordFileBarSet(42); }},
        {"title", [] { RecordTitleSet("title"); }},
    };
    for (const Write& write : writes) {
        RecordClose();
        write.Make();
        write.Make();
        RecordChanges changes;
        changes.Log = "left from before";
        EXPECT_EQ(0, RecordTake(&changes)) << write.What;
        EXPECT_EQ("", changes.Log) << write.What;
        EXPECT_EQ("", changes.Status) << write.What;
        EXPECT_EQ("", changes.Title) << write.What;
        EXPECT_EQ(0, changes.TotalBar) << write.What;
        EXPECT_EQ(0, changes.FileBar) << write.What;
    }
}

TEST_F(ProgressRecord, ATakerBesideTheWriterLosesAndTearsNothing)
{
    const int count = 20000;
    std::thread writer([count] {
        char text[64];
        for (int i = 1; i <= count; ++i) {
            snprintf(text, sizeof text, "%6d：同一：folder%03d\\file%05d.bin\r\n", i, i / 25, i);
            RecordLogAppend(text);
            snprintf(text, sizeof text, " checking : file%05d.bin", i);
            RecordStatusSet(text);
            RecordTotalBarSet(i);
            RecordFileBarSet(i);
            snprintf(text, sizeof text, "同一ファイル：検索　元 %d ファイル", i);
            RecordTitleSet(text);
        }
    });

    std::string log;
    int lastBar = 0;
    int torn = 0;
    int backwards = 0;
    RecordChanges changes;
    auto take = [&] {
        int parts = RecordTake(&changes);
        if (parts & RecordLog) log += changes.Log;
        if (parts & RecordTotalBar) {
            if (changes.TotalBar < lastBar) ++backwards;
            lastBar = changes.TotalBar;
            // The parts of one take come from one moment between two writes: the writer
            // sets the overall bar, the per-file bar and the title of one number in turn.
            int n = changes.TotalBar;
            char now[64], before[64];
            snprintf(now, sizeof now, "同一ファイル：検索　元 %d ファイル", n);
            // Before the first number the record holds no title at all.
            if (n > 1) snprintf(before, sizeof before, "同一ファイル：検索　元 %d ファイル", n - 1);
            else before[0] = 0;
            if ((changes.FileBar != n && changes.FileBar != n - 1) || (changes.Title != now && changes.Title != before))
                ++torn;
        }
    };
    while (lastBar < count) {
        take();
        std::this_thread::yield();
    }
    writer.join();
    take();

    std::string expected;
    char text[64];
    for (int i = 1; i <= count; ++i) {
        snprintf(text, sizeof text, "%6d：同一：folder%03d\\file%05d.bin\r\n", i, i / 25, i);
        expected += text;
    }
    EXPECT_EQ(expected, log);
    EXPECT_EQ(count, lastBar);
    EXPECT_EQ(0, backwards);
    EXPECT_EQ(0, torn);
    EXPECT_EQ(" checking : file20000.bin", changes.Status);
    EXPECT_EQ("同一ファイル：検索　元 20000 ファイル", changes.Title);
}
