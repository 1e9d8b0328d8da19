// File lists: blocks of a folder's entries, chained.
#include "filelist.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "../feedback/feedback.h"
#include "names.h"

// A block: this header, the folder's relative path with its terminator, then from
// EntriesAt on the entries, each at a multiple of 4 bytes from the block's start.
struct FileBlock {
    FileBlock* Next;
    uint32_t Used;          // bytes in use from the block's start
    uint32_t Room;          // bytes allocated
    uint32_t EntriesAt;
    uint32_t FolderLength;
    uint32_t FolderHash;    // NameHashAdd over the folder, from NameHashStart
};

#define EntryAlign 4
// A block of entries added one by one (FileListAdd) is never moved, so that its entries
// keep their addresses: it has room for a few entries from the start.
#define BlockRoomLeast 4096

static size_t Aligned(size_t n) { return (n + EntryAlign - 1) & ~(size_t)(EntryAlign - 1); }

static size_t EntryStride(size_t nameLength) { return Aligned(offsetof(FileEntry, Name) + nameLength + 1); }

static FileBlock* BlockOf(const FileEntry* entry) { return (FileBlock*)((char*)entry - entry->Back); }

static const char* BlockFolder(const FileBlock* block) { return (const char*)(block + 1); }

const char* FileEntryFolder(const FileEntry* entry) { return BlockFolder(BlockOf(entry)); }

size_t FileEntryFolderLength(const FileEntry* entry) { return BlockOf(entry)->FolderLength; }

uint32_t FileEntryFolderHash(const FileEntry* entry) { return BlockOf(entry)->FolderHash; }

int FileEntryPathSet(PathText* path, const char* prefix, const FileEntry* entry)
{
    return PathTextSet(path, prefix, FileEntryFolder(entry)) && PathTextAppend(path, entry->Name);
}

// A new block for the folder with room for `room` bytes of entries; null without memory
// or when the block would pass what its offsets can hold.
static FileBlock* BlockMake(const char* folder, size_t folderLength, size_t room)
{
    size_t entriesAt = Aligned(sizeof(FileBlock) + folderLength + 1);
    if (room > UINT32_MAX - entriesAt) return nullptr;
    FileBlock* block = (FileBlock*)malloc(entriesAt + room);
    if (!block) return nullptr;
    block->Next = nullptr;
    block->EntriesAt = block->Used = (uint32_t)entriesAt;
    block->Room = (uint32_t)(entriesAt + room);
    block->FolderLength = (uint32_t)folderLength;
    char* text = (char*)(block + 1);
    memcpy(text, folder, folderLength);
    text[folderLength] = 0;
    block->FolderHash = NameHashAdd(NameHashStart, text);
    return block;
}

// Writes an entry at the block's end, which has room for it.
static FileEntry* BlockEntryPut(FileBlock* block, const char* name, size_t nameLength, const FindRecord* info)
{
    FileEntry* entry = (FileEntry*)((char*)block + block->Used);
    entry->Back = block->Used;
    entry->Attributes = info->Attributes;
    entry->SizeLow = info->SizeLow;
    entry->SizeHigh = info->SizeHigh;
    entry->NameLength = (uint16_t)nameLength;
    entry->Marks = info->Undescribed ? EntryUndescribed : 0;
    memcpy(entry->Name, name, nameLength + 1);
    block->Used += (uint32_t)EntryStride(nameLength);
    return entry;
}

static void BlockLink(FileList* list, FileBlock* block)
{
    block->Next = nullptr;
    if (list->Last) list->Last->Next = block;
    else list->First = block;
    list->Last = block;
}

FileEntry* FileListAdd(FileList* list, const char* relativePath, const FindRecord* info)
{
    const char* slash = strrchr(relativePath, '\\');
    size_t folderLength = slash ? (size_t)(slash + 1 - relativePath) : 0;
    const char* name = relativePath + folderLength;
    size_t nameLength = strlen(name);
    if (nameLength > UINT16_MAX) return nullptr;
    size_t stride = EntryStride(nameLength);
    FileBlock* block = list->Last;
    if (!block || block->FolderLength != folderLength || memcmp(BlockFolder(block), relativePath, folderLength) != 0 ||
        block->Room - block->Used < stride) {
        block = BlockMake(relativePath, folderLength, stride > BlockRoomLeast ? stride : BlockRoomLeast);
        if (!block) return nullptr;
        BlockLink(list, block);
    }
    ++list->Count;
    return BlockEntryPut(block, name, nameLength, info);
}

