// Runs over names outside code page 932 and over paths beyond 260 characters: every
// file the system holds is paired by its exact name (ASCII letters alone folded),
// compared, deleted and logged, and a name that has no UTF-8 form is reported and left
// out, never paired under another name.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../feedback/feedback.h"
#include "../engine/run.h"
#include "../platform/threads.h"
#include "../platform/utf.h"
#include "fsfault.h"
#include "runfixture.h"
#include "runmode.h"
#include "../engine/filelist.h"
#include "../engine/foldersearch.h"
#include "../engine/pool.h"

namespace {

using Names = FullRunFixture;

std::string Repeat(const std::string& s, size_t n)
{
    std::string r;
    for (size_t i = 0; i < n; ++i) r += s;
    return r;
}

}  // namespace

TEST_F(Names, NamesOutsideTheCodePageArePairedComparedDeletedAndShown)
{
    const std::vector<std::string> names = {"café.txt", "Motörhead\\Ace.mp3", "한글.txt", "emoji-😀.txt",
                                            "Ελληνικά.txt", "ソ表\\能予.txt"};
    for (const std::string& n : names) {
        FileMake(Source + n, "same " + n);
        FileMake(Target + n, "same " + n);
    }
    EXPECT_EQ(1, RequestRun());
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
    std::vector<std::string> expected;
    for (size_t i = 0; i < names.size(); ++i) expected.push_back("：削除：" + names[i] + "\r\n");
    std::vector<std::string> logged = Numbered();
    std::sort(logged.begin(), logged.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, logged);
    for (const std::string& n : names) {
        EXPECT_FALSE(PathExists(Target + n)) << n;
        EXPECT_EQ("same " + n, FileContent(Source + n)) << n;
    }
    // The emptied folders go under their own names, and the status line showed each.
    std::string log = DoubleLog();
    EXPECT_NE(std::string::npos, log.find("削除：" + Target + "Motörhead\\\r\n"));
    EXPECT_NE(std::string::npos, log.find("削除：" + Target + "ソ表\\\r\n"));
    EXPECT_FALSE(PathExists(Target + "Motörhead\\"));
    std::vector<std::string> status = DoubleTexts(ShowStatus);
    EXPECT_NE(status.end(), std::find(status.begin(), status.end(), " checking : emoji-😀.txt"));
}

TEST_F(Names, OnlyAsciiLettersFoldAndLookAlikesStayApart)
{
    // É and é are two names; so are café and cafe, which a code-page conversion would
    // merge. README and readme are one.
    FileMake(Source + "É.txt", "e");
    FileMake(Target + "é.txt", "e");
    FileMake(Source + "café.txt", "accent");
    FileMake(Source + "cafe.txt", "plain");
    FileMake(Target + "café.txt", "plain");
    FileMake(Target + "cafe.txt", "plain");
    FileMake(Source + "Motörhead\\README.txt", "r");
    FileMake(Target + "motörhead\\readme.TXT", "r");
    EXPECT_EQ(1, RequestRun());
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
    EXPECT_EQ("e", FileContent(Target + "é.txt"));
    EXPECT_EQ("plain", FileContent(Target + "café.txt"));
    EXPECT_FALSE(PathExists(Target + "cafe.txt"));
    EXPECT_FALSE(PathExists(Target + "motörhead\\readme.TXT"));
    std::vector<std::string> logged = Numbered();
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ((std::vector<std::string>{"：削除：Motörhead\\README.txt\r\n", "：削除：cafe.txt\r\n"}), logged);
}

