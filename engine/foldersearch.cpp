// The folder search: a tree listed into a file list, one folder after the other on the
// run's thread, or ahead of the list's assembly by the pool's workers.
//
// Shared with the workers: a folder node's results (written by its reader, read by the
// assembler once Read is set, under the pool's lock when the pool reads), the search's
// Abandon flag (atomic) and its count of orphaned nodes (under the pool's lock).
#include "foldersearch.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "../feedback/feedback.h"
#include "names.h"
#include "pathtext.h"
#include "pool.h"

void* (*SubfolderNamesGrow)(void* block, size_t size) = realloc;

// The names of a folder's subfolders, each with its terminator, in listing order.
struct SubfolderNames {
    char* Text;
    size_t Used;
    size_t Room;
    int Failed;  // no memory for a name
};

static void SubfolderNameAdd(SubfolderNames* names, const char* name)
{
    size_t length = strlen(name) + 1;
    if (names->Failed) return;
    if (names->Used + length > names->Room) {
        size_t room = names->Room ? names->Room * 2 : 1024;
        while (room < names->Used + length) room *= 2;
        char* grown = (char*)SubfolderNamesGrow(names->Text, room);
        if (!grown) {
            names->Failed = 1;
            return;
        }
        names->Text = grown;
        names->Room = room;
    }
    memcpy(names->Text + names->Used, name, length);
    names->Used += length;
}

// A subfolder of the walk: every folder entry but "." and "..", and but links and
// junctions, which may lead out of the tree the user chose, or back into itself.
static int SubfolderIs(const FindRecord* record)
{
    if (!(record->Attributes & AttrDirectory) || (record->Attributes & AttrReparsePoint)) return 0;
    return strcmp(record->FileName, ".") != 0 && strcmp(record->FileName, "..") != 0;
}

// ---- Folders of a search ------------------------------------------------------------
// A search turns every folder of its tree into a node. Reading a node lists the
// folder's own files into a chain of entries and makes a child node for each of its
// subfolders; assembling the nodes in walk order (a node's files, then each child's
// subtree in listing order) gives the list. The run's thread assembles, and shows what
// the walk shows as it goes: the running count and the names that cannot be named. The
// reading is done by it just in time, or ahead by the pool's workers.

struct TreeSearch;

// A name of the folder with no UTF-8 form, which cannot be named: it is reported where
// the walk meets it, and left out, neither listed nor walked, and never paired with an
// entry of another name. It is met in the files pass after `Position` files, or in the
// subfolder pass before child `Position`.
struct LostName {
    LostName* Next;
    int Position;
    int Folder;
    char Name[];
};

struct FolderNode {
    PoolTask Task;             // the node's reading, for the pool; first, for the cast
    TreeSearch* Search;
    // Written by the reader; read by the assembler once Read is set (under the pool's
    // lock when the pool reads).
    FileBlockMaker Files;      // the folder's files in listing order
    LostName* FilesLost;       // met in the files pass, in listing order
    LostName* FoldersLost;     // met in the subfolder pass, in listing order
    FolderNode** Children;     // one per subfolder walked, in listing order
    int ChildCount;
    int Failed;                // no memory: the chain holds the files listed before
    int Read;
    // The assembler's own: the children before At are in the list whole; with Inside,
    // child At is being assembled.
    int At;
    int Inside;
    size_t RelativeLength;     // bytes of RelativeFolder
    char RelativeFolder[];     // empty for the root, else names each ending with '\'
};

