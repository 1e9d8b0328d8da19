// Empty subfolder removal: the post-order walk, what counts as content, the read-only
// handling, the failure messages, the buffer limit, links, and its place in a run.
#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "../engine/emptyfolder.h"
#include "../feedback/feedback.h"
#include "../engine/run.h"
#include "../platform/fs.h"
#include "display_double.h"
#include "listkit.h"
#include "runfixture.h"
#include "testtree.h"

#ifndef _WIN32
#include <unistd.h>
#endif

static std::string Removed(const std::string& path) { return "削除：" + path + "\r\n"; }
static std::string Fault(const std::string& path) { return "■フォルダの削除エラー\nフォルダに障害があります。\n" + path + "\n"; }

// Fault injection: the one folder whose listing or removal the system refuses.
static std::string RefusedPattern;
static std::string RefusedFolder;
static uint32_t AttributesAtRemoval;
static FsListing ListingRefusing(const char* pattern, FindRecord* record)
{
    if (pattern == RefusedPattern) return nullptr;
    return FsSystem.ListingStart(pattern, record);
}
static int RemovalRefusing(FsFolder folder, const char* path)
{
    if (path != RefusedFolder) return FsSystem.FolderRemove(folder, path);
    AttributesAtRemoval = FsAttributesGet(path);
    return 0;
}

// Wine keeps no read-only bit on folders, where Windows does. Where the system drops
// it, the bit of the one folder a test marks is kept here, over the real attributes.
static std::string KeptFolder;
static uint32_t KeptReadOnly;
static uint32_t AttributesGetKeeping(FsFolder folder, const char* path)
{
    uint32_t a = FsSystem.AttributesGet(folder, path);
    if (a != AttrInvalid && path == KeptFolder) a = (a & ~AttrReadOnly) | KeptReadOnly;
    return a;
}
static int AttributesSetKeeping(FsFolder folder, const char* path, uint32_t attributes)
{
    if (!FsSystem.AttributesSet(folder, path, attributes)) return 0;
    if (path == KeptFolder) KeptReadOnly = attributes & AttrReadOnly;
    return 1;
}

struct EmptyFolders : ::testing::Test {
    TreeGuard Tree;
    void SetUp() override
    {
        DoubleReset();
        CancelRequested = 0;
        RefusedPattern.clear();
        RefusedFolder.clear();
        KeptFolder.clear();
    }
    void TearDown() override { Fs = FsSystem; }
    int RequestRun() { return EmptyFolderDelete(Tree.Base.c_str(), 0); }
    // Marks an existing folder read-only, keeping the bit where the system would not.
    void ReadOnlyMake(const std::string& folder)
    {
        ASSERT_TRUE(FsAttributesSet(folder.c_str(), AttrDirectory | AttrReadOnly));
        if (!(FsAttributesGet(folder.c_str()) & AttrReadOnly)) {
            KeptFolder = folder;
            KeptReadOnly = AttrReadOnly;
            Fs.AttributesGet = AttributesGetKeeping;
            Fs.AttributesSet = AttributesSetKeeping;
        }
        ASSERT_TRUE(FsAttributesGet(folder.c_str()) & AttrReadOnly);
    }
};

TEST_F(EmptyFolders, RootWithNothingInItStaysSilently)
{
    EXPECT_EQ(0, RequestRun());
    EXPECT_TRUE(PathExists(Tree.Base));
    EXPECT_TRUE(DisplayEvents.empty());
}

TEST_F(EmptyFolders, ChainGoesDeepestFirstWithFullPathsAndTheRootStays)
{
    FolderMake(Tree.Base + "A\\B\\");
    EXPECT_EQ(0, RequestRun());
    EXPECT_EQ((std::vector<std::string>{Removed(Tree.Base + "A\\B\\"), Removed(Tree.Base + "A\\")}),
              DoubleTexts(ShowLog));
    EXPECT_FALSE(PathExists(Tree.Base + "A\\"));
    EXPECT_TRUE(PathExists(Tree.Base));
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
}

TEST_F(EmptyFolders, AnyFileIsContentAndKeepsEveryAncestor)
{
    FileMake(Tree.Base + "P\\Q\\.hidden", "");
    FsAttributesSet((Tree.Base + "P\\Q\\.hidden").c_str(), AttrHidden | AttrArchive);
    FileMake(Tree.Base + "R\\plain.txt", "x");
    FolderMake(Tree.Base + "R\\Gone\\");
    EXPECT_EQ(0, RequestRun());
    EXPECT_EQ((std::vector<std::string>{Removed(Tree.Base + "R\\Gone\\")}), DoubleTexts(ShowLog));
    EXPECT_TRUE(PathExists(Tree.Base + "P\\Q\\.hidden"));
    EXPECT_TRUE(PathExists(Tree.Base + "R\\plain.txt"));
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
}

