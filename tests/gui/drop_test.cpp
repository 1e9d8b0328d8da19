// Files dropped on the main window through the real program: which side of the slot a
// drop on each folder button and each group box sets, drops elsewhere, and what is
// refused (folders the cell cannot hold, files, several items), in the button caption,
// Config.dat and the messages; and drops while a run or a modal window keeps commands
// out.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>

#include "../testtree.h"
#include "../../ui/resources/resource.h"
#include "deepfolders.h"
#include "guikit.h"
#include "programopen.h"

// The UTF-8 form of an ANSI text.
static std::string Utf8FromAnsi(const std::string& ansi)
{
    int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), (int)ansi.size(), nullptr, 0);
    std::wstring wide(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), (int)ansi.size(), &wide[0], n);
    return Utf8FromWide(wide);
}

static std::string Repeat(const std::string& text, int count)
{
    std::string repeated;
    for (int i = 0; i < count; ++i) repeated += text;
    return repeated;
}

// The current slot, with a folder pair in its neighbours that no drop may change.
static const int Slot = 3;

// The texts of the template's two group boxes, which the folder buttons never show.
static const char* const SourceGroupText = "比較元フォルダ";
static const char* const TargetGroupText = "比較先フォルダ　（ファイル削除対象）";

struct ChildByText {
    std::string Text;
    HWND Found;
};

