// The main window through the real program: start-up, the slots, the options, the
// saves, the position, the system menu and the exit codes.
#include <gtest/gtest.h>

#include <string.h>

#include "../testtree.h"
#include "../../ui/resources/resource.h"
#include "guikit.h"
#include "programopen.h"

static void SlotFolderPut(std::string* image, int slot, const std::string& source, const std::string& target)
{
    ConfigTextPut(image, ConfigSourceOffset + PathSize * slot, source);
    ConfigTextPut(image, ConfigTargetOffset + PathSize * slot, target);
}

static void Key(HWND window, int key)
{
    PostMessageA(window, WM_KEYDOWN, key, 0);
    PostMessageA(window, WM_KEYUP, key, 0xC0000001);
}

class MainWindowTest : public ProgramTest {
protected:
    // Starts the program over `config` (no Config.dat when empty) and waits for its
    // main window.
    void Start(const std::string& config)
    {
        ASSERT_TRUE(ProgramOpen(&Program, Tree.Base, config, &Main));
    }

    // Config.dat against `expected`, read once the effect of the last click has been
    // seen, so that its save is over.
    template <typename Seen>
    std::string ConfigAfter(Seen seen, const std::string& expected)
    {
        if (!WaitFor(seen)) return "the click had no visible effect: " + StateShow();
        return ConfigDiff(expected, ConfigRead(&Program));
    }

    // What the window shows, for failure messages.
    std::string StateShow()
    {
        std::string shown = "slot " + std::to_string(SlotChecked()) + " checked, boxes";
        for (int id : {IDC_DELETE_FILES, IDC_SEARCH_SUBFOLDERS, IDC_DELETE_EMPTY})
            shown += " " + std::to_string(ItemCheckGet(Main, id));
        return shown + ", folders " + ItemTextGet(Main, IDC_SOURCE_BUTTON) + " and " + ItemTextGet(Main, IDC_TARGET_BUTTON);
    }

    int SlotChecked()
    {
        int checked = -1;
        for (int n = 0; n < 10; ++n) {
            int state = ItemCheckGet(Main, IDC_SLOT0 + n);
            if (state == BST_CHECKED) checked = checked == -1 ? n : 100;
        }
        return checked;
    }

    RECT WindowRect()
    {
        RECT rect = {-1, -1, -1, -1};
        GetWindowRect(Main, &rect);
        return rect;
    }

    HWND MenuPopupFind()
    {
        for (HWND window : WindowsFind(&Program, "#32768"))
            if (IsWindowVisible(window)) return window;
        return nullptr;
    }

    // What the program's thread is in, for failure messages.
    std::string ModesShow()
    {
        DWORD flags = ThreadFlags();
        std::string shown = (flags & GUI_INMENUMODE) ? "in a menu" : "in no menu";
        shown += (flags & GUI_INMOVESIZE) ? ", in a move" : ", in no move";
        shown += MenuPopupFind() ? ", a menu shown" : ", no menu shown";
        shown += IsIconic(Main) ? ", minimised" : ", not minimised";
        shown += ProgramRunning(&Program) ? ", running" : ", ended";
        return shown;
    }

