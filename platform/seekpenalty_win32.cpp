// The device query: whether the volume that holds a path seeks. Holds nothing shared.
#include "fs_win32.h"

#include <winioctl.h>

// The storage property query of the volume that holds the path. The volume is opened
// without any access right, which the query needs no more than the volume name does.
// A network share has no volume name: it is known by its UNC name or its drive type.
int Win32SeekPenaltyGet(const char* path)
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
