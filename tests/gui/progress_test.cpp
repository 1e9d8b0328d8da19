// The progress window through the real program: the log of a run, its title, bars and
// status line, and the button that cancels the run and then closes the window.
#include <gtest/gtest.h>

#include "../runlog.h"
#include "../testtree.h"
#include "../../ui/resources/resource.h"
#include "guikit.h"
#include "programopen.h"

// The log as a run writes it: each text of the run in order.
static std::string LogOf(std::initializer_list<std::string> texts)
{
    std::string log;
    for (const std::string& text : texts) log += text;
    return log;
}

static const int MainIds[] = {IDC_SOURCE_BUTTON, IDC_TARGET_BUTTON, IDC_DELETE_FILES, IDC_SEARCH_SUBFOLDERS,
                              IDC_DELETE_EMPTY, IDC_RUN, IDC_EXIT, IDC_SLOT0, IDC_SLOT1, IDC_SLOT2, IDC_SLOT3,
                              IDC_SLOT4, IDC_SLOT5, IDC_SLOT6, IDC_SLOT7, IDC_SLOT8, IDC_SLOT9, IDC_CLEAR_SLOT};

class ProgressTest : public ProgramTest {
protected:
    // ソ ends with the byte of a backslash: the log must carry every byte of the roots.
    std::string Source = Tree.Base + "元ソ\\";
    std::string Target = Tree.Base + "先\\";
    std::string Image = ConfigImage();

    void SetUp() override { TreesReset(); }

    // Empty roots and an image whose slot 0 holds them.
    void TreesReset()
    {
        TreeDelete(Source);
        TreeDelete(Target);
        FolderMake(Source);
        FolderMake(Target);
        Image = ConfigPairImage(Source, Target, 0, 0, 0);
    }

    // Starts the program over Image, with the options given, and waits for the main
    // window.
    void Start(int deleteFiles, int searchSubfolders, int deleteEmptyFolders)
    {
        ConfigIntPut(&Image, ConfigDeleteFilesOffset, deleteFiles);
        ConfigIntPut(&Image, ConfigSearchSubfoldersOffset, searchSubfolders);
        ConfigIntPut(&Image, ConfigDeleteEmptyOffset, deleteEmptyFolders);
        ASSERT_TRUE(ProgramOpen(&Program, Tree.Base, Image, &Main));
    }

    // Presses Run and waits for the progress window.
    HWND RunStart()
    {
        ItemClick(Main, IDC_RUN);
        return ProgressWindowWait(&Program);
    }

    // Presses Run and waits for the progress window, given in `progress`, and for the
    // end of the run in it.
    ::testing::AssertionResult RunThrough(HWND* progress)
    {
        *progress = RunStart();
        if (!*progress) return ::testing::AssertionFailure() << "no progress window";
        if (!RunEndWait(*progress))
            return ::testing::AssertionFailure() << "the run did not finish; its log: " << ItemTextGet(*progress, IDC_LOG);
        return ::testing::AssertionSuccess();
    }

    int MainControlsEnabled()
    {
        int enabled = 0;
        for (int id : MainIds) enabled += ItemEnabled(Main, id) ? 1 : 0;
        return enabled;
    }
};

