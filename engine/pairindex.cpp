// The index of the target list: a hash table over the target entries, keyed by the
// folded relative path. Each chain holds the entries of its bucket in list order, so the
// first match in a chain is the first match a scan of the list would find. A paired
// entry leaves its chain before it leaves the list, so the index never points at a
// released entry. Only the run's thread touches it.
#include "pairindex.h"

#include <stdint.h>
#include <stdlib.h>

#include "names.h"

struct PairNode {
    FileEntry* Entry;
    uint32_t Hash;
    int32_t Next;  // next node of the chain, -1 at its end
};

static PairNode* PairNodes;   // null: no index
static int32_t* PairBuckets;
static uint32_t PairMask;

void PairIndexFree(void)
{
    free(PairNodes);
    free(PairBuckets);
    PairNodes = nullptr;
    PairBuckets = nullptr;
}

// NameHash of the entry's relative path, its folder's part hashed once for the folder.
static uint32_t EntryHash(const FileEntry* entry)
{
    return NameHashEnd(NameHashAdd(FileEntryFolderHash(entry), entry->Name));
}

void PairIndexBuild(FileList* targetList)
{
    PairIndexFree();
    int count = FileListCount(targetList);
    if (count <= 0 || count > (1 << 29) || (size_t)count > SIZE_MAX / sizeof(PairNode)) return;
    uint32_t buckets = 1;
    while (buckets < (uint32_t)count) buckets <<= 1;
    PairNodes = (PairNode*)malloc((size_t)count * sizeof(PairNode));
    PairBuckets = (int32_t*)malloc((size_t)buckets * sizeof(int32_t));
    if (!PairNodes || !PairBuckets) {
        PairIndexFree();
        return;
    }
    PairMask = buckets - 1;
    for (uint32_t b = 0; b < buckets; ++b) PairBuckets[b] = -1;
    int32_t n = 0;
    for (FileEntry* e = FileListFirst(targetList); e && n < count; e = FileListNext(e), ++n) {
        PairNodes[n].Entry = e;
        PairNodes[n].Hash = EntryHash(e);
    }
    // Pushing the nodes from the last to the first onto the front of their chains
    // leaves every chain in list order.
    while (n-- > 0) {
        uint32_t b = PairNodes[n].Hash & PairMask;
        PairNodes[n].Next = PairBuckets[b];
        PairBuckets[b] = n;
    }
}

int PairIndexOn(void) { return PairNodes != nullptr; }

// Two relative paths are equal under folding exactly when their folders are and their
// names are: folding leaves every backslash as it is and makes none.
static int PairNamesEqual(const FileEntry* a, const FileEntry* b)
{
    return a->NameLength == b->NameLength && FileEntryFolderLength(a) == FileEntryFolderLength(b) &&
           NameCompare(a->Name, b->Name) == 0 && NameCompare(FileEntryFolder(a), FileEntryFolder(b)) == 0;
}

FileEntry* PairTake(FileList* targetList, const FileEntry* source)
{
    if (!PairNodes) {
        for (FileEntry* t = FileListFirst(targetList); t; t = FileListNext(t))
            if (PairNamesEqual(source, t)) return t;
        return nullptr;
    }
    uint32_t hash = EntryHash(source);
    int32_t prev = -1;
    for (int32_t n = PairBuckets[hash & PairMask]; n != -1; prev = n, n = PairNodes[n].Next) {
        if (PairNodes[n].Hash == hash && PairNamesEqual(source, PairNodes[n].Entry)) {
            int32_t next = PairNodes[n].Next;
            if (prev == -1) {
                PairBuckets[hash & PairMask] = next;
            } else {
                PairNodes[prev].Next = next;
            }
            return PairNodes[n].Entry;
        }
    }
    return nullptr;
}
