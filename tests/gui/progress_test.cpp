// The progress window through the real program: the log of a run, its title, bars and
// status line, and the button that cancels the run and then closes the window.
#include <gtest/gtest.h>

#include "../testtree.h"
#include "guikit.h"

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

class ProgressTest : public ::testing::Test {
protected:
    TreeGuard Tree;
    // ソ ends with the byte of a backslash: the log must carry every byte of the roots.
    std::string Source = Tree.Base + "元ソ\\";
    std::string Target = Tree.Base + "先\\";
    std::string Image = ConfigImage();
    GuiProgram Program;
    HWND Main = nullptr;

    void SetUp() override { TreesReset(); }

    // Empty roots and an image whose slot 0 holds them.
    void TreesReset()
    {
        TreeDelete(Source);
        TreeDelete(Target);
        FolderMake(Source);
        FolderMake(Target);
        Image = ConfigImage();
        ConfigTextPut(&Image, ConfigSourceOffset, Source);
        ConfigTextPut(&Image, ConfigTargetOffset, Target);
    }

    void TearDown() override { ProgramEnd(&Program); }

    // Starts the program over Image, with the options given, and waits for the main
    // window.
    void Start(int deleteFiles, int searchSubfolders, int deleteEmptyFolders)
    {
        ConfigIntPut(&Image, ConfigDeleteFilesOffset, deleteFiles);
        ConfigIntPut(&Image, ConfigSearchSubfoldersOffset, searchSubfolders);
        ConfigIntPut(&Image, ConfigDeleteEmptyOffset, deleteEmptyFolders);
        FileMake(Tree.Base + "Config.dat", Image);
        ASSERT_TRUE(ProgramStart(&Program, Tree.Base));
        Main = MainWindowWait(&Program);
        ASSERT_TRUE(Main) << "no main window";
    }

    // Presses Run and waits for the progress window.
    HWND RunStart()
    {
        ItemClick(Main, IDC_RUN);
        return ProgressWindowWait(&Program);
    }

    // Waits until the run has written its closing text and the button reads "OK".
    bool FinishWait(HWND progress)
    {
        return WaitFor([&] { return ItemTextGet(progress, IDC_PROGRESS_BUTTON) == "OK"; });
    }