struct TreeSearch {
    int Recurse;
    int LeftOutKnown;          // a folder is left out: the one of identity LeftOut
    FileIdentity LeftOut;
    int Ahead;                 // read by the pool's workers
    // Set by the run's thread when the search is dropped; a worker in the middle of a
    // folder then stops listing it, for its entries will never be assembled.
    std::atomic<int> Abandon;
    PoolQueue Queue;           // the nodes no worker has taken yet, when Ahead
    // Nodes a worker was still reading when the search was dropped: each frees itself
    // when its reading returns, and the last frees the search, whose root, pattern and
    // left-out identity they read. Guarded by the pool's lock.
    int Orphans;
    FolderNode* Top;
    // The assembly's own state, on the run's thread.
    CountCallback Callback;
    const AssemblyWatch* Watch;
    int Count;
    char* Root;
    char Pattern[PathSize];
};

static void FolderReadTask(PoolTask* task, void* scratch);
static void FolderReadPublish(PoolTask* task);
static void FolderReadOrphan(PoolTask* task);

static FolderNode* NodeMake(TreeSearch* search, const char* relativeFolder)
{
    size_t length = strlen(relativeFolder);
    FolderNode* node = (FolderNode*)calloc(1, sizeof(FolderNode) + length + 1);
    if (!node) return nullptr;
    node->Search = search;
    node->RelativeLength = length;
    node->Task.Run = FolderReadTask;
    node->Task.Publish = FolderReadPublish;
    node->Task.Orphan = FolderReadOrphan;
    memcpy(node->RelativeFolder, relativeFolder, length + 1);
    return node;
}

static void LostFree(LostName* lost)
{
    while (lost) {
        LostName* next = lost->Next;
        free(lost);
        lost = next;
    }
}

// Frees a node, what it listed and was never assembled, and the nodes below it.
static void NodeFree(FolderNode* node)
{
    if (!node) return;
    FileBlockDrop(&node->Files);
    LostFree(node->FilesLost);
    LostFree(node->FoldersLost);
    for (int i = 0; i < node->ChildCount; ++i) NodeFree(node->Children[i]);
    free(node->Children);
    free(node);
}

// Records a name with no UTF-8 form at the end of `*last`; 0 without memory.
static int LostAdd(LostName*** last, int position, const FindRecord* record)
{
    size_t length = strlen(record->FileName);
    LostName* lost = (LostName*)malloc(sizeof(LostName) + length + 1);
    if (!lost) return 0;
    lost->Next = nullptr;
    lost->Position = position;
    lost->Folder = (record->Attributes & AttrDirectory) != 0;
    memcpy(lost->Name, record->FileName, length + 1);
    **last = lost;
    *last = &lost->Next;
    return 1;
}

