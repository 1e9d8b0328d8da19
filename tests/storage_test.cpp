// Runs over storage that misbehaves, through the fault layer: calls a device holds for
// seconds, files that grow or are held between two calls, links, identities of 0. What
// a run deletes stays a true duplicate of a file that is still there, a cancel is
// answered at once, and no file is held open behind a message.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "../engine/pool.h"
#include "../platform/threads.h"
#include "../platform/fs_testaid.h"
#include "fsfault.h"
#include "runfixture.h"
#include "runmode.h"

namespace {

struct Storage : RunFixture {
    void SetUp() override
    {
        RunFixture::SetUp();
        FaultInstall();
    }
    void TearDown() override
    {
        FaultHoldRelease();
        FaultRemove();
        RunFixture::TearDown();
    }
    // `count` identical pairs p00.txt, p01.txt, ... below both roots (or below `folder`).
    void PairsMake(int count, const std::string& folder = "")
    {
        for (int i = 0; i < count; ++i) {
            char name[32];
            snprintf(name, sizeof name, "p%02d.txt", i);
            FileMake(Source + folder + name, std::string("twin ") + name);
            FileMake(Target + folder + name, std::string("twin ") + name);
        }
    }
    std::vector<std::string> Captions()
    {
        std::vector<std::string> captions;
        for (const std::string& m : DoubleTexts(ShowMessage)) captions.push_back(m.substr(0, m.find('\n')));
        return captions;
    }
};

unsigned long long Now() { return ClockMilliseconds(); }

// Waits, with one generous deadline, until a call is held.
bool HeldAwait()
{
    unsigned long long until = Now() + 20000;
    while (!FaultHeldIs()) {
        if (Now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

// ---- A cancel, and an empty source, with a call held for 5 s ------------------------

TEST_F(Storage, ACancelIsAnsweredAtOnceWhateverAWorkerIsHeldIn)
{
    struct Case {
        const char* Name;
        FaultKind Kind;
        const char* Path;  // below the source root
        bool Cancel;       // false: the run ends by itself (an empty source)
    } cases[] = {
        {"the open of the pair the pass waits for", FaultReadOpen, "p00.txt", true},
        {"a read of the pair the pass waits for", FaultReadShort, "p00.txt", true},
        {"an open of a pair far ahead", FaultReadOpen, "p30.txt", true},
        {"a read of a pair far ahead", FaultReadShort, "p30.txt", true},
        {"a listing of the source", FaultListingStart, "sub\\*.*", true},
        {"the target's listing behind an empty source", FaultListingStart, nullptr, false},
    };
    RunModeSet mode(4);
    struct GraceSet {
        int Was = CancelGrace;
        GraceSet() { CancelGrace = CancelGraceDefault; }
        ~GraceSet() { CancelGrace = Was; }
    } grace;
    Request.DeleteFiles = 1;
    Request.SearchSubfolders = 1;
    for (const Case& c : cases) {
        TreeDelete(Source);
        TreeDelete(Target);
        FolderMake(Source);
        FolderMake(Target);
        std::string held;
        if (c.Cancel) {
            PairsMake(40);
            PairsMake(3, "sub\\");
            held = Source + c.Path;
        } else {
            PairsMake(0);
            FileMake(Target + "t.txt", "t");
            held = Target + "*.*";
        }
        DoubleReset();
        CancelRequested = 0;
        FaultInstall();
        FaultHoldAtPath(c.Kind, held, 5000);
        int result = 0;
        unsigned long long started = Now(), pressed = 0, ended = 0;
        std::thread run([&] {
            result = RequestRun();
            ended = Now();
        });
        if (c.Cancel) {
            EXPECT_TRUE(HeldAwait()) << c.Name;
            pressed = Now();
            CancelRequested = 1;
        }
        run.join();
        unsigned long long latency = ended - (c.Cancel ? pressed : started);
        printf("%s: the run ended %llu ms after %s\n", c.Name, latency, c.Cancel ? "the cancel" : "its start");
        // Far less than the hold: nothing waited for the held call.
        EXPECT_LT(latency, 2000u) << c.Name;
        EXPECT_EQ(1, result) << c.Name;
        std::string log = DoubleLog();
        const char* last = c.Cancel ? CancelText : EndText;
        EXPECT_EQ(log.size() - strlen(last), log.rfind(last)) << c.Name;
        // The held call returns into work that was given up, which cleans up after itself.
        FaultHoldRelease();
        PoolOrphansWait();
        EXPECT_EQ(0, FaultOpenFiles()) << c.Name;
        EXPECT_EQ(0, FaultOpenListings()) << c.Name;
        FaultRemove();
        // Every file gone was logged as deleted, and its twin is there.
        for (int i = 0; i < 40; ++i) {
            char name[32];
            snprintf(name, sizeof name, "p%02d.txt", i);
            if (!PathExists(Target + name) && PathExists(Source + name)) {
                EXPECT_NE(std::string::npos, log.find(std::string("：削除：") + name)) << c.Name << " " << name;
            }
        }
    }
}

// ---- Files that change between two calls --------------------------------------------

std::string Grown;
bool GrowthMade;
void TargetGrow(const std::string&)
{
    // Another program appends to the target; where share modes hold, its open fails.
    FsFile f = FsWriteOpen((Grown + ".tmp").c_str());
    FsClose(f);
    FsFileDelete((Grown + ".tmp").c_str());
    FILE* file = fopen(HostPath(Grown).c_str(), "ab");
    GrowthMade = file && fputs(" and bytes the source never had", file) >= 0;
    if (file && fclose(file) != 0) GrowthMade = false;
}

TEST_F(Storage, ATargetThatGrowsAfterItsOpenIsNeverDeleted)
{
    struct Case {
        const char* Name;
        FaultKind Kind;  // the call just before which the target grows
    } cases[] = {
        {"between its open and its stamp", FaultOpenStamp},
        {"between its stamp and its first read", FaultReadShort},
    };
    for (int workers : {0, 4}) {
      RunModeSet mode(workers);
      for (int deleteFiles : {1, 0}) {
        for (const Case& c : cases) {
            std::string where = std::string(c.Name) + (workers ? ", with the pool" : ", alone") +
                                (deleteFiles ? "" : ", report only");
            TreeDelete(Source);
            TreeDelete(Target);
            FileMake(Source + "a.txt", "alpha");
            FileMake(Target + "a.txt", "alpha");
            Request.DeleteFiles = deleteFiles;
            DoubleReset();
            CancelRequested = 0;
            FaultInstall();
            Grown = Target + "a.txt";
            GrowthMade = false;
            FaultHookAtPath(c.Kind, Grown, TargetGrow);
            EXPECT_EQ(1, RequestRun()) << where;
            if (GrowthMade) {
                EXPECT_TRUE(PathExists(Grown)) << where;
                EXPECT_EQ("alpha and bytes the source never had", FileContent(Grown)) << where;
                EXPECT_EQ(std::vector<std::string>{"■FileCompare"}, Captions()) << where;
                EXPECT_NE(std::string::npos, DoubleLog().find("     0：例外：a.txt\r\n")) << where;
            } else {
                // Share modes kept the writer out: the twin was compared as it was.
                EXPECT_EQ(deleteFiles == 0, PathExists(Grown)) << where;
                EXPECT_NE(std::string::npos,
                          DoubleLog().find(deleteFiles ? "     1：削除：a.txt\r\n" : "     1：同一：a.txt\r\n"))
                    << where;
            }
            EXPECT_EQ("alpha", FileContent(Source + "a.txt")) << where;
        }
      }
    }
}

// ---- No file held behind a box ------------------------------------------------------

int OpenAtMessage;
// Comparisons given up in flight close their files as their calls return, which a
// loaded machine may delay past the pass's short wait for them: what counts is what the
// pass itself still holds.
void OpenFilesNote()
{
    PoolOrphansWait();
    OpenAtMessage = OpenAtMessage > FaultOpenFiles() ? OpenAtMessage : FaultOpenFiles();
}
void SourceRemove(const std::string& path) { FsFileDelete(path.c_str()); }

TEST_F(Storage, NoFileIsHeldOpenWhileAMessageWaitsForTheUser)
{
    RunModeSet mode(4);
    PairsMake(30);
    Request.DeleteFiles = 1;
    // The source of one pair goes just before its open: a failed comparison, and a box.
    FaultHookAtPath(FaultReadOpen, Source + "p05.txt", SourceRemove);
    OpenAtMessage = 0;
    DoubleMessageHook(OpenFilesNote);
    EXPECT_EQ(1, RequestRun());
    EXPECT_EQ(std::vector<std::string>{"■FileCompare"}, Captions());
    EXPECT_EQ(0, OpenAtMessage);
    // The pairs let go were compared again, and every other twin went.
    for (int i = 0; i < 30; ++i) {
        char name[32];
        snprintf(name, sizeof name, "p%02d.txt", i);
        EXPECT_EQ(i == 5, PathExists(Target + name)) << name;
    }
    PoolOrphansWait();
    EXPECT_EQ(0, FaultOpenFiles());
}

// ---- Identities of 0 ----------------------------------------------------------------

void IdentitiesZeroOn(const std::string&) { FaultIdentitiesZero(true); }

TEST_F(Storage, IdentitiesOfZeroAreUnknownAndNeverTwoFiles)
{
    FileMake(Source + "a.txt", "alpha");
    FileMake(Target + "a.txt", "alpha");
    Request.DeleteFiles = 1;
    // Roots without ids: the same-folder and nested-root checks cannot be trusted.
    FaultIdentitiesZero(true);
    EXPECT_EQ(0, RequestRun());
    std::vector<std::string> messages = DoubleTexts(ShowMessage);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("■削除処理エラー\n検索対象のフォルダを識別できません！\n\n" + Source, messages[0]);
    EXPECT_TRUE(DoubleLog().empty());
    EXPECT_TRUE(PathExists(Target + "a.txt"));

    // Roots known, but the files' ids read as 0 from the pass on.
    for (int workers : {0, 4}) {
        RunModeSet mode(workers);
        DoubleReset();
        FaultInstall();
        FaultHookAtPath(FaultReadOpen, Source + "a.txt", IdentitiesZeroOn);
        EXPECT_EQ(1, RequestRun());
        if (FsShareModesKeep()) {
            // The target was opened for its deletion while its twin was held: two files.
            EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
            EXPECT_FALSE(PathExists(Target + "a.txt"));
            FileMake(Target + "a.txt", "alpha");
        } else {
            EXPECT_EQ((std::vector<std::string>{"■Delete\n比較元と比較先が別のファイルであることを確認できないため、"
                                                 "削除しませんでした。\n\n" + Target + "a.txt"}),
                      DoubleTexts(ShowMessage));
            EXPECT_NE(std::string::npos, DoubleLog().find("     0：例外：a.txt\r\n"));
            EXPECT_TRUE(PathExists(Target + "a.txt"));
        }
    }
}

// ---- A pair refused by another pair's open ------------------------------------------

TEST_F(Storage, APairRefusedByAnotherPairsOpenWaitsAloneAndTheRestGoOn)
{
    if (!FsShareModesKeep()) GTEST_SKIP() << "no share modes: no open is refused";
    RunModeSet mode(4);
    PairsMake(30);
    // One target file under two names: the pairs of both meet in it.
    FsFileDelete((Target + "p20.txt").c_str());
    ASSERT_TRUE(FsHardLinkCreate((Target + "p03.txt").c_str(), (Target + "p20.txt").c_str()));
    FileMake(Source + "p20.txt", "twin p03.txt");
    Request.DeleteFiles = 1;
    EXPECT_EQ(1, RequestRun());
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
    for (int i = 0; i < 30; ++i) {
        char name[32];
        snprintf(name, sizeof name, "p%02d.txt", i);
        EXPECT_FALSE(PathExists(Target + name)) << name;
    }
    // Every pair opened once, the refused one and its holder again: nothing else was
    // given up and begun anew.
    int opens = FaultCalls(FaultReadOpen) + FaultCalls(FaultDeletableOpen);
    printf("opens for 30 pairs: %d\n", opens);
    EXPECT_LE(opens, 2 * 30 + 3 + 2 + 3);
}

TEST_F(Storage, ATargetWhoseNameMayBeALinkIsKeptWithItsMessage)
{
    // Deleted through the open file, a target reached through a link would take the file
    // the link names: when the name cannot be told from a link, nothing goes.
    FileMake(Source + "a.txt", "alpha");
    FileMake(Target + "a.txt", "alpha");
    FaultArm(FaultOpenLink, 1);
    Request.DeleteFiles = 1;
    EXPECT_EQ(1, RequestRun());
    EXPECT_EQ(std::vector<std::string>{"■Delete\n比較先がリンクでないことを確認できないため、削除しませんでした。\n\n" + Target + "a.txt"},
              DoubleTexts(ShowMessage));
    EXPECT_NE(std::string::npos, DoubleLog().find("     0：例外：a.txt\r\n"));
    EXPECT_EQ("alpha", FileContent(Target + "a.txt"));
}

TEST_F(Storage, AReadOnlyLinkIsClearedThroughItselfAndGoesAloneWhereLinksCan)
{
    // Windows shows a link with a read-only bit of its own, which refuses the deletion of
    // its name; the link is cleared and deleted through itself. Under Wine the link is a
    // Linux one, which nothing removes alone: it stays.
    FileMake(Source + "a.txt", "alpha");
    FileMake(Tree.Base + "outside\\a.txt", "alpha");
    if (!LinuxLinkMake("../outside/a.txt", Target + "a.txt")) GTEST_SKIP() << "no Linux side to make links from";
    FaultReadOnlyLinkSet(Target + "a.txt");
    Request.DeleteFiles = 1;
    EXPECT_EQ(1, RequestRun());
#ifdef _WIN32
    EXPECT_EQ(std::vector<std::string>{"■Delete\n比較先はリンクで、リンク先のファイルを残してリンクだけを削除することができないため、"
                                       "削除しませんでした。\n\n" + Target + "a.txt"},
              DoubleTexts(ShowMessage));
    EXPECT_NE(std::string::npos, DoubleLog().find("     0：例外：a.txt\r\n"));
    EXPECT_TRUE(LinuxLinkIs(Target + "a.txt"));
#else
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
    EXPECT_NE(std::string::npos, DoubleLog().find("     1：削除：a.txt\r\n"));
    EXPECT_FALSE(LinuxLinkIs(Target + "a.txt"));
#endif
    EXPECT_EQ("alpha", FileContent(Tree.Base + "outside\\a.txt"));
    EXPECT_EQ("alpha", FileContent(Source + "a.txt"));
}

#ifndef _WIN32
// ---- Links (made from the Linux side) -----------------------------------------------

mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return stat(HostPath(path).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(Storage, NothingIsChangedThroughATargetLink)
{
    enum { Deleted, Refused, Untold };
    for (int workers : {0, 4}) {
        for (int kind : {Deleted, Refused, Untold}) {
            bool refused = kind != Deleted;
            std::string where = std::string(workers ? "with the pool" : "alone") +
                                (kind == Refused ? ", deletion refused" : kind == Untold ? ", link not told" : "");
            RunModeSet mode(workers);
            TreeDelete(Source);
            TreeDelete(Target);
            // The target's a.txt is a link to the source's b.txt, a read-only twin of a.txt.
            FileMake(Source + "a.txt", "alpha");
            FileMake(Source + "b.txt", "alpha");
            ASSERT_EQ(0, chmod(HostPath(Source + "b.txt").c_str(), 0444));
            FolderMake(Target);
            ASSERT_EQ(0, symlink(HostPath(Source + "b.txt").c_str(), HostPath(Target + "a.txt").c_str()));
            Request.DeleteFiles = 1;
            DoubleReset();
            FaultInstall();
            if (kind == Refused) FaultArm(FaultLinkDelete, 1);
            // Just before the link goes, its name no longer tells which file it names.
            if (kind == Untold) FaultArm(FaultIdentityIs, 1);
            EXPECT_EQ(1, RequestRun()) << where;
            EXPECT_EQ(0444u, ModeOf(Source + "b.txt")) << where;
            EXPECT_EQ("alpha", FileContent(Source + "b.txt")) << where;
            const char* line = kind == Deleted   ? "     1：削除：a.txt\r\n"
                               : kind == Refused ? "     1：削除失敗：a.txt\r\n"
                                                 : "     0：例外：a.txt\r\n";
            EXPECT_NE(std::string::npos, DoubleLog().find(line)) << where;
            EXPECT_EQ(refused, AttrInvalid != FsAttributesGet((Target + "a.txt").c_str())) << where;
        }
    }
}

TEST_F(Storage, TheReadOnlyBitIsNeverSetThroughALink)
{
    FileMake(Source + "b.txt", "bravo");
    ASSERT_EQ(0, chmod(HostPath(Source + "b.txt").c_str(), 0444));
    ASSERT_EQ(0, symlink(HostPath(Source + "b.txt").c_str(), HostPath(Target + "a.txt").c_str()));
    EXPECT_EQ(0, FsAttributesSet((Target + "a.txt").c_str(), AttrArchive));
    EXPECT_EQ(0444u, ModeOf(Source + "b.txt"));
}

TEST_F(Storage, AFailedDeletionGivesTheFileBackItsModeExactly)
{
    FileMake(Source + "a.txt", "alpha");
    FileMake(Target + "a.txt", "alpha");
    // Read-only for its owner, writable for its group.
    ASSERT_EQ(0, chmod(HostPath(Target + "a.txt").c_str(), 0464));
    Request.DeleteFiles = 1;
    FaultArm(FaultOpenDelete, 1);
    EXPECT_EQ(1, RequestRun());
    EXPECT_EQ(std::vector<std::string>{"■Delete"}, Captions());
    EXPECT_EQ(0464u, ModeOf(Target + "a.txt"));
}

TEST_F(Storage, ALinkWhoseFileAnEarlierPairDeletedIsReportedAsByTheRunAlone)
{
    struct Outcome {
        std::vector<std::string> Messages;
        std::string Log;
        std::vector<bool> Left;
    } outcomes[2];
    int modes[2] = {0, 4};
    for (int m = 0; m < 2; ++m) {
        RunModeSet mode(modes[m]);
        TreeDelete(Source);
        TreeDelete(Target);
        // Each target link names the target file of an earlier identical pair, inside the
        // tree, across to the source, or through a chain.
        for (int i = 0; i < 20; ++i) {
            char name[32];
            snprintf(name, sizeof name, "p%02d.txt", i);
            FileMake(Source + name, "twin");
            if (i % 4 == 0) FileMake(Target + name, "twin");
        }
        for (int i = 0; i < 20; ++i) {
            if (i % 4 == 0) continue;
            char name[32], to[32];
            snprintf(name, sizeof name, "p%02d.txt", i);
            snprintf(to, sizeof to, "p%02d.txt", i % 4 == 3 ? i - 1 : i - i % 4);
            ASSERT_EQ(0, symlink(HostPath(Target + to).c_str(), HostPath(Target + name).c_str()));
        }
        ASSERT_EQ(0, symlink(HostPath(Target + "gone.txt").c_str(), HostPath(Target + "p19.txt.dangling").c_str()));
        Request.DeleteFiles = 1;
        DoubleReset();
        FaultInstall();
        EXPECT_EQ(1, RequestRun());
        outcomes[m].Messages = DoubleTexts(ShowMessage);
        outcomes[m].Log = DoubleLog();
        for (int i = 0; i < 20; ++i) {
            char name[32];
            snprintf(name, sizeof name, "p%02d.txt", i);
            outcomes[m].Left.push_back(AttrInvalid != FsAttributesGet((Target + name).c_str()));
        }
    }
    EXPECT_EQ(outcomes[0].Messages, outcomes[1].Messages);
    EXPECT_EQ(outcomes[0].Log, outcomes[1].Log);
    EXPECT_EQ(outcomes[0].Left, outcomes[1].Left);
    EXPECT_FALSE(outcomes[0].Messages.empty());
}
#endif

}  // namespace
