// A small deterministic generator for the tests' random trees, so that a seed replays
// the same trees everywhere and a failure names the seed that replays it.
#pragma once

#include <stdint.h>

struct Random {
    uint64_t State;
    uint32_t Next()
    {
        State = State * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(State >> 33);
    }
    int Below(int n) { return (int)(Next() % (uint32_t)n); }
    bool Chance(int percent) { return Below(100) < percent; }
};
