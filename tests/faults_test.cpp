// Faults injected at every file-system call of a whole run: each is reported where it
// happens, the run goes on to its end, and nothing is lost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../feedback/feedback.h"
#include "../platform/fs_testaid.h"
#include "../engine/compare.h"
#include "../engine/pool.h"
#include "../engine/run.h"
#include "../settings/settings.h"
#include "display_double.h"
#include "fsfault.h"
#include "runlog.h"
#include "runmode.h"
#include "testtree.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

struct Outcome {
    std::vector<std::string> Messages;  // captions
    std::string Log;
    int Result = 0;  // of DeleteProcess
};

// The tree of every fault run: two identical pairs (one read-only), one pair that
// differs, an empty folder chain and a read-only empty folder in the target.
struct FaultRun : ::testing::Test {
    TreeGuard Tree;
    std::string Source, Target;
    char Previous[PathSize] = {};  // the working directory to go back to, when moved

    void SetUp() override
    {
        Source = Tree.Base + "src\\";
        Target = Tree.Base + "dst\\";
    }
    // Before the tree goes, so that a failed test never leaves the process inside it.
    void TearDown() override
    {
        FaultRemove();
        if (Previous[0]) FsCurrentFolderSet(Previous);
    }

    void TreesMake()
    {
        TreeDelete(Source);
        TreeDelete(Target);
        FileMake(Source + "a.txt", "alpha");
        FileMake(Source + "sub\\b.txt", "bravo");
        FileMake(Source + "sub\\c.txt", "charlie");
        FileMake(Target + "a.txt", "alpha");
        FileMake(Target + "sub\\b.txt", "bravo");
        FileMake(Target + "sub\\c.txt", "charliE");
        FsAttributesSet((Target + "sub\\b.txt").c_str(), AttrReadOnly);
        FolderMake(Target + "empty\\deeper\\");
        FolderMake(Target + "ro\\");
        FsAttributesSet((Target + "ro\\").c_str(), AttrDirectory | AttrReadOnly);
    }

    // `refusalAllowed`: the run may be refused before it starts. Without `deleteFiles` the
    // run only reports its pairs.
    Outcome RunOnce(bool refusalAllowed = false, bool deleteFiles = true)
    {
        DoubleReset();
        CancelRequested = 0;
        RunRequest request = RunRequest();
        snprintf(request.SourceRoot, PathSize, "%s", Source.c_str());
        snprintf(request.TargetRoot, PathSize, "%s", Target.c_str());
        request.DeleteFiles = deleteFiles;
        request.SearchSubfolders = 1;
        request.DeleteEmptyFolders = 1;
        Outcome o;
        o.Result = DeleteProcess(&request);
        if (!refusalAllowed) {
            EXPECT_EQ(1, o.Result);
        }
        // Whatever failed, every file and listing the run opened is closed again, once
        // the work it gave up has ended.
        PoolOrphansWait();
        EXPECT_EQ(0, FaultOpenFiles()) << "files left open";
        EXPECT_EQ(0, FaultOpenListings()) << "listings left open";
    EXPECT_EQ(0, FaultOpenFolders()) << "folders left open";
        EXPECT_EQ(0, FaultOpenFolders()) << "folders left open";
        for (const std::string& m : DoubleTexts(ShowMessage)) o.Messages.push_back(m.substr(0, m.find('\n')));
        o.Log = DoubleLog();
        return o;
    }

    // What every run must keep: the source whole, every differing or unpaired target
    // file, and a target file gone only where its source twin is still there.
    void NothingLost(const std::string& where)
    {
        EXPECT_EQ("alpha", FileContent(Source + "a.txt")) << where;
        EXPECT_EQ("bravo", FileContent(Source + "sub\\b.txt")) << where;
        EXPECT_EQ("charlie", FileContent(Source + "sub\\c.txt")) << where;
        EXPECT_EQ("charliE", FileContent(Target + "sub\\c.txt")) << where;
        EXPECT_TRUE(PathExists(Target)) << where;
        std::string a = FileContent(Target + "a.txt"), b = FileContent(Target + "sub\\b.txt");
        EXPECT_TRUE(a == "alpha" || a == "<missing>") << where;
        EXPECT_TRUE(b == "bravo" || b == "<missing>") << where;
    }
};

