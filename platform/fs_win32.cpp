// Win32 back end of the file-system services: the ANSI API, paths passed unchanged.
#include "fs.h"
#include "fs_testaid.h"

#include <string.h>

#include <windows.h>
#include <winternl.h>

static FsListing Win32ListingStart(const char* pattern, FindRecord* record)
{
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern, &data);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    lstrcpynA(record->FileName, data.cFileName, PathSize);
    record->Attributes = data.dwFileAttributes;
    record->SizeHigh = data.nFileSizeHigh;
    record->SizeLow = data.nFileSizeLow;
    return (FsListing)h;
}

static int Win32ListingNext(FsListing listing, FindRecord* record)
{
    WIN32_FIND_DATAA data;
    if (!FindNextFileA((HANDLE)listing, &data)) return 0;
    lstrcpynA(record->FileName, data.cFileName, PathSize);
    record->Attributes = data.dwFileAttributes;
    record->SizeHigh = data.nFileSizeHigh;
    record->SizeLow = data.nFileSizeLow;
    return 1;
}

static void Win32ListingEnd(FsListing listing) { FindClose((HANDLE)listing); }

static FsFile Win32ReadOpen(const char* path)
{
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? FsNoFile : (FsFile)h;
}

static FsFile Win32WriteOpen(const char* path)
{
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? FsNoFile : (FsFile)h;
}

static int Win32SizeGet(FsFile file, uint64_t* size)
{
    DWORD high = 0;
    DWORD low = GetFileSize((HANDLE)file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return 0;
    *size = ((uint64_t)high << 32) | low;
    return 1;
}

static int Win32Read(FsFile file, void* buffer, uint32_t count, uint32_t* done)
{
    DWORD got = 0;
    BOOL ok = ReadFile((HANDLE)file, buffer, count, &got, nullptr);
    *done = got;
    return ok ? 1 : 0;
}

static int Win32Write(FsFile file, const void* buffer, uint32_t count, uint32_t* done)
{
    DWORD put = 0;
    BOOL ok = WriteFile((HANDLE)file, buffer, count, &put, nullptr);
    *done = put;
    return ok ? 1 : 0;
}

static int Win32Flush(FsFile file) { return FlushFileBuffers((HANDLE)file) ? 1 : 0; }
static void Win32Close(FsFile file) { CloseHandle((HANDLE)file); }
static uint32_t Win32AttributesGet(const char* path) { return GetFileAttributesA(path); }
static int Win32AttributesSet(const char* path, uint32_t attributes) { return SetFileAttributesA(path, attributes) ? 1 : 0; }
static int Win32FileDelete(const char* path) { return DeleteFileA(path) ? 1 : 0; }

static int Win32FileReplace(const char* from, const char* to)
{
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 1 : 0;
}

static int Win32FolderCreate(const char* path) { return CreateDirectoryA(path, nullptr) ? 1 : 0; }
static int Win32FolderRemove(const char* path) { return RemoveDirectoryA(path) ? 1 : 0; }

static int Win32CurrentFolderGet(char* buffer, uint32_t size)
{
    DWORD n = GetCurrentDirectoryA(size, buffer);
    return n != 0 && n < size;
}

static int Win32IdentityGet(const char* path, FileIdentity* identity)
{
    // Backup semantics let the same call open a folder as well as a file.
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok) return 0;
    identity->Volume = info.dwVolumeSerialNumber;
    identity->Index = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    return 1;
}

static int Win32LeadByteIs(unsigned char byte) { return IsDBCSLeadByte(byte) ? 1 : 0; }

static int Win32IdentityIs(const char* path, const FileIdentity* identity)
{
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    // The file index alone costs little; the volume serial that the full record
    // carries costs several times an open under Wine. So the index decides first,
    // and only an index that agrees has its volume read.
    int result = -1;
    IO_STATUS_BLOCK status;
    FILE_INTERNAL_INFORMATION internal;
    if (NT_SUCCESS(NtQueryInformationFile(h, &status, &internal, sizeof internal, FileInternalInformation)) &&
        (uint64_t)internal.IndexNumber.QuadPart != identity->Index) {
        result = 0;
    } else {
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(h, &info)) {
            uint64_t index = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
            result = info.dwVolumeSerialNumber == identity->Volume && index == identity->Index;
        }
    }
    CloseHandle(h);
    return result;
}

