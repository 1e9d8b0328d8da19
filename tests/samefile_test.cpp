// The same-file pass: pairing, the log, deletion and its guards, cancel, and the
// index that pairs large trees, over real trees and the display double.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../feedback/feedback.h"
#include "../platform/fs_testaid.h"
#include "../engine/names.h"
#include "../engine/foldersearch.h"
#include "../engine/run.h"
#include "../engine/samefile.h"
#include "fsfault.h"
#include "listkit.h"
#include "runfixture.h"

#ifndef _WIN32
#include <unistd.h>
#endif

static const std::string LockedText =
    "■Delete\nファイルがプロセスによってロックされている可能性があります。\n再起動もしくは、セーフモードでないと削除できないかもしれません。\n\n";
static const std::string OneFileText = "■Delete\n比較元と比較先が同じファイルを指しているため、削除しませんでした。\n\n";

struct SamePass : RunFixture {
    void SetUp() override
    {
        RunFixture::SetUp();
        Request.SearchSubfolders = 1;
    }
    void TearDown() override
    {
        ListClear(SourceList);
        ListClear(TargetList);
        RunFixture::TearDown();
    }
    // Searches both trees and runs the pass alone, leaving what is left of the target
    // list to be looked at.
    void Pass(const std::string& source, const std::string& target)
    {
        ListClear(SourceList);
        ListClear(TargetList);
        SourceCount = FolderSearch(source.c_str(), "*.*", &SourceList, 1, nullptr);
        ASSERT_GT(SourceCount, 0);
        ASSERT_GT(FolderSearch(target.c_str(), "*.*", &TargetList, 1, nullptr), 0);
        EXPECT_EQ(1, SameFileCheck(source.c_str(), &SourceList, target.c_str(), &TargetList, SourceCount, Request.DeleteFiles));
    }
    void Pass() { Pass(Source, Target); }
    std::vector<std::string> Logs() { return DoubleTexts(ShowLog); }
};

TEST_F(SamePass, IdenticalPairsAreDeletedOthersLeftAndTheTargetListConsumed)
{
    Request.DeleteFiles = 1;
    // One file per folder level, so that the source order is the same on every system.
    FileMake(Source + "a.txt", "hello");
    FileMake(Target + "a.txt", "hello");
    FileMake(Source + "d\\b.txt", "hello");
    FileMake(Target + "d\\b.txt", "hellO");  // same size, other bytes
    FileMake(Source + "d\\e\\c.txt", "12");
    FileMake(Target + "d\\e\\c.txt", "123");  // other size: never compared
    FileMake(Source + "d\\e\\f\\empty", "");
    FileMake(Target + "d\\e\\f\\empty", "");
    FileMake(Source + "d\\e\\f\\g\\lonely.txt", "only in the source");
    FileMake(Target + "only.txt", "only in the target");
    Pass();

    EXPECT_EQ((std::vector<std::string>{"     1：削除：a.txt\r\n", "     2：削除：d\\e\\f\\empty\r\n"}), Logs());
    EXPECT_EQ((std::vector<std::string>{" checking : a.txt", " checking : d\\b.txt", " checking : d\\e\\c.txt",
                                        " checking : d\\e\\f\\empty", " checking : d\\e\\f\\g\\lonely.txt", ""}),
              DoubleTexts(ShowStatus));
    EXPECT_EQ((std::vector<int>{2000, 4000, 6000, 8000, 10000, 10000}), DoubleValues(ShowTotalBar));
    // a.txt and d\b.txt read in one chunk each; the empty pair reports only its start.
    EXPECT_EQ((std::vector<int>{0, 10000, 0, 10000, 0}), DoubleValues(ShowFileBar));
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());

    EXPECT_FALSE(PathExists(Target + "a.txt"));
    EXPECT_FALSE(PathExists(Target + "d\\e\\f\\empty"));
    EXPECT_EQ("hellO", FileContent(Target + "d\\b.txt"));
    EXPECT_EQ("123", FileContent(Target + "d\\e\\c.txt"));
    EXPECT_EQ("only in the target", FileContent(Target + "only.txt"));
    for (const char* p : {"a.txt", "d\\b.txt", "d\\e\\c.txt", "d\\e\\f\\empty", "d\\e\\f\\g\\lonely.txt"})
        EXPECT_TRUE(PathExists(Source + p)) << p;
    // Every paired entry left the list, whatever its outcome.
    EXPECT_EQ((std::vector<std::string>{"only.txt"}), Paths(TargetList));
}

