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
