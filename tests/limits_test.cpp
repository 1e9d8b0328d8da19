// Runs at the limits of paths, names and folder sizes: each is handled without a crash,
// and nothing but a true duplicate is deleted.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "../feedback/feedback.h"
#include "../engine/run.h"
#include "runfixture.h"

namespace {

struct Limits : FullRunFixture {
    // How many numbered lines of the log carry `tag`.
    int Numbered(const std::string& tag)
    {
        int n = 0;
        for (const std::string& line : FullRunFixture::Numbered()) n += line.rfind("：" + tag + "：", 0) == 0;
        return n;
    }
};

}  // namespace

TEST_F(Limits, TreeAsDeepAsThePathsAllow)
{
    // A chain of folders as deep as the file system lets the test make it, with an
    // identical file at every level of both trees.
    std::string relative;
    std::vector<std::string> made;
    for (int level = 0; level < 200; ++level) {
        std::string next = relative + "d" + std::to_string(level % 10) + "\\";
        std::string file = next + "f";
        FolderMake(Source + next);
        FolderMake(Target + next);
        try {
            FileMake(Source + file, "x");
            FileMake(Target + file, "x");
        } catch (const std::exception&) {
            break;  // as deep as the file system goes
        }
        made.push_back(file);
        relative = next;
        if ((Target + file).size() > 700) break;
    }
    ASSERT_GT(made.size(), 10u);
    EXPECT_EQ(1, RequestRun());
    // What a run could name is gone; what lies beyond its buffers stays with its
    // source twin, and so do the folders that hold it.
    int gone = 0;
    for (const std::string& f : made) {
        EXPECT_TRUE(PathExists(Source + f)) << f;
        gone += !PathExists(Target + f);
    }
    EXPECT_EQ(gone, Numbered("削除"));
    EXPECT_GT(gone, 5);
    EXPECT_EQ(EndText, DoubleLastText(ShowLog));
}

#ifndef _WIN32
TEST_F(Limits, HundredThousandEntriesInOneFolder)
{
    // Empty files pair by name alone and are identical without being read.
    for (int i = 0; i < 100000; ++i) {
        std::string name = "f" + std::to_string(i);
        FileMake(Source + name, "");
        if (i % 3) FileMake(Target + name, "");
        else FileMake(Target + "other" + std::to_string(i), "");
    }
    EXPECT_EQ(1, RequestRun());
    EXPECT_EQ(66666, Numbered("削除"));
    EXPECT_TRUE(PathExists(Target + "other0"));
    EXPECT_FALSE(PathExists(Target + "f1"));
    EXPECT_TRUE(PathExists(Source + "f1"));
}

TEST_F(Limits, NamesOf255Bytes)
{
    std::string name(255, 'n');
    FileMake(Source + name, "same");
    FileMake(Target + name, "same");
    std::string other(254, 'o');
    FileMake(Source + other + "1", "one");
    FileMake(Target + other + "1", "two");
    EXPECT_EQ(1, RequestRun());
    EXPECT_FALSE(PathExists(Target + name));
    EXPECT_TRUE(PathExists(Target + other + "1"));
    EXPECT_EQ(1, Numbered("削除"));
}
#endif
