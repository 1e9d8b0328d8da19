/*
 * Builds, inspects, alters and removes the files, folders and links that the tests work on, with
 * one body for Win32 and one for native Linux behind the same functions. Paths arrive with
 * backslashes: the Fs calls take them as they are, HostPath turns them for direct POSIX calls, and
 * UnixNameGet asks Wine for the Linux name when a 32-bit Win32 program calls the kernel itself. A
 * test gets its folder from TreeBaseMake, fills it, and hands it to TreeDelete. LinuxLinkMake and
 * TreeDelete share LinuxLinksMade, a list of links that a listing may not show. Where a platform
 * has no Linux side, the link and Linux-name functions report 0, false or an empty string instead
 * of throwing.
 */
#include "testtree.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <stdexcept>
#include <vector>

#include "../platform/fs.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// The system's temporary folder, without a final separator: GetTempPathW's under Win32
// (Wine's is in its prefix), $TMPDIR or else /tmp natively.
static std::string TempFolderGet()
{
#ifdef _WIN32
    wchar_t wide[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, wide);
    char folder[PathSize];
    // GetTempPathW returns 0 on failure and the size it needs when the buffer is too small, so
    // both ends are checked. The length -1 converts the terminating zero too, which the copy into
    // a string relies on.
    if (n == 0 || n > MAX_PATH || !WideCharToMultiByte(CP_UTF8, 0, wide, -1, folder, sizeof folder, nullptr, nullptr))
        throw std::runtime_error("no temporary folder");
    std::string path = folder;
#else
    const char* tmp = getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string path = tmp && tmp[0] ? tmp : "/tmp";
#endif
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

std::string TreeBaseMake()
{
    // In the temporary folder, never the current one: a test program run from the
    // work tree writes nothing there. Creating a folder is atomic, so the first free
    // name is this test's alone, even with other test programs running beside it.
    std::string folder = TempFolderGet();
    for (int n = 0; n < 100000; ++n) {
        std::string path = folder + "\\tp-" + std::to_string(n);
        if (FsFolderCreate(path.c_str())) return path + "\\";
    }
    // Also reached when the temporary folder itself is missing or not writable, for every failed
    // creation is taken as a name in use.
    throw std::runtime_error("no free test folder");
}

static bool LinuxLinkRemove(const std::string& path);

// The Linux links the test program made, for Wine does not list a link that names
// nothing: a tree that holds one is cleared of it by its path.
static std::vector<std::string> LinuxLinksMade;

// Works depth first, since a folder can be removed only once it is empty. The folder may be given
// with or without its final backslash; an empty name does nothing.
void TreeDelete(const std::string& folder)
{
    std::string base = folder;
    if (base.empty()) return;
    if (base.back() != '\\') base += '\\';
    // Counts down so that erasing an entry does not shift those still to be visited.
    for (size_t i = LinuxLinksMade.size(); i-- > 0;) {
        if (LinuxLinksMade[i].compare(0, base.size(), base) != 0) continue;
        LinuxLinkRemove(LinuxLinksMade[i]);
        LinuxLinksMade.erase(LinuxLinksMade.begin() + (long)i);
    }
    FindRecord record;
    FsListing listing = FsListingStart((base + "*.*").c_str(), &record);
    if (listing) {
        // The start of the listing has already filled the first record, so the body runs before
        // the next one is fetched.
        do {
            std::string name = record.FileName;
            if (name == "." || name == "..") continue;
            std::string path = base + name;
            // Under Wine every deletion of a Linux link's name takes what it names.
            if (LinuxLinkRemove(path)) continue;
            // A directory that is a reparse point is not entered, or the contents of the folder it
            // names would be deleted. It goes to the other branch, where the folder removal takes
            // the link if the file deletion fails.
            if ((record.Attributes & AttrDirectory) && !(record.Attributes & AttrReparsePoint)) {
                TreeDelete(path + "\\");
            } else {
                // A read-only attribute would make Win32 refuse the deletion.
                FsAttributesSet(path.c_str(), AttrNormal);
                if (!FsFileDelete(path.c_str())) FsFolderRemove(path.c_str());
            }
        } while (FsListingNext(listing, &record));
        // The listing ends before the folder is removed, as an open search can keep a Win32 folder
        // in place.
        FsListingEnd(listing);
    }
    FsAttributesSet(base.c_str(), AttrDirectory);
    FsFolderRemove(base.c_str());
}

// The path must not be empty, for its last character is read. For a\b\c the loop makes a and a\b,
// and the last line makes c. Nothing is reported; a failure shows when the folder is used.
void FolderMake(const std::string& path)
{
    // Create each prefix ending at a separator; existing ones simply fail.
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] == '\\' || path[i] == '/') FsFolderCreate(path.substr(0, i).c_str());
    }
    if (path.back() != '\\' && path.back() != '/') FsFolderCreate(path.c_str());
}