static FsFile Win32DeletableOpen(const char* path)
{
    // Delete access for the deletion through the handle, attribute writing for the
    // read-only bit that would refuse it; read sharing only, as for every comparison.
    HANDLE h = CreateFileA(path, GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? FsNoFile : (FsFile)h;
}

static int Win32OpenStampGet(FsFile file, FileStamp* stamp)
{
    LARGE_INTEGER size;
    FILETIME written;
    if (!GetFileSizeEx((HANDLE)file, &size) || !GetFileTime((HANDLE)file, nullptr, nullptr, &written)) return 0;
    stamp->Size = (uint64_t)size.QuadPart;
    stamp->Modified = ((uint64_t)written.dwHighDateTime << 32) | written.dwLowDateTime;
    return 1;
}

static int Win32OpenIdentityGet(FsFile file, FileIdentity* identity)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle((HANDLE)file, &info)) return 0;
    identity->Volume = info.dwVolumeSerialNumber;
    identity->Index = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    return 1;
}

static int Win32OpenAttributesSet(FsFile file, uint32_t attributes)
{
    // Times of 0 leave the file's times alone; attributes of 0 would leave its bits
    // alone too, so no bits at all are asked for as the normal attribute.
    FILE_BASIC_INFO info;
    memset(&info, 0, sizeof info);
    info.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle((HANDLE)file, FileBasicInfo, &info, sizeof info) ? 1 : 0;
}

// The open keeps writers, renames and deletions by others out.
static int Win32OpenCurrentIs(FsFile, const char*, const FileStamp*) { return 1; }

static int Win32OpenDelete(FsFile file, const char*, const FileStamp*)
{
    // The system deletes the file when its last handle closes; a read-only file is
    // refused here.
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle((HANDLE)file, FileDispositionInfo, &disposition, sizeof disposition) ? 1 : 0;
}

// Both tables are filled by constant initialisation, so they are ready before any
// other code of the process runs.
#define Win32Table                                                                         \
    {                                                                                      \
        Win32ListingStart, Win32ListingNext, Win32ListingEnd, Win32ReadOpen, Win32WriteOpen, \
            Win32SizeGet, Win32Read, Win32Write, Win32Flush, Win32Close, Win32AttributesGet, \
            Win32AttributesSet, Win32FileDelete, Win32FileReplace, Win32FolderCreate,      \
            Win32FolderRemove, Win32CurrentFolderGet, Win32IdentityGet, Win32LeadByteIs,   \
            Win32DeletableOpen, Win32OpenStampGet, Win32OpenIdentityGet, Win32OpenAttributesSet, \
            Win32OpenCurrentIs, Win32OpenDelete, Win32IdentityIs,                          \
    }
const FsBackend FsSystem = Win32Table;
FsBackend Fs = Win32Table;

int FsCodePageGet(void) { return (int)GetACP(); }

int FsCurrentFolderSet(const char* path) { return SetCurrentDirectoryA(path) ? 1 : 0; }

int FsUnicodeFileMake(const char* folder, const char* name, const char* content)
{
    wchar_t path[2 * PathSize];
    int n = MultiByteToWideChar(CP_ACP, 0, folder, -1, path, 2 * PathSize);
    if (n <= 0) return 0;
    int m = MultiByteToWideChar(CP_UTF8, 0, name, -1, path + n - 1, 2 * PathSize - (n - 1));
    if (m <= 0) return 0;
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    DWORD put = 0;
    DWORD length = (DWORD)lstrlenA(content);
    BOOL ok = WriteFile(h, content, length, &put, nullptr);
    CloseHandle(h);
    return ok && put == length;
}

int FsHardLinkCreate(const char* existing, const char* newName)
{
    return CreateHardLinkA(newName, existing, nullptr) ? 1 : 0;
}

int FsShortPathGet(const char* path, char* buffer, uint32_t size)
{
    DWORD n = GetShortPathNameA(path, buffer, size);
    return n != 0 && n < size;
}
