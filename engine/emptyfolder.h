// Removal of the target's empty subfolders, the last working stage of a run.
#pragma once

#include "../platform/fs.h"

// Walks the tree below `path` (a folder path ending with a backslash) depth-first and
// removes every subfolder that holds no file and no remaining subfolder, children
// before their parent, logging each removal and reporting each folder that cannot be
// listed or removed. Depth 0 is the root, which is never removed. A subfolder whose
// identity is `leftOut` (the source root of a run, when it lies inside the target
// tree), or whose identity cannot be read while `leftOut` is given, is neither entered
// nor removed and counts as content. Returns 1 when it has removed the folder `path`
// itself, 0 when that folder remains.
int EmptyFolderDelete(const char* path, int depth, const FileIdentity* leftOut = nullptr);
