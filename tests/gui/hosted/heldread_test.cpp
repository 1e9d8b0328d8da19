// The real program's windows hosted by this test program, over a file system that can
// hold a read: while the run waits for a read that does not return, the progress
// window must still repaint, move and take a Cancel press, and once the read returns
// the run stops at its next cancel point.
//
// TP_HELD_READ_MS=N holds the read N milliseconds in all (at least as long as the
// checks take) and prints what each answer took: the measure of `make bench`.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <string>

#include "../../../engine/pool.h"
#include "../../../feedback/feedback.h"
#include "../../../platform/fs.h"
#include "../../../settings/settings.h"
#include "../../../ui/ui.h"
#include "../../../ui/resources/resource.h"
#include "../../runlog.h"
#include "../../testtree.h"
#include "../guikit.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showState);

// ---- A file system that holds one read -----------------------------------------------
// The second read of the file whose path ends with HeldName (that of its second chunk)
// waits until HoldRelease is signalled; HoldStarted says that it has begun. Armed by
// the test before the run and read on the run's thread.
static std::atomic<int> HoldArmed(0);
static const char* HeldName = "";
static std::atomic<FsFile> HeldFile(FsNoFile);
static std::atomic<int> HeldFileReads(0);
static std::atomic<int> HoldOver(0);  // 1 once the held read has been let go
static HANDLE HoldStarted;
static HANDLE HoldRelease;
// The longest a read is held whatever the test does, so that a failed test cannot hang.
#define HoldLimit 120000

static FsFile HeldReadOpen(FsFolder folder, const char* path)
{
    FsFile file = FsSystem.ReadOpen(folder, path);
    std::string name = path;
    std::string held = HeldName;
    if (HoldArmed && file != FsNoFile && name.size() >= held.size() &&
        name.compare(name.size() - held.size(), held.size(), held) == 0) {
        HeldFileReads = 0;
        HeldFile = file;
    }
    return file;
}

static int HeldRead(FsFile file, void* buffer, uint32_t count, uint32_t* done)
{
    if (file != FsNoFile && file == HeldFile && ++HeldFileReads == 2) {
        HeldFile = FsNoFile;
        HoldArmed = 0;
        SetEvent(HoldStarted);
        WaitForSingleObject(HoldRelease, HoldLimit);
        HoldOver = 1;
    }
    return FsSystem.Read(file, buffer, count, done);
}

// A second kind of hold, for the cancel table: the first open, first read or listing
// start whose path ends with HeldCallName, held until HoldRelease or HeldCallLimit.
enum HeldCallKind { HeldNone, HeldOpen, HeldFirstRead, HeldListing, HeldIdentity };
static std::atomic<int> HeldCall(HeldNone);
static const char* HeldCallName = "";
static std::atomic<FsFile> HeldCallFile(FsNoFile);
// 1: the held identity read fails once it is let go, so that the check refuses the pair.
static std::atomic<int> HeldIdentityFails(0);
#define HeldCallLimit 5000

static bool NameEnds(const char* path, const char* end)
{
    std::string name = path, tail = end;
    return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

static void CallHold(void)
{
    SetEvent(HoldStarted);
    WaitForSingleObject(HoldRelease, HeldCallLimit);
    HoldOver = 1;
}

static FsFile CallHeldReadOpen(FsFolder folder, const char* path)
{
    int kind = HeldCall;
    if (kind == HeldOpen && NameEnds(path, HeldCallName) && HeldCall.exchange(HeldNone) == HeldOpen) CallHold();
    FsFile file = HeldReadOpen(folder, path);
    if (kind == HeldFirstRead && file != FsNoFile && NameEnds(path, HeldCallName)) HeldCallFile = file;
    return file;
}

static int CallHeldRead(FsFile file, void* buffer, uint32_t count, uint32_t* done)
{
    if (file != FsNoFile && file == HeldCallFile && HeldCall.exchange(HeldNone) == HeldFirstRead) {
        HeldCallFile = FsNoFile;
        CallHold();
    }
    return HeldRead(file, buffer, count, done);
}

static FsListing CallHeldListingStart(const char* pattern, FindRecord* record)
{
    if (HeldCall == HeldListing && NameEnds(pattern, HeldCallName) && HeldCall.exchange(HeldNone) == HeldListing)
        CallHold();
    return FsSystem.ListingStart(pattern, record);
}

static int CallHeldIdentityGet(FsFolder folder, const char* path, FileIdentity* identity)
{
    if (HeldCall == HeldIdentity && NameEnds(path, HeldCallName) && HeldCall.exchange(HeldNone) == HeldIdentity) {
        CallHold();
        if (HeldIdentityFails.exchange(0)) return 0;
    }
    return FsSystem.IdentityGet(folder, path, identity);
}

static double MillisecondsNow(void)
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * (double)count.QuadPart / (double)frequency.QuadPart;
}

