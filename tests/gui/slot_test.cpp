// A memory slot whose Config.dat cell is no text of the ANSI code page, through the real
// program: its button says it cannot be read, Run names the slot and the side, and the
// cell's bytes stay as they were.
#include <gtest/gtest.h>

#include "../testtree.h"
#include "guikit.h"

// Ends the program however the test ends.
struct ProgramGuard {
    GuiProgram Program;
    ~ProgramGuard() { ProgramEnd(&Program); }
};

// Clicks the control until `done` holds. After a refused run the window keeps commands
// out until the run's thread has handed the refusal back, a moment after its message
// box has gone, and a click in that moment is dropped.
template <typename Done>
bool ClickUntil(HWND dialog, int id, Done done)
{
    int polls = 0;
    return WaitFor([&] {
        if (polls++ % 25 == 0) ItemClick(dialog, id);
        return done();
    });
}

TEST(SlotTest, AFolderThatCannotBeReadIsShownAndNamedAndKept)
{
    TreeGuard tree;
    const std::string source = tree.Base + "src\\";
    FolderMake(source);
    FolderMake(tree.Base + "dst\\");
    // In code page 932 a lead byte needs its trail byte: 0x82 at a cell's end has none.
    const std::string cut = AnsiFromUtf8(tree.Base + "dst") + "\x82";
    const std::string tail = "を読み取れません！\n\nフォルダを設定し直してください。";
    struct Case {
        int Slot;
        std::string SourceCell, TargetCell;  // the cells' bytes as Config.dat holds them
        std::string SourceCaption, TargetCaption, Text;
    } cases[] = {
        {3, AnsiFromUtf8(source), cut, source, TargetUnreadableCaption, "記憶3の比較先フォルダ" + tail},
        // Told before the other side's want of a folder, which its button shows.
        {5, cut, "", SourceUnreadableCaption, TargetPrompt, "記憶5の比較元フォルダ" + tail},
        {8, cut, cut, SourceUnreadableCaption, TargetUnreadableCaption, "記憶8の比較元フォルダと比較先フォルダ" + tail},
    };
    std::string image = ConfigImage();
    for (const Case& c : cases) {
        image.replace(ConfigSourceOffset + PathSize * c.Slot, c.SourceCell.size(), c.SourceCell);
        image.replace(ConfigTargetOffset + PathSize * c.Slot, c.TargetCell.size(), c.TargetCell);
    }
    ConfigIntPut(&image, ConfigSlotOffset, cases[0].Slot);
    FileMake(tree.Base + "Config.dat", image);

    ProgramGuard guard;
    GuiProgram& program = guard.Program;
    ASSERT_TRUE(ProgramStart(&program, tree.Base));
    HWND main = MainWindowWait(&program);
    ASSERT_TRUE(main) << "no main window";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_TRUE(ClickUntil(main, IDC_SLOT0 + c.Slot, [&] {
            return ItemCheckGet(main, IDC_SLOT0 + c.Slot) == BST_CHECKED &&
                   ItemTextGet(main, IDC_SOURCE_BUTTON) == c.SourceCaption && ItemTextGet(main, IDC_TARGET_BUTTON) == c.TargetCaption;
        })) << ItemTextGet(main, IDC_SOURCE_BUTTON) << " | " << ItemTextGet(main, IDC_TARGET_BUTTON);
        ItemClick(main, IDC_RUN);
        HWND box = MessageBoxWait(&program);
        ASSERT_TRUE(box) << "no message";
        std::string caption, text;
        MessageBoxRead(box, &caption, &text);
        EXPECT_EQ("■削除処理エラー", caption);
        EXPECT_EQ(c.Text, text);
        EXPECT_EQ(nullptr, ProgressWindowFind(&program));
        ASSERT_TRUE(MessageBoxAnswer(box));
    }
    EXPECT_TRUE(ClickUntil(main, IDC_EXIT, [&] { return !ProgramRunning(&program); }));
    DWORD code = 1;
    EXPECT_TRUE(ExitWait(&program, &code));
    EXPECT_EQ(0u, code);
    // Every save rewrote the cells as they were read; only the slot shown last changed.
    ConfigIntPut(&image, ConfigSlotOffset, cases[2].Slot);
    EXPECT_EQ("", ConfigDiff(image, ConfigRead(&program)));
}
