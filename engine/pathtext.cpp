/*
 * Grows one heap buffer as names are appended and keeps it through cuts, until PathTextFree
 * releases it.
 */
#include "pathtext.h"

#include <stdlib.h>
#include <string.h>

#include "../platform/fs.h"

int PathTextAppend(PathText* path, const char* part)
{
    size_t n = strlen(part);
    if (path->Length + n + 1 > LongPathSize) return 0;
    if (path->Length + n + 1 > path->Room) {
        // Length 500 and a 20-byte part need 521 bytes: a Room of 512 becomes 1024.
        size_t room = path->Room ? path->Room : 512;
        while (room < path->Length + n + 1) room *= 2;
        // Still enough, since needs beyond LongPathSize were refused above.
        if (room > LongPathSize) room = LongPathSize;
        char* grown = (char*)realloc(path->Text, room);
        if (!grown) return 0;
        path->Text = grown;
        path->Room = room;
    }
    // Copies the terminator too; `part` must not point into this text, which realloc may have
    // moved.
    memcpy(path->Text + path->Length, part, n + 1);
    path->Length += n;
    return 1;
}

int PathTextSet(PathText* path, const char* a, const char* b)
{
    PathTextCut(path, 0);
    if (PathTextAppend(path, a) && PathTextAppend(path, b)) return 1;
    // `a` may already have been appended.
    PathTextCut(path, 0);
    return 0;
}

void PathTextCut(PathText* path, size_t length)
{
    if (!path->Text || length > path->Length) return;
    path->Length = length;
    path->Text[length] = 0;
}

void PathTextFree(PathText* path)
{
    free(path->Text);
    path->Text = nullptr;
    path->Length = 0;
    path->Room = 0;
}
