// The services on a name: its attributes read and set, a file deleted or replaced, a
// folder made or removed, a second name given to a file. Names in a held folder are
// opened in it (ItemOpen), never through a link there. Holds nothing shared.
#include "fs_win32.h"
#include "fs_testaid.h"
#include "linuxhost.h"

// The system's answer that a folder removed still holds something.
static const NTSTATUS StatusDirectoryNotEmpty = (NTSTATUS)0xC0000101;

uint32_t Win32AttributesGet(FsFolder folder, const char* path)
{
    if (folder == FsNoFolder) {
        WidePath wide;
        if (!WidePathMake(path, &wide)) return AttrInvalid;
        DWORD attributes = GetFileAttributesW(wide.Text);
        WidePathFree(&wide);
        return attributes;
    }
    int link;
    HANDLE h = ItemOpen(folder, path, FILE_READ_ATTRIBUTES, 0, &link);
    if (h == INVALID_HANDLE_VALUE) return AttrInvalid;
    FILE_BASIC_INFO basic;
    uint32_t attributes = GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ? basic.FileAttributes : AttrInvalid;
    CloseHandle(h);
    if (attributes != AttrInvalid && link) attributes |= AttrReparsePoint;
    return attributes;
}

int Win32AttributesSet(FsFolder folder, const char* path, uint32_t attributes)
{
    if (folder == FsNoFolder) {
        WidePath wide;
        if (!WidePathMake(path, &wide)) return 0;
        BOOL ok = SetFileAttributesW(wide.Text, attributes);
        WidePathFree(&wide);
        return ok ? 1 : 0;
    }
    // What a link names is never changed through it.
    int link;
    HANDLE h = ItemOpen(folder, path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, &link);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int ok = !link && BasicAttributesPut(h, attributes);
    CloseHandle(h);
    return ok;
}

int Win32FileDelete(const char* path)
{
    WidePath wide;
    if (!WidePathMake(path, &wide)) return 0;
    BOOL ok = DeleteFileW(wide.Text);
    WidePathFree(&wide);
    return ok ? 1 : 0;
}

int Win32FileReplace(const char* from, const char* to)
{
    WidePath a, b;
    if (!WidePathPairMake(from, to, &a, &b)) return 0;
    BOOL ok = MoveFileExW(a.Text, b.Text, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    WidePathFree(&a);
    WidePathFree(&b);
    return ok ? 1 : 0;
}

int Win32FolderCreate(const char* path)
{
    WidePath wide;
    if (!WidePathMake(path, &wide)) return 0;
    BOOL ok = CreateDirectoryW(wide.Text, nullptr);
    WidePathFree(&wide);
    return ok ? 1 : 0;
}

// Only Wine's listings leave entries out (a Linux link that names nothing): elsewhere a
// folder found not empty has gained content since its listing, a refusal like any other.
int Win32FolderRemove(FsFolder folder, const char* path)
{
    if (folder == FsNoFolder) {
        WidePath wide;
        if (!WidePathMake(path, &wide)) return 0;
        BOOL ok = RemoveDirectoryW(wide.Text);
        DWORD error = ok ? 0 : GetLastError();
        WidePathFree(&wide);
        return ok ? 1 : error == ERROR_DIR_NOT_EMPTY && WineHostIs() ? -1 : 0;
    }
    // The folder is removed through a handle on itself, opened in its parent: what is
    // removed is what was found to be that folder, and never a link or what it names.
    int link;
    HANDLE h = ItemOpen(folder, path, DELETE | FILE_READ_ATTRIBUTES, FILE_DIRECTORY_FILE, &link);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int removed = 0;
    if (!link && LinuxHostIs()) {
        // As for a file (LinuxOpenDelete): at once, in the parent, and the system says
        // whether the folder holds anything.
        CloseHandle(h);
        char name[NameSize];
        return LastNameCopy(path, name) ? LinuxEntryRemove(((Win32Folder*)folder)->Linux, name, 1) : 0;
    }
    if (!link) {
        IO_STATUS_BLOCK io;
        FILE_DISPOSITION_INFORMATION disposition;
        disposition.DoDeleteFile = TRUE;
        NTSTATUS status = NtSetInformationFile(h, &io, &disposition, sizeof disposition, FileDispositionInformation);
        removed = NT_SUCCESS(status) ? 1 : status == StatusDirectoryNotEmpty && WineHostIs() ? -1 : 0;
    }
    CloseHandle(h);
    return removed;
}

int FsHardLinkCreate(const char* existing, const char* newName)
{
    WidePath a, b;
    if (!WidePathPairMake(existing, newName, &a, &b)) return 0;
    BOOL ok = CreateHardLinkW(b.Text, a.Text, nullptr);
    WidePathFree(&a);
    WidePathFree(&b);
    return ok ? 1 : 0;
}
