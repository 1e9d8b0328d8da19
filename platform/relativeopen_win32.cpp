// The opens of files and held folders: by a whole path, or by the last name of a path
// relative to the handle of a held folder (NtCreateFile), the name exactly as given,
// with the looks at an open that tell whether it went through a link (a reparse point,
// and under Wine on Linux the Linux system's say).
//
// Shared: nothing but each thread's own record of whether its last open was refused by
// a share mode (OpenRefused), which needs no lock.
#include "fs_win32.h"
#include "linuxhost.h"
#include "utf.h"

#include <stdlib.h>
#include <string.h>

// The system's answers that the opens tell apart.
static const NTSTATUS StatusNameInvalid = (NTSTATUS)0xC0000033;
static const NTSTATUS StatusSharingViolation = (NTSTATUS)0xC0000043;

// Whether the last open of a file on this thread was refused by the share mode of
// another open of the file; each thread's own.
static __thread int OpenRefused;

static FsFile FileOpen(const char* path, DWORD access, DWORD share, DWORD disposition)
{
    OpenRefused = 0;
    WidePath wide;
    if (!WidePathMake(path, &wide)) return FsNoFile;
    HANDLE h = CreateFileW(wide.Text, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    OpenRefused = h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
    WidePathFree(&wide);
    return h == INVALID_HANDLE_VALUE ? FsNoFile : (FsFile)h;
}

int Win32OpenRefusedIs(void) { return OpenRefused; }

int LastNameCopy(const char* path, char* utf8)
{
    size_t length;
    const char* name = PathLastName(path, &length);
    if (length == 0 || length >= NameSize) return 0;
    memcpy(utf8, name, length);
    utf8[length] = 0;
    return 1;
}

int LastNameMake(const char* path, char* utf8, wchar_t* wide, USHORT* bytes)
{
    if (!LastNameCopy(path, utf8)) return 0;
    long units = Utf16LengthGet(utf8);
    if (units <= 0 || units >= PathSize || !Utf16Make(utf8, wide, PathSize)) return 0;
    *bytes = (USHORT)(units * sizeof(wchar_t));
    return 1;
}

HANDLE RelativeOpen(FsFolder folder, const char* path, ACCESS_MASK access, ULONG share, ULONG options,
                    char* utf8, NTSTATUS* status)
{
    wchar_t wide[PathSize];
    UNICODE_STRING name;
    if (!LastNameMake(path, utf8, wide, &name.Length)) {
        *status = StatusNameInvalid;
        return INVALID_HANDLE_VALUE;
    }
    name.MaximumLength = name.Length;
    name.Buffer = wide;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, 0, ((Win32Folder*)folder)->Handle, nullptr);
    IO_STATUS_BLOCK io;
    HANDLE h = INVALID_HANDLE_VALUE;
    *status = NtCreateFile(&h, access | SYNCHRONIZE, &attributes, &io, nullptr, 0, share, FILE_OPEN,
                           options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    return NT_SUCCESS(*status) ? h : INVALID_HANDLE_VALUE;
}

int HandleReparseIs(HANDLE h)
{
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return -1;
    return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

int InternalIndexGet(HANDLE h, uint64_t* index)
{
    IO_STATUS_BLOCK status;
    FILE_INTERNAL_INFORMATION internal;
    if (!NT_SUCCESS(NtQueryInformationFile(h, &status, &internal, sizeof internal, FileInternalInformation))) return 0;
    *index = (uint64_t)internal.IndexNumber.QuadPart;
    return 1;
}

int LinuxOwnIs(FsFolder folder, const char* name, HANDLE h)
{
    if (!LinuxHostIs()) return 1;
    LinuxEntry entry;
    uint64_t index;
    return LinuxEntryLook(((Win32Folder*)folder)->Linux, name, &entry) && !entry.Link &&
           InternalIndexGet(h, &index) && index == entry.Inode;
}

HANDLE IdentityOpen(const char* path)
{
    WidePath wide;
    if (!WidePathMake(path, &wide)) return INVALID_HANDLE_VALUE;
    HANDLE h = CreateFileW(wide.Text, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    WidePathFree(&wide);
    return h;
}

// An open of a file for a pair, by its whole path or by its last name in the held
// folder; with `own`, never through a link in the last name: a reparse point there is
// refused as a file that is not there.
static FsFile PairFileOpen(FsFolder folder, const char* path, DWORD access, int own)
{
    if (folder == FsNoFolder) return FileOpen(path, access, FILE_SHARE_READ, OPEN_EXISTING);
    OpenRefused = 0;
    char name[NameSize];
    NTSTATUS status;
    HANDLE h = RelativeOpen(folder, path, access, FILE_SHARE_READ,
                            FILE_NON_DIRECTORY_FILE | (own ? FILE_OPEN_REPARSE_POINT : 0), name, &status);
    if (h == INVALID_HANDLE_VALUE) {
        OpenRefused = status == StatusSharingViolation;
        return FsNoFile;
    }
    if (own && HandleReparseIs(h) != 0) {
        CloseHandle(h);
        return FsNoFile;
    }
    return (FsFile)h;
}

FsFile Win32ReadOpen(FsFolder folder, const char* path) { return PairFileOpen(folder, path, GENERIC_READ, 0); }

FsFile Win32WriteOpen(const char* path) { return FileOpen(path, GENERIC_WRITE, FILE_SHARE_WRITE, CREATE_ALWAYS); }

FsFile Win32DeletableOpen(FsFolder folder, const char* path)
{
    // Delete access for the deletion through the handle, attribute writing for the
    // read-only bit that would refuse it; read sharing only, as for every comparison.
    // The listing said it is no link: what has taken its name since is not opened.
    return PairFileOpen(folder, path, GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, 1);
}

HANDLE ItemOpen(FsFolder folder, const char* path, ACCESS_MASK access, ULONG options, int* link)
{
    char name[NameSize];
    NTSTATUS status;
    HANDLE h = RelativeOpen(folder, path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            options | FILE_OPEN_REPARSE_POINT, name, &status);
    *link = h != INVALID_HANDLE_VALUE && (HandleReparseIs(h) != 0 || !LinuxOwnIs(folder, name, h));
    return h;
}

// A held folder opens with what listing and traversal need, sharing everything. Below a
// held folder, a reparse point is never opened as a folder, nor, under Wine on Linux,
// what the Linux system calls a link.
FsFolder Win32FolderOpen(FsFolder parent, const char* path)
{
    const ACCESS_MASK access = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    const ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h;
    if (parent == FsNoFolder) {
        WidePath wide;
        if (!WidePathMake(path, &wide)) return FsNoFolder;
        h = CreateFileW(wide.Text, access, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        WidePathFree(&wide);
    } else {
        char name[NameSize];
        NTSTATUS status;
        h = RelativeOpen(parent, path, access, share, FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, name, &status);
        if (h != INVALID_HANDLE_VALUE && (HandleReparseIs(h) != 0 || !LinuxOwnIs(parent, name, h))) {
            CloseHandle(h);
            h = INVALID_HANDLE_VALUE;
        }
    }
    if (h == INVALID_HANDLE_VALUE) return FsNoFolder;
    Win32Folder* folder = (Win32Folder*)malloc(sizeof(Win32Folder));
    if (!folder) {
        CloseHandle(h);
        return FsNoFolder;
    }
    folder->Handle = h;
    folder->Linux = LinuxHostIs() ? LinuxDescriptorOf(h) : -1;
    if (LinuxHostIs() && folder->Linux < 0) {
        // Without it no name below could be told from a link.
        CloseHandle(h);
        free(folder);
        return FsNoFolder;
    }
    return (FsFolder)folder;
}

void Win32FolderClose(FsFolder folder)
{
    Win32Folder* f = (Win32Folder*)folder;
    LinuxDescriptorClose(f->Linux);
    CloseHandle(f->Handle);
    free(f);
}