// Lists one folder: its files matching the search's pattern, in listing order, and,
// when the search recurses, its subfolders as child nodes; the names that have no
// UTF-8 form where the walk meets them. A folder whose search text would pass the
// long-path limit is treated like one that cannot be listed, and a file or subfolder
// whose path would is left out; so is the folder left out by identity, and one whose
// identity cannot be read.
static void FolderRead(FolderNode* node)
{
    TreeSearch* search = node->Search;
    const char* root = search->Root;
    const char* relative = node->RelativeFolder;
    PathText text = PathTextEmpty;
    // With the pattern that selects every entry, the files pass sees every subfolder
    // too; keeping their names spares the subfolder pass a second listing of the same
    // folder, which would deliver the same entries in the same order.
    int namesKept = search->Recurse && strcmp(search->Pattern, "*.*") == 0;
    SubfolderNames names = {nullptr, 0, 0, 0};
    LostName** filesLost = &node->FilesLost;
    LostName** foldersLost = &node->FoldersLost;
    FindRecord* record = (FindRecord*)malloc(sizeof(FindRecord));
    if (!record) {
        node->Failed = 1;
        return;
    }

    int files = 0;
    size_t folderLength = strlen(root) + strlen(relative);
    FsListing listing = nullptr;
    if (PathTextSet(&text, root, relative) && PathTextAppend(&text, search->Pattern))
        listing = FsListingStart(text.Text, record);
    if (listing) {
        do {
            if (search->Abandon.load(std::memory_order_relaxed)) {
                node->Failed = 1;
                break;
            }
            if (record->Attributes & AttrDirectory) {
                if (namesKept && SubfolderIs(record)) {
                    if (!record->NameLost) SubfolderNameAdd(&names, record->FileName);
                    else if (!LostAdd(&filesLost, files, record)) node->Failed = 1;
                }
            } else if (record->NameLost) {
                if (!LostAdd(&filesLost, files, record)) node->Failed = 1;
            } else if (folderLength + strlen(record->FileName) + 1 <= LongPathSize) {
                if (!FileBlockAdd(&node->Files, relative, record->FileName, record)) node->Failed = 1;
                else ++files;
            }
        } while (!node->Failed && FsListingNext(listing, record));
        FsListingEnd(listing);
    }

    if (search->Recurse && !node->Failed) {
        // Without memory for the kept names, or with another pattern, the subfolders come
        // from a listing of every entry; a folder that cannot be listed so has none.
        if (!namesKept || names.Failed) {
            names.Used = 0;
            names.Failed = 0;
            if (PathTextSet(&text, root, relative) && PathTextAppend(&text, "*.*"))
                listing = FsListingStart(text.Text, record);
            else
                listing = nullptr;
            int count = 0;
            if (listing) {
                do {
                    if (!SubfolderIs(record)) continue;
                    if (record->NameLost) {
                        // With the names kept, the files pass has recorded it already.
                        if (!namesKept && !LostAdd(&foldersLost, count, record)) node->Failed = 1;
                        continue;
                    }
                    SubfolderNameAdd(&names, record->FileName);
                    ++count;
                } while (!node->Failed && FsListingNext(listing, record));
                FsListingEnd(listing);
            }
            if (names.Failed) node->Failed = 1;
        }
        int count = 0;
        for (size_t at = 0; at < names.Used; at += strlen(names.Text + at) + 1) ++count;
        if (count > 0 && !node->Failed) {
            node->Children = (FolderNode**)calloc((size_t)count, sizeof(FolderNode*));
            if (!node->Children) node->Failed = 1;
        }
        // The lost names of the subfolder pass were counted among the names before them;
        // now that some names are left out, count among the children walked.
        LostName* lost = node->FoldersLost;
        int named = 0;
        for (size_t at = 0; at < names.Used && !node->Failed; at += strlen(names.Text + at) + 1, ++named) {
            for (; lost && lost->Position <= named; lost = lost->Next) lost->Position = node->ChildCount;
            // A subfolder whose relative path would pass the long-path limit is skipped.
            // The folder left out is known by its identity, whatever its name here; one
            // whose identity cannot be read may be it, and is left out too.
            PathText child = PathTextEmpty;
            int walked = PathTextSet(&child, relative, names.Text + at) && PathTextAppend(&child, "\\") &&
                         strlen(root) + child.Length + 1 <= LongPathSize;
            if (walked && search->LeftOutKnown)
                walked = PathTextSet(&text, root, child.Text) && FsIdentityIs(text.Text, &search->LeftOut) == 0;
            if (walked) {
                FolderNode* c = NodeMake(search, child.Text);
                if (!c) node->Failed = 1;
                else node->Children[node->ChildCount++] = c;
            }
            PathTextFree(&child);
        }
        for (; lost; lost = lost->Next) lost->Position = node->ChildCount;
    }
    free(names.Text);
    free(record);
    PathTextFree(&text);
}

// A worker's reading of a node.
static void FolderReadTask(PoolTask* task, void*) { FolderRead((FolderNode*)task); }

static void SearchFree(TreeSearch* search)
{
    free(search->Root);
    free(search);
}

// A reading the search gave up while a worker was in it: the worker frees the node and
// what it listed, and the search once no reading of it is left.
static void FolderReadOrphan(PoolTask* task)
{
    FolderNode* node = (FolderNode*)task;
    TreeSearch* search = node->Search;
    NodeFree(node);
    PoolLock();
    int last = --search->Orphans == 0;
    PoolUnlock();
    if (last) SearchFree(search);
}