TEST_F(EmptyFolders, ReadOnlyFolderIsRemoved)
{
    std::string folder = Tree.Base + "RO\\";
    FolderMake(folder);
    ReadOnlyMake(folder);
    EXPECT_EQ(0, RequestRun());
    EXPECT_FALSE(PathExists(folder));
    EXPECT_EQ((std::vector<std::string>{Removed(folder)}), DoubleTexts(ShowLog));
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
}

TEST_F(EmptyFolders, RefusedRemovalOfAReadOnlyFolderRestoresItsBitAndKeepsItsParent)
{
    std::string folder = Tree.Base + "P\\RO\\";
    FolderMake(folder);
    ReadOnlyMake(folder);
    RefusedFolder = folder;
    AttributesAtRemoval = AttrInvalid;
    Fs.FolderRemove = RemovalRefusing;
    EXPECT_EQ(0, RequestRun());
    // The bit was cleared for the attempt and is back afterwards.
    EXPECT_EQ(0u, AttributesAtRemoval & AttrReadOnly);
    EXPECT_TRUE(FsAttributesGet(folder.c_str()) & AttrReadOnly);
    EXPECT_TRUE(PathExists(Tree.Base + "P\\"));
    EXPECT_EQ((std::vector<std::string>{Fault(folder)}), DoubleTexts(ShowMessage));
    EXPECT_EQ("■フォルダの削除エラー : フォルダに障害があります。\n" + folder + "\n\n", DoubleTrace());
    EXPECT_TRUE(DoubleTexts(ShowLog).empty());
}

TEST_F(EmptyFolders, UnlistableFolderIsReportedOnceWhileItsEmptySiblingsGo)
{
    for (const char* name : {"E1", "Bad", "E2"}) FolderMake(Tree.Base + "P\\" + name + "\\");
    std::string bad = Tree.Base + "P\\Bad\\";
    RefusedPattern = bad + "*.*";
    Fs.ListingStart = ListingRefusing;
    EXPECT_EQ(0, RequestRun());
    EXPECT_EQ((std::vector<std::string>{Fault(bad)}), DoubleTexts(ShowMessage));
    std::vector<std::string> logs = DoubleTexts(ShowLog);
    EXPECT_EQ((std::set<std::string>{Removed(Tree.Base + "P\\E1\\"), Removed(Tree.Base + "P\\E2\\")}),
              std::set<std::string>(logs.begin(), logs.end()));
    EXPECT_EQ(2u, logs.size());
    EXPECT_TRUE(PathExists(bad));
    EXPECT_TRUE(PathExists(Tree.Base + "P\\"));
}

TEST_F(EmptyFolders, UnlistableRootRemovesNothing)
{
    FolderMake(Tree.Base + "E\\");
    RefusedPattern = Tree.Base + "*.*";
    Fs.ListingStart = ListingRefusing;
    EXPECT_EQ(0, RequestRun());
    EXPECT_EQ((std::vector<std::string>{Fault(Tree.Base)}), DoubleTexts(ShowMessage));
    EXPECT_TRUE(PathExists(Tree.Base + "E\\"));
}

#ifndef _WIN32
TEST_F(EmptyFolders, LinkedFoldersAreContentAndNeverWalked)
{
    std::string root = Tree.Base + "root\\";
    FolderMake(Tree.Base + "outside\\X\\Y\\");
    FolderMake(root + "P\\");
    FolderMake(root + "E\\");
    // A link out of the tree, one deeper down, and one back to the root (a loop).
    ASSERT_EQ(0, symlink(HostPath(Tree.Base + "outside").c_str(), HostPath(root + "out").c_str()));
    ASSERT_EQ(0, symlink(HostPath(Tree.Base + "outside").c_str(), HostPath(root + "P\\out").c_str()));
    ASSERT_EQ(0, symlink(HostPath(Tree.Base + "root").c_str(), HostPath(root + "P\\loop").c_str()));
    EXPECT_EQ(0, EmptyFolderDelete(root.c_str(), 0));
    EXPECT_EQ((std::vector<std::string>{Removed(root + "E\\")}), DoubleTexts(ShowLog));
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
    EXPECT_TRUE(PathExists(Tree.Base + "outside\\X\\Y\\"));
    EXPECT_TRUE(PathExists(root + "P\\"));
}
#endif


