// One root inside the other's tree: a backup kept inside the tree it copies, and a
// source kept inside the tree that is cleaned. Under every option and under every
// spelling of the inner root, the source stays as it was, file for file and folder for
// folder, while the target is cleaned as if the two trees lay apart.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../platform/fs_testaid.h"
#include "runfixture.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// Every entry below `folder` by relative path: a folder (ending with a backslash) as
// "<folder>", a file as its content.
void SnapshotTake(const std::string& folder, const std::string& relative, std::map<std::string, std::string>& out)
{
    FindRecord record;
    FsListing listing = FsListingStart((folder + relative + "*.*").c_str(), &record);
    if (!listing) return;
    do {
        std::string name = record.FileName;
        if (name == "." || name == "..") continue;
        if (record.Attributes & AttrDirectory) {
            out[relative + name + "\\"] = "<folder>";
            SnapshotTake(folder, relative + name + "\\", out);
        } else {
            out[relative + name] = FileContent(folder + relative + name);
        }
    } while (FsListingNext(listing, &record));
    FsListingEnd(listing);
}

// The snapshot of a tree without the subtree `leftOut` (relative, ending with a
// backslash; empty for none).
std::map<std::string, std::string> Snapshot(const std::string& folder, const std::string& leftOut)
{
    std::map<std::string, std::string> all;
    SnapshotTake(folder, "", all);
    for (auto it = all.begin(); it != all.end();) {
        it = !leftOut.empty() && it->first.compare(0, leftOut.size(), leftOut) == 0 ? all.erase(it) : ++it;
    }
    return all;
}

// A long name, so that Win32 gives it a short one as a second spelling.
const std::string Inner = "nest kept here\\";

enum Layout { BackupInSource, SourceInTarget };
enum Spelling { AsMade, WithDot, SecondName, SpellingCount };
const char* const SpellingNames[] = {"as made", "with a \".\" segment", "under a second name"};

// Where the inner root lies in the outer tree: right below its root, or alone in a
// folder of its own, which then holds nothing but the other root.
const char* const Betweens[] = {"", "deep\\"};

struct Nesting : RunFixture {
    std::string Outer = Tree.Base + "outer\\";
    std::string Between;  // one of Betweens
    std::string InnerRoot() { return Outer + Between + Inner; }

    // The trees of a layout. The inner tree holds its own path below the outer root: a
    // copy of a.txt that an outer walk entering the inner root would pair with the inner
    // tree's own a.txt.
    void TreesMake(Layout layout)
    {
        TreeDelete(Outer);
        TreeDelete(Tree.Base + "alias");
        std::string source = layout == BackupInSource ? Outer : InnerRoot();
        std::string target = layout == BackupInSource ? InnerRoot() : Outer;
        FileMake(source + "a.txt", "alpha");
        FileMake(source + "sub\\b.txt", "bravo");
        FileMake(source + "c.txt", "charlie");
        FolderMake(source + "keep\\empty\\");
        FileMake(target + "a.txt", "alpha");
        FileMake(target + "sub\\b.txt", "bravo");
        FileMake(target + "c.txt", "CHARLIE");
        FolderMake(target + "hollow\\");
        FileMake(InnerRoot() + Between + Inner + "a.txt", "alpha");
    }

    // The inner root under a spelling; empty when this system has no such spelling.
    std::string InnerSpell(Spelling spelling)
    {
        if (spelling == AsMade) return InnerRoot();
        if (spelling == WithDot) return InnerRoot() + ".\\";
#ifdef _WIN32
        char shortPath[PathSize];
        if (!FsShortPathGet(InnerRoot().c_str(), shortPath, sizeof shortPath)) return "";
        return shortPath;
#else
        if (symlink(HostPath(InnerRoot()).c_str(), HostPath(Tree.Base + "alias").c_str()) != 0) return "";
        return Tree.Base + "alias\\";
#endif
    }

    // What lies around the inner root outside the run's reach: the folder that holds an
    // inner source holds content, and stays; a backup's own copy in the source stays.
    void InnerSurroundingsExpect(Layout layout, const std::string& target)
    {
        if (layout == SourceInTarget && !Between.empty()) {
            EXPECT_TRUE(PathExists(Outer + Between));
        }
        if (layout == BackupInSource) {
            EXPECT_EQ("alpha", FileContent(target + Between + Inner + "a.txt"));
        }
    }

    // The log's numbered lines of the pairs.
    static std::vector<std::string> PairLines()
    {
        std::vector<std::string> pairs;
        for (const std::string& line : DoubleTexts(ShowLog)) {
            if (line.compare(0, 5, "     ") == 0) pairs.push_back(line);
        }
        return pairs;
    }
};

}  // namespace

