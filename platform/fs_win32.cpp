// Win32 back end of the file-system services: the wide calls. Each service converts its
// UTF-8 path into the system's UTF-16 form (WidePathMake) and hands it on; names come
// back converted to UTF-8. The ANSI code page is spoken only by AnsiDecode and
// AnsiEncode, for Config.dat.
#include "fs.h"
#include "fs_testaid.h"
#include "linuxhost.h"
#include "utf.h"

#include <stdlib.h>
#include <string.h>

#include <windows.h>
#include <winioctl.h>
#include <winternl.h>

// The system's answers that the calls below tell apart.
static const NTSTATUS StatusNameInvalid = (NTSTATUS)0xC0000033;
static const NTSTATUS StatusSharingViolation = (NTSTATUS)0xC0000043;
static const NTSTATUS StatusDirectoryNotEmpty = (NTSTATUS)0xC0000101;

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

static HANDLE IdentityOpen(const char* path);
static wchar_t* ObjectNameTake(HANDLE h);
static int ItemLinkIs(const wchar_t* folderName, HANDLE item, const wchar_t* name);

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

static int Win32ListingNext(FsListing listing, FindRecord* record)
{
    Win32Listing* l = (Win32Listing*)listing;
    WIN32_FIND_DATAW data;
    while (FindNextFileW(l->Find, &data)) {
        if (ListingRecordFill(l, &data, record)) return 1;
    }
    return 0;
}

static void Win32ListingEnd(FsListing listing)
{
    Win32Listing* l = (Win32Listing*)listing;
    FindClose(l->Find);
    LinuxDescriptorClose(l->Linux);
    free(l->Folder);
    free(l->FolderName);
    free(l);
}

static FsListing Win32ListingStart(const char* pattern, FindRecord* record)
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

// A held folder: its handle, in which names are opened (NtCreateFile relative to it),
// and under Wine on Linux its Linux descriptor, in which they are looked at exactly.
struct Win32Folder {
    HANDLE Handle;
    int Linux;  // -1 where the host is no Linux under Wine
};

// The last name of `path`: in UTF-8 with its terminator in `utf8` (NameSize bytes), and
// in UTF-16 in `wide` (PathSize units), `bytes` long; 0 when it has no such form.
static int LastNameMake(const char* path, char* utf8, wchar_t* wide, USHORT* bytes)
{
    size_t length;
    const char* name = PathLastName(path, &length);
    if (length == 0 || length >= NameSize) return 0;
    memcpy(utf8, name, length);
    utf8[length] = 0;
    long units = Utf16LengthGet(utf8);
    if (units <= 0 || units >= PathSize || !Utf16Make(utf8, wide, PathSize)) return 0;
    *bytes = (USHORT)(units * sizeof(wchar_t));
    return 1;
}