TEST_F(SamePass, LetterCasePairsAreLoggedWithTheSourceNameAndAnEmptiedTargetEndsThePass)
{
    FileMake(Source + "first.txt", "1");
    FileMake(Source + "A\\Readme.TXT", "read me");
    FileMake(Source + "A\\B\\later.txt", "2");
    FileMake(Target + "a\\README.txt", "read me");
    EXPECT_EQ(1, RequestRun());
    EXPECT_EQ((std::vector<std::string>{SourceSearchText(Source), TargetSearchText(Target), PassText,
                                        "     1：同一：A\\Readme.TXT\r\n", ReleaseText, EndText}),
              Logs());
    // Once the target list is empty the remaining source entries are not looked at.
    EXPECT_EQ((std::vector<std::string>{" checking : first.txt", " checking : A\\Readme.TXT", ""}),
              DoubleTexts(ShowStatus));
    EXPECT_TRUE(PathExists(Target + "a\\README.txt"));  // the option is off
}

TEST_F(SamePass, ReadOnlyIdenticalTargetIsDeleted)
{
    Request.DeleteFiles = 1;
    FileMake(Source + "ro.txt", "data");
    FileMake(Target + "ro.txt", "data");
    ASSERT_TRUE(FsAttributesSet((Target + "ro.txt").c_str(), AttrReadOnly));
    Pass();
    EXPECT_EQ((std::vector<std::string>{"     1：削除：ro.txt\r\n"}), Logs());
    EXPECT_FALSE(PathExists(Target + "ro.txt"));
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
}

static std::string RefusedPath;
static FsBackend RefusingBelow;
static int DeleteRefusing(FsFile file, FsFolder folder, const char* path, const FileStamp* stamp)
{
    return path == RefusedPath ? 0 : RefusingBelow.OpenDelete(file, folder, path, stamp);
}

// A bit set on a read-only target after its listing is still set after a failed deletion
// has put back what it cleared: the bits put back are those the file had just before,
// and only those a program may set. Only Windows gives a file such bits.
static std::string HiddenPath;
static void HiddenSet(const std::string&) { FsAttributesSet(HiddenPath.c_str(), AttrReadOnly | AttrHidden); }

TEST_F(SamePass, AFailedDeletionPutsBackTheBitsTheTargetHadJustBefore)
{
    if (!FsShareModesKeep()) GTEST_SKIP() << "only the read-only bit has a meaning here";
    Request.DeleteFiles = 1;
    std::string locked = Target + "locked.txt";
    FileMake(Source + "locked.txt", "data");
    FileMake(locked, "data");
    ASSERT_TRUE(FsAttributesSet(locked.c_str(), AttrReadOnly));
    HiddenPath = RefusedPath = locked;
    FaultInstall();
    FaultHookAtPath(FaultOpenCurrent, locked, HiddenSet);
    RefusingBelow = Fs;
    Fs.OpenDelete = DeleteRefusing;
    Pass();
    FaultRemove();
    EXPECT_EQ((std::vector<std::string>{"     1：削除失敗：locked.txt\r\n"}), Logs());
    EXPECT_EQ(AttrReadOnly | AttrHidden, FsAttributesGet(locked.c_str()) & (AttrReadOnly | AttrHidden));
}

TEST_F(SamePass, FailedDeletionRestoresReadOnlySaysSoAndStillCounts)
{
    Request.DeleteFiles = 1;
    std::string locked = Target + "locked.txt";
    FileMake(Source + "locked.txt", "data");
    FileMake(locked, "data");
    FileMake(Source + "sub\\next.txt", "more");
    FileMake(Target + "sub\\next.txt", "more");
    ASSERT_TRUE(FsAttributesSet(locked.c_str(), AttrReadOnly));
#ifdef _WIN32
    // Held open without delete sharing: the system refuses the deletion.
    FsFile holder = FsReadOpen(locked.c_str());
    ASSERT_NE(FsNoFile, holder);
#else
    // As root nothing on disk stops an unlink, so the layer refuses it.
    RefusedPath = locked;
    RefusingBelow = Fs;
    Fs.OpenDelete = DeleteRefusing;
#endif
    Pass();
#ifdef _WIN32
    FsClose(holder);
#endif
    EXPECT_EQ((std::vector<std::string>{LockedText + locked}), DoubleTexts(ShowMessage));
    EXPECT_EQ((std::vector<std::string>{"     1：削除失敗：locked.txt\r\n", "     2：削除：sub\\next.txt\r\n"}), Logs());
    EXPECT_TRUE(PathExists(locked));
    EXPECT_TRUE(FsAttributesGet(locked.c_str()) & AttrReadOnly);
    EXPECT_FALSE(PathExists(Target + "sub\\next.txt"));
}