void FileMake(const std::string& path, const std::string& content)
{
    // Folders are made only when the file cannot be created without them.
    FsFile file = FsWriteOpen(path.c_str());
    size_t cut = path.find_last_of("\\/");
    if (file == FsNoFile && cut != std::string::npos) {
        // The final separator is kept so that the loop in FolderMake makes the last folder too.
        FolderMake(path.substr(0, cut + 1));
        file = FsWriteOpen(path.c_str());
    }
    if (file == FsNoFile) throw std::runtime_error("cannot create " + path);
    uint32_t done = 0;
    int ok = FsWrite(file, content.data(), (uint32_t)content.size(), &done);
    FsClose(file);
    // Comparing the count catches a short write, and also content of 4 GiB or more, whose size was
    // cut to 32 bits above.
    if (!ok || done != content.size()) throw std::runtime_error("cannot write " + path);
}

bool PathExists(const std::string& path) { return FsAttributesGet(path.c_str()) != AttrInvalid; }

// A missing file gives a marker text instead of an exception, so a comparison in a test shows it
// plainly. A failed read ends the content just as the end of the file does.
std::string FileContent(const std::string& path)
{
    FsFile file = FsReadOpen(path.c_str());
    if (file == FsNoFile) return "<missing>";
    std::string content;
    char buffer[65536];
    uint32_t done = 0;
    while (FsRead(file, buffer, sizeof buffer, &done) && done > 0) content.append(buffer, done);
    FsClose(file);
    return content;
}

std::string HostPath(const std::string& path)
{
#ifdef _WIN32
    return path;
#else
    std::string host = path;
    for (char& c : host)
        if (c == '\\') c = '/';
    return host;
#endif
}


int SymbolicLinkMake(const std::string& named, const std::string& path, bool relative)
{
#ifdef _WIN32
    (void)named, (void)path, (void)relative;
    return 0;
#else
    size_t cut = path.find_last_of('\\');
    if (cut != std::string::npos) FolderMake(path.substr(0, cut + 1));
    std::string to = HostPath(named);
    // Only the last name of the target is kept, so a relative link resolves only to something in
    // its own folder. Without a slash the search gives npos, which plus 1 is 0, and the whole text
    // stays.
    if (relative) to = to.substr(to.find_last_of('/') + 1);
    return symlink(to.c_str(), HostPath(path).c_str()) == 0;
#endif
}

#if defined(_WIN32) && defined(__i386__)
// Under Wine a Win32 program is a Linux process: the calls of 32-bit Linux, with the
// Unix names Wine gives the program's paths.
static long LinuxCall(long number, long a, long b, long c)
{
    long result;
    // The kernel returns a negative error number in eax instead of setting errno. The memory
    // clobber makes the compiler store the strings and buffers behind the pointers before the
    // call.
    __asm__ volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a), "c"(b), "d"(c) : "memory");
    return result;
}
// These numbers hold for 32-bit x86 only; 64-bit Linux numbers its calls differently.
static const long LinuxUnlink = 10, LinuxSymlink = 83, LinuxReadlink = 85;
static const long LinuxOpen = 5, LinuxWrite = 4, LinuxClose = 6, LinuxMkdir = 39, LinuxRenameCall = 38;

// The Unix name of a path: its folder's as Wine finds it, and its last name exactly as
// given, for Wine would take a name of another letter case that the folder holds.
static std::string UnixNameGet(const std::string& path)
{
    typedef char*(CDECL * NameGet)(const wchar_t*);
    // Looked up at run time because only Wine's kernel32 exports it. Elsewhere the pointer is null
    // and the empty result tells callers there is no Linux side.
    NameGet get = (NameGet)(void*)GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name");
    size_t cut = path.find_last_of('\\');
    wchar_t wide[MAX_PATH];
    if (!get || cut == std::string::npos ||
        !MultiByteToWideChar(CP_UTF8, 0, path.substr(0, cut + 1).c_str(), -1, wide, MAX_PATH))
        return std::string();
    char* name = get(wide);
    std::string folder = name ? name : "";
    // Wine allocates the name on the process heap and leaves it to the caller to free, after the
    // copy above.
    HeapFree(GetProcessHeap(), 0, name);
    if (folder.empty()) return folder;
    if (folder.back() != '/') folder += '/';
    return folder + path.substr(cut + 1);
}
#endif

