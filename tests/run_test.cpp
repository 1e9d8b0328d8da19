// The run sequence: validation, the stage texts in order, the release stage and the
// wait for OK, with the test double playing the windows.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "../feedback/feedback.h"
#include "../engine/run.h"
#include "runfixture.h"

struct Run : RunFixture {
    std::vector<std::string> Logs() { return DoubleTexts(ShowLog); }
    // The log of a run cancelled in a search: both searches begin (the target's refuses
    // at once), and no failure text is written.
    std::vector<std::string> SearchCancelledLogs() { return {SourceSearchText(Source), TargetSearchText(Target), ReleaseText, CancelText}; }
};

TEST_F(Run, UnsetOrEqualPairIsRefusedBeforeAnythingHappens)
{
    struct Case {
        std::string Source, Target, Text;
    } cases[] = {
        {"", "C:\\b\\", "検索対象が未設定です！"},
        {"C:\\a\\", "", "検索対象が未設定です！"},
        {"C:\\Data\\", "c:\\dATA\\", "検索対象が同一フォルダです！"},
    };
    for (const Case& c : cases) {
        DoubleReset();
        RootsSet(c.Source, c.Target);
        EXPECT_EQ(0, RequestRun());
        EXPECT_EQ((std::vector<std::string>{"■削除処理エラー\n" + c.Text}), DoubleTexts(ShowMessage));
        for (const DisplayEvent& e : DisplayEvents) EXPECT_TRUE(e.Kind == ShowMessage || e.Kind == ShowTrace);
    }
}

TEST_F(Run, OnlyAsciiLettersAreFoldedWhenRootsAreCompared)
{
    // ア and ヂ differ in code page 932 only in a trail byte that reads as an ASCII letter
    // (41 and 61), and in UTF-8 in bytes beyond ASCII: never folded, so the two folders
    // are two, and the run goes on.
    std::string source = Tree.Base + "ア\\", target = Tree.Base + "ヂ\\";
    FileMake(source + "s.txt", "s");
    FileMake(target + "t.txt", "t");
    RootsSet(source, target);
    EXPECT_EQ(1, RequestRun());
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
    EXPECT_EQ(EndText, DoubleLastText(ShowLog));
    EXPECT_EQ("s", FileContent(source + "s.txt"));
    EXPECT_EQ("t", FileContent(target + "t.txt"));
}

TEST_F(Run, SourceWithoutFilesEndsAfterTheSourceSearch)
{
    FileMake(Target + "t.txt", "x");
    EXPECT_EQ(1, RequestRun());
    EXPECT_EQ((std::vector<std::string>{SourceSearchText(Source), SourceEmptyText(Source), ReleaseText, EndText}), Logs());
    // The target was never searched: only the source title was shown.
    EXPECT_EQ((std::vector<std::string>{"同一ファイル：検索　元 0 ファイル"}), DoubleTexts(ShowTitle));
    EXPECT_TRUE(DoubleTexts(ShowStatus).empty());
}

TEST_F(Run, TargetWithoutFilesEndsAfterTheTargetSearch)
{
    FileMake(Source + "s.txt", "x");
    EXPECT_EQ(1, RequestRun());
    EXPECT_EQ((std::vector<std::string>{SourceSearchText(Source), TargetSearchText(Target), TargetEmptyText(Target),
                                        ReleaseText, EndText}),
              Logs());
    EXPECT_EQ((std::vector<std::string>{"同一ファイル：検索　元 0 ファイル", "同一ファイル：検索　元 1 ファイル",
                                        "同一ファイル：検索 元 1 － 先 0ファイル"}),
              DoubleTexts(ShowTitle));
}

TEST_F(Run, CancelDuringTheSourceSearchWithoutSubfolders)
{
    FileMake(Source + "1", "");
    FileMake(Source + "2", "");
    FileMake(Target + "1", "");
    DoubleCancelAt(ShowTitle, 2);  // while the first source file is reported
    EXPECT_EQ(1, RequestRun());
    // The source search still delivers its count.
    EXPECT_EQ(2, SourceCount);
    EXPECT_EQ(SearchCancelledLogs(), Logs());
}

