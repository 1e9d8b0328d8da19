// Dispatch of the file-system services through the back-end table.
#include "fs.h"

#include <string.h>

// Fs is read afresh at each call, so a layer put into the table takes effect with the next call. A
// listing begun before such a change is continued and ended by whatever routines the table holds
// then.
FsListing FsListingStart(const char* pattern, FindRecord* record) { return Fs.ListingStart(pattern, record); }
int FsListingNext(FsListing listing, FindRecord* record) { return Fs.ListingNext(listing, record); }
void FsListingEnd(FsListing listing) { Fs.ListingEnd(listing); }
FsFile FsReadOpen(const char* path) { return Fs.ReadOpen(FsNoFolder, path); }
FsFile FsReadOpenIn(FsFolder folder, const char* path) { return Fs.ReadOpen(folder, path); }
FsFile FsListedOpenIn(FsFolder folder, const char* path)
{
    // A layer that put its own ReadOpen in place, and no ListedOpen of its own, sees
    // every open through that ReadOpen.
    int layered = Fs.ReadOpen != FsSystem.ReadOpen && Fs.ListedOpen == FsSystem.ListedOpen;
    // The comparison is by routine address. A table copied from FsSystem with only ReadOpen
    // replaced gives layered = 1 and goes to ReadOpen; one that replaces ListedOpen too gives 0
    // and its ListedOpen is used. A null ListedOpen falls back to ReadOpen in either case.
    return Fs.ListedOpen && !layered ? Fs.ListedOpen(folder, path) : Fs.ReadOpen(folder, path);
}
// Goes through FsListedOpenIn, not the table, so that the choice between the two opens is made in
// one place.
FsFile FsListedOpen(const char* path) { return FsListedOpenIn(FsNoFolder, path); }
FsFile FsWriteOpen(const char* path) { return Fs.WriteOpen(path); }
int FsSizeGet(FsFile file, uint64_t* size) { return Fs.SizeGet(file, size); }
int FsRead(FsFile file, void* buffer, uint32_t count, uint32_t* done) { return Fs.Read(file, buffer, count, done); }
int FsWrite(FsFile file, const void* buffer, uint32_t count, uint32_t* done) { return Fs.Write(file, buffer, count, done); }
int FsFlush(FsFile file) { return Fs.Flush(file); }
void FsClose(FsFile file) { Fs.Close(file); }
uint32_t FsAttributesGet(const char* path) { return Fs.AttributesGet(FsNoFolder, path); }
uint32_t FsAttributesGetIn(FsFolder folder, const char* path) { return Fs.AttributesGet(folder, path); }
int FsAttributesSet(const char* path, uint32_t attributes) { return Fs.AttributesSet(FsNoFolder, path, attributes); }
int FsAttributesSetIn(FsFolder folder, const char* path, uint32_t attributes) { return Fs.AttributesSet(folder, path, attributes); }
int FsFileDelete(const char* path) { return Fs.FileDelete(path); }
int FsFileReplace(const char* from, const char* to) { return Fs.FileReplace(from, to); }
int FsFolderCreate(const char* path) { return Fs.FolderCreate(path); }
// The back end may answer -1 for a folder that holds unlisted content, and -1 would count as true
// in a plain test. Comparing with 1 folds it into 0; FsFolderRemoveIn passes all three answers on.
int FsFolderRemove(const char* path) { return Fs.FolderRemove(FsNoFolder, path) == 1; }
int FsFolderRemoveIn(FsFolder folder, const char* path) { return Fs.FolderRemove(folder, path); }
int FsCurrentFolderGet(char* buffer, uint32_t size) { return Fs.CurrentFolderGet(buffer, size); }
int FsIdentityGet(const char* path, FileIdentity* identity) { return Fs.IdentityGet(FsNoFolder, path, identity); }
int FsIdentityGetIn(FsFolder folder, const char* path, FileIdentity* identity) { return Fs.IdentityGet(folder, path, identity); }
int FsAnsiDecode(const char* ansi, char* text, uint32_t room) { return Fs.AnsiDecode(ansi, text, room); }
int FsAnsiEncode(const char* text, char* ansi, uint32_t room) { return Fs.AnsiEncode(text, ansi, room); }
int FsIdentityIs(const char* path, const FileIdentity* identity) { return Fs.IdentityIs(FsNoFolder, path, identity); }
int FsIdentityIsIn(FsFolder folder, const char* path, const FileIdentity* identity) { return Fs.IdentityIs(folder, path, identity); }
FsFile FsDeletableOpen(const char* path) { return Fs.DeletableOpen(FsNoFolder, path); }
FsFile FsDeletableOpenIn(FsFolder folder, const char* path) { return Fs.DeletableOpen(folder, path); }
int FsOpenStampGet(FsFile file, FileStamp* stamp) { return Fs.OpenStampGet(file, stamp); }
int FsOpenIdentityGet(FsFile file, FileIdentity* identity) { return Fs.OpenIdentityGet(file, identity); }
int FsOpenAttributesSet(FsFile file, uint32_t attributes) { return Fs.OpenAttributesSet(file, attributes); }
int FsOpenCurrentIs(FsFile file, const char* path, const FileStamp* stamp) { return Fs.OpenCurrentIs(file, FsNoFolder, path, stamp); }
int FsOpenCurrentIsIn(FsFile file, FsFolder folder, const char* path, const FileStamp* stamp) { return Fs.OpenCurrentIs(file, folder, path, stamp); }
int FsOpenDelete(FsFile file, const char* path, const FileStamp* stamp) { return Fs.OpenDelete(file, FsNoFolder, path, stamp); }
int FsOpenDeleteIn(FsFile file, FsFolder folder, const char* path, const FileStamp* stamp) { return Fs.OpenDelete(file, folder, path, stamp); }
int FsSeekPenaltyGet(const char* path) { return Fs.SeekPenaltyGet(path); }
int FsOpenRefusedIs(void) { return Fs.OpenRefusedIs(); }
int FsOpenLinkIs(FsFile file, const char* path) { return Fs.OpenLinkIs(file, FsNoFolder, path); }
int FsOpenLinkIsIn(FsFile file, FsFolder folder, const char* path) { return Fs.OpenLinkIs(file, folder, path); }
int FsLinkDelete(const char* path) { return Fs.LinkDelete(FsNoFolder, path); }
int FsLinkDeleteIn(FsFolder folder, const char* path) { return Fs.LinkDelete(folder, path); }
int FsStampGet(const char* path, FileStamp* stamp, FileIdentity* identity) { return Fs.StampGet(FsNoFolder, path, stamp, identity); }
int FsStampGetIn(FsFolder folder, const char* path, FileStamp* stamp, FileIdentity* identity) { return Fs.StampGet(folder, path, stamp, identity); }
FsFolder FsFolderOpen(FsFolder parent, const char* path) { return Fs.FolderOpen(parent, path); }
// FsNoFolder is let through as a no-op, so a caller may close the result of a failed FsFolderOpen.
// FsClose has no such test and hands its file to the back end as it is.
void FsFolderClose(FsFolder folder) { if (folder != FsNoFolder) Fs.FolderClose(folder); }
int FsOpenAttributesGet(FsFile file, uint32_t* attributes) { return Fs.OpenAttributesGet(file, attributes); }

