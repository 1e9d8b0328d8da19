// Empty subfolder removal: a post-order walk that needs no heap, one listing and one
// path buffer per level.
#include "emptyfolder.h"

#include <stdio.h>

#include "../platform/fs.h"
#include "../feedback/feedback.h"
#include "names.h"

// Reports a folder that stays because it could not be listed, read or removed: the
// folder `folder`, or its subfolder `name` when that is not empty. The path comes in
// parts so that a subfolder whose path does not fit the working buffer can be named
// all the same.
static int FolderFaultReport(const char* folder, const char* name)
{
    return MessageShow("■フォルダの削除エラー", "フォルダに障害があります。\n%s%s%s\n", folder, name,
                       name[0] ? "\\" : "");
}

// Formats "%s%s%s" into the working buffer; 0 when the text would not fit it with its
// terminator, in which case the buffer must not be used.
static int FolderTextMake(char* text, const char* a, const char* b, const char* c)
{
    int n = snprintf(text, PathSize, "%s%s%s", a, b, c);
    return n >= 0 && n < PathSize;
}

static int DotNameIs(const char* name)
{
    return NameCompare(name, ".") == 0 || NameCompare(name, "..") == 0;
}

// Removes an empty folder, clearing its read-only bit first and setting it again when
// the removal is refused.
static int EmptyFolderRemove(const char* path)
{
    uint32_t attributes = FsAttributesGet(path);
    if (attributes == AttrInvalid) return FolderFaultReport(path, "");
    if (attributes & AttrReadOnly) {
        if (!FsAttributesSet(path, attributes & ~AttrReadOnly)) {
            FsAttributesSet(path, attributes);
            return FolderFaultReport(path, "");
        }
    }
    if (FsFolderRemove(path)) {
        LogWrite("削除：%s\r\n", path);
        return 1;
    }
    if (attributes & AttrReadOnly) FsAttributesSet(path, attributes);
    return FolderFaultReport(path, "");
}

int EmptyFolderDelete(const char* path, int depth, const FileIdentity* leftOut)
{
    char text[PathSize];
    FindRecord record;

    // A folder whose pattern does not fit is treated like one that cannot be listed.
    if (!FolderTextMake(text, path, "*.*", "")) return FolderFaultReport(path, "");
    FsListing listing = FsListingStart(text, &record);
    if (!listing) return FolderFaultReport(path, "");

    int count = 0;  // entries that remain in the folder
    do {
        if (!(record.Attributes & AttrDirectory)) {
            ++count;
            continue;
        }
        if (DotNameIs(record.FileName)) continue;
        ++count;
        // A link or junction is content, never walked: it may lead out of the target
        // tree or back into itself.
        if (record.Attributes & AttrReparsePoint) continue;
        if (!FolderTextMake(text, path, record.FileName, "\\")) {
            // A subfolder that cannot be named within the buffer cannot be listed.
            FolderFaultReport(path, record.FileName);
            continue;
        }
        // Never entered, whatever its name here; counted as content, so its ancestors stay.
        if (leftOut && FsIdentityIs(text, leftOut) != 0) continue;
        if (EmptyFolderDelete(text, depth + 1, leftOut)) --count;
    } while (FsListingNext(listing, &record));
    FsListingEnd(listing);

    if (count != 0 || depth == 0) return 0;
    return EmptyFolderRemove(path);
}