static std::string UnreadablePath;
static FsFile OpenRefusing(FsFolder folder, const char* path)
{
    return path == UnreadablePath ? FsNoFile : FsSystem.ReadOpen(folder, path);
}

TEST_F(SamePass, UnreadablePairIsAnExceptionNumberedAfterTheIdenticalOnes)
{
    for (const char* name : {"1.txt", "2.txt", "3.txt", "sub\\x.txt", "sub\\y\\z.txt"}) {
        FileMake(Source + name, name);
        FileMake(Target + name, name);
    }
    UnreadablePath = Target + "sub\\x.txt";
    Fs.ReadOpen = OpenRefusing;
    Pass();
    std::vector<std::string> logs = Logs();
    ASSERT_EQ(5u, logs.size());
    // The root's three files come first, numbered in the order the listing gives them.
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        std::string head = "     " + std::to_string(i + 1) + "：同一：";
        ASSERT_EQ(0u, logs[i].find(head)) << logs[i];
        names.push_back(logs[i].substr(head.size()));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"1.txt\r\n", "2.txt\r\n", "3.txt\r\n"}), names);
    EXPECT_EQ("     3：例外：sub\\x.txt\r\n", logs[3]);
    EXPECT_EQ("     4：同一：sub\\y\\z.txt\r\n", logs[4]);
    ASSERT_EQ(1u, DoubleTexts(ShowMessage).size());
    EXPECT_EQ(0u, DoubleTexts(ShowMessage)[0].find("■FileCompare\n"));
    EXPECT_NE(std::string::npos, DoubleTexts(ShowMessage)[0].find("\n\n" + UnreadablePath));
}

TEST_F(SamePass, CancelDuringALargeComparisonLeavesThePairAlone)
{
    Request.DeleteFiles = 1;
    std::string big(4 * 1024 * 1024 + 1, 'b');  // two chunks
    FileMake(Source + "big.bin", big);
    FileMake(Target + "big.bin", big);
    FileMake(Source + "sub\\after.txt", "x");
    FileMake(Target + "sub\\after.txt", "x");
    DoubleCancelAt(ShowFileBar, 2);  // pressed while the first chunk is reported
    Pass();
    EXPECT_TRUE(Logs().empty());
    EXPECT_EQ((std::vector<int>{0, 9999}), DoubleValues(ShowFileBar));
    EXPECT_EQ((std::vector<std::string>{" checking : big.bin", ""}), DoubleTexts(ShowStatus));
    EXPECT_TRUE(DoubleValues(ShowTotalBar).empty());
    EXPECT_TRUE(PathExists(Target + "big.bin"));
    EXPECT_TRUE(PathExists(Target + "sub\\after.txt"));
    // The pair being compared stays in the list, as does everything not yet reached.
    EXPECT_EQ((std::vector<std::string>{"big.bin", "sub\\after.txt"}), Paths(TargetList));
}

TEST_F(SamePass, CancelAfterASourceEntryEndsThePass)
{
    FileMake(Source + "a.txt", "1");
    FileMake(Source + "sub\\b.txt", "2");
    FileMake(Target + "a.txt", "1");
    FileMake(Target + "sub\\b.txt", "2");
    DoubleCancelAt(ShowTotalBar, 1);
    Pass();
    EXPECT_EQ((std::vector<std::string>{"     1：同一：a.txt\r\n"}), Logs());
    EXPECT_EQ((std::vector<std::string>{" checking : a.txt", ""}), DoubleTexts(ShowStatus));
    EXPECT_EQ((std::vector<int>{5000}), DoubleValues(ShowTotalBar));
    EXPECT_EQ((std::vector<std::string>{"sub\\b.txt"}), Paths(TargetList));
}