    // Presses OK and waits until the window has gone and the run has given the main
    // window back.
    bool OkPress(HWND progress)
    {
        ItemClick(progress, IDC_PROGRESS_BUTTON);
        // The clear button is the last control the run enables again.
        return WaitFor([&] { return !IsWindow(progress) && ItemEnabled(Main, IDC_CLEAR_SLOT); });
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

    HWND progress = RunStart();
    ASSERT_TRUE(progress);
    ASSERT_TRUE(FinishWait(progress));
    EXPECT_EQ(ItemTextGet(progress, IDC_LOG),
              LogOf({"■検索元の検索を開始します\r\n" + Source + "\r\n",
                     "■検索先の検索を開始します\r\n" + Target + "\r\n",
                     "■ファイルの比較及び削除を開始します\r\n",
                     "     1：削除：a.txt\r\n",
                     "     2：削除：sub\\b.txt\r\n",
                     "     3：削除：sub\\deep\\gone\\x.txt\r\n",
                     "■空のサブフォルダを削除します\r\n",
                     "削除：" + Target + "sub\\deep\\gone\\empty\\\r\n",
                     "削除：" + Target + "sub\\deep\\gone\\\r\n",
                     "■使用したメモリーを解放します。\r\n",
                     "■処理が終了しました\r\n"}));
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
    ASSERT_TRUE(OkPress(progress));
    EXPECT_EQ(MainControlsEnabled(), (int)(sizeof MainIds / sizeof MainIds[0]));
}

TEST_F(ProgressTest, RunsThatEndInASearchLeaveTheStatusLineAlone)
{
    const struct {
        const char* Case;
        bool SourceFile;
        bool TargetFile;
    } cases[] = {{"no source files", false, true}, {"no target files", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TreesReset();
        // A file in a subfolder is not found by a search without subfolders.
        FileMake(Source + "deep\\hidden.txt", "h");
        if (c.SourceFile) FileMake(Source + "one.txt", "1");
        if (c.SourceFile) FileMake(Source + "two.txt", "2");
        if (c.TargetFile) FileMake(Target + "one.txt", "1");
        Start(1, 0, 1);

        HWND progress = RunStart();
        ASSERT_TRUE(progress);
        ASSERT_TRUE(FinishWait(progress));
        std::string log = ItemTextGet(progress, IDC_LOG);
        if (!c.SourceFile) {
            EXPECT_EQ(log, LogOf({"■検索元の検索を開始します\r\n" + Source + "\r\n",
                                  "検索結果：検索元にファイルがありません\r\n" + Source + "\r\n",
                                  "■使用したメモリーを解放します。\r\n",
                                  "■処理が終了しました\r\n"}));
            EXPECT_EQ(TextGet(progress), "同一ファイル：検索　元 0 ファイル");
        } else {
            EXPECT_EQ(log, LogOf({"■検索元の検索を開始します\r\n" + Source + "\r\n",
                                  "■検索先の検索を開始します\r\n" + Target + "\r\n",
                                  "検索結果：検索先にファイルがありません\r\n" + Target + "\r\n",
                                  "■使用したメモリーを解放します。\r\n",
                                  "■処理が終了しました\r\n"}));
            EXPECT_EQ(TextGet(progress), "同一ファイル：検索 元 2 － 先 0ファイル");
        }
        EXPECT_EQ(ItemTextGet(progress, IDC_STATUS), "Static");
        EXPECT_EQ(BarPosGet(progress, IDC_TOTAL_BAR), 10000);
        ASSERT_TRUE(OkPress(progress));
        EXPECT_TRUE(PathExists(Source + "deep\\hidden.txt"));

        // Exit: the next case starts the program afresh.
        ItemClick(Main, IDC_EXIT);
        DWORD code = 1234;
        EXPECT_TRUE(ExitWait(&Program, &code));
        EXPECT_EQ(code, 0u);
        ProgramEnd(&Program);
        Program = GuiProgram();
    }
}

// Three identical pairs of large files, one per folder level so that they are compared
// in this order; a cancel during their comparisons leaves the pair being compared and
// every later one in place.
static const char* const BigNames[] = {"big0.bin", "d1\\big1.bin", "d1\\d2\\big2.bin"};
#define BigMegabytes 64

class LongRunTest : public ProgressTest {
protected:
    void SetUp() override
    {
        ProgressTest::SetUp();
        FolderMake(Source + "d1\\d2\\");
        FolderMake(Target + "d1\\d2\\");
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(BigFileMake(Source + BigNames[i], BigMegabytes, i + 1));
            ASSERT_TRUE(BigFileMake(Target + BigNames[i], BigMegabytes, i + 1));
        }
    }

    // Waits until the comparison stage has reached the first pair.
    bool ComparisonWait(HWND progress)
    {
        return WaitFor([&] {
            return ItemTextGet(progress, IDC_STATUS) == std::string(" checking : ") + BigNames[0] ||
                   BarPosGet(progress, IDC_FILE_BAR) > 0;
        });
    }
};

TEST_F(LongRunTest, CancelEndsTheRunAndKeepsThePairBeingCompared)
{
    Start(1, 1, 0);
    HWND progress = RunStart();
    ASSERT_TRUE(progress);
    ASSERT_TRUE(ComparisonWait(progress));
    // The second press changes nothing, and neither closes the window.
    ItemClick(progress, IDC_PROGRESS_BUTTON);
    ItemClick(progress, IDC_PROGRESS_BUTTON);
    ASSERT_TRUE(FinishWait(progress));
    EXPECT_TRUE(IsWindowVisible(progress));

    std::string log = ItemTextGet(progress, IDC_LOG);
    std::string head = LogOf({"■検索元の検索を開始します\r\n" + Source + "\r\n",
                              "■検索先の検索を開始します\r\n" + Target + "\r\n",
                              "■ファイルの比較及び削除を開始します\r\n"});
    std::string tail = LogOf({"■使用したメモリーを解放します。\r\n", "■処理が中断されました\r\n"});
    // The pairs finished before the cancel are logged and deleted; the rest stay.
    int finished = 0;
    std::string expected = head + tail;
    std::string lines;
    for (int k = 0; k <= 3; ++k) {
        if (log == head + lines + tail) {
            finished = k;
            expected = log;
            break;
        }
        if (k < 3) lines += "     " + std::to_string(k + 1) + "：削除：" + BigNames[k] + "\r\n";
    }
    EXPECT_EQ(log, expected);
    EXPECT_LT(finished, 3) << "the cancel came after the last comparison";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PathExists(Target + BigNames[i]), i >= finished) << BigNames[i];
    EXPECT_EQ(ItemTextGet(progress, IDC_STATUS), "");
    EXPECT_EQ(TextGet(progress), "同一ファイル：検索 元 3 － 先 3ファイル");
    ASSERT_TRUE(OkPress(progress));
}

TEST_F(LongRunTest, MainWindowIsLockedButMovableDuringARun)
{
    ConfigIntPut(&Image, ConfigWindowXOffset, 10);
    ConfigIntPut(&Image, ConfigWindowYOffset, 20);
    Start(0, 1, 0);
    HWND progress = RunStart();
    ASSERT_TRUE(progress);
    ASSERT_TRUE(ComparisonWait(progress));
    EXPECT_EQ(MainControlsEnabled(), 0);

    // A close request, Exit and clearing the slot are refused while the run lasts,
    // which is until OK: whether they arrive during the comparisons or while the
    // finished run waits, they change nothing.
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

    ASSERT_TRUE(FinishWait(progress));
    std::string log = ItemTextGet(progress, IDC_LOG);
    std::string last = "■処理が終了しました\r\n";
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
    EXPECT_EQ(MainControlsEnabled(), 0);
    ASSERT_TRUE(OkPress(progress));

    EXPECT_EQ(MainControlsEnabled(), (int)(sizeof MainIds / sizeof MainIds[0]));
    EXPECT_TRUE(ProgramRunning(&Program));
    EXPECT_EQ(ItemTextGet(Main, IDC_SOURCE_BUTTON), Source);
    EXPECT_EQ(ItemTextGet(Main, IDC_TARGET_BUTTON), Target);
    EXPECT_EQ(ConfigDiff(Image, ConfigRead(&Program)), "");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(PathExists(Target + BigNames[i])) << BigNames[i];

    // Given back, the window serves its commands again.
    ItemClick(Main, IDC_EXIT);
    DWORD code = 1234;
    EXPECT_TRUE(ExitWait(&Program, &code));
    EXPECT_EQ(code, 0u);
}

