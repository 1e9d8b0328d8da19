// The listing of a folder: the system's records in UTF-8, and the folder entries that
// are links, or may be, marked as links where the system does not show them so. A
// listing is its caller's alone; nothing is shared.
#include "fs_win32.h"
#include "linuxhost.h"
#include "utf.h"

#include <stdlib.h>
#include <string.h>

// Fills `record` from the system's record; 0 for an entry the engine's paths cannot
// speak (a name that holds a backslash, which Wine lists from Unix names) or whose
// name does not fit.
static int RecordFill(const WIN32_FIND_DATAW* data, FindRecord* record)
{
    if (wcschr(data->cFileName, L'\\') || wcschr(data->cFileName, L'/')) return 0;
    int lost = 0;
    if (!Utf8Make(data->cFileName, record->FileName, NameSize, &lost)) return 0;
    record->NameLost = lost;
    // The system's record always describes the entry it names.
    record->Undescribed = 0;
    record->Attributes = data->dwFileAttributes;
    record->SizeHigh = data->nFileSizeHigh;
    record->SizeLow = data->nFileSizeLow;
    return 1;
}

// A listing: the system's, and what the test of its folder entries for links needs,
// the listed folder's path and, once the first folder entry is tested, its name.
struct Win32Listing {
    HANDLE Find;
    char* Folder;           // the listed folder, its last backslash included
    int FolderTried;        // FolderName or Linux has been asked for
    wchar_t* FolderName;    // its object name; null when the system did not tell it
    int Linux;              // under Wine on Linux, its Linux descriptor; else -1
};

// Whether the folder entry `name` of the listing is a link: the system does not always
// show one (Wine shows a Linux link to a folder as the folder on some paths), and
// RemoveDirectoryW through such a link removes the folder it names. 1 when it is, 0
// when the entry is the folder itself, -1 when it cannot be told.
static int ListingFolderLinkIs(Win32Listing* listing, const WIN32_FIND_DATAW* data, const char* name)
{
    if (!listing->FolderTried) {
        listing->FolderTried = 1;
        HANDLE folder = IdentityOpen(listing->Folder);
        if (folder != INVALID_HANDLE_VALUE) {
            if (LinuxHostIs()) listing->Linux = LinuxDescriptorOf(folder);
            else listing->FolderName = ObjectNameTake(folder);
            CloseHandle(folder);
        }
    }
    if (LinuxHostIs()) {
        // The Linux system tells a link from a folder exactly, by the very name listed.
        LinuxEntry entry;
        if (!LinuxEntryLook(listing->Linux, name, &entry)) return -1;
        return entry.Link ? 1 : entry.Folder ? 0 : -1;
    }
    if (!listing->FolderName) return -1;
    size_t folderLength = strlen(listing->Folder), nameLength = strlen(name);
    char* path = (char*)malloc(folderLength + nameLength + 1);
    if (!path) return -1;
    memcpy(path, listing->Folder, folderLength);
    memcpy(path + folderLength, name, nameLength + 1);
    HANDLE item = IdentityOpen(path);
    free(path);
    if (item == INVALID_HANDLE_VALUE) return -1;
    int link = ItemLinkIs(listing->FolderName, item, data->cFileName);
    CloseHandle(item);
    return link;
}

// Fills `record` with the listing's entry `data`; 0 for one that is not listed. A folder
// entry that is, or may be, a link is marked as one.
static int ListingRecordFill(Win32Listing* listing, const WIN32_FIND_DATAW* data, FindRecord* record)
{
    if (!RecordFill(data, record)) return 0;
    if ((record->Attributes & (AttrDirectory | AttrReparsePoint)) == AttrDirectory && wcscmp(data->cFileName, L".") != 0 &&
        wcscmp(data->cFileName, L"..") != 0 && ListingFolderLinkIs(listing, data, record->FileName) != 0)
        record->Attributes |= AttrReparsePoint;
    return 1;
}

int Win32ListingNext(FsListing listing, FindRecord* record)
{
    Win32Listing* l = (Win32Listing*)listing;
    WIN32_FIND_DATAW data;
    while (FindNextFileW(l->Find, &data)) {
        if (ListingRecordFill(l, &data, record)) return 1;
    }
    return 0;
}

void Win32ListingEnd(FsListing listing)
{
    Win32Listing* l = (Win32Listing*)listing;
    FindClose(l->Find);
    LinuxDescriptorClose(l->Linux);
    free(l->Folder);
    free(l->FolderName);
    free(l);
}

FsListing Win32ListingStart(const char* pattern, FindRecord* record)
{
    // The folder of the pattern, as the walks build it: up to its last backslash.
    const char* cut = strrchr(pattern, '\\');
    if (!cut) return nullptr;
    Win32Listing* l = (Win32Listing*)calloc(1, sizeof(Win32Listing));
    size_t folderLength = (size_t)(cut - pattern) + 1;
    if (!l || !(l->Folder = (char*)malloc(folderLength + 1))) {
        free(l);
        return nullptr;
    }
    memcpy(l->Folder, pattern, folderLength);
    l->Folder[folderLength] = 0;
    l->Linux = -1;
    WidePath wide;
    WIN32_FIND_DATAW data;
    l->Find = WidePathMake(pattern, &wide) ? FindFirstFileW(wide.Text, &data) : INVALID_HANDLE_VALUE;
    WidePathFree(&wide);
    if (l->Find != INVALID_HANDLE_VALUE && (ListingRecordFill(l, &data, record) || Win32ListingNext(l, record)))
        return (FsListing)l;
    if (l->Find != INVALID_HANDLE_VALUE) FindClose(l->Find);
    LinuxDescriptorClose(l->Linux);
    free(l->Folder);
    free(l->FolderName);
    free(l);
    return nullptr;
}