// With the pool's lock held, after the search's queue was closed: takes the nodes being
// read out of the tree below `node`, which their workers now own, and counts them.
static int OrphansDetach(FolderNode* node)
{
    int count = 0;
    for (int i = 0; i < node->ChildCount; ++i) {
        FolderNode* child = node->Children[i];
        if (!child) continue;
        if (child->Task.Orphaned) {
            node->Children[i] = nullptr;
            ++count;
        } else if (child->Read) {
            count += OrphansDetach(child);
        }
    }
    return count;
}

// The children go to the front of the queue, the first one foremost, so that the
// workers read in about the order the assembly needs.
static void FolderReadPublish(PoolTask* task)
{
    FolderNode* node = (FolderNode*)task;
    for (int i = node->ChildCount; i-- > 0;) PoolTaskAdd(&node->Search->Queue, &node->Children[i]->Task, 1);
    node->Read = 1;
}

// Reports the lost names of `*lost` up to `position`, as the walk meets them.
static void LostShow(const TreeSearch* search, const FolderNode* node, LostName** lost, int position)
{
    for (; *lost && (*lost)->Position <= position; *lost = (*lost)->Next) {
        if (search->Watch) search->Watch->MessageBefore();
        if ((*lost)->Folder) {
            MessageShow("■FolderSearch", "フォルダ名を変換できません。このフォルダは、スキップします。\n\n%s%s%s\\",
                        search->Root, node->RelativeFolder, (*lost)->Name);
        } else {
            MessageShow("■FolderSearch", "ファイル名を変換できません。このファイルは、スキップします。\n\n%s%s%s",
                        search->Root, node->RelativeFolder, (*lost)->Name);
        }
    }
}

// Appends the subtree of `node` to the list in walk order: the folder's own files, then,
// when the search recurses, the subtree of each subfolder in turn. The callback sees the
// running count after every file. Returns 0 when the search has failed (no memory) or
// been cancelled: once a folder's subtree is done, a cancel ends the whole walk.
static int NodeAssemble(TreeSearch* search, FolderNode* node, FileList* list)
{
    if (search->Ahead) {
        // After a cancel the walk alone would still list this folder; a folder that
        // takes longer than a healthy disk would is given up, and the search ends.
        unsigned long long cancelSeen = 0;
        PoolLock();
        while (!node->Read) {
            if (PoolCancelWaitOver(&cancelSeen, node->Task.Started)) {
                PoolUnlock();
                return 0;
            }
            PoolWaitFor(&node->Task);
        }
        PoolUnlock();
    } else {
        FolderRead(node);
        node->Read = 1;
    }
    LostName* lost = node->FilesLost;
    int files = 0;
    node->At = 0;
    node->Inside = 0;
    FileEntry* first = FileBlockAppend(&node->Files, list);
    if (search->Watch) search->Watch->Appended(first);
    for (FileEntry* e = first; e; e = FileListNext(e)) {
        LostShow(search, node, &lost, files);
        ++files;
        ++search->Count;
        if (search->Callback) search->Callback(search->Count);
    }
    LostShow(search, node, &lost, files);
    if (node->Failed) return 0;
    if (!search->Recurse) return 1;
    lost = node->FoldersLost;
    for (int i = 0; i < node->ChildCount; ++i) {
        LostShow(search, node, &lost, i);
        node->Inside = 1;
        if (!NodeAssemble(search, node->Children[i], list)) return 0;
        // Assembled whole: nothing below it is read or waited for any more.
        node->At = i + 1;
        node->Inside = 0;
        NodeFree(node->Children[i]);
        node->Children[i] = nullptr;
        if (search->Watch) search->Watch->Appended(nullptr);
    }
    LostShow(search, node, &lost, node->ChildCount);
    return !CancelRequested;
}

