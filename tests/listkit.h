// File lists as tests look at them.
#pragma once

#include <string>
#include <vector>

#include "../engine/filelist.h"

// The relative paths of a file list, in list order.
std::vector<std::string> Paths(const FileList& head);
// Frees a list's entries and empties it.
void ListClear(FileList& head);

// A tree that lives only in the listings of the file-system layer: for each folder
// pattern (the folder's path and "*.*") the entries listed there after "." and "..".
// A pattern without a folder cannot be listed. ListingsScriptedUse puts the listings
// into the back-end table; ListingsAsked gives the patterns listed since, in order.
struct ScriptedEntry {
    std::string Name;
    bool Folder;
};
void ListingsScriptedUse(const std::vector<std::pair<std::string, std::vector<ScriptedEntry>>>& folders);
std::vector<std::string> ListingsAsked();