// Polls every millisecond, for answers measured in milliseconds; false after the kit's
// timeout.
template <typename Condition>
static bool AnswerWait(Condition condition)
{
    double start = MillisecondsNow();
    while (!condition()) {
        if (MillisecondsNow() - start > GuiTimeout) return false;
        Sleep(1);
    }
    return true;
}

// ---- The hosted program --------------------------------------------------------------

static DWORD WINAPI ProgramRun(void* argument)
{
    (void)argument;
    return (DWORD)WinMain(GetModuleHandleA(nullptr), nullptr, (LPSTR) "", SW_SHOWNORMAL);
}

// Whether the window or any of its children still waits to be painted.
static BOOL CALLBACK PaintPendingFind(HWND child, LPARAM found)
{
    if (GetUpdateRect(child, nullptr, FALSE)) *(int*)found = 1;
    return TRUE;
}

static bool PaintPending(HWND window)
{
    int found = GetUpdateRect(window, nullptr, FALSE) ? 1 : 0;
    EnumChildWindows(window, PaintPendingFind, (LPARAM)&found);
    return found != 0;
}

class HeldReadTest : public ::testing::Test {
protected:
    TreeGuard Tree;
    std::string Source = Tree.Base + "元\\";
    std::string Target = Tree.Base + "先\\";
    char OldFolder[MAX_PATH] = "";
    GuiProgram Program;  // this process: the kit finds its windows by the process id
    HANDLE Ui = nullptr;

    void SetUp() override
    {
        HoldStarted = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HoldRelease = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        Program.ProcessId = GetCurrentProcessId();
        GetCurrentDirectoryA(sizeof OldFolder, OldFolder);
        Fs = FsSystem;
        Fs.ReadOpen = CallHeldReadOpen;
        Fs.Read = CallHeldRead;
        Fs.ListingStart = CallHeldListingStart;
        Fs.IdentityGet = CallHeldIdentityGet;
    }

    // A Config.dat in the tree's folder holding the pair, delete on, subfolders as asked,
    // the window at 40, 40; the tree's folder the current directory.
    void ConfigWrite(int searchSubfolders)
    {
        std::string image = ConfigPairImage(Source, Target, 1, searchSubfolders, 0);
        ConfigIntPut(&image, ConfigWindowXOffset, 40);
        ConfigIntPut(&image, ConfigWindowYOffset, 40);
        FileMake(Tree.Base + "Config.dat", image);
        ASSERT_TRUE(SetCurrentDirectoryA(Tree.Base.c_str()));
    }

    // Starts the program's windows on a thread of their own, presses Run in the main
    // window, given in `main`, and waits until the run is inside the held call.
    ::testing::AssertionResult RunUntilHeld(HWND* main)
    {
        Ui = CreateThread(nullptr, 0, ProgramRun, nullptr, 0, nullptr);
        if (!Ui) return ::testing::AssertionFailure() << "no thread for the windows";
        *main = MainWindowWait(&Program);
        if (!*main) return ::testing::AssertionFailure() << "no main window";
        ItemClick(*main, IDC_RUN);
        if (WaitForSingleObject(HoldStarted, GuiTimeout) != WAIT_OBJECT_0)
            return ::testing::AssertionFailure() << "the run never came to the held call";
        return ::testing::AssertionSuccess();
    }

    void TearDown() override
    {
        SetEvent(HoldRelease);
        if (Ui) {
            // A failed test may leave the program running; its thread ends with the process.
            WaitForSingleObject(Ui, 1000);
            CloseHandle(Ui);
        }
        // A worker the run let go returns into work it finishes alone, over this table.
        PoolOrphansWait();
        Fs = FsSystem;
        HoldArmed = 0;
        HeldCall = HeldNone;
        HeldIdentityFails = 0;
        HoldOver = 0;
        SetCurrentDirectoryA(OldFolder);
        CloseHandle(HoldStarted);
        CloseHandle(HoldRelease);
    }
};