// The text goes into the link unchanged, with no separators turned, and may name nothing.
int LinuxLinkMake(const std::string& text, const std::string& path)
{
    size_t cut = path.find_last_of('\\');
    if (cut != std::string::npos) FolderMake(path.substr(0, cut + 1));
#if defined(_WIN32) && defined(__i386__)
    std::string at = UnixNameGet(path);
    int made = !at.empty() && LinuxCall(LinuxSymlink, (long)text.c_str(), (long)at.c_str(), 0) == 0;
#elif defined(_WIN32)
    (void)text;
    int made = 0;
#else
    int made = symlink(text.c_str(), HostPath(path).c_str()) == 0;
#endif
    // Kept as the caller spelled it, so TreeDelete finds it only under a folder spelled the same
    // way.
    if (made) LinuxLinksMade.push_back(path);
    return made;
}

// The Unix name of the existing folder `base` followed by `relative`; empty where there
// is no Linux side.
static std::string LinuxNameBelow(const std::string& base, const std::string& relative)
{
#if defined(_WIN32) && defined(__i386__)
    std::string at = UnixNameGet(base);
    return at.empty() ? at : at + relative;
#elif defined(_WIN32)
    (void)base, (void)relative;
    return "";
#else
    // The two are joined without a separator, so the base must end in one. The relative part is
    // not translated: a backslash in it stays part of a Linux name.
    return HostPath(base) + relative;
#endif
}

int LinuxFileMake(const std::string& base, const std::string& relative, const std::string& content)
{
    std::string path = LinuxNameBelow(base, relative);
    if (path.empty()) return 0;
    // Makes every parent folder in turn, from the root down; those that exist fail harmlessly.
    for (size_t cut = path.find('/', 1); cut != std::string::npos; cut = path.find('/', cut + 1)) {
        std::string folder = path.substr(0, cut);
#if defined(_WIN32) && defined(__i386__)
        LinuxCall(LinuxMkdir, (long)folder.c_str(), 0777, 0);
#elif !defined(_WIN32)
        mkdir(folder.c_str(), 0777);
#endif
    }
#if defined(_WIN32) && defined(__i386__)
    long fd = LinuxCall(LinuxOpen, (long)path.c_str(), 01 | 0100 | 01000, 0666);
    if (fd < 0) return 0;
    long written = LinuxCall(LinuxWrite, fd, (long)content.data(), (long)content.size());
    LinuxCall(LinuxClose, fd, 0, 0);
    return written == (long)content.size();
#elif defined(_WIN32)
    (void)content;
    return 0;
#else
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    size_t written = fwrite(content.data(), 1, content.size(), f);
    // The close comes first because buffered data may reach the disk only then, and so that it
    // happens after a short write too.
    return fclose(f) == 0 && written == content.size();
#endif
}

int LinuxRename(const std::string& base, const std::string& from, const std::string& to)
{
    std::string a = LinuxNameBelow(base, from), b = LinuxNameBelow(base, to);
    if (a.empty() || b.empty()) return 0;
#if defined(_WIN32) && defined(__i386__)
    return LinuxCall(LinuxRenameCall, (long)a.c_str(), (long)b.c_str(), 0) == 0;
#elif defined(_WIN32)
    return 0;
#else
    return rename(a.c_str(), b.c_str()) == 0;
#endif
}

// readlink fails on anything but a link and does not follow it, so a link that names nothing still
// counts.
bool LinuxLinkIs(const std::string& path)
{
    char to[4096];
#if defined(_WIN32) && defined(__i386__)
    std::string at = UnixNameGet(path);
    return !at.empty() && LinuxCall(LinuxReadlink, (long)at.c_str(), (long)to, (long)sizeof to) > 0;
#elif defined(_WIN32)
    (void)path, (void)to;
    return false;
#else
    return readlink(HostPath(path).c_str(), to, sizeof to) > 0;
#endif
}