bool Has(const std::vector<std::string>& v, const std::string& s)
{
    for (const std::string& x : v)
        if (x == s) return true;
    return false;
}

}  // namespace

TEST_F(FaultRun, EveryCallOfEveryKindFailsInTurn)
{
    // A clean run first: how many calls of each kind a run makes.
    TreesMake();
    FaultInstall();
    Outcome clean = RunOnce();
    EXPECT_TRUE(clean.Messages.empty());
    EXPECT_FALSE(PathExists(Target + "a.txt"));
    EXPECT_FALSE(PathExists(Target + "sub\\b.txt"));
    EXPECT_FALSE(PathExists(Target + "empty\\"));
    EXPECT_FALSE(PathExists(Target + "ro\\"));
    int calls[FaultKindCount];
    for (int k = 0; k < FaultKindCount; ++k) calls[k] = FaultCalls((FaultKind)k);

    int injected = 0;
    for (int k = 0; k < FaultKindCount; ++k) {
        FaultKind kind = (FaultKind)k;
        for (int n = 1; n <= calls[kind == FaultReadError ? FaultReadShort : kind]; ++n) {
            std::string where = std::string(FaultName(kind)) + " #" + std::to_string(n);
            SCOPED_TRACE(where);
            FaultRemove();
            TreesMake();
            FaultInstall();
            FaultArm(kind, n);
            Outcome o = RunOnce(true);
            FaultRemove();
            if (!FaultFired()) continue;
            ++injected;
            std::string path = FaultPath();
            NothingLost(where);
            if (!o.Result) {
                // Only a root whose identity cannot be read refuses the run, with its
                // message, before anything is touched.
                EXPECT_EQ(FaultIdentity, kind) << where;
                EXPECT_TRUE(path == Source || path == Target) << where;
                EXPECT_EQ(std::vector<std::string>{"■削除処理エラー"}, o.Messages) << where;
                EXPECT_TRUE(o.Log.empty()) << where;
                EXPECT_TRUE(PathExists(Target + "a.txt")) << where;
                continue;
            }
            // The run went on to its end.
            EXPECT_NE(std::string::npos, o.Log.find(EndText)) << where;
            switch (kind) {
            case FaultReadOpen:
            case FaultSize:
            case FaultReadShort:
            case FaultReadError:
                // A comparison that cannot read: its message, an exception line, and the
                // pair left alone.
                EXPECT_TRUE(Has(o.Messages, "■FileCompare")) << where;
                EXPECT_NE(std::string::npos, o.Log.find("：例外：")) << where;
                break;
            case FaultFileDelete:
                EXPECT_TRUE(Has(o.Messages, "■Delete")) << where;
                EXPECT_NE(std::string::npos, o.Log.find("：削除失敗：")) << where;
                EXPECT_TRUE(PathExists(path)) << where;
                break;
            case FaultAttributesSet:
                if (PathBackslashEnds(path.c_str())) {
                    EXPECT_TRUE(Has(o.Messages, "■フォルダの削除エラー")) << where;
                    EXPECT_TRUE(PathExists(path)) << where;
                } else if (PathExists(path)) {
                    // Clearing a read-only bit before a deletion, or putting it back.
                    EXPECT_TRUE(Has(o.Messages, "■Delete")) << where;
                    EXPECT_NE(std::string::npos, o.Log.find("：削除失敗：")) << where;
                }
                break;
            case FaultAttributesGet:
            case FaultFolderRemove:
                EXPECT_TRUE(Has(o.Messages, "■フォルダの削除エラー")) << where;
                EXPECT_TRUE(PathExists(path)) << where;
                break;
            case FaultIdentity:
                // A pair whose identities cannot be read is not known to be two files.
                if (path.compare(0, Target.size(), Target) == 0 && path != Target) {
                    EXPECT_TRUE(PathExists(path)) << where;
                }
                if (path.compare(0, Source.size(), Source) == 0 && path != Source) {
                    EXPECT_TRUE(Has(o.Messages, "■Delete")) << where;
                }
                break;
            case FaultOpenStamp:
            case FaultOpenCurrent:
                // A pair that cannot be vouched for, or no longer the one compared: a
                // failed comparison, and the target stays.
                EXPECT_TRUE(Has(o.Messages, "■FileCompare")) << where;
                EXPECT_NE(std::string::npos, o.Log.find("：例外：")) << where;
                EXPECT_EQ(0u, o.Messages.size() - 1) << where;
                break;
            case FaultOpenAttributesSet:
                if (n == 2) {
                    // Putting the bit back after the deletion, for names the file may
                    // still have: the deletion itself went through.
                    EXPECT_FALSE(PathExists(Target + "sub\\b.txt")) << where;
                    EXPECT_TRUE(o.Messages.empty()) << where;
                    break;
                }
                [[fallthrough]];
            case FaultDeletableOpen:
            case FaultOpenDelete:
                // Compared all the same (through a plain open), but an identical target
                // is not deleted. Only the read-only target's bit is set through its
                // open file, whose call names no path.
                if (!path.empty()) {
                    EXPECT_TRUE(PathExists(path)) << where;
                }
                if (path != Target + "sub\\c.txt") {
                    EXPECT_TRUE(Has(o.Messages, "■Delete")) << where;
                    EXPECT_NE(std::string::npos, o.Log.find("：削除失敗：")) << where;
                }
                break;
            case FaultOpenIdentity:
                if (FsShareModesKeep()) {
                    // The target was opened for its deletion while its source was held
                    // without sharing it: two files all the same, and the twin goes.
                    EXPECT_TRUE(o.Messages.empty()) << where;
                    EXPECT_EQ(std::string::npos, o.Log.find("：例外：")) << where;
                } else {
                    // Not known to be two files: the pair is an exception and stays.
                    EXPECT_TRUE(Has(o.Messages, "■Delete")) << where;
                    EXPECT_NE(std::string::npos, o.Log.find("：例外：")) << where;
                }
                break;
            case FaultIdentityIs:
                // A folder that might be the other root is left out of the walk, without
                // a word: nothing in it is paired, or removed by the folder stage.
                EXPECT_TRUE(o.Messages.empty()) << where;
                break;
            default:
                // Listing faults: a folder that cannot be listed contributes nothing in
                // a search, and is reported by the folder walk; either way nothing goes.
                break;
            }
        }
    }
    printf("fault matrix: %d faults injected over %d kinds\n", injected, (int)FaultKindCount);
    EXPECT_GT(injected, 20);
}

