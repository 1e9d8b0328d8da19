// What a run shows outside its window, through the real program: the system kept awake
// from the run's start to its end, and the overall bar on the taskbar button, paused
// while a message waits. The program's calls are watched as its debugger sees them
// reach the system (the kit's call watches); the windows are read as in every test.
#include <gtest/gtest.h>

#include <shobjidl.h>

#include "../runlog.h"
#include "../testtree.h"
#include "guikit.h"
#include "programopen.h"

// Places of ITaskbarList3's methods in its table: IUnknown's three, ITaskbarList's
// five, ITaskbarList2's one, then these.
#define SetProgressValueSlot 9
#define SetProgressStateSlot 10

// The calls as the tests compare them: "awake <flags>", "state <flags>" in hexadecimal,
// and "bar <value>/<total>"; a taskbar call for another window than `main` says so.
static std::string CallText(const CallSeen& call, HWND main)
{
    char text[96];
    HWND window = (HWND)(uintptr_t)call.Args[1];
    const char* other = window == main ? "" : " (not the main window)";
    if (call.Name == "awake") snprintf(text, sizeof text, "awake %lx", (unsigned long)call.Args[0]);
    else if (call.Name == "state") snprintf(text, sizeof text, "state %lx%s", (unsigned long)call.Args[2], other);
    else if (call.Args[3] || call.Args[5]) snprintf(text, sizeof text, "bar beyond 32 bits%s", other);
    else snprintf(text, sizeof text, "bar %lu/%lu%s", (unsigned long)call.Args[2], (unsigned long)call.Args[4], other);
    return text;
}

// What a run shows in its progress window, all of it.
static std::string WindowShown(HWND progress)
{
    return "title " + TextGet(progress) + "\nlog " + ItemTextGet(progress, IDC_LOG) + "\nstatus " +
           ItemTextGet(progress, IDC_STATUS) + "\nbars " + std::to_string(BarPosGet(progress, IDC_TOTAL_BAR)) + " " +
           std::to_string(BarPosGet(progress, IDC_FILE_BAR)) + "\nbutton " +
           ItemTextGet(progress, IDC_PROGRESS_BUTTON) + "\n";
}

static const std::string AwakeHeld = "awake 80000001";  // ES_CONTINUOUS | ES_SYSTEM_REQUIRED
static const std::string AwakeLetGo = "awake 80000000"; // ES_CONTINUOUS
static const std::string Paused = "state 8";            // TBPF_PAUSED
static const std::string Resumed = "state 2";           // TBPF_NORMAL
static const std::string NoProgress = "state 0";        // TBPF_NOPROGRESS

class RunMarksTest : public ProgramTest {
protected:
    std::string Source = Tree.Base + "元\\";
    std::string Target = Tree.Base + "先\\";

    // Starts the program over the pair, with the system's taskbar list or without it
    // (its DLL left out, so that the program's CoCreateInstance fails; the choice is
    // undone once the program has ended), its calls to SetThreadExecutionState and to
    // the list's two progress methods watched.
    void Start(const std::string& image, bool taskbar)
    {
        ASSERT_TRUE(CallWatchAdd(&Program, "awake",
                                 (const void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
                                                             "SetThreadExecutionState")));
        ITaskbarList3* list = nullptr;
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                               (void**)&list)));
        void** methods = *(void***)list;
        ASSERT_TRUE(CallWatchAdd(&Program, "bar", methods[SetProgressValueSlot]));
        ASSERT_TRUE(CallWatchAdd(&Program, "state", methods[SetProgressStateSlot]));
        list->Release();

        // Wine's DLL choices for the program alone: its taskbar list's DLL left out.
        if (!taskbar) {
            HKEY key = nullptr;
            DWORD made = 0;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, ProgramKey, 0, nullptr, 0, KEY_READ, nullptr,
                                                     &key, &made));
            RegCloseKey(key);
            ProgramKeyMade = made == REG_CREATED_NEW_KEY;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, OverridesKey, 0, nullptr, 0, KEY_SET_VALUE,
                                                     nullptr, &key, nullptr));
            RegSetValueExW(key, L"explorerframe", 0, REG_SZ, (const BYTE*)L"", sizeof(wchar_t));
            RegCloseKey(key);
            OverridesSet = true;
        }
        ASSERT_TRUE(ProgramOpen(&Program, Tree.Base, image, &Main));
        EXPECT_EQ(CallWatchTrouble(&Program), "");
    }

    // The calls so far but the bar's values; `bars` gets those.
    std::vector<std::string> MarksGet(std::vector<std::string>* bars = nullptr)
    {
        std::vector<std::string> marks;
        for (const CallSeen& call : CallsGet(&Program)) {
            std::string text = CallText(call, Main);
            if (text.compare(0, 4, "bar ") != 0) marks.push_back(text);
            else if (bars) bars->push_back(text);
        }
        return marks;
    }

    // The key of the program's own DLL choices under Wine, set while it is made.
    static constexpr const wchar_t* ProgramKey = L"Software\\Wine\\AppDefaults\\TwinPurger.exe";
    static constexpr const wchar_t* OverridesKey = L"Software\\Wine\\AppDefaults\\TwinPurger.exe\\DllOverrides";
    bool OverridesSet = false;
    bool ProgramKeyMade = false;

    // The prefix's registry as it was.
    void OverridesRemove()
    {
        if (OverridesSet) RegDeleteKeyW(HKEY_CURRENT_USER, OverridesKey);
        if (OverridesSet && ProgramKeyMade) RegDeleteKeyW(HKEY_CURRENT_USER, ProgramKey);
        OverridesSet = ProgramKeyMade = false;
    }

    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }

    void TearDown() override
    {
        ProgramTest::TearDown();
        OverridesRemove();
        CoUninitialize();
    }
};

