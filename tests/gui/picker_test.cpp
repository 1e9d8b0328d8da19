// The folder picker through the real program and the shell's folder browser: where the
// browser opens, what a chosen folder becomes in the slot, on the button and in
// Config.dat, cancelling, drive roots, names whose code page 932 trail byte is 0x5C,
// paths at and beyond the size of a cell, and folders the cell's code page cannot hold.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <stdexcept>

#include "../testtree.h"
#include "../../ui/resources/resource.h"
#include "deepfolders.h"
#include "guikit.h"
#include "programopen.h"

// The names along a path, the drive ("C:") first.
static std::vector<std::string> PathNames(const std::string& path)
{
    std::vector<std::string> names;
    std::string name;
    for (char c : path) {
        if (c == '\\') {
            if (!name.empty()) names.push_back(name);
            name.clear();
        } else {
            name += c;
        }
    }
    if (!name.empty()) names.push_back(name);
    return names;
}

static std::string Repeat(const std::string& text, int count)
{
    std::string repeated;
    for (int i = 0; i < count; ++i) repeated += text;
    return repeated;
}

// The test's own folder, right below the root of drive C, removed at the end.
//
// Wine's browser places its selection by comparing the item ids of the parsed path
// with those of the listed tree, and these ids carry the folders' last-access times. A
// folder changed since it was last read gets a new access time from the first listing,
// between the two, and then nothing is selected. Below the current directory the
// folders along the path change all the time while other tests make and remove their
// folders there; here the only folder along the path besides the test's own is a drive,
// whose item carries no times.
struct PickerTree {
    std::string Base;
    PickerTree()
    {
        for (int n = 0; Base.empty() && n < 1000; ++n) {
            std::string path = "C:\\tp-picker-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n);
            if (CreateDirectoryA(path.c_str(), nullptr)) Base = path + "\\";
        }
        if (Base.empty()) throw std::runtime_error("no test folder on drive C");
    }
    ~PickerTree() { TreeDelete(Base); }
};

class PickerTest : public ::testing::Test {
protected:
    PickerTree Tree;
    GuiProgram Program;
    HWND Main = nullptr;
    HWND Browser = nullptr;
    HWND TreeView = nullptr;
    DeepFolders Deep;

    void TearDown() override { ProgramEnd(&Program); }

