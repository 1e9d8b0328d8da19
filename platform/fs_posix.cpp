// POSIX back end of the file-system services. It speaks the engine's Windows paths:
// every backslash becomes a slash at the system boundary, names holding a backslash
// are not listed, a folder's entries come in byte order of their names so that runs
// are reproducible, and the attribute bits of a file are derived from its mode (a
// folder's record, which needs no status call, tells only that it is a folder).
#include "fs.h"
#include "fs_testaid.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

// A converted path: the longest the system's calls take (PATH_MAX on Linux). A longer
// path fails like one that names nothing.
#define NativePathSize 4096

static int NativePathMake(const char* path, char* out)
{
    size_t n = strlen(path);
    if (n >= NativePathSize) return 0;
    for (size_t i = 0; i <= n; ++i) out[i] = path[i] == '\\' ? '/' : path[i];
    return 1;
}

// Where a call finds the name `path` gives: with a held `folder`, its last name looked up
// in that folder's descriptor (copied to `native`); else the whole path, converted into
// `native`, from the current directory. 0 when it does not fit.
static int AtName(FsFolder folder, const char* path, char* native, int* at)
{
    if (folder == FsNoFolder) {
        *at = AT_FDCWD;
        if (!NativePathMake(path, native)) return 0;
        // A trailing slash would make the system follow a link in the last name.
        size_t n = strlen(native);
        while (n > 1 && native[n - 1] == '/') native[--n] = 0;
        return 1;
    }
    size_t length;
    const char* name = PathLastName(path, &length);
    if (length == 0 || length >= NativePathSize) return 0;
    memcpy(native, name, length);
    native[length] = 0;
    *at = (int)folder;
    return 1;
}

// Win32 wildcard matching of one name: '*' any run, '?' one byte; "*.*" and "*" match
// every name, as on Windows.
static int PatternMatch(const char* pattern, const char* name)
{
    if (strcmp(pattern, "*.*") == 0 || strcmp(pattern, "*") == 0) return 1;
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '?' || (*pattern != '*' && *pattern == *name)) {
            ++pattern;
            ++name;
        } else if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return 0;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == 0;
}

static uint32_t AttributesFromStat(const struct stat* st)
{
    uint32_t a = 0;
    if (S_ISDIR(st->st_mode)) a |= AttrDirectory;
    if (!(st->st_mode & S_IWUSR)) a |= AttrReadOnly;
    if (!S_ISDIR(st->st_mode)) a |= AttrArchive;
    return a;
}

// Describes the status `st` of an entry that is no link.
static void RecordDescribe(const struct stat* st, uint32_t* attributes, uint64_t* size)
{
    *attributes = AttributesFromStat(st);
    *size = S_ISDIR(st->st_mode) ? 0 : (uint64_t)st->st_size;
}

// The entry `name` of the listed folder `folderFd`, whose native path has
// `folderLength` bytes, of the type `type` the listing gave (DT_UNKNOWN where the file
// system does not tell). The entry is described with at most one status call, which
// looks up the one name in the open folder: a folder needs none, for its type is all
// the walk asks of it; a file one, for its size; a link one, through the link, for a
// link is reported like the thing it names, marked as a reparse point. Only where the
// listing gives no type is a link's own status read first. An entry whose status
// cannot be read is still listed, undescribed; a link that names nothing is a file of
// size 0.
static int RecordFill(int folderFd, size_t folderLength, const char* name, unsigned char type, FindRecord* record)
{
    if (folderLength + strlen(name) >= NativePathSize) return 0;
    uint32_t attributes = 0;
    uint64_t size = 0;
    int undescribed = 0;
    struct stat st;
    if (type == DT_DIR) {
        attributes = AttrDirectory;
    } else if (type != DT_LNK) {
        // A link where the type was not told, or made since the listing, is a link.
        if (fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) undescribed = 1;
        else if (S_ISLNK(st.st_mode)) type = DT_LNK;
        else RecordDescribe(&st, &attributes, &size);
    }
    if (type == DT_LNK) {
        if (fstatat(folderFd, name, &st, 0) == 0) {
            RecordDescribe(&st, &attributes, &size);
        } else if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
            // It names nothing: all there is to know of it.
            attributes = AttrArchive;
        } else {
            undescribed = 1;
        }
        attributes |= AttrReparsePoint;
    }
    if (undescribed) {
        attributes &= AttrReparsePoint;
        size = 0;
    }
    if (name[0] == '.' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0) attributes |= AttrHidden;
    // The listing admits only names shorter than NameSize.
    memcpy(record->FileName, name, strlen(name) + 1);
    record->NameLost = 0;
    record->Undescribed = undescribed;
    record->Attributes = attributes;
    record->SizeHigh = (uint32_t)(size >> 32);
    record->SizeLow = (uint32_t)size;
    return 1;
}

