// The main window through the real program: start-up, the slots, the options, the
// saves, the position, the system menu and the exit codes.
#include <gtest/gtest.h>

#include <string.h>

#include "../testtree.h"
#include "../../ui/resources/resource.h"
#include "guikit.h"

#define SourcePrompt "比較元フォルダを設定してください。"
#define TargetPrompt "比較先フォルダを設定してください。"

static void SlotFolderPut(std::string* image, int slot, const std::string& source, const std::string& target)
{
    ConfigTextPut(image, ConfigSourceOffset + 260 * slot, source);
    ConfigTextPut(image, ConfigTargetOffset + 260 * slot, target);
}

static void Key(HWND window, int key)
{
    PostMessageA(window, WM_KEYDOWN, key, 0);
    PostMessageA(window, WM_KEYUP, key, 0xC0000001);
}

class MainWindowTest : public ::testing::Test {
protected:
    TreeGuard Tree;
    GuiProgram Program;
    HWND Main = nullptr;

    void TearDown() override { ProgramEnd(&Program); }

    // Starts the program over `config` (no Config.dat when empty) and waits for its
    // main window.
    void Start(const std::string& config)
    {
        if (!config.empty()) FileMake(Tree.Base + "Config.dat", config);
        ASSERT_TRUE(ProgramStart(&Program, Tree.Base));
        Main = MainWindowWait(&Program);
        ASSERT_TRUE(Main) << "no main window";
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
            int state = ItemCheckGet(Main, 1010 + n);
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
    EXPECT_EQ(ItemTextGet(Main, 1001), SourcePrompt);
    EXPECT_EQ(ItemTextGet(Main, 1002), TargetPrompt);
    for (int id : {1003, 1004, 1005}) EXPECT_EQ(ItemCheckGet(Main, id), BST_UNCHECKED) << id;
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
    const Control controls[] = {
        {65535, "比較元フォルダ"},
        {1001, SourcePrompt},
        {65535, "比較先フォルダ　（ファイル削除対象）"},
        {1002, TargetPrompt},
        {65535, "設定"},
        {1003, "ファイルを削除する"},
        {1004, "サブフォルダも検索する"},
        {1005, "空のサブフォルダを削除する"},
        {1006, "実行"},
        {1007, "終了"},
        {65535, "記憶"},
        {1010, "0"}, {1011, "1"}, {1012, "2"}, {1013, "3"}, {1014, "4"},
        {1015, "5"}, {1016, "6"}, {1017, "7"}, {1018, "8"}, {1019, "9"},
        {65535, "TwinPurger Ver4.0.1"},
        {1023, "記憶削除"},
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
    EXPECT_EQ(ItemTextGet(Main, 1001), "C:\\ソフト\\表\\");
    EXPECT_EQ(ItemTextGet(Main, 1002), "D:\\バックアップ\\ソフト\\");
    EXPECT_EQ(ItemCheckGet(Main, 1003), BST_UNCHECKED);
    EXPECT_EQ(ItemCheckGet(Main, 1004), BST_CHECKED);
    EXPECT_EQ(ItemCheckGet(Main, 1005), BST_CHECKED);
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
    } boxes[] = {{1003, ConfigDeleteFilesOffset}, {1004, ConfigSearchSubfoldersOffset}, {1005, ConfigDeleteEmptyOffset}};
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
        ItemClick(Main, 1010 + n);
        ConfigIntPut(&image, ConfigSlotOffset, n);
        EXPECT_EQ(ConfigAfter([&] { return SlotChecked() == n; }, image), "") << "slot " << n;
        EXPECT_EQ(ItemTextGet(Main, 1001), sources[n].empty() ? SourcePrompt : sources[n]) << "slot " << n;
        EXPECT_EQ(ItemTextGet(Main, 1002), targets[n].empty() ? TargetPrompt : targets[n]) << "slot " << n;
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
    EXPECT_EQ(ItemTextGet(Main, 1001), "C:\\x\\");

    ItemClick(Main, 1023);
    memset(&image[ConfigSourceOffset + 260 * 2], 0, 260);
    memset(&image[ConfigTargetOffset + 260 * 2], 0, 260);
    EXPECT_EQ(ConfigAfter([&] { return ItemTextGet(Main, 1001) == SourcePrompt; }, image), "");
    EXPECT_EQ(ItemTextGet(Main, 1002), TargetPrompt);
    EXPECT_EQ(SlotChecked(), 2);
    EXPECT_EQ(ItemCheckGet(Main, 1003), BST_CHECKED);
}

TEST_F(MainWindowTest, EscapeIsIgnored)
{
    Start("");
    Key(Main, VK_ESCAPE);
    CommandPost(Main, IDCANCEL);
    CommandPost(Main, IDOK);
    // Handled after the keys and commands above, since it was posted after them.
    ItemClick(Main, 1003);
    std::string image = ConfigImage();
    ConfigIntPut(&image, ConfigDeleteFilesOffset, 1);
    EXPECT_EQ(ConfigAfter([&] { return ItemCheckGet(Main, 1003) == BST_CHECKED; }, image), "");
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
            ItemClick(Main, 1007);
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
    ASSERT_TRUE(ProgramStart(&Program, Tree.Base));
    const std::string caption = "■FileSave";
    const std::string text = "ファイルの書き込みに失敗しました。\nConfig.dat";

    // The start-up save fails; the window opens all the same.
    HWND box = MessageBoxWait(&Program);
    ASSERT_TRUE(box) << "no message of the start-up save";
    std::string shownCaption, shownText;
    MessageBoxRead(box, &shownCaption, &shownText);
    EXPECT_EQ(shownCaption, caption);
    EXPECT_EQ(shownText, text);
    ASSERT_TRUE(MessageBoxAnswer(box));
    Main = MainWindowWait(&Program);
    ASSERT_TRUE(Main) << "no main window after the message";
    EXPECT_EQ(SlotChecked(), 0);

    // A toggle's failed save is reported and the window goes on.
    ItemClick(Main, 1004);
    box = MessageBoxWait(&Program);
    ASSERT_TRUE(box) << "no message of the toggle's save";
    MessageBoxRead(box, &shownCaption, &shownText);
    EXPECT_EQ(shownCaption, caption);
    ASSERT_TRUE(MessageBoxAnswer(box));
    EXPECT_EQ(ItemCheckGet(Main, 1004), BST_CHECKED);

    // The first pure move fails to save: the message, then the end with -2.
    HANDLE mover = WindowMoveStart(Main, 200, 100, SWP_NOSIZE);
    box = MessageBoxWait(&Program);
    ASSERT_TRUE(box) << "no message of the move's save";
    MessageBoxRead(box, &shownCaption, &shownText);
    EXPECT_EQ(shownCaption, caption);
    EXPECT_EQ(shownText, text);
    ASSERT_TRUE(MessageBoxAnswer(box));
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
    ItemClick(Main, 1005);
    ConfigIntPut(&image, ConfigDeleteEmptyOffset, 1);
    EXPECT_EQ(ConfigAfter([&] { return ItemCheckGet(Main, 1005) == BST_CHECKED; }, image), "");
    EXPECT_FALSE(IsZoomed(Main));
    RECT after = WindowRect();
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
}
