// File lists and the folder search.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "../feedback/feedback.h"
#include "../engine/filelist.h"
#include "../engine/foldersearch.h"
#include "display_double.h"
#include "listkit.h"
#include "testtree.h"

#ifndef _WIN32
#include <unistd.h>
#endif

// Every entry's neighbours point back at it.
static void LinksCheck(const FileList& head)
{
    EXPECT_EQ(nullptr, head.Prev);
    const FileEntry* prev = &head;
    for (const FileEntry* e = head.Next; e; e = e->Next) {
        EXPECT_EQ(prev, e->Prev);
        EXPECT_EQ(prev->Next, e);
        prev = e;
    }
}

TEST(FileList, AddRemoveKeepLinksWhereverTheEntryStands)
{
    FindRecord info = {};
    info.SizeHigh = 1;
    info.SizeLow = 5;
    info.Attributes = AttrReadOnly;
    FileList head = {};
    FileEntry* tail = &head;
    for (const char* p : {"a", "b\\c.txt", "d", "e"}) tail = FileListAdd(tail, p, &info);
    ASSERT_EQ((std::vector<std::string>{"a", "b\\c.txt", "d", "e"}), Paths(head));
    EXPECT_EQ(7u, head.Next->Next->NameLength);
    EXPECT_EQ((1ull << 32) + 5, head.Next->Size);
    EXPECT_EQ(AttrReadOnly, head.Next->Attributes);
    EXPECT_EQ(4, FileListCount(head.Next));
    LinksCheck(head);

    FileListRemove(head.Next);  // the first
    ASSERT_EQ((std::vector<std::string>{"b\\c.txt", "d", "e"}), Paths(head));
    EXPECT_EQ(&head, head.Next->Prev);
    FileListRemove(tail);  // the last
    FileListRemove(head.Next->Next);  // one in the middle... now the last
    EXPECT_EQ((std::vector<std::string>{"b\\c.txt"}), Paths(head));
    LinksCheck(head);
    FileListRemove(&head);  // a head record has no predecessor: left alone
    EXPECT_EQ(1, FileListCount(head.Next));
    FileListRemove(head.Next);  // the only one
    EXPECT_EQ(nullptr, head.Next);
    EXPECT_EQ(0, FileListCount(head.Next));
}

static std::vector<int> Reported;
static int ReportKeep(int value)
{
    Reported.push_back(value);
    return 1;  // a stop request, which freeing ignores
}

TEST(FileList, FreeReportsItsShareOfOneBar)
{
    FindRecord info = {};
    FileList head = {};
    FileEntry* tail = FileListAdd(&head, "x", &info);
    FileListAdd(tail, "y", &info);
    Reported.clear();
    FileListFree(head.Next, 3, 10, ReportKeep);
    EXPECT_EQ((std::vector<int>{3000, 4000}), Reported);
    Reported.clear();
    FileListFree(nullptr, 0, 0, ReportKeep);
    EXPECT_TRUE(Reported.empty());
}

static std::vector<int> Counts;
static int CancelAtCount = -1;
static int CountRecord(int count)
{
    Counts.push_back(count);
    if (count == CancelAtCount) CancelRequested = 1;
    return 0;
}

struct Search : ::testing::Test {
    TreeGuard Tree;
    FileList Head = {};
    void SetUp() override
    {
        DoubleReset();
        CancelRequested = 0;
        Counts.clear();
        CancelAtCount = -1;
    }
    void TearDown() override
    {
        ListClear(Head);
        CancelRequested = 0;
    }
    int Run(int recurse) { return FolderSearch(Tree.Base.c_str(), "*.*", &Head, recurse, CountRecord); }
};

TEST_F(Search, FilesOfAFolderComeBeforeItsSubfoldersDepthFirst)
{
    FileMake(Tree.Base + "z.txt", "1");
    FileMake(Tree.Base + "docs\\b.txt", "22");
    FileMake(Tree.Base + "docs\\old\\d.txt", "333");
    FolderMake(Tree.Base + "empty\\");
    EXPECT_EQ(3, Run(1));
    ASSERT_EQ((std::vector<std::string>{"z.txt", "docs\\b.txt", "docs\\old\\d.txt"}), Paths(Head));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), Counts);
    EXPECT_EQ(3u, Head.Next->Next->Next->Size);
    LinksCheck(Head);
}