TEST_F(Run, CancelDuringTheTargetSearchWithSubfolders)
{
    Request.SearchSubfolders = 1;
    FileMake(Source + "a\\1", "");
    FileMake(Target + "a\\1", "");
    FileMake(Target + "b\\2", "");
    DoubleCancelAt(ShowTitle, 4);  // source 0, 1; target 0, then 1 (a\1)
    EXPECT_EQ(1, RequestRun());
    EXPECT_EQ(SearchCancelledLogs(), Logs());
    EXPECT_EQ(nullptr, SourceList.First);
    EXPECT_EQ(nullptr, TargetList.First);
}

TEST_F(Run, ReleaseRunsOneBarAcrossBothLists)
{
    Request.SearchSubfolders = 1;
    FileMake(Source + "s1", "");
    FileMake(Source + "sub\\s2", "");
    FileMake(Target + "t1", "");
    FileMake(Target + "t2", "");
    FileMake(Target + "t3", "");
    EXPECT_EQ(1, RequestRun());
    // Bar values after the release text: 0, the source's two, the target's three, 10000.
    size_t release = 0;
    while (release < DisplayEvents.size() &&
           !(DisplayEvents[release].Kind == ShowLog && DisplayEvents[release].Text == ReleaseText))
        ++release;
    ASSERT_LT(release, DisplayEvents.size());
    std::vector<int> bar;
    for (size_t i = release; i < DisplayEvents.size(); ++i)
        if (DisplayEvents[i].Kind == ShowTotalBar) bar.push_back(DisplayEvents[i].Value);
    EXPECT_EQ((std::vector<int>{0, 0, 2000, 4000, 6000, 8000, 10000}), bar);
    EXPECT_EQ(nullptr, SourceList.First);
    EXPECT_EQ(nullptr, TargetList.First);
}

TEST_F(Run, BusyFromBeforeTheWindowUntilOkIsPressed)
{
    FileMake(Source + "s", "");
    DoubleOkDelay(3);
    EXPECT_EQ(1, RequestRun());
    std::vector<DisplayKind> order;
    for (const DisplayEvent& e : DisplayEvents)
        if (e.Kind == ShowControls || e.Kind == ShowProgressCreate || e.Kind == ShowButton || e.Kind == ShowSleep)
            order.push_back(e.Kind);
    EXPECT_EQ((std::vector<DisplayKind>{ShowControls, ShowProgressCreate, ShowButton, ShowSleep, ShowSleep,
                                        ShowSleep, ShowSleep, ShowControls}),
              order);
    EXPECT_EQ((std::vector<int>{0, 1}), DoubleValues(ShowControls));
    EXPECT_EQ((std::vector<std::string>{"OK"}), DoubleTexts(ShowButton));
    for (int ms : DoubleValues(ShowSleep)) EXPECT_EQ(100, ms);
    ASSERT_FALSE(DisplayEvents.empty());
    EXPECT_EQ(ShowControls, DisplayEvents.back().Kind);
}

TEST_F(Run, WithoutAProgressWindowTheRunGoesOnAndDoesNotWait)
{
    FileMake(Source + "s", "");
    DoubleProgressFail();
    EXPECT_EQ(1, RequestRun());
    EXPECT_TRUE(DoubleValues(ShowSleep).empty());
    EXPECT_EQ(EndText, DoubleLastText(ShowLog));
}

TEST_F(Run, EveryRunStartsUncancelled)
{
    FileMake(Source + "s", "");
    CancelRequested = 1;  // left from an earlier cancelled run
    EXPECT_EQ(1, RequestRun());
    EXPECT_EQ(EndText, DoubleLastText(ShowLog));
}