TEST_F(Names, PairBeyondFourHundredCharactersIsComparedAndDeletedAndItsFoldersRemoved)
{
    // Folders of Japanese names, so that the path is long in characters and longer
    // still in bytes: far beyond what the plain Win32 forms take.
    std::string relative;
    while (relative.size() < 3 * 420) relative += Repeat("長", 30) + "\\";
    relative += "ファイル.txt";
    size_t characters = 0;
    for (unsigned char c : Target + relative) characters += (c & 0xC0) != 0x80;
    ASSERT_GT(characters, 400u);
    FileMake(Source + relative, "deep twin");
    FileMake(Target + relative, "deep twin");
    FileMake(Target + Repeat("長", 30) + "\\kept.txt", "only here");
    EXPECT_EQ(1, RequestRun());
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
    EXPECT_EQ((std::vector<std::string>{"：削除：" + relative + "\r\n"}), Numbered());
    EXPECT_FALSE(PathExists(Target + relative));
    EXPECT_EQ("deep twin", FileContent(Source + relative));
    // Every folder below the first level has been emptied and removed; the first keeps
    // its other file.
    std::string second = Repeat("長", 30) + "\\" + Repeat("長", 30) + "\\";
    EXPECT_FALSE(PathExists(Target + second));
    EXPECT_TRUE(PathExists(Target + Repeat("長", 30) + "\\kept.txt"));
    EXPECT_NE(std::string::npos, DoubleLog().find("削除：" + Target + second + "\r\n"));
}

TEST_F(Names, RootAtTheLimitOfTheSettingsWithALongPathBelowIt)
{
    // The longest root a settings cell holds: 258 bytes of the ANSI code page and the
    // backslash. With 表 (two bytes there, three in UTF-8) its UTF-8 form is longer.
    std::string root = Tree.Base;
    char ansi[PathSize];
    for (;;) {
        std::string longer = root + "表";
        if (!FsAnsiEncode(longer.c_str(), ansi, sizeof ansi) || strlen(ansi) > PathSize - 2) break;
        root = longer;
    }
    ASSERT_TRUE(FsAnsiEncode(root.c_str(), ansi, sizeof ansi));
    EXPECT_GE(strlen(ansi), (size_t)PathSize - 5);
    root += "\\";
    ASSERT_LT(root.size(), (size_t)RootSize);
    const std::string relative = Repeat("下\\", 100) + "twin.txt";
    FileMake(root + "src\\" + relative, "twin");
    FileMake(root + "dst\\" + relative, "twin");
    RootsSet(root + "src\\", root + "dst\\");
    // The roots themselves are one name longer than the cell; the run does not mind.
    EXPECT_EQ(1, RequestRun());
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
    EXPECT_EQ((std::vector<std::string>{"：削除：" + relative + "\r\n"}), Numbered());
    EXPECT_FALSE(PathExists(root + "dst\\下\\"));
}

// A back end whose listing cannot convert the names that begin with "lost": they come
// as the Win32 back end gives a name holding an unpaired surrogate.
static FindRecord* LostMark(FindRecord* record)
{
    if (strncmp(record->FileName, "lost", 4) == 0) {
        std::string shown = Utf8Replacement + std::string(record->FileName + 4);
        snprintf(record->FileName, NameSize, "%s", shown.c_str());
        record->NameLost = 1;
    }
    return record;
}
static FsListing LostListingStart(const char* pattern, FindRecord* record)
{
    FsListing listing = FsSystem.ListingStart(pattern, record);
    if (listing) LostMark(record);
    return listing;
}
static int LostListingNext(FsListing listing, FindRecord* record)
{
    return FsSystem.ListingNext(listing, record) && LostMark(record);
}