TEST_F(HeldReadTest, WindowsAnswerWhileAReadIsHeldAndTheRunStopsWhenItReturns)
{
    // One pair per folder level, compared in this order. The second pair has two chunks;
    // the read of its source's second chunk is held.
    FileMake(Source + "a.txt", "alpha");
    FileMake(Target + "a.txt", "alpha");
    FolderMake(Source + "d1\\");
    FolderMake(Target + "d1\\");
    ASSERT_TRUE(BigFileMake(Source + "d1\\b.bin", 8, 1));
    ASSERT_TRUE(BigFileMake(Target + "d1\\b.bin", 8, 1));
    FileMake(Source + "d1\\d2\\c.txt", "gamma");
    FileMake(Target + "d1\\d2\\c.txt", "gamma");
    ConfigWrite(1);
    const char* holdText = getenv("TP_HELD_READ_MS");
    const double holdFor = holdText ? atof(holdText) : 0;

    // The run alone waits for the read, whatever a cancel says: the windows must answer
    // meanwhile. (With the pool a cancel does not wait; the test after this one.)
    struct AloneSet {
        int Was = RunWorkers;
        AloneSet() { RunWorkers = 0; }
        ~AloneSet() { RunWorkers = Was; }
    } alone;
    HeldName = "元\\d1\\b.bin";
    HoldArmed = 1;
    HWND main = nullptr;
    ASSERT_TRUE(RunUntilHeld(&main)) << "the file held is " << HeldName;
    const double heldAt = MillisecondsNow();
    HWND progress = ProgressWindowWait(&Program);
    ASSERT_TRUE(progress) << "no progress window";

    // The window shows what the run did before the read, from its timer.
    std::string head = SourceSearchText(Source) + TargetSearchText(Target) + PassText + "     1：削除：a.txt\r\n";
    EXPECT_TRUE(WaitFor([&] { return ItemTextGet(progress, IDC_LOG) == head; }))
        << "the log shows " << ItemTextGet(progress, IDC_LOG);
    EXPECT_TRUE(WaitFor([&] { return ItemTextGet(progress, IDC_STATUS) == " checking : d1\\b.bin"; }))
        << "the status line shows " << ItemTextGet(progress, IDC_STATUS);
    EXPECT_TRUE(WaitFor([&] { return BarPosGet(progress, IDC_FILE_BAR) == 5000; }))
        << "the per-file bar stands at " << BarPosGet(progress, IDC_FILE_BAR) << " after the first of two chunks";

    // Repaints: everything made invalid is painted again.
    double paintAt = MillisecondsNow();
    RedrawWindow(progress, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    EXPECT_TRUE(PaintPending(progress)) << "nothing to paint after the invalidation";
    EXPECT_TRUE(AnswerWait([&] { return !PaintPending(progress); })) << "the window was not painted";
    double paintMs = MillisecondsNow() - paintAt;

    // Moves: the move returns, and the window stands where it was moved to.
    RECT before;
    GetWindowRect(progress, &before);
    double moveAt = MillisecondsNow();
    ASSERT_TRUE(ThreadJoin(WindowMoveStart(progress, before.left + 37, before.top + 23, SWP_NOSIZE | SWP_NOZORDER)))
        << "the move did not return";
    double moveMs = MillisecondsNow() - moveAt;
    RECT after;
    GetWindowRect(progress, &after);
    EXPECT_EQ(before.left + 37, after.left);
    EXPECT_EQ(before.top + 23, after.top);

    // Takes a Cancel press; the run still waits for its read meanwhile.
    double pressAt = MillisecondsNow();
    ItemClick(progress, IDC_PROGRESS_BUTTON);
    EXPECT_TRUE(AnswerWait([&] { return CancelRequested == 1; })) << "the press was not taken";
    double pressMs = MillisecondsNow() - pressAt;
    EXPECT_EQ(0, HoldOver);
    EXPECT_EQ("CANCEL", ItemTextGet(progress, IDC_PROGRESS_BUTTON));
    EXPECT_EQ(head, ItemTextGet(progress, IDC_LOG));

    if (holdFor > 0) {
        double left = holdFor - (MillisecondsNow() - heldAt);
        if (left > 0) WaitForSingleObject(HoldRelease, (DWORD)left);
    }
    double releaseAt = MillisecondsNow();
    double heldMs = releaseAt - heldAt;
    SetEvent(HoldRelease);

    // The read returns; the report after its chunk is the next cancel point, and the pair
    // stays.
    ASSERT_TRUE(AnswerWait([&] { return ItemTextGet(progress, IDC_PROGRESS_BUTTON) == "OK"; }))
        << "the run did not finish; its log: " << ItemTextGet(progress, IDC_LOG);
    double stopMs = MillisecondsNow() - releaseAt;
    EXPECT_EQ(head + ReleaseText + CancelText, ItemTextGet(progress, IDC_LOG));
    EXPECT_EQ("同一ファイル：検索 元 3 － 先 3ファイル", TextGet(progress));
    EXPECT_EQ("", ItemTextGet(progress, IDC_STATUS));
    EXPECT_EQ(10000, BarPosGet(progress, IDC_TOTAL_BAR));
    EXPECT_EQ(10000, BarPosGet(progress, IDC_FILE_BAR));
    EXPECT_FALSE(PathExists(Target + "a.txt"));
    EXPECT_TRUE(PathExists(Target + "d1\\b.bin"));
    EXPECT_TRUE(PathExists(Target + "d1\\d2\\c.txt"));

    // OK gives the main window back; Exit then ends the program, once its run's thread
    // has ended.
    ASSERT_TRUE(OkPress(progress, main)) << "OK did not give the main window back";
    ItemClick(main, IDC_EXIT);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(Ui, GuiTimeout)) << "the program did not end";
    DWORD code = 1234;
    GetExitCodeThread(Ui, &code);
    EXPECT_EQ(0u, code);

    printf("held_read held_ms %.1f paint_ms %.1f move_ms %.1f press_ms %.1f stop_ms %.1f\n", heldMs, paintMs, moveMs,
           pressMs, stopMs);
}

