// What the pool's workers do ahead of the run's thread, the run's thread takes only once
// it is whole: a folder once its listing is done, however long a device holds it, and a
// comparison's verdict once it is written, however close to the moment the pass takes
// it. Taken early, a folder loses its entries and a good pair becomes an exception.
#include <gtest/gtest.h>

#include <stdio.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../engine/foldersearch.h"
#include "../engine/pool.h"
#include "fsfault.h"
#include "listkit.h"
#include "runfixture.h"
#include "runmode.h"
#include "testtree.h"

namespace {

// A search of `root` and its subfolders, with `workers` listing ahead (0: alone).
std::vector<std::string> SearchPaths(const std::string& root, int workers, int* count)
{
    CancelRequested = 0;
    DoubleReset();
    if (workers) {
        EXPECT_EQ(1, PoolStart(workers, 0));
    }
    FileList head = {};
    *count = FolderSearch(root.c_str(), "*.*", &head, 1, nullptr);
    PoolStop();
    std::vector<std::string> paths = Paths(head);
    ListClear(head);
    return paths;
}

}  // namespace

// A folder whose listing a device holds, far longer than the run's thread sleeps in one
// wait for its workers: the assembly waits for the listing, however many waits that
// takes, and the list is the walk's.
TEST(Pool, AFolderHeldByItsDeviceIsAssembledOnlyOnceListed)
{
    TreeGuard tree;
    std::string root = tree.Base + "tree\\";
    FileMake(root + "a.txt", "a");
    FileMake(root + "z.txt", "z");
    FileMake(root + "sub\\b.txt", "b");
    FileMake(root + "sub\\deeper\\c.txt", "c");
    FileMake(root + "then\\d.txt", "d");
    int aloneCount = 0;
    std::vector<std::string> alone = SearchPaths(root, 0, &aloneCount);
    ASSERT_EQ(5, aloneCount);
    struct Case {
        const char* What;
        std::string Held;  // the listing held
    } cases[] = {
        {"the root", root + "*.*"},
        {"a subfolder", root + "sub\\*.*"},
        {"a subfolder's subfolder", root + "sub\\deeper\\*.*"},
    };
    for (const Case& c : cases) {
        FaultInstall();
        FaultHoldAtPath(FaultListingStart, c.Held, 300);
        int count = 0;
        std::vector<std::string> pooled = SearchPaths(root, 2, &count);
        bool held = FaultHoldDone();
        FaultRemove();
        EXPECT_TRUE(held) << c.What << ": the listing was not held, or not waited for";
        EXPECT_EQ(aloneCount, count) << c.What;
        EXPECT_EQ(alone, pooled) << c.What;
    }
}

namespace {

// Reads that each take a while, as on a slow disk: the workers' comparisons end one
// shortly after the other, while the pass is still taking the one before.
int SlowRead(FsFile file, void* buffer, uint32_t count, uint32_t* done)
{
    std::this_thread::sleep_for(std::chrono::microseconds(400));
    return FsSystem.Read(file, buffer, count, done);
}

struct AheadRun : RunFixture {};

}  // namespace

// Verdicts published while the pass consumes the ones before them: each is taken whole,
// never a pair marked done whose verdict is not yet written (under ThreadSanitizer, a
// verdict read that the marking does not order after its writing is reported).
TEST_F(AheadRun, VerdictsPublishedWhileThePassConsumesAreTakenWhole)
{
    RunModeSet mode(4);
    const int count = 300;
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i) {
        char name[32];
        snprintf(name, sizeof name, "f%03d.txt", i);
        std::string content = "content of " + std::to_string(i * 7919);
        FileMake(Source + name, content);
        FileMake(Target + name, content);
        expected.push_back(std::string("：同一：") + name + "\r\n");
    }
    Fs.Read = SlowRead;
    ASSERT_EQ(1, RequestRun());
    Fs = FsSystem;
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
    EXPECT_EQ(expected, Numbered());
}