TreeSearch* FolderSearchStart(const char* root, const char* pattern, int recurse, const FileIdentity* leftOut,
                              int ahead, int urgency)
{
    TreeSearch* search = (TreeSearch*)calloc(1, sizeof(TreeSearch));
    if (!search) return nullptr;
    size_t length = strlen(root);
    search->Root = (char*)malloc(length + 1);
    search->Top = NodeMake(search, "");
    if (!search->Root || !search->Top) {
        free(search->Root);
        free(search->Top);
        free(search);
        return nullptr;
    }
    memcpy(search->Root, root, length + 1);
    snprintf(search->Pattern, sizeof search->Pattern, "%s", pattern);
    search->Recurse = recurse;
    search->LeftOutKnown = leftOut != nullptr;
    if (leftOut) search->LeftOut = *leftOut;
    search->Ahead = ahead && PoolRuns();
    if (search->Ahead) {
        PoolLock();
        PoolQueueOpen(&search->Queue, urgency);
        PoolTaskAdd(&search->Queue, &search->Top->Task, 1);
        PoolUnlock();
    }
    return search;
}

void FolderSearchWatch(TreeSearch* search, const AssemblyWatch* watch)
{
    if (search) search->Watch = watch;
}

// The walk's order puts a folder's whole subtree before its next sibling. So at each
// depth of the folder's path only the folder being assembled may hold more folders of
// that path still to come, and then only if none of its siblings after it folds to the
// same name; every folder of the path met before it is in the list whole.
int FolderSearchFoldedDone(const TreeSearch* search, const char* folder, size_t length)
{
    const FolderNode* node = search->Top;
    size_t at = 0;
    while (at < length) {
        size_t end = at;
        while (end < length && folder[end] != '\\') ++end;
        if (end == length) return 0;  // not a folder's path
        ++end;
        // The children's relative folders begin with their parent's, of `at` bytes.
        const size_t name = end - at;
        const FolderNode* inside = nullptr;
        for (int i = node->At; i < node->ChildCount; ++i) {
            const FolderNode* child = node->Children[i];
            if (!child || child->RelativeLength != end ||
                !NameEqualLength(child->RelativeFolder + at, folder + at, name))
                continue;
            if (i > node->At || !node->Inside) return 0;
            inside = child;
        }
        if (!inside) return 1;
        node = inside;
        at = end;
    }
    return 1;
}

void FolderSearchDrop(TreeSearch* search)
{
    if (!search) return;
    search->Abandon.store(1, std::memory_order_relaxed);
    int orphans = 0;
    FolderNode* top = search->Top;
    if (search->Ahead) {
        // Nothing waits for a folder a worker is still listing: it is left to its worker.
        PoolLock();
        PoolQueueClose(&search->Queue);
        if (top->Task.Orphaned) {
            top = nullptr;
            orphans = 1;
        } else if (top->Read) {
            orphans = OrphansDetach(top);
        }
        search->Orphans = orphans;
        PoolUnlock();
    }
    // Once the lock is left, the last orphan may free the search at any moment.
    NodeFree(top);
    if (!orphans) SearchFree(search);
}

int FolderSearchFinish(TreeSearch* search, FileList* head, CountCallback countCallback)
{
    if (CancelRequested) {
        FolderSearchDrop(search);
        return -1;
    }
    if (countCallback) countCallback(0);
    if (!search) return -1;
    search->Callback = countCallback;
    search->Count = 0;
    int assembled = NodeAssemble(search, search->Top, head);
    int count = search->Count;
    FolderSearchDrop(search);
    return assembled ? count : -1;
}

int FolderSearch(const char* root, const char* pattern, FileList* head, int recurse,
                 CountCallback countCallback, const FileIdentity* leftOut)
{
    if (CancelRequested) return -1;
    return FolderSearchFinish(FolderSearchStart(root, pattern, recurse, leftOut, 1, UrgencyNow), head,
                              countCallback);
}
