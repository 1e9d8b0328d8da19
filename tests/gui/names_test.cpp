// Names outside code page 932 and paths beyond 260 characters through the real
// program: a run pairs, deletes and logs them with no message, and every window shows
// every character of them.
#include <gtest/gtest.h>

#include "../testtree.h"
#include "guikit.h"
#include "programopen.h"

static std::string Repeat(const std::string& text, int count)
{
    std::string repeated;
    for (int i = 0; i < count; ++i) repeated += text;
    return repeated;
}

using NamesTest = ProgramTest;

TEST_F(NamesTest, ARunShowsAndDeletesEveryName)
{
    const std::string source = Tree.Base + "src\\";
    const std::string target = Tree.Base + "dst\\";
    const std::string deep = Repeat("深い" + Repeat("x", 40) + "\\", 9) + "😀.txt";
    const std::vector<std::string> names = {"café.txt", "Motörhead\\Ace.mp3", "한글\\한글.txt", "Ελληνικά\\x.txt",
                                            "emoji\\😀.txt", "long\\" + deep};
    for (const std::string& name : names) {
        FileMake(source + name, "same " + name);
        FileMake(target + name, "same " + name);
    }
    ASSERT_GT(WideFromUtf8(target + names.back()).size(), 400u);
    ASSERT_TRUE(ProgramOpen(&Program, Tree.Base, ConfigPairImage(source, target, 1, 1, 0), &Main));
    ItemClick(Main, IDC_RUN);
    HWND progress = ProgressWindowWait(&Program);
    ASSERT_TRUE(progress) << "no progress window";
    ASSERT_TRUE(WaitFor([&] { return ItemTextGet(progress, IDC_PROGRESS_BUTTON) == "OK" || MessageBoxFind(&Program); }));
    EXPECT_EQ(nullptr, MessageBoxFind(&Program)) << "a message during the run";

    // The windows are Unicode windows, whose texts hold what no code page does: Wine keeps
    // every character in its controls anyway, Windows only in those.
    EXPECT_TRUE(IsWindowUnicode(Main));
    EXPECT_TRUE(IsWindowUnicode(progress));
    EXPECT_TRUE(IsWindowUnicode(GetDlgItem(progress, IDC_LOG)));
    // The pairs come in the order of the listings; each has its line.
    std::string log = ItemTextGet(progress, IDC_LOG);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(std::string::npos, log.find("：削除：" + name + "\r\n")) << log;
        EXPECT_FALSE(PathExists(target + name));
        EXPECT_TRUE(PathExists(source + name));
    }
    EXPECT_NE(std::string::npos, log.find("     6：削除：")) << log;
    EXPECT_EQ("同一ファイル：検索 元 6 － 先 6ファイル", TextGet(progress));
    ItemClick(progress, IDC_PROGRESS_BUTTON);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(progress); }));
    EXPECT_TRUE(ProgramExit(&Program, Main));
}
