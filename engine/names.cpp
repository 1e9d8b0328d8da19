#include "names.h"

#include "../platform/fs.h"

static unsigned char LetterFold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c;
}

int NameCompare(const char* a, const char* b)
{
    const unsigned char* p = (const unsigned char*)a;
    const unsigned char* q = (const unsigned char*)b;
    for (;;) {
        if (FsLeadByteIs(*p) && *p == *q && p[1]) {
            // A double-byte character on both sides: both bytes exact.
            if (p[1] != q[1]) return (int)p[1] - (int)q[1];
            p += 2;
            q += 2;
            continue;
        }
        int d = (int)LetterFold(*p) - (int)LetterFold(*q);
        if (d != 0 || *p == 0) return d;
        ++p;
        ++q;
    }
}

uint32_t NameHash(const char* name)
{
    // The characters are taken as NameCompare takes them: a double-byte character
    // exactly, a single byte folded. FNV-1a, then a final mix so that the low bits,
    // which choose the bucket, depend on every byte.
    uint32_t h = 2166136261u;
    for (const unsigned char* p = (const unsigned char*)name; *p; ++p) {
        if (FsLeadByteIs(*p) && p[1]) {
            h = (h ^ p[0]) * 16777619u;
            ++p;
            h = (h ^ p[0]) * 16777619u;
        } else {
            h = (h ^ LetterFold(*p)) * 16777619u;
        }
    }
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}
