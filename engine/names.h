// Comparison of names and paths as the pairing of two trees sees them.
#pragma once

#include <stdint.h>

// 0 when the two UTF-8 strings are equal with the ASCII letters A-Z folded to lower
// case and every other byte compared exactly (so É and é are two names); otherwise the
// difference of the first unequal folded bytes.
int NameCompare(const char* a, const char* b);
// Hash of a name under the same folding: names equal under NameCompare have equal
// hashes, so it can key an index that finds what a scan with NameCompare would find.
uint32_t NameHash(const char* name);