    void FolderCreate(const std::string& path)
    {
        ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(path).c_str(), nullptr)) << path << " error " << GetLastError();
    }

    // Starts the program over `config` (no Config.dat when empty) and waits for its
    // main window.
    void Start(const std::string& config)
    {
        ProgramEnd(&Program);
        Program = GuiProgram();
        ASSERT_TRUE(ProgramOpen(&Program, Tree.Base, config, &Main));
    }

    // Ends the program with Exit, which saves nothing; then Config.dat is final.
    void Exit()
    {
        ASSERT_TRUE(ProgramExit(&Program, Main));
        ProgramEnd(&Program);
    }

    // Puts `image` with another window position into Config.dat. The program reads the
    // file only at its start, so any later save writes its own position over this one.
    // Returns what the file holds then.
    std::string SavesCatch(std::string image)
    {
        ConfigIntPut(&image, ConfigWindowXOffset, 4321);
        FileMake(Tree.Base + "Config.dat", image);
        return image;
    }

    // Presses a folder button and waits for the browser.
    ::testing::AssertionResult BrowserOpen(int id)
    {
        ItemClick(Main, id);
        Browser = BrowserWait(&Program);
        if (!Browser) return ::testing::AssertionFailure() << "no folder browser after button " << id;
        TreeView = BrowserTreeGet(Browser);
        if (!TreeView) return ::testing::AssertionFailure() << "no folder tree in the browser";
        return ::testing::AssertionSuccess();
    }

    // Opens the browser with a folder button and waits until it has selected the folder
    // `path`. The folders along the path are read first, so that none of them is read
    // for the first time since a change between the browser's two views of it (see
    // PickerTree): only the test changes them.
    ::testing::AssertionResult Open(int id, const std::string& path)
    {
        AccessTimesSettle(path);
        ::testing::AssertionResult opened = BrowserOpen(id);
        if (!opened) return opened;
        if (WaitFor([&] { return SelectedIs(path); })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "selected " << SelectionShow() << " instead of " << path;
    }

    // Lists every folder along the path, so that none of them has been changed since it
    // was last read.
    static void AccessTimesSettle(const std::string& path)
    {
        std::string folder;
        for (const std::string& name : PathNames(path)) {
            folder += name + "\\";
            WIN32_FIND_DATAW record;
            HANDLE listing = FindFirstFileW(WideFromUtf8(folder + "*").c_str(), &record);
            if (listing == INVALID_HANDLE_VALUE) continue;
            while (FindNextFileW(listing, &record)) {
            }
            FindClose(listing);
        }
    }

    std::string ItemText(HTREEITEM item) { return TreeItemTextGet(&Program, TreeView, item); }

    // The selected item and its parents, for failure messages.
    std::string SelectionShow()
    {
        std::string shown;
        for (HTREEITEM item = TreeSelectedGet(TreeView); item; item = TreeParentGet(TreeView, item))
            shown += "[" + ItemText(item) + "]";
        return shown.empty() ? "nothing selected" : shown;
    }

    // Whether the selected item is the folder `path`: it and its parents carry the
    // path's names up to the drive, whose item shows its letter as "(C:)".
    bool SelectedIs(const std::string& path)
    {
        std::vector<std::string> names = PathNames(path);
        HTREEITEM item = TreeSelectedGet(TreeView);
        for (size_t n = names.size(); n-- > 1;) {
            if (!item || ItemText(item) != names[n]) return false;
            item = TreeParentGet(TreeView, item);
        }
        return item && ItemText(item).find("(" + names[0] + ")") != std::string::npos;
    }

    // Selects the subfolder `name` of the selected folder.
    ::testing::AssertionResult SubfolderChoose(const std::string& name)
    {
        HTREEITEM child = TreeChildFind(&Program, TreeView, TreeSelectedGet(TreeView), name);
        if (!child) return ::testing::AssertionFailure() << "no subfolder " << name << " below " << SelectionShow();
        if (!TreeItemSelect(TreeView, child) || TreeSelectedGet(TreeView) != child)
            return ::testing::AssertionFailure() << "cannot select " << name;
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult ParentChoose()
    {
        HTREEITEM parent = TreeParentGet(TreeView, TreeSelectedGet(TreeView));
        if (!parent || !TreeItemSelect(TreeView, parent) || TreeSelectedGet(TreeView) != parent)
            return ::testing::AssertionFailure() << "cannot select the parent of " << SelectionShow();
        return ::testing::AssertionSuccess();
    }

    // Presses OK or Cancel and waits until the browser has gone.
    void Close(int id)
    {
        ItemClick(Browser, id);
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(Browser); })) << "the browser stays open";
        Browser = TreeView = nullptr;
    }

    bool BrowserTitled(const std::string& title)
    {
        for (const std::string& text : ChildTextsGet(Browser))
            if (text == title) return true;
        return false;
    }

    // Config.dat against `expected` once the button shows `caption`: the save comes
    // before the program answers again.
    std::string ConfigAfterCaption(int id, const std::string& caption, const std::string& expected)
    {
        if (!WaitFor([&] { return ItemTextGet(Main, id) == caption; }))
            return "button " + std::to_string(id) + " shows " + ItemTextGet(Main, id) + " instead of " + caption;
        return ConfigDiff(expected, ConfigRead(&Program));
    }
};

TEST_F(PickerTest, OpensOnTheSlotFolderAndStoresTheChosenSubfolder)
{
    for (const char* name : {"data", "data\\sub", "backup", "backup\\sub"}) FolderCreate(Tree.Base + name);
    // The current slot is 2; its neighbours must stay as they are.
    std::string image = ConfigImage();
    ConfigTextPut(&image, ConfigSourceOffset + PathSize * 2, Tree.Base + "data\\");
    ConfigTextPut(&image, ConfigTargetOffset + PathSize * 2, Tree.Base + "backup\\");
    for (int slot : {1, 3}) {
        ConfigTextPut(&image, ConfigSourceOffset + PathSize * slot, "C:\\other\\");
        ConfigTextPut(&image, ConfigTargetOffset + PathSize * slot, "D:\\other\\");
    }
    ConfigIntPut(&image, ConfigSlotOffset, 2);
    Start(image);

    const struct {
        int Id;
        int Offset;
        const char* Folder;
        const char* Title;
    } buttons[] = {{IDC_SOURCE_BUTTON, ConfigSourceOffset, "data", SourcePickerTitle},
                   {IDC_TARGET_BUTTON, ConfigTargetOffset, "backup", TargetPickerTitle}};
    for (const auto& button : buttons) {
        SCOPED_TRACE(button.Id);
        ASSERT_TRUE(Open(button.Id, Tree.Base + button.Folder));
        EXPECT_TRUE(BrowserTitled(button.Title));
        // Modal over the main window, which cannot start a second one meanwhile.
        EXPECT_EQ(GetWindow(Browser, GW_OWNER), Main);
        EXPECT_FALSE(IsWindowEnabled(Main));
        ASSERT_TRUE(SubfolderChoose("sub"));
        Close(IDOK);
        std::string chosen = Tree.Base + button.Folder + "\\sub\\";
        ConfigTextPut(&image, button.Offset + PathSize * 2, chosen);
        EXPECT_EQ(ConfigAfterCaption(button.Id, chosen, image), "");
    }

    // The next start shows both and opens on them.
    Exit();
    Start("");
    EXPECT_EQ(ItemTextGet(Main, IDC_SOURCE_BUTTON), Tree.Base + "data\\sub\\");
    EXPECT_EQ(ItemTextGet(Main, IDC_TARGET_BUTTON), Tree.Base + "backup\\sub\\");
    ASSERT_TRUE(Open(IDC_TARGET_BUTTON, Tree.Base + "backup\\sub"));
    Close(IDCANCEL);
}

