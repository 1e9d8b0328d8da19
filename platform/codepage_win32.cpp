// The ANSI code page, spoken only here, for Config.dat: its texts decoded from it and
// encoded into it. Holds nothing shared.
#include "fs_win32.h"
#include "fs_testaid.h"
#include "utf.h"

#include <stdlib.h>

int Win32AnsiDecode(const char* ansi, char* text, uint32_t room)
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

int Win32AnsiEncode(const char* text, char* ansi, uint32_t room)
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

int FsCodePageGet(void) { return (int)GetACP(); }
