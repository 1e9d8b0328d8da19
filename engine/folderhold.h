// The folders of a tree held open while a pass handles their files: each file is opened,
// looked at and deleted by its name in its own folder's handle, and each folder is
// reached from the tree's root one name at a time, in its parent's handle, never through
// a link. A folder renamed, replaced or turned into a link after it was reached cannot
// lead a deletion anywhere else; one replaced before is reached as what now holds its
// name inside the tree, never outside it.
//
// Shared between the pass's thread and the workers: a tree's folders, their counts of
// holds and the tree's own, under the tree's lock. A folder is opened outside the lock,
// so that a device that holds an open holds only the thread that asked.
#pragma once

#include <stddef.h>

#include "../platform/fs.h"

struct FolderTree;
struct FolderHold;

// Opens the tree whose root is the folder `root` (a path ending with a backslash),
// through links as the user's own choice of folder is; null when it cannot be opened.
FolderTree* FolderTreeOpen(const char* root);
// Opens both trees of a pass, the source's and the target's: 1 with both open; 0 with
// neither, where either root cannot be opened, and the pairs are then opened by their
// paths.
int FolderTreesOpen(const char* sourceRoot, const char* targetRoot, FolderTree** source, FolderTree** target);
// The owner lets go of the tree; what it holds is closed with the last hold let go.
void FolderTreeClose(FolderTree* tree);
// A hold of the tree's folder `relative` (`length` bytes: empty for the root, else names
// each followed by a backslash), reached as above; null when a folder on the way cannot
// be opened or is a link. Let go with FolderHoldLet, on any thread. The caller owns the
// tree or holds one of its folders (the root's hold keeps a tree for work that may
// outlive its owner's use of it).
FolderHold* FolderHoldTake(FolderTree* tree, const char* relative, size_t length);
FsFolder FolderHoldFolder(const FolderHold* hold);
void FolderHoldLet(FolderHold* hold);

// Of the folders no hold needs, a tree keeps this many open, the most recently used, so
// that the files of one folder, and the subfolders of one parent, open it once. A tree
// thus holds at most FolderIdleMost + 1 folders besides those its holds need.
#define FolderIdleMost 16