// A cancel is answered at once whatever the disk holds: an open, a read or a listing held
// for 5 s by a worker. The log ends with the interruption and OK appears at once, and the
// program ends at once after OK and Exit, though a worker is still held.
TEST_F(HeldReadTest, ACancelIsAnsweredAtOnceWhateverTheDiskHolds)
{
    struct Case {
        const char* Name;
        HeldCallKind Kind;
        const char* Path;  // the end of the held path
    } cases[] = {
        {"open", HeldOpen, "元\\d1\\p07.txt"},
        {"read", HeldFirstRead, "元\\d1\\p07.txt"},
        {"listing", HeldListing, "元\\d1\\d2\\*.*"},
    };
    for (const Case& c : cases) {
        TreeDelete(Source);
        TreeDelete(Target);
        for (int i = 0; i < 12; ++i) {
            char name[32];
            snprintf(name, sizeof name, "p%02d.txt", i);
            FileMake(Source + "d1\\" + name, name);
            FileMake(Target + "d1\\" + name, name);
            FileMake(Source + "d1\\d2\\" + name, name);
            FileMake(Target + "d1\\d2\\" + name, name);
        }
        ConfigWrite(1);
        ResetEvent(HoldStarted);
        ResetEvent(HoldRelease);
        HoldOver = 0;
        HeldCallName = c.Path;
        HeldCall = c.Kind;

        HWND main = nullptr;
        ASSERT_TRUE(RunUntilHeld(&main)) << c.Name;
        HWND progress = ProgressWindowWait(&Program);
        ASSERT_TRUE(progress) << c.Name << ": no progress window";

        double pressAt = MillisecondsNow();
        ItemClick(progress, IDC_PROGRESS_BUTTON);
        const std::string interrupted = CancelText;
        std::string log;
        ASSERT_TRUE(AnswerWait([&] {
            if (ItemTextGet(progress, IDC_PROGRESS_BUTTON) != "OK") return false;
            log = ItemTextGet(progress, IDC_LOG);
            return log.size() >= interrupted.size() &&
                   log.compare(log.size() - interrupted.size(), interrupted.size(), interrupted) == 0;
        })) << c.Name << ": the run did not end; its log: " << ItemTextGet(progress, IDC_LOG);
        double answerMs = MillisecondsNow() - pressAt;
        EXPECT_EQ(0, HoldOver) << c.Name << ": the run waited for the held call";

        // Every file gone was logged as deleted.
        for (const char* folder : {"d1\\", "d1\\d2\\"}) {
            for (int i = 0; i < 12; ++i) {
                char name[32];
                snprintf(name, sizeof name, "p%02d.txt", i);
                if (!PathExists(Target + folder + name)) {
                    EXPECT_NE(std::string::npos, log.find(std::string("：削除：") + folder + name)) << c.Name << " " << name;
                }
            }
        }

        double okAt = MillisecondsNow();
        ASSERT_TRUE(OkPress(progress, main)) << c.Name << ": OK did not give the main window back";
        ItemClick(main, IDC_EXIT);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(Ui, GuiTimeout)) << c.Name << ": the program did not end";
        double exitMs = MillisecondsNow() - okAt;
        EXPECT_EQ(0, HoldOver) << c.Name << ": the program waited for the held call";
        CloseHandle(Ui);
        Ui = nullptr;
        printf("held_%s answer_ms %.1f exit_ms %.1f\n", c.Name, answerMs, exitMs);
        // Far within the hold: nothing waited for it.
        EXPECT_LT(answerMs, 1000.0) << c.Name;
        EXPECT_LT(exitMs, 1000.0) << c.Name;

        // The held call returns into the work given up, which ends on its own.
        SetEvent(HoldRelease);
        PoolOrphansWait();
    }
}