TEST_F(Names, NameWithoutAUtf8FormIsReportedAndNeverPairedUnderAnother)
{
    // The source's unconvertible names are shown with U+FFFD, and the target holds real
    // files of exactly those shown names: they must not pair.
    const std::string replaced = Utf8Replacement;
    FileMake(Source + "lost.txt", "same");
    FileMake(Target + replaced + ".txt", "same");
    FileMake(Source + "lostdir\\in.txt", "in");
    FileMake(Target + replaced + "dir\\in.txt", "in");
    FileMake(Source + "ok.txt", "ok");
    FileMake(Target + "ok.txt", "ok");
    // An empty target folder whose name cannot be converted cannot be listed or removed.
    FolderMake(Target + "lostempty\\");
    Fs.ListingStart = LostListingStart;
    Fs.ListingNext = LostListingNext;
    EXPECT_EQ(1, RequestRun());
    Fs = FsSystem;
    EXPECT_EQ((std::vector<std::string>{"：削除：ok.txt\r\n"}), Numbered());
    EXPECT_EQ("same", FileContent(Target + replaced + ".txt"));
    EXPECT_EQ("in", FileContent(Target + replaced + "dir\\in.txt"));
    EXPECT_TRUE(PathExists(Target + "lostempty\\"));
    std::vector<std::string> messages = DoubleTexts(ShowMessage);
    auto has = [&](const std::string& m) { return std::find(messages.begin(), messages.end(), m) != messages.end(); };
    EXPECT_TRUE(has("■FolderSearch\nファイル名を変換できません。このファイルは、スキップします。\n\n" + Source + replaced + ".txt"));
    EXPECT_TRUE(has("■FolderSearch\nフォルダ名を変換できません。このフォルダは、スキップします。\n\n" + Source + replaced + "dir\\"));
    EXPECT_TRUE(has("■フォルダの削除エラー\nフォルダに障害があります。\n" + Target + replaced + "empty\\\n"));
}

// The target's search meets a name it cannot convert after the pool has begun to
// compare, and to hold open, the pairs of the folders listed before it: the message
// waits with none of their files open, and every twin still goes.
static int OpenAtMessage;
static FsBackend LostBelow;
// Waits, with one generous deadline, until the workers hold pairs open.
static void PairsOpenAwait(const std::string&)
{
    unsigned long long until = ClockMilliseconds() + 20000;
    while (FaultOpenFiles() < 2 && ClockMilliseconds() < until) std::this_thread::yield();
}
static void OpenFilesNote()
{
    PoolOrphansWait();
    OpenAtMessage = std::max(OpenAtMessage, FaultOpenFiles());
}

TEST_F(Names, ATargetNameThatCannotBeConvertedWaitsWithNoPairComparedAheadOpen)
{
    RunModeSet mode(4);
    Request.DeleteFiles = 1;
    Request.SearchSubfolders = 1;
    for (int i = 0; i < 20; ++i) {
        std::string name = "p" + std::to_string(i) + ".txt";
        FileMake(Source + name, "twin " + name);
        FileMake(Target + name, "twin " + name);
        FileMake(Source + "sub\\" + name, "twin " + name);
        FileMake(Target + "sub\\" + name, "twin " + name);
    }
    FileMake(Target + "sub\\lost.txt", "kept");
    FaultInstall();
    // The names are lost above the fault layer, which holds the listing of the target's
    // subfolder until pairs of its root are open.
    LostBelow = Fs;
    Fs.ListingStart = [](const char* pattern, FindRecord* record) {
        FsListing listing = LostBelow.ListingStart(pattern, record);
        if (listing) LostMark(record);
        return listing;
    };
    Fs.ListingNext = [](FsListing listing, FindRecord* record) -> int {
        return LostBelow.ListingNext(listing, record) && LostMark(record);
    };
    FaultHookAtPath(FaultListingStart, Target + "sub\\*.*", PairsOpenAwait);
    OpenAtMessage = 0;
    DoubleMessageHook(OpenFilesNote);
    EXPECT_EQ(1, RequestRun());
    DoubleMessageHook(nullptr);
    PoolOrphansWait();
    EXPECT_EQ(0, FaultOpenFiles());
    EXPECT_EQ(0, FaultOpenFolders());
    FaultRemove();
    EXPECT_EQ((std::vector<std::string>{"■FolderSearch\nファイル名を変換できません。このファイルは、スキップします。\n\n" + Target +
                                         "sub\\" + Utf8Replacement + ".txt"}),
              DoubleTexts(ShowMessage));
    EXPECT_EQ(0, OpenAtMessage);
    EXPECT_EQ(40u, Numbered().size());
    EXPECT_EQ("kept", FileContent(Target + "sub\\lost.txt"));
    EXPECT_FALSE(PathExists(Target + "p0.txt"));
}