    // Ends the keyboard move that picking Move starts: one Escape, as a user would.
    ::testing::AssertionResult MoveLeave()
    {
        if (!(ThreadFlags() & GUI_INMOVESIZE)) return ::testing::AssertionSuccess();
        Key(Main, VK_ESCAPE);
        if (WaitFor([&] { return !(ThreadFlags() & (GUI_INMENUMODE | GUI_INMOVESIZE)); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "Escape did not end the move: " << ModesShow();
    }

    // Opens the system menu with Alt+Space, steps down `downs` times and picks that
    // entry; succeeds once `picked` is seen. The keys go to the menu's own window: the
    // menu loop takes them from the queue whatever their window, and once the menu has
    // closed they reach nothing, where keys sent to the main window would press its
    // buttons.
    template <typename Seen>
    ::testing::AssertionResult MenuEntryPick(int downs, Seen picked)
    {
        PostMessageA(Main, WM_SYSCOMMAND, SC_KEYMENU, ' ');
        HWND popup = nullptr;
        if (!WaitFor([&] { return (ThreadFlags() & GUI_INMENUMODE) && (popup = MenuPopupFind()); }))
            return ::testing::AssertionFailure() << "the system menu did not open: " << ModesShow();
        for (int i = 0; i < downs; ++i) Key(popup, VK_DOWN);
        Key(popup, VK_RETURN);
        if (!WaitFor(picked))
            return ::testing::AssertionFailure() << "the entry " << downs << " down had no such effect: " << ModesShow();
        return MoveLeave();
    }

    // The program's thread flags: in a menu, in a move.
    DWORD ThreadFlags()
    {
        GUITHREADINFO info;
        memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(Program.ThreadId, &info) ? info.flags : 0;
    }
};

TEST_F(MainWindowTest, FirstStartShowsStartValuesAndWritesZeros)
{
    Start("");
    EXPECT_EQ(SlotChecked(), 0);
    EXPECT_EQ(ItemTextGet(Main, IDC_SOURCE_BUTTON), SourcePrompt);
    EXPECT_EQ(ItemTextGet(Main, IDC_TARGET_BUTTON), TargetPrompt);
    for (int id : {IDC_DELETE_FILES, IDC_SEARCH_SUBFOLDERS, IDC_DELETE_EMPTY})
        EXPECT_EQ(ItemCheckGet(Main, id), BST_UNCHECKED) << id;
    RECT rect = WindowRect();
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(ConfigDiff(ConfigImage(), ConfigRead(&Program)), "");
}

TEST_F(MainWindowTest, WindowAndControlsAreThoseOfTheTemplate)
{
    Start("");
    EXPECT_EQ(TextGet(Main), "TwinPurger");
    LONG style = GetWindowLongA(Main, GWL_STYLE);
    LONG wanted = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    EXPECT_EQ(style & wanted, wanted);
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0);

    struct Control {
        int Id;
        const char* Caption;
    };
    // Every text spelled out, the prompts of ui/texts.h too: this table checks the texts
    // themselves.
    const Control controls[] = {
        {IDC_NONE, "比較元フォルダ"},
        {IDC_SOURCE_BUTTON, "比較元フォルダを設定してください。"},
        {IDC_NONE, "比較先フォルダ　（ファイル削除対象）"},
        {IDC_TARGET_BUTTON, "比較先フォルダを設定してください。"},
        {IDC_NONE, "設定"},
        {IDC_DELETE_FILES, "ファイルを削除する"},
        {IDC_SEARCH_SUBFOLDERS, "サブフォルダも検索する"},
        {IDC_DELETE_EMPTY, "空のサブフォルダを削除する"},
        {IDC_RUN, "実行"},
        {IDC_EXIT, "終了"},
        {IDC_NONE, "記憶"},
        {IDC_SLOT0, "0"}, {IDC_SLOT1, "1"}, {IDC_SLOT2, "2"}, {IDC_SLOT3, "3"}, {IDC_SLOT4, "4"},
        {IDC_SLOT5, "5"}, {IDC_SLOT6, "6"}, {IDC_SLOT7, "7"}, {IDC_SLOT8, "8"}, {IDC_SLOT9, "9"},
        {IDC_NONE, "TwinPurger Ver4.0.1"},
        {IDC_CLEAR_SLOT, "記憶削除"},
    };
    HWND child = GetWindow(Main, GW_CHILD);
    for (const Control& control : controls) {
        ASSERT_TRUE(child) << "missing control " << control.Id << " " << control.Caption;
        EXPECT_EQ((int)GetWindowLongA(child, GWL_ID), control.Id) << control.Caption;
        EXPECT_EQ(TextGet(child), control.Caption);
        child = GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_FALSE(child) << "more controls than the template's";
}

TEST_F(MainWindowTest, StoredSettingsAreShownAsStored)
{
    std::string image = ConfigImage();
    SlotFolderPut(&image, 0, "C:\\other\\", "D:\\other\\");
    // ソ and 表 end with the byte of a backslash: the captions must keep every byte.
    SlotFolderPut(&image, 3, "C:\\ソフト\\表\\", "D:\\バックアップ\\ソフト\\");
    ConfigIntPut(&image, ConfigSlotOffset, 3);
    ConfigIntPut(&image, ConfigDeleteFilesOffset, 0);
    ConfigIntPut(&image, ConfigSearchSubfoldersOffset, 5);
    ConfigIntPut(&image, ConfigDeleteEmptyOffset, 1);
    ConfigIntPut(&image, ConfigWindowXOffset, 140);
    ConfigIntPut(&image, ConfigWindowYOffset, 90);
    Start(image);

    EXPECT_EQ(SlotChecked(), 3);
    EXPECT_EQ(ItemTextGet(Main, IDC_SOURCE_BUTTON), "C:\\ソフト\\表\\");
    EXPECT_EQ(ItemTextGet(Main, IDC_TARGET_BUTTON), "D:\\バックアップ\\ソフト\\");
    EXPECT_EQ(ItemCheckGet(Main, IDC_DELETE_FILES), BST_UNCHECKED);
    EXPECT_EQ(ItemCheckGet(Main, IDC_SEARCH_SUBFOLDERS), BST_CHECKED);
    EXPECT_EQ(ItemCheckGet(Main, IDC_DELETE_EMPTY), BST_CHECKED);
    RECT rect = WindowRect();
    EXPECT_EQ(rect.left, 140);
    EXPECT_EQ(rect.top, 90);
    // The start-up save writes the record as it was loaded; the placement is not a
    // recorded move.
    EXPECT_EQ(ConfigDiff(image, ConfigRead(&Program)), "");
}

TEST_F(MainWindowTest, EachCheckBoxSavesItsNewState)
{
    // A stored 5 counts as on; a toggle stores 0 or 1 and changes nothing else.
    std::string image = ConfigImage();
    SlotFolderPut(&image, 0, "C:\\a\\", "C:\\b\\");
    for (int offset : {ConfigDeleteFilesOffset, ConfigSearchSubfoldersOffset, ConfigDeleteEmptyOffset})
        ConfigIntPut(&image, offset, 5);
    Start(image);

    const struct {
        int Id;
        int Offset;
    } boxes[] = {{IDC_DELETE_FILES, ConfigDeleteFilesOffset},
                 {IDC_SEARCH_SUBFOLDERS, ConfigSearchSubfoldersOffset},
                 {IDC_DELETE_EMPTY, ConfigDeleteEmptyOffset}};
    for (const auto& box : boxes) {
        EXPECT_EQ(ItemCheckGet(Main, box.Id), BST_CHECKED) << box.Id;
        ItemClick(Main, box.Id);
        ConfigIntPut(&image, box.Offset, 0);
        EXPECT_EQ(ConfigAfter([&] { return ItemCheckGet(Main, box.Id) == BST_UNCHECKED; }, image), "")
            << "box " << box.Id << " turned off";
        ItemClick(Main, box.Id);
        ConfigIntPut(&image, box.Offset, 1);
        EXPECT_EQ(ConfigAfter([&] { return ItemCheckGet(Main, box.Id) == BST_CHECKED; }, image), "")
            << "box " << box.Id << " turned on";
    }
}

TEST_F(MainWindowTest, EachSlotButtonShowsAndSavesItsSlot)
{
    std::string image = ConfigImage();
    std::string sources[10], targets[10];
    for (int n = 0; n < 10; ++n) {
        // Every third slot is empty, every other one has a source only.
        if (n % 3 == 0) continue;
        sources[n] = "C:\\元" + std::to_string(n) + "\\ソ\\";
        if (n % 2 == 0) targets[n] = "D:\\先" + std::to_string(n) + "\\";
        SlotFolderPut(&image, n, sources[n], targets[n]);
    }
    ConfigIntPut(&image, ConfigSlotOffset, 4);
    Start(image);
    EXPECT_EQ(SlotChecked(), 4);

    for (int n = 0; n < 10; ++n) {
        ItemClick(Main, IDC_SLOT0 + n);
        ConfigIntPut(&image, ConfigSlotOffset, n);
        EXPECT_EQ(ConfigAfter([&] { return SlotChecked() == n; }, image), "") << "slot " << n;
        EXPECT_EQ(ItemTextGet(Main, IDC_SOURCE_BUTTON), sources[n].empty() ? SourcePrompt : sources[n]) << "slot " << n;
        EXPECT_EQ(ItemTextGet(Main, IDC_TARGET_BUTTON), targets[n].empty() ? TargetPrompt : targets[n]) << "slot " << n;
    }
}

TEST_F(MainWindowTest, ClearingZeroesBothCellsOfTheCurrentSlotOnly)
{
    std::string image = ConfigImage();
    SlotFolderPut(&image, 1, "C:\\one\\", "D:\\one\\");
    // A shorter path over a longer one leaves the longer one's tail behind the
    // terminator; clearing takes all 260 bytes of both cells.
    SlotFolderPut(&image, 2, "C:\\a long folder name that was here before\\", "D:\\a long target folder\\");
    SlotFolderPut(&image, 2, "C:\\x\\", "D:\\y\\");
    SlotFolderPut(&image, 3, "C:\\three\\", "D:\\three\\");
    ConfigIntPut(&image, ConfigSlotOffset, 2);
    ConfigIntPut(&image, ConfigDeleteFilesOffset, 1);
    ConfigIntPut(&image, ConfigWindowXOffset, 30);
    ConfigIntPut(&image, ConfigWindowYOffset, 40);
    Start(image);
    EXPECT_EQ(ItemTextGet(Main, IDC_SOURCE_BUTTON), "C:\\x\\");

    ItemClick(Main, IDC_CLEAR_SLOT);
    memset(&image[ConfigSourceOffset + PathSize * 2], 0, PathSize);
    memset(&image[ConfigTargetOffset + PathSize * 2], 0, PathSize);
    EXPECT_EQ(ConfigAfter([&] { return ItemTextGet(Main, IDC_SOURCE_BUTTON) == SourcePrompt; }, image), "");
    EXPECT_EQ(ItemTextGet(Main, IDC_TARGET_BUTTON), TargetPrompt);
    EXPECT_EQ(SlotChecked(), 2);
    EXPECT_EQ(ItemCheckGet(Main, IDC_DELETE_FILES), BST_CHECKED);
}

TEST_F(MainWindowTest, EscapeIsIgnored)
{
    Start("");
    Key(Main, VK_ESCAPE);
    CommandPost(Main, IDCANCEL);
    CommandPost(Main, IDOK);
    // Handled after the keys and commands above, since it was posted after them.
    ItemClick(Main, IDC_DELETE_FILES);
    std::string image = ConfigImage();
    ConfigIntPut(&image, ConfigDeleteFilesOffset, 1);
    EXPECT_EQ(ConfigAfter([&] { return ItemCheckGet(Main, IDC_DELETE_FILES) == BST_CHECKED; }, image), "");
    EXPECT_TRUE(ProgramRunning(&Program));
    EXPECT_TRUE(IsWindowVisible(Main));
}

TEST_F(MainWindowTest, ExitAndCloseRequestEndWithZeroAndSaveNothing)
{
    for (int exitButton : {1, 0}) {
        SCOPED_TRACE(exitButton ? "Exit button" : "close request");
        std::string image = ConfigImage();
        ConfigIntPut(&image, ConfigWindowXOffset, 50);
        ConfigIntPut(&image, ConfigWindowYOffset, 60);
        Start(image);
        if (exitButton) {
            ItemClick(Main, IDC_EXIT);
        } else {
            PostMessageA(Main, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        DWORD code = 1234;
        ASSERT_TRUE(ExitWait(&Program, &code));
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(ConfigDiff(image, ConfigRead(&Program)), "");
        ProgramEnd(&Program);
        Program = GuiProgram();
    }
}

TEST_F(MainWindowTest, OnlyAPureMoveIsSaved)
{
    Start("");
    std::string image = ConfigImage();
    // A move that carries more than SWP_NOSIZE is not recorded.
    ASSERT_TRUE(ThreadJoin(WindowMoveStart(Main, 77, 66, SWP_NOSIZE | SWP_NOZORDER)));
    EXPECT_EQ(WindowRect().left, 77);
    EXPECT_EQ(ConfigDiff(image, ConfigRead(&Program)), "");

    ASSERT_TRUE(ThreadJoin(WindowMoveStart(Main, 321, 123, SWP_NOSIZE)));
    RECT rect = WindowRect();
    EXPECT_EQ(rect.left, 321);
    EXPECT_EQ(rect.top, 123);
    ConfigIntPut(&image, ConfigWindowXOffset, 321);
    ConfigIntPut(&image, ConfigWindowYOffset, 123);
    EXPECT_EQ(ConfigDiff(image, ConfigRead(&Program)), "");
}

TEST_F(MainWindowTest, UnwritableConfigIsReportedAndAFailedMoveSaveEndsWithMinusTwo)
{
    FolderMake(Tree.Base + "Config.dat\\");
    const std::string caption = "■FileSave";
    const std::string text = "ファイルの書き込みに失敗しました。\nConfig.dat";

    // The start-up save fails; the window opens all the same.
    std::string shownCaption, shownText;
    ASSERT_TRUE(ProgramOpenPastFailedSave(&Program, Tree.Base, &Main, &shownCaption, &shownText));
    EXPECT_EQ(shownCaption, caption);
    EXPECT_EQ(shownText, text);
    EXPECT_EQ(SlotChecked(), 0);

    // A toggle's failed save is reported and the window goes on.
    ItemClick(Main, IDC_SEARCH_SUBFOLDERS);
    ASSERT_TRUE(MessageBoxTake(&Program, &shownCaption, &shownText)) << "no message of the toggle's save";
    EXPECT_EQ(shownCaption, caption);
    EXPECT_EQ(ItemCheckGet(Main, IDC_SEARCH_SUBFOLDERS), BST_CHECKED);

    // The first pure move fails to save: the message, then the end with -2.
    HANDLE mover = WindowMoveStart(Main, 200, 100, SWP_NOSIZE);
    ASSERT_TRUE(MessageBoxTake(&Program, &shownCaption, &shownText)) << "no message of the move's save";
    EXPECT_EQ(shownCaption, caption);
    EXPECT_EQ(shownText, text);
    DWORD code = 0;
    ASSERT_TRUE(ExitWait(&Program, &code)) << "the program did not end";
    EXPECT_EQ(code, (DWORD)-2);
    EXPECT_TRUE(ThreadJoin(mover));

    std::string line = caption + " : " + text + "\n";
    EXPECT_EQ(TraceGet(&Program), line + line + line);
}

TEST_F(MainWindowTest, SystemMenuKeepsMoveMinimizeAndClose)
{
    // Menus of another process cannot be read, so the menu is walked with the keys:
    // its selectable entries must be Move, Minimize and Close, in this order.
    Start("");
    auto inMove = [&] { return (ThreadFlags() & GUI_INMOVESIZE) != 0; };
    EXPECT_TRUE(MenuEntryPick(0, inMove)) << "first entry is not Move";
    EXPECT_TRUE(MenuEntryPick(1, [&] { return IsIconic(Main) != 0; })) << "second entry is not Minimize";
    PostMessageA(Main, WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsIconic(Main); })) << "not restored: " << ModesShow();
    // Three entries: the fourth step down is the first entry again.
    EXPECT_TRUE(MenuEntryPick(3, inMove)) << "more or fewer than three entries";
    EXPECT_TRUE(MenuEntryPick(2, [&] { return !ProgramRunning(&Program); })) << "third entry is not Close";
    DWORD code = 1234;
    EXPECT_TRUE(ExitWait(&Program, &code));
    EXPECT_EQ(code, 0u);
}

TEST_F(MainWindowTest, MaximiseIsUndone)
{
    std::string image = ConfigImage();
    ConfigIntPut(&image, ConfigWindowXOffset, 20);
    ConfigIntPut(&image, ConfigWindowYOffset, 30);
    Start(image);
    RECT before = WindowRect();
    PostMessageA(Main, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    // Handled after the maximise.
    ItemClick(Main, IDC_DELETE_EMPTY);
    ConfigIntPut(&image, ConfigDeleteEmptyOffset, 1);
    EXPECT_EQ(ConfigAfter([&] { return ItemCheckGet(Main, IDC_DELETE_EMPTY) == BST_CHECKED; }, image), "");
    EXPECT_FALSE(IsZoomed(Main));
    RECT after = WindowRect();
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
}

// The stored position is used as it is while the title bar shows on a monitor, however
// little of it; otherwise the window opens wholly on the nearest monitor's work area,
// as near as it can be to the stored place. Either way Config.dat keeps the stored
// values until a pure move records a new position.
TEST_F(MainWindowTest, AStoredPositionOffEveryMonitorOpensInSight)
{
    // The window's size and title bar, and the monitor, from a start at the origin.
    Start("");
    RECT first = WindowRect();
    POINT client = {0, 0};
    ASSERT_TRUE(ClientToScreen(Main, &client));
    const LONG width = first.right - first.left, height = first.bottom - first.top, title = client.y - first.top;
    ASSERT_GT(title, 2);
    MONITORINFO monitor;
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(Main, MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT screen = monitor.rcMonitor, work = monitor.rcWork;
    ProgramEnd(&Program);
    Program = GuiProgram();

    const LONG kept = -1;  // this coordinate keeps its stored value
    struct Case {
        const char* Name;
        LONG X, Y;                  // stored
        LONG Left, Top;             // where the window must open, or kept
        bool InSight;               // wholly on the work area
    } cases[] = {
        {"on the screen", 140, 90, kept, kept, true},
        {"half off to the right", screen.right - width / 2, 300, kept, kept, false},
        {"half off to the left", screen.left - width / 2, 300, kept, kept, false},
        {"title bar half above the top", 100, screen.top - title / 2, kept, kept, false},
        {"far off to the right", screen.right + 3000, 200, work.right - width, kept, true},
        {"just past the right edge", screen.right, 200, work.right - width, kept, true},
        {"far off to the left", screen.left - 3000, 200, work.left, kept, true},
        {"title bar just above the top", 100, screen.top - title, kept, work.top, true},
        {"far below", 100, screen.bottom + 2000, kept, work.bottom - height, true},
        {"far off both ways", screen.right + 5000, screen.bottom + 4000, work.right - width, work.bottom - height, true},
        {"far off above and left", -30000, -30000, work.left, work.top, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string image = ConfigImage();
        ConfigIntPut(&image, ConfigWindowXOffset, c.X);
        ConfigIntPut(&image, ConfigWindowYOffset, c.Y);
        Start(image);
        RECT rect = WindowRect();
        EXPECT_EQ(rect.left, c.Left == kept ? c.X : c.Left);
        EXPECT_EQ(rect.top, c.Top == kept ? c.Y : c.Top);
        if (c.InSight) {
            EXPECT_TRUE(rect.left >= work.left && rect.top >= work.top && rect.right <= work.right &&
                        rect.bottom <= work.bottom);
        }
        EXPECT_EQ(ConfigDiff(image, ConfigRead(&Program)), "") << "the start-up placement is recorded";
        ProgramEnd(&Program);
        Program = GuiProgram();
    }

    // From a placement in sight, the next pure move records its own position.
    std::string image = ConfigImage();
    ConfigIntPut(&image, ConfigWindowXOffset, screen.right + 3000);
    ConfigIntPut(&image, ConfigWindowYOffset, 200);
    Start(image);
    ASSERT_TRUE(ThreadJoin(WindowMoveStart(Main, 60, 70, SWP_NOSIZE)));
    ConfigIntPut(&image, ConfigWindowXOffset, 60);
    ConfigIntPut(&image, ConfigWindowYOffset, 70);
    EXPECT_EQ(ConfigDiff(image, ConfigRead(&Program)), "");
}
