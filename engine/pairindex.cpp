// The index of the target list, in two levels, so that it costs memory for folders and
// not for files: a hash table over the target's folders, keyed by the folded relative
// folder, and, for the source folder being paired, a table over the names of the
// target folders of its folded path, made when the pairing reaches that folder. Both
// keep their chains in list order, so the first match in a chain is the first match a
// scan of the list would find. An entry found is marked taken, and every table and scan
// passes taken entries by. Only the run's thread touches the index.
#include "pairindex.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "names.h"

struct IndexNode {
    FileEntry* Entry;  // a folder: its block's first entry; a name: the entry
    uint32_t Hash;
    int32_t Next;      // next node of the chain, -1 at its end
};

struct IndexTable {
    IndexNode* Nodes;
    int32_t* Buckets;
    uint32_t Mask;
    int32_t Count;
    int32_t NodeRoom;
    uint32_t BucketRoom;
};

static IndexTable Folders;       // Nodes null: no index
static IndexTable Names;         // the names of the folder being paired
static const char* NamesFolder;  // the source folder they serve; null: none

static void TableFree(IndexTable* table)
{
    free(table->Nodes);
    free(table->Buckets);
    memset(table, 0, sizeof *table);
}

// Room for `count` nodes and at least as many buckets, kept from one use to the next;
// 0 without memory.
static int TableReady(IndexTable* table, int32_t count)
{
    if (count < 1) count = 1;
    if (count > (1 << 29) || (size_t)count > SIZE_MAX / sizeof(IndexNode)) return 0;
    uint32_t buckets = 1;
    while (buckets < (uint32_t)count) buckets <<= 1;
    if (count > table->NodeRoom) {
        IndexNode* nodes = (IndexNode*)realloc(table->Nodes, (size_t)count * sizeof(IndexNode));
        if (!nodes) return 0;
        table->Nodes = nodes;
        table->NodeRoom = count;
    }
    if (buckets > table->BucketRoom) {
        int32_t* grown = (int32_t*)realloc(table->Buckets, (size_t)buckets * sizeof(int32_t));
        if (!grown) return 0;
        table->Buckets = grown;
        table->BucketRoom = buckets;
    }
    table->Mask = buckets - 1;
    table->Count = 0;
    for (uint32_t b = 0; b < buckets; ++b) table->Buckets[b] = -1;
    return 1;
}

static void NodeAdd(IndexTable* table, FileEntry* entry, uint32_t hash)
{
    IndexNode* node = &table->Nodes[table->Count];
    node->Entry = entry;
    node->Hash = hash;
    node->Next = -1;
    ++table->Count;
}

// Links the nodes into their chains; pushing them from the last to the first onto the
// front of their chains leaves every chain in the order the nodes were added.
static void TableLink(IndexTable* table)
{
    for (int32_t n = table->Count; n-- > 0;) {
        uint32_t b = table->Nodes[n].Hash & table->Mask;
        table->Nodes[n].Next = table->Buckets[b];
        table->Buckets[b] = n;
    }
}

void PairIndexFree(void)
{
    TableFree(&Folders);
    TableFree(&Names);
    NamesFolder = nullptr;
}

// Room for twice the folders in both nodes and buckets, the nodes kept and linked again
// into their chains in the order they were added; 0 without memory.
static int FoldersGrow(void)
{
    int32_t room = Folders.NodeRoom ? Folders.NodeRoom * 2 : 64;
    if (room > (1 << 29) || (size_t)room > SIZE_MAX / sizeof(IndexNode)) return 0;
    IndexNode* nodes = (IndexNode*)realloc(Folders.Nodes, (size_t)room * sizeof(IndexNode));
    if (!nodes) return 0;
    Folders.Nodes = nodes;
    Folders.NodeRoom = room;
    int32_t* buckets = (int32_t*)realloc(Folders.Buckets, (size_t)room * sizeof(int32_t));
    if (!buckets) return 0;
    Folders.Buckets = buckets;
    Folders.BucketRoom = (uint32_t)room;
    Folders.Mask = (uint32_t)room - 1;
    for (int32_t b = 0; b < room; ++b) Folders.Buckets[b] = -1;
    TableLink(&Folders);
    return 1;
}

