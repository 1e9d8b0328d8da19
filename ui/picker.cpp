// The folder picker: the two folder buttons choose the current slot's folders with the
// shell's folder browser, which opens on the folder the slot holds. A chosen folder is
// stored with one trailing backslash, shown on its button and saved at once.
#include "ui.h"

#include <shlobj.h>
#include <string.h>

#include "../feedback/feedback.h"
#include "../settings/settings.h"
#include "texts.h"

// During one FilePathSelect, first the folder the browser opens on and then the
// chosen one.
static char PickerPath[PathSize];

// The longest folder path a cell takes: the backslash and the terminator need the last
// two of its bytes.
#define PickerPathLimit (PathSize - 2)

// The browser's event callback: selects the folder at `data` when the browser opens.
static int CALLBACK BrowseCallback(HWND browser, UINT message, LPARAM param, LPARAM data)
{
    (void)param;
    if (message == BFFM_INITIALIZED && data) SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

// Ends the text before `limit` bytes, at the end of its last whole character: a
// double-byte character is never cut in two.
static void TextCut(char* text, size_t limit)
{
    size_t end = 0;
    for (size_t i = 0; i < limit && text[i];) {
        size_t width = FsLeadByteIs((unsigned char)text[i]) && text[i + 1] ? 2 : 1;
        if (i + width > limit) break;
        i += width;
        end = i;
    }
    text[end] = 0;
}

// PickerPath = the folder the browser opens on: the slot's folder without its trailing
// backslash (a drive root keeps its own), or the current directory for an empty slot.
// 0 after its message when the current directory cannot be read.
static int InitialFolderSet(const char* slotPath)
{
    memcpy(PickerPath, slotPath, PathSize);
    PickerPath[PathSize - 1] = 0;
    if (!PickerPath[0]) {
        // A result of PathSize or more is the room the directory would need.
        DWORD length = GetCurrentDirectoryA(PathSize, PickerPath);
        if (length == 0 || length >= PathSize) {
            PickerPath[0] = 0;
            return MessageShow("■FilePathSelect", "ディレクトリの検索に失敗しました！");
        }
        return 1;
    }
    // The byte before a backslash character is never a trail byte, so it is a colon
    // only when it is one.
    size_t length = strlen(PickerPath);
    if (PathBackslashEnds(PickerPath) && length >= 2 && PickerPath[length - 2] != ':') PickerPath[length - 1] = 0;
    return 1;
}

// PickerPath = the file-system path of the chosen item, or empty when it has none; the
// item's list goes back to the shell's allocator.
static void ChosenFolderRead(LPITEMIDLIST item)
{
    PickerPath[0] = 0;
    SHGetPathFromIDListA(item, PickerPath);
    IMalloc* allocator = nullptr;
    if (SUCCEEDED(SHGetMalloc(&allocator))) {
        allocator->Free(item);
        allocator->Release();
    }
}

// Stores PickerPath with one trailing backslash in the slot cell, shows it on the
// button and saves. 0 when there is nothing to store, or after the message when the
// path does not fit the cell; the slot then stays as it was.
static int ChosenFolderStore(int controlId, char* slotPath)
{
    // A path that needs more than the buffer comes back without a terminator.
    if (!memchr(PickerPath, 0, PathSize)) {
        TextCut(PickerPath, PathSize - 1);
        return MessageShow("■FilePathSelect", "フォルダのパスが長すぎます。\n%s", PickerPath);
    }
    if (!PickerPath[0]) return 0;
    size_t length = strlen(PickerPath);
    // Drive roots lose their backslash here too and get it back below.
    if (PathBackslashEnds(PickerPath)) PickerPath[--length] = 0;
    if (length > PickerPathLimit) return MessageShow("■FilePathSelect", "フォルダのパスが長すぎます。\n%s", PickerPath);
    wsprintfA(slotPath, "%s\\", PickerPath);
    SetDlgItemTextA(MainWindow, controlId, slotPath);
    ConfigFile(1);
    return 1;
}

// Lets the user choose a folder for the slot cell `slotPath` (empty, or a folder ending
// with a backslash) in the shell's folder browser, titled `title` (null: a default
// text), and stores it there with one backslash, shows it on the main window's control
// `controlId` and saves. 1 when a folder has been stored; 0 when nothing has changed.
static int FilePathSelect(int controlId, char* slotPath, const char* title)
{
    if (!InitialFolderSet(slotPath)) return 0;

    BROWSEINFOA request;
    memset(&request, 0, sizeof request);
    request.hwndOwner = MainWindow;
    request.pidlRoot = nullptr;
    request.pszDisplayName = nullptr;
    request.lpszTitle = title ? title : "フォルダを選択してください";
    request.ulFlags = 0;
    request.lpfn = BrowseCallback;
    request.lParam = (LPARAM)PickerPath;
    request.iImage = 0;
    LPITEMIDLIST item = SHBrowseForFolderA(&request);
    // Cancelled: the slot, its caption and the file stay as they were.
    if (!item) return 0;

    ChosenFolderRead(item);
    return ChosenFolderStore(controlId, slotPath);
}

INT_PTR SourceFolderPick(int id)
{
    FilePathSelect(id, Settings.SourceFolders[Settings.SlotIndex], SourcePickerTitle);
    return 0;
}

INT_PTR TargetFolderPick(int id)
{
    FilePathSelect(id, Settings.TargetFolders[Settings.SlotIndex], TargetPickerTitle);
    return 0;
}
