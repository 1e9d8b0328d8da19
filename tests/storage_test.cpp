// Runs over storage that misbehaves, through the fault layer: calls a device holds for
// seconds, files that grow or are held between two calls, links, identities of 0. What
// a run deletes stays a true duplicate of a file that is still there, a cancel is
// answered at once, and no file is held open behind a message.
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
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
#include "pairrow.h"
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

// The read of the second chunk of a source: armed just before its target's first read,
// which follows the source's first.
std::string SecondChunkHeld;
void SourceNextReadHold(const std::string&) { FaultHoldAtPath(FaultReadShort, SecondChunkHeld, 5000); }

TEST_F(Storage, ACancelIsAnsweredAtOnceWhateverAWorkerIsHeldIn)
{
    struct Case {
        const char* Name;
        FaultKind Kind;
        const char* Path;  // below the source root
        bool Cancel;       // false: the run ends by itself (an empty source)
        bool SecondChunk;  // the pair has two chunks, and the read of its second is held
        bool Seeks;        // both roots' devices seek: the pairs are read one at a time
    } cases[] = {
        {"the open of the pair the pass waits for", FaultReadOpen, "p00.txt", true, false, false},
        {"a read of the pair the pass waits for", FaultReadShort, "p00.txt", true, false, false},
        {"the second chunk's read of the pair the pass waits for", FaultReadShort, "p00.txt", true, true, false},
        {"an open of a pair far ahead", FaultReadOpen, "p30.txt", true, false, false},
        {"a read of a pair far ahead", FaultReadShort, "p30.txt", true, false, false},
        {"a listing of the source", FaultListingStart, "sub\\*.*", true, false, false},
        {"the target's listing behind an empty source", FaultListingStart, nullptr, false, false, false},
        {"a read of a pair on devices that seek", FaultReadShort, "p07.txt", true, false, true},
        {"the second chunk's read of a pair on devices that seek", FaultReadShort, "p00.txt", true, true, true},
    };
    struct GraceSet {
        int Was = CancelGrace;
        GraceSet() { CancelGrace = CancelGraceDefault; }
        ~GraceSet() { CancelGrace = Was; }
    } grace;
    Request.DeleteFiles = 1;
    Request.SearchSubfolders = 1;
    for (const Case& c : cases) {
        RunModeSet mode(4, c.Seeks ? 1 : 0);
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
        if (c.SecondChunk) {
            std::string twoChunks((4 << 20) + 100, 'b');
            FileMake(Source + c.Path, twoChunks);
            FileMake(Target + c.Path, twoChunks);
        }
        DoubleReset();
        CancelRequested = 0;
        FaultInstall();
        if (c.SecondChunk) {
            SecondChunkHeld = held;
            FaultHookAtPath(FaultReadShort, Target + c.Path, SourceNextReadHold);
        } else {
            FaultHoldAtPath(c.Kind, held, 5000);
        }
        int result = 0;
        unsigned long long started = Now(), pressed = 0, ended = 0;
        std::thread run([&] {
            result = RequestRun();
            ended = Now();
        });
        if (c.Cancel) {
            EXPECT_TRUE(HeldAwait()) << c.Name;
            // The press comes once the pass has shown the first chunk (0, then its share),
            // while it waits for the second.
            unsigned long long until = Now() + 20000;
            while (c.SecondChunk && DoubleCountOf(ShowFileBar) < 2 && Now() < until) std::this_thread::yield();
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
        EXPECT_EQ(0, FaultOpenFolders()) << c.Name;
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

// Another file with the very same bytes put in place of the file at `path`: still not
// the file that was compared.
std::string ReplaceTmp;
bool ReplaceMade;
void ReplaceByCopy(const std::string& path)
{
    FileMake(ReplaceTmp, FileContent(path));
    ReplaceMade = FsFileReplace(ReplaceTmp.c_str(), path.c_str()) != 0;
    if (!ReplaceMade) FsFileDelete(ReplaceTmp.c_str());
}

TEST_F(Storage, ASourceReplacedJustBeforeItsTwinsDeletionKeepsTheTwinWithThePoolAsAlone)
{
    // The source has a second name, so that a pair compared ahead is checked for an
    // earlier deletion under it before the pass takes the pair; then the source's name is
    // given to a copy as the pair's files are told apart, just before the deletion.
    for (int workers : {0, 4}) {
        const char* where = workers ? "with the pool" : "alone";
        RunModeSet mode(workers);
        TreeDelete(Source);
        TreeDelete(Target);
        FsFileDelete((Tree.Base + "a.link").c_str());
        FileMake(Source + "a.txt", "alpha");
        FileMake(Target + "a.txt", "alpha");
        ASSERT_TRUE(FsHardLinkCreate((Source + "a.txt").c_str(), (Tree.Base + "a.link").c_str()));
        Request.DeleteFiles = 1;
        DoubleReset();
        FaultInstall();
        ReplaceTmp = Tree.Base + "a.new";
        ReplaceMade = false;
        FaultHookAtPath(FaultOpenIdentity, Source + "a.txt", ReplaceByCopy);
        EXPECT_EQ(1, RequestRun()) << where;
        if (ReplaceMade) {
            EXPECT_TRUE(PathExists(Target + "a.txt")) << where;
            EXPECT_EQ(std::vector<std::string>{"■FileCompare"}, Captions()) << where;
            EXPECT_NE(std::string::npos, DoubleLog().find("     0：例外：a.txt\r\n")) << where;
        } else {
            // Share modes kept the rename off the open source: the pair was as compared.
            EXPECT_FALSE(PathExists(Target + "a.txt")) << where;
            EXPECT_TRUE(Captions().empty()) << where;
        }
        EXPECT_EQ("alpha", FileContent(Source + "a.txt")) << where;
        EXPECT_EQ("alpha", FileContent(Tree.Base + "a.link")) << where;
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
    EXPECT_EQ(0, FaultOpenFolders());
}

// ---- A message, and the run's end, while a device holds a pair far ahead -------------

// The source of a pair far ahead, whose open the device holds and whose close, once its
// comparison has been given up, it holds again. The pair before it fails: its source
// goes just before its open, once the far pair is held, so that the far pair is in
// flight when the message lets go of it.
std::string FarSource;
std::atomic<FsFile> FarFile(FsNoFile);
std::mutex CloseGuard;
std::condition_variable CloseSignal;
bool CloseHeld, CloseReleased, CloseDone;
bool HeldAtMessage, GoneAtMessage, CloseHeldAtMessage;
FsBackend BelowFar;

FsFile FarOpenNote(FsFolder folder, const char* path)
{
    FsFile file = BelowFar.ReadOpen(folder, path);
    FsFile none = FsNoFile;
    if (file != FsNoFile && FarSource == path) FarFile.compare_exchange_strong(none, file);
    return file;
}
void FarCloseHold(FsFile file)
{
    if (file != FsNoFile && file == FarFile.load()) {
        std::unique_lock<std::mutex> lock(CloseGuard);
        CloseHeld = true;
        CloseSignal.notify_all();
        CloseSignal.wait_for(lock, std::chrono::seconds(10), [] { return CloseReleased; });
        CloseDone = true;
    }
    BelowFar.Close(file);
}
void CloseRelease()
{
    std::lock_guard<std::mutex> lock(CloseGuard);
    CloseReleased = true;
    CloseSignal.notify_all();
}
void FarHeldThenSourceRemove(const std::string& path)
{
    HeldAwait();
    FsFileDelete(path.c_str());
}
// As the box is shown: the far pair is still held; then the device lets it go, and the
// box stays until its worker is in the close of the comparison it gave up.
void FarHoldEndsBehindTheBox()
{
    HeldAtMessage = FaultHeldIs();
    GoneAtMessage = FaultHoldDone();
    FaultHoldRelease();
    std::unique_lock<std::mutex> lock(CloseGuard);
    CloseHeldAtMessage = CloseSignal.wait_for(lock, std::chrono::seconds(20), [] { return CloseHeld; });
}

TEST_F(Storage, NeitherAMessageNorTheRunsEndWaitsForAPairADeviceHoldsFarAhead)
{
    RunModeSet mode(4);
    struct GraceSet {
        int Was = CancelGrace;
        GraceSet() { CancelGrace = CancelGraceDefault; }
        ~GraceSet() { CancelGrace = Was; }
    } grace;
    PairsMake(40);
    Request.DeleteFiles = 1;
    FarSource = Source + "p30.txt";
    FarFile = FsNoFile;
    CloseHeld = CloseReleased = CloseDone = false;
    HeldAtMessage = GoneAtMessage = CloseHeldAtMessage = false;
    FaultHoldAtPath(FaultReadOpen, FarSource, 5000);
    FaultHookAtPath(FaultReadOpen, Source + "p05.txt", FarHeldThenSourceRemove);
    BelowFar = Fs;
    Fs.ReadOpen = FarOpenNote;
    Fs.Close = FarCloseHold;
    DoubleMessageHook(FarHoldEndsBehindTheBox);
    EXPECT_EQ(1, RequestRun());
    bool closeHeldAtEnd;
    {
        std::lock_guard<std::mutex> lock(CloseGuard);
        closeHeldAtEnd = CloseHeld && !CloseDone;
    }
    CloseRelease();
    DoubleMessageHook(nullptr);
    EXPECT_EQ(std::vector<std::string>{"■FileCompare"}, Captions());
    EXPECT_TRUE(HeldAtMessage && !GoneAtMessage) << "the message waited for the open held far ahead";
    ASSERT_TRUE(CloseHeldAtMessage) << "the comparison given up never came to its close";
    EXPECT_TRUE(closeHeldAtEnd) << "the run's end waited for the close of a comparison it gave up";
    // The pair given up was compared again, and every twin but the failed pair's went.
    for (int i = 0; i < 40; ++i) {
        char name[32];
        snprintf(name, sizeof name, "p%02d.txt", i);
        EXPECT_EQ(i == 5, PathExists(Target + name)) << name;
    }
    PoolOrphansWait();
    EXPECT_EQ(0, FaultOpenFiles());
    EXPECT_EQ(0, FaultOpenFolders());
}

// ---- Verdicts kept across a message ------------------------------------------------

// The files opened, and those opened after the first message, by their paths.
std::mutex OpenedGuard;
std::set<std::string> Opened, OpenedAfterBox;
bool BoxShown;
FsBackend BelowOpens;
void OpenNote(const char* path)
{
    std::lock_guard<std::mutex> lock(OpenedGuard);
    Opened.insert(path);
    if (BoxShown) OpenedAfterBox.insert(path);
}
FsFile ReadOpenNoted(FsFolder folder, const char* path)
{
    OpenNote(path);
    return BelowOpens.ReadOpen(folder, path);
}
FsFile DeletableOpenNoted(FsFolder folder, const char* path)
{
    OpenNote(path);
    return BelowOpens.DeletableOpen(folder, path);
}
void OpensNote()
{
    BelowOpens = Fs;
    Fs.ReadOpen = ReadOpenNoted;
    Fs.DeletableOpen = DeletableOpenNoted;
    std::lock_guard<std::mutex> lock(OpenedGuard);
    Opened.clear();
    OpenedAfterBox.clear();
    BoxShown = false;
}
// Held in the deletion of the first pair until the one worker has opened the source of
// `AwaitedOpen`: every pair before it is compared by then.
std::string AwaitedOpen;
void OpenAwait(const std::string&)
{
    unsigned long long deadline = Now() + 20000;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(OpenedGuard);
            if (Opened.count(AwaitedOpen)) return;
        }
        if (Now() > deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
// What the user does while the first message waits: nothing, or the change of a case.
void (*BehindTheBox)() = nullptr;
void BoxNote()
{
    {
        std::lock_guard<std::mutex> lock(OpenedGuard);
        if (BoxShown) return;
        BoxShown = true;
    }
    if (BehindTheBox) BehindTheBox();
}
// The files of a folder with their bytes, in name order.
std::string FilesText(const std::string& folder)
{
    std::set<std::string> names;
    FindRecord record;
    FsListing listing = FsListingStart((folder + "*.*").c_str(), &record);
    if (listing) {
        do names.insert(record.FileName);
        while (FsListingNext(listing, &record));
        FsListingEnd(listing);
    }
    std::string text;
    for (const std::string& n : names)
        if (n != "." && n != "..") text += n + " " + FileContent(folder + n) + "\n";
    return text;
}
std::string ShownText()
{
    std::string text;
    for (const DisplayEvent& e : DisplayEvents)
        text += std::to_string(e.Kind) + " " + std::to_string(e.Value) + " " + e.Text + "\n";
    return text;
}

// The fourth pair that differs, which the user changes behind the box.
std::string ChangedSource, ChangedTarget;

// A pair that is identical, one that is one file (a message), and pairs that differ,
// written long ago; with the pool, its one worker has compared the first four pairs that
// differ before the message shows.
struct Kept : Storage {
    std::vector<std::string> Names;
    void RowRun(int pooled)
    {
        RunModeSet mode(pooled ? 1 : 0);
        TreeDelete(Source);
        TreeDelete(Target);
        Names = PairRowMake(Source, Target, "imdddddddddd", 60);
        ChangedSource = Source + Names[5];
        ChangedTarget = Target + Names[5];
        Request.DeleteFiles = 1;
        DoubleReset();
        FaultInstall();
        OpensNote();
        if (pooled) {
            AwaitedOpen = Source + Names[6];
            FaultHookSet(FaultOpenDelete, 1, OpenAwait);
        }
        DoubleMessageHook(BoxNote);
        EXPECT_EQ(1, RequestRun());
        DoubleMessageHook(nullptr);
        PoolOrphansWait();
        EXPECT_EQ(0, FaultOpenFiles());
        EXPECT_EQ(0, FaultOpenFolders());
        Fs = FsSystem;
    }
};

TEST_F(Kept, APairFoundToDifferIsNotOpenedAgainAfterAMessage)
{
    BehindTheBox = nullptr;
    RowRun(1);
    ASSERT_EQ(1u, DoubleTexts(ShowMessage).size());
    for (int k = 2; k <= 5; ++k) {
        EXPECT_EQ(0u, OpenedAfterBox.count(Source + Names[k])) << Names[k];
        EXPECT_EQ(0u, OpenedAfterBox.count(Target + Names[k])) << Names[k];
    }
}

void TargetMadeTwin() { FileMake(ChangedTarget, FileContent(ChangedSource)); }
void SourceRemoved() { FsFileDelete(ChangedSource.c_str()); }
void TargetReplacedByTwin()
{
    FileMake(ChangedTarget + ".new", FileContent(ChangedSource));
    FileAgeSet(ChangedTarget + ".new", 60);
    FsFileReplace((ChangedTarget + ".new").c_str(), ChangedTarget.c_str());
}

// Rewrites that put the file's old time back: only the change time, which no program
// sets back, and the identity tell them.
void TargetRewrittenKeepingItsTime()
{
    uint64_t written = FileTimeGet(ChangedTarget);
    FileMake(ChangedTarget, FileContent(ChangedSource));
    FileTimeSet(ChangedTarget, written);
}
void TargetReplacedByTwinOfItsTime()
{
    FileMake(ChangedTarget + ".new", FileContent(ChangedSource));
    FileTimeSet(ChangedTarget + ".new", FileTimeGet(ChangedTarget));
    FsFileReplace((ChangedTarget + ".new").c_str(), ChangedTarget.c_str());
}

TEST_F(Kept, APairChangedBehindTheBoxAfterItsComparisonGivesWhatTheRunAloneGives)
{
    struct Case {
        const char* Name;
        void (*Change)();
        bool TargetLeft;
        size_t Messages;
    } cases[] = {
        {"its target rewritten with its source's bytes", TargetMadeTwin, false, 1},
        {"its source removed", SourceRemoved, true, 2},
        {"its target replaced by a twin written long ago", TargetReplacedByTwin, false, 1},
        {"its target rewritten in place with its source's bytes and its old time", TargetRewrittenKeepingItsTime, false, 1},
        {"its target replaced by a twin given the old target's own time", TargetReplacedByTwinOfItsTime, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        BehindTheBox = c.Change;
        std::string shown[2], left[2];
        for (int pooled = 0; pooled < 2; ++pooled) {
            SCOPED_TRACE(pooled ? "with the pool" : "alone");
            RowRun(pooled);
            shown[pooled] = ShownText();
            left[pooled] = FilesText(Target) + FilesText(Source);
            EXPECT_EQ(c.Messages, DoubleTexts(ShowMessage).size());
        }
        EXPECT_EQ(shown[0], shown[1]);
        EXPECT_EQ(left[0], left[1]);
    }
    BehindTheBox = nullptr;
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

bool HeldAtDeletion;  // whether a call was held as the pass deleted a target
FsBackend DeletionBelow;
bool DeletionAwaitsHold;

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

TEST_F(Storage, APairThatLostItsFileShowsNoChunkOfItBeforeItIsFoundStale)
{
    // b's source is a link to a's target, which a's pair deletes: the run alone finds b's
    // source gone as it opens it. With the pool, b was opened ahead, and the read of its
    // second chunk is held, so that it has published its first chunk and is still being
    // compared when the pass comes to it.
    std::string shown[2];
    bool heldAtDeletion = false;
    for (int pooled = 0; pooled < 2; ++pooled) {
        RunModeSet mode(pooled ? 4 : 0);
        TreeDelete(Source);
        TreeDelete(Target);
        std::string content(9 << 20, 'n');
        FileMake(Source + "a", content);
        FileMake(Target + "a", content);
        FileMake(Target + "b", content);
        ASSERT_EQ(0, symlink(HostPath(Target + "a").c_str(), HostPath(Source + "b").c_str()));
        Request.DeleteFiles = 1;
        DoubleReset();
        FaultInstall();
        SecondChunkHeld = Source + "b";
        if (pooled) FaultHookAtPath(FaultReadShort, Target + "b", [](const std::string&) {
            FaultHoldAtPath(FaultReadShort, SecondChunkHeld, 1000);
        });
        HeldAtDeletion = false;
        DeletionBelow = Fs;
        DeletionAwaitsHold = pooled;
        // a's deletion waits until b is held.
        Fs.OpenDelete = [](FsFile file, FsFolder folder, const char* path, const FileStamp* stamp) {
            HeldAtDeletion = DeletionAwaitsHold && HeldAwait();
            return DeletionBelow.OpenDelete(file, folder, path, stamp);
        };
        EXPECT_EQ(1, RequestRun());
        if (pooled) heldAtDeletion = HeldAtDeletion;
        for (int v : DoubleValues(ShowFileBar)) shown[pooled] += std::to_string(v) + " ";
        shown[pooled] += DoubleLog();
        EXPECT_EQ(std::vector<std::string>{"■FileCompare"}, Captions());
        EXPECT_FALSE(PathExists(Target + "a"));
        EXPECT_TRUE(PathExists(Target + "b"));
    }
    ASSERT_TRUE(heldAtDeletion) << "b was never held while the pass came to it";
    EXPECT_EQ(shown[0], shown[1]);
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
