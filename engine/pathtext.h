// Paths of any length up to the long-path limit, built on the heap: the walks add and
// take back names at their end, so one text serves a whole walk.
#pragma once

#include <stddef.h>

struct PathText {
    char* Text;     // null until the first name; then terminated
    size_t Length;  // bytes without the terminator
    size_t Room;
};

#define PathTextEmpty {nullptr, 0, 0}

// Appends `part`; 0 when the text with its terminator would pass LongPathSize bytes, or
// when no memory is left, and the text is then as it was.
int PathTextAppend(PathText* path, const char* part);
// The text = `a` followed by `b`; 0 as for PathTextAppend, the text then empty.
int PathTextSet(PathText* path, const char* a, const char* b);
// Takes the text back to its first `length` bytes.
void PathTextCut(PathText* path, size_t length);
void PathTextFree(PathText* path);