struct PosixListing {
    DIR* Stream;          // the listed folder, open until the listing ends: the status
                          // calls of its entries look their names up in it
    size_t FolderLength;  // of its native path, for the length limit of a full path
    char* Text;           // every name with its terminator, one after the other, each
                          // after one byte of the type the listing gave it (d_type)
    char** Names;         // the names in byte order, pointing into Text
    size_t Count;
    size_t Next;
};

static int NameOrder(const void* a, const void* b)
{
    return strcmp(*(char* const*)a, *(char* const*)b);
}

static void PosixListingEnd(FsListing listing)
{
    PosixListing* l = (PosixListing*)listing;
    free(l->Names);
    free(l->Text);
    if (l->Stream) closedir(l->Stream);
    free(l);
}

static int PosixListingNext(FsListing listing, FindRecord* record)
{
    PosixListing* l = (PosixListing*)listing;
    while (l->Next < l->Count) {
        const char* name = l->Names[l->Next++];
        if (RecordFill(dirfd(l->Stream), l->FolderLength, name, (unsigned char)name[-1], record)) return 1;
    }
    return 0;
}

static FsListing PosixListingStart(const char* pattern, FindRecord* record)
{
    char native[NativePathSize];
    if (!NativePathMake(pattern, native)) return nullptr;
    char* slash = strrchr(native, '/');
    const char* namePattern = slash ? slash + 1 : native;
    char folder[NativePathSize];
    if (slash) {
        size_t n = (size_t)(slash - native) + 1;
        memcpy(folder, native, n);
        folder[n] = 0;
    } else {
        strcpy(folder, "./");
    }
    PosixListing* l = (PosixListing*)calloc(1, sizeof(PosixListing));
    if (!l) return nullptr;
    l->FolderLength = strlen(folder);
    l->Stream = opendir(folder);
    if (!l->Stream) {
        free(l);
        return nullptr;
    }
    size_t used = 0, room = 0;
    int failed = 0;
    while (struct dirent* e = readdir(l->Stream)) {
        size_t n = strlen(e->d_name);
        // A name that holds a backslash cannot be spoken in the engine's paths.
        if (memchr(e->d_name, '\\', n) || n >= NameSize) continue;
        if (!PatternMatch(namePattern, e->d_name)) continue;
        if (used + n + 2 > room) {
            size_t grownRoom = room ? room * 2 : 4096;
            while (grownRoom < used + n + 2) grownRoom *= 2;
            char* grown = (char*)realloc(l->Text, grownRoom);
            if (!grown) { failed = 1; break; }
            l->Text = grown;
            room = grownRoom;
        }
        l->Text[used] = (char)e->d_type;
        memcpy(l->Text + used + 1, e->d_name, n + 1);
        used += n + 2;
        ++l->Count;
    }
    if (!failed && l->Count > 0) {
        l->Names = (char**)malloc(l->Count * sizeof(char*));
        if (!l->Names) {
            failed = 1;
        } else {
            char* name = l->Text + 1;
            for (size_t i = 0; i < l->Count; ++i) {
                l->Names[i] = name;
                name += strlen(name) + 2;
            }
            qsort(l->Names, l->Count, sizeof(char*), NameOrder);
        }
    }
    if (failed || !PosixListingNext(l, record)) {
        PosixListingEnd(l);
        return nullptr;
    }
    return l;
}