TEST_F(SamePass, RootsThatAreOneFolderUnderTwoSpellingsAreRefused)
{
    Request.DeleteFiles = 1;
    FileMake(Source + "f.txt", "only copy");
    std::vector<std::string> aliases = {Source + ".\\", Tree.Base + "dst\\..\\src\\"};
#ifndef _WIN32
    ASSERT_EQ(0, symlink(HostPath(Tree.Base + "src").c_str(), HostPath(Tree.Base + "link").c_str()));
    aliases.push_back(Tree.Base + "link\\");
#endif
    for (const std::string& alias : aliases) {
        SCOPED_TRACE(alias);
        DoubleReset();
        RootsSet(Source, alias);
        EXPECT_EQ(0, RequestRun());
        EXPECT_EQ((std::vector<std::string>{"■削除処理エラー\n検索対象が同一フォルダです！"}), DoubleTexts(ShowMessage));
        EXPECT_TRUE(DoubleTexts(ShowLog).empty());
        EXPECT_EQ("only copy", FileContent(Source + "f.txt"));
    }
    // A root that does not exist has no identity: the run goes ahead and finds nothing.
    DoubleReset();
    RootsSet(Tree.Base + "missing\\", Source);
    EXPECT_EQ(1, RequestRun());
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
    std::vector<std::string> logs = Logs();
    ASSERT_EQ(4u, logs.size());
    EXPECT_EQ("検索結果：検索元にファイルがありません\r\n" + Tree.Base + "missing\\\r\n", logs[1]);
}

TEST_F(SamePass, OneFileUnderTwoNamesIsNeverDeleted)
{
    Request.DeleteFiles = 1;
    FileMake(Source + "f.txt", "one file");
    ASSERT_TRUE(FsHardLinkCreate((Source + "f.txt").c_str(), (Target + "f.txt").c_str()));
    Pass();
    EXPECT_EQ((std::vector<std::string>{OneFileText + Target + "f.txt"}), DoubleTexts(ShowMessage));
    EXPECT_EQ((std::vector<std::string>{"     0：例外：f.txt\r\n"}), Logs());
    EXPECT_EQ("one file", FileContent(Target + "f.txt"));

    // Without the delete option the pair is reported as identical.
    DoubleReset();
    Request.DeleteFiles = 0;
    Pass();
    EXPECT_EQ((std::vector<std::string>{"     1：同一：f.txt\r\n"}), Logs());
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());

    // A pass over one folder under two spellings compares every file with itself and
    // deletes none; a second identical file still counts and is reported by number.
    DoubleReset();
    Request.DeleteFiles = 1;
    FileMake(Source + "sub\\g.txt", "other");
    Pass(Source, Source + ".\\");
    EXPECT_EQ((std::vector<std::string>{"     0：例外：f.txt\r\n", "     0：例外：sub\\g.txt\r\n"}), Logs());
    EXPECT_EQ((std::vector<std::string>{OneFileText + Source + ".\\f.txt", OneFileText + Source + ".\\sub\\g.txt"}),
              DoubleTexts(ShowMessage));
    EXPECT_EQ("one file", FileContent(Source + "f.txt"));
    EXPECT_EQ("other", FileContent(Source + "sub\\g.txt"));
}

// Two volumes whose file indices coincide: every path of the source root has index 7
// on volume 1, every other path index 7 on volume 2.
static std::string VolumeOneRoot;
static int IdentityOfTwoVolumes(FsFolder folder, const char* path, FileIdentity* identity)
{
    FileIdentity real;
    if (!FsSystem.IdentityGet(folder, path, &real)) return 0;
    identity->Volume = std::string(path).compare(0, VolumeOneRoot.size(), VolumeOneRoot) == 0 ? 1 : 2;
    identity->Index = 7;
    identity->IndexHigh = 0;
    return 1;
}

