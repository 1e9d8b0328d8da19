// Runs over real Linux symbolic links in the target tree, made from the Linux side, in
// every build: a link is never a way to delete another file. Natively a link shows as
// one and goes alone; under Wine it shows as the file or folder it names, and every
// deletion through it would take that, so it stays, with a message and an "例外" line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fsfault.h"
#include "runfixture.h"

namespace {

// Whether the system removes a Linux link alone: natively it does; under Wine no call
// does, by name or by handle.
#ifdef _WIN32
const bool LinksGoAlone = false;
#else
const bool LinksGoAlone = true;
#endif

const std::string LinkKeptText =
    "■Delete\n比較先はリンクで、リンク先のファイルを残してリンクだけを削除することができないため、削除しませんでした。\n\n";
const std::string OneFileText = "■Delete\n比較元と比較先が同じファイルを指しているため、削除しませんでした。\n\n";

struct Links : FullRunFixture {
    // The numbered log lines in name order: a Wine listing comes in the order of the
    // Linux folder, which is no order at all.
    std::vector<std::string> LinesSorted()
    {
        std::vector<std::string> lines = Numbered();
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    std::vector<std::string> MessagesSorted()
    {
        std::vector<std::string> messages = DoubleTexts(ShowMessage);
        std::sort(messages.begin(), messages.end());
        return messages;
    }
};

struct Made {
    const char* Path;  // below the test's tree: src\..., dst\..., outside\...
    const char* What;  // a file's bytes, or what a link holds
};

TEST_F(Links, EveryFileALinkNamesStaysAndTheLinkGoesOnlyWhereItCanGoAlone)
{
    struct Case {
        const char* Name;
        std::vector<Made> Files;
        std::vector<Made> Links;
        // Target links whose pairs are identical: they go where links go alone, and stay
        // with a message and an "例外" line where they cannot.
        std::vector<const char*> Twins;
        // Target links that name their source twin itself: kept in every build.
        std::vector<const char*> OneFile;
        // Folders that must still exist afterwards, the ones links name among them.
        std::vector<const char*> Folders;
    };
    const Case cases[] = {
        {"a link to a file outside both trees",
         {{"src\\l.txt", "twin"}, {"outside\\f.txt", "twin"}},
         {{"dst\\l.txt", "../outside/f.txt"}},
         {"l.txt"}, {}, {}},
        {"a link to a target file that has no twin",
         {{"src\\n.txt", "twin"}, {"dst\\other.txt", "twin"}},
         {{"dst\\n.txt", "other.txt"}},
         {"n.txt"}, {}, {}},
        {"a link to its source twin",
         {{"src\\s.txt", "twin"}},
         {{"dst\\s.txt", "../src/s.txt"}},
         {}, {"s.txt"}, {}},
        {"a link to a folder whose files have twins, and one to an empty folder",
         {{"src\\df\\f.txt", "twin"}, {"outside\\df\\f.txt", "twin"}},
         {{"dst\\df", "../outside/df"}, {"dst\\ef", "../outside/ef"}, {"dst\\sub\\up", "../../outside/ef"}},
         {}, {}, {"outside\\ef\\", "dst\\sub\\"}},
        {"a chain of links",
         {{"src\\c.txt", "twin"}, {"outside\\f.txt", "twin"}},
         {{"dst\\c1.txt", "../outside/f.txt"}, {"dst\\c.txt", "c1.txt"}},
         {"c.txt"}, {}, {}},
        {"a dangling link",
         {{"src\\d.txt", "twin"}},
         {{"dst\\d.txt", "../nowhere/d.txt"}},
         {}, {}, {}},
        {"the issue's own: a link out of the trees and one into the target",
         {{"src\\l.txt", "twin"}, {"src\\m.txt", "twin"}, {"dst\\keep\\x.txt", "twin"}, {"outside\\f.txt", "twin"}},
         {{"dst\\l.txt", "../outside/f.txt"}, {"dst\\m.txt", "keep/x.txt"}},
         {"l.txt", "m.txt"}, {}, {"dst\\keep\\"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TreeDelete(Source);
        TreeDelete(Target);
        TreeDelete(Tree.Base + "outside\\");
        FolderMake(Source);
        FolderMake(Target);
        FolderMake(Tree.Base + "outside\\ef\\");
        FolderMake(Target + "sub\\");
        for (const Made& f : c.Files) FileMake(Tree.Base + f.Path, f.What);
        for (const Made& l : c.Links)
            if (!LinuxLinkMake(l.What, Tree.Base + l.Path)) GTEST_SKIP() << "no Linux side to make links from";
        DoubleReset();
        EXPECT_EQ(1, RequestRun());

        std::vector<std::string> lines, messages;
        for (const char* name : c.Twins) {
            if (LinksGoAlone) {
                lines.push_back(std::string("：削除：") + name + "\r\n");
            } else {
                lines.push_back(std::string("：例外：") + name + "\r\n");
                messages.push_back(LinkKeptText + Target + name);
            }
        }
        for (const char* name : c.OneFile) {
            lines.push_back(std::string("：例外：") + name + "\r\n");
            messages.push_back(OneFileText + Target + name);
        }
        std::sort(lines.begin(), lines.end());
        std::sort(messages.begin(), messages.end());
        EXPECT_EQ(lines, LinesSorted());
        EXPECT_EQ(messages, MessagesSorted());
        // The exceptions are numbered with the count of identical pairs before them,
        // which only deletions make here.
        for (const std::string& line : DoubleTexts(ShowLog)) {
            if (line.find("：例外：") != std::string::npos) {
                EXPECT_EQ("     0：", line.substr(0, 9)) << line;
            }
        }

        // Every file still exists with its bytes, wherever it lies and whatever names it.
        for (const Made& f : c.Files) EXPECT_EQ(f.What, FileContent(Tree.Base + f.Path)) << f.Path;
        for (const char* folder : c.Folders) EXPECT_TRUE(PathExists(Tree.Base + folder)) << folder;
        // A twin's link goes where a link goes alone; every other link stays.
        for (const Made& l : c.Links) {
            std::string name = std::string(l.Path).substr(4);
            bool twin = std::find_if(c.Twins.begin(), c.Twins.end(), [&](const char* t) { return name == t; }) !=
                        c.Twins.end();
            EXPECT_EQ(!(twin && LinksGoAlone), LinuxLinkIs(Tree.Base + l.Path)) << l.Path;
        }
    }
}

}  // namespace