TEST_F(ProgressTest, WholeRunIsLoggedInOrderAndClosedWithOk)
{
    // One file or one subfolder per level, so that the order of the listings cannot
    // change the order of the log.
    FileMake(Source + "a.txt", "alpha");
    FileMake(Target + "a.txt", "alpha");
    FileMake(Source + "sub\\b.txt", "beta beta");
    FileMake(Target + "sub\\b.txt", "beta beta");
    FileMake(Source + "sub\\deep\\c.txt", "gamma");
    FileMake(Target + "sub\\deep\\c.txt", "GAMMA");
    FileMake(Source + "sub\\deep\\gone\\x.txt", "x");
    FileMake(Target + "sub\\deep\\gone\\x.txt", "x");
    FolderMake(Target + "sub\\deep\\gone\\empty\\");
    // The progress window opens at the main window's client area; here it lies apart
    // from the windows of tests running beside this one, for its picture.
    ConfigIntPut(&Image, ConfigWindowXOffset, 500);
    ConfigIntPut(&Image, ConfigWindowYOffset, 560);
    Start(1, 1, 1);

    HWND progress = nullptr;
    ASSERT_TRUE(RunThrough(&progress));
    EXPECT_EQ(ItemTextGet(progress, IDC_LOG),
              LogOf({SourceSearchText(Source), TargetSearchText(Target), PassText,
                     "     1：削除：a.txt\r\n",
                     "     2：削除：sub\\b.txt\r\n",
                     "     3：削除：sub\\deep\\gone\\x.txt\r\n",
                     "■空のサブフォルダを削除します\r\n",
                     "削除：" + Target + "sub\\deep\\gone\\empty\\\r\n",
                     "削除：" + Target + "sub\\deep\\gone\\\r\n", ReleaseText, EndText}));
    EXPECT_EQ(TextGet(progress), "同一ファイル：検索 元 4 － 先 4ファイル");
    EXPECT_EQ(ItemTextGet(progress, IDC_STATUS), "");
    EXPECT_EQ(BarPosGet(progress, IDC_TOTAL_BAR), 10000);
    EXPECT_EQ(BarPosGet(progress, IDC_FILE_BAR), 10000);
    EXPECT_FALSE(PathExists(Target + "a.txt"));
    EXPECT_FALSE(PathExists(Target + "sub\\b.txt"));
    EXPECT_EQ(FileContent(Target + "sub\\deep\\c.txt"), "GAMMA");
    EXPECT_FALSE(PathExists(Target + "sub\\deep\\gone\\"));
    EXPECT_EQ(FileContent(Source + "sub\\deep\\gone\\x.txt"), "x");

    // The finished run keeps the main window locked until OK.
    EXPECT_EQ(MainControlsEnabled(), 0);
    std::string picture = ExeFolderGet() + "..\\progress-window.bmp";
    EXPECT_TRUE(ScreenshotSave(progress, picture)) << picture;
    ASSERT_TRUE(OkPress(progress, Main));
    EXPECT_EQ(MainControlsEnabled(), (int)(sizeof MainIds / sizeof MainIds[0]));
}