TEST_F(PickerTest, EmptySlotOpensAtTheCurrentDirectoryAndCancellingChangesNothing)
{
    FolderCreate(Tree.Base + "data");
    Start("");
    std::string file = SavesCatch(ConfigRead(&Program));

    const struct {
        int Id;
        const char* Prompt;
        const char* Title;
    } buttons[] = {{IDC_SOURCE_BUTTON, SourcePrompt, SourcePickerTitle},
                   {IDC_TARGET_BUTTON, TargetPrompt, TargetPickerTitle}};
    for (const auto& button : buttons) {
        SCOPED_TRACE(button.Id);
        // The program's current directory is the test's folder.
        ASSERT_TRUE(Open(button.Id, Tree.Base));
        EXPECT_TRUE(BrowserTitled(button.Title));
        // A folder selected and then cancelled is not taken.
        ASSERT_TRUE(SubfolderChoose("data"));
        Close(IDCANCEL);
        EXPECT_EQ(ItemTextGet(Main, button.Id), button.Prompt);
    }
    EXPECT_TRUE(IsWindowEnabled(Main));
    Exit();
    EXPECT_EQ(ConfigDiff(file, ConfigRead(&Program)), "") << "cancelling saved the settings";
}

TEST_F(PickerTest, DriveRootIsStoredWithItsOneBackslashAndOpensAgain)
{
    std::string image = ConfigImage();
    ConfigTextPut(&image, ConfigSourceOffset, "C:\\windows\\");
    Start(image);

    ASSERT_TRUE(Open(IDC_SOURCE_BUTTON, "C:\\windows"));
    ASSERT_TRUE(ParentChoose());
    ASSERT_TRUE(SelectedIs("C:\\")) << SelectionShow();
    Close(IDOK);
    ConfigTextPut(&image, ConfigSourceOffset, "C:\\");
    EXPECT_EQ(ConfigAfterCaption(IDC_SOURCE_BUTTON, "C:\\", image), "");

    ASSERT_TRUE(Open(IDC_SOURCE_BUTTON, "C:\\"));
    Close(IDOK);
    // Stored again as it was: the caption does not change, so the file is read after
    // a later click has been seen.
    ItemClick(Main, IDC_DELETE_FILES);
    ConfigIntPut(&image, ConfigDeleteFilesOffset, 1);
    ASSERT_TRUE(WaitFor([&] { return ItemCheckGet(Main, IDC_DELETE_FILES) == BST_CHECKED; }))
        << "the box reads " << ItemCheckGet(Main, IDC_DELETE_FILES);
    EXPECT_EQ(ItemTextGet(Main, IDC_SOURCE_BUTTON), "C:\\");
    EXPECT_EQ(ConfigDiff(image, ConfigRead(&Program)), "");
}