// Settled when the program is built, not by the table: a layer placed in Fs does not change the
// answer.
int FsShareModesKeep(void)
{
#ifdef _WIN32
    return 1;
#else
    return 0;
#endif
}

const char* PathLastName(const char* path, size_t* length)
{
    size_t end = strlen(path);
    // Only one final backslash is dropped. "C:\data\" has 8 bytes: end becomes 7, start stops at
    // 3, and the length is 4. An empty path, a lone backslash or a doubled final one gives length
    // 0, which a caller must be ready for.
    if (end > 0 && path[end - 1] == '\\') --end;
    size_t start = end;
    while (start > 0 && path[start - 1] != '\\') --start;
    *length = end - start;
    // Points into the caller's path and is not cut at the name's end: for "C:\data\" it reads
    // "data\", so use it only together with the length.
    return path + start;
}

int PathBackslashEnds(const char* path)
{
    size_t n = strlen(path);
    return n > 0 && path[n - 1] == '\\';
}

// `start` must not lie beyond the path's terminator, for the scan begins there unchecked.
int PathNamesLiteralAre(const char* path, size_t start)
{
    // Searches the whole path, the part before `start` included.
    if (strchr(path, '/')) return 0;
    const char* p = path + start;
    for (;;) {
        const char* end = strchr(p, '\\');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        // An empty name with a backslash after it is a doubled separator: "C:\a\\b" from 3 fails
        // at its second name. With no backslash after it, it is the end of "C:\a\" or of "C:\"
        // itself, and passes.
        if (n == 0 && end) return 0;
        // Only the exact names count; "..." and ".a" are literal.
        if ((n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.')) return 0;
        // Stands after the tests so that the last name is checked too: "C:\a\.." gives 0.
        if (!end) return 1;
        p = end + 1;
    }
}

// Either half is enough, so an id whose low 64 bits happen to be 0 is still known by its high
// ones.
int FsIdentityKnown(const FileIdentity* identity) { return identity->Index != 0 || identity->IndexHigh != 0; }

int FsIdentitySame(const FileIdentity* a, const FileIdentity* b)
{
    // Without the two known tests, two files with id 0 on one volume would compare equal and pass
    // for one file.
    return FsIdentityKnown(a) && FsIdentityKnown(b) && a->Volume == b->Volume && a->Index == b->Index &&
           a->IndexHigh == b->IndexHigh;
}

int FsIdentityDistinct(const FileIdentity* a, const FileIdentity* b)
{
    // More than the negation of FsIdentitySame, which is also 0 for unknown identities. Index 5 on
    // volumes 1 and 2 is distinct; index 0 against index 5 is neither same nor distinct.
    return FsIdentityKnown(a) && FsIdentityKnown(b) && !FsIdentitySame(a, b);
}