// A chain of folders named by 200 bytes each below C:\r\, each holding only the next,
// as deep as ChainDepth levels (-1: without end, deeper than any path can reach). It is
// listed and removed in memory alone.
static const std::string ChainName(200, 'c');
static int ChainDepth;
static std::vector<std::string> ChainRemoved;
struct ChainListing {
    int Depth;  // of the listed folder below the root
    int Next;   // the entry to deliver next: ".", "..", then the subfolder
};
static int ChainRecordFill(ChainListing* l, FindRecord* record)
{
    *record = FindRecord();
    record->Attributes = AttrDirectory;
    if (l->Next == 0) snprintf(record->FileName, NameSize, ".");
    else if (l->Next == 1) snprintf(record->FileName, NameSize, "..");
    else if (l->Next == 2 && (ChainDepth < 0 || l->Depth < ChainDepth)) snprintf(record->FileName, NameSize, "%s", ChainName.c_str());
    else return 0;
    ++l->Next;
    return 1;
}
static FsListing ChainListingStart(const char* pattern, FindRecord* record)
{
    std::string p = pattern;
    EXPECT_LT(p.size(), (size_t)LongPathSize);
    ChainListing* l = new ChainListing{(int)((p.size() - strlen("C:\\r\\*.*")) / (ChainName.size() + 1)), 0};
    if (!ChainRecordFill(l, record)) {
        delete l;
        return nullptr;
    }
    return l;
}
static int ChainListingNext(FsListing listing, FindRecord* record) { return ChainRecordFill((ChainListing*)listing, record); }
static void ChainListingEnd(FsListing listing) { delete (ChainListing*)listing; }
static uint32_t ChainAttributesGet(FsFolder, const char*) { return AttrDirectory; }
// The chain's folders are held as well as listed: each a handle of its own depth.
static FsFolder ChainFolderOpen(FsFolder parent, const char*) { return parent == FsNoFolder ? 0 : parent + 1; }
static void ChainFolderClose(FsFolder) {}
static int ChainFolderRemove(FsFolder, const char* path)
{
    ChainRemoved.push_back(path);
    return 1;
}

TEST_F(EmptyFolders, ChainsAsDeepAsTheLongPathLimitAndBeyond)
{
    Fs.ListingStart = ChainListingStart;
    Fs.ListingNext = ChainListingNext;
    Fs.ListingEnd = ChainListingEnd;
    Fs.AttributesGet = ChainAttributesGet;
    Fs.FolderRemove = ChainFolderRemove;
    Fs.FolderOpen = ChainFolderOpen;
    Fs.FolderClose = ChainFolderClose;
    const std::string root = "C:\\r\\";
    // Levels whose paths and listing patterns fit: root + k × (name + "\\") + "*.*".
    const int fitting = (int)((LongPathSize - 1 - root.size() - 3) / (ChainName.size() + 1));
    ASSERT_GT(fitting, 400);

    // Within the limit every folder goes, deepest first; the root stays.
    ChainDepth = fitting;
    ChainRemoved.clear();
    EXPECT_EQ(0, EmptyFolderDelete(root.c_str(), 0));
    ASSERT_EQ((size_t)fitting, ChainRemoved.size());
    std::string deepest = root;
    for (int k = 0; k < fitting; ++k) deepest += ChainName + "\\";
    EXPECT_EQ(deepest, ChainRemoved[0]);
    EXPECT_EQ(root + ChainName + "\\", ChainRemoved.back());
    EXPECT_EQ(Removed(deepest), DoubleTexts(ShowLog)[0]);
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());

    // Beyond it, the folder that cannot be listed is reported once, and it and all its
    // ancestors stay.
    DoubleReset();
    ChainDepth = -1;
    ChainRemoved.clear();
    EXPECT_EQ(0, EmptyFolderDelete(root.c_str(), 0));
    EXPECT_TRUE(ChainRemoved.empty());
    EXPECT_EQ((std::vector<std::string>{Fault(deepest + ChainName + "\\")}), DoubleTexts(ShowMessage));
}

