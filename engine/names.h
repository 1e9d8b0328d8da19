// Comparison of names and paths as the pairing of two trees sees them.
#pragma once

#include <stdint.h>

// 0 when the two strings are equal with ASCII letters folded to lower case where they
// stand as single-byte characters; the trail byte of a double-byte character is
// compared exactly, so that two different characters are never taken for one.
// Otherwise the difference of the first unequal folded bytes.
int NameCompare(const char* a, const char* b);
// Hash of a name under the same folding: names equal under NameCompare have equal
// hashes, so it can key an index that finds what a scan with NameCompare would find.
uint32_t NameHash(const char* name);