TEST_F(PickerTest, NamesEndingInTheByteOfABackslashStayWhole)
{
    // ソ is 83 5C and 表 is 95 5C in code page 932.
    const std::string so = Tree.Base + "ソ";
    const std::string hyo = so + "\\表";
    FolderCreate(so);
    FolderCreate(hyo);
    std::string image = ConfigImage();
    ConfigTextPut(&image, ConfigSourceOffset, so + "\\");
    Start(image);

    ASSERT_TRUE(Open(IDC_SOURCE_BUTTON, so));
    ASSERT_TRUE(SubfolderChoose("表"));
    Close(IDOK);
    ConfigTextPut(&image, ConfigSourceOffset, hyo + "\\");
    EXPECT_EQ(ConfigAfterCaption(IDC_SOURCE_BUTTON, hyo + "\\", image), "");

    ASSERT_TRUE(Open(IDC_SOURCE_BUTTON, hyo));
    ASSERT_TRUE(ParentChoose());
    Close(IDOK);
    ConfigTextPut(&image, ConfigSourceOffset, so + "\\");
    EXPECT_EQ(ConfigAfterCaption(IDC_SOURCE_BUTTON, so + "\\", image), "");

    Exit();
    Start("");
    EXPECT_EQ(ItemTextGet(Main, IDC_SOURCE_BUTTON), so + "\\");
    ASSERT_TRUE(Open(IDC_SOURCE_BUTTON, so));
    Close(IDCANCEL);

    // A cell written elsewhere without its trailing backslash opens on the folder too:
    // its last byte is a trail byte, not a backslash to cut.
    Exit();
    ConfigTextPut(&image, ConfigSourceOffset, hyo);
    Start(image);
    ASSERT_TRUE(Open(IDC_SOURCE_BUTTON, hyo));
    Close(IDCANCEL);
}

// The message of a refused folder, its trace, and the slot, its caption and the file
// left as they were.
#define RefusalCheck(text, caption)                                                \
    do {                                                                           \
        HWND box = MessageBoxWait(&Program);                                       \
        ASSERT_TRUE(box) << "no message";                                          \
        std::string boxCaption, boxText;                                           \
        MessageBoxRead(box, &boxCaption, &boxText);                                \
        EXPECT_EQ(boxCaption, "■FilePathSelect");                                  \
        EXPECT_EQ(boxText, text);                                                  \
        ASSERT_TRUE(MessageBoxAnswer(box));                                        \
        EXPECT_EQ(ItemTextGet(Main, IDC_SOURCE_BUTTON), caption);                  \
    } while (0)

TEST_F(PickerTest, APathOf258BytesFillsTheCellAndLongerOnesAreRefused)
{
    // The limit counts the bytes of code page 932, in which 表 takes two (and its trail
    // byte is 0x5C); a path of 259 or more is refused with the whole path shown.
    const int parentChars = std::min(80, (200 - (int)Tree.Base.size()) / 2);
    const std::string parent = Tree.Base + Repeat("表", parentChars);
    FolderCreate(parent);
    const std::string marker = "Z:\\the next cell\\";

    for (int length : {258, 259, 300}) {
        SCOPED_TRACE(length);
        const int childBytes = length - (int)AnsiFromUtf8(parent).size() - 1;
        const std::string child = std::string(childBytes % 2, 'a') + Repeat("表", childBytes / 2);
        const std::string chosen = parent + "\\" + child;
        ASSERT_EQ((int)AnsiFromUtf8(chosen).size(), length);
        ASSERT_TRUE(Deep.Make(chosen));

        std::string image = ConfigImage();
        ConfigTextPut(&image, ConfigSourceOffset, parent + "\\");
        ConfigTextPut(&image, ConfigSourceOffset + PathSize, marker);
        Start(image);
        std::string file = length == 258 ? image : SavesCatch(image);

        ASSERT_TRUE(Open(IDC_SOURCE_BUTTON, parent));
        ASSERT_TRUE(SubfolderChoose(child));
        Close(IDOK);
        if (length == 258) {
            // 258 bytes, the backslash and the terminator: all 260 bytes of the cell.
            ConfigTextPut(&image, ConfigSourceOffset, chosen + "\\");
            EXPECT_EQ(ConfigAfterCaption(IDC_SOURCE_BUTTON, chosen + "\\", image), "");
            file = image;
        } else {
            std::string text = "フォルダのパスが長すぎます。\n" + chosen;
            RefusalCheck(text, parent + "\\");
            EXPECT_EQ(TraceGet(&Program), "■FilePathSelect : " + text + "\n");
        }
        Exit();
        EXPECT_EQ(ConfigDiff(file, ConfigRead(&Program)), "");
    }
}