// The check of the folder pair reads both roots from their devices, which may sleep:
// it runs on the run's thread, and the main window answers meanwhile.
TEST_F(HeldReadTest, TheMainWindowAnswersWhileARootIsSlowToAnswer)
{
    FileMake(Source + "a.txt", "alpha");
    FileMake(Target + "a.txt", "alpha");
    ConfigWrite(0);
    ResetEvent(HoldStarted);
    ResetEvent(HoldRelease);
    HeldCallName = "先\\";
    HeldCall = HeldIdentity;

    HWND main = nullptr;
    ASSERT_TRUE(RunUntilHeld(&main)) << "the root held is the target";

    // The window answers and moves while the root is held.
    double askAt = MillisecondsNow();
    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer)) << "the window did not answer";
    double answerMs = MillisecondsNow() - askAt;
    RECT before;
    GetWindowRect(main, &before);
    ASSERT_TRUE(ThreadJoin(WindowMoveStart(main, before.left + 11, before.top + 7, SWP_NOSIZE | SWP_NOZORDER)))
        << "the move did not return";
    EXPECT_EQ(0, HoldOver) << "the root was let go before the window answered";
    EXPECT_FALSE(ProgressWindowFind(&Program)) << "the run began before its check";

    // Once the root answers, the run goes on as ever.
    SetEvent(HoldRelease);
    HWND progress = ProgressWindowWait(&Program);
    ASSERT_TRUE(progress) << "no progress window";
    ASSERT_TRUE(RunEndWait(progress))
        << "the run did not finish; its log: " << ItemTextGet(progress, IDC_LOG);
    EXPECT_NE(std::string::npos, ItemTextGet(progress, IDC_LOG).find("     1：削除：a.txt\r\n"));
    ASSERT_TRUE(OkPress(progress, main));
    ItemClick(main, IDC_EXIT);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(Ui, GuiTimeout)) << "the program did not end";
    printf("held_root answer_ms %.1f\n", answerMs);
}

// ---- Clicks while the pair is checked ------------------------------------------------
// What the main window shows is what the settings hold, what Config.dat holds and what
// the next run uses, whenever a click comes: during the check of a pressed Run (which
// reads the roots' devices and may take seconds) every control but Exit is locked and a
// click takes effect nowhere, while Exit and a close request end the program at once;
// right after the message that refuses a pair, a click takes effect everywhere.
enum ClickKind { ClickOption, ClickSlot, ClickFolder, ClickClear, ClickRun, ClickExit, ClickClose };
struct ClickCase {
    ClickKind Kind;
    int Id;
};

class CheckClickTest : public HeldReadTest {
protected:
    // Slot k holds the pair 元k, 先k with one twin, a.txt; slot 0's pair also has the
    // twin sub\b.txt and the empty target folder e\. The options: delete on, the rest off.
    std::string SlotSource(int k) { return Tree.Base + "元" + std::to_string(k) + "\\"; }
    std::string SlotTarget(int k) { return Tree.Base + "先" + std::to_string(k) + "\\"; }
    std::string Start;  // the Config.dat the program starts with

    // The slots' files, as at the start.
    void TreeMake()
    {
        for (int k = 0; k < SlotCount; ++k) {
            FileMake(SlotSource(k) + "a.txt", "a");
            FileMake(SlotTarget(k) + "a.txt", "a");
        }
        FileMake(SlotSource(0) + "sub\\b.txt", "b");
        FileMake(SlotTarget(0) + "sub\\b.txt", "b");
        FolderMake(SlotTarget(0) + "e\\");
    }

