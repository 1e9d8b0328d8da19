// Links in the target tree through the real program under Wine: Linux symbolic links,
// which Wine shows as the files and folders they name. Whatever the run does with a
// link, every file and folder a link names is still there afterwards.
#include <gtest/gtest.h>

#include <algorithm>

#include "../testtree.h"
#include "../../ui/resources/resource.h"
#include "guikit.h"
#include "programopen.h"

class LinksTest : public ProgramTest {};

// A delete run with subfolders and the removal of empty folders, over the issue's own
// links (one out of both trees, one to a target file without a twin), a link to a folder
// whose file has a twin, one to an empty folder, and a dangling link. The two file links
// cannot go alone under Wine: each stays with its message and an "例外" line.
TEST_F(LinksTest, ADeleteRunLeavesEveryFileAndFolderALinkNames)
{
    const std::string source = Tree.Base + "src\\", target = Tree.Base + "dst\\", outside = Tree.Base + "outside\\";
    FileMake(source + "l.txt", "twin");
    FileMake(source + "m.txt", "twin");
    FileMake(source + "df\\f.txt", "twin");
    FileMake(source + "d.txt", "twin");
    FileMake(target + "keep\\x.txt", "twin");
    FileMake(outside + "f.txt", "twin");
    FileMake(outside + "df\\f.txt", "twin");
    FolderMake(outside + "ef\\");
    const char* const links[][2] = {{"l.txt", "../outside/f.txt"}, {"m.txt", "keep/x.txt"}, {"df", "../outside/df"},
                                    {"ef", "../outside/ef"},       {"d.txt", "../nowhere"}};
    for (const auto& link : links)
        if (!LinuxLinkMake(link[1], target + link[0])) GTEST_SKIP() << "no Linux side to make links from";

    ASSERT_TRUE(ProgramOpen(&Program, Tree.Base, ConfigPairImage(source, target, 1, 1, 1), &Main));
    ItemClick(Main, IDC_RUN);
    HWND progress = ProgressWindowWait(&Program);
    ASSERT_TRUE(progress) << "no progress window";
    std::vector<std::string> texts;
    bool ended = false;
    while (!ended) {
        HWND box = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            box = MessageBoxFind(&Program);
            ended = !box && ItemTextGet(progress, IDC_PROGRESS_BUTTON) == "OK";
            return box || ended;
        })) << "the run did not end; its log: " << ItemTextGet(progress, IDC_LOG);
        if (!box) continue;
        std::string caption, text;
        MessageBoxRead(box, &caption, &text);
        texts.push_back(caption + "\n" + text);
        ASSERT_TRUE(MessageBoxAnswer(box));
    }
    const std::string log = ItemTextGet(progress, IDC_LOG);

    const std::string kept =
        "■Delete\n比較先はリンクで、リンク先のファイルを残してリンクだけを削除することができないため、削除しませんでした。\n\n";
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ((std::vector<std::string>{kept + target + "l.txt", kept + target + "m.txt"}), texts);
    EXPECT_NE(std::string::npos, log.find("     0：例外：l.txt\r\n")) << log;
    EXPECT_NE(std::string::npos, log.find("     0：例外：m.txt\r\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("：削除：")) << log;

    EXPECT_EQ("twin", FileContent(outside + "f.txt"));
    EXPECT_EQ("twin", FileContent(target + "keep\\x.txt"));
    EXPECT_EQ("twin", FileContent(outside + "df\\f.txt"));
    EXPECT_TRUE(PathExists(outside + "ef\\"));
    for (const auto& link : links) EXPECT_TRUE(LinuxLinkIs(target + link[0])) << link[0];
    for (const char* name : {"l.txt", "m.txt", "df\\f.txt", "d.txt"}) EXPECT_EQ("twin", FileContent(source + name)) << name;
    ASSERT_TRUE(OkPress(progress, Main));
    EXPECT_TRUE(ProgramExit(&Program, Main));
}
