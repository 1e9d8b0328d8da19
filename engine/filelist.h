// File lists: the listed files of a tree, in walk order. The entries of one folder's
// files lie together in one block, which holds the folder's relative path once; a list
// is the chain of its blocks. An entry is so little more than its name, and a tree of
// millions of files fits a 32-bit process.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "../platform/fs.h"
#include "pathtext.h"

// One listed file. Its address stays as long as its list holds it. Entries lie at
// multiples of 4 bytes, so that a name is padded to 4 bytes and not 8: the size is kept
// in two halves (FileEntrySize).
struct FileEntry {
    uint32_t Back;        // bytes from the start of its block to the entry
    uint32_t Attributes;  // as the listing reported them
    uint32_t SizeLow;     // the size as the listing reported it
    uint32_t SizeHigh;
    uint16_t NameLength;  // bytes of Name without its terminator
    uint8_t Marks;        // EntryRemoved, EntryTaken, EntryUndescribed
    char Name[];          // the file's own name, terminated
};

// Marks of an entry: taken out of its list (FileListRemove), and taken by the pairing
// of the pass (which owns this mark) until it is taken out of the list.
#define EntryRemoved 1
#define EntryTaken 2
// Set as the entry is made: the listing named the file but could not describe it
// (FindRecord's Undescribed), so its size is unknown and its attributes hold only what
// the listing told.
#define EntryUndescribed 4

inline uint64_t FileEntrySize(const FileEntry* entry) { return ((uint64_t)entry->SizeHigh << 32) | entry->SizeLow; }
inline int FileEntryDescribedIs(const FileEntry* entry) { return !(entry->Marks & EntryUndescribed); }
// Whether what the listing told of the sizes of `a` and `b` leaves them possibly alike:
// equal sizes, or a size the listing could not tell, which only opening the file can.
inline int FileEntrySizesAlikeAre(const FileEntry* a, const FileEntry* b)
{
    return !FileEntryDescribedIs(a) || !FileEntryDescribedIs(b) || FileEntrySize(a) == FileEntrySize(b);
}
// Whether a pair of `a` and `b` may be opened as listed (FsListedOpen), with their sizes
// as the listing told them, for a comparison that leads to no deletion: the listing
// described both, and neither is a link, whose listed size may be its own.
inline int FileEntriesListedAre(const FileEntry* a, const FileEntry* b)
{
    return FileEntryDescribedIs(a) && FileEntryDescribedIs(b) && !((a->Attributes | b->Attributes) & AttrReparsePoint);
}

// A run of entries of one folder; see FileBlockFolder.
struct FileBlock;

struct FileList {
    FileBlock* First;  // null: the list is empty
    FileBlock* Last;
    int Count;         // the entries the list holds
};

typedef int (*ProgressCallback)(int value);

// The relative path of the entry's folder: empty for the root, else folder names each
// followed by a backslash. The entry's relative path is this followed by its Name.
const char* FileEntryFolder(const FileEntry* entry);
// Bytes of FileEntryFolder(entry).
size_t FileEntryFolderLength(const FileEntry* entry);
// `path` = `prefix`, the entry's folder and its name; 0 as for PathTextSet.
int FileEntryPathSet(PathText* path, const char* prefix, const FileEntry* entry);
// The partial NameHash of the entry's folder, to go on over the entry's name
// (NameHashAdd), so that the folder is hashed once for all its files.
uint32_t FileEntryFolderHash(const FileEntry* entry);

// Appends an entry for `relativePath` with the size and attributes of `info` at the
// end of the list; the new entry, or null without memory (the list is then unchanged).
FileEntry* FileListAdd(FileList* list, const char* relativePath, const FindRecord* info);
// Takes an entry out of its list: the walks over the list pass it by from now on, and
// its memory goes with the list's. An entry already taken out is left alone.
void FileListRemove(FileList* list, FileEntry* entry);
// The first entry the list holds, and the one after `entry`; null at the end.
FileEntry* FileListFirst(const FileList* list);
FileEntry* FileListNext(const FileEntry* entry);
// The entries the list holds.
int FileListCount(const FileList* list);
// The first entry of the block of `entry`, and the one after `entry` there; null at the
// block's end. Entries taken out are included: see Marks.
FileEntry* FileBlockFirstOf(const FileEntry* entry);
FileEntry* FileBlockNextOf(const FileEntry* entry);
// Frees the list and leaves it empty. When `progressCallback` is given, it sees, after
// the list's entry k (from 0) is released, the share (start + k) / total out of
// ProgressScale; its result is ignored.
void FileListFree(FileList* list, int start, int total, ProgressCallback progressCallback);

// The entries of one folder as a walk lists them, into a block of their own that is
// then handed to a list whole: a worker fills it without touching any list.
struct FileBlockMaker {
    FileBlock* Block;  // null until the first entry
    int Count;         // the entries of the block
    int Failed;        // no memory: the block holds the entries added before
};
// Adds an entry for the file `name` of the folder `relativeFolder` (the same for all
// the maker's entries); 0 without memory.
int FileBlockAdd(FileBlockMaker* maker, const char* relativeFolder, const char* name, const FindRecord* info);
// Appends the maker's block to the end of the list and empties the maker; the block's
// first entry, the rest following it (FileListNext), or null when it has none.
FileEntry* FileBlockAppend(FileBlockMaker* maker, FileList* list);
// Frees a block that was never appended, and empties the maker.
void FileBlockDrop(FileBlockMaker* maker);