    // The program's Config.dat, as at the start; the tree's folder the current directory.
    void ConfigMake()
    {
        std::string image = ConfigPairImage(SlotSource(0), SlotTarget(0), 1, 0, 0);
        for (int k = 1; k < SlotCount; ++k) {
            ConfigTextPut(&image, ConfigSourceOffset + k * PathSize, SlotSource(k));
            ConfigTextPut(&image, ConfigTargetOffset + k * PathSize, SlotTarget(k));
        }
        ConfigIntPut(&image, ConfigWindowXOffset, 40);
        ConfigIntPut(&image, ConfigWindowYOffset, 40);
        Start = image;
        FileMake(Tree.Base + "Config.dat", image);
        ASSERT_TRUE(SetCurrentDirectoryA(Tree.Base.c_str()));
    }

    std::string SettingsImage() { return std::string((const char*)&Settings, ConfigFileSize); }

    // The window, the settings in memory and Config.dat all hold `expected`.
    ::testing::AssertionResult AllAgree(HWND main, const std::string& expected)
    {
        std::string settings = SettingsImage();
        if (settings != expected) return ::testing::AssertionFailure() << "the settings: " << ConfigDiff(expected, settings);
        std::string file = FileContent(Tree.Base + "Config.dat");
        if (file != expected) return ::testing::AssertionFailure() << "Config.dat: " << ConfigDiff(expected, file);
        const int options[] = {IDC_DELETE_FILES, IDC_SEARCH_SUBFOLDERS, IDC_DELETE_EMPTY};
        const int offsets[] = {ConfigDeleteFilesOffset, ConfigSearchSubfoldersOffset, ConfigDeleteEmptyOffset};
        for (int i = 0; i < 3; ++i) {
            int shown = ItemCheckGet(main, options[i]) == BST_CHECKED;
            if (shown != (ConfigIntGet(expected, offsets[i]) != 0))
                return ::testing::AssertionFailure() << "box " << options[i] << " shows " << shown;
        }
        int slot = ConfigIntGet(expected, ConfigSlotOffset);
        for (int k = 0; k < SlotCount; ++k) {
            if ((ItemCheckGet(main, IDC_SLOT0 + k) == BST_CHECKED) != (k == slot))
                return ::testing::AssertionFailure() << "slot " << k << " shows " << ItemCheckGet(main, IDC_SLOT0 + k);
        }
        bool set = expected[ConfigSourceOffset + slot * PathSize] != 0;
        std::string source = set ? SlotSource(slot) : SourcePrompt, target = set ? SlotTarget(slot) : TargetPrompt;
        if (ItemTextGet(main, IDC_SOURCE_BUTTON) != source || ItemTextGet(main, IDC_TARGET_BUTTON) != target)
            return ::testing::AssertionFailure() << "the folder buttons show " << ItemTextGet(main, IDC_SOURCE_BUTTON)
                                                 << " and " << ItemTextGet(main, IDC_TARGET_BUTTON);
        return ::testing::AssertionSuccess();
    }

    // A run pressed now uses what `expected` holds: its slot's pair, deleting as its
    // options say, or the refusal of an unset pair.
    ::testing::AssertionResult NextRunUses(HWND main, const std::string& expected)
    {
        TreeMake();
        SendClick(main, IDC_RUN);
        int slot = ConfigIntGet(expected, ConfigSlotOffset);
        if (!expected[ConfigSourceOffset + slot * PathSize]) {
            std::string caption, text;
            if (!MessageBoxTake(&Program, &caption, &text)) return ::testing::AssertionFailure() << "no refusal";
            if (text != "検索対象が未設定です！") return ::testing::AssertionFailure() << "the refusal " << text;
            return ::testing::AssertionSuccess();
        }
        HWND progress = ProgressWindowWait(&Program);
        if (!progress || !RunEndWait(progress)) return ::testing::AssertionFailure() << "the run did not end";
        int deletes = ConfigIntGet(expected, ConfigDeleteFilesOffset);
        int recurse = ConfigIntGet(expected, ConfigSearchSubfoldersOffset);
        int empties = ConfigIntGet(expected, ConfigDeleteEmptyOffset);
        for (int k = 0; k < SlotCount; ++k)
            if (PathExists(SlotTarget(k) + "a.txt") == (k == slot && deletes))
                return ::testing::AssertionFailure() << "先" << k << "\\a.txt, slot " << slot << ", delete " << deletes;
        if (PathExists(SlotTarget(0) + "sub\\b.txt") == (slot == 0 && deletes && recurse))
            return ::testing::AssertionFailure() << "sub\\b.txt, subfolders " << recurse;
        if (PathExists(SlotTarget(0) + "e\\") == (slot == 0 && empties != 0))
            return ::testing::AssertionFailure() << "e\\, empty folders " << empties;
        if (!OkPress(progress, main)) return ::testing::AssertionFailure() << "OK did not give the window back";
        return ::testing::AssertionSuccess();
    }

