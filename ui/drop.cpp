// Folders dropped on the main window, from Explorer or any program that drops files: a
// drop on a folder button, or on the group box around it, sets that side of the
// current slot as the picker's OK would, by the same rules (FolderStore).
#include "ui.h"

#include <stdlib.h>

#include "../feedback/feedback.h"
#include "../settings/settings.h"
#include "resources/resource.h"

// `rect` = the rectangle of `window` in the main window's client coordinates.
static int ClientRectGet(HWND window, RECT* rect)
{
    if (!GetWindowRect(window, rect)) return 0;
    MapWindowPoints(nullptr, MainWindow, (POINT*)rect, 2);
    return 1;
}

// 1 when `window` is a group box.
static int GroupBoxIs(HWND window)
{
    wchar_t className[16];
    if (!GetClassNameW(window, className, 16) || lstrcmpiW(className, L"Button") != 0) return 0;
    return (GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

// 1 when the client point `at` lies on the folder button `id` or on the group box
// around it. The group boxes carry no id of their own: the button's is the one whose
// rectangle holds the button's.
static int DropZoneHit(int id, POINT at)
{
    RECT button, group;
    HWND control = GetDlgItem(MainWindow, id);
    if (!control || !ClientRectGet(control, &button)) return 0;
    if (PtInRect(&button, at)) return 1;
    for (HWND child = GetWindow(MainWindow, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!GroupBoxIs(child) || !ClientRectGet(child, &group)) continue;
        if (button.left >= group.left && button.top >= group.top && button.right <= group.right &&
            button.bottom <= group.bottom && PtInRect(&group, at))
            return 1;
    }
    return 0;
}

// The dropped item `index` in a heap block to free(); null when it cannot be read.
static wchar_t* DroppedItemRead(HDROP drop, UINT index)
{
    UINT length = DragQueryFileW(drop, index, nullptr, 0);
    if (length == 0) return nullptr;
    wchar_t* item = (wchar_t*)malloc(((size_t)length + 1) * sizeof(wchar_t));
    if (!item) return nullptr;
    if (DragQueryFileW(drop, index, item, length + 1) != length) {
        free(item);
        return nullptr;
    }
    item[length] = 0;
    return item;
}

static int FolderIs(const wchar_t* path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void FolderDrop(HDROP drop)
{
    // A point outside the client area lies on no button.
    POINT at;
    if (!DragQueryPoint(drop, &at)) return;
    int id = DropZoneHit(IDC_SOURCE_BUTTON, at)   ? IDC_SOURCE_BUTTON
             : DropZoneHit(IDC_TARGET_BUTTON, at) ? IDC_TARGET_BUTTON
                                                  : 0;
    if (!id) return;
    char* slotPath = id == IDC_SOURCE_BUTTON ? Settings.SourceFolders[Settings.SlotIndex]
                                             : Settings.TargetFolders[Settings.SlotIndex];
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    // The first item, kept for the message when no item is a folder.
    wchar_t* first = nullptr;
    for (UINT index = 0; index < count; ++index) {
        wchar_t* item = DroppedItemRead(drop, index);
        if (item && FolderIs(item)) {
            FolderStore(id, slotPath, item);
            free(item);
            free(first);
            return;
        }
        if (index == 0) first = item;
        else free(item);
    }
    char* shown = first ? Utf8TextMake(first) : nullptr;
    if (shown) MessageShow("■FilePathSelect", "フォルダではありません。\n%s", shown);
    free(shown);
    free(first);
}
