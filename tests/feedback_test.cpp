// The feedback channel: message limits, the trace, titles and the cancel flag.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "../feedback/feedback.h"
#include "../platform/fs.h"
#include "../platform/utf.h"
#include "display_double.h"

struct Feedback : ::testing::Test {
    void SetUp() override
    {
        DoubleReset();
        CancelRequested = 0;
    }
};

TEST_F(Feedback, MessageWithoutCaptionReadsErrorAndIsTraced)
{
    for (const char* caption : {(const char*)nullptr, ""}) {
        DoubleReset();
        EXPECT_EQ(0, MessageShow(caption, "%s %d", "text", 7));
        ASSERT_EQ(1u, DoubleTexts(ShowMessage).size());
        EXPECT_EQ("Error\ntext 7", DoubleTexts(ShowMessage)[0]);
        EXPECT_EQ("Error : text 7\n", DoubleTrace());
    }
}

TEST_F(Feedback, TextsHoldALongPathAndLongerOnesAreCutAtACharacter)
{
    // A path at the long-path limit with its words is shown whole.
    std::string path(LongPathSize - 1, 'p');
    MessageShow("■Test", "フォルダに障害があります。\n%s\n", path.c_str());
    LogWrite("削除：%s\r\n", path.c_str());
    EXPECT_EQ((std::vector<std::string>{"■Test\nフォルダに障害があります。\n" + path + "\n"}), DoubleTexts(ShowMessage));
    EXPECT_EQ("■Test : フォルダに障害があります。\n" + path + "\n\n", DoubleTrace());
    EXPECT_EQ((std::vector<std::string>{"削除：" + path + "\r\n"}), DoubleTexts(ShowLog));

    // Beyond its limit a text is cut, never inside a character: what is shown is a
    // start of it and is valid UTF-8, as the windows need.
    DoubleReset();
    std::string huge;
    while (huge.size() < 2 * (size_t)LongPathSize) huge += "表a";
    MessageShow("■Test", "%s", huge.c_str());
    LogWrite("%s", huge.c_str());
    ASSERT_EQ(1u, DoubleTexts(ShowMessage).size());
    ASSERT_EQ(1u, DoubleTexts(ShowLog).size());
    for (const std::string& shown : {DoubleTexts(ShowMessage)[0].substr(strlen("■Test\n")), DoubleTexts(ShowLog)[0]}) {
        EXPECT_LT(shown.size(), huge.size());
        EXPECT_GT(shown.size(), (size_t)LongPathSize);
        EXPECT_EQ(0u, huge.find(shown));
        EXPECT_GE(Utf16LengthGet(shown.c_str()), 0);
    }
}

TEST_F(Feedback, TitlesCarryTheCounts)
{
    SourceTitleSet(0);
    TargetTitleSet(120, 25);
    EXPECT_EQ((std::vector<std::string>{"同一ファイル：検索　元 0 ファイル",
                                        "同一ファイル：検索 元 120 － 先 25ファイル"}),
              DoubleTexts(ShowTitle));
    // Two counts of seven digits fit; larger ones are cut at the end of a character,
    // never written past the title's 72 bytes.
    TargetTitleSet(9999999, 9999999);
    ASSERT_EQ(3u, DoubleTexts(ShowTitle).size());
    EXPECT_EQ("同一ファイル：検索 元 9999999 － 先 9999999ファイル", DoubleTexts(ShowTitle)[2]);
    TargetTitleSet(2000000000, 2000000000);
    std::vector<std::string> titles = DoubleTexts(ShowTitle);
    ASSERT_EQ(4u, titles.size());
    EXPECT_EQ("同一ファイル：検索 元 2000000000 － 先 2000000000ファイ", titles[3]);
}

TEST_F(Feedback, CancelPressedDuringAPumpIsReturnedBySameCall)
{
    DoubleCancelAt(ShowTotalBar, 2);
    EXPECT_EQ(0, TotalProgressSet(1000));
    EXPECT_EQ(1, TotalProgressSet(5000));
    EXPECT_EQ(1, FileProgressSet(0));
    EXPECT_EQ(1, SourceTitleSet(3));
    EXPECT_EQ((std::vector<int>{1000, 5000}), DoubleValues(ShowTotalBar));
}

// The pass's numbered lines are composed without the formatter; every one must read as
// the formatted line would, down to the cut of a text past the limit.
TEST_F(Feedback, NumberedLinesOfThePassReadAsTheFormattedLines)
{
    // Past the limit: plain bytes, and characters of three bytes after offsets of 0 to 2,
    // so that the cut falls inside a character in some of them.
    std::string longName(LongPathSize + 2048, 'x');
    std::string characters;
    while (characters.size() < 2 * (size_t)LongPathSize) characters += "表";
    struct Case {
        int Number;
        const char* Tag;
        std::string Folder, Name;
    } cases[] = {
        {0, "例外", "", "a.txt"},
        {7, "同一", "sub\\", "b.bin"},
        {123456, "削除", "x\\y\\", "c"},
        {1234567, "削除失敗", "", "d"},
        {-42, "例外", "", ""},
        {9, "同一", "dir\\", longName},
        {10, "同一", "", characters},
        {11, "同一", "a", characters},
        {12, "同一", "ab", characters},
    };
    for (const Case& c : cases) {
        DoubleReset();
        LogWrite("%6d：%s：%s%s\r\n", c.Number, c.Tag, c.Folder.c_str(), c.Name.c_str());
        LogPairWrite(c.Number, c.Tag, c.Folder.c_str(), c.Name.c_str());
        std::vector<std::string> shown = DoubleTexts(ShowLog);
        ASSERT_EQ(2u, shown.size());
        EXPECT_EQ(shown[0], shown[1]) << c.Number;
    }
}