// Opens the last name of `path` in the held `folder`, the name exactly as given (no
// letter case folded, no trailing dot or space dropped): the handle, or
// INVALID_HANDLE_VALUE with `status` saying why. `utf8` receives the name.
static HANDLE RelativeOpen(FsFolder folder, const char* path, ACCESS_MASK access, ULONG share, ULONG options,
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

// Whether the open `h` shows a reparse point: a link, a junction, or another of the
// system's own; -1 when it cannot be told.
static int HandleReparseIs(HANDLE h)
{
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return -1;
    return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

static int InternalIndexGet(HANDLE h, uint64_t* index);

// Whether the open `h`, reached by the last name `name` of the held `folder`, is that
// name's own entry and no link, as the Linux system tells (Wine opens through a Linux
// link whatever the flags): 1 when it is, 0 when the name is a link, or leads to
// another entry now, or cannot be looked at. Where the host is no Linux, 1.
static int LinuxOwnIs(FsFolder folder, const char* name, HANDLE h)
{
    if (!LinuxHostIs()) return 1;
    LinuxEntry entry;
    uint64_t index;
    return LinuxEntryLook(((Win32Folder*)folder)->Linux, name, &entry) && !entry.Link &&
           InternalIndexGet(h, &index) && index == entry.Inode;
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

static FsFile Win32ReadOpen(FsFolder folder, const char* path) { return PairFileOpen(folder, path, GENERIC_READ, 0); }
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

// Opens the last name of `path` in the held `folder` itself, not what a link there
// names, with `access` and every sharing, for a look or a change of its attributes; the
// Linux system's say on a link is in `link`.
static HANDLE ItemOpen(FsFolder folder, const char* path, ACCESS_MASK access, ULONG options, int* link)
{
    char name[NameSize];
    NTSTATUS status;
    HANDLE h = RelativeOpen(folder, path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            options | FILE_OPEN_REPARSE_POINT, name, &status);
    *link = h != INVALID_HANDLE_VALUE && (HandleReparseIs(h) != 0 || !LinuxOwnIs(folder, name, h));
    return h;
}

static uint32_t Win32AttributesGet(FsFolder folder, const char* path)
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

static int BasicAttributesPut(HANDLE h, DWORD attributes);

static int Win32AttributesSet(FsFolder folder, const char* path, uint32_t attributes)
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

// Only Wine's listings leave entries out (a Linux link that names nothing): elsewhere a
// folder found not empty has gained content since its listing, a refusal like any other.
static int Win32FolderRemove(FsFolder folder, const char* path)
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
        wchar_t wide[PathSize];
        USHORT bytes;
        return LastNameMake(path, name, wide, &bytes) ? LinuxEntryRemove(((Win32Folder*)folder)->Linux, name, 1) : 0;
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

// The identity of an open file or folder; an id of 0 stays 0 (unknown). Under Wine on
// Linux every identity is the Linux device and inode, and only that: an identity of the
// other form would make one file two.
static int HandleIdentityGet(HANDLE h, FileIdentity* identity)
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

static int Win32IdentityGet(FsFolder folder, const char* path, FileIdentity* identity)
{
    HANDLE h = LookOpen(folder, path);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int ok = HandleIdentityGet(h, identity);
    CloseHandle(h);
    return ok;
}

static int Win32IdentityIs(FsFolder folder, const char* path, const FileIdentity* identity)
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

// ---- Links --------------------------------------------------------------------------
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

// The object name of an open file or folder, without a trailing backslash, in a heap
// block; null when the system does not tell it.
static wchar_t* ObjectNameTake(HANDLE h)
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

// Whether the open `item`, listed as `name` in the folder of object name `folderName`,
// was reached through a link: 1 when it was, 0 when it is the entry itself, -1 when its
// name is not told. Both compare exactly, letter case included: a Linux tree may hold
// two folders, or two names, that differ in case only, one a link into the other.
static int ItemLinkIs(const wchar_t* folderName, HANDLE item, const wchar_t* name)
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
static int Win32OpenLinkIs(FsFile file, FsFolder folder, const char* path)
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

// The attribute bits that FileBasicInfo can set: a link's reparse-point bit is its own
// and cannot be written.
#define AttributesSettable                                                                                 \
    (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |   \
     FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)

// Writes the settable bits of `attributes` (times of 0 leave the file's times alone; no
// bits at all are asked for as the normal attribute, for 0 would leave the bits alone).
static int BasicAttributesPut(HANDLE h, DWORD attributes)
{
    FILE_BASIC_INFO info;
    memset(&info, 0, sizeof info);
    info.FileAttributes = (attributes & AttributesSettable) ? (attributes & AttributesSettable) : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info) ? 1 : 0;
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
static int Win32LinkDelete(FsFolder folder, const char* path)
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

static FsFile Win32DeletableOpen(FsFolder folder, const char* path)
{
    // Delete access for the deletion through the handle, attribute writing for the
    // read-only bit that would refuse it; read sharing only, as for every comparison.
    // The listing said it is no link: what has taken its name since is not opened.
    return PairFileOpen(folder, path, GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, 1);
}

static int Win32OpenStampGet(FsFile file, FileStamp* stamp)
{
    LARGE_INTEGER size;
    FILE_BASIC_INFO basic;
    if (!GetFileSizeEx((HANDLE)file, &size) ||
        !GetFileInformationByHandleEx((HANDLE)file, FileBasicInfo, &basic, sizeof basic))
        return 0;
    stamp->Size = (uint64_t)size.QuadPart;
    stamp->Modified = (uint64_t)basic.LastWriteTime.QuadPart;
    stamp->Changed = (uint64_t)basic.ChangeTime.QuadPart;
    stamp->Names = 0;
    return 1;
}

static int Win32OpenIdentityGet(FsFile file, FileIdentity* identity) { return HandleIdentityGet((HANDLE)file, identity); }

static int Win32OpenAttributesSet(FsFile file, uint32_t attributes) { return BasicAttributesPut((HANDLE)file, attributes); }

static int Win32OpenAttributesGet(FsFile file, uint32_t* attributes)
{
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx((HANDLE)file, FileBasicInfo, &basic, sizeof basic)) return 0;
    *attributes = basic.FileAttributes;
    return 1;
}

// The open keeps writers, renames and deletions by other Win32 programs out, but not
// everyone honours share modes: Linux programs under Wine ignore them, and so do some
// redirectors for writers on other machines. So the file itself is asked again; its
// name cannot lead elsewhere while the open refuses renames and deletions.
static int Win32OpenCurrentIs(FsFile file, FsFolder, const char*, const FileStamp* stamp)
{
    FileStamp now;
    return Win32OpenStampGet(file, &now) && now.Size == stamp->Size && now.Modified == stamp->Modified;
}

// Under Wine the deletion through the handle is a deletion by name at the close: Wine
// removes the Unix name the file was opened by, if that name still leads to the file, so
// a folder renamed meanwhile keeps the file while the pass counts it gone. Under Wine on
// Linux the name is removed at once in the held folder instead, once the Linux system
// shows it to be the open file itself, as the POSIX back end does; a read-only file is
// still refused, as Windows refuses it.
static int LinuxOpenDelete(FsFile file, FsFolder folder, const char* path)
{
    char name[NameSize];
    wchar_t wide[PathSize];
    USHORT bytes;
    LinuxEntry entry;
    uint64_t index;
    FILE_BASIC_INFO basic;
    int descriptor = ((Win32Folder*)folder)->Linux;
    if (!LastNameMake(path, name, wide, &bytes) || !LinuxEntryLook(descriptor, name, &entry) || entry.Link ||
        entry.Folder || !InternalIndexGet((HANDLE)file, &index) || index != entry.Inode)
        return -1;
    if (!GetFileInformationByHandleEx((HANDLE)file, FileBasicInfo, &basic, sizeof basic) ||
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY))
        return 0;
    return LinuxEntryRemove(descriptor, name, 0) == 1;
}

static int Win32OpenDelete(FsFile file, FsFolder folder, const char* path, const FileStamp* stamp)
{
    if (!Win32OpenCurrentIs(file, folder, path, stamp)) return -1;
    if (folder != FsNoFolder && LinuxHostIs()) return LinuxOpenDelete(file, folder, path);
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
    // The volume's mount point is found from the path's letters alone, so a path that
    // names nothing still leads to its drive's device, which may answer for it (Wine
    // 10 answers every local volume): what does not exist has no device to ask.
    WidePath existing;
    if (!WidePathMake(path, &existing)) return -1;
    DWORD attributes = GetFileAttributesW(existing.Text);
    WidePathFree(&existing);
    if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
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

// An open for the file's attributes only, which shares everything and reads nothing.
// An open for the file's attributes only, which shares everything and reads nothing.
static int Win32StampGet(FsFolder folder, const char* path, FileStamp* stamp, FileIdentity* identity)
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

// A held folder opens with what listing and traversal need, sharing everything. Below a
// held folder, a reparse point is never opened as a folder, nor, under Wine on Linux,
// what the Linux system calls a link.
static FsFolder Win32FolderOpen(FsFolder parent, const char* path)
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

static void Win32FolderClose(FsFolder folder)
{
    Win32Folder* f = (Win32Folder*)folder;
    LinuxDescriptorClose(f->Linux);
    CloseHandle(f->Handle);
    free(f);
}

int FsStampSettledIs(const FileStamp* stamp)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    uint64_t at = ((uint64_t)now.dwHighDateTime << 32) | now.dwLowDateTime;
    return stamp->Modified < at && at - stamp->Modified > 30000000u;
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
            Win32SeekPenaltyGet, Win32OpenRefusedIs, Win32OpenLinkIs, Win32LinkDelete,     \
            Win32StampGet, Win32ReadOpen, Win32FolderOpen, Win32FolderClose,               \
            Win32OpenAttributesGet,                                                        \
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
