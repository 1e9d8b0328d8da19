// The folder picker: the two folder buttons choose the current slot's folders with the
// shell's folder browser, which opens on the folder the slot holds. A chosen folder is
// stored with one trailing backslash, shown on its button and saved at once, by the
// rules of FolderStore, which a folder dropped on the window follows as well. The
// browser speaks UTF-16 and the slot's cell the ANSI code page of Config.dat: a folder
// whose path that code page cannot represent, or whose path there would not fit the
// cell, is refused and the slot stays as it was.
#include "ui.h"

#include <shlobj.h>
#include <stdlib.h>
#include <string.h>

#include "../feedback/feedback.h"
#include "../settings/settings.h"
#include "texts.h"

// Room of the folder paths the browser is given and gives back: the long-path limit.
#define PickerPathUnits 32768

// During one FilePathSelect, first the folder the browser opens on and then the
// chosen one; a heap block of PickerPathUnits units for the call's length.
static wchar_t* PickerPath;

// The longest folder path a cell takes, in bytes of the ANSI code page: the backslash
// and the terminator need the last two of its bytes.
#define PickerPathLimit (PathSize - 2)

// The browser's event callback: selects the folder at `data` when the browser opens.
static int CALLBACK BrowseCallback(HWND browser, UINT message, LPARAM param, LPARAM data)
{
    (void)param;
    if (message == BFFM_INITIALIZED && data) SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

// PickerPath = the folder the browser opens on: the slot's folder without its trailing
// backslash (a drive root keeps its own), or the current directory for an empty slot.
// 0 after its message when the current directory cannot be read.
static int InitialFolderSet(const char* slotPath)
{
    PickerPath[0] = 0;
    if (!slotPath[0]) {
        // A result of PickerPathUnits or more is the room the directory would need.
        DWORD length = GetCurrentDirectoryW(PickerPathUnits, PickerPath);
        if (length == 0 || length >= PickerPathUnits) {
            PickerPath[0] = 0;
            return MessageShow("■FilePathSelect", "ディレクトリの検索に失敗しました！");
        }
        return 1;
    }
    // The cell's ANSI text, as the settings file holds it.
    char cell[PathSize];
    memcpy(cell, slotPath, PathSize);
    cell[PathSize - 1] = 0;
    if (MultiByteToWideChar(CP_ACP, 0, cell, -1, PickerPath, PickerPathUnits) <= 0) PickerPath[0] = 0;
    size_t length = wcslen(PickerPath);
    if (length >= 2 && PickerPath[length - 1] == L'\\' && PickerPath[length - 2] != L':') PickerPath[length - 1] = 0;
    return 1;
}

// PickerPath = the file-system path of the chosen item, or empty when it has none; the
// item's list goes back to the shell's allocator.
static void ChosenFolderRead(LPITEMIDLIST item)
{
    PickerPath[0] = 0;
    if (!SHGetPathFromIDListEx(item, PickerPath, PickerPathUnits, GPFIDL_DEFAULT)) PickerPath[0] = 0;
    PickerPath[PickerPathUnits - 1] = 0;
    IMalloc* allocator = nullptr;
    if (SUCCEEDED(SHGetMalloc(&allocator))) {
        allocator->Free(item);
        allocator->Release();
    }
}

int FolderStore(int controlId, char* slotPath, const wchar_t* folder)
{
    // Every trailing backslash goes, a drive root's too, and one comes back below.
    size_t length = wcslen(folder);
    while (length > 0 && folder[length - 1] == L'\\') --length;
    if (length == 0) return 0;
    wchar_t* bare = (wchar_t*)malloc((length + 1) * sizeof(wchar_t));
    if (!bare) return 0;
    memcpy(bare, folder, length * sizeof(wchar_t));
    bare[length] = 0;
    char* shown = Utf8TextMake(bare);
    free(bare);
    if (!shown) return 0;
    // Room for every form: a unit takes at most three bytes even in UTF-8.
    size_t room = 3 * length + 1;
    char* ansi = (char*)malloc(room);
    int result = 0;
    if (!ansi) {
        result = 0;
    } else if (!FsAnsiEncode(shown, ansi, (uint32_t)room)) {
        result = MessageShow("■FilePathSelect", "フォルダのパスに、設定ファイルに保存できない文字が含まれています。\n%s", shown);
    } else if (strlen(ansi) > PickerPathLimit) {
        result = MessageShow("■FilePathSelect", "フォルダのパスが長すぎます。\n%s", shown);
    } else {
        wsprintfA(slotPath, "%s\\", ansi);
        SetDlgItemTextA(MainWindow, controlId, slotPath);
        ConfigFile(1);
        result = 1;
    }
    free(ansi);
    free(shown);
    return result;
}

// Lets the user choose a folder for the slot cell `slotPath` (empty, or a folder ending
// with a backslash) in the shell's folder browser, titled `title` (null: a default
// text), and stores it there with one backslash, shows it on the main window's control
// `controlId` and saves. 1 when a folder has been stored; 0 when nothing has changed.
static int FilePathSelect(int controlId, char* slotPath, const char* title)
{
    if (!InitialFolderSet(slotPath)) return 0;

    wchar_t* wideTitle = WideTextMake(title ? title : "フォルダを選択してください");
    BROWSEINFOW request;
    memset(&request, 0, sizeof request);
    request.hwndOwner = MainWindow;
    request.pidlRoot = nullptr;
    request.pszDisplayName = nullptr;
    request.lpszTitle = wideTitle;
    request.ulFlags = 0;
    request.lpfn = BrowseCallback;
    request.lParam = (LPARAM)PickerPath;
    request.iImage = 0;
    LPITEMIDLIST item = SHBrowseForFolderW(&request);
    free(wideTitle);
    // Cancelled: the slot, its caption and the file stay as they were.
    if (!item) return 0;

    ChosenFolderRead(item);
    return FolderStore(controlId, slotPath, PickerPath);
}

// Runs FilePathSelect with PickerPath in place for the call.
static void FolderPick(int id, char* slotPath, const char* title)
{
    PickerPath = (wchar_t*)malloc(PickerPathUnits * sizeof(wchar_t));
    if (!PickerPath) return;
    FilePathSelect(id, slotPath, title);
    free(PickerPath);
    PickerPath = nullptr;
}

INT_PTR SourceFolderPick(int id)
{
    FolderPick(id, Settings.SourceFolders[Settings.SlotIndex], SourcePickerTitle);
    return 0;
}

INT_PTR TargetFolderPick(int id)
{
    FolderPick(id, Settings.TargetFolders[Settings.SlotIndex], TargetPickerTitle);
    return 0;
}