TEST_F(Nesting, InnerRootIsLeftOutOfTheOuterTreeUnderEverySpellingAndOption)
{
    int secondNames = 0;
    for (const char* between : Betweens) {
        Between = between;
        for (Layout layout : {BackupInSource, SourceInTarget}) {
            for (int spelling = 0; spelling < SpellingCount; ++spelling) {
                for (int options = 0; options < 8; ++options) {
                    SCOPED_TRACE(std::string(layout == BackupInSource ? "backup inside the source"
                                                                      : "source inside the target") +
                                 (Between.empty() ? "" : " in a folder of its own") + ", inner root " +
                                 SpellingNames[spelling] + ", options " + std::to_string(options));
                    TreesMake(layout);
                    std::string inner = InnerSpell((Spelling)spelling);
                    if (inner.empty()) continue;
                    secondNames += spelling == SecondName;
                    if (layout == BackupInSource) {
                        RootsSet(Outer, inner);
                    } else {
                        RootsSet(inner, Outer);
                    }
                    std::string source = layout == BackupInSource ? Outer : InnerRoot();
                    std::string target = layout == BackupInSource ? InnerRoot() : Outer;
                    // The source without the backup inside it, or the whole inner source.
                    std::string sourceLeftOut = layout == BackupInSource ? Between + Inner : "";
                    auto sourceBefore = Snapshot(source, sourceLeftOut);
                    bool deleteFiles = options & 1, subfolders = options & 2, emptyFolders = options & 4;
                    Request.DeleteFiles = deleteFiles;
                    Request.SearchSubfolders = subfolders;
                    Request.DeleteEmptyFolders = emptyFolders;

                    DoubleReset();
                    ASSERT_EQ(1, RequestRun());

                    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
                    EXPECT_EQ(sourceBefore, Snapshot(source, sourceLeftOut)) << "the source changed";
                    // The target, cleaned as if the trees lay apart.
                    EXPECT_EQ(!deleteFiles, PathExists(target + "a.txt"));
                    EXPECT_EQ(!(deleteFiles && subfolders), PathExists(target + "sub\\b.txt"));
                    EXPECT_EQ(!(deleteFiles && subfolders && emptyFolders), PathExists(target + "sub\\"));
                    EXPECT_EQ(!emptyFolders, PathExists(target + "hollow\\"));
                    EXPECT_EQ("CHARLIE", FileContent(target + "c.txt"));
                    InnerSurroundingsExpect(layout, target);
                    std::vector<std::string> pairs = PairLines();
                    const char* tag = deleteFiles ? "削除" : "同一";
                    std::vector<std::string> expected = {std::string("     1：") + tag + "：a.txt\r\n"};
                    if (subfolders) expected.push_back(std::string("     2：") + tag + "：sub\\b.txt\r\n");
                    EXPECT_EQ(expected, pairs);
                    if (HasFailure()) return;
                }
            }
        }
    }
    // The second name is the point of the test: it must have been tried.
    EXPECT_GT(secondNames, 0);
}

namespace {

// Folders whose identity cannot be told from another's: the layer answers "cannot be
// told" for them, whatever the identity asked about, and passes every other call on.
std::vector<std::string> Untold;
std::string WithoutEnd(std::string path)
{
    while (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}
int IdentityIsUntold(FsFolder folder, const char* path, const FileIdentity* identity)
{
    for (const std::string& u : Untold)
        if (WithoutEnd(path) == WithoutEnd(u)) return -1;
    return FsSystem.IdentityIs(folder, path, identity);
}

}  // namespace

TEST_F(Nesting, AFolderWhoseIdentityCannotBeReadIsLeftOutOfTheSearchAndKeptByTheEmptyFolderWalk)
{
    // The inner root seen from the outer tree, whose identity cannot be read: the outer
    // walk, which cannot tell it from the other root, must leave it out as if it could.
    // An empty folder of the target whose identity cannot be read either may be the
    // source root too, and stays as content.
    for (const char* between : Betweens) {
        Between = between;
        for (Layout layout : {BackupInSource, SourceInTarget}) {
            SCOPED_TRACE(std::string(layout == BackupInSource ? "backup inside the source"
                                                              : "source inside the target") +
                         (Between.empty() ? "" : " in a folder of its own"));
            TreesMake(layout);
            std::string source = layout == BackupInSource ? Outer : InnerRoot();
            std::string target = layout == BackupInSource ? InnerRoot() : Outer;
            RootsSet(source, target);
            Request.DeleteFiles = 1;
            Request.SearchSubfolders = 1;
            Request.DeleteEmptyFolders = 1;
            Untold = {InnerRoot(), target + "hollow\\"};
            std::string sourceLeftOut = layout == BackupInSource ? Between + Inner : "";
            auto sourceBefore = Snapshot(source, sourceLeftOut);
            Fs.IdentityIs = IdentityIsUntold;
            DoubleReset();
            ASSERT_EQ(1, RequestRun());
            Fs = FsSystem;

            EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
            EXPECT_EQ(sourceBefore, Snapshot(source, sourceLeftOut)) << "the source changed";
            EXPECT_TRUE(PathExists(target + "hollow\\"));
            EXPECT_FALSE(PathExists(target + "sub\\"));
            InnerSurroundingsExpect(layout, target);
            std::vector<std::string> pairs = PairLines();
            EXPECT_EQ((std::vector<std::string>{"     1：削除：a.txt\r\n", "     2：削除：sub\\b.txt\r\n"}), pairs);
        }
    }
}