// Removes `path` when it is a Linux symbolic link itself; false for anything else.
static bool LinuxLinkRemove(const std::string& path)
{
    // Without this test the unlink would delete ordinary files as well. False lets TreeDelete go
    // on to its usual deletion.
    if (!LinuxLinkIs(path)) return false;
#if defined(_WIN32) && defined(__i386__)
    return LinuxCall(LinuxUnlink, (long)UnixNameGet(path).c_str(), 0, 0) == 0;
#elif defined(_WIN32)
    return false;
#else
    return unlink(HostPath(path).c_str()) == 0;
#endif
}

std::string SymbolicLinkRead(const std::string& path)
{
#ifdef _WIN32
    (void)path;
    return "";
#else
    char to[4096];
    ssize_t n = readlink(HostPath(path).c_str(), to, sizeof to);
    // readlink writes no terminating zero, so the length must come from its result.
    return n > 0 ? std::string(to, (size_t)n) : "";
#endif
}

// The value depends on the platform: just the read-only bit under Win32, the permission bits
// natively, where mode 0100644 gives 0644. A link natively reports its own mode, not its target's.
uint32_t ModeGet(const std::string& path)
{
#ifdef _WIN32
    uint32_t attributes = FsAttributesGet(path.c_str());
    return attributes == AttrInvalid ? AttrInvalid : attributes & AttrReadOnly;
#else
    struct stat st;
    return lstat(HostPath(path).c_str(), &st) == 0 ? (uint32_t)(st.st_mode & 07777) : AttrInvalid;
#endif
}

// Moves the last write time back from its present value, not from now, so repeated calls add up.
void FileAgeSet(const std::string& path, int seconds)
{
#ifdef _WIN32
    HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
    FILETIME written;
    bool ok = GetFileTime(h, nullptr, nullptr, &written);
    // A FILETIME counts units of 100 nanoseconds: 60 seconds take off 600000000.
    uint64_t at = (((uint64_t)written.dwHighDateTime << 32) | written.dwLowDateTime) - (uint64_t)seconds * 10000000u;
    written.dwLowDateTime = (DWORD)at;
    written.dwHighDateTime = (DWORD)(at >> 32);
    ok = ok && SetFileTime(h, nullptr, nullptr, &written);
    CloseHandle(h);
    if (!ok) throw std::runtime_error("cannot set the time of " + path);
#else
    struct stat st;
    std::string host = HostPath(path);
    if (stat(host.c_str(), &st) != 0) throw std::runtime_error("cannot read " + path);
    struct timespec times[2];
    // The access time stays as it is, and its seconds field is ignored.
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = st.st_mtim;
    times[1].tv_sec -= seconds;
    if (utimensat(AT_FDCWD, host.c_str(), times, 0) != 0) throw std::runtime_error("cannot set the time of " + path);
#endif
}

// The unit and the starting point differ by platform, so a value is fit only for comparing with
// others from here or for FileTimeSet.
uint64_t FileTimeGet(const std::string& path)
{
#ifdef _WIN32
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) throw std::runtime_error("cannot read " + path);
    return ((uint64_t)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime;
#else
    struct stat st;
    if (stat(HostPath(path).c_str(), &st) != 0) throw std::runtime_error("cannot read " + path);
    return (uint64_t)st.st_mtim.tv_sec * 1000000000u + (uint64_t)st.st_mtim.tv_nsec;
#endif
}

void FileTimeSet(const std::string& path, uint64_t written)
{
#ifdef _WIN32
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME at;
    at.dwLowDateTime = (DWORD)written;
    at.dwHighDateTime = (DWORD)(written >> 32);
    bool ok = h != INVALID_HANDLE_VALUE && SetFileTime(h, nullptr, nullptr, &at);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!ok) throw std::runtime_error("cannot set the time of " + path);
#else
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    // Splits the nanoseconds FileTimeGet joined: 2500000000 becomes 2 seconds and 500000000
    // nanoseconds.
    times[1].tv_sec = (time_t)(written / 1000000000u);
    times[1].tv_nsec = (long)(written % 1000000000u);
    if (utimensat(AT_FDCWD, HostPath(path).c_str(), times, 0) != 0) throw std::runtime_error("cannot set the time of " + path);
#endif
}
