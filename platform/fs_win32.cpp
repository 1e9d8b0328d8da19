// Win32 back end of the file-system services: the wide calls. Each service converts its
// UTF-8 path into the system's UTF-16 form (WidePathMake) and hands it on; names come
// back converted to UTF-8. The ANSI code page is spoken only by AnsiDecode and
// AnsiEncode, for Config.dat.
#include "fs.h"
#include "fs_testaid.h"
#include "utf.h"

#include <stdlib.h>
#include <string.h>

#include <windows.h>
#include <winioctl.h>
#include <winternl.h>

// ---- Paths -------------------------------------------------------------------------

// The wide form of a path: in Inline when it fits, else in a heap block of its own, so
// that a service allocates only for a path longer than the plain forms allow.
struct WidePath {
    wchar_t* Text;  // Inline or the heap block
    wchar_t Inline[MAX_PATH + 16];
};

static void WidePathFree(WidePath* wide)
{
    if (wide->Text && wide->Text != wide->Inline) free(wide->Text);
    wide->Text = nullptr;
}

// Room for `units` units and the terminator: Inline, or a heap block.
static wchar_t* WideRoomTake(WidePath* wide, size_t units)
{
    WidePathFree(wide);
    wide->Text = units < sizeof wide->Inline / sizeof(wchar_t) ? wide->Inline : (wchar_t*)malloc((units + 1) * sizeof(wchar_t));
    return wide->Text;
}

