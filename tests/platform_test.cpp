// The file-system layer as the engine relies on it, over the back end of this build.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "../platform/fs_testaid.h"
#include "testtree.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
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

TEST(Platform, BackslashEnd)
{
    // ソ and 表, whose code page 932 trail byte is 0x5C, hold no such byte in UTF-8.
    EXPECT_FALSE(PathBackslashEnds("C:\\ソ"));
    EXPECT_FALSE(PathBackslashEnds("C:\\表"));
    EXPECT_TRUE(PathBackslashEnds("C:\\ソ\\"));
    EXPECT_TRUE(PathBackslashEnds("C:\\"));
    EXPECT_FALSE(PathBackslashEnds(""));
}

#ifndef _WIN32
TEST(Platform, PosixListingIsOrderedMarksLinksAndHidesBackslashNames)
{
    TreeGuard tree;
    FileMake(tree.Base + "b", "");
    FileMake(tree.Base + "a", "");
    FileMake(tree.Base + "C", "");
    FolderMake(tree.Base + "dir\\");
    int fd = open((HostPath(tree.Base) + "back\\slash").c_str(), O_CREAT | O_WRONLY, 0644);  // a name holding a backslash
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
#endif