TEST_F(Search, WithoutSubfoldersOnlyTheRootsFiles)
{
    FileMake(Tree.Base + "z.txt", "1");
    FileMake(Tree.Base + "docs\\b.txt", "22");
    EXPECT_EQ(1, Run(0));
    EXPECT_EQ((std::vector<std::string>{"z.txt"}), Paths(Head));
}

TEST_F(Search, EmptyOrMissingRootCountsZero)
{
    EXPECT_EQ(0, Run(1));
    EXPECT_EQ((std::vector<int>{0}), Counts);
    Counts.clear();
    EXPECT_EQ(0, FolderSearch((Tree.Base + "missing\\").c_str(), "*.*", &Head, 1, CountRecord));
    EXPECT_EQ((std::vector<int>{0}), Counts);
    EXPECT_EQ(nullptr, Head.Next);
}

TEST_F(Search, CancelBeforeTheStartTouchesNothing)
{
    FileMake(Tree.Base + "a", "1");
    CancelRequested = 1;
    EXPECT_EQ(-1, Run(1));
    EXPECT_TRUE(Counts.empty());
    EXPECT_EQ(nullptr, Head.Next);
}

TEST_F(Search, CancelWithSubfoldersStopsAtTheNextLevelsEnd)
{
    FileMake(Tree.Base + "a\\1", "");
    FileMake(Tree.Base + "a\\2", "");
    FileMake(Tree.Base + "a\\deep\\3", "");
    FileMake(Tree.Base + "b\\4", "");
    CancelAtCount = 1;  // pressed while a\1 is reported
    EXPECT_EQ(-1, Run(1));
    // a's own files finish, its subfolder deep finishes its level and stops the walk;
    // b is never listed. What was found stays in the list.
    EXPECT_EQ((std::vector<std::string>{"a\\1", "a\\2", "a\\deep\\3"}), Paths(Head));
}

TEST_F(Search, CancelWithoutSubfoldersRunsToTheEnd)
{
    FileMake(Tree.Base + "1", "");
    FileMake(Tree.Base + "2", "");
    FileMake(Tree.Base + "3", "");
    CancelAtCount = 1;
    EXPECT_EQ(3, Run(0));
    EXPECT_EQ(3, FileListCount(Head.Next));
}

#ifndef _WIN32
TEST_F(Search, LinkedFoldersAreNotEntered)
{
    FileMake(Tree.Base + "outside\\secret.txt", "x");
    FileMake(Tree.Base + "root\\own.txt", "y");
    // A link out of the tree and a link back to its own root (a loop).
    ASSERT_EQ(0, symlink(HostPath(Tree.Base + "outside").c_str(), HostPath(Tree.Base + "root\\out").c_str()));
    ASSERT_EQ(0, symlink(HostPath(Tree.Base + "root").c_str(), HostPath(Tree.Base + "root\\loop").c_str()));
    EXPECT_EQ(1, FolderSearch((Tree.Base + "root\\").c_str(), "*.*", &Head, 1, CountRecord));
    EXPECT_EQ((std::vector<std::string>{"own.txt"}), Paths(Head));
}

#endif

// A tree without end, listed in memory alone: every folder below C:\\r\\ holds the file
// f and a folder named by 200 bytes, and so on, deeper than any path can reach.
static const std::string EndlessName(200, 'e');
struct EndlessListing {
    int Next;  // ".", "..", the file, the folder
};
static int EndlessRecordFill(EndlessListing* l, FindRecord* record)
{
    static const char* names[] = {".", "..", "f", nullptr};
    if (l->Next > 3) return 0;
    *record = FindRecord();
    record->Attributes = l->Next == 2 ? AttrArchive : AttrDirectory;
    snprintf(record->FileName, NameSize, "%s", l->Next == 3 ? EndlessName.c_str() : names[l->Next]);
    ++l->Next;
    return 1;
}
static FsListing EndlessListingStart(const char* pattern, FindRecord* record)
{
    EXPECT_LT(strlen(pattern), (size_t)LongPathSize);
    EndlessListing* l = new EndlessListing{0};
    EndlessRecordFill(l, record);
    return l;
}
static int EndlessListingNext(FsListing listing, FindRecord* record) { return EndlessRecordFill((EndlessListing*)listing, record); }
static void EndlessListingEnd(FsListing listing) { delete (EndlessListing*)listing; }