TEST_F(RunMarksTest, ARunKeepsTheSystemAwakeAndShowsItsBarOnTheTaskbarButtonUntilItsEnd)
{
    for (const char* name : {"a.txt", "sub\\b.txt"}) {
        FileMake(Source + name, std::string("same ") + name);
        FileMake(Target + name, std::string("same ") + name);
    }
    Start(ConfigPairImage(Source, Target, 0, 1, 0), true);
    EXPECT_EQ(CallsGet(&Program).size(), 0u) << "calls before the run";

    ItemClick(Main, IDC_RUN);
    HWND progress = ProgressWindowWait(&Program);
    ASSERT_TRUE(progress);
    ASSERT_TRUE(RunEndWait(progress)) << ItemTextGet(progress, IDC_LOG);
    // Seen together with the button's OK: the end's calls come before it.
    std::vector<std::string> bars;
    EXPECT_EQ(MarksGet(&bars), (std::vector<std::string>{AwakeHeld, NoProgress, AwakeLetGo}));
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(bars.front(), "bar 0/10000");
    EXPECT_EQ(bars.back(), "bar " + std::to_string(BarPosGet(progress, IDC_TOTAL_BAR)) + "/10000");
    EXPECT_EQ(bars.back(), "bar 10000/10000");

    size_t calls = CallsGet(&Program).size();
    ASSERT_TRUE(OkPress(progress, Main));
    EXPECT_TRUE(ProgramExit(&Program, Main));
    EXPECT_EQ(CallsGet(&Program).size(), calls) << "calls after the run's end";
}

// The middle of three identical pairs is held open without sharing: its comparison
// fails with a message that waits for the test, which presses Cancel behind it. With
// the taskbar list and without it the windows show the same, and the system is kept
// awake the same.
TEST_F(RunMarksTest, AMessagePausesTheButtonsBarACancelledRunLetsGoAndWithoutTheListOnlyTheButtonDiffers)
{
    const char* names[] = {"a.txt", "d1\\b.txt", "d1\\d2\\c.txt"};
    const struct {
        bool Taskbar;
        std::vector<std::string> AtMessage;
        std::vector<std::string> AtEnd;
    } cases[] = {
        {true, {AwakeHeld, Paused}, {AwakeHeld, Paused, Resumed, NoProgress, AwakeLetGo}},
        {false, {AwakeHeld}, {AwakeHeld, AwakeLetGo}},
    };
    std::string shownAtMessage[2], shownAtEnd[2];
    for (int i = 0; i < 2; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.Taskbar ? "with the taskbar list" : "without it");
        TreeDelete(Source);
        TreeDelete(Target);
        for (const char* name : names) {
            FileMake(Source + name, std::string("content of ") + name);
            FileMake(Target + name, std::string("content of ") + name);
        }
        HANDLE held = CreateFileW(WideFromUtf8(Target + names[1]).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
        Start(ConfigPairImage(Source, Target, 1, 1, 0), c.Taskbar);

        ItemClick(Main, IDC_RUN);
        HWND progress = ProgressWindowWait(&Program);
        HWND box = MessageBoxWait(&Program);
        ASSERT_TRUE(progress && box);
        EXPECT_EQ(MarksGet(), c.AtMessage);
        shownAtMessage[i] = WindowShown(progress);

        ItemClick(progress, IDC_PROGRESS_BUTTON);
        ASSERT_TRUE(MessageBoxAnswer(box));
        ASSERT_TRUE(RunEndWait(progress)) << ItemTextGet(progress, IDC_LOG);
        CloseHandle(held);
        std::vector<std::string> bars;
        EXPECT_EQ(MarksGet(&bars), c.AtEnd);
        if (c.Taskbar) {
            ASSERT_FALSE(bars.empty());
            EXPECT_EQ(bars.back(), "bar " + std::to_string(BarPosGet(progress, IDC_TOTAL_BAR)) + "/10000");
        } else {
            EXPECT_TRUE(bars.empty());
        }
        shownAtEnd[i] = WindowShown(progress);
        std::string log = ItemTextGet(progress, IDC_LOG);
        ASSERT_GE(log.size(), strlen(CancelText));
        EXPECT_EQ(log.substr(log.size() - strlen(CancelText)), CancelText);
        ASSERT_TRUE(OkPress(progress, Main));
        EXPECT_TRUE(ProgramExit(&Program, Main));
        ProgramEnd(&Program);
        OverridesRemove();
        Program = GuiProgram();
    }
    EXPECT_EQ(shownAtMessage[0], shownAtMessage[1]);
    EXPECT_EQ(shownAtEnd[0], shownAtEnd[1]);
}

TEST_F(RunMarksTest, ARefusedPairKeepsNothingAndShowsNothing)
{
    FolderMake(Source);
    Start(ConfigPairImage(Source, "", 1, 1, 0), true);
    ItemClick(Main, IDC_RUN);
    std::string caption, text;
    ASSERT_TRUE(MessageBoxTake(&Program, &caption, &text));
    EXPECT_EQ(text, "検索対象が未設定です！");
    EXPECT_TRUE(ProgramExit(&Program, Main));
    EXPECT_EQ(MarksGet(), std::vector<std::string>{});
    EXPECT_EQ(CallsGet(&Program).size(), 0u);
}
