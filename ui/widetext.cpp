// Texts between the program's UTF-8 and the UTF-16 of the wide window calls.
#include "ui.h"

#include <stdlib.h>

#include "../platform/utf.h"

wchar_t* WideTextMake(const char* text)
{
    // The system's own conversion puts U+FFFD where a byte is no UTF-8, so that a text
    // is always shown, even one cut by a caller.
    int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (units <= 0) units = 1;
    wchar_t* wide = (wchar_t*)malloc((size_t)units * sizeof(wchar_t));
    if (!wide) return nullptr;
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, units) <= 0) wide[0] = 0;
    return wide;
}

char* Utf8TextMake(const wchar_t* text)
{
    size_t bytes = Utf8LengthGet(text) + 1;
    char* utf8 = (char*)malloc(bytes);
    if (utf8) Utf8Make(text, utf8, bytes, nullptr);
    return utf8;
}

void WindowTextSet(HWND window, const char* text)
{
    wchar_t* wide = WideTextMake(text);
    SetWindowTextW(window, wide ? wide : L"");
    free(wide);
}
