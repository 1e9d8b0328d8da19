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

#include "../../../feedback/feedback.h"
#include "../../../platform/fs.h"
#include "../../../ui/resources/resource.h"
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

static FsFile HeldReadOpen(const char* path)
{
    FsFile file = FsSystem.ReadOpen(path);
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
        Fs.ReadOpen = HeldReadOpen;
        Fs.Read = HeldRead;
    }

    void TearDown() override
    {
        SetEvent(HoldRelease);
        if (Ui) {
            // A failed test may leave the program running; its thread ends with the process.
            WaitForSingleObject(Ui, 1000);
            CloseHandle(Ui);
        }
        Fs = FsSystem;
        HoldArmed = 0;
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
    std::string image = ConfigImage();
    ConfigTextPut(&image, ConfigSourceOffset, Source);
    ConfigTextPut(&image, ConfigTargetOffset, Target);
    ConfigIntPut(&image, ConfigDeleteFilesOffset, 1);
    ConfigIntPut(&image, ConfigSearchSubfoldersOffset, 1);
    ConfigIntPut(&image, ConfigWindowXOffset, 40);
    ConfigIntPut(&image, ConfigWindowYOffset, 40);
    FileMake(Tree.Base + "Config.dat", image);
    ASSERT_TRUE(SetCurrentDirectoryA(Tree.Base.c_str()));
    const char* holdText = getenv("TP_HELD_READ_MS");
    const double holdFor = holdText ? atof(holdText) : 0;

    HeldName = "元\\d1\\b.bin";
    HoldArmed = 1;
    Ui = CreateThread(nullptr, 0, ProgramRun, nullptr, 0, nullptr);
    ASSERT_TRUE(Ui);
    HWND main = MainWindowWait(&Program);
    ASSERT_TRUE(main) << "no main window";
    ItemClick(main, IDC_RUN);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(HoldStarted, GuiTimeout)) << "the run never read the held file";
    const double heldAt = MillisecondsNow();
    HWND progress = ProgressWindowWait(&Program);
    ASSERT_TRUE(progress) << "no progress window";

    // The window shows what the run did before the read, from its timer.
    std::string head = "■検索元の検索を開始します\r\n" + Source + "\r\n" + "■検索先の検索を開始します\r\n" + Target +
                       "\r\n" + "■ファイルの比較及び削除を開始します\r\n" + "     1：削除：a.txt\r\n";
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
    EXPECT_EQ(head + "■使用したメモリーを解放します。\r\n" + "■処理が中断されました\r\n", ItemTextGet(progress, IDC_LOG));
    EXPECT_EQ("同一ファイル：検索 元 3 － 先 3ファイル", TextGet(progress));
    EXPECT_EQ("", ItemTextGet(progress, IDC_STATUS));
    EXPECT_EQ(10000, BarPosGet(progress, IDC_TOTAL_BAR));
    EXPECT_EQ(10000, BarPosGet(progress, IDC_FILE_BAR));
    EXPECT_FALSE(PathExists(Target + "a.txt"));
    EXPECT_TRUE(PathExists(Target + "d1\\b.bin"));
    EXPECT_TRUE(PathExists(Target + "d1\\d2\\c.txt"));

    // OK gives the main window back; Exit then ends the program, once its run's thread
    // has ended.
    ItemClick(progress, IDC_PROGRESS_BUTTON);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(progress) && ItemEnabled(main, IDC_CLEAR_SLOT); }))
        << "OK did not give the main window back";
    ItemClick(main, IDC_EXIT);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(Ui, GuiTimeout)) << "the program did not end";
    DWORD code = 1234;
    GetExitCodeThread(Ui, &code);
    EXPECT_EQ(0u, code);

    printf("held_read held_ms %.1f paint_ms %.1f move_ms %.1f press_ms %.1f stop_ms %.1f\n", heldMs, paintMs, moveMs,
           pressMs, stopMs);
}