TEST_F(EmptyFolders, AFolderWhoseListingJustFitsTheLimitGoesAndOneByteLongerIsReported)
{
    // Two empty subfolders of a long root: the listing text of the first is exactly as
    // long as the long-path limit allows, that of the second a byte longer.
    const size_t name = 250;
    const std::string fits(name, 'a'), over(name + 1, 'b');
    const std::string root = "C:\\" + std::string(LongPathSize - 1 - name - strlen("\\*.*") - 4, 'r') + "\\";
    ASSERT_EQ((size_t)LongPathSize - 1, (root + fits + "\\*.*").size());
    ListingsScriptedUse({{root + "*.*", {{fits, true}, {over, true}}}, {root + fits + "\\*.*", {}}, {root + over + "\\*.*", {}}});
    Fs.AttributesGet = ChainAttributesGet;
    Fs.FolderRemove = ChainFolderRemove;
    Fs.FolderOpen = ChainFolderOpen;
    Fs.FolderClose = ChainFolderClose;
    ChainRemoved.clear();
    EXPECT_EQ(0, EmptyFolderDelete(root.c_str(), 0));
    std::vector<std::string> asked = ListingsAsked();
    Fs = FsSystem;
    EXPECT_EQ((std::vector<std::string>{root + fits + "\\"}), ChainRemoved);
    EXPECT_EQ((std::vector<std::string>{Removed(root + fits + "\\")}), DoubleTexts(ShowLog));
    EXPECT_EQ((std::vector<std::string>{Fault(root + over + "\\")}), DoubleTexts(ShowMessage));
    EXPECT_EQ((std::vector<std::string>{root + "*.*", root + fits + "\\*.*"}), asked);
}

// The stage inside a run, with the test double playing the windows.
struct EmptyStage : RunFixture {
    void SetUp() override
    {
        RunFixture::SetUp();
        Request.DeleteEmptyFolders = 1;
        FileMake(Source + "s.txt", "s");
        FolderMake(Target + "deep\\a\\b\\");
        FolderMake(Target + "e\\");
    }
    std::vector<std::string> StageLogs()
    {
        std::vector<std::string> logs = DoubleTexts(ShowLog), stage;
        for (const std::string& t : logs)
            if (t.rfind("■空のサブフォルダ", 0) == 0 || t.rfind("削除：", 0) == 0) stage.push_back(t);
        return stage;
    }
    bool AllGone() { return !PathExists(Target + "deep\\") && !PathExists(Target + "e\\") && PathExists(Target); }
};

TEST_F(EmptyStage, ComesAfterTheComparisonTextAndBeforeTheReleaseWithoutSubfolderSearch)
{
    FileMake(Target + "t.txt", "t");
    Request.SearchSubfolders = 0;
    EXPECT_EQ(1, RequestRun());
    EXPECT_TRUE(AllGone());
    std::vector<std::string> logs = DoubleTexts(ShowLog);
    ASSERT_EQ(10u, logs.size());
    EXPECT_EQ(PassText, logs[2]);
    EXPECT_EQ("■空のサブフォルダを削除します\r\n", logs[3]);
    // Siblings come in listing order; a chain always deepest first.
    std::vector<std::string> removals(logs.begin() + 4, logs.begin() + 8);
    std::vector<std::string> chain;
    for (const std::string& t : removals)
        if (t != Removed(Target + "e\\")) chain.push_back(t);
    EXPECT_EQ((std::vector<std::string>{Removed(Target + "deep\\a\\b\\"), Removed(Target + "deep\\a\\"),
                                        Removed(Target + "deep\\")}),
              chain);
    EXPECT_EQ(ReleaseText, logs[8]);
    EXPECT_EQ(EndText, logs[9]);
    EXPECT_TRUE(PathExists(Target + "t.txt"));
}

TEST_F(EmptyStage, RunsOnlyWhenAskedAndBothSearchesFoundFiles)
{
    struct Case {
        int DeleteEmptyFolders;
        bool TargetFile;
    } cases[] = {{0, true}, {1, false}};
    for (const Case& c : cases) {
        DoubleReset();
        Request.DeleteEmptyFolders = c.DeleteEmptyFolders;
        if (c.TargetFile) FileMake(Target + "t.txt", "t");
        EXPECT_EQ(1, RequestRun());
        EXPECT_TRUE(StageLogs().empty());
        EXPECT_TRUE(PathExists(Target + "deep\\a\\b\\"));
        EXPECT_TRUE(PathExists(Target + "e\\"));
        if (c.TargetFile) FsFileDelete((Target + "t.txt").c_str());
    }
}

TEST_F(EmptyStage, CancelDoesNotShortenIt)
{
    FileMake(Target + "t.txt", "t");
    // Pressed before the stage (while the target search reports its file) and while
    // the stage logs its first removal.
    struct Case {
        DisplayKind Kind;
        int N;
    } cases[] = {{ShowTitle, 4}, {ShowLog, 5}};
    for (const Case& c : cases) {
        DoubleReset();
        FolderMake(Target + "deep\\a\\b\\");
        FolderMake(Target + "e\\");
        DoubleCancelAt(c.Kind, c.N);
        EXPECT_EQ(1, RequestRun());
        EXPECT_TRUE(AllGone());
        EXPECT_EQ(5u, StageLogs().size());
        EXPECT_EQ(CancelText, DoubleLastText(ShowLog));
    }
}