// An entry a folder lists but whose status cannot be read (a short name on FAT that
// the file system cannot open, a link on a share that refuses to be followed): it is
// listed all the same, reported where its pair is met, never deleted, never walked,
// and the run with the pool reports it as the run alone does.
static std::string GoneAtOpen;
static void GoneAtOpenRemove(const std::string&) { FsFileDelete(GoneAtOpen.c_str()); }

TEST_F(FaultRun, AnEntryThatCannotBeDescribedIsListedReportedAndNeverDeleted)
{
    struct Case {
        const char* Name;
        const char* Undescribed;  // below the tree's base
        const char* GoneAtOpen;   // removed as its pair opens (or null): it cannot be opened
        const char* Caption;      // the one message, or null for none
        const char* Named;        // the file the message names
        const char* Exception;    // the exception line, or null
        std::vector<const char*> Kept, Deleted;
    } cases[] = {
        {"a target file that opens", "dst\\a.txt", nullptr, "■FileCompare", "dst\\a.txt", "：例外：a.txt",
         {"dst\\a.txt"}, {"dst\\sub\\b.txt"}},
        {"a target file that cannot be opened", "dst\\a.txt", "dst\\a.txt", "■FileCompare", "dst\\a.txt",
         "：例外：a.txt", {}, {"dst\\sub\\b.txt"}},
        {"a source file", "src\\a.txt", nullptr, "■FileCompare", "src\\a.txt", "：例外：a.txt", {"dst\\a.txt"},
         {"dst\\sub\\b.txt"}},
        // Not known to be a folder: neither walked nor removed, and what it holds stays.
        {"a target folder", "dst\\sub", nullptr, nullptr, nullptr, nullptr,
         {"dst\\sub\\b.txt", "dst\\sub\\c.txt"}, {"dst\\a.txt", "dst\\empty\\"}},
        {"a source folder", "src\\sub", nullptr, nullptr, nullptr, nullptr, {"dst\\sub\\b.txt"},
         {"dst\\a.txt", "dst\\empty\\"}},
    };
    for (const Case& c : cases) {
        Outcome alone;
        for (int pooled = 0; pooled < 2; ++pooled) {
            SCOPED_TRACE(std::string(c.Name) + (pooled ? ", pooled" : ", alone"));
            RunModeSet mode(pooled ? 4 : 0);
            TreesMake();
            FaultInstall();
            FaultUndescribedAt(Tree.Base + c.Undescribed);
            if (c.GoneAtOpen) {
                // Removed just before the pair's source opens: the open that follows
                // finds the name gone, as it finds the short name that cannot be opened.
                GoneAtOpen = Tree.Base + c.GoneAtOpen;
                FaultHookAtPath(FaultReadOpen, Source + (c.GoneAtOpen + 4), GoneAtOpenRemove);
            }
            Outcome o = RunOnce();
            FaultRemove();
            NothingLost(c.Name);
            if (c.Caption) {
                std::vector<std::string> texts = DoubleTexts(ShowMessage);
                ASSERT_EQ(1u, texts.size());
                EXPECT_EQ(std::string(c.Caption) + "\nファイルの比較処理で不具合が発生しました。\n\n" + Tree.Base + c.Named,
                          texts[0]);
            } else {
                EXPECT_TRUE(o.Messages.empty());
            }
            if (c.Exception) {
                EXPECT_NE(std::string::npos, o.Log.find(c.Exception)) << o.Log;
            } else {
                EXPECT_EQ(std::string::npos, o.Log.find("：例外：")) << o.Log;
            }
            for (const char* kept : c.Kept) EXPECT_TRUE(PathExists(Tree.Base + kept)) << kept;
            for (const char* gone : c.Deleted) EXPECT_FALSE(PathExists(Tree.Base + gone)) << gone;
            if (!pooled) {
                alone = o;
            } else {
                EXPECT_EQ(alone.Messages, o.Messages);
                EXPECT_EQ(alone.Log, o.Log);
            }
        }
    }
}

