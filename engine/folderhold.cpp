// The held folders of a tree: a small table of the folders reached, each with the count
// of its holds; those without holds stay open, the most recently used first, up to
// FolderIdleMost.
#include "folderhold.h"

#include <stdlib.h>
#include <string.h>

#include "pathtext.h"
#include "../platform/threads.h"

struct FolderHold {
    FolderTree* Tree;
    FsFolder Folder;
    int Holds;                    // under the tree's lock
    unsigned long long LastUsed;  // under the tree's lock: the tree's clock at the last take
    size_t Length;
    char Relative[];              // the folder's relative path, names each ending with '\'
};

struct FolderTree {
    SyncLock Guard;
    int Owned;                // the owner has not let go yet
    unsigned long long Clock;  // counts the takes
    FolderHold** Folders;      // the root first
    int Count;
    int Room;
    int Idle;                  // of Folders but the root, those without holds
    FolderHold* Recent;        // the folder taken last, looked at first
    char* Root;
    size_t RootLength;
};

// Under the lock: the tree's folder of `relative`, or null. The files of one folder come
// one after the other, so the folder taken last is the one asked for again, mostly.
static FolderHold* FolderFind(FolderTree* tree, const char* relative, size_t length)
{
    FolderHold* recent = tree->Recent;
    if (recent && recent->Length == length && memcmp(recent->Relative, relative, length) == 0) return recent;
    for (int i = tree->Count - 1; i >= 0; --i) {
        FolderHold* f = tree->Folders[i];
        if (f->Length == length && memcmp(f->Relative, relative, length) == 0) return f;
    }
    return nullptr;
}

// Under the lock: closes the folders beyond the idle ones kept, the least recently used
// first; frees the tree once nothing is held and its owner has let go.
static int FolderIdleClose(FolderTree* tree)
{
    int keep = tree->Owned ? FolderIdleMost : 0;
    while (tree->Idle > keep) {
        int oldest = -1;
        for (int i = 1; i < tree->Count; ++i) {
            FolderHold* f = tree->Folders[i];
            if (f->Holds > 0) continue;
            if (oldest < 0 || f->LastUsed < tree->Folders[oldest]->LastUsed) oldest = i;
        }
        if (oldest < 0) break;
        FolderHold* f = tree->Folders[oldest];
        if (f == tree->Recent) tree->Recent = nullptr;
        FsFolderClose(f->Folder);
        free(f);
        tree->Folders[oldest] = tree->Folders[--tree->Count];
        --tree->Idle;
    }
    return !tree->Owned && tree->Count == 1 && tree->Folders[0]->Holds == 0;
}

static void TreeFree(FolderTree* tree)
{
    FsFolderClose(tree->Folders[0]->Folder);
    free(tree->Folders[0]);
    free(tree->Folders);
    free(tree->Root);
    LockDelete(tree->Guard);
    free(tree);
}

static FolderHold* HoldMake(FolderTree* tree, FsFolder folder, const char* relative, size_t length)
{
    FolderHold* f = (FolderHold*)malloc(sizeof(FolderHold) + length + 1);
    if (!f) return nullptr;
    f->Tree = tree;
    f->Folder = folder;
    f->Holds = 0;
    f->LastUsed = 0;
    f->Length = length;
    memcpy(f->Relative, relative, length);
    f->Relative[length] = 0;
    return f;
}

FolderTree* FolderTreeOpen(const char* root)
{
    FolderTree* tree = (FolderTree*)calloc(1, sizeof(FolderTree));
    if (!tree) return nullptr;
    tree->RootLength = strlen(root);
    tree->Root = (char*)malloc(tree->RootLength + 1);
    tree->Folders = (FolderHold**)malloc(16 * sizeof(FolderHold*));
    tree->Room = 16;
    tree->Guard = LockMake();
    FsFolder folder = tree->Root && tree->Folders && tree->Guard ? FsFolderOpen(FsNoFolder, root) : FsNoFolder;
    FolderHold* top = folder != FsNoFolder ? HoldMake(tree, folder, "", 0) : nullptr;
    if (!top) {
        if (folder != FsNoFolder) FsFolderClose(folder);
        free(tree->Root);
        free(tree->Folders);
        if (tree->Guard) LockDelete(tree->Guard);
        free(tree);
        return nullptr;
    }
    memcpy(tree->Root, root, tree->RootLength + 1);
    tree->Folders[0] = top;
    tree->Count = 1;
    tree->Owned = 1;
    return tree;
}

