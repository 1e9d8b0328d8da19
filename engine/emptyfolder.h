// Removal of the target's empty subfolders, the last working stage of a run.
#pragma once

// Walks the tree below `path` (a folder path ending with a backslash) depth-first and
// removes every subfolder that holds no file and no remaining subfolder, children
// before their parent, logging each removal and reporting each folder that cannot be
// listed or removed. Depth 0 is the root, which is never removed. Returns 1 when it has
// removed the folder `path` itself, 0 when that folder remains.
int EmptyFolderDelete(const char* path, int depth);