// A file changed after the listing and before its comparison.
static std::string ChangedTarget;
static void TargetRewrite(const std::string&) { FileMake(ChangedTarget, "ALPHA"); }      // same size, other bytes
static void TargetGrow(const std::string&) { FileMake(ChangedTarget, "alpha and more"); }  // another size
static void SourceRemove(const std::string& path) { FsFileDelete(path.c_str()); }

TEST_F(FaultRun, FilesChangedBetweenListingAndComparisonAreNotDeleted)
{
    struct Case {
        const char* Name;
        void (*Hook)(const std::string&);
        const char* Caption;  // or null
    } cases[] = {
        {"same size, other bytes", TargetRewrite, nullptr},
        {"another size", TargetGrow, nullptr},
        {"source gone", SourceRemove, "■FileCompare"},
    };
    for (const Case& c : cases) {
        TreesMake();
        ChangedTarget = Target + "a.txt";
        FaultInstall();
        FaultHookAtPath(FaultReadOpen, Source + "a.txt", c.Hook);  // just before the pair's source opens
        Outcome o = RunOnce();
        FaultRemove();
        EXPECT_TRUE(PathExists(Target + "a.txt")) << c.Name;
        EXPECT_EQ(std::string::npos, o.Log.find("：削除：a.txt")) << c.Name;
        EXPECT_FALSE(PathExists(Target + "sub\\b.txt")) << c.Name << ": the run goes on";
        if (c.Caption) {
            EXPECT_TRUE(Has(o.Messages, c.Caption)) << c.Name;
        } else {
            EXPECT_TRUE(o.Messages.empty()) << c.Name;
        }
    }
}

// Changes made after a pair's comparison and before its target's deletion, each
// tried by the hook just before the check of the file it changes. On Win32 the open
// pair refuses them; elsewhere they go through and the pair is found changed.
static bool ChangeMade;
static std::string ChangeTmp;
static void ReplaceByCopy(const std::string& path)
{
    // Another file with the very same bytes: still not the file that was compared.
    FileMake(ChangeTmp, FileContent(path));
    ChangeMade = FsFileReplace(ChangeTmp.c_str(), path.c_str()) != 0;
}
static void RemoveFile(const std::string& path) { ChangeMade = FsFileDelete(path.c_str()) != 0; }
// Writes `bytes` over the file itself, not a new file in its place.
static void WriteInPlace(const std::string& path, const std::string& bytes)
{
    FsFile file = FsWriteOpen(path.c_str());
    ChangeMade = file != FsNoFile;
    if (!ChangeMade) return;
    uint32_t done = 0;
    FsWrite(file, bytes.data(), (uint32_t)bytes.size(), &done);
    FsClose(file);
}
static void GrowInPlace(const std::string& path) { WriteInPlace(path, "alpha, grown"); }