// The stamp (size and modification time) each file opened for reading had when the open
// checked it, kept for the stamp query that follows every such open: the stamp then
// describes the file as it was opened, one status call for both, and whatever happens
// to the file later is measured against it. The first FsOpenStampGet after the open
// returns it; any later one asks the system again. A slot belongs to the open
// descriptor of its number, so it is written and read only by whoever holds that
// descriptor. Threads hold descriptors side by side, and a number closed by one may be
// opened next by another: the system orders the reuse after the close, which the
// language does not see, so the slots are atomic (relaxed: that order is all they need).
#define OpenStampRoom 1024
static std::atomic<uint64_t> OpenSizes[OpenStampRoom];
static std::atomic<uint64_t> OpenTimes[OpenStampRoom];
static std::atomic<uint64_t> OpenChanges[OpenStampRoom];
static std::atomic<uint32_t> OpenNames[OpenStampRoom];
static std::atomic<unsigned char> OpenStampKept[OpenStampRoom];
// The identity (device and inode) of each file opened for reading, from the same status
// call: unlike its stamp, an open file's identity never changes, so every query for as
// long as the descriptor is open is answered from it. Kept like the stamp, per slot.
static std::atomic<uint64_t> OpenDevices[OpenStampRoom];
static std::atomic<uint64_t> OpenInodes[OpenStampRoom];
static std::atomic<unsigned char> OpenIdentityKept[OpenStampRoom];
// Whether each file open for reading was opened never through a link in its last name
// (O_NOFOLLOW): such a file was reached by its own name, whatever that name is now.
// Kept like the stamp, per slot.
static std::atomic<unsigned char> OpenOwn[OpenStampRoom];

// The device and inode of the open file `fd`; 0 when they cannot be read.
static int OpenIdentityRead(int fd, uint64_t* device, uint64_t* inode)
{
    if (fd >= 0 && fd < OpenStampRoom && OpenIdentityKept[fd].load(std::memory_order_relaxed)) {
        *device = OpenDevices[fd].load(std::memory_order_relaxed);
        *inode = OpenInodes[fd].load(std::memory_order_relaxed);
        return 1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;
    *device = (uint64_t)st.st_dev;
    *inode = (uint64_t)st.st_ino;
    return 1;
}

static void StampFromStat(const struct stat* st, FileStamp* stamp)
{
    stamp->Size = (uint64_t)st->st_size;
    stamp->Modified = (uint64_t)st->st_mtim.tv_sec * 1000000000u + (uint64_t)st->st_mtim.tv_nsec;
    stamp->Changed = (uint64_t)st->st_ctim.tv_sec * 1000000000u + (uint64_t)st->st_ctim.tv_nsec;
    stamp->Names = (uint32_t)st->st_nlink;
}

// Opens a regular file for reading, through a link in its last name unless `flags` hold
// O_NOFOLLOW.
static FsFile RegularOpen(FsFolder folder, const char* path, int flags)
{
    char native[NativePathSize];
    int at;
    if (!AtName(folder, path, native, &at)) return FsNoFile;
    // Without O_NONBLOCK the open of a FIFO waits for a writer that may never come; a
    // listing shows FIFOs, devices and sockets as files.
    int fd = openat(at, native, O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags);
    if (fd < 0) return FsNoFile;
    struct stat st;
    // Only a regular file is a file: Windows does not open a folder as one, and a FIFO or
    // a device has no bytes to compare (a read would wait for a writer, or never end).
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return FsNoFile;
    }
    // Reads of a regular file wait for the device as they always did: of the flags that
    // F_SETFL changes, the open set O_NONBLOCK alone.
    if (fcntl(fd, F_SETFL, 0) != 0) {
        close(fd);
        return FsNoFile;
    }
    if (fd < OpenStampRoom) {
        FileStamp stamp;
        StampFromStat(&st, &stamp);
        OpenSizes[fd].store(stamp.Size, std::memory_order_relaxed);
        OpenTimes[fd].store(stamp.Modified, std::memory_order_relaxed);
        OpenChanges[fd].store(stamp.Changed, std::memory_order_relaxed);
        OpenNames[fd].store(stamp.Names, std::memory_order_relaxed);
        OpenStampKept[fd].store(1, std::memory_order_relaxed);
        OpenDevices[fd].store((uint64_t)st.st_dev, std::memory_order_relaxed);
        OpenInodes[fd].store((uint64_t)st.st_ino, std::memory_order_relaxed);
        OpenIdentityKept[fd].store(1, std::memory_order_relaxed);
        OpenOwn[fd].store((flags & O_NOFOLLOW) != 0, std::memory_order_relaxed);
    }
    return (FsFile)fd;
}