TEST_F(SamePass, OneFileIndexOnTwoVolumesIsTwoFiles)
{
    Request.DeleteFiles = 1;
    FileMake(Source + "f.txt", "copy");
    FileMake(Target + "f.txt", "copy");
    VolumeOneRoot = Source;
    Fs.IdentityGet = IdentityOfTwoVolumes;
    EXPECT_EQ(1, RequestRun());
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
    EXPECT_FALSE(PathExists(Target + "f.txt"));
    EXPECT_EQ("copy", FileContent(Source + "f.txt"));
}

TEST_F(SamePass, DoubleByteCharactersAreComparedExactlyAndOnlyAsciiIsFolded)
{
    // In code page 932 ア is 83 41 and ヂ is 83 61, one name if folded byte by byte
    // there; the pairing works in UTF-8, where no byte of either is a letter. The B
    // after ア is a letter of its own and folds.
    const std::string a = "ア", dji = "ヂ";
    Request.DeleteFiles = 1;
    FileMake(Source + a + ".txt", "x");
    FileMake(Target + dji + ".txt", "x");
    FileMake(Source + a + "B.txt", "y");
    FileMake(Target + a + "b.txt", "y");
    Pass();
    EXPECT_EQ((std::vector<std::string>{"     1：削除：" + a + "B.txt\r\n"}), Logs());
    EXPECT_EQ("x", FileContent(Target + dji + ".txt"));
    EXPECT_FALSE(PathExists(Target + a + "b.txt"));
    EXPECT_EQ((std::vector<std::string>{dji + ".txt"}), Paths(TargetList));
}

static FileEntry* EntryAdd(FileList* list, const std::string& path, uint64_t size)
{
    FindRecord info = {};
    info.Attributes = AttrArchive;
    info.SizeHigh = (uint32_t)(size >> 32);
    info.SizeLow = (uint32_t)size;
    FileEntry* entry = FileListAdd(list, path.c_str(), &info);
    EXPECT_NE(nullptr, entry);
    return entry;
}

TEST_F(SamePass, PairsTakenFromTheMiddleOfAChainLeaveItWhole)
{
    // The target's two spellings of one name share a chain of the index behind a third
    // name, one whose hash agrees with theirs in its low 16 bits and so lands in their
    // bucket in any index of up to 65536 buckets. Each source spelling takes one entry
    // from the middle of that chain; the second look-up walks the chain the first left.
    std::string neighbour;
    for (int i = 0; neighbour.empty(); ++i) {
        std::string name = "n" + std::to_string(i);
        if (((NameHash(name.c_str()) ^ NameHash("dup.txt")) & 0xFFFF) == 0) neighbour = name;
    }
    // Sizes that differ within every pair: nothing is opened.
    EntryAdd(&TargetList, neighbour, 1);
    EntryAdd(&TargetList, "dup.txt", 2);
    EntryAdd(&TargetList, "DUP.TXT", 3);
    EntryAdd(&SourceList, "Dup.txt", 9);
    EntryAdd(&SourceList, "dUP.txt", 9);
    EXPECT_EQ(1, SameFileCheck(Source.c_str(), &SourceList, Target.c_str(), &TargetList, 2, 0));
    EXPECT_EQ((std::vector<std::string>{neighbour}), Paths(TargetList));
    EXPECT_TRUE(Logs().empty());
}

TEST_F(SamePass, FoldersOfOneFoldedPathArePairedInListOrderWhereverTheSourceComesBack)
{
    // Sizes that differ within every pair: nothing is opened, and the entries left in the
    // target tell which were paired.
    struct Case {
        std::vector<std::string> Targets, Sources, Left;
    } cases[] = {
        // The first folder of a folded path in list order gives its entry first.
        {{"Dir\\x", "dir\\x"}, {"DIR\\x"}, {"dir\\x"}},
        {{"Dir\\y", "dir\\x", "DIR\\x"}, {"dIR\\x"}, {"Dir\\y", "DIR\\x"}},
        // The source comes back to a folded path after another folder: what was paired
        // before stays paired, and the next in list order is found.
        {{"Dir\\x", "b\\y", "dir\\x", "DIR\\x", "dir\\z"},
         {"dIR\\x", "b\\y", "DiR\\x", "other\\q", "dir\\z"},
         {"DIR\\x"}},
        {{"a\\1", "a\\2", "A\\1"}, {"a\\1", "c\\1", "A\\1", "c\\2", "a\\1", "a\\1"}, {"a\\2"}},
        // A name of the root and a folder's name never meet.
        {{"x", "d\\x"}, {"d\\x", "e\\x"}, {"x"}},
    };
    // Alone, and with the pool, whose window pairs every source entry before the pass
    // takes the first target out of its list.
    for (int workers : {0, 2}) {
        for (const Case& c : cases) {
            for (const std::string& t : c.Targets) EntryAdd(&TargetList, t, 1);
            for (const std::string& s : c.Sources) EntryAdd(&SourceList, s, 2);
            if (workers) {
                ASSERT_EQ(1, PoolStart(workers, CompareScratchSize(workers)));
            }
            int count = FileListCount(&SourceList);
            EXPECT_EQ(1, SameFileCheck(Source.c_str(), &SourceList, Target.c_str(), &TargetList, count, 0));
            PoolStop();
            EXPECT_EQ(c.Left, Paths(TargetList)) << workers << " " << c.Sources[0];
            ListClear(SourceList);
            ListClear(TargetList);
        }
    }
}

