// Empty subfolder removal: a post-order walk. The folders being walked are a stack of
// levels on the heap, each with its open listing, and the path of the deepest is one
// growing text, so that a tree as deep as the long-path limit allows costs no stack.
#include "emptyfolder.h"

#include <stdlib.h>
#include <string.h>

#include "../platform/fs.h"
#include "../feedback/feedback.h"
#include "names.h"
#include "pathtext.h"

// Reports a folder that stays because it could not be listed, read or removed: the
// folder `folder`, or its subfolder `name` when that is not empty. The path comes in
// parts so that a subfolder whose path cannot be built can be named all the same.
static int FolderFaultReport(const char* folder, const char* name)
{
    return MessageShow("■フォルダの削除エラー", "フォルダに障害があります。\n%s%s%s\n", folder, name,
                       name[0] ? "\\" : "");
}

static int DotNameIs(const char* name)
{
    return NameCompare(name, ".") == 0 || NameCompare(name, "..") == 0;
}

// Removes an empty folder by its name in its held parent `parent` (FsNoFolder: by its
// path), clearing its read-only bit first and setting it again when the removal is
// refused. A folder the system finds not empty, though its listing showed nothing that
// remains, holds what no listing shows (under Wine a Linux link that names nothing): it
// stays, as content, with no message. 1 when it is removed.
static int EmptyFolderRemove(FsFolder parent, const char* path)
{
    uint32_t attributes = FsAttributesGetIn(parent, path);
    if (attributes == AttrInvalid) return FolderFaultReport(path, "");
    if (attributes & AttrReadOnly) {
        if (!FsAttributesSetIn(parent, path, attributes & ~AttrReadOnly)) {
            FsAttributesSetIn(parent, path, attributes);
            return FolderFaultReport(path, "");
        }
    }
    int removed = FsFolderRemoveIn(parent, path);
    if (removed == 1) {
        LogWrite("削除：%s\r\n", path);
        return 1;
    }
    if (attributes & AttrReadOnly) FsAttributesSetIn(parent, path, attributes);
    return removed < 0 ? 0 : FolderFaultReport(path, "");
}

// One folder of the walk: its listing and the folder itself stay open while its
// subfolders are walked; each subfolder is opened, and removed, by its name in it.
struct FolderLevel {
    FsListing Listing;
    FsFolder Folder;
    size_t PathLength;  // bytes of the folder's path, trailing backslash included
    int Count;          // entries that remain in the folder
    int Started;        // 0 while the record holds the listing's first entry
};

// Starts the listing of the folder `path->Text` into `record`, its pattern added to the
// path and taken back again; null when the pattern would pass the long-path limit or
// the folder cannot be listed.
static FsListing FolderListingStart(PathText* path, FindRecord* record)
{
    size_t length = path->Length;
    if (!PathTextAppend(path, "*.*")) return nullptr;
    FsListing listing = FsListingStart(path->Text, record);
    PathTextCut(path, length);
    return listing;
}

int EmptyFolderDelete(const char* path, int depth, const FileIdentity* leftOut)
{
    PathText folder = PathTextEmpty;
    FindRecord* record = (FindRecord*)malloc(sizeof(FindRecord));
    FolderLevel* levels = (FolderLevel*)malloc(16 * sizeof(FolderLevel));
    size_t count = 0, room = 16;
    int removed = 0;
    FsFolder top = FsNoFolder;
    if (!record || !levels || !PathTextSet(&folder, path, "") ||
        (top = FsFolderOpen(FsNoFolder, path)) == FsNoFolder ||
        !(levels[0].Listing = FolderListingStart(&folder, record))) {
        FsFolderClose(top);
        FolderFaultReport(path, "");
    } else {
        levels[0].Folder = top;
        levels[0].PathLength = folder.Length;
        levels[0].Count = 0;
        levels[0].Started = 0;
        count = 1;
    }

    while (count > 0) {
        FolderLevel* level = &levels[count - 1];
        int more = level->Started ? FsListingNext(level->Listing, record) : 1;
        level->Started = 1;
        if (!more) {
            // The folder is done: removed when nothing remains in it and it is no root.
            FsListingEnd(level->Listing);
            FsFolderClose(level->Folder);
            int levelDepth = depth + (int)(count - 1);
            FsFolder parent = count > 1 ? levels[count - 2].Folder : FsNoFolder;
            int gone = level->Count == 0 && levelDepth != 0 && EmptyFolderRemove(parent, folder.Text);
            --count;
            if (count == 0) {
                removed = gone;
                break;
            }
            levels[count - 1].Count -= gone;
            PathTextCut(&folder, levels[count - 1].PathLength);
            continue;
        }
        if (!(record->Attributes & AttrDirectory)) {
            ++level->Count;
            continue;
        }
        if (DotNameIs(record->FileName)) continue;
        ++level->Count;
        // A link or junction is content, never walked: it may lead out of the target
        // tree or back into itself.
        if (record->Attributes & AttrReparsePoint) continue;
        // A subfolder that cannot be named (its name has no UTF-8 form, or its path would
        // pass the long-path limit) cannot be listed; neither can one without room for
        // its level.
        size_t length = folder.Length;
        if (record->NameLost || !PathTextAppend(&folder, record->FileName) || !PathTextAppend(&folder, "\\")) {
            PathTextCut(&folder, length);
            FolderFaultReport(folder.Text, record->FileName);
            continue;
        }
        // Never entered, whatever its name here; counted as content, so its ancestors stay.
        if (leftOut && FsIdentityIsIn(level->Folder, folder.Text, leftOut) != 0) {
            PathTextCut(&folder, length);
            continue;
        }
        if (count == room) {
            FolderLevel* grown = (FolderLevel*)realloc(levels, 2 * room * sizeof(FolderLevel));
            if (!grown) {
                FolderFaultReport(folder.Text, "");
                PathTextCut(&folder, length);
                continue;
            }
            levels = grown;
            room *= 2;
        }
        // Reached in its parent, never through a link: one made since the listing is not
        // entered, and the folder stays.
        FsFolder held = FsFolderOpen(levels[count - 1].Folder, folder.Text);
        FsListing listing = held != FsNoFolder ? FolderListingStart(&folder, record) : nullptr;
        if (!listing) {
            FsFolderClose(held);
            FolderFaultReport(folder.Text, "");
            PathTextCut(&folder, length);
            continue;
        }
        // The record now holds the subfolder's first entry.
        FolderLevel* child = &levels[count++];
        child->Listing = listing;
        child->Folder = held;
        child->PathLength = folder.Length;
        child->Count = 0;
        child->Started = 0;
    }

    free(levels);
    free(record);
    PathTextFree(&folder);
    return removed;
}