TEST_F(ProgressTest, RunsThatEndInASearchLeaveTheStatusLineAlone)
{
    const struct {
        const char* Case;
        bool SourceFile;
        bool TargetFile;
        std::string Log;
        const char* Title;
    } cases[] = {
        {"no source files", false, true, LogOf({SourceSearchText(Source), SourceEmptyText(Source), ReleaseText, EndText}),
         "同一ファイル：検索　元 0 ファイル"},
        {"no target files", true, false,
         LogOf({SourceSearchText(Source), TargetSearchText(Target), TargetEmptyText(Target), ReleaseText, EndText}),
         "同一ファイル：検索 元 2 － 先 0ファイル"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TreesReset();
        // A file in a subfolder is not found by a search without subfolders.
        FileMake(Source + "deep\\hidden.txt", "h");
        if (c.SourceFile) FileMake(Source + "one.txt", "1");
        if (c.SourceFile) FileMake(Source + "two.txt", "2");
        if (c.TargetFile) FileMake(Target + "one.txt", "1");
        Start(1, 0, 1);

        HWND progress = nullptr;
        ASSERT_TRUE(RunThrough(&progress));
        EXPECT_EQ(ItemTextGet(progress, IDC_LOG), c.Log);
        EXPECT_EQ(TextGet(progress), c.Title);
        EXPECT_EQ(ItemTextGet(progress, IDC_STATUS), "Static");
        EXPECT_EQ(BarPosGet(progress, IDC_TOTAL_BAR), 10000);
        ASSERT_TRUE(OkPress(progress, Main));
        EXPECT_TRUE(PathExists(Source + "deep\\hidden.txt"));

        // Exit: the next case starts the program afresh.
        EXPECT_TRUE(ProgramExit(&Program, Main));
        ProgramEnd(&Program);
        Program = GuiProgram();
    }
}

// Three identical pairs, one per folder level so that they are compared in this order.
// The test holds the middle target open without sharing, so its comparison cannot open
// it: the run shows "■FileCompare" and waits for the answer, which gives the test a
// point in the middle of the comparisons that the run cannot pass before the test has
// acted there.
static const char* const PairNames[] = {"a.txt", "d1\\b.txt", "d1\\d2\\c.txt"};

class HeldPairTest : public ProgressTest {
protected:
    HANDLE Held = INVALID_HANDLE_VALUE;

    void SetUp() override
    {
        ProgressTest::SetUp();
        for (const char* name : PairNames) {
            FileMake(Source + name, std::string("content of ") + name);
            FileMake(Target + name, std::string("content of ") + name);
        }
        Held = CreateFileW(WideFromUtf8(Target + PairNames[1]).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, Held) << "cannot hold " << PairNames[1];
    }

    void TearDown() override
    {
        if (Held != INVALID_HANDLE_VALUE) CloseHandle(Held);
        ProgressTest::TearDown();
    }

    // What the log holds when the held pair's message comes.
    std::string HeadLog()
    {
        return LogOf({SourceSearchText(Source),
                      TargetSearchText(Target),
                      PassText, std::string("     1：削除：") + PairNames[0] + "\r\n"});
    }

    std::string HeldMessageText()
    {
        return "ファイルの比較処理で不具合が発生しました。\n\n" + Target + PairNames[1];
    }

    // Presses Run and waits for the progress window, given in `progress`, and for the
    // message of the held pair, given in `box`, which it checks.
    ::testing::AssertionResult RunToHeldMessage(HWND* progress, HWND* box)
    {
        *progress = RunStart();
        if (!*progress) return ::testing::AssertionFailure() << "no progress window";
        *box = MessageBoxWait(&Program);
        if (!*box)
            return ::testing::AssertionFailure()
                   << "no message; the log shows " << ItemTextGet(ProgressWindowFind(&Program), IDC_LOG);
        std::string caption, text;
        MessageBoxRead(*box, &caption, &text);
        if (caption != "■FileCompare" || text != HeldMessageText())
            return ::testing::AssertionFailure() << "the message reads " << caption << ": " << text;
        return ::testing::AssertionSuccess();
    }
};

TEST_F(HeldPairTest, AMessageWaitsForItsAnswerOverAnUpToDateLogAndACancelPressedMeanwhileEndsTheRun)
{
    Start(1, 1, 0);
    HWND progress = nullptr, box = nullptr;
    ASSERT_TRUE(RunToHeldMessage(&progress, &box));
    // The box belongs to the main window, and behind it the progress window shows all
    // that the run did before the failure, and nothing after it: the run waits.
    EXPECT_EQ(Main, GetWindow(box, GW_OWNER));
    EXPECT_EQ(HeadLog(), ItemTextGet(progress, IDC_LOG));
    EXPECT_EQ(std::string(" checking : ") + PairNames[1], ItemTextGet(progress, IDC_STATUS));
    EXPECT_EQ("CANCEL", ItemTextGet(progress, IDC_PROGRESS_BUTTON));
    EXPECT_EQ(MainControlsEnabled(), 0);

    // Two presses of Cancel, handled before the answer, which was posted after them: the
    // second changes nothing, and neither closes the window.
    ItemClick(progress, IDC_PROGRESS_BUTTON);
    ItemClick(progress, IDC_PROGRESS_BUTTON);
    ASSERT_TRUE(MessageBoxAnswer(box));
    ASSERT_TRUE(RunEndWait(progress)) << "the run did not finish; its log: " << ItemTextGet(progress, IDC_LOG);
    EXPECT_TRUE(IsWindowVisible(progress));

    // The pass stops after the held pair, at the progress report that follows it.
    EXPECT_EQ(HeadLog() + LogOf({std::string("     1：例外：") + PairNames[1] + "\r\n", ReleaseText,
                                 CancelText}),
              ItemTextGet(progress, IDC_LOG));
    EXPECT_FALSE(PathExists(Target + PairNames[0]));
    EXPECT_TRUE(PathExists(Target + PairNames[1]));
    EXPECT_TRUE(PathExists(Target + PairNames[2]));
    EXPECT_EQ("", ItemTextGet(progress, IDC_STATUS));
    EXPECT_EQ("同一ファイル：検索 元 3 － 先 3ファイル", TextGet(progress));
    EXPECT_EQ("■FileCompare : " + HeldMessageText() + "\n", TraceGet(&Program));
    EXPECT_EQ(MainControlsEnabled(), 0);
    ASSERT_TRUE(OkPress(progress, Main));
    EXPECT_EQ(MainControlsEnabled(), (int)(sizeof MainIds / sizeof MainIds[0]));
}

TEST_F(HeldPairTest, MainWindowIsLockedButMovableDuringARun)
{
    ConfigIntPut(&Image, ConfigWindowXOffset, 10);
    ConfigIntPut(&Image, ConfigWindowYOffset, 20);
    Start(0, 1, 0);
    HWND progress = nullptr, box = nullptr;
    ASSERT_TRUE(RunToHeldMessage(&progress, &box));
    EXPECT_EQ(MainControlsEnabled(), 0);

    // A close request, Exit and clearing the slot are refused while the run lasts, which
    // is until OK: arriving in the middle of the comparisons or while the finished run
    // waits, they change nothing.
    PostMessageA(Main, WM_SYSCOMMAND, SC_CLOSE, 0);
    CommandPost(Main, IDC_EXIT);
    CommandPost(Main, IDC_CLEAR_SLOT);
    // A pure move is recorded and saved during the run all the same.
    ASSERT_TRUE(ThreadJoin(WindowMoveStart(Main, 150, 160, SWP_NOSIZE)));
    RECT rect;
    GetWindowRect(Main, &rect);
    EXPECT_EQ(rect.left, 150);
    EXPECT_EQ(rect.top, 160);
    ConfigIntPut(&Image, ConfigWindowXOffset, 150);
    ConfigIntPut(&Image, ConfigWindowYOffset, 160);
    EXPECT_EQ(ConfigDiff(Image, ConfigRead(&Program)), "");
    ASSERT_TRUE(MessageBoxAnswer(box));

    ASSERT_TRUE(RunEndWait(progress)) << "the run did not finish; its log: " << ItemTextGet(progress, IDC_LOG);
    std::string log = ItemTextGet(progress, IDC_LOG);
    std::string last = EndText;
    ASSERT_GE(log.size(), last.size()) << log;
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
    EXPECT_EQ(MainControlsEnabled(), 0);
    PostMessageA(Main, WM_SYSCOMMAND, SC_CLOSE, 0);
    CommandPost(Main, IDC_EXIT);
    // OK is handled after the two above, which were posted before it.
    ASSERT_TRUE(OkPress(progress, Main));

    EXPECT_EQ(MainControlsEnabled(), (int)(sizeof MainIds / sizeof MainIds[0]));
    EXPECT_TRUE(ProgramRunning(&Program));
    EXPECT_EQ(ItemTextGet(Main, IDC_SOURCE_BUTTON), Source);
    EXPECT_EQ(ItemTextGet(Main, IDC_TARGET_BUTTON), Target);
    EXPECT_EQ(ConfigDiff(Image, ConfigRead(&Program)), "");
    for (const char* name : PairNames) EXPECT_TRUE(PathExists(Target + name)) << name;

    // Given back, the window serves its commands again.
    EXPECT_TRUE(ProgramExit(&Program, Main));
}

TEST_F(HeldPairTest, AnEndAskedForDuringARunComesAfterOk)
{
    Start(0, 1, 0);
    HWND progress = nullptr, runBox = nullptr;
    ASSERT_TRUE(RunToHeldMessage(&progress, &runBox));

    // Config.dat held open: the save of a pure move fails, which ends the window with -2.
    HANDLE config = CreateFileA((Tree.Base + "Config.dat").c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, config);
    HANDLE mover = WindowMoveStart(Main, 150, 160, SWP_NOSIZE);
    HWND saveBox = nullptr;
    bool saveShown = WaitFor([&] {
        for (HWND dialog : DialogsFind(&Program))
            if (dialog != runBox && dialog != Main && dialog != progress && IsWindowVisible(dialog)) saveBox = dialog;
        return saveBox != nullptr;
    });
    CloseHandle(config);
    ASSERT_TRUE(saveShown) << "no message of the failed save";
    EXPECT_EQ("■FileSave", TextGet(saveBox));
    ASSERT_TRUE(MessageBoxAnswer(saveBox));
    ASSERT_TRUE(ThreadJoin(mover));

    // The window goes out of sight at once; the run and its progress window go on.
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(Main); })) << "the main window stays in sight";
    EXPECT_TRUE(ProgramRunning(&Program));
    EXPECT_TRUE(IsWindowVisible(progress));
    ASSERT_TRUE(MessageBoxAnswer(runBox));
    ASSERT_TRUE(RunEndWait(progress)) << "the run did not finish; its log: " << ItemTextGet(progress, IDC_LOG);
    EXPECT_TRUE(ProgramRunning(&Program));

    ItemClick(progress, IDC_PROGRESS_BUTTON);
    DWORD code = 0;
    ASSERT_TRUE(ExitWait(&Program, &code));
    EXPECT_EQ((DWORD)-2, code);
}