// Other bytes of the same size, written into the file itself, with a modification time
// of its own: only the time tells it from the file that was compared.
static void RewriteAtSize(const std::string& path, const std::string& bytes)
{
    WriteInPlace(path, bytes);
    if (!ChangeMade) return;
#ifndef _WIN32
    // Written within the clock's tick of the comparison the time may read the same.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ChangeMade = utimensat(AT_FDCWD, HostPath(path).c_str(), times, 0) == 0;
#endif
}
static void RewriteSameSize(const std::string& path) { RewriteAtSize(path, "ALPHA"); }

TEST_F(FaultRun, PairChangedBetweenComparisonAndDeletionKeepsItsTarget)
{
    struct Case {
        const char* Name;
        FaultKind Before;  // the call that the change precedes: the first pair's check
        int Call;          // of its source, or its target's deletion, the target's own
        bool InSource;     // the file changed is the pair's source a.txt, else its target
        void (*Hook)(const std::string&);
    } cases[] = {
        {"target replaced", FaultOpenDelete, 1, false, ReplaceByCopy},
        {"target written", FaultOpenDelete, 1, false, GrowInPlace},
        {"source replaced", FaultOpenCurrent, 1, true, ReplaceByCopy},
        {"source removed", FaultOpenCurrent, 1, true, RemoveFile},
        {"source written", FaultOpenCurrent, 1, true, GrowInPlace},
        {"target rewritten at its size, just before its deletion", FaultOpenDelete, 1, false, RewriteSameSize},
        {"source rewritten at its size", FaultOpenCurrent, 1, true, RewriteSameSize},
    };
    for (const Case& c : cases) {
        TreesMake();
        ChangeTmp = Tree.Base + "change.tmp";
        ChangeMade = false;
        FaultInstall();
        FaultHookSet(c.Before, c.Call, c.Hook);
        Outcome o = RunOnce();
        FaultRemove();
        EXPECT_FALSE(PathExists(Target + "sub\\b.txt")) << c.Name << ": the run goes on";
#ifdef _WIN32
        // The open pair keeps every other writer, rename and deletion out: the compared
        // target goes, its source twin stays as it was.
        EXPECT_FALSE(ChangeMade) << c.Name;
        EXPECT_FALSE(PathExists(Target + "a.txt")) << c.Name;
        EXPECT_EQ("alpha", FileContent(Source + "a.txt")) << c.Name;
        EXPECT_TRUE(o.Messages.empty()) << c.Name;
        EXPECT_NE(std::string::npos, o.Log.find("     1：削除：a.txt\r\n")) << c.Name;
#else
        ASSERT_TRUE(ChangeMade) << c.Name;
        // Kept, and reported as a pair that could not be compared.
        EXPECT_TRUE(PathExists(Target + "a.txt")) << c.Name;
        EXPECT_EQ((std::vector<std::string>{"■FileCompare"}), o.Messages) << c.Name;
        EXPECT_NE(std::string::npos, o.Log.find("     0：例外：a.txt\r\n     1：削除：sub\\b.txt\r\n")) << c.Name;
        if (c.Hook == GrowInPlace) {
            EXPECT_EQ("alpha, grown", FileContent((c.InSource ? Source : Target) + "a.txt")) << c.Name;
        }
        if (c.Hook == RewriteSameSize) {
            EXPECT_EQ("ALPHA", FileContent((c.InSource ? Source : Target) + "a.txt")) << c.Name;
        }
#endif
        TreeDelete(ChangeTmp);
    }
}

// The read-only target changed as a user would: its bit lifted for the change and set
// again, so that only the change itself tells it from the file compared.
static void ReadOnlyChange(const std::string& path, void (*change)(const std::string&))
{
    FsAttributesSet(path.c_str(), AttrArchive);
    change(path);
    FsAttributesSet(path.c_str(), AttrReadOnly);
}
static void ReadOnlyRewrite(const std::string& path) { ReadOnlyChange(path, RewriteSameSize); }
static void ReadOnlyReplace(const std::string& path) { ReadOnlyChange(path, ReplaceByCopy); }

