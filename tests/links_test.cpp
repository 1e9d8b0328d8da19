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
        // Files made from the Linux side (Unix paths below the test's tree), each name
        // exactly as given: letter case and trailing dots and spaces, which Wine folds or
        // drops in the names it makes.
        std::vector<Made> Exact;
        // Plain target files whose pairs are identical: deleted in every build.
        std::vector<const char*> Deleted;
    };
    const Case cases[] = {
        {"a link to a file outside both trees",
         {{"src\\l.txt", "twin"}, {"outside\\f.txt", "twin"}},
         {{"dst\\l.txt", "../outside/f.txt"}},
         {"l.txt"}, {}, {}, {}, {}},
        {"a link to a target file that has no twin",
         {{"src\\n.txt", "twin"}, {"dst\\other.txt", "twin"}},
         {{"dst\\n.txt", "other.txt"}},
         {"n.txt"}, {}, {}, {}, {}},
        {"a link to its source twin",
         {{"src\\s.txt", "twin"}},
         {{"dst\\s.txt", "../src/s.txt"}},
         {}, {"s.txt"}, {}, {}, {}},
        {"a link to a folder whose files have twins, and one to an empty folder",
         {{"src\\df\\f.txt", "twin"}, {"outside\\df\\f.txt", "twin"}},
         {{"dst\\df", "../outside/df"}, {"dst\\ef", "../outside/ef"}, {"dst\\sub\\up", "../../outside/ef"}},
         {}, {}, {"outside\\ef\\", "dst\\sub\\"}, {}, {}},
        {"a chain of links",
         {{"src\\c.txt", "twin"}, {"outside\\f.txt", "twin"}},
         {{"dst\\c1.txt", "../outside/f.txt"}, {"dst\\c.txt", "c1.txt"}},
         {"c.txt"}, {}, {}, {}, {}},
        {"a dangling link",
         {{"src\\d.txt", "twin"}},
         {{"dst\\d.txt", "../nowhere/d.txt"}},
         {}, {}, {}, {}, {}},
        {"a link into a folder beside the target whose name differs only in letter case",
         {{"src\\f.txt", "twin"}},
         {{"dst\\f.txt", "../DST/f.txt"}},
         {"f.txt"}, {}, {}, {{"DST/f.txt", "twin"}}, {}},
        {"plain files whose names end in a dot or a space",
         {}, {}, {}, {}, {},
         {{"src/dot.", "twin"}, {"dst/dot.", "twin"}, {"src/space ", "twin"}, {"dst/space ", "twin"}},
         {"dot.", "space "}},
        {"a link whose name ends in a dot to the plain file of the name without it",
         {{"src\\dot", "other"}},
         {{"dst\\dot.", "dot"}},
         {"dot."}, {}, {}, {{"src/dot.", "kept"}, {"dst/dot", "kept"}}, {}},
        {"the issue's own: a link out of the trees and one into the target",
         {{"src\\l.txt", "twin"}, {"src\\m.txt", "twin"}, {"dst\\keep\\x.txt", "twin"}, {"outside\\f.txt", "twin"}},
         {{"dst\\l.txt", "../outside/f.txt"}, {"dst\\m.txt", "keep/x.txt"}},
         {"l.txt", "m.txt"}, {}, {"dst\\keep\\"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TreeDelete(Source);
        TreeDelete(Target);
        TreeDelete(Tree.Base + "outside\\");
        TreeDelete(Tree.Base + "DST\\");
        FolderMake(Source);
        FolderMake(Target);
        FolderMake(Tree.Base + "outside\\ef\\");
        FolderMake(Target + "sub\\");
        for (const Made& f : c.Files) FileMake(Tree.Base + f.Path, f.What);
        for (const Made& f : c.Exact)
            if (!LinuxFileMake(Tree.Base, f.Path, f.What)) GTEST_SKIP() << "no Linux side to make names from";
        for (const Made& l : c.Links)
            if (!LinuxLinkMake(l.What, Tree.Base + l.Path)) GTEST_SKIP() << "no Linux side to make links from";
        DoubleReset();
        EXPECT_EQ(1, RequestRun());

        std::vector<std::string> lines, messages;
        for (const char* name : c.Deleted) lines.push_back(std::string("：削除：") + name + "\r\n");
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
        for (const Made& f : c.Exact) {
            std::string path = Tree.Base + f.Path;
            std::replace(path.begin(), path.end(), '/', '\\');
            bool deleted = std::find_if(c.Deleted.begin(), c.Deleted.end(), [&](const char* d) {
                               return std::string("dst/") + d == f.Path;
                           }) != c.Deleted.end();
            if (deleted) {
                EXPECT_FALSE(PathExists(path)) << f.Path;
            } else {
                EXPECT_EQ(f.What, FileContent(path)) << f.Path;
            }
        }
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

// An npm tree: node_modules/.bin/tsc is a link to ../typescript/bin/tsc, and both
// versions of the package hold it. The link is judged as a pair of its own and the file
// it names as another: where the link cannot go alone it stays, naming a file that the
// run deletes as a duplicate, and Wine, which lists no link that names nothing, shows its
// folder as empty. That folder stays, as content, with no message of its own.
TEST_F(Links, ALinkThatStaysNamingADeletedTwinKeepsItsFolderWithNoMessage)
{
    for (const std::string& side : {Source, Target}) {
        FileMake(side + "typescript\\bin\\tsc", "#!/usr/bin/env node\n");
        if (!LinuxLinkMake("../typescript/bin/tsc", side + ".bin\\tsc")) GTEST_SKIP() << "no Linux side to make links from";
    }
    EXPECT_EQ(1, RequestRun());

    std::vector<std::string> lines = {"：削除：typescript\\bin\\tsc\r\n"};
    std::vector<std::string> messages;
    if (LinksGoAlone) {
        lines.push_back("：削除：.bin\\tsc\r\n");
    } else {
        lines.push_back("：例外：.bin\\tsc\r\n");
        messages.push_back(LinkKeptText + Target + ".bin\\tsc");
    }
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, LinesSorted());
    EXPECT_EQ(messages, MessagesSorted());
    EXPECT_EQ(!LinksGoAlone, LinuxLinkIs(Target + ".bin\\tsc"));
    EXPECT_EQ(!LinksGoAlone, PathExists(Target + ".bin\\"));
    EXPECT_FALSE(PathExists(Target + "typescript\\"));
    EXPECT_EQ("#!/usr/bin/env node\n", FileContent(Source + "typescript\\bin\\tsc"));
    EXPECT_TRUE(LinuxLinkIs(Source + ".bin\\tsc"));
}

// A target folder changed behind the run's back between its listing and the deletion of
// its file: renamed within the target, or renamed away and replaced by a link to a folder
// outside both trees that holds a twin of the file. Nothing outside the target changes.
// Before the folder is held, its name is looked up in its parent, never through a link:
// the link is refused, and the pair is kept as one that cannot be compared. Once held,
// the folder is the one listed, wherever its name has gone: the file deleted there is
// the one compared, a true duplicate inside the target.
std::string HookBase;
void FolderToLink(const std::string&)
{
    EXPECT_TRUE(LinuxRename(HookBase, "dst/sub", "dst/sub.old"));
    EXPECT_TRUE(LinuxLinkMake("../outside/sub", HookBase + "dst\\sub"));
}
void FolderRenamed(const std::string&) { EXPECT_TRUE(LinuxRename(HookBase, "dst/sub", "dst/moved")); }

TEST_F(Links, AFolderChangedAfterItsListingNeverLeadsADeletionOutOfTheTarget)
{
    struct Case {
        const char* Name;
        FaultKind At;                     // the call just before which the folder changes
        bool AtFile;                      // at the file's path, else at the folder's
        void (*Change)(const std::string&);
        const char* Left;                 // where the target file is left, below the tree; null: deleted
        bool Compared;                    // the pair was compared to its verdict
    };
    const Case cases[] = {
        {"replaced by a link before the folder is held", FaultFolderOpen, false, FolderToLink, "dst\\sub.old\\f.txt", false},
        {"replaced by a link once the folder is held", FaultDeletableOpen, true, FolderToLink, nullptr, true},
        {"renamed within the target once the folder is held", FaultDeletableOpen, true, FolderRenamed, nullptr, true},
        {"renamed within the target before the folder is held", FaultFolderOpen, false, FolderRenamed, "dst\\moved\\f.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TreeDelete(Source);
        TreeDelete(Target);
        TreeDelete(Tree.Base + "outside\\");
        FileMake(Source + "sub\\f.txt", "twin");
        FileMake(Target + "sub\\f.txt", "twin");
        FileMake(Tree.Base + "outside\\sub\\f.txt", "twin");
        HookBase = Tree.Base;
        DoubleReset();
        FaultInstall();
        FaultHookAtPath(c.At, c.AtFile ? Target + "sub\\f.txt" : Target + "sub\\", c.Change);
        EXPECT_EQ(1, RequestRun());
        FaultRemove();
        if (::testing::Test::IsSkipped()) return;

        EXPECT_EQ("twin", FileContent(Tree.Base + "outside\\sub\\f.txt"));
        EXPECT_EQ("twin", FileContent(Source + "sub\\f.txt"));
        if (c.Left) {
            EXPECT_EQ("twin", FileContent(Tree.Base + c.Left));
            EXPECT_EQ((std::vector<std::string>{"：例外：sub\\f.txt\r\n"}), LinesSorted());
        } else {
            EXPECT_FALSE(PathExists(Tree.Base + "dst\\sub.old\\f.txt"));
            EXPECT_FALSE(PathExists(Tree.Base + "dst\\moved\\f.txt"));
            EXPECT_EQ((std::vector<std::string>{"：削除：sub\\f.txt\r\n"}), LinesSorted());
        }
        EXPECT_EQ(0, FaultOpenFolders());
        EXPECT_EQ(0, FaultOpenFiles());
        (void)c.Compared;
    }
}

// A pair whose target is a link, changed between its comparison and its deletion: the
// file the link names is rewritten just before the check of the pair, from the Linux
// side, as a program that ignores the open's share modes does. The run alone
// would have found the pair to differ; the link stays, and the pair is reported as one
// that is no longer as it was compared.
std::string NamedBase;
void NamedRewritten(const std::string&) { EXPECT_TRUE(LinuxFileMake(NamedBase, "outside/f.txt", "other bytes")); }

TEST_F(Links, ALinkWhoseNamedFileChangesBeforeItsDeletionStays)
{
    FileMake(Source + "l.txt", "twin");
    FileMake(Tree.Base + "outside\\f.txt", "twin");
    if (!LinuxLinkMake("../outside/f.txt", Target + "l.txt")) GTEST_SKIP() << "no Linux side to make links from";
    NamedBase = Tree.Base;
    FaultInstall();
    // The check of the link's pair asks first whether its source is still as compared.
    FaultHookAtPath(FaultOpenCurrent, Source + "l.txt", NamedRewritten);
    EXPECT_EQ(1, RequestRun());
    FaultRemove();
    EXPECT_TRUE(LinuxLinkIs(Target + "l.txt"));
    EXPECT_EQ("other bytes", FileContent(Tree.Base + "outside\\f.txt"));
    EXPECT_EQ((std::vector<std::string>{"：例外：l.txt\r\n"}), LinesSorted());
    EXPECT_EQ((std::vector<std::string>{"■FileCompare\nファイルの比較処理で不具合が発生しました。\n\n" + Target + "l.txt"}),
              MessagesSorted());
}

}  // namespace