void FileListRemove(FileList* list, FileEntry* entry)
{
    if (entry->Marks & EntryRemoved) return;
    entry->Marks |= EntryRemoved;
    --list->Count;
}

// The first entry not taken out at or after `offset` of `block` and the blocks after it.
static FileEntry* EntryFind(const FileBlock* block, size_t offset)
{
    for (; block; block = block->Next, offset = block ? block->EntriesAt : 0) {
        while (offset < block->Used) {
            FileEntry* entry = (FileEntry*)((char*)block + offset);
            if (!(entry->Marks & EntryRemoved)) return entry;
            offset += EntryStride(entry->NameLength);
        }
    }
    return nullptr;
}

FileEntry* FileListFirst(const FileList* list) { return list->First ? EntryFind(list->First, list->First->EntriesAt) : nullptr; }

FileEntry* FileListNext(const FileEntry* entry)
{
    return EntryFind(BlockOf(entry), entry->Back + EntryStride(entry->NameLength));
}

int FileListCount(const FileList* list) { return list->Count; }

FileEntry* FileBlockFirstOf(const FileEntry* entry)
{
    FileBlock* block = BlockOf(entry);
    return (FileEntry*)((char*)block + block->EntriesAt);
}

FileEntry* FileBlockNextOf(const FileEntry* entry)
{
    FileBlock* block = BlockOf(entry);
    size_t offset = entry->Back + EntryStride(entry->NameLength);
    return offset < block->Used ? (FileEntry*)((char*)block + offset) : nullptr;
}

void FileListFree(FileList* list, int start, int total, ProgressCallback progressCallback)
{
    int64_t k = start;
    if (progressCallback) {
        for (FileEntry* e = FileListFirst(list); e; e = FileListNext(e)) {
            progressCallback((int)(k * ProgressScale / total));
            ++k;
        }
    }
    for (FileBlock* block = list->First; block;) {
        FileBlock* next = block->Next;
        free(block);
        block = next;
    }
    list->First = list->Last = nullptr;
    list->Count = 0;
}

int FileBlockAdd(FileBlockMaker* maker, const char* relativeFolder, const char* name, const FindRecord* info)
{
    if (maker->Failed) return 0;
    size_t nameLength = strlen(name);
    size_t stride = EntryStride(nameLength);
    FileBlock* block = maker->Block;
    if (nameLength > UINT16_MAX) {
        maker->Failed = 1;
        return 0;
    }
    if (!block) {
        block = BlockMake(relativeFolder, strlen(relativeFolder), 8 * stride);
        if (!block) {
            maker->Failed = 1;
            return 0;
        }
        maker->Block = block;
    } else if (block->Room - block->Used < stride) {
        // Not in a list yet: the block may move as it grows.
        size_t room = (size_t)block->Room * 2;
        if (room > UINT32_MAX) room = UINT32_MAX;
        FileBlock* grown = room - block->Used >= stride ? (FileBlock*)realloc(block, room) : nullptr;
        if (!grown) {
            maker->Failed = 1;
            return 0;
        }
        block = maker->Block = grown;
        block->Room = (uint32_t)room;
    }
    BlockEntryPut(block, name, nameLength, info);
    ++maker->Count;
    return 1;
}

FileEntry* FileBlockAppend(FileBlockMaker* maker, FileList* list)
{
    FileBlock* block = maker->Block;
    int count = maker->Count;
    maker->Block = nullptr;
    maker->Count = 0;
    if (!block) return nullptr;
    // Its room beyond the entries goes back before the block is fixed in the list.
    FileBlock* fitted = (FileBlock*)realloc(block, block->Used);
    if (fitted) {
        block = fitted;
        block->Room = block->Used;
    }
    BlockLink(list, block);
    list->Count += count;
    return (FileEntry*)((char*)block + block->EntriesAt);
}

void FileBlockDrop(FileBlockMaker* maker)
{
    free(maker->Block);
    maker->Block = nullptr;
    maker->Count = 0;
}
