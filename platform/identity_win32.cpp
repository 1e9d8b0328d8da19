// The identities of files and folders, and their stamps looked at by name, which the
// same opens serve.
//
// A file's identity is the 128-bit id with the 64-bit volume serial that FileIdInfo
// gives, where the file system answers it with an id; elsewhere the 32-bit volume
// serial with the 64-bit index of the full record, where the system or the file system
// does not know that query. Which form a file gets thus depends only on its file
// system, so every handle of one file, however opened, gives the same form.
// The two volume serials differ on Windows (the short one is the low half of the long),
// so a form must never be mixed with the other, and no routine here does.
//
// Shared by every thread that makes an identity: IndexUntold, interlocked.
#include "fs_win32.h"
#include "linuxhost.h"

#include <string.h>

// Set once an identity has been made whose id the 64-bit index of FileInternalInformation
// does not give (an id of 128 bits, or one that differs from that index): from then on
// the index is no evidence of "another file", and IdentityIs reads every full identity.
// Written by any thread that makes an identity, read by IdentityIs; interlocked, and
// never cleared.
static volatile LONG IndexUntold;

// Whether a failed FileIdInfo query says that the system or the file system does not
// know the query at all, which holds for every file of the volume. Any other failure
// (a share gone away for a moment) leaves the identity unread: the other form would
// make one file two.
static int IdQueryUnknownIs(DWORD error)
{
    return error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_LEVEL || error == ERROR_CALL_NOT_IMPLEMENTED;
}

int HandleIdentityGet(HANDLE h, FileIdentity* identity)
{
    if (LinuxHostIs()) {
        identity->IndexHigh = 0;
        return LinuxHandleIdentityGet(h, &identity->Volume, &identity->Index);
    }
    FILE_ID_INFO id;
    if (GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id)) {
        identity->Volume = id.VolumeSerialNumber;
        memcpy(&identity->Index, id.FileId.Identifier, sizeof identity->Index);
        memcpy(&identity->IndexHigh, id.FileId.Identifier + sizeof identity->Index, sizeof identity->IndexHigh);
    } else if (!IdQueryUnknownIs(GetLastError())) {
        return 0;
    } else {
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(h, &info)) return 0;
        identity->Volume = info.dwVolumeSerialNumber;
        identity->Index = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
        identity->IndexHigh = 0;
    }
    uint64_t index;
    if (FsIdentityKnown(identity) && !IndexUntold &&
        (identity->IndexHigh != 0 || !InternalIndexGet(h, &index) || index != identity->Index))
        InterlockedExchange(&IndexUntold, 1);
    return 1;
}

// Opens a file or folder for the queries of its identity and stamp: by its whole path,
// or by its last name in the held `folder`, through a link there as the path would go.
static HANDLE LookOpen(FsFolder folder, const char* path)
{
    if (folder == FsNoFolder) return IdentityOpen(path);
    char name[NameSize];
    NTSTATUS status;
    return RelativeOpen(folder, path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                        name, &status);
}

int Win32IdentityGet(FsFolder folder, const char* path, FileIdentity* identity)
{
    HANDLE h = LookOpen(folder, path);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int ok = HandleIdentityGet(h, identity);
    CloseHandle(h);
    return ok;
}

int Win32IdentityIs(FsFolder folder, const char* path, const FileIdentity* identity)
{
    if (!FsIdentityKnown(identity)) return -1;
    HANDLE h = LookOpen(folder, path);
    if (h == INVALID_HANDLE_VALUE) return -1;
    // The index alone costs a fraction of the full identity under Wine. It tells
    // another file only while every identity made so far is its own index, for then
    // so is the identity asked about, and its file cannot show another index.
    int result = -1;
    uint64_t index;
    if (!IndexUntold && identity->IndexHigh == 0 && InternalIndexGet(h, &index) && index != 0 &&
        index != identity->Index) {
        result = 0;
    } else {
        FileIdentity found;
        if (HandleIdentityGet(h, &found) && FsIdentityKnown(&found)) result = FsIdentitySame(&found, identity);
    }
    CloseHandle(h);
    return result;
}

int Win32OpenIdentityGet(FsFile file, FileIdentity* identity) { return HandleIdentityGet((HANDLE)file, identity); }

// An open for the file's attributes only, which shares everything and reads nothing.
int Win32StampGet(FsFolder folder, const char* path, FileStamp* stamp, FileIdentity* identity)
{
    HANDLE h;
    if (folder == FsNoFolder) {
        WidePath wide;
        if (!WidePathMake(path, &wide)) return 0;
        h = CreateFileW(wide.Text, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
        WidePathFree(&wide);
    } else {
        h = LookOpen(folder, path);
    }
    if (h == INVALID_HANDLE_VALUE) return 0;
    int ok = Win32OpenStampGet((FsFile)h, stamp) && HandleIdentityGet(h, identity);
    CloseHandle(h);
    return ok;
}

int FsStampSettledIs(const FileStamp* stamp)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    uint64_t at = ((uint64_t)now.dwHighDateTime << 32) | now.dwLowDateTime;
    return stamp->Modified < at && at - stamp->Modified > 30000000u;
}
