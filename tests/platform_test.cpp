// The file-system layer as the engine relies on it, over the back end of this build.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../platform/fs_testaid.h"
#include "testtree.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#endif

TEST(Platform, CodePageIsTheOneNamesAreSpokenIn)
{
#ifdef _WIN32
    EXPECT_EQ(932, FsCodePageGet()) << "Wine must run with LANG=ja_JP.UTF-8";
#else
    EXPECT_EQ(65001, FsCodePageGet());
#endif
}

struct Listed {
    std::string Name;
    uint32_t Attributes;
    uint64_t Size;
};

static std::vector<Listed> ListAll(const std::string& pattern)
{
    std::vector<Listed> all;
    FindRecord record;
    FsListing listing = FsListingStart(pattern.c_str(), &record);
    if (!listing) return all;
    do {
        all.push_back({record.FileName, record.Attributes,
                       ((uint64_t)record.SizeHigh << 32) | record.SizeLow});
    } while (FsListingNext(listing, &record));
    FsListingEnd(listing);
    return all;
}

TEST(Platform, ListingGivesNamesAttributesAndSizes)
{
    TreeGuard tree;
    FileMake(tree.Base + "b.txt", "12345");
    FileMake(tree.Base + "noext", "");
    FileMake(tree.Base + "a.dat", std::string(70000, 'x'));
    FolderMake(tree.Base + "sub\\");
    ASSERT_TRUE(FsAttributesSet((tree.Base + "a.dat").c_str(), AttrReadOnly));

    std::vector<Listed> all = ListAll(tree.Base + "*.*");
    std::set<std::string> names;
    for (const Listed& e : all) {
        names.insert(e.Name);
        if (e.Name == "a.dat") {
            EXPECT_TRUE(e.Attributes & AttrReadOnly);
            EXPECT_FALSE(e.Attributes & AttrDirectory);
            EXPECT_EQ(70000u, e.Size);
        } else if (e.Name == "b.txt") {
            EXPECT_FALSE(e.Attributes & (AttrReadOnly | AttrDirectory));
            EXPECT_EQ(5u, e.Size);
        } else if (e.Name == "sub") {
            EXPECT_TRUE(e.Attributes & AttrDirectory);
        }
    }
    // "*.*" selects names without a dot too.
    for (const char* want : {"a.dat", "b.txt", "noext", "sub"}) EXPECT_TRUE(names.count(want)) << want;
    EXPECT_TRUE(ListAll(tree.Base + "missing\\*.*").empty());
    FsAttributesSet((tree.Base + "a.dat").c_str(), AttrNormal);
}

TEST(Platform, DeleteRefusesReadOnlyFileAndRemoveOnlyEmptyFolders)
{
    TreeGuard tree;
    std::string file = tree.Base + "ro.txt";
    FileMake(file, "x");
    ASSERT_TRUE(FsAttributesSet(file.c_str(), AttrReadOnly));
    EXPECT_FALSE(FsFileDelete(file.c_str()));
    EXPECT_TRUE(PathExists(file));
    ASSERT_TRUE(FsAttributesSet(file.c_str(), AttrNormal));
    EXPECT_TRUE(FsFileDelete(file.c_str()));
    EXPECT_FALSE(PathExists(file));

    FileMake(tree.Base + "full\\f", "x");
    EXPECT_FALSE(FsFolderRemove((tree.Base + "full\\").c_str()));
    FolderMake(tree.Base + "empty\\");
    EXPECT_TRUE(FsFolderRemove((tree.Base + "empty\\").c_str()));
    EXPECT_EQ(AttrInvalid, FsAttributesGet((tree.Base + "empty\\").c_str()));
}

