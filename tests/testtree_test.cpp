// The test trees' own contract: wherever a test program is started from, even the
// work tree, its trees are made elsewhere and nothing of them appears in its current
// folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../platform/fs.h"
#include "../platform/fs_testaid.h"
#include "testtree.h"

// The names a folder lists, "." and ".." aside.
static std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    FindRecord record;
    FsListing listing = FsListingStart((folder + "*.*").c_str(), &record);
    if (!listing) return names;
    do {
        std::string name = record.FileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FsListingNext(listing, &record));
    FsListingEnd(listing);
    return names;
}

TEST(TestTree, ATreeIsMadeOutsideTheCurrentFolder)
{
    TreeGuard started;  // the folder a test program is started from
    char previous[PathSize];
    ASSERT_TRUE(FsCurrentFolderGet(previous, sizeof previous));
    ASSERT_TRUE(FsCurrentFolderSet(started.Base.c_str()));
    std::string base;
    {
        TreeGuard tree;
        base = tree.Base;
        FileMake(tree.Base + "out\\od\\f.txt", "in the tree");
        EXPECT_EQ("in the tree", FileContent(tree.Base + "out\\od\\f.txt"));
        EXPECT_EQ(std::vector<std::string>{}, FolderNames(started.Base)) << base;
    }
    EXPECT_FALSE(PathExists(base));
    ASSERT_TRUE(FsCurrentFolderSet(previous));
}
