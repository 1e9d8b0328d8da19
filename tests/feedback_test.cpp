// The feedback channel: message limits, the trace, titles and the cancel flag.
#include <gtest/gtest.h>

#include <string>

#include "../feedback/feedback.h"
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

TEST_F(Feedback, LongTextsAreCutAtTheirLimits)
{
    std::string long600(600, 'm');
    MessageShow("■Test", "%s", long600.c_str());
    EXPECT_EQ((std::vector<std::string>{"■Test\n" + std::string(518, 'm')}), DoubleTexts(ShowMessage));
    EXPECT_EQ("■Test : " + std::string(518, 'm') + "\n", DoubleTrace());

    std::string long700(700, 'l');
    LogWrite("%s\r\n", long700.c_str());
    EXPECT_EQ((std::vector<std::string>{std::string(618, 'l')}), DoubleTexts(ShowLog));
}

TEST_F(Feedback, TitlesCarryTheCounts)
{
    SourceTitleSet(0);
    TargetTitleSet(120, 25);
    EXPECT_EQ((std::vector<std::string>{"同一ファイル：検索　元 0 ファイル",
                                        "同一ファイル：検索 元 120 － 先 25ファイル"}),
              DoubleTexts(ShowTitle));
    // Counts that do not fit the title are cut, never written past it.
    TargetTitleSet(2000000000, 2000000000);
    std::vector<std::string> titles = DoubleTexts(ShowTitle);
    ASSERT_EQ(3u, titles.size());
#ifdef _WIN32
    EXPECT_EQ(51u, titles[2].size());
#else
    EXPECT_EQ(71u, titles[2].size());
#endif
    EXPECT_EQ(0u, std::string("同一ファイル：検索 元 2000000000 － 先 2000000000ファイル").find(titles[2]));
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
