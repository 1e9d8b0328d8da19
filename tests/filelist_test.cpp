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

// The list's count agrees with the entries a walk over it meets.
static void CountCheck(const FileList& list)
{
    int met = 0;
    for (const FileEntry* e = FileListFirst(&list); e; e = FileListNext(e)) ++met;
    EXPECT_EQ(met, FileListCount(&list));
}

TEST(FileList, AddRemoveKeepTheOrderWhereverTheEntryStands)
{
    FindRecord info = {};
    info.SizeHigh = 1;
    info.SizeLow = 5;
    info.Attributes = AttrReadOnly;
    FileList list = {};
    FileEntry* added[5];
    int n = 0;
    // Folders come and go and come back: each run of one folder shares a block.
    for (const char* p : {"a", "b\\c.txt", "b\\d\\e", "b\\c2", "f"}) added[n++] = FileListAdd(&list, p, &info);
    ASSERT_EQ((std::vector<std::string>{"a", "b\\c.txt", "b\\d\\e", "b\\c2", "f"}), Paths(list));
    EXPECT_EQ(5u, added[1]->NameLength);
    EXPECT_STREQ("c.txt", added[1]->Name);
    EXPECT_STREQ("b\\", FileEntryFolder(added[1]));
    EXPECT_EQ(2u, FileEntryFolderLength(added[3]));
    EXPECT_STREQ("", FileEntryFolder(added[0]));
    EXPECT_EQ((1ull << 32) + 5, FileEntrySize(added[2]));
    EXPECT_EQ(AttrReadOnly, added[2]->Attributes);
    EXPECT_EQ(5, FileListCount(&list));
    PathText path = PathTextEmpty;
    ASSERT_EQ(1, FileEntryPathSet(&path, "C:\\root\\", added[2]));
    EXPECT_STREQ("C:\\root\\b\\d\\e", path.Text);
    PathTextFree(&path);
    CountCheck(list);

    FileListRemove(&list, added[0]);  // the first
    ASSERT_EQ((std::vector<std::string>{"b\\c.txt", "b\\d\\e", "b\\c2", "f"}), Paths(list));
    FileListRemove(&list, added[4]);  // the last
    FileListRemove(&list, added[2]);  // one in the middle, alone in its block
    FileListRemove(&list, added[2]);  // again: left alone
    EXPECT_EQ((std::vector<std::string>{"b\\c.txt", "b\\c2"}), Paths(list));
    CountCheck(list);
    FileListAdd(&list, "g", &info);  // after the entries taken out
    EXPECT_EQ((std::vector<std::string>{"b\\c.txt", "b\\c2", "g"}), Paths(list));
    FileListRemove(&list, added[1]);
    FileListRemove(&list, added[3]);
    EXPECT_EQ((std::vector<std::string>{"g"}), Paths(list));
    FileListRemove(&list, FileListFirst(&list));  // the only one
    EXPECT_EQ(nullptr, FileListFirst(&list));
    EXPECT_EQ(0, FileListCount(&list));
    FileListFree(&list, 0, 1, nullptr);
    EXPECT_EQ(nullptr, list.First);
}

TEST(FileList, EntriesKeepTheirPlacesWhileTheirFolderGrowsAndAfterTheirBlockJoinsAList)
{
    FindRecord info = {};
    FileList list = {};
    std::vector<FileEntry*> added;
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        names.push_back("file-" + std::to_string(i) + std::string((size_t)(i % 37), 'n'));
        added.push_back(FileListAdd(&list, ("one\\folder\\" + names.back()).c_str(), &info));
        ASSERT_NE(nullptr, added.back());
    }
    for (size_t i = 0; i < added.size(); ++i) ASSERT_EQ(names[i], added[i]->Name);
    // A walk's block grows, and may move, until it joins the list whole after the rest.
    FileBlockMaker maker = {};
    for (int i = 0; i < 3000; ++i) {
        info.SizeLow = (uint32_t)i;
        ASSERT_EQ(1, FileBlockAdd(&maker, "two\\", names[(size_t)i].c_str(), &info));
    }
    FileEntry* first = FileBlockAppend(&maker, &list);
    EXPECT_EQ(nullptr, maker.Block);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(6000, FileListCount(&list));
    int i = 0;
    for (FileEntry* e = first; e; e = FileListNext(e), ++i) {
        EXPECT_EQ(names[(size_t)i], e->Name);
        EXPECT_EQ((uint64_t)i, FileEntrySize(e));
        EXPECT_STREQ("two\\", FileEntryFolder(e));
    }
    EXPECT_EQ(3000, i);
    CountCheck(list);
    FileListFree(&list, 0, 1, nullptr);
    FileBlockDrop(&maker);  // nothing left to drop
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
    FileList list = {};
    FileListAdd(&list, "x", &info);
    FileEntry* gone = FileListAdd(&list, "sub\\gone", &info);
    FileListAdd(&list, "sub\\y", &info);
    FileListRemove(&list, gone);  // an entry taken out is not counted again
    Reported.clear();
    FileListFree(&list, 3, 10, ReportKeep);
    EXPECT_EQ((std::vector<int>{3000, 4000}), Reported);
    EXPECT_EQ(0, FileListCount(&list));
    Reported.clear();
    FileListFree(&list, 0, 0, ReportKeep);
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
    EXPECT_EQ(3u, FileEntrySize(FileListNext(FileListNext(FileListFirst(&Head)))));
    CountCheck(Head);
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
    EXPECT_EQ(nullptr, FileListFirst(&Head));
}

TEST_F(Search, CancelBeforeTheStartTouchesNothing)
{
    FileMake(Tree.Base + "a", "1");
    CancelRequested = 1;
    EXPECT_EQ(-1, Run(1));
    EXPECT_TRUE(Counts.empty());
    EXPECT_EQ(nullptr, FileListFirst(&Head));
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
    EXPECT_EQ(3, FileListCount(&Head));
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
    ASSERT_EQ(levels, FileListCount(&Head));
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
