// The links: whether an open or a listed name was reached through a link, and a link
// deleted through a handle on itself. Under Wine on Linux the Linux system tells a
// link from its file exactly (linuxhost.h); elsewhere the reparse points and the
// object names do.
//
// A name reached through a link is told by the names the system gives open files: the
// name of what was opened through a listed name is the name of the folder that lists
// it, followed by the listed name, unless the listed name is a link, which the system
// follows to the name of what it names. Wine shows a Linux link as what it names (no
// reparse point, tag 0, and FILE_FLAG_OPEN_REPARSE_POINT changes nothing), but these
// names tell. The folder's own name takes in what lies above the listed name: a drive
// letter that maps a folder, a substituted drive, links among the folders above.
// The name is the object name of the open file, which GetFinalPathNameByHandleW is made
// from: under Wine that call fails for every path beyond MAX_PATH (error 234, whatever
// the room given), the object name does not.
//
// Shared: nothing but each thread's own kept folder name (KeptFolder), which needs no
// lock.
#include "fs_win32.h"
#include "linuxhost.h"
#include "utf.h"

#include <stdlib.h>
#include <string.h>

wchar_t* ObjectNameTake(HANDLE h)
{
    // One query for the common name, which fits the room here; each costs a round to
    // the wine server under Wine.
    union {
        OBJECT_NAME_INFORMATION Info;
        unsigned char Bytes[2048];
    } room;
    ULONG need = 0;
    OBJECT_NAME_INFORMATION* info = &room.Info;
    NTSTATUS status = NtQueryObject(h, ObjectNameInformation, info, sizeof room, &need);
    void* block = nullptr;
    if (!NT_SUCCESS(status) && need > sizeof room) {
        block = malloc(need);
        info = (OBJECT_NAME_INFORMATION*)block;
        status = info ? NtQueryObject(h, ObjectNameInformation, info, need, &need) : status;
    }
    wchar_t* text = nullptr;
    size_t units = NT_SUCCESS(status) && info ? info->Name.Length / sizeof(wchar_t) : 0;
    if (units > 0 && (text = (wchar_t*)malloc((units + 1) * sizeof(wchar_t)))) {
        memcpy(text, info->Name.Buffer, units * sizeof(wchar_t));
        if (text[units - 1] == L'\\') --units;
        text[units] = 0;
    }
    free(block);
    return text;
}

int ItemLinkIs(const wchar_t* folderName, HANDLE item, const wchar_t* name)
{
    if (!folderName) return -1;
    wchar_t* itemName = ObjectNameTake(item);
    if (!itemName) return -1;
    size_t folderLength = wcslen(folderName);
    int own = wcslen(itemName) == folderLength + 1 + wcslen(name) && itemName[folderLength] == L'\\' &&
              wcsncmp(itemName, folderName, folderLength) == 0 &&
              wcscmp(itemName + folderLength + 1, name) == 0;
    free(itemName);
    return own ? 0 : 1;
}

// The object name of the folder of the last name asked about on this thread, for the
// names of one folder come one after the other. A folder replaced since it was kept
// here cannot make a link pass for its file: an object name holds no link, so a file
// whose name is the kept one's and its listed name lies at that very place, and its
// name there is its own. Each thread's own; the blocks of a thread that ends are left.
static __thread char* KeptFolder;

static __thread wchar_t* KeptName;

// The object name of the folder `folder` (`length` bytes of a path), kept or read now;
// null when it cannot be told.
static const wchar_t* FolderNameOf(const char* folder, size_t length)
{
    if (KeptName && strlen(KeptFolder) == length && memcmp(KeptFolder, folder, length) == 0) return KeptName;
    free(KeptFolder);
    free(KeptName);
    KeptFolder = nullptr;
    KeptName = nullptr;
    char* text = (char*)malloc(length + 1);
    if (!text) return nullptr;
    memcpy(text, folder, length);
    text[length] = 0;
    HANDLE h = IdentityOpen(text);
    if (h == INVALID_HANDLE_VALUE) {
        free(text);
        return nullptr;
    }
    KeptName = ObjectNameTake(h);
    CloseHandle(h);
    if (!KeptName) {
        free(text);
        return nullptr;
    }
    KeptFolder = text;
    return KeptName;
}