static int LetterIs(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The long-path prefix that an absolute path `path` takes: "\\?\" before a drive
// letter, "\\?\UNC\" in place of the two backslashes of a share; null for a path that
// is not absolute or already has the form of a device or long path.
static const wchar_t* LongFormPrefix(const wchar_t* path, size_t* skipped)
{
    *skipped = 0;
    if (path[0] && path[1] == L':' && path[2] == L'\\') return L"\\\\?\\";
    if (path[0] == L'\\' && path[1] == L'\\' && path[2] != L'?' && path[2] != L'.' && path[2]) {
        *skipped = 2;
        return L"\\\\?\\UNC\\";
    }
    return nullptr;
}

// Fills `wide` with the form of `path` for the wide calls: an absolute path in the
// long-path form; a relative path, or one whose names the long-path form would take
// too literally, first made absolute and normal by the system (as the plain forms
// would), then in the long-path form. 0 when the path is no valid UTF-8, for then it
// names no file at all.
static int WidePathMake(const char* path, WidePath* wide)
{
    wide->Text = nullptr;
    long units = Utf16LengthGet(path);
    if (units < 0) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    int drive = LetterIs(path[0]) && path[1] == ':' && path[2] == '\\';
    int share = path[0] == '\\' && path[1] == '\\' && path[2] && path[2] != '?' && path[2] != '.';
    if ((drive && PathNamesLiteralAre(path, 3)) || (share && PathNamesLiteralAre(path, 2))) {
        // The prefix takes at most eight units.
        wchar_t* out = WideRoomTake(wide, (size_t)units + 8);
        if (!out) return 0;
        const wchar_t* prefix = drive ? L"\\\\?\\" : L"\\\\?\\UNC\\";
        size_t n = wcslen(prefix);
        memcpy(out, prefix, n * sizeof(wchar_t));
        if (Utf16Make(path + (drive ? 0 : 2), out + n, (size_t)units + 9 - n)) return 1;
        WidePathFree(wide);
        return 0;
    }
    wchar_t* given = WideRoomTake(wide, (size_t)units);
    if (!given || !Utf16Make(path, given, (size_t)units + 1)) {
        WidePathFree(wide);
        return 0;
    }
    // A long or device path already is taken as it stands; what the system cannot make
    // absolute (the empty path) is left for the call itself to refuse.
    if (path[0] == '\\' && path[1] == '\\' && (path[2] == '?' || path[2] == '.') && path[3] == '\\') return 1;
    DWORD need = path[0] ? GetFullPathNameW(given, 0, nullptr, nullptr) : 0;
    if (need == 0) return 1;
    wchar_t* full = (wchar_t*)malloc((need + 1) * sizeof(wchar_t));
    DWORD got = full ? GetFullPathNameW(given, need + 1, full, nullptr) : 0;
    if (got == 0 || got > need) {
        free(full);
        WidePathFree(wide);
        return 0;
    }
    size_t skipped;
    const wchar_t* prefix = LongFormPrefix(full, &skipped);
    size_t n = prefix ? wcslen(prefix) : 0;
    wchar_t* out = WideRoomTake(wide, n + got - skipped);
    if (out) {
        if (n) memcpy(out, prefix, n * sizeof(wchar_t));
        memcpy(out + n, full + skipped, (got - skipped + 1) * sizeof(wchar_t));
    }
    free(full);
    return out != nullptr;
}

// ---- Listing -----------------------------------------------------------------------

// Fills `record` from the system's record; 0 for an entry the engine's paths cannot
// speak (a name that holds a backslash, which Wine lists from Unix names) or whose
// name does not fit.
static int RecordFill(const WIN32_FIND_DATAW* data, FindRecord* record)
{
    if (wcschr(data->cFileName, L'\\') || wcschr(data->cFileName, L'/')) return 0;
    int lost = 0;
    if (!Utf8Make(data->cFileName, record->FileName, NameSize, &lost)) return 0;
    record->NameLost = lost;
    record->Attributes = data->dwFileAttributes;
    record->SizeHigh = data->nFileSizeHigh;
    record->SizeLow = data->nFileSizeLow;
    return 1;
}

static int Win32ListingNext(FsListing listing, FindRecord* record)
{
    WIN32_FIND_DATAW data;
    while (FindNextFileW((HANDLE)listing, &data)) {
        if (RecordFill(&data, record)) return 1;
    }
    return 0;
}

static FsListing Win32ListingStart(const char* pattern, FindRecord* record)
{
    WidePath wide;
    if (!WidePathMake(pattern, &wide)) return nullptr;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(wide.Text, &data);
    WidePathFree(&wide);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    if (RecordFill(&data, record) || Win32ListingNext((FsListing)h, record)) return (FsListing)h;
    FindClose(h);
    return nullptr;
}

static void Win32ListingEnd(FsListing listing) { FindClose((HANDLE)listing); }

// ---- Files -------------------------------------------------------------------------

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

static int Win32OpenRefusedIs(void) { return OpenRefused; }

static FsFile Win32ReadOpen(const char* path) { return FileOpen(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING); }
static FsFile Win32WriteOpen(const char* path) { return FileOpen(path, GENERIC_WRITE, FILE_SHARE_WRITE, CREATE_ALWAYS); }

static int Win32SizeGet(FsFile file, uint64_t* size)
{
    DWORD high = 0;
    DWORD low = GetFileSize((HANDLE)file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return 0;
    *size = ((uint64_t)high << 32) | low;
    return 1;
}

// A read may deliver fewer bytes than it was asked for before the end of the file (a
// network redirector passes on what the server sent); only a read that delivers nothing
// marks the end.
static int Win32Read(FsFile file, void* buffer, uint32_t count, uint32_t* done)
{
    uint32_t total = 0;
    while (total < count) {
        DWORD got = 0;
        if (!ReadFile((HANDLE)file, (char*)buffer + total, count - total, &got, nullptr)) {
            *done = total + got;
            return 0;
        }
        if (got == 0) break;
        total += got;
    }
    *done = total;
    return 1;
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

// ---- Names -------------------------------------------------------------------------

static uint32_t Win32AttributesGet(const char* path)
{
    WidePath wide;
    if (!WidePathMake(path, &wide)) return AttrInvalid;
    DWORD attributes = GetFileAttributesW(wide.Text);
    WidePathFree(&wide);
    return attributes;
}

static int Win32AttributesSet(const char* path, uint32_t attributes)
{
    WidePath wide;
    if (!WidePathMake(path, &wide)) return 0;
    BOOL ok = SetFileAttributesW(wide.Text, attributes);
    WidePathFree(&wide);
    return ok ? 1 : 0;
}

static int Win32FileDelete(const char* path)
{
    WidePath wide;
    if (!WidePathMake(path, &wide)) return 0;
    BOOL ok = DeleteFileW(wide.Text);
    WidePathFree(&wide);
    return ok ? 1 : 0;
}

static int Win32FileReplace(const char* from, const char* to)
{
    WidePath a, b;
    if (!WidePathMake(from, &a)) return 0;
    if (!WidePathMake(to, &b)) {
        WidePathFree(&a);
        return 0;
    }
    BOOL ok = MoveFileExW(a.Text, b.Text, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    WidePathFree(&a);
    WidePathFree(&b);
    return ok ? 1 : 0;
}

static int Win32FolderCreate(const char* path)
{
    WidePath wide;
    if (!WidePathMake(path, &wide)) return 0;
    BOOL ok = CreateDirectoryW(wide.Text, nullptr);
    WidePathFree(&wide);
    return ok ? 1 : 0;
}

static int Win32FolderRemove(const char* path)
{
    WidePath wide;
    if (!WidePathMake(path, &wide)) return 0;
    BOOL ok = RemoveDirectoryW(wide.Text);
    WidePathFree(&wide);
    return ok ? 1 : 0;
}

static int Win32CurrentFolderGet(char* buffer, uint32_t size)
{
    DWORD need = GetCurrentDirectoryW(0, nullptr);
    if (need == 0) return 0;
    wchar_t* wide = (wchar_t*)malloc((need + 1) * sizeof(wchar_t));
    DWORD got = wide ? GetCurrentDirectoryW(need + 1, wide) : 0;
    int lost = 0;
    int ok = got != 0 && got <= need && Utf8Make(wide, buffer, size, &lost) && !lost;
    free(wide);
    if (!ok && size) buffer[0] = 0;
    return ok;
}

// ---- Identities --------------------------------------------------------------------
// A file's identity is the 128-bit id with the 64-bit volume serial that FileIdInfo
// gives, where the file system answers it with an id; elsewhere the 32-bit volume
// serial with the 64-bit index of the full record, where the system or the file system
// does not know that query. Which form a file gets thus depends only on its file
// system, so every handle of one file, however opened, gives the same form.
// The two volume serials differ on Windows (the short one is the low half of the long),
// so a form must never be mixed with the other, and no routine here does.

// Set once an identity has been made whose id the 64-bit index of FileInternalInformation
// does not give (an id of 128 bits, or one that differs from that index): from then on
// the index is no evidence of "another file", and IdentityIs reads every full identity.
// Written by any thread that makes an identity, read by IdentityIs; interlocked, and
// never cleared.
static volatile LONG IndexUntold;

static int InternalIndexGet(HANDLE h, uint64_t* index)
{
    IO_STATUS_BLOCK status;
    FILE_INTERNAL_INFORMATION internal;
    if (!NT_SUCCESS(NtQueryInformationFile(h, &status, &internal, sizeof internal, FileInternalInformation))) return 0;
    *index = (uint64_t)internal.IndexNumber.QuadPart;
    return 1;
}

// Whether a failed FileIdInfo query says that the system or the file system does not
// know the query at all, which holds for every file of the volume. Any other failure
// (a share gone away for a moment) leaves the identity unread: the other form would
// make one file two.
static int IdQueryUnknownIs(DWORD error)
{
    return error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_LEVEL || error == ERROR_CALL_NOT_IMPLEMENTED;
}

// The identity of an open file or folder; an id of 0 stays 0 (unknown).
static int HandleIdentityGet(HANDLE h, FileIdentity* identity)
{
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

// Opens a file or folder for the queries of its identity only; backup semantics let
// the same call open a folder as well as a file.
static HANDLE IdentityOpen(const char* path)
{
    WidePath wide;
    if (!WidePathMake(path, &wide)) return INVALID_HANDLE_VALUE;
    HANDLE h = CreateFileW(wide.Text, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    WidePathFree(&wide);
    return h;
}

static int Win32IdentityGet(const char* path, FileIdentity* identity)
{
    HANDLE h = IdentityOpen(path);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int ok = HandleIdentityGet(h, identity);
    CloseHandle(h);
    return ok;
}

static int Win32IdentityIs(const char* path, const FileIdentity* identity)
{
    if (!FsIdentityKnown(identity)) return -1;
    HANDLE h = IdentityOpen(path);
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

// ---- The ANSI code page --------------------------------------------------------------

static int Win32AnsiDecode(const char* ansi, char* text, uint32_t room)
{
    if (room == 0) return 0;
    text[0] = 0;
    int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi, -1, nullptr, 0);
    if (units <= 0) return 0;
    wchar_t* wide = (wchar_t*)malloc((size_t)units * sizeof(wchar_t));
    int lost = 0;
    int ok = wide && MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi, -1, wide, units) == units &&
             Utf8Make(wide, text, room, &lost) && !lost;
    free(wide);
    if (!ok) text[0] = 0;
    return ok;
}

static int Win32AnsiEncode(const char* text, char* ansi, uint32_t room)
{
    if (room == 0) return 0;
    ansi[0] = 0;
    long units = Utf16LengthGet(text);
    if (units < 0) return 0;
    wchar_t* wide = (wchar_t*)malloc(((size_t)units + 1) * sizeof(wchar_t));
    if (!wide || !Utf16Make(text, wide, (size_t)units + 1)) {
        free(wide);
        return 0;
    }
    // Best-fit mappings would store a look-alike (e for é); the default character marks
    // what has no form at all. A UTF-8 code page knows neither and holds everything.
    UINT page = GetACP();
    BOOL defaulted = FALSE;
    int n = WideCharToMultiByte(page, page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, -1, ansi, (int)room, nullptr,
                                page == CP_UTF8 ? nullptr : &defaulted);
    free(wide);
    if (n <= 0 || defaulted) {
        ansi[0] = 0;
        return 0;
    }
    return 1;
}

static FsFile Win32DeletableOpen(const char* path)
{
    // Delete access for the deletion through the handle, attribute writing for the
    // read-only bit that would refuse it; read sharing only, as for every comparison.
    return FileOpen(path, GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, OPEN_EXISTING);
}

static int Win32OpenStampGet(FsFile file, FileStamp* stamp)
{
    LARGE_INTEGER size;
    FILETIME written;
    if (!GetFileSizeEx((HANDLE)file, &size) || !GetFileTime((HANDLE)file, nullptr, nullptr, &written)) return 0;
    stamp->Size = (uint64_t)size.QuadPart;
    stamp->Modified = ((uint64_t)written.dwHighDateTime << 32) | written.dwLowDateTime;
    stamp->Names = 0;
    return 1;
}

static int Win32OpenIdentityGet(FsFile file, FileIdentity* identity) { return HandleIdentityGet((HANDLE)file, identity); }

static int Win32OpenAttributesSet(FsFile file, uint32_t attributes)
{
    // Times of 0 leave the file's times alone; attributes of 0 would leave its bits
    // alone too, so no bits at all are asked for as the normal attribute.
    FILE_BASIC_INFO info;
    memset(&info, 0, sizeof info);
    info.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle((HANDLE)file, FileBasicInfo, &info, sizeof info) ? 1 : 0;
}

// The open keeps writers, renames and deletions by other Win32 programs out, but not
// everyone honours share modes: Linux programs under Wine ignore them, and so do some
// redirectors for writers on other machines. So the file itself is asked again; its
// name cannot lead elsewhere while the open refuses renames and deletions.
static int Win32OpenCurrentIs(FsFile file, const char*, const FileStamp* stamp)
{
    FileStamp now;
    return Win32OpenStampGet(file, &now) && now.Size == stamp->Size && now.Modified == stamp->Modified;
}

static int Win32OpenDelete(FsFile file, const char* path, const FileStamp* stamp)
{
    if (!Win32OpenCurrentIs(file, path, stamp)) return -1;
    // The system deletes the file when its last handle closes; a read-only file is
    // refused here.
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle((HANDLE)file, FileDispositionInfo, &disposition, sizeof disposition) ? 1 : 0;
}

// The storage property query of the volume that holds the path. The volume is opened
// without any access right, which the query needs no more than the volume name does.
// A network share has no volume name: it is known by its UNC name or its drive type.
static int Win32SeekPenaltyGet(const char* path)
{
    wchar_t given[2 * MAX_PATH];
    wchar_t mountPoint[MAX_PATH];
    wchar_t volume[MAX_PATH];
    if (!MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, given, 2 * MAX_PATH)) return -1;
    // A share, by its UNC name or a drive letter mapped to it, does not seek for us.
    if (given[0] == L'\\' && given[1] == L'\\' && given[2] != L'?' && given[2] != L'.') return 0;
    if (!GetVolumePathNameW(given, mountPoint, MAX_PATH)) return -1;
    if (GetDriveTypeW(mountPoint) == DRIVE_REMOTE) return 0;
    if (!GetVolumeNameForVolumeMountPointW(mountPoint, volume, MAX_PATH)) return -1;
    // "\\?\Volume{...}\" names the volume's root folder; without the backslash, the volume.
    size_t n = wcslen(volume);
    if (n > 0 && volume[n - 1] == L'\\') volume[n - 1] = 0;
    HANDLE h = CreateFileW(volume, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    STORAGE_PROPERTY_QUERY query;
    ZeroMemory(&query, sizeof query);
    query.PropertyId = StorageDeviceSeekPenaltyProperty;
    query.QueryType = PropertyStandardQuery;
    DEVICE_SEEK_PENALTY_DESCRIPTOR answer;
    ZeroMemory(&answer, sizeof answer);
    DWORD got = 0;
    BOOL ok = DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &answer, sizeof answer, &got, nullptr);
    CloseHandle(h);
    if (!ok || got < sizeof answer || answer.Size < sizeof answer) return -1;
    return answer.IncursSeekPenalty ? 1 : 0;
}

// Both tables are filled by constant initialisation, so they are ready before any
// other code of the process runs.
#define Win32Table                                                                         \
    {                                                                                      \
        Win32ListingStart, Win32ListingNext, Win32ListingEnd, Win32ReadOpen, Win32WriteOpen, \
            Win32SizeGet, Win32Read, Win32Write, Win32Flush, Win32Close, Win32AttributesGet, \
            Win32AttributesSet, Win32FileDelete, Win32FileReplace, Win32FolderCreate,      \
            Win32FolderRemove, Win32CurrentFolderGet, Win32IdentityGet, Win32AnsiDecode,   \
            Win32AnsiEncode, Win32DeletableOpen, Win32OpenStampGet, Win32OpenIdentityGet,  \
            Win32OpenAttributesSet, Win32OpenCurrentIs, Win32OpenDelete, Win32IdentityIs,  \
            Win32SeekPenaltyGet, Win32OpenRefusedIs,                                       \
    }
const FsBackend FsSystem = Win32Table;
FsBackend Fs = Win32Table;

int FsCodePageGet(void) { return (int)GetACP(); }

int FsCurrentFolderSet(const char* path)
{
    // The plain form: a current directory in the long-path form is no use to the
    // relative names that the process resolves against it.
    long units = Utf16LengthGet(path);
    if (units < 0) return 0;
    wchar_t* wide = (wchar_t*)malloc(((size_t)units + 1) * sizeof(wchar_t));
    int ok = wide && Utf16Make(path, wide, (size_t)units + 1) && SetCurrentDirectoryW(wide);
    free(wide);
    return ok;
}

int FsHardLinkCreate(const char* existing, const char* newName)
{
    WidePath a, b;
    if (!WidePathMake(existing, &a)) return 0;
    if (!WidePathMake(newName, &b)) {
        WidePathFree(&a);
        return 0;
    }
    BOOL ok = CreateHardLinkW(b.Text, a.Text, nullptr);
    WidePathFree(&a);
    WidePathFree(&b);
    return ok ? 1 : 0;
}

int FsShortPathGet(const char* path, char* buffer, uint32_t size)
{
    // The plain form in and out, as a user would spell the short name.
    long units = Utf16LengthGet(path);
    if (units < 0 || size == 0) return 0;
    wchar_t* wide = (wchar_t*)malloc(((size_t)units + 1) * sizeof(wchar_t));
    wchar_t shortName[MAX_PATH];
    DWORD n = wide && Utf16Make(path, wide, (size_t)units + 1) ? GetShortPathNameW(wide, shortName, MAX_PATH) : 0;
    free(wide);
    int lost = 0;
    return n != 0 && n < MAX_PATH && Utf8Make(shortName, buffer, size, &lost) && !lost;
}