TEST(Platform, ReadWriteSizeAndReplace)
{
    TreeGuard tree;
    std::string name = tree.Base + "data.bin";
    std::string content(300000, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = (char)(i * 7);
    FileMake(name, content);

    FsFile file = FsReadOpen(name.c_str());
    ASSERT_NE(FsNoFile, file);
    uint64_t size = 0;
    EXPECT_TRUE(FsSizeGet(file, &size));
    EXPECT_EQ(content.size(), size);
    std::string back(content.size() + 10, '\0');
    uint32_t done = 0;
    EXPECT_TRUE(FsRead(file, &back[0], (uint32_t)back.size(), &done));
    EXPECT_EQ(content.size(), done);  // only what the file holds
    FsClose(file);
    EXPECT_EQ(content, back.substr(0, done));

    // A folder does not open as a file; a missing file does not open at all.
    EXPECT_EQ(FsNoFile, FsReadOpen(tree.Base.c_str()));
    EXPECT_EQ(FsNoFile, FsReadOpen((tree.Base + "nothing").c_str()));

    FileMake(tree.Base + "new.tmp", "replacement");
    EXPECT_TRUE(FsFileReplace((tree.Base + "new.tmp").c_str(), name.c_str()));
    EXPECT_EQ("replacement", FileContent(name));
    EXPECT_FALSE(PathExists(tree.Base + "new.tmp"));
}

TEST(Platform, IdentityTellsOneFileFromTwo)
{
    TreeGuard tree;
    FileMake(tree.Base + "one", "same");
    FileMake(tree.Base + "two", "same");
    FileIdentity a, b, c;
    ASSERT_TRUE(FsIdentityGet((tree.Base + "one").c_str(), &a));
    ASSERT_TRUE(FsIdentityGet((tree.Base + "two").c_str(), &b));
    ASSERT_TRUE(FsIdentityGet((tree.Base + "one").c_str(), &c));
    EXPECT_TRUE(a.Volume == c.Volume && a.Index == c.Index);
    EXPECT_FALSE(a.Volume == b.Volume && a.Index == b.Index);
    FileIdentity folder;
    EXPECT_TRUE(FsIdentityGet(tree.Base.c_str(), &folder));
    EXPECT_FALSE(FsIdentityGet((tree.Base + "missing").c_str(), &folder));
}

TEST(Platform, PathsBeyondTheOldLimitAndNamesOfEveryKindReachTheSystem)
{
    // A chain of folders named outside code page 932, far beyond 260 characters, with
    // a file at its end whose name ends with a period (which only the long-path form
    // takes literally); every service reaches them under their own names.
    TreeGuard tree;
    std::string folder = tree.Base;
    const std::vector<std::string> names = {"café", "한글", "emoji-😀", "Ελληνικά", "ソ表"};
    while (folder.size() < 700)
        for (const std::string& n : names) folder += n + std::string(20, 'x') + "\\";
    FolderMake(folder);
    const std::string file = folder + "end.";
    FileMake(file, "12345");
    std::vector<Listed> all = ListAll(folder + "*.*");
    std::set<std::string> listed;
    for (const Listed& e : all) listed.insert(e.Name);
    EXPECT_TRUE(listed.count("end.")) << "listed under another name";
    EXPECT_EQ("12345", FileContent(file));
    EXPECT_EQ(AttrArchive, FsAttributesGet(file.c_str()) & (AttrArchive | AttrDirectory));
    EXPECT_TRUE(FsAttributesSet(file.c_str(), AttrReadOnly));
    EXPECT_TRUE(FsAttributesGet(file.c_str()) & AttrReadOnly);
    EXPECT_TRUE(FsAttributesSet(file.c_str(), AttrNormal));
    FileIdentity a, b;
    EXPECT_TRUE(FsIdentityGet(file.c_str(), &a));
    EXPECT_TRUE(FsIdentityGet(folder.c_str(), &b));
    EXPECT_EQ(1, FsIdentityIs(file.c_str(), &a));
    EXPECT_TRUE(FsFileReplace(file.c_str(), (folder + "moved.").c_str()));
    EXPECT_EQ("12345", FileContent(folder + "moved."));
    EXPECT_TRUE(FsFileDelete((folder + "moved.").c_str()));
    EXPECT_FALSE(PathExists(folder + "moved."));
    EXPECT_TRUE(FsFolderRemove(folder.c_str()));
    EXPECT_FALSE(PathExists(folder));
    // A path that is no UTF-8 names nothing.
    EXPECT_EQ(AttrInvalid, FsAttributesGet((tree.Base + "\xFF").c_str()));
}

TEST(Platform, PathsWithDotsAndSlashesAreMadeNormalAsBefore)
{
    TreeGuard tree;
    FileMake(tree.Base + "a\\f.txt", "f");
    for (const std::string& spelling : {tree.Base + "a\\..\\a\\f.txt", tree.Base + ".\\a\\.\\f.txt", tree.Base + "a//f.txt"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ("f", FileContent(spelling));
    }
    std::vector<Listed> all = ListAll(tree.Base + "a\\..\\a\\*.*");
    bool found = false;
    for (const Listed& e : all) found = found || e.Name == "f.txt";
    EXPECT_TRUE(found);
}

TEST(Platform, SettingsTextsConvertExactlyOrNotAtAll)
{
    // The folders of Config.dat in the ANSI code page: code page 932 under Wine, UTF-8
    // itself natively. ソ and 表 hold a trail byte 0x5C there.
    char ansi[PathSize], text[3 * PathSize];
    ASSERT_TRUE(FsAnsiEncode("C:\\ソ\\表\\", ansi, sizeof ansi));
    ASSERT_TRUE(FsAnsiDecode(ansi, text, sizeof text));
    EXPECT_STREQ("C:\\ソ\\表\\", text);
#ifdef _WIN32
    EXPECT_STREQ("C:\\\x83\x5c\\\x95\x5c\\", ansi);
    // No look-alike: é is no character of code page 932, nor is an emoji.
    EXPECT_FALSE(FsAnsiEncode("C:\\café\\", ansi, sizeof ansi));
    EXPECT_STREQ("", ansi);
    EXPECT_FALSE(FsAnsiEncode("C:\\😀\\", ansi, sizeof ansi));
    // A lead byte without its trail byte is no text of the code page.
    EXPECT_FALSE(FsAnsiDecode("C:\\\x83", text, sizeof text));
    EXPECT_STREQ("", text);
    // Half-width katakana take one byte there and three in UTF-8.
    ASSERT_TRUE(FsAnsiDecode("\xB1\xB2", text, sizeof text));
    EXPECT_STREQ("ｱｲ", text);
#endif
    // What does not fit is refused, not cut.
    EXPECT_FALSE(FsAnsiDecode("abcdef", text, 4));
    EXPECT_FALSE(FsAnsiEncode("abcdef", ansi, 4));
}

TEST(Platform, BackslashEnd)
{
    // ソ and 表, whose code page 932 trail byte is 0x5C, hold no such byte in UTF-8.
    EXPECT_FALSE(PathBackslashEnds("C:\\ソ"));
    EXPECT_FALSE(PathBackslashEnds("C:\\表"));
    EXPECT_TRUE(PathBackslashEnds("C:\\ソ\\"));
    EXPECT_TRUE(PathBackslashEnds("C:\\"));
    EXPECT_FALSE(PathBackslashEnds(""));
}

// Ids of 128 bits (ReFS) can differ only in their high half, and two such files must
// never be taken for one; an id is unknown only when both halves are 0.
TEST(Platform, IdentitiesCompareEveryPartOfTheirId)
{
    struct Case {
        const char* What;
        FileIdentity A, B;
        int Known, Same, Distinct;  // Known: of A
    } cases[] = {
        {"one file", {7, 5, 9}, {7, 5, 9}, 1, 1, 0},
        {"only the high halves differ", {7, 5, 9}, {7, 5, 8}, 1, 0, 1},
        {"a high half against none", {7, 5, 9}, {7, 5, 0}, 1, 0, 1},
        {"only the low halves differ", {7, 5, 9}, {7, 6, 9}, 1, 0, 1},
        {"only the volumes differ", {7, 5, 9}, {8, 5, 9}, 1, 0, 1},
        {"ids in the high half alone", {7, 0, 9}, {7, 0, 4}, 1, 0, 1},
        {"one id in the high half alone", {7, 0, 9}, {7, 0, 9}, 1, 1, 0},
        {"unknown against known", {7, 0, 0}, {7, 0, 9}, 0, 0, 0},
        {"both unknown", {7, 0, 0}, {7, 0, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Known, FsIdentityKnown(&c.A)) << c.What;
        EXPECT_EQ(c.Same, FsIdentitySame(&c.A, &c.B)) << c.What;
        EXPECT_EQ(c.Same, FsIdentitySame(&c.B, &c.A)) << c.What;
        EXPECT_EQ(c.Distinct, FsIdentityDistinct(&c.A, &c.B)) << c.What;
        EXPECT_EQ(c.Distinct, FsIdentityDistinct(&c.B, &c.A)) << c.What;
    }
}

#ifndef _WIN32
TEST(Platform, PosixListingIsOrderedMarksLinksAndHidesBackslashNames)
{
    TreeGuard tree;
    FileMake(tree.Base + "b", "");
    FileMake(tree.Base + "a", "");
    FileMake(tree.Base + "C", "");
    FolderMake(tree.Base + "dir\\");
    // A name holding a backslash, which the layer cannot name and so cannot remove: the
    // test removes it itself, before its tree goes.
    struct HostFile {
        std::string Path;
        ~HostFile() { unlink(Path.c_str()); }
    } odd{HostPath(tree.Base) + "back\\slash"};
    int fd = open(odd.Path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(0, symlink(HostPath(tree.Base + "dir").c_str(), HostPath(tree.Base + "link").c_str()));

    std::vector<Listed> all = ListAll(tree.Base + "*.*");
    std::vector<std::string> names;
    for (const Listed& e : all) {
        names.push_back(e.Name);
        if (e.Name == "link") {
            EXPECT_EQ(AttrDirectory | AttrReparsePoint, e.Attributes & (AttrDirectory | AttrReparsePoint));
        }
        if (e.Name == "dir") {
            EXPECT_FALSE(e.Attributes & AttrReparsePoint);
        }
    }
    EXPECT_EQ((std::vector<std::string>{".", "..", "C", "a", "b", "dir", "link"}), names);
}

// A name the folder listed whose status can no longer be read (here: it went after the
// listing began) is still delivered, undescribed, and never as a folder; a link that
// names nothing is described: an empty file.
TEST(Platform, PosixListingDeliversWhatItCannotDescribe)
{
    TreeGuard tree;
    FileMake(tree.Base + "a", "12345");
    FileMake(tree.Base + "gone", "12345");
    FolderMake(tree.Base + "went\\");
    ASSERT_EQ(0, symlink(HostPath(tree.Base + "nothing").c_str(), HostPath(tree.Base + "loose").c_str()));
    FindRecord record;
    FsListing listing = FsListingStart((tree.Base + "*.*").c_str(), &record);
    ASSERT_NE(nullptr, listing);
    ASSERT_EQ(0, unlink(HostPath(tree.Base + "gone").c_str()));
    std::map<std::string, FindRecord> seen;
    do {
        seen[record.FileName] = record;
    } while (FsListingNext(listing, &record));
    FsListingEnd(listing);
    ASSERT_TRUE(seen.count("gone"));
    EXPECT_EQ(1, seen["gone"].Undescribed);
    EXPECT_EQ(0u, seen["gone"].Attributes & (AttrDirectory | AttrReparsePoint));
    EXPECT_EQ(0u, seen["gone"].SizeLow);
    EXPECT_EQ(0, seen["a"].Undescribed);
    EXPECT_EQ(5u, seen["a"].SizeLow);
    ASSERT_TRUE(seen.count("loose"));
    EXPECT_EQ(0, seen["loose"].Undescribed);
    EXPECT_EQ(AttrReparsePoint, seen["loose"].Attributes & (AttrReparsePoint | AttrDirectory));
    EXPECT_EQ(0u, seen["loose"].SizeLow);
    EXPECT_EQ(AttrDirectory, seen["went"].Attributes & (AttrDirectory | AttrReparsePoint));
}

// The writers of a FIFO that come only after a deadline (5 s), so that an open or a read
// of it that waits for a writer fails a test instead of hanging it: Released tells that
// one was let go.
struct LateFifoWriter {
    std::atomic<int> Done{0};
    std::atomic<int> Released{0};
    std::thread Thread;
};

static void LateFifoWriterStart(LateFifoWriter* writer, const std::string& fifo)
{
    writer->Thread = std::thread([writer, fifo] {
        for (int i = 0; !writer->Done.load(); ++i, usleep(10000)) {
            if (i < 500) continue;
            int fd = open(HostPath(fifo).c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                writer->Released.store(1);
                close(fd);
            }
        }
    });
}

static void LateFifoWriterStop(LateFifoWriter* writer)
{
    writer->Done.store(1);
    writer->Thread.join();
}

// A listing shows FIFOs and devices as files of size 0. Opening one for its bytes would
// wait for a writer, or read without end: neither is a file, and neither opens.
TEST(Platform, PosixOpensRefuseWhatIsNoRegularFile)
{
    TreeGuard tree;
    const std::string fifo = tree.Base + "fifo";
    ASSERT_EQ(0, mkfifo(HostPath(fifo).c_str(), 0600));
    ASSERT_EQ(0, symlink("/dev/zero", HostPath(tree.Base + "zero").c_str()));
    LateFifoWriter writer;
    LateFifoWriterStart(&writer, fifo);
    struct Case {
        const char* Name;
        FsFile (*Open)(const char*);
    } cases[] = {{"fifo", FsReadOpen}, {"fifo", FsDeletableOpen}, {"zero", FsReadOpen}, {"zero", FsDeletableOpen}};
    for (const Case& c : cases) {
        FsFile file = c.Open((tree.Base + c.Name).c_str());
        EXPECT_EQ(FsNoFile, file) << c.Name;
        if (file != FsNoFile) FsClose(file);
    }
    LateFifoWriterStop(&writer);
    EXPECT_EQ(0, writer.Released.load()) << "an open waited for the FIFO's writer";
}

// An open as listed makes no status call, so it cannot refuse what is no regular file:
// what it opened must still never hold a read, and its stamp is read when asked for,
// telling the file as it is then.
TEST(Platform, PosixListedOpensNeverWaitAndDescribeTheFileWhenAsked)
{
    TreeGuard tree;
    const std::string fifo = tree.Base + "fifo", file = tree.Base + "file";
    ASSERT_EQ(0, mkfifo(HostPath(fifo).c_str(), 0600));
    FileMake(file, "alpha");
    LateFifoWriter writer;
    LateFifoWriterStart(&writer, fifo);
    FsFile opened = FsListedOpen(fifo.c_str());
    if (opened != FsNoFile) {
        char buffer[16];
        uint32_t got = 0;
        FsRead(opened, buffer, sizeof buffer, &got);
        EXPECT_EQ(0u, got);
        FsClose(opened);
    }
    LateFifoWriterStop(&writer);
    EXPECT_EQ(0, writer.Released.load()) << "a listed open or its read waited for the FIFO's writer";

    opened = FsListedOpen(file.c_str());
    ASSERT_NE(FsNoFile, opened);
    int appender = open(HostPath(file).c_str(), O_WRONLY | O_APPEND);
    ASSERT_LE(0, appender);
    ASSERT_EQ(7, write(appender, ", grown", 7));
    close(appender);
    FileStamp stamp;
    ASSERT_TRUE(FsOpenStampGet(opened, &stamp));
    EXPECT_EQ(12u, stamp.Size) << "the stamp is the file's at the query";
    FileIdentity named, held;
    ASSERT_TRUE(FsIdentityGet(file.c_str(), &named));
    ASSERT_TRUE(FsOpenIdentityGet(opened, &held));
    EXPECT_TRUE(named.Volume == held.Volume && named.Index == held.Index);
    FsClose(opened);
}
#endif

// A layer that puts its own ReadOpen in place sees the opens as listed too, unless it
// puts its own ListedOpen in place as well.
static int LayerReadOpens, LayerListedOpens;
static FsFile LayerReadOpen(FsFolder folder, const char* path)
{
    ++LayerReadOpens;
    return FsSystem.ReadOpen(folder, path);
}
static FsFile LayerListedOpen(FsFolder folder, const char* path)
{
    ++LayerListedOpens;
    return FsSystem.ReadOpen(folder, path);
}

TEST(Platform, ListedOpensGoThroughTheLayerInPlace)
{
    TreeGuard tree;
    FileMake(tree.Base + "file", "alpha");
    const FsBackend saved = Fs;
    struct Case {
        const char* Name;
        bool OwnListed;
        int ReadOpens, ListedOpens;
    } cases[] = {{"its ReadOpen alone", false, 1, 0}, {"its ReadOpen and ListedOpen", true, 0, 1}};
    for (const Case& c : cases) {
        LayerReadOpens = LayerListedOpens = 0;
        Fs.ReadOpen = LayerReadOpen;
        if (c.OwnListed) Fs.ListedOpen = LayerListedOpen;
        FsFile file = FsListedOpen((tree.Base + "file").c_str());
        Fs = saved;
        ASSERT_NE(FsNoFile, file) << c.Name;
        FsClose(file);
        EXPECT_EQ(c.ReadOpens, LayerReadOpens) << c.Name;
        EXPECT_EQ(c.ListedOpens, LayerListedOpens) << c.Name;
    }
}

static bool IdentityEqual(const FileIdentity& a, const FileIdentity& b)
{
    return a.Volume == b.Volume && a.Index == b.Index;
}

TEST(Platform, IdentityTestAnswersAsIdentitiesCompare)
{
    TreeGuard tree;
    FileMake(tree.Base + "one", "same");
    FileMake(tree.Base + "two", "same");
    FolderMake(tree.Base + "a long folder name\\");
    FileIdentity one, folder;
    ASSERT_TRUE(FsIdentityGet((tree.Base + "one").c_str(), &one));
    ASSERT_TRUE(FsIdentityGet((tree.Base + "a long folder name\\").c_str(), &folder));
    EXPECT_EQ(1, FsIdentityIs((tree.Base + "one").c_str(), &one));
    EXPECT_EQ(0, FsIdentityIs((tree.Base + "two").c_str(), &one));
    EXPECT_EQ(0, FsIdentityIs(tree.Base.c_str(), &folder));
    EXPECT_EQ(-1, FsIdentityIs((tree.Base + "missing\\").c_str(), &folder));
    // The same index on another volume is another file.
    FileIdentity elsewhere = one;
    elsewhere.Volume ^= 1;
    EXPECT_EQ(0, FsIdentityIs((tree.Base + "one").c_str(), &elsewhere));
    // Other spellings of the folder have its identity.
    EXPECT_EQ(1, FsIdentityIs((tree.Base + "a long folder name\\.\\").c_str(), &folder));
    char shortPath[PathSize];
    if (FsShortPathGet((tree.Base + "a long folder name\\").c_str(), shortPath, sizeof shortPath)) {
        EXPECT_NE(tree.Base + "a long folder name\\", shortPath);
        EXPECT_EQ(1, FsIdentityIs(shortPath, &folder)) << shortPath;
    }
}

TEST(Platform, IdentitiesOfOneFileAgreeHoweverItIsReached)
{
    // One file through its name, through a second name (a hard link) and through its
    // open file, as the comparison opens its source and its target.
    TreeGuard tree;
    const std::string one = tree.Base + "one", link = tree.Base + "link", two = tree.Base + "two";
    FileMake(one, "same");
    FileMake(two, "same");
    ASSERT_TRUE(FsHardLinkCreate(one.c_str(), link.c_str()));
    FileIdentity byName, byLink, byRead, byDeletable, other, folder;
    ASSERT_TRUE(FsIdentityGet(one.c_str(), &byName));
    ASSERT_TRUE(FsIdentityGet(link.c_str(), &byLink));
    ASSERT_TRUE(FsIdentityGet(two.c_str(), &other));
    ASSERT_TRUE(FsIdentityGet(tree.Base.c_str(), &folder));
    FsFile file = FsReadOpen(one.c_str());
    ASSERT_NE(FsNoFile, file);
    EXPECT_TRUE(FsOpenIdentityGet(file, &byRead));
    FsClose(file);
    file = FsDeletableOpen(link.c_str());
    ASSERT_NE(FsNoFile, file);
    EXPECT_TRUE(FsOpenIdentityGet(file, &byDeletable));
    FsClose(file);

    const FileIdentity* const forms[] = {&byName, &byLink, &byRead, &byDeletable};
    for (const FileIdentity* form : forms) {
        EXPECT_TRUE(FsIdentitySame(&byName, form));
        EXPECT_TRUE(FsIdentityDistinct(&other, form));
        EXPECT_TRUE(FsIdentityDistinct(&folder, form));
        EXPECT_EQ(1, FsIdentityIs(one.c_str(), form));
        EXPECT_EQ(1, FsIdentityIs(link.c_str(), form));
        EXPECT_EQ(0, FsIdentityIs(two.c_str(), form));
        EXPECT_EQ(0, FsIdentityIs(tree.Base.c_str(), form));
    }
    EXPECT_EQ(0, FsIdentityIs(one.c_str(), &other));
    EXPECT_EQ(-1, FsIdentityIs((tree.Base + "missing").c_str(), &byName));
    // An unknown identity names no file, neither its own nor another.
    FileIdentity unknown = byName;
    unknown.Index = unknown.IndexHigh = 0;
    EXPECT_FALSE(FsIdentitySame(&unknown, &byName));
    EXPECT_FALSE(FsIdentityDistinct(&unknown, &other));
    EXPECT_EQ(-1, FsIdentityIs(one.c_str(), &unknown));
    EXPECT_EQ(-1, FsIdentityIs(two.c_str(), &unknown));
}

TEST(Platform, AnOpenFileIsDeletedThroughItselfUnlessReadOnly)
{
    TreeGuard tree;
    std::string path = tree.Base + "t.txt";
    FileMake(path, "data");
    FsFile file = FsDeletableOpen(path.c_str());
    ASSERT_NE(FsNoFile, file);
    FileStamp stamp;
    ASSERT_TRUE(FsOpenStampGet(file, &stamp));
    EXPECT_EQ(4u, stamp.Size);
    FileIdentity opened, named;
    ASSERT_TRUE(FsOpenIdentityGet(file, &opened));
    ASSERT_TRUE(FsIdentityGet(path.c_str(), &named));
    EXPECT_TRUE(IdentityEqual(opened, named));
    EXPECT_EQ(1, FsOpenCurrentIs(file, path.c_str(), &stamp));

    // The read-only bit, set and cleared through the open file, refuses the deletion.
    ASSERT_TRUE(FsOpenAttributesSet(file, AttrReadOnly | AttrArchive));
    EXPECT_TRUE(FsAttributesGet(path.c_str()) & AttrReadOnly);
    EXPECT_EQ(0, FsOpenDelete(file, path.c_str(), &stamp));
    ASSERT_TRUE(FsOpenAttributesSet(file, AttrArchive));
    EXPECT_FALSE(FsAttributesGet(path.c_str()) & AttrReadOnly);
    // No bits at all is a file without the read-only bit as well.
    ASSERT_TRUE(FsOpenAttributesSet(file, AttrReadOnly));
    ASSERT_TRUE(FsOpenAttributesSet(file, 0));
    EXPECT_FALSE(FsAttributesGet(path.c_str()) & AttrReadOnly);
    EXPECT_EQ(1, FsOpenDelete(file, path.c_str(), &stamp));
    FsClose(file);
    EXPECT_FALSE(PathExists(path));
}

TEST(Platform, AnOpenFileKeepsOthersOutOrIsFoundChanged)
{
    TreeGuard tree;
    std::string source = tree.Base + "s.txt", target = tree.Base + "t.txt", other = tree.Base + "o.tmp";
    FileMake(source, "source");
    FileMake(target, "target");
    FsFile s = FsReadOpen(source.c_str());
    FsFile t = FsDeletableOpen(target.c_str());
    ASSERT_NE(FsNoFile, s);
    ASSERT_NE(FsNoFile, t);
    FileStamp sourceStamp, targetStamp;
    ASSERT_TRUE(FsOpenStampGet(s, &sourceStamp));
    ASSERT_TRUE(FsOpenStampGet(t, &targetStamp));
    FileMake(other, "another file");
#ifdef _WIN32
    // A reader keeps writers, renames and deletions out; a file open for its deletion
    // keeps out every reader that does not allow it, and a reader keeps out its opening
    // for deletion.
    EXPECT_FALSE(FsFileDelete(source.c_str()));
    EXPECT_FALSE(FsFileReplace(other.c_str(), source.c_str()));
    EXPECT_EQ(FsNoFile, FsWriteOpen(source.c_str()));
    EXPECT_EQ(FsNoFile, FsDeletableOpen(source.c_str()));
    EXPECT_FALSE(FsFileReplace(other.c_str(), target.c_str()));
    EXPECT_EQ(FsNoFile, FsReadOpen(target.c_str()));
    EXPECT_EQ(1, FsOpenCurrentIs(s, source.c_str(), &sourceStamp));
    EXPECT_EQ(1, FsOpenDelete(t, target.c_str(), &targetStamp));
    FsClose(t);
    EXPECT_FALSE(PathExists(target));
    EXPECT_EQ("source", FileContent(source));
#else
    // Nothing keeps others out: a name replaced, and a file written in place, are found.
    ASSERT_TRUE(FsFileReplace(other.c_str(), target.c_str()));
    EXPECT_EQ(0, FsOpenCurrentIs(t, target.c_str(), &targetStamp));
    EXPECT_EQ(-1, FsOpenDelete(t, target.c_str(), &targetStamp));
    EXPECT_EQ("another file", FileContent(target));
    FileMake(source, "source, written again");
    EXPECT_EQ(0, FsOpenCurrentIs(s, source.c_str(), &sourceStamp));
    ASSERT_TRUE(FsFileDelete(source.c_str()));
    EXPECT_EQ(0, FsOpenCurrentIs(s, source.c_str(), &sourceStamp));
    FsClose(t);
#endif
    FsClose(s);
}

TEST(Platform, NamesAreLiteralUnlessTheSystemWouldNormaliseThem)
{
    struct Case {
        const char* Path;
        size_t Start;
        int Literal;
    } cases[] = {
        {"C:\\", 3, 1},
        {"C:\\a\\b.txt", 3, 1},
        {"C:\\a\\b\\", 3, 1},  // the empty name after a final backslash
        // A listed name's own dots and spaces, which the plain forms would strip.
        {"C:\\a.\\b \\c..\\...\\", 3, 1},
        {"C:\\.a\\..b\\", 3, 1},
        {"C:\\ソ\\表\\", 3, 1},  // trail bytes 0x5C only in code page 932, never in UTF-8
        {"\\\\host\\share\\a\\", 2, 1},
        {"C:\\a\\\\b", 3, 0},
        {"C:\\\\", 3, 0},
        {"\\\\host\\\\share", 2, 0},
        {"C:\\.\\a", 3, 0},
        {"C:\\a\\.", 3, 0},
        {"C:\\a\\..\\b\\", 3, 0},
        {"C:\\a\\..", 3, 0},
        {"\\\\host\\share\\..\\", 2, 0},
        {"C:\\a/b", 3, 0},
        {"C:/a", 3, 0},  // a slash before the names looked at counts too
    };
    for (const Case& c : cases) EXPECT_EQ(c.Literal, PathNamesLiteralAre(c.Path, c.Start)) << c.Path;
}

TEST(Platform, ANameReachedThroughALinkIsToldAndOnlyALinkGoesAlone)
{
    // Linux links, made from the Linux side in every build: natively shown as links,
    // under Wine as what they name. The same answers hold in both; only the deletion of
    // a link alone differs, for under Wine nothing can delete one without what it names.
#ifdef _WIN32
    const int linkGoes = -1;
#else
    const int linkGoes = 1;
#endif
    struct Case {
        const char* Name;
        const char* Path;  // below the tree
        int LinkIs;        // FsOpenLinkIs
        int Deleted;       // FsLinkDelete; 0 stands for linkGoes
    };
    const Case cases[] = {
        {"the file itself", "dst\\plain.txt", 0, -1},
        {"a second name of one file (a hard link)", "dst\\hard.txt", 0, -1},
        {"a link to a file outside the folder", "dst\\l.txt", 1, 0},
        {"a chain of links", "dst\\chain.txt", 1, 0},
        {"a link whose name differs in case only from the file it names", "dst\\Plain.txt", 1, 0},
        {"a file below a linked folder: links above the name do not count", "dst\\lf\\in.txt", 0, -1},
        {"a link below a linked folder", "dst\\lf\\up.txt", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TreeGuard tree;
        FileMake(tree.Base + "dst\\plain.txt", "plain");
        ASSERT_TRUE(FsHardLinkCreate((tree.Base + "dst\\plain.txt").c_str(), (tree.Base + "dst\\hard.txt").c_str()));
        FileMake(tree.Base + "out\\f.txt", "named");
        FileMake(tree.Base + "out\\od\\in.txt", "inside");
        if (!LinuxLinkMake("../out/f.txt", tree.Base + "dst\\l.txt")) GTEST_SKIP() << "no Linux side to make links from";
        ASSERT_TRUE(LinuxLinkMake("l.txt", tree.Base + "dst\\chain.txt"));
        ASSERT_TRUE(LinuxLinkMake("plain.txt", tree.Base + "dst\\Plain.txt"));
        ASSERT_TRUE(LinuxLinkMake("../out/od", tree.Base + "dst\\lf"));
        ASSERT_TRUE(LinuxLinkMake("../f.txt", tree.Base + "out\\od\\up.txt"));
        const std::string path = tree.Base + c.Path;
        const std::string before = FileContent(path);

        FsFile file = FsReadOpen(path.c_str());
        ASSERT_NE(FsNoFile, file);
        EXPECT_EQ(c.LinkIs, FsOpenLinkIs(file, path.c_str()));
        // The same told in the folder held open as the pass holds it.
        const std::string folderPath = path.substr(0, path.find_last_of('\\') + 1);
        FsFolder folder = FsFolderOpen(FsNoFolder, folderPath.c_str());
        ASSERT_NE(FsNoFolder, folder);
        EXPECT_EQ(c.LinkIs, FsOpenLinkIsIn(file, folder, path.c_str()));
        FsFolderClose(folder);
        FsClose(file);
#ifndef _WIN32
        // What is listed as no link is opened for its deletion only as itself.
        if (c.LinkIs == 1) {
            EXPECT_EQ(FsNoFile, FsDeletableOpen(path.c_str()));
        }
#endif
        // Held open as the pass holds a target: the link's deletion is not refused by it.
        file = c.LinkIs == 1 ? FsReadOpen(path.c_str()) : FsDeletableOpen(path.c_str());
        ASSERT_NE(FsNoFile, file);
        int deleted = c.Deleted ? c.Deleted : linkGoes;
        EXPECT_EQ(deleted, FsLinkDelete(path.c_str()));
        FsClose(file);
        if (c.LinkIs == 1) {
            EXPECT_EQ(deleted != 1, LinuxLinkIs(path));
        }
        // Whatever was deleted, no file went with it.
        EXPECT_EQ("plain", FileContent(tree.Base + "dst\\plain.txt"));
        EXPECT_EQ("named", FileContent(tree.Base + "out\\f.txt"));
        EXPECT_EQ("inside", FileContent(tree.Base + "out\\od\\in.txt"));
        if (deleted != 1) {
            EXPECT_EQ(before, FileContent(path));
        }
    }
}

TEST(Platform, AFolderEntryReachedThroughALinkIsListedAsALink)
{
    TreeGuard tree;
    FolderMake(tree.Base + "dir\\");
    FolderMake(tree.Base + "out\\od\\");
    if (!LinuxLinkMake("../out/od", tree.Base + "dir\\link")) GTEST_SKIP() << "no Linux side to make links from";
    ASSERT_TRUE(LinuxLinkMake("link", tree.Base + "dir\\chain"));
    FolderMake(tree.Base + "dir\\own\\");
    std::set<std::string> links, folders;
    for (const Listed& e : ListAll(tree.Base + "dir\\*.*")) {
        if (!(e.Attributes & AttrDirectory) || e.Name == "." || e.Name == "..") continue;
        (e.Attributes & AttrReparsePoint ? links : folders).insert(e.Name);
    }
    EXPECT_EQ((std::set<std::string>{"link", "chain"}), links);
    EXPECT_EQ((std::set<std::string>{"own"}), folders);
}