TEST_F(SamePass, ATargetFullOfFilesTheSourceLacksIsPairedExactly)
{
    // Only the paired files exist on disk; unpaired entries are never opened. Each target
    // folder is spelled as on disk, as a listing spells it, for a name is looked up exactly
    // in its own folder.
    Request.DeleteFiles = 1;
    FileMake(Source + "real\\one.txt", "1st");
    FileMake(Target + "Real\\ONE.txt", "1st");
    FileMake(Source + "real\\two.txt", "2nd!");
    FileMake(Target + "Real\\Two.TXT", "2nd!");

    char name[64];
    std::vector<std::string> kept;
    FileList* list = &TargetList;
    for (int i = 0; i < 20000; ++i) {
        if (i == 5000) EntryAdd(list, "Real\\ONE.txt", 3);
        if (i == 7000) EntryAdd(list, "Dup.txt", 3);  // the first of one key
        if (i == 9000) EntryAdd(list, "DUP.TXT", 4);  // the second
        if (i == 11000) {
            EntryAdd(list, "dup.TXT", 4);  // and the third, never reached
            kept.push_back("dup.TXT");
        }
        if (i == 15000) EntryAdd(list, "Real\\Two.TXT", 4);
        snprintf(name, sizeof name, "miss\\%05d.dat", i);
        EntryAdd(list, name, 10);
        kept.push_back(name);
    }
    list = &SourceList;
    for (int i = 0; i < 3000; ++i) {
        snprintf(name, sizeof name, "miss\\%05d.dat.src", i);  // same folder, other names
        EntryAdd(list, name, 10);
        if (i == 1000) EntryAdd(list, "real\\one.txt", 3);
        if (i == 2000) EntryAdd(list, "dup.txt", 4);  // takes Dup.txt, sizes differ
        if (i == 2001) EntryAdd(list, "dUp.txt", 5);  // then DUP.TXT
        if (i == 2500) EntryAdd(list, "real\\two.txt", 4);
    }
    SourceCount = FileListCount(&SourceList);
    EXPECT_EQ(1, SameFileCheck(Source.c_str(), &SourceList, Target.c_str(), &TargetList, SourceCount, Request.DeleteFiles));

    EXPECT_EQ((std::vector<std::string>{"     1：削除：real\\one.txt\r\n", "     2：削除：real\\two.txt\r\n"}), Logs());
    EXPECT_FALSE(PathExists(Target + "Real\\ONE.txt"));
    EXPECT_FALSE(PathExists(Target + "Real\\Two.TXT"));
    EXPECT_TRUE(PathExists(Source + "real\\one.txt"));
    EXPECT_EQ(kept, Paths(TargetList));
    std::vector<int> bar = DoubleValues(ShowTotalBar);
    ASSERT_FALSE(bar.empty());
    EXPECT_EQ(10000, bar.back());
}

