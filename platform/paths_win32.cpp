// The paths of the wide calls: each service converts its UTF-8 path into the system's
// UTF-16 form, an absolute path in the long-path form (WidePathMake), and converts the
// names that come back to UTF-8; the plain form serves where the system wants one: the
// current folder and the short names. Holds nothing shared: a wide form is its
// caller's.
#include "fs_win32.h"
#include "fs_testaid.h"
#include "utf.h"

#include <stdlib.h>
#include <string.h>

void WidePathFree(WidePath* wide)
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

int WidePathMake(const char* path, WidePath* wide)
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

int WidePathPairMake(const char* first, const char* second, WidePath* firstWide, WidePath* secondWide)
{
    if (!WidePathMake(first, firstWide)) return 0;
    if (!WidePathMake(second, secondWide)) {
        WidePathFree(firstWide);
        return 0;
    }
    return 1;
}

int Win32CurrentFolderGet(char* buffer, uint32_t size)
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