int PairIndexOpen(void)
{
    PairIndexFree();
    if (FoldersGrow()) return 1;
    TableFree(&Folders);
    return 0;
}

// A block added after the others goes to the end of its chain, which keeps every chain
// in list order.
void PairIndexBlockAdd(FileEntry* first)
{
    if (!Folders.Nodes) return;
    if (Folders.Count == Folders.NodeRoom && !FoldersGrow()) {
        PairIndexFree();
        return;
    }
    int32_t n = Folders.Count;
    NodeAdd(&Folders, first, NameHashEnd(FileEntryFolderHash(first)));
    int32_t* at = &Folders.Buckets[Folders.Nodes[n].Hash & Folders.Mask];
    while (*at != -1) at = &Folders.Nodes[*at].Next;
    *at = n;
}

void PairIndexBuild(FileList* targetList)
{
    if (!PairIndexOpen()) return;
    const char* folder = nullptr;
    for (FileEntry* e = FileListFirst(targetList); e && PairIndexOn(); e = FileListNext(e)) {
        if (FileEntryFolder(e) == folder) continue;
        folder = FileEntryFolder(e);
        PairIndexBlockAdd(FileBlockFirstOf(e));
    }
}

int PairIndexOn(void) { return Folders.Nodes != nullptr; }

static int FoldersEqual(const FileEntry* a, const FileEntry* b)
{
    return FileEntryFolderLength(a) == FileEntryFolderLength(b) &&
           NameCompare(FileEntryFolder(a), FileEntryFolder(b)) == 0;
}

// Two relative paths are equal under folding exactly when their folders are and their
// names are: folding leaves every backslash as it is and makes none.
static int PairNamesEqual(const FileEntry* a, const FileEntry* b)
{
    return a->NameLength == b->NameLength && NameCompare(a->Name, b->Name) == 0 && FoldersEqual(a, b);
}

// The names of the target folders whose folded path is the source entry's folder's, in
// list order, but for the entries taken already; 0 without memory.
static int NamesBuild(const FileEntry* source)
{
    NamesFolder = nullptr;
    uint32_t hash = NameHashEnd(FileEntryFolderHash(source));
    int32_t count = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && !TableReady(&Names, count)) return 0;
        for (int32_t n = Folders.Buckets[hash & Folders.Mask]; n != -1; n = Folders.Nodes[n].Next) {
            const IndexNode* f = &Folders.Nodes[n];
            if (f->Hash != hash || !FoldersEqual(source, f->Entry)) continue;
            for (FileEntry* e = f->Entry; e; e = FileBlockNextOf(e)) {
                if (e->Marks & (EntryRemoved | EntryTaken)) continue;
                if (pass == 0) ++count;
                else NodeAdd(&Names, e, NameHash(e->Name));
            }
        }
    }
    TableLink(&Names);
    NamesFolder = FileEntryFolder(source);
    return 1;
}

// Without an index: a scan of the list.
static FileEntry* PairScan(FileList* targetList, const FileEntry* source)
{
    for (FileEntry* t = FileListFirst(targetList); t; t = FileListNext(t)) {
        if (!(t->Marks & EntryTaken) && PairNamesEqual(source, t)) {
            t->Marks |= EntryTaken;
            return t;
        }
    }
    return nullptr;
}

FileEntry* PairTake(FileList* targetList, const FileEntry* source)
{
    if (!Folders.Nodes) return PairScan(targetList, source);
    if (FileEntryFolder(source) != NamesFolder && !NamesBuild(source)) return PairScan(targetList, source);
    uint32_t hash = NameHash(source->Name);
    int32_t* at = &Names.Buckets[hash & Names.Mask];
    for (int32_t n = *at; n != -1; at = &Names.Nodes[n].Next, n = *at) {
        IndexNode* node = &Names.Nodes[n];
        if (node->Hash == hash && node->Entry->NameLength == source->NameLength &&
            NameCompare(node->Entry->Name, source->Name) == 0) {
            *at = node->Next;
            node->Entry->Marks |= EntryTaken;
            return node->Entry;
        }
    }
    return nullptr;
}