    // A click that the window has served once this returns: sent, not posted.
    void SendClick(HWND main, int id)
    {
        DWORD_PTR result = 0;
        EXPECT_TRUE(SendMessageTimeoutW(GetDlgItem(main, id), BM_CLICK, 0, 0, SMTO_NORMAL, GuiTimeout, &result))
            << "the click on " << id << " was not served";
    }

    // Starts the program and presses Run, its check held in the target root's identity,
    // to fail once let go when `refuse`.
    ::testing::AssertionResult CheckHeld(HWND* main, int refuse)
    {
        ResetEvent(HoldStarted);
        ResetEvent(HoldRelease);
        HoldOver = 0;
        HeldCallName = "先0\\";
        HeldIdentityFails = refuse;
        HeldCall = HeldIdentity;
        return RunUntilHeld(main);
    }

    // Waits for the program's end, its exit code 0, and for the check it may have left.
    ::testing::AssertionResult ProgramEnded(int hold)
    {
        if (WaitForSingleObject(Ui, GuiTimeout) != WAIT_OBJECT_0) return ::testing::AssertionFailure() << "no end";
        if (hold && HoldOver) return ::testing::AssertionFailure() << "the end waited for the check";
        DWORD code = 1234;
        GetExitCodeThread(Ui, &code);
        CloseHandle(Ui);
        Ui = nullptr;
        SetEvent(HoldRelease);
        RunThreadJoin();
        if (code != 0) return ::testing::AssertionFailure() << "exit code " << code;
        return ::testing::AssertionSuccess();
    }

    // Each click twice: during the check, then right after the refusal of the pair.
    void ClicksRun(const ClickCase* cases, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            const ClickCase& c = cases[i];
            SCOPED_TRACE("control " + std::to_string(c.Id) + " kind " + std::to_string(c.Kind));
            TreeMake();
            ConfigMake();
            HWND main = nullptr;
            const bool ends = c.Kind == ClickExit || c.Kind == ClickClose;

            // During the check: nowhere, or the end of the program at once, and then no run
            // though the pair passes.
            ASSERT_TRUE(CheckHeld(&main, !ends));
            if (c.Kind == ClickClose) {
                DWORD_PTR result = 0;
                EXPECT_TRUE(SendMessageTimeoutW(main, WM_SYSCOMMAND, SC_CLOSE, 0, SMTO_NORMAL, GuiTimeout, &result));
            } else {
                SendClick(main, c.Id);
            }
            if (ends) {
                ASSERT_TRUE(ProgramEnded(1));
                EXPECT_EQ(Start, FileContent(Tree.Base + "Config.dat"));
                EXPECT_TRUE(PathExists(SlotTarget(0) + "a.txt")) << "a run began without its window";
                EXPECT_FALSE(MessageBoxFind(&Program)) << "a message without its window";
                ConfigMake();
                ASSERT_TRUE(CheckHeld(&main, 1));
            } else {
                EXPECT_FALSE(BrowserFind(&Program)) << "a folder browser opened";
                EXPECT_TRUE(AllAgree(main, Start));
            }

            // Right after the refusal's message: everywhere.
            SetEvent(HoldRelease);
            std::string caption, text;
            ASSERT_TRUE(MessageBoxTake(&Program, &caption, &text)) << "no refusal";
            EXPECT_EQ(0u, text.find("検索対象のフォルダを識別できません！")) << text;
            std::string expected = Start;
            switch (c.Kind) {
            case ClickOption: {
                int offset = c.Id == IDC_DELETE_FILES        ? ConfigDeleteFilesOffset
                             : c.Id == IDC_SEARCH_SUBFOLDERS ? ConfigSearchSubfoldersOffset
                                                             : ConfigDeleteEmptyOffset;
                ConfigIntPut(&expected, offset, !ConfigIntGet(expected, offset));
                SendClick(main, c.Id);
                break;
            }
            case ClickSlot:
                ConfigIntPut(&expected, ConfigSlotOffset, c.Id - IDC_SLOT0);
                SendClick(main, c.Id);
                break;
            case ClickClear:
                expected.replace(ConfigSourceOffset, PathSize, PathSize, '\0');
                expected.replace(ConfigTargetOffset, PathSize, PathSize, '\0');
                SendClick(main, c.Id);
                break;
            case ClickFolder: {
                ItemClick(main, c.Id);
                HWND browser = BrowserWait(&Program);
                ASSERT_TRUE(browser) << "the folder button did not open the browser";
                ItemClick(browser, IDCANCEL);
                ASSERT_TRUE(WaitFor([&] { return !IsWindow(browser); }));
                break;
            }
            case ClickRun:
                break;  // the next run below is its press
            case ClickExit:
            case ClickClose:
                if (c.Kind == ClickClose) PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
                else ItemClick(main, c.Id);
                ASSERT_TRUE(ProgramEnded(0));
                continue;
            }
            EXPECT_TRUE(AllAgree(main, expected));
            EXPECT_TRUE(NextRunUses(main, expected));
            EXPECT_TRUE(AllAgree(main, expected));
            ItemClick(main, IDC_EXIT);
            ASSERT_TRUE(ProgramEnded(0));
        }
    }
};