int FolderTreesOpen(const char* sourceRoot, const char* targetRoot, FolderTree** source, FolderTree** target)
{
    *source = FolderTreeOpen(sourceRoot);
    *target = *source ? FolderTreeOpen(targetRoot) : nullptr;
    if (*target) return 1;
    FolderTreeClose(*source);
    *source = nullptr;
    return 0;
}

void FolderTreeClose(FolderTree* tree)
{
    if (!tree) return;
    LockTake(tree->Guard);
    tree->Owned = 0;
    int last = FolderIdleClose(tree);
    LockLeave(tree->Guard);
    if (last) TreeFree(tree);
}

// Under the lock: a hold more of `f`, and one fewer.
static FolderHold* HoldAdd(FolderTree* tree, FolderHold* f)
{
    if (f->Holds++ == 0 && f->Length > 0) --tree->Idle;
    f->LastUsed = ++tree->Clock;
    tree->Recent = f;
    return f;
}

static void HoldDrop(FolderTree* tree, FolderHold* f)
{
    if (--f->Holds == 0 && f->Length > 0) ++tree->Idle;
}

// The length of the relative path of the parent of the folder `relative` (`length`
// bytes, ending with a backslash).
static size_t ParentLength(const char* relative, size_t length)
{
    size_t n = length - 1;
    while (n > 0 && relative[n - 1] != '\\') --n;
    return n;
}

FolderHold* FolderHoldTake(FolderTree* tree, const char* relative, size_t length)
{
    LockTake(tree->Guard);
    FolderHold* found = FolderFind(tree, relative, length);
    if (found) {
        HoldAdd(tree, found);
        LockLeave(tree->Guard);
        return found;
    }
    // The nearest folder above that the tree holds, then each folder below it in turn,
    // each in its parent's handle: the root is always held.
    size_t at = ParentLength(relative, length);
    while (!(found = FolderFind(tree, relative, at))) at = ParentLength(relative, at);
    HoldAdd(tree, found);
    LockLeave(tree->Guard);

    // The whole path of each folder opened, for the layers below and their messages.
    PathText path = PathTextEmpty;
    char* text = (char*)malloc(length + 1);
    FolderHold* parent = found;
    while (parent && parent->Length < length) {
        size_t next = parent->Length;
        while (relative[next] != '\\') ++next;
        ++next;
        FolderHold* child = nullptr;
        FsFolder folder = FsNoFolder;
        if (text) {
            memcpy(text, relative, next);
            text[next] = 0;
            if (PathTextSet(&path, tree->Root, text)) folder = FsFolderOpen(parent->Folder, path.Text);
        }
        if (folder != FsNoFolder) child = HoldMake(tree, folder, relative, next);
        if (folder != FsNoFolder && !child) FsFolderClose(folder);
        LockTake(tree->Guard);
        if (child) {
            // Another thread may have reached it meanwhile: one folder, one entry.
            FolderHold* other = FolderFind(tree, relative, next);
            if (!other && tree->Count == tree->Room) {
                FolderHold** grown = (FolderHold**)realloc(tree->Folders, 2 * (size_t)tree->Room * sizeof(FolderHold*));
                if (grown) {
                    tree->Folders = grown;
                    tree->Room *= 2;
                }
            }
            if (other || tree->Count == tree->Room) {
                FsFolderClose(child->Folder);
                free(child);
                child = other;
            } else {
                tree->Folders[tree->Count++] = child;
                ++tree->Idle;  // made without holds; the one below is its first
            }
            if (child) HoldAdd(tree, child);
        }
        HoldDrop(tree, parent);
        FolderIdleClose(tree);
        LockLeave(tree->Guard);
        parent = child;
    }
    free(text);
    PathTextFree(&path);
    return parent;
}

FsFolder FolderHoldFolder(const FolderHold* hold) { return hold->Folder; }

void FolderHoldLet(FolderHold* hold)
{
    if (!hold) return;
    FolderTree* tree = hold->Tree;
    LockTake(tree->Guard);
    HoldDrop(tree, hold);
    int last = FolderIdleClose(tree);
    LockLeave(tree->Guard);
    if (last) TreeFree(tree);
}
