// A row of pairs of chosen kinds below two roots, placed in the source folder's listing
// order, which is the order in which the pass takes them: the n-th letter of a layout is
// the n-th pair the pass meets.
#pragma once

#include <string>
#include <vector>

// The kinds: 'i' identical, 'd' differing in the last byte, 'L' two chunks differing in
// the last byte, 'm' a target that is a second name of its source (a message: the pair
// is one file). With `age`, every file's last write is set back by that many seconds.
// Returns the names in the pass's order.
std::vector<std::string> PairRowMake(const std::string& source, const std::string& target, const std::string& layout,
                                     int age);
