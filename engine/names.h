// Comparison of names and paths as the pairing of two trees sees them.
#pragma once

#include <stddef.h>
#include <stdint.h>

// 0 when the two UTF-8 strings are equal with the ASCII letters A-Z folded to lower
// case and every other byte compared exactly (so É and é are two names); otherwise the
// difference of the first unequal folded bytes.
int NameCompare(const char* a, const char* b);
// Whether the first `length` bytes of `a` and `b` are equal under the same folding; both
// hold at least that many.
int NameEqualLength(const char* a, const char* b, size_t length);
// Hash of a name under the same folding: names equal under NameCompare have equal
// hashes, so it can key an index that finds what a scan with NameCompare would find.
uint32_t NameHash(const char* name);
// The same hash over a text given in parts: NameHash(a + b) is
// NameHashEnd(NameHashAdd(NameHashAdd(NameHashStart, a), b)).
#define NameHashStart 2166136261u
uint32_t NameHashAdd(uint32_t state, const char* text);
uint32_t NameHashEnd(uint32_t state);