#ifndef _WIN32
TEST_F(SamePass, AnIdenticalLinkGoesAndTheFileItNamesStays)
{
    // Deleted through the open file, the file the link names would go; the link is
    // deleted by its name instead.
    Request.DeleteFiles = 1;
    FileMake(Source + "f.txt", "twin");
    FileMake(Tree.Base + "elsewhere.txt", "twin");
    ASSERT_EQ(0, symlink(HostPath(Tree.Base + "elsewhere.txt").c_str(), HostPath(Target + "f.txt").c_str()));
    Pass();
    EXPECT_EQ((std::vector<std::string>{"     1：削除：f.txt\r\n"}), Logs());
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
    EXPECT_EQ(AttrInvalid, FsAttributesGet((Target + "f.txt").c_str()));
    EXPECT_EQ("twin", FileContent(Tree.Base + "elsewhere.txt"));
    EXPECT_EQ("twin", FileContent(Source + "f.txt"));
}
#endif

// The identities a world of scripted volumes gives the pair's two files, by path or
// through the open file alike; every other file and folder keeps its own.
static FileIdentity RealSource, RealTarget, ScriptedSource, ScriptedTarget;
static int ScriptedAs(FileIdentity* identity)
{
    if (FsIdentitySame(identity, &RealSource)) *identity = ScriptedSource;
    else if (FsIdentitySame(identity, &RealTarget)) *identity = ScriptedTarget;
    return 1;
}
static int IdentityScripted(FsFolder folder, const char* path, FileIdentity* identity)
{
    return FsSystem.IdentityGet(folder, path, identity) && ScriptedAs(identity);
}
static int OpenIdentityScripted(FsFile file, FileIdentity* identity)
{
    return FsSystem.OpenIdentityGet(file, identity) && ScriptedAs(identity);
}

TEST_F(SamePass, ThePairsOwnFilesAreTwoByVolumeAndIdAndOneWhenBothAgree)
{
    struct Case {
        const char* Name;
        FileIdentity Source, Target;
        bool Deleted;
    } cases[] = {
        {"one id on two volumes: two files", {1, 7, 0}, {2, 7, 0}, true},
        {"two ids on one volume: two files", {1, 7, 0}, {1, 8, 0}, true},
        {"one id on one volume: one file under two names", {5, 9, 0}, {5, 9, 0}, false},
    };
    Request.DeleteFiles = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FileMake(Source + "f.txt", "copy");
        FileMake(Target + "f.txt", "copy");
        ASSERT_TRUE(FsIdentityGet((Source + "f.txt").c_str(), &RealSource));
        ASSERT_TRUE(FsIdentityGet((Target + "f.txt").c_str(), &RealTarget));
        ScriptedSource = c.Source;
        ScriptedTarget = c.Target;
        Fs.IdentityGet = IdentityScripted;
        Fs.OpenIdentityGet = OpenIdentityScripted;
        DoubleReset();
        EXPECT_EQ(1, RequestRun());
        Fs = FsSystem;
        std::vector<std::string> pairs;
        for (const std::string& line : Logs())
            if (line.compare(0, 5, "     ") == 0) pairs.push_back(line);
        if (c.Deleted) {
            EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
            EXPECT_EQ((std::vector<std::string>{"     1：削除：f.txt\r\n"}), pairs);
            EXPECT_FALSE(PathExists(Target + "f.txt"));
        } else {
            EXPECT_EQ((std::vector<std::string>{OneFileText + Target + "f.txt"}), DoubleTexts(ShowMessage));
            EXPECT_EQ((std::vector<std::string>{"     0：例外：f.txt\r\n"}), pairs);
            EXPECT_EQ("copy", FileContent(Target + "f.txt"));
        }
        EXPECT_EQ("copy", FileContent(Source + "f.txt"));
    }
}

#ifndef _WIN32
TEST_F(SamePass, ASourceLinkVouchesForItsTwinAsTheFileItNames)
{
    // The check before the deletion looks at the source as the comparison read it:
    // through the link, at the file it names.
    Request.DeleteFiles = 1;
    FileMake(Tree.Base + "named.txt", "twin");
    ASSERT_EQ(0, symlink(HostPath(Tree.Base + "named.txt").c_str(), HostPath(Source + "f.txt").c_str()));
    FileMake(Target + "f.txt", "twin");
    Pass();
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
    EXPECT_EQ((std::vector<std::string>{"     1：削除：f.txt\r\n"}), Logs());
    EXPECT_FALSE(PathExists(Target + "f.txt"));
    EXPECT_EQ("twin", FileContent(Tree.Base + "named.txt"));
    EXPECT_EQ("twin", FileContent(Source + "f.txt"));
}
#endif