static BOOL CALLBACK GroupBoxCollect(HWND child, LPARAM parameter)
{
    ChildByText* search = (ChildByText*)parameter;
    if ((GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX && TextGet(child) == search->Text) {
        search->Found = child;
        return FALSE;
    }
    return TRUE;
}

class DropTest : public ProgramTest {
protected:
    std::string Image = ConfigImage();
    std::string Trace;
    DeepFolders Deep;  // goes before the tree

    // Starts the program over Image and waits for its main window.
    void Start()
    {
        ConfigIntPut(&Image, ConfigSlotOffset, Slot);
        for (int slot : {Slot - 1, Slot + 1}) {
            ConfigTextPut(&Image, ConfigSourceOffset + PathSize * slot, "C:\\neighbour\\");
            ConfigTextPut(&Image, ConfigTargetOffset + PathSize * slot, "D:\\neighbour\\");
        }
        ASSERT_TRUE(ProgramOpen(&Program, Tree.Base, Image, &Main));
    }

    RECT ClientRect(HWND control)
    {
        RECT rect = {0, 0, 0, 0};
        GetWindowRect(control, &rect);
        MapWindowPoints(nullptr, Main, (POINT*)&rect, 2);
        return rect;
    }

    HWND GroupBox(const char* text)
    {
        ChildByText search = {text, nullptr};
        EnumChildWindows(Main, GroupBoxCollect, (LPARAM)&search);
        return search.Found;
    }

    static POINT Centre(const RECT& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

    // A point of the group box `text` beside its folder button `id`, on no button.
    POINT GroupPoint(const char* text, int id)
    {
        RECT group = ClientRect(GroupBox(text)), button = ClientRect(GetDlgItem(Main, id));
        POINT at = {(group.left + button.left) / 2, Centre(button).y};
        EXPECT_TRUE(PtInRect(&group, at) && !PtInRect(&button, at)) << text;
        return at;
    }

    // A click on the delete option, which saves: once it is seen, the program has
    // handled every message posted before it.
    ::testing::AssertionResult Settle()
    {
        int checked = ItemCheckGet(Main, IDC_DELETE_FILES) == BST_CHECKED;
        ItemClick(Main, IDC_DELETE_FILES);
        if (!WaitFor([&] { return ItemCheckGet(Main, IDC_DELETE_FILES) == (checked ? BST_UNCHECKED : BST_CHECKED); }))
            return ::testing::AssertionFailure() << "the option click was not handled";
        ConfigIntPut(&Image, ConfigDeleteFilesOffset, checked ^ 1);
        return ::testing::AssertionSuccess();
    }

    // Answers the message `text` of caption "■FilePathSelect", expected when `text` is
    // not empty, and fails on any other; the trace gets it.
    ::testing::AssertionResult MessageAnswer(const std::string& text)
    {
        HWND box = text.empty() ? MessageBoxFind(&Program) : MessageBoxWait(&Program);
        if (!box) {
            if (text.empty()) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "no message";
        }
        std::string caption, shown;
        MessageBoxRead(box, &caption, &shown);
        MessageBoxAnswer(box);
        if (text.empty()) return ::testing::AssertionFailure() << "a message: " << caption << ": " << shown;
        // The trace reaches the test in the ANSI code page, with its look-alikes.
        Trace += Utf8FromAnsi(AnsiFromUtf8("■FilePathSelect : " + text + "\n"));
        if (caption != "■FilePathSelect" || shown != text)
            return ::testing::AssertionFailure() << "the message reads " << caption << ": " << shown;
        return ::testing::AssertionSuccess();
    }

    // The two captions and Config.dat against Image, and the trace against Trace.
    void StateCheck()
    {
        const char* source = Image.c_str() + ConfigSourceOffset + PathSize * Slot;
        const char* target = Image.c_str() + ConfigTargetOffset + PathSize * Slot;
        auto shown = [](const char* cell, const char* prompt) {
            std::string ansi(cell, strnlen(cell, PathSize));
            return ansi.empty() ? std::string(prompt) : Utf8FromAnsi(ansi);
        };
        EXPECT_EQ(ItemTextGet(Main, IDC_SOURCE_BUTTON), shown(source, SourcePrompt));
        EXPECT_EQ(ItemTextGet(Main, IDC_TARGET_BUTTON), shown(target, TargetPrompt));
        EXPECT_EQ(ConfigDiff(Image, ConfigRead(&Program)), "");
        EXPECT_EQ(TraceGet(&Program), Trace);
    }
};

// Where a drop lands.
enum DropPlace { SourceButton, SourceGroup, TargetButton, TargetGroup, RunButton, BetweenGroups, SettingsGroup, Frame };

TEST_F(DropTest, EachDropSetsItsSideByThePickersRulesOrIsRefusedOrIgnored)
{
    const std::string& base = Tree.Base;
    for (const char* name : {"元", "先", "ソ表", "data", "café", "second"}) FolderMake(base + name + "\\");
    FileMake(base + "file.txt", "not a folder");
    FileMake(base + "other.txt", "not a folder either");
    // Folders of 258 and 259 bytes in code page 932, in which 表 takes two.
    const std::string parent = base + Repeat("表", std::min(80, (200 - (int)base.size()) / 2));
    FolderMake(parent + "\\");
    std::string deep[2];
    for (int length : {258, 259}) {
        const int childBytes = length - (int)AnsiFromUtf8(parent).size() - 1;
        deep[length - 258] = parent + "\\" + std::string(childBytes % 2, 'a') + Repeat("表", childBytes / 2);
        ASSERT_EQ((int)AnsiFromUtf8(deep[length - 258]).size(), length);
        ASSERT_TRUE(Deep.Make(deep[length - 258]));
    }
    ConfigTextPut(&Image, ConfigSourceOffset + PathSize * Slot, base + "data\\");
    Start();

    const std::string notFolder = "フォルダではありません。\n";
    const std::string notHeld = "フォルダのパスに、設定ファイルに保存できない文字が含まれています。\n";
    const std::string tooLong = "フォルダのパスが長すぎます。\n";
    const struct {
        DropPlace Place;
        std::vector<std::string> Items;
        int Offset;           // the cell that changes, or -1
        std::string Cell;     // what it holds then
        std::string Message;  // the message shown, or ""
    } drops[] = {
        {SourceButton, {base + "元"}, ConfigSourceOffset, base + "元\\", ""},
        {TargetGroup, {base + "先"}, ConfigTargetOffset, base + "先\\", ""},
        // A trailing backslash stays one, one ending in the byte of a backslash is kept.
        {SourceGroup, {base + "ソ表\\"}, ConfigSourceOffset, base + "ソ表\\", ""},
        {TargetButton, {"C:\\"}, ConfigTargetOffset, "C:\\", ""},
        {RunButton, {base + "data"}, -1, "", ""},
        {BetweenGroups, {base + "data"}, -1, "", ""},
        {SettingsGroup, {base + "data"}, -1, "", ""},
        {Frame, {base + "data"}, -1, "", ""},
        {SourceButton, {base + "file.txt"}, -1, "", notFolder + base + "file.txt"},
        {TargetButton, {base + "file.txt", base + "other.txt", base + "missing"}, -1, "", notFolder + base + "file.txt"},
        // The first folder is taken, even behind a file and a missing item; the rest
        // are not looked at.
        {TargetGroup, {base + "file.txt", base + "missing", base + "data", base + "second"}, ConfigTargetOffset,
         base + "data\\", ""},
        {SourceButton, {base + "café"}, -1, "", notHeld + base + "café"},
        {SourceButton, {base + "file.txt", base + "café", base + "second"}, -1, "", notHeld + base + "café"},
        {SourceGroup, {deep[1]}, -1, "", tooLong + deep[1]},
        // 258 bytes, the backslash and the terminator: all 260 bytes of the cell.
        {SourceButton, {deep[0]}, ConfigSourceOffset, deep[0] + "\\", ""},
    };

    RECT source = ClientRect(GroupBox(SourceGroupText)), target = ClientRect(GroupBox(TargetGroupText));
    RECT settings = ClientRect(GroupBox("設定"));
    ASSERT_LT(source.bottom, target.top) << "no gap between the group boxes";
    const POINT places[] = {Centre(ClientRect(GetDlgItem(Main, IDC_SOURCE_BUTTON))),
                            GroupPoint(SourceGroupText, IDC_SOURCE_BUTTON),
                            Centre(ClientRect(GetDlgItem(Main, IDC_TARGET_BUTTON))),
                            GroupPoint(TargetGroupText, IDC_TARGET_BUTTON),
                            Centre(ClientRect(GetDlgItem(Main, IDC_RUN))),
                            {Centre(source).x, (source.bottom + target.top) / 2},
                            // Inside the options' group box, left of its check boxes.
                            {settings.left + 2, Centre(settings).y},
                            // The source button's point, given as one outside the client area.
                            Centre(ClientRect(GetDlgItem(Main, IDC_SOURCE_BUTTON)))};
    StateCheck();
    for (const auto& drop : drops) {
        SCOPED_TRACE(drop.Items[0] + " at place " + std::to_string(drop.Place));
        ASSERT_TRUE(DropPost(&Program, Main, places[drop.Place], drop.Place == Frame, drop.Items));
        EXPECT_TRUE(MessageAnswer(drop.Message));
        if (drop.Offset >= 0) ConfigTextPut(&Image, drop.Offset + PathSize * Slot, drop.Cell);
        ASSERT_TRUE(Settle());
        EXPECT_TRUE(MessageAnswer(""));
        StateCheck();
        // Each row is judged on its own: what it left is the next one's start.
        Image = ConfigRead(&Program);
        Trace = TraceGet(&Program);
    }
}

TEST_F(DropTest, AFailedSaveKeepsTheDroppedFolderOnTheButton)
{
    FolderMake(Tree.Base + "data\\");
    FolderMake(Tree.Base + "Config.dat\\");
    // The start-up save fails first.
    ASSERT_TRUE(ProgramOpenPastFailedSave(&Program, Tree.Base, &Main));

    ASSERT_TRUE(DropPost(&Program, Main, Centre(ClientRect(GetDlgItem(Main, IDC_TARGET_BUTTON))), false,
                         {Tree.Base + "data"}));
    ASSERT_TRUE(SaveFailureAnswer(&Program));
    EXPECT_EQ(ItemTextGet(Main, IDC_TARGET_BUTTON), Tree.Base + "data\\");
    EXPECT_TRUE(ProgramRunning(&Program));
}

// Drops while commands are kept out: during a run, which waits for the answer to a
// message about a target the test holds open and then for OK, and while the folder
// browser is open. None changes anything or shows a message; given back, the window
// takes drops again.
TEST_F(DropTest, DropsAreIgnoredWhileARunOrTheBrowserKeepsCommandsOut)
{
    const std::string source = Tree.Base + "元\\", target = Tree.Base + "先\\";
    FileMake(source + "held.txt", "held");
    FileMake(target + "held.txt", "held");
    FolderMake(Tree.Base + "data\\");
    // Let go on every way out of the test, so that its tree can be removed.
    struct Hold {
        HANDLE File;
        ~Hold()
        {
            if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
        }
    } held = {CreateFileW(WideFromUtf8(target + "held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)};
    ASSERT_NE(INVALID_HANDLE_VALUE, held.File);
    ConfigTextPut(&Image, ConfigSourceOffset + PathSize * Slot, source);
    ConfigTextPut(&Image, ConfigTargetOffset + PathSize * Slot, target);
    Start();
    const POINT at = Centre(ClientRect(GetDlgItem(Main, IDC_SOURCE_BUTTON)));
    const std::vector<std::string> folder = {Tree.Base + "data"}, file = {source + "held.txt"};

    ItemClick(Main, IDC_RUN);
    HWND progress = ProgressWindowWait(&Program);
    ASSERT_TRUE(progress) << "no progress window";
    HWND box = MessageBoxWait(&Program);
    ASSERT_TRUE(box) << "no message of the held target";
    EXPECT_EQ(TextGet(box), "■FileCompare");
    ASSERT_TRUE(DropPost(&Program, Main, at, false, folder));
    ASSERT_TRUE(DropPost(&Program, Main, at, false, file));
    // Answered after the drops, which were posted before.
    ASSERT_TRUE(MessageBoxAnswer(box));
    CloseHandle(held.File);
    held.File = INVALID_HANDLE_VALUE;
    ASSERT_TRUE(RunEndWait(progress))
        << "the run did not finish; its log: " << ItemTextGet(progress, IDC_LOG);
    // The run is over but lasts until OK, which comes after these drops.
    ASSERT_TRUE(DropPost(&Program, Main, at, false, folder));
    ASSERT_TRUE(DropPost(&Program, Main, at, false, file));
    ASSERT_TRUE(OkPress(progress, Main)) << "OK did not give the main window back";
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(MessageAnswer(""));
    Trace = TraceGet(&Program);
    ASSERT_EQ(Trace, "■FileCompare : ファイルの比較処理で不具合が発生しました。\n\n" + target + "held.txt\n");
    StateCheck();

    // The browser, closed after the drops.
    ItemClick(Main, IDC_SOURCE_BUTTON);
    HWND browser = BrowserWait(&Program);
    ASSERT_TRUE(browser) << "no folder browser";
    ASSERT_TRUE(DropPost(&Program, Main, at, false, folder));
    ASSERT_TRUE(DropPost(&Program, Main, at, false, file));
    ItemClick(browser, IDCANCEL);
    // A drop taken meanwhile would have opened its message over the browser.
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(browser); })) << "the browser stays open";
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(MessageAnswer(""));
    StateCheck();

    ASSERT_TRUE(DropPost(&Program, Main, at, false, folder));
    ConfigTextPut(&Image, ConfigSourceOffset + PathSize * Slot, Tree.Base + "data\\");
    ASSERT_TRUE(Settle());
    StateCheck();
}
