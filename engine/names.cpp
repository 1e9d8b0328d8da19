#include "names.h"

// In UTF-8 every byte of a character beyond ASCII is 0x80 or more, so folding the ASCII
// letters byte by byte folds exactly those letters and never changes another character.
static unsigned char LetterFold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c;
}

int NameCompare(const char* a, const char* b)
{
    const unsigned char* p = (const unsigned char*)a;
    const unsigned char* q = (const unsigned char*)b;
    for (;;) {
        int d = (int)LetterFold(*p) - (int)LetterFold(*q);
        if (d != 0 || *p == 0) return d;
        ++p;
        ++q;
    }
}

int NameEqualLength(const char* a, const char* b, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (LetterFold((unsigned char)a[i]) != LetterFold((unsigned char)b[i])) return 0;
    return 1;
}

// FNV-1a over the folded bytes, then a final mix so that the low bits, which choose the
// bucket, depend on every byte.
uint32_t NameHashAdd(uint32_t state, const char* text)
{
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) state = (state ^ LetterFold(*p)) * 16777619u;
    return state;
}

uint32_t NameHashEnd(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

uint32_t NameHash(const char* name) { return NameHashEnd(NameHashAdd(NameHashStart, name)); }