// The read-only target sub\b.txt, changed just before its own check: its bit, which
// the deletion clears through the open file, is touched only once that check passed.
TEST_F(FaultRun, ReadOnlyTargetChangedBeforeItsCheckKeepsItsBitUntouched)
{
    struct Case {
        const char* Name;
        void (*Hook)(const std::string&);
    } cases[] = {
        {"rewritten at its size", ReadOnlyRewrite},
        {"replaced", ReadOnlyReplace},
    };
    for (const Case& c : cases) {
        TreesMake();
        ChangeTmp = Tree.Base + "change.tmp";
        ChangeMade = false;
        FaultInstall();
        // The checks of the current files: a.txt's source, sub\b.txt's source, its target.
        FaultHookSet(FaultOpenCurrent, 3, c.Hook);
        Outcome o = RunOnce();
        int bitCalls = FaultCalls(FaultOpenAttributesSet);
        FaultRemove();
#ifdef _WIN32
        // The open pair refuses the change, and the target goes as the run alone.
        EXPECT_FALSE(ChangeMade) << c.Name;
        EXPECT_FALSE(PathExists(Target + "sub\\b.txt")) << c.Name;
        EXPECT_EQ(2, bitCalls) << c.Name;
#else
        ASSERT_TRUE(ChangeMade) << c.Name;
        EXPECT_EQ(0, bitCalls) << c.Name << ": no bit changed on a file not known to be the one compared";
        EXPECT_TRUE(PathExists(Target + "sub\\b.txt")) << c.Name;
        EXPECT_TRUE(FsAttributesGet((Target + "sub\\b.txt").c_str()) & AttrReadOnly) << c.Name;
        EXPECT_EQ((std::vector<std::string>{"■FileCompare"}), o.Messages) << c.Name;
        EXPECT_NE(std::string::npos, o.Log.find("     1：削除：a.txt\r\n     1：例外：sub\\b.txt\r\n")) << c.Name;
#endif
        TreeDelete(ChangeTmp);
    }
}

TEST_F(FaultRun, ReadOnlyTargetGoesThroughItsOpenFileAndAFailedDeletionRestoresTheBit)
{
    // sub\b.txt is the read-only twin: the second pair that is deleted.
    TreesMake();
    FaultInstall();
    Outcome o = RunOnce();
    EXPECT_FALSE(PathExists(Target + "sub\\b.txt"));
    EXPECT_TRUE(o.Messages.empty());
    // Put back after the deletion too, for the file's other names, if it has any.
    EXPECT_EQ(2, FaultCalls(FaultOpenAttributesSet)) << "the bit is cleared through the open file, and put back";
    EXPECT_EQ(0, FaultCalls(FaultFileDelete)) << "no file is deleted by its name";
    EXPECT_EQ(2, FaultCalls(FaultOpenDelete));
    FaultRemove();

    TreesMake();
    FaultInstall();
    FaultArm(FaultOpenDelete, 2);
    o = RunOnce();
    EXPECT_TRUE(FaultFired());
    EXPECT_EQ(2, FaultCalls(FaultOpenAttributesSet)) << "cleared, then put back";
    FaultRemove();
    EXPECT_EQ("bravo", FileContent(Target + "sub\\b.txt"));
    EXPECT_TRUE(FsAttributesGet((Target + "sub\\b.txt").c_str()) & AttrReadOnly);
    EXPECT_EQ((std::vector<std::string>{"■Delete"}), o.Messages);
    EXPECT_NE(std::string::npos, o.Log.find("     2：削除失敗：sub\\b.txt\r\n"));
}

