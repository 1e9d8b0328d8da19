// File lists as tests look at them.
#pragma once

#include <string>
#include <vector>

#include "../engine/filelist.h"

// The relative paths of a file list, in list order.
std::vector<std::string> Paths(const FileList& head);
// Frees a list's entries and empties it.
void ListClear(FileList& head);