// The first keeping of a folder's subfolder names finds no memory: the folder's
// subfolders are listed once more, and a name that cannot be converted is still
// reported once.
// Called by the workers side by side.
static std::atomic<int> NamesGrowCalls;
static void* NamesGrowFailingFirst(void* block, size_t size)
{
    return ++NamesGrowCalls == 1 ? nullptr : realloc(block, size);
}

TEST_F(Names, ANameThatCannotBeConvertedIsReportedOnceWhenItsFolderIsListedAgain)
{
    for (int workers : {0, 4}) {
        RunModeSet mode(workers);
        DoubleReset();
        FileMake(Source + "lostdir\\in.txt", "in");
        FileMake(Source + "sub\\ok.txt", "ok");
        FileMake(Target + "sub\\ok.txt", "ok");
        Request.SearchSubfolders = 1;
        Fs.ListingStart = LostListingStart;
        Fs.ListingNext = LostListingNext;
        NamesGrowCalls = 0;
        SubfolderNamesGrow = NamesGrowFailingFirst;
        EXPECT_EQ(1, RequestRun());
        SubfolderNamesGrow = realloc;
        PoolOrphansWait();
        Fs = FsSystem;
        EXPECT_GE(NamesGrowCalls, 2) << "the names were kept again";
        EXPECT_EQ((std::vector<std::string>{"■FolderSearch\nフォルダ名を変換できません。このフォルダは、スキップします。\n\n" +
                                             Source + Utf8Replacement + "dir\\"}),
                  DoubleTexts(ShowMessage))
            << (workers ? "with the pool" : "alone");
        EXPECT_EQ((std::vector<std::string>{"：削除：sub\\ok.txt\r\n"}), Numbered());
    }
}

TEST(Utf, ConversionsAreExactBothWays)
{
    struct Case {
        const char* Text;
        long Units;  // -1: no valid UTF-8
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"café", 4},
        {"表", 1},
        {"😀", 2},
        {"\xC3", -1},              // cut
        {"\xC0\xAF", -1},          // overlong slash
        {"\xED\xA0\x80", -1},      // an encoded surrogate
        {"\xF4\x90\x80\x80", -1},  // beyond U+10FFFF
        {"\xFF", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(c.Units, Utf16LengthGet(c.Text));
        wchar_t wide[8];
        EXPECT_EQ(c.Units >= 0, Utf16Make(c.Text, wide, 8));
        if (c.Units < 0) continue;
        char back[16];
        int lost = 1;
        EXPECT_TRUE(Utf8Make(wide, back, sizeof back, &lost));
        EXPECT_STREQ(c.Text, back);
        EXPECT_EQ(0, lost);
        EXPECT_EQ(strlen(c.Text), Utf8LengthGet(wide));
    }
    // Room for the terminator counts.
    wchar_t two[2];
    EXPECT_FALSE(Utf16Make("😀", two, 2));
    EXPECT_TRUE(Utf16Make("a", two, 2));
    // An unpaired surrogate becomes U+FFFD and says so.
    const wchar_t lone[] = {L'a', (wchar_t)0xD800, L'b', (wchar_t)0xDC00, 0};
    char out[16];
    int lost = 0;
    EXPECT_TRUE(Utf8Make(lone, out, sizeof out, &lost));
    EXPECT_EQ(1, lost);
    EXPECT_STREQ("a" Utf8Replacement "b" Utf8Replacement, out);
    // Too little room: whole characters only, terminated.
    EXPECT_FALSE(Utf8Make(L"a\u8868", out, 3, &lost));
    EXPECT_STREQ("a", out);
    // A cut falls before a character, never inside one.
    EXPECT_EQ(1u, Utf8CutFind("a表", 3));
    EXPECT_EQ(4u, Utf8CutFind("a表", 4));
    EXPECT_EQ(4u, Utf8CutFind("a表", 10));
}