TEST_F(PickerTest, AFolderTheSettingsCannotHoldIsRefused)
{
    // Accented Latin that code page 932 would turn into a look-alike, Hangul and an emoji
    // it lacks: each is refused and nothing changes, while a name it holds is stored.
    const std::string data = Tree.Base + "data";
    FolderCreate(data);
    const std::vector<std::string> names = {"café", "한글", "emoji-😀"};
    for (const std::string& name : names) FolderCreate(data + "\\" + name);
    FolderCreate(data + "\\ソ表");
    std::string image = ConfigImage();
    ConfigTextPut(&image, ConfigSourceOffset, data + "\\");
    Start(image);
    std::string file = SavesCatch(image);

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Open(IDC_SOURCE_BUTTON, data));
        ASSERT_TRUE(SubfolderChoose(name));
        Close(IDOK);
        RefusalCheck("フォルダのパスに、設定ファイルに保存できない文字が含まれています。\n" + data + "\\" + name, data + "\\");
        EXPECT_EQ(ConfigDiff(file, ConfigRead(&Program)), "");
    }
    ASSERT_TRUE(Open(IDC_SOURCE_BUTTON, data));
    ASSERT_TRUE(SubfolderChoose("ソ表"));
    Close(IDOK);
    ConfigTextPut(&image, ConfigSourceOffset, data + "\\ソ表\\");
    EXPECT_EQ(ConfigAfterCaption(IDC_SOURCE_BUTTON, data + "\\ソ表\\", image), "");
}

TEST_F(PickerTest, ChosenFoldersAreUsedByTheNextStartAndItsRun)
{
    const std::string source = Tree.Base + "元";
    const std::string target = Tree.Base + "先";
    FileMake(source + "\\same.txt", "one content");
    FileMake(source + "\\changed.txt", "before");
    FileMake(target + "\\same.txt", "one content");
    FileMake(target + "\\changed.txt", "after!");
    Start("");

    ASSERT_TRUE(Open(IDC_SOURCE_BUTTON, Tree.Base));
    ASSERT_TRUE(SubfolderChoose("元"));
    Close(IDOK);
    ASSERT_TRUE(WaitFor([&] { return ItemTextGet(Main, IDC_SOURCE_BUTTON) == source + "\\"; }))
        << "the button shows " << ItemTextGet(Main, IDC_SOURCE_BUTTON);
    ASSERT_TRUE(Open(IDC_TARGET_BUTTON, Tree.Base));
    ASSERT_TRUE(SubfolderChoose("先"));
    Close(IDOK);
    ASSERT_TRUE(WaitFor([&] { return ItemTextGet(Main, IDC_TARGET_BUTTON) == target + "\\"; }))
        << "the button shows " << ItemTextGet(Main, IDC_TARGET_BUTTON);
    ItemClick(Main, IDC_DELETE_FILES);
    ASSERT_TRUE(WaitFor([&] { return ItemCheckGet(Main, IDC_DELETE_FILES) == BST_CHECKED; }))
        << "the box reads " << ItemCheckGet(Main, IDC_DELETE_FILES);
    Exit();

    Start("");
    EXPECT_EQ(ItemTextGet(Main, IDC_SOURCE_BUTTON), source + "\\");
    EXPECT_EQ(ItemTextGet(Main, IDC_TARGET_BUTTON), target + "\\");
    ItemClick(Main, IDC_RUN);
    HWND progress = ProgressWindowWait(&Program);
    ASSERT_TRUE(progress) << "no progress window";
    ASSERT_TRUE(RunEndWait(progress))
        << "the run did not finish; its log: " << ItemTextGet(progress, IDC_LOG);
    ItemClick(progress, IDC_PROGRESS_BUTTON);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(progress) && ItemEnabled(Main, IDC_RUN); }))
        << "OK did not give the main window back";
    EXPECT_FALSE(PathExists(target + "\\same.txt")) << "the duplicate stays";
    EXPECT_EQ(FileContent(target + "\\changed.txt"), "after!");
    EXPECT_EQ(FileContent(source + "\\same.txt"), "one content");
}

TEST_F(PickerTest, AFailedSaveKeepsTheChosenFolderOnTheButton)
{
    FolderCreate(Tree.Base + "data");
    FolderCreate(Tree.Base + "Config.dat");
    // The start-up save fails first.
    ASSERT_TRUE(ProgramOpenPastFailedSave(&Program, Tree.Base, &Main));

    ASSERT_TRUE(Open(IDC_TARGET_BUTTON, Tree.Base));
    ASSERT_TRUE(SubfolderChoose("data"));
    Close(IDOK);
    ASSERT_TRUE(SaveFailureAnswer(&Program));
    EXPECT_EQ(ItemTextGet(Main, IDC_TARGET_BUTTON), Tree.Base + "data\\");
    EXPECT_TRUE(ProgramRunning(&Program));
}