TEST_F(Run, RootWithoutItsFinalBackslashRunsAsTheFolderItNames)
{
    // Run as written, a target root "...dst" would let the walks take "...dstfile.txt"
    // for the target's file "file.txt", and reach the folder "...dstdst\" beside it.
    OptionsAllSet();
    const std::string inner = Target + "ソ\\";  // whose code page 932 form ends with the byte 0x5C
    struct Case {
        std::string Source, Target;
        std::string TargetRun;  // the target root the run names in its log
    } cases[] = {
        {Source, Target.substr(0, Target.size() - 1), Target},
        {Source.substr(0, Source.size() - 1), Target, Target},
        {Source.substr(0, Source.size() - 1), Target.substr(0, Target.size() - 1), Target},
        {Source, inner.substr(0, inner.size() - 1), inner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Source + " " + c.Target);
        DoubleReset();
        TreeDelete(Source);
        TreeDelete(Target);
        FileMake(Source + "file.txt", "copy");
        FileMake(Source + "dstfile.txt", "copy");
        FileMake(c.TargetRun + "file.txt", "copy");
        FolderMake(c.TargetRun + "emptied\\");
        FileMake(Tree.Base + "dstfile.txt", "copy");
        FileMake(Tree.Base + "dstdstfile.txt", "copy");
        FolderMake(Tree.Base + "dstdst\\empty\\");
        RootsSet(c.Source, c.Target);
        const RunRequest asked = Request;

        EXPECT_EQ(1, RequestRun());
        EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
        std::vector<std::string> logs = DoubleTexts(ShowLog);
        ASSERT_LE(2u, logs.size());
        EXPECT_EQ(SourceSearchText(Source), logs[0]);
        EXPECT_EQ(TargetSearchText(c.TargetRun), logs[1]);
        EXPECT_EQ((std::vector<std::string>{"：削除：file.txt\r\n"}), Numbered());
        EXPECT_FALSE(PathExists(c.TargetRun + "file.txt"));
        EXPECT_FALSE(PathExists(c.TargetRun + "emptied\\"));
        EXPECT_TRUE(PathExists(c.TargetRun));
        EXPECT_EQ("copy", FileContent(Source + "file.txt"));
        EXPECT_EQ("copy", FileContent(Tree.Base + "dstfile.txt"));
        EXPECT_EQ("copy", FileContent(Tree.Base + "dstdstfile.txt"));
        EXPECT_TRUE(PathExists(Tree.Base + "dstdst\\empty\\"));
        // The backslash is the run's alone: the request stays as it was asked.
        EXPECT_EQ(0, memcmp(&asked, &Request, sizeof asked));
    }
}

// The window may be closed while the pair is checked: then the run finds no window to
// lock, and nothing is shown or done.
TEST_F(Run, NoRunBeginsWithoutAWindowToLock)
{
    OptionsAllSet();
    FileMake(Source + "a.txt", "a");
    FileMake(Target + "a.txt", "a");
    DoubleWindowGone();
    EXPECT_EQ(0, RequestRun());
    EXPECT_EQ((std::vector<int>{0}), DoubleValues(ShowControls));
    EXPECT_EQ(1u, DisplayEvents.size());
    EXPECT_EQ("a", FileContent(Target + "a.txt"));
}

TEST_F(Run, AFolderThatCannotBeReadIsNamedBeforeAnyOtherRefusal)
{
    // The window marks a side whose folder is no text of the settings file's code page
    // and hands its root on empty; told first, the pair as a whole is not called unset.
    const std::string tail = "を読み取れません！\n\nフォルダを設定し直してください。";
    struct Case {
        int SourceUnreadable, TargetUnreadable, Slot;
        std::string Source, Target, Text;
    } cases[] = {
        {1, 0, 3, "", Target, "記憶3の比較元フォルダ" + tail},
        {0, 1, 0, Source, "", "記憶0の比較先フォルダ" + tail},
        {0, 1, 9, "", "", "記憶9の比較先フォルダ" + tail},  // the other side unset
        {1, 1, 7, "", "", "記憶7の比較元フォルダと比較先フォルダ" + tail},
        {0, 0, 5, "", "", "検索対象が未設定です！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        DoubleReset();
        RootsSet(c.Source, c.Target);
        Request.SourceUnreadable = c.SourceUnreadable;
        Request.TargetUnreadable = c.TargetUnreadable;
        Request.Slot = c.Slot;
        EXPECT_EQ(0, RequestRun());
        EXPECT_EQ((std::vector<std::string>{"■削除処理エラー\n" + c.Text}), DoubleTexts(ShowMessage));
        for (const DisplayEvent& e : DisplayEvents) EXPECT_TRUE(e.Kind == ShowMessage || e.Kind == ShowTrace);
    }
}
