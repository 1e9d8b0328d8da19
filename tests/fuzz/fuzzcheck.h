// Invariant checks of the fuzz programs: a violated one ends the run with its line, so
// that libFuzzer keeps the input that broke it.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#define Check(condition) ((condition) ? (void)0 : CheckFail(__FILE__, __LINE__, #condition))

[[noreturn]] static inline void CheckFail(const char* file, int line, const char* what)
{
    fprintf(stderr, "%s:%d: invariant violated: %s\n", file, line, what);
    abort();
}