TEST_F(FaultRun, SettingsSaveFaultsKeepTheEarlierFile)
{
    ASSERT_TRUE(FsCurrentFolderGet(Previous, sizeof Previous));
    ASSERT_TRUE(FsCurrentFolderSet(Tree.Base.c_str()));
    Settings = SettingsRecord();
    snprintf(Settings.SourceFolders[0], PathSize, "C:\\kept\\");
    ASSERT_EQ(1, ConfigFile(1));
    std::string before = FileContent(Tree.Base + "Config.dat");
    for (FaultKind kind : {FaultWriteOpen, FaultWrite, FaultFlush, FaultFileReplace}) {
        for (int n = 1; n <= 7; ++n) {
            DoubleReset();
            snprintf(Settings.SourceFolders[0], PathSize, "C:\\new\\");
            FaultInstall();
            FaultArm(kind, n);
            int saved = ConfigFile(1);
            bool fired = FaultFired();
            FaultRemove();
            if (!fired) {
                FileMake(Tree.Base + "Config.dat", before);  // this save went through
                continue;
            }
            EXPECT_EQ(0, saved) << FaultName(kind) << " #" << n;
            EXPECT_TRUE(before == FileContent(Tree.Base + "Config.dat")) << FaultName(kind) << " #" << n;
            EXPECT_EQ((std::vector<std::string>{"■FileSave\nファイルの書き込みに失敗しました。\nConfig.dat"}),
                      DoubleTexts(ShowMessage));
            EXPECT_FALSE(PathExists(Tree.Base + "Config.dat.tmp"));
        }
    }
}

TEST_F(FaultRun, ATargetWrittenWhileItIsComparedIsKept)
{
    // Written just before its first read: the bytes compared are those of the file as it
    // was opened, the file now holds more. On Win32 the open pair keeps the writer out.
    TreesMake();
    ChangeMade = false;
    FaultInstall();
    FaultHookAtPath(FaultReadShort, Target + "a.txt", GrowInPlace);
    Outcome o = RunOnce();
    FaultRemove();
    EXPECT_FALSE(PathExists(Target + "sub\\b.txt")) << "the run goes on";
#ifdef _WIN32
    EXPECT_FALSE(ChangeMade);
    EXPECT_FALSE(PathExists(Target + "a.txt"));
    EXPECT_TRUE(o.Messages.empty());
#else
    ASSERT_TRUE(ChangeMade);
    EXPECT_EQ("alpha, grown", FileContent(Target + "a.txt"));
    EXPECT_EQ((std::vector<std::string>{"■FileCompare"}), o.Messages);
    EXPECT_NE(std::string::npos, o.Log.find("     0：例外：a.txt\r\n")) << o.Log;
#endif
}

// Either file of a pair written while it is compared, before its first read, so that
// the bytes read are still those of the file as it was opened. Only the sizes read
// after the last chunk tell it, and a run that only reports has no other check: the
// pair is an exception, never a twin. On Win32 the open pair keeps the writer out.
static std::string GrownFile;
static void GrownFileWrite(const std::string&) { GrowInPlace(GrownFile); }

TEST_F(FaultRun, AFileWrittenWhileItIsComparedIsNeverATwin)
{
    struct Case {
        const char* Name;
        bool InSource;
        bool DeleteFiles;
    } cases[] = {
        {"source, report only", true, false},
        {"target, report only", false, false},
        {"source, delete", true, true},
    };
    for (const Case& c : cases) {
        TreesMake();
        ChangeMade = false;
        GrownFile = (c.InSource ? Source : Target) + "a.txt";
        FaultInstall();
        FaultHookAtPath(FaultReadShort, GrownFile, GrownFileWrite);
        Outcome o = RunOnce(false, c.DeleteFiles);
        FaultRemove();
        EXPECT_EQ(c.DeleteFiles, !PathExists(Target + "sub\\b.txt")) << c.Name << ": the run goes on";
#ifdef _WIN32
        EXPECT_FALSE(ChangeMade) << c.Name;
        EXPECT_TRUE(o.Messages.empty()) << c.Name;
        EXPECT_NE(std::string::npos, o.Log.find(c.DeleteFiles ? "：削除：a.txt" : "：同一：a.txt")) << c.Name;
#else
        ASSERT_TRUE(ChangeMade) << c.Name;
        EXPECT_EQ("alpha, grown", FileContent(GrownFile)) << c.Name;
        EXPECT_TRUE(PathExists(Target + "a.txt")) << c.Name;
        EXPECT_EQ((std::vector<std::string>{"■FileCompare"}), o.Messages) << c.Name;
        EXPECT_NE(std::string::npos, o.Log.find("     0：例外：a.txt\r\n")) << c.Name << "\n" << o.Log;
        EXPECT_EQ(std::string::npos, o.Log.find("：同一：a.txt")) << c.Name;
        EXPECT_EQ(std::string::npos, o.Log.find("：削除：a.txt")) << c.Name;
#endif
    }
}

