// The services on an open file: its reads and writes, its size, stamp and attributes,
// whether it is still as it was, and its deletion through the handle. Holds nothing
// shared: a file is its opener's.
#include "fs_win32.h"
#include "linuxhost.h"

#include <string.h>

int Win32SizeGet(FsFile file, uint64_t* size)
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
int Win32Read(FsFile file, void* buffer, uint32_t count, uint32_t* done)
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

int Win32Write(FsFile file, const void* buffer, uint32_t count, uint32_t* done)
{
    DWORD put = 0;
    BOOL ok = WriteFile((HANDLE)file, buffer, count, &put, nullptr);
    *done = put;
    return ok ? 1 : 0;
}

int Win32Flush(FsFile file) { return FlushFileBuffers((HANDLE)file) ? 1 : 0; }

void Win32Close(FsFile file) { CloseHandle((HANDLE)file); }

// The attribute bits that FileBasicInfo can set: a link's reparse-point bit is its own
// and cannot be written.
#define AttributesSettable                                                                                 \
    (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |   \
     FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)

int BasicAttributesPut(HANDLE h, DWORD attributes)
{
    FILE_BASIC_INFO info;
    memset(&info, 0, sizeof info);
    info.FileAttributes = (attributes & AttributesSettable) ? (attributes & AttributesSettable) : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info) ? 1 : 0;
}

int Win32OpenStampGet(FsFile file, FileStamp* stamp)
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

int Win32OpenAttributesSet(FsFile file, uint32_t attributes) { return BasicAttributesPut((HANDLE)file, attributes); }

int Win32OpenAttributesGet(FsFile file, uint32_t* attributes)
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
int Win32OpenCurrentIs(FsFile file, FsFolder, const char*, const FileStamp* stamp)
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
    LinuxEntry entry;
    uint64_t index;
    FILE_BASIC_INFO basic;
    int descriptor = ((Win32Folder*)folder)->Linux;
    if (!LastNameCopy(path, name) || !LinuxEntryLook(descriptor, name, &entry) || entry.Link ||
        entry.Folder || !InternalIndexGet((HANDLE)file, &index) || index != entry.Inode)
        return -1;
    if (!GetFileInformationByHandleEx((HANDLE)file, FileBasicInfo, &basic, sizeof basic) ||
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY))
        return 0;
    return LinuxEntryRemove(descriptor, name, 0) == 1;
}

int Win32OpenDelete(FsFile file, FsFolder folder, const char* path, const FileStamp* stamp)
{
    if (!Win32OpenCurrentIs(file, folder, path, stamp)) return -1;
    if (folder != FsNoFolder && LinuxHostIs()) return LinuxOpenDelete(file, folder, path);
    // The system deletes the file when its last handle closes; a read-only file is
    // refused here.
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle((HANDLE)file, FileDispositionInfo, &disposition, sizeof disposition) ? 1 : 0;
}