// Under Wine on Linux the Linux system tells, in the held folder or in the folder the
// path names; elsewhere the object names do (a system that shows links as reparse
// points shows them in the listing too).
int Win32OpenLinkIs(FsFile file, FsFolder folder, const char* path)
{
    const char* cut = strrchr(path, '\\');
    if (!cut || !cut[1]) return -1;
    if (LinuxHostIs()) {
        int descriptor = folder != FsNoFolder ? ((Win32Folder*)folder)->Linux : -1;
        if (folder == FsNoFolder) {
            char* text = (char*)malloc((size_t)(cut - path) + 2);
            if (!text) return -1;
            memcpy(text, path, (size_t)(cut - path) + 1);
            text[cut - path + 1] = 0;
            HANDLE h = IdentityOpen(text);
            free(text);
            if (h == INVALID_HANDLE_VALUE) return -1;
            descriptor = LinuxDescriptorOf(h);
            CloseHandle(h);
        }
        LinuxEntry entry;
        uint64_t index;
        int link = !LinuxEntryLook(descriptor, cut + 1, &entry) ? -1
                   : entry.Link                                ? 1
                   : InternalIndexGet((HANDLE)file, &index) && index == entry.Inode ? 0
                                                                                    : -1;
        if (folder == FsNoFolder) LinuxDescriptorClose(descriptor);
        return link;
    }
    const wchar_t* folderName = FolderNameOf(path, (size_t)(cut - path) + 1);
    long units = Utf16LengthGet(cut + 1);
    wchar_t* name = folderName && units > 0 ? (wchar_t*)malloc(((size_t)units + 1) * sizeof(wchar_t)) : nullptr;
    int link = name && Utf16Make(cut + 1, name, (size_t)units + 1) ? ItemLinkIs(folderName, (HANDLE)file, name) : -1;
    free(name);
    return link;
}

// Opens the link `wide` itself, not what it names, with `access`: 1 with `link` set when
// it opens as a reparse point, 0 when it does not open, -1 when it shows no reparse
// point (then closed again). Where the system does not honour FILE_FLAG_OPEN_REPARSE_POINT
// (Wine) the handle is what the name leads to, and shows none.
static int LinkOpen(FsFolder folder, const wchar_t* wide, const char* path, DWORD access, HANDLE* link)
{
    if (folder == FsNoFolder) {
        *link = CreateFileW(wide, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    } else {
        char name[NameSize];
        NTSTATUS status;
        *link = RelativeOpen(folder, path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             FILE_OPEN_REPARSE_POINT, name, &status);
    }
    if (*link == INVALID_HANDLE_VALUE) return 0;
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (GetFileInformationByHandleEx(*link, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && tag.ReparseTag != 0)
        return 1;
    CloseHandle(*link);
    *link = INVALID_HANDLE_VALUE;
    return -1;
}

// The link is deleted through a handle opened on itself: what is deleted is what was
// found to be a link. It is first looked at without any access that share modes weigh,
// for where it is no reparse point the handle is the file it names, which the caller
// may hold open.
int Win32LinkDelete(FsFolder folder, const char* path)
{
    WidePath wide;
    wide.Text = nullptr;
    if (folder == FsNoFolder && !WidePathMake(path, &wide)) return -1;
    HANDLE link;
    int opened = LinkOpen(folder, wide.Text, path, FILE_READ_ATTRIBUTES, &link);
    if (opened == 1) {
        CloseHandle(link);
        opened = LinkOpen(folder, wide.Text, path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, &link);
    }
    WidePathFree(&wide);
    if (opened != 1) return opened;
    int deleted = 0;
    FILE_BASIC_INFO basic;
    if (GetFileInformationByHandleEx(link, FileBasicInfo, &basic, sizeof basic)) {
        // The link's own read-only bit refuses its deletion, as a file's does.
        DWORD attributes = basic.FileAttributes;
        int readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        if (!readOnly || BasicAttributesPut(link, attributes & ~(DWORD)FILE_ATTRIBUTE_READONLY)) {
            FILE_DISPOSITION_INFO disposition;
            disposition.DeleteFile = TRUE;
            deleted = SetFileInformationByHandle(link, FileDispositionInfo, &disposition, sizeof disposition) ? 1 : 0;
            if (!deleted && readOnly) BasicAttributesPut(link, attributes);
        }
    }
    CloseHandle(link);
    return deleted;
}