TEST_F(CheckClickTest, OptionsFoldersAndButtonsDuringTheCheckAndAfterItsRefusal)
{
    const ClickCase cases[] = {
        {ClickOption, IDC_DELETE_FILES}, {ClickOption, IDC_SEARCH_SUBFOLDERS}, {ClickOption, IDC_DELETE_EMPTY},
        {ClickFolder, IDC_SOURCE_BUTTON}, {ClickFolder, IDC_TARGET_BUTTON}, {ClickClear, IDC_CLEAR_SLOT},
        {ClickRun, IDC_RUN},           {ClickExit, IDC_EXIT},           {ClickClose, 0},
    };
    ClicksRun(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(CheckClickTest, EverySlotDuringTheCheckAndAfterItsRefusal)
{
    ClickCase cases[SlotCount];
    for (int k = 0; k < SlotCount; ++k) cases[k] = {ClickSlot, IDC_SLOT0 + k};
    ClicksRun(cases, SlotCount);
}

// A folder stored without its final backslash (a hand-edited Config.dat) runs as the
// folder it names, whose code page 932 form may end with the byte 0x5C of a trail byte;
// its stored bytes stay as they were read, through the start's save and the run.
TEST_F(CheckClickTest, AFolderStoredWithoutItsBackslashRunsAndStaysAsStored)
{
    const std::string source = Tree.Base + "元ソ", target = Tree.Base + "先表";
    FileMake(source + "\\a.txt", "a");
    FileMake(target + "\\a.txt", "a");
    FileMake(Tree.Base + "元ソa.txt", "a");  // beside the root: what a walk of "元ソ" + name would reach
    std::string image = ConfigPairImage(source, target, 1, 0, 0);
    ConfigIntPut(&image, ConfigWindowXOffset, 40);
    ConfigIntPut(&image, ConfigWindowYOffset, 40);
    FileMake(Tree.Base + "Config.dat", image);
    ASSERT_TRUE(SetCurrentDirectoryA(Tree.Base.c_str()));

    Ui = CreateThread(nullptr, 0, ProgramRun, nullptr, 0, nullptr);
    ASSERT_TRUE(Ui);
    HWND main = MainWindowWait(&Program);
    ASSERT_TRUE(main);
    EXPECT_EQ(source, ItemTextGet(main, IDC_SOURCE_BUTTON));
    EXPECT_EQ(target, ItemTextGet(main, IDC_TARGET_BUTTON));
    SendClick(main, IDC_RUN);
    HWND progress = ProgressWindowWait(&Program);
    ASSERT_TRUE(progress) << "no run";
    ASSERT_TRUE(RunEndWait(progress));
    std::string log = ItemTextGet(progress, IDC_LOG);
    EXPECT_EQ(0u, log.find(SourceSearchText(source + "\\") + TargetSearchText(target + "\\"))) << log;
    EXPECT_FALSE(PathExists(target + "\\a.txt"));
    EXPECT_EQ("a", FileContent(Tree.Base + "元ソa.txt"));
    ASSERT_TRUE(OkPress(progress, main));
    EXPECT_EQ(image, SettingsImage());
    EXPECT_EQ(image, FileContent(Tree.Base + "Config.dat"));
    ItemClick(main, IDC_EXIT);
    EXPECT_TRUE(ProgramEnded(0));
}