static FsFile PosixReadOpen(FsFolder folder, const char* path) { return RegularOpen(folder, path, 0); }

// One call: the listing's status call described the file, and the stamp and identity
// slots are left empty, for PosixOpenStampGet and OpenIdentityRead to ask when they are
// wanted. O_NONBLOCK stays set: it changes nothing for a regular file, and keeps a read
// of what has become a FIFO or a device since the listing from waiting.
static FsFile PosixListedOpen(FsFolder folder, const char* path)
{
    char native[NativePathSize];
    int at;
    if (!AtName(folder, path, native, &at)) return FsNoFile;
    // The listing said it is no link: one that has taken its name since is not opened.
    int fd = openat(at, native, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return FsNoFile;
    if (fd < OpenStampRoom) {
        OpenStampKept[fd].store(0, std::memory_order_relaxed);
        OpenIdentityKept[fd].store(0, std::memory_order_relaxed);
        OpenOwn[fd].store(1, std::memory_order_relaxed);
    }
    return (FsFile)fd;
}

static FsFile PosixWriteOpen(const char* path)
{
    char native[NativePathSize];
    if (!NativePathMake(path, native)) return FsNoFile;
    int fd = open(native, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return FsNoFile;
    if (fd < OpenStampRoom) {
        OpenStampKept[fd].store(0, std::memory_order_relaxed);
        OpenIdentityKept[fd].store(0, std::memory_order_relaxed);
        OpenOwn[fd].store(0, std::memory_order_relaxed);
    }
    return (FsFile)fd;
}

static int PosixSizeGet(FsFile file, uint64_t* size)
{
    struct stat st;
    if (fstat((int)file, &st) != 0) return 0;
    *size = (uint64_t)st.st_size;
    return 1;
}

static int PosixRead(FsFile file, void* buffer, uint32_t count, uint32_t* done)
{
    uint32_t total = 0;
    while (total < count) {
        ssize_t n = read((int)file, (char*)buffer + total, count - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            *done = total;
            return 0;
        }
        if (n == 0) break;
        total += (uint32_t)n;
    }
    *done = total;
    return 1;
}

static int PosixWrite(FsFile file, const void* buffer, uint32_t count, uint32_t* done)
{
    uint32_t total = 0;
    while (total < count) {
        ssize_t n = write((int)file, (const char*)buffer + total, count - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            *done = total;
            return 0;
        }
        total += (uint32_t)n;
    }
    *done = total;
    return 1;
}

static int PosixFlush(FsFile file) { return fsync((int)file) == 0; }
static void PosixClose(FsFile file)
{
    int fd = (int)file;
    if (fd >= 0 && fd < OpenStampRoom) {
        OpenStampKept[fd].store(0, std::memory_order_relaxed);
        OpenIdentityKept[fd].store(0, std::memory_order_relaxed);
        OpenOwn[fd].store(0, std::memory_order_relaxed);
    }
    close(fd);
}

static uint32_t PosixAttributesGet(FsFolder folder, const char* path)
{
    char native[NativePathSize];
    int at;
    struct stat st;
    if (!AtName(folder, path, native, &at) || fstatat(at, native, &st, 0) != 0) return AttrInvalid;
    uint32_t attributes = AttributesFromStat(&st);
    struct stat link;
    if (fstatat(at, native, &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode)) attributes |= AttrReparsePoint;
    return attributes;
}

// Only the read-only bit has a POSIX meaning: the owner's write permission, which is
// all that setting or clearing it touches, so that clearing and then setting it again
// gives the file back its mode exactly.
static mode_t ModeWithReadOnly(mode_t mode, uint32_t attributes)
{
    mode &= 07777;
    return (attributes & AttrReadOnly) ? (mode & ~(mode_t)S_IWUSR) : (mode | S_IWUSR);
}

// A link is never changed through: its own mode means nothing, and the mode of the
// file it names belongs to that file.
static int PosixAttributesSet(FsFolder folder, const char* path, uint32_t attributes)
{
    char native[NativePathSize];
    int at;
    struct stat st;
    if (!AtName(folder, path, native, &at) || fstatat(at, native, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISLNK(st.st_mode))
        return 0;
    return fchmodat(at, native, ModeWithReadOnly(st.st_mode, attributes), 0) == 0;
}

static int PosixFileDelete(const char* path)
{
    char native[NativePathSize];
    struct stat st;
    if (!NativePathMake(path, native) || lstat(native, &st) != 0) return 0;
    if (S_ISDIR(st.st_mode)) return 0;
    // Windows refuses to delete a read-only file; so does this layer, even for root.
    if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) return 0;
    return unlink(native) == 0;
}

static int PosixFileReplace(const char* from, const char* to)
{
    char a[NativePathSize], b[NativePathSize];
    if (!NativePathMake(from, a) || !NativePathMake(to, b)) return 0;
    return rename(a, b) == 0;
}

static int PosixFolderCreate(const char* path)
{
    char native[NativePathSize];
    return NativePathMake(path, native) && mkdir(native, 0777) == 0;
}

static int PosixFolderRemove(FsFolder folder, const char* path)
{
    char native[NativePathSize];
    int at;
    struct stat st;
    // rmdir would follow a trailing slash through a link; a link is not a folder here.
    if (!AtName(folder, path, native, &at) || fstatat(at, native, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(st.st_mode))
        return 0;
    // A POSIX listing shows every entry: a folder found not empty now has gained content
    // since it was listed, which is a refusal like any other.
    return unlinkat(at, native, AT_REMOVEDIR) == 0;
}

static int PosixCurrentFolderGet(char* buffer, uint32_t size)
{
    return getcwd(buffer, size) != nullptr;
}

static int PosixIdentityGet(FsFolder folder, const char* path, FileIdentity* identity)
{
    char native[NativePathSize];
    int at;
    struct stat st;
    if (!AtName(folder, path, native, &at) || fstatat(at, native, &st, 0) != 0) return 0;
    identity->Volume = (uint64_t)st.st_dev;
    identity->Index = (uint64_t)st.st_ino;
    identity->IndexHigh = 0;
    return 1;
}

// The ANSI code page of a POSIX system is the encoding of its names, UTF-8 itself:
// both directions copy, as far as the text fits.
static int TextCopy(const char* from, char* to, uint32_t room)
{
    size_t n = strlen(from);
    if (n >= room) {
        if (room) to[0] = 0;
        return 0;
    }
    memcpy(to, from, n + 1);
    return 1;
}

static int PosixAnsiDecode(const char* ansi, char* text, uint32_t room) { return TextCopy(ansi, text, room); }
static int PosixAnsiEncode(const char* text, char* ansi, uint32_t room) { return TextCopy(text, ansi, room); }

static int PosixIdentityIs(FsFolder folder, const char* path, const FileIdentity* identity)
{
    char native[NativePathSize];
    int at;
    struct stat st;
    if (!FsIdentityKnown(identity) || !AtName(folder, path, native, &at) || fstatat(at, native, &st, 0) != 0 ||
        st.st_ino == 0)
        return -1;
    return (uint64_t)st.st_dev == identity->Volume && (uint64_t)st.st_ino == identity->Index && !identity->IndexHigh;
}

// A descriptor can do all that the deletion needs; it is deleted by its name. The
// listing said it is no link: one that has taken its name since is not opened.
static FsFile PosixDeletableOpen(FsFolder folder, const char* path) { return RegularOpen(folder, path, O_NOFOLLOW); }

static int PosixOpenStampGet(FsFile file, FileStamp* stamp)
{
    int fd = (int)file;
    if (fd >= 0 && fd < OpenStampRoom && OpenStampKept[fd].load(std::memory_order_relaxed)) {
        // Taken once: a later query sees the file as it is then.
        OpenStampKept[fd].store(0, std::memory_order_relaxed);
        stamp->Size = OpenSizes[fd].load(std::memory_order_relaxed);
        stamp->Modified = OpenTimes[fd].load(std::memory_order_relaxed);
        stamp->Changed = OpenChanges[fd].load(std::memory_order_relaxed);
        stamp->Names = OpenNames[fd].load(std::memory_order_relaxed);
        return 1;
    }
    struct stat st;
    if (fstat((int)file, &st) != 0) return 0;
    StampFromStat(&st, stamp);
    return 1;
}

static int PosixOpenIdentityGet(FsFile file, FileIdentity* identity)
{
    uint64_t device, inode;
    if (!OpenIdentityRead((int)file, &device, &inode)) return 0;
    identity->Volume = device;
    identity->Index = inode;
    identity->IndexHigh = 0;
    return 1;
}

static int PosixOpenAttributesSet(FsFile file, uint32_t attributes)
{
    struct stat st;
    if (fstat((int)file, &st) != 0) return 0;
    return fchmod((int)file, ModeWithReadOnly(st.st_mode, attributes)) == 0;
}

// Whether the status `named` of a name is that of the open file `fd`, and shows the
// file as `stamp` saw it: the same file, neither written nor cut since.
static int NamedOpenIs(int fd, const struct stat* named, const FileStamp* stamp)
{
    uint64_t device, inode;
    if (!OpenIdentityRead(fd, &device, &inode) || (uint64_t)named->st_dev != device || (uint64_t)named->st_ino != inode)
        return 0;
    FileStamp now;
    StampFromStat(named, &now);
    return now.Size == stamp->Size && now.Modified == stamp->Modified;
}

static int PosixOpenCurrentIs(FsFile file, FsFolder folder, const char* path, const FileStamp* stamp)
{
    // Through links, as the open went.
    char native[NativePathSize];
    int at;
    struct stat st;
    if (!AtName(folder, path, native, &at) || fstatat(at, native, &st, 0) != 0) return 0;
    return NamedOpenIs((int)file, &st, stamp);
}

static int PosixOpenDelete(FsFile file, FsFolder folder, const char* path, const FileStamp* stamp)
{
    char native[NativePathSize];
    int at;
    struct stat st;
    if (!AtName(folder, path, native, &at)) return 0;
    // The name itself must be the open file: the last look before it goes, for a
    // descriptor cannot delete its file. Being that file, its status is the open file's
    // own, and tells the mode too.
    if (fstatat(at, native, &st, AT_SYMLINK_NOFOLLOW) != 0 || !NamedOpenIs((int)file, &st, stamp)) return -1;
    // Windows refuses to delete a read-only file; so does this layer, even for root.
    if (!(st.st_mode & S_IWUSR)) return 0;
    return unlinkat(at, native, 0) == 0;
}

// The system shows a link as one: the name itself tells.
// A file opened never through a link was reached by its own name: no look is needed.
static int PosixOpenLinkIs(FsFile file, FsFolder folder, const char* path)
{
    int fd = (int)file;
    if (fd >= 0 && fd < OpenStampRoom && OpenOwn[fd].load(std::memory_order_relaxed)) return 0;
    char native[NativePathSize];
    int at;
    struct stat st;
    if (!AtName(folder, path, native, &at) || fstatat(at, native, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    return S_ISLNK(st.st_mode) ? 1 : 0;
}

// A link has no mode of its own that counts: unlinking its name is all there is.
static int PosixLinkDelete(FsFolder folder, const char* path)
{
    char native[NativePathSize];
    int at;
    struct stat st;
    if (!AtName(folder, path, native, &at) || fstatat(at, native, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(st.st_mode))
        return -1;
    return unlinkat(at, native, 0) == 0;
}

// No share modes: an open is never refused by another.
static int PosixOpenRefusedIs(void) { return 0; }

// Whether a file system of type `type` (statfs's f_type) is reached over a network or
// through a user-space server (FUSE, sshfs among them): each call is a round trip to
// something that serves many at once, and nothing there seeks for us.
static int NetworkTypeIs(unsigned long type)
{
    static const unsigned long network[] = {
        NFS_SUPER_MAGIC, SMB_SUPER_MAGIC, CIFS_SUPER_MAGIC, SMB2_SUPER_MAGIC, FUSE_SUPER_MAGIC, V9FS_MAGIC,
        AFS_SUPER_MAGIC, AFS_FS_MAGIC, CEPH_SUPER_MAGIC, CODA_SUPER_MAGIC,
        0x0BD00BD0,  // Lustre
        0x564C,      // NCP
    };
    for (unsigned long t : network)
        if ((unsigned long)(unsigned int)type == t) return 1;
    return 0;
}

// The block device's rotational flag in sysfs. A partition has no queue of its own: its
// disk's, one folder up, answers for it. A file system without a block device answers 0
// when it is a network or FUSE one, which does not seek (a FUSE file system over a block
// device, fuseblk, has the device's flag); the others (tmpfs, overlays) get no answer.
static int PosixSeekPenaltyGet(const char* path)
{
    char native[NativePathSize];
    struct stat st;
    if (!NativePathMake(path, native) || stat(native, &st) != 0) return -1;
    char device[64];
    snprintf(device, sizeof device, "/sys/dev/block/%u:%u", major(st.st_dev), minor(st.st_dev));
    char* real = realpath(device, nullptr);
    if (!real) {
        struct statfs fs;
        return statfs(native, &fs) == 0 && NetworkTypeIs((unsigned long)fs.f_type) ? 0 : -1;
    }
    int answer = -1;
    char flag[NativePathSize];
    static const char* const places[] = {"/queue/rotational", "/../queue/rotational"};
    for (const char* place : places) {
        snprintf(flag, sizeof flag, "%s%s", real, place);
        int fd = open(flag, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char c = 0;
        if (read(fd, &c, 1) == 1 && (c == '0' || c == '1')) answer = c - '0';
        close(fd);
        break;
    }
    free(real);
    return answer;
}

static int PosixStampGet(FsFolder folder, const char* path, FileStamp* stamp, FileIdentity* identity)
{
    char native[NativePathSize];
    int at;
    struct stat st;
    if (!AtName(folder, path, native, &at) || fstatat(at, native, &st, 0) != 0) return 0;
    StampFromStat(&st, stamp);
    identity->Volume = (uint64_t)st.st_dev;
    identity->Index = (uint64_t)st.st_ino;
    identity->IndexHigh = 0;
    return 1;
}

// A folder is held by a descriptor of its own. Below a held folder a link is never
// followed: O_NOFOLLOW refuses a link in the last name, and O_DIRECTORY anything but a
// folder.
static FsFolder PosixFolderOpen(FsFolder parent, const char* path)
{
    char native[NativePathSize];
    int at;
    if (!AtName(parent, path, native, &at)) return FsNoFolder;
    int fd = openat(at, native, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (parent == FsNoFolder ? 0 : O_NOFOLLOW));
    return fd < 0 ? FsNoFolder : (FsFolder)fd;
}

static void PosixFolderClose(FsFolder folder) { close((int)folder); }

static int PosixOpenAttributesGet(FsFile file, uint32_t* attributes)
{
    struct stat st;
    if (fstat((int)file, &st) != 0) return 0;
    *attributes = AttributesFromStat(&st);
    return 1;
}

int FsStampSettledIs(const FileStamp* stamp)
{
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return 0;
    uint64_t at = (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
    return stamp->Modified < at && at - stamp->Modified > 3000000000u;
}

// Both tables are filled by constant initialisation, so they are ready before any
// other code of the process runs.
#define PosixTable                                                                         \
    {                                                                                      \
        PosixListingStart, PosixListingNext, PosixListingEnd, PosixReadOpen, PosixWriteOpen, \
            PosixSizeGet, PosixRead, PosixWrite, PosixFlush, PosixClose, PosixAttributesGet, \
            PosixAttributesSet, PosixFileDelete, PosixFileReplace, PosixFolderCreate,      \
            PosixFolderRemove, PosixCurrentFolderGet, PosixIdentityGet, PosixAnsiDecode,   \
            PosixAnsiEncode, PosixDeletableOpen, PosixOpenStampGet, PosixOpenIdentityGet,  \
            PosixOpenAttributesSet, PosixOpenCurrentIs, PosixOpenDelete, PosixIdentityIs,  \
            PosixSeekPenaltyGet, PosixOpenRefusedIs, PosixOpenLinkIs, PosixLinkDelete,     \
            PosixStampGet, PosixListedOpen, PosixFolderOpen, PosixFolderClose,              \
            PosixOpenAttributesGet,                                                        \
    }
const FsBackend FsSystem = PosixTable;
FsBackend Fs = PosixTable;

int FsCodePageGet(void) { return 65001; }

int FsCurrentFolderSet(const char* path)
{
    char native[NativePathSize];
    return NativePathMake(path, native) && chdir(native) == 0;
}

int FsHardLinkCreate(const char* existing, const char* newName)
{
    char a[NativePathSize], b[NativePathSize];
    return NativePathMake(existing, a) && NativePathMake(newName, b) && link(a, b) == 0;
}

int FsShortPathGet(const char*, char*, uint32_t) { return 0; }