// A run that only reports opens its pairs as listed, without asking their sizes again:
// a pair written after it was listed, just before its open, must still get the verdict
// of the files as they are when they are opened, and no message.
static std::string WrittenSource, WrittenTarget;
static const char* WrittenSourceBytes;
static const char* WrittenTargetBytes;
static void PairAfterListingWrite(const std::string&)
{
    if (WrittenSourceBytes) WriteInPlace(WrittenSource, WrittenSourceBytes);
    if (WrittenTargetBytes) WriteInPlace(WrittenTarget, WrittenTargetBytes);
}

TEST_F(FaultRun, AReportedPairWrittenAfterItsListingIsJudgedAsItIsOpened)
{
    struct Case {
        const char* Name;
        const char* SourceBytes;  // null: left as listed
        const char* TargetBytes;
        bool Same;
    } cases[] = {
        {"target grown", nullptr, "alpha, grown", false},
        {"target cut", nullptr, "alp", false},
        {"source grown", "alpha, grown", nullptr, false},
        {"source cut", "al", nullptr, false},
        {"both grown alike", "alpha, grown", "alpha, grown", true},
        {"both cut alike", "alp", "alp", true},
        {"target rewritten at its size", nullptr, "ALPHA", false},
    };
    for (const Case& c : cases) {
        TreesMake();
        WrittenSource = Source + "a.txt";
        WrittenTarget = Target + "a.txt";
        WrittenSourceBytes = c.SourceBytes;
        WrittenTargetBytes = c.TargetBytes;
        FaultInstall();
        FaultHookAtPath(FaultReadOpen, Source + "a.txt", PairAfterListingWrite);  // just before its open
        Outcome o = RunOnce(false, false);
        FaultRemove();
        EXPECT_TRUE(o.Messages.empty()) << c.Name;
        EXPECT_EQ(c.Same, o.Log.find("：同一：a.txt") != std::string::npos) << c.Name << "\n" << o.Log;
        EXPECT_EQ(std::string::npos, o.Log.find("：例外：")) << c.Name << "\n" << o.Log;
        EXPECT_NE(std::string::npos, o.Log.find("：同一：sub\\b.txt")) << c.Name << ": the run goes on";
        EXPECT_TRUE(PathExists(Target + "a.txt")) << c.Name;
    }
}

// A target of two chunks rewritten at its size just before its second chunk is read:
// its first chunk no longer holds what was compared, its second still matches. Only its
// time, as it was when the pair was opened, tells the file deleted from the file
// compared, so it is kept. On Win32 the open pair keeps the writer out.
static std::string TwoChunkTarget, TwoChunkRewritten;
static void FirstChunkRewrite(const std::string&) { RewriteAtSize(TwoChunkTarget, TwoChunkRewritten); }

TEST_F(FaultRun, ATargetRewrittenBetweenItsChunksIsKept)
{
    std::string content((size_t)CompareChunk + 1000, 'x');
    content.replace(0, 5, "alpha");
    FileMake(Source + "big.bin", content);
    FileMake(Target + "big.bin", content);
    TwoChunkTarget = Target + "big.bin";
    TwoChunkRewritten = content;
    TwoChunkRewritten.replace(0, 5, "ALPHA");
    ChangeMade = false;
    FaultInstall();
    // The pair's reads, alone in the run: source, target, source, then the target's
    // second; and where all agree, a read past each end.
    FaultHookSet(FaultReadShort, 4, FirstChunkRewrite);
    Outcome o = RunOnce();
    EXPECT_EQ(6, FaultCalls(FaultReadShort));
    FaultRemove();
#ifdef _WIN32
    EXPECT_FALSE(ChangeMade);
    EXPECT_FALSE(PathExists(TwoChunkTarget));
    EXPECT_TRUE(o.Messages.empty());
#else
    ASSERT_TRUE(ChangeMade);
    EXPECT_TRUE(PathExists(TwoChunkTarget)) << "deleted, though its first chunk no longer matches";
    EXPECT_TRUE(TwoChunkRewritten == FileContent(TwoChunkTarget));
    EXPECT_EQ((std::vector<std::string>{"■FileCompare"}), o.Messages);
    EXPECT_NE(std::string::npos, o.Log.find("     0：例外：big.bin\r\n")) << o.Log;
#endif
    EXPECT_TRUE(content == FileContent(Source + "big.bin"));
}