TEST_F(Search, TreeDeeperThanTheLongPathLimitIsListedToTheLimit)
{
    Fs.ListingStart = EndlessListingStart;
    Fs.ListingNext = EndlessListingNext;
    Fs.ListingEnd = EndlessListingEnd;
    const std::string root = "C:\\r\\";
    int n = FolderSearch(root.c_str(), "*.*", &Head, 1, nullptr);
    Fs = FsSystem;
    // Folder k is listed while its search text, root + k × (name + "\\") + "*.*", fits.
    const int levels = (int)((LongPathSize - 1 - root.size() - 3) / (EndlessName.size() + 1)) + 1;
    ASSERT_GT(levels, 400);
    EXPECT_EQ(levels, n);
    ASSERT_EQ(levels, FileListCount(Head.Next));
    std::string deepest;
    for (int k = 1; k < levels; ++k) deepest += EndlessName + "\\";
    EXPECT_EQ(deepest + "f", Paths(Head).back());
}

// A folder of a long root, listed in memory alone: its files are a name that makes a
// full path of exactly the long-path limit and one a byte longer.
static std::string EdgeRoot;
static size_t EdgeFits;  // bytes of the name that just fits
static int EdgeNext;
static int EdgeRecordFill(FindRecord* record)
{
    if (EdgeNext > 1) return 0;
    *record = FindRecord();
    record->Attributes = AttrArchive;
    snprintf(record->FileName, NameSize, "%s", std::string(EdgeFits + EdgeNext, EdgeNext ? 'b' : 'a').c_str());
    ++EdgeNext;
    return 1;
}
static FsListing EdgeListingStart(const char* pattern, FindRecord* record)
{
    EXPECT_EQ(EdgeRoot + "*.*", pattern);
    EdgeNext = 0;
    EdgeRecordFill(record);
    return (FsListing)&EdgeNext;
}
static int EdgeListingNext(FsListing, FindRecord* record) { return EdgeRecordFill(record); }
static void EdgeListingEnd(FsListing) {}

TEST_F(Search, AFullPathThatJustFitsTheLimitIsListedAndOneByteMoreIsSkipped)
{
    // A cut path would name another file, so the longer name is left out whole.
    EdgeFits = 250;
    EdgeRoot = "C:\\" + std::string(LongPathSize - 1 - EdgeFits - 4, 'r') + "\\";
    ASSERT_EQ((size_t)LongPathSize - 1, EdgeRoot.size() + EdgeFits);
    Fs.ListingStart = EdgeListingStart;
    Fs.ListingNext = EdgeListingNext;
    Fs.ListingEnd = EdgeListingEnd;
    int n = FolderSearch(EdgeRoot.c_str(), "*.*", &Head, 0, nullptr);
    Fs = FsSystem;
    EXPECT_EQ(1, n);
    EXPECT_EQ((std::vector<std::string>{std::string(EdgeFits, 'a')}), Paths(Head));
}

// A long root whose subfolder `Fits` makes the folder's search text exactly as long as
// the long-path limit allows, and whose subfolder `Over` makes it a byte longer.
struct EdgeFolders {
    std::string Root, Fits, Over;
    EdgeFolders()
    {
        const size_t name = 250;
        Fits = std::string(name, 'a');
        Over = std::string(name + 1, 'b');
        Root = "C:\\" + std::string(LongPathSize - 1 - name - strlen("\\*.*") - 4, 'r') + "\\";
    }
};

TEST_F(Search, ASubfolderWhoseSearchTextJustFitsTheLimitIsListedAndOneByteLongerIsNot)
{
    EdgeFolders edge;
    ASSERT_EQ((size_t)LongPathSize - 1, (edge.Root + edge.Fits + "\\*.*").size());
    ListingsScriptedUse({{edge.Root + "*.*", {{edge.Fits, true}, {edge.Over, true}}},
                         {edge.Root + edge.Fits + "\\*.*", {{"f", false}}},
                         {edge.Root + edge.Over + "\\*.*", {{"f", false}}}});
    int n = FolderSearch(edge.Root.c_str(), "*.*", &Head, 1, nullptr);
    std::vector<std::string> asked = ListingsAsked();
    Fs = FsSystem;
    EXPECT_EQ(1, n);
    EXPECT_EQ((std::vector<std::string>{edge.Fits + "\\f"}), Paths(Head));
    // The longer text is never handed to the system, cut or whole.
    EXPECT_EQ((std::vector<std::string>{edge.Root + "*.*", edge.Root + edge.Fits + "\\*.*"}), asked);
}
