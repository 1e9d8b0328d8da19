// Conversions between UTF-8 and UTF-16, strict on the UTF-8 side: only text that names
// exactly one UTF-16 text is converted, so that no two spellings reach one name.
#include "utf.h"

#include <string.h>

// The code point at `p` and its length in bytes; length 0 when the bytes there are no
// valid UTF-8 character.
static unsigned long CodePointRead(const unsigned char* p, size_t* length)
{
    *length = 0;
    unsigned char c = p[0];
    if (c < 0x80) {
        *length = 1;
        return c;
    }
    size_t n;
    unsigned long point, least;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, point = c & 0x1F, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, point = c & 0x0F, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, point = c & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;  // a cut sequence; the terminator stops here too
        point = (point << 6) | (p[i] & 0x3F);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    *length = n;
    return point;
}

long Utf16LengthGet(const char* text)
{
    long units = 0;
    const unsigned char* p = (const unsigned char*)text;
    while (*p) {
        size_t length;
        unsigned long point = CodePointRead(p, &length);
        if (!length) return -1;
        units += point >= 0x10000 ? 2 : 1;
        p += length;
    }
    return units;
}

int Utf16Make(const char* text, wchar_t* out, size_t room)
{
    size_t at = 0;
    const unsigned char* p = (const unsigned char*)text;
    while (*p) {
        size_t length;
        unsigned long point = CodePointRead(p, &length);
        if (!length) return 0;
        p += length;
        if (point >= 0x10000) {
            if (at + 2 >= room) return 0;
            point -= 0x10000;
            out[at++] = (wchar_t)(0xD800 + (point >> 10));
            out[at++] = (wchar_t)(0xDC00 + (point & 0x3FF));
        } else {
            if (at + 1 >= room) return 0;
            out[at++] = (wchar_t)point;
        }
    }
    if (at >= room) return 0;
    out[at] = 0;
    return 1;
}

// The code point of the UTF-16 character at `p` and its units; an unpaired surrogate
// reads as U+FFFD with `lost` set.
static unsigned long UnitsRead(const wchar_t* p, size_t* units, int* lost)
{
    unsigned long a = (unsigned long)p[0] & 0xFFFF;
    *units = 1;
    if (a >= 0xD800 && a <= 0xDBFF) {
        unsigned long b = (unsigned long)p[1] & 0xFFFF;
        if (b >= 0xDC00 && b <= 0xDFFF) {
            *units = 2;
            return 0x10000 + ((a - 0xD800) << 10) + (b - 0xDC00);
        }
    }
    if (a >= 0xD800 && a <= 0xDFFF) {
        *lost = 1;
        return 0xFFFD;
    }
    return a;
}

static size_t Utf8Bytes(unsigned long point)
{
    return point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
}

size_t Utf8LengthGet(const wchar_t* text)
{
    size_t bytes = 0;
    int lost = 0;
    for (const wchar_t* p = text; *p;) {
        size_t units;
        bytes += Utf8Bytes(UnitsRead(p, &units, &lost));
        p += units;
    }
    return bytes;
}

int Utf8Make(const wchar_t* text, char* out, size_t room, int* lost)
{
    int anyLost = 0;
    size_t at = 0;
    int fits = 1;
    for (const wchar_t* p = text; *p;) {
        size_t units;
        unsigned long point = UnitsRead(p, &units, &anyLost);
        size_t n = Utf8Bytes(point);
        if (at + n >= room) {
            fits = 0;
            break;
        }
        if (n == 1) {
            out[at] = (char)point;
        } else {
            static const unsigned char leads[] = {0, 0, 0xC0, 0xE0, 0xF0};
            for (size_t i = n - 1; i > 0; --i) {
                out[at + i] = (char)(0x80 | (point & 0x3F));
                point >>= 6;
            }
            out[at] = (char)(leads[n] | point);
        }
        at += n;
        p += units;
    }
    if (room) out[at < room ? at : room - 1] = 0;
    if (lost) *lost = anyLost;
    // Even the empty text needs its terminator.
    return fits && at < room;
}

size_t Utf8CutFind(const char* text, size_t limit)
{
    size_t n = strlen(text);
    if (n <= limit) return n;
    // Back over the bytes that continue the character the limit falls in.
    while (limit > 0 && ((unsigned char)text[limit] & 0xC0) == 0x80) --limit;
    return limit;
}
