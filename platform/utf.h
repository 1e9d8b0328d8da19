// UTF-8, the text of the engine, the settings in memory and the feedback channel, and
// UTF-16, the text of the Win32 wide calls: the conversions between them. Portable, so
// that every build, and the in-memory file system of the fuzz programs, converts alike.
// UTF-16 units travel in wchar_t, which holds 16 bits on Win32 and more elsewhere.
#pragma once

#include <stddef.h>
#include <wchar.h>

// The code point that stands for what could not be converted: U+FFFD.
#define Utf8Replacement "\xEF\xBF\xBD"

// The UTF-16 units that UTF-8 `text` needs, terminator not counted; -1 when it is no
// valid UTF-8 (a cut or overlong sequence, an encoded surrogate, a code point beyond
// U+10FFFF), which no UTF-16 text corresponds to.
long Utf16LengthGet(const char* text);
// Writes the UTF-16 form of `text` with its terminator into `out`, which holds `room`
// units; 0 when the text is no valid UTF-8 or its form does not fit.
int Utf16Make(const char* text, wchar_t* out, size_t room);

// The bytes of the UTF-8 form of UTF-16 `text`, terminator not counted, with every
// unpaired surrogate counted as U+FFFD.
size_t Utf8LengthGet(const wchar_t* text);
// Writes the UTF-8 form of `text` with its terminator into `out`, which holds `room`
// bytes; an unpaired surrogate, which has no UTF-8 form, is written as U+FFFD and sets
// `lost` (when given) to 1, else `lost` receives 0. 0 when the form does not fit; `out`
// then holds as many whole characters as fit, terminated, when `room` is not 0.
int Utf8Make(const wchar_t* text, char* out, size_t room, int* lost);

// The length of the longest start of UTF-8 `text` that has at most `limit` bytes and
// ends at a character's end (before a byte that continues a character): where a text
// may be cut.
size_t Utf8CutFind(const char* text, size_t limit);
