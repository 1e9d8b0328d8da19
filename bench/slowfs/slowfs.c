/* slowfs: a device that sleeps. A FUSE file system that shows a backing folder as it is,
 * except that the first read of every file whose path holds SLOWFS_MATCH sleeps
 * SLOWFS_MS milliseconds before it is answered: a disk spinning up, a share that has
 * gone away for a while. Every other call is answered at once, on a thread of its own
 * (the multi-threaded loop), so that only the caller of the sleeping read waits.
 *
 *   SLOWFS_BACK=/backing SLOWFS_MATCH=slow SLOWFS_MS=20000 slowfs MOUNTPOINT [-f] [-o ...]
 *
 * Used by bench/cancel-latency to hold a read of the real program under Wine. */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

static const char* Back;
static const char* Match;
static int SleepMs;

/* The paths whose first read has slept: each sleeps once. */
struct Slept {
    struct Slept* Next;
    char Path[];
};
static struct Slept* SleptPaths;
static pthread_mutex_t SleptGuard = PTHREAD_MUTEX_INITIALIZER;

static int BackPath(char* out, size_t size, const char* path)
{
    int n = snprintf(out, size, "%s%s", Back, path);
    return n > 0 && (size_t)n < size;
}

#define WITH_BACK(p)                               \
    char p##Back[PATH_MAX];                        \
    if (!BackPath(p##Back, sizeof p##Back, p)) return -ENAMETOOLONG

/* Whether this read is the first of a file that sleeps; marks it slept. */
static int SleepDue(const char* path)
{
    if (!Match[0] || !strstr(path, Match)) return 0;
    pthread_mutex_lock(&SleptGuard);
    for (struct Slept* s = SleptPaths; s; s = s->Next) {
        if (strcmp(s->Path, path) == 0) {
            pthread_mutex_unlock(&SleptGuard);
            return 0;
        }
    }
    struct Slept* s = malloc(sizeof *s + strlen(path) + 1);
    if (s) {
        strcpy(s->Path, path);
        s->Next = SleptPaths;
        SleptPaths = s;
    }
    pthread_mutex_unlock(&SleptGuard);
    return s != NULL;
}

static int FsGetattr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    if (fi) return fstat((int)fi->fh, st) == 0 ? 0 : -errno;
    WITH_BACK(path);
    return lstat(pathBack, st) == 0 ? 0 : -errno;
}

static int FsAccess(const char* path, int mask)
{
    WITH_BACK(path);
    return access(pathBack, mask) == 0 ? 0 : -errno;
}

static int FsReadlink(const char* path, char* buffer, size_t size)
{
    WITH_BACK(path);
    ssize_t n = readlink(pathBack, buffer, size - 1);
    if (n < 0) return -errno;
    buffer[n] = 0;
    return 0;
}

static int FsReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                     enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)fi;
    (void)flags;
    WITH_BACK(path);
    DIR* d = opendir(pathBack);
    if (!d) return -errno;
    struct dirent* e;
    while ((e = readdir(d)) != NULL) {
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_ino = e->d_ino;
        st.st_mode = (mode_t)DTTOIF(e->d_type);
        if (fill(buffer, e->d_name, &st, 0, 0)) break;
    }
    closedir(d);
    return 0;
}

static int FsMkdir(const char* path, mode_t mode)
{
    WITH_BACK(path);
    return mkdir(pathBack, mode) == 0 ? 0 : -errno;
}

static int FsUnlink(const char* path)
{
    WITH_BACK(path);
    return unlink(pathBack) == 0 ? 0 : -errno;
}

static int FsRmdir(const char* path)
{
    WITH_BACK(path);
    return rmdir(pathBack) == 0 ? 0 : -errno;
}

static int FsRename(const char* from, const char* to, unsigned int flags)
{
    if (flags) return -EINVAL;
    WITH_BACK(from);
    WITH_BACK(to);
    return rename(fromBack, toBack) == 0 ? 0 : -errno;
}

static int FsChmod(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    if (fi) return fchmod((int)fi->fh, mode) == 0 ? 0 : -errno;
    WITH_BACK(path);
    return chmod(pathBack, mode) == 0 ? 0 : -errno;
}

static int FsTruncate(const char* path, off_t size, struct fuse_file_info* fi)
{
    if (fi) return ftruncate((int)fi->fh, size) == 0 ? 0 : -errno;
    WITH_BACK(path);
    return truncate(pathBack, size) == 0 ? 0 : -errno;
}

static int FsUtimens(const char* path, const struct timespec tv[2], struct fuse_file_info* fi)
{
    if (fi) return futimens((int)fi->fh, tv) == 0 ? 0 : -errno;
    WITH_BACK(path);
    return utimensat(AT_FDCWD, pathBack, tv, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

static int FsCreate(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    WITH_BACK(path);
    int fd = open(pathBack, fi->flags, mode);
    if (fd < 0) return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int FsOpen(const char* path, struct fuse_file_info* fi)
{
    WITH_BACK(path);
    int fd = open(pathBack, fi->flags);
    if (fd < 0) return -errno;
    fi->fh = (uint64_t)fd;
    /* Every read comes to the file system, none from the kernel's cache. */
    fi->direct_io = 1;
    return 0;
}

static int FsRead(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* fi)
{
    if (SleepDue(path)) {
        struct timespec t = {SleepMs / 1000, (long)(SleepMs % 1000) * 1000000L};
        while (nanosleep(&t, &t) != 0 && errno == EINTR) {
        }
    }
    ssize_t n = pread((int)fi->fh, buffer, size, offset);
    return n < 0 ? -errno : (int)n;
}

static int FsWrite(const char* path, const char* buffer, size_t size, off_t offset, struct fuse_file_info* fi)
{
    (void)path;
    ssize_t n = pwrite((int)fi->fh, buffer, size, offset);
    return n < 0 ? -errno : (int)n;
}

static int FsStatfs(const char* path, struct statvfs* st)
{
    WITH_BACK(path);
    return statvfs(pathBack, st) == 0 ? 0 : -errno;
}

static int FsRelease(const char* path, struct fuse_file_info* fi)
{
    (void)path;
    close((int)fi->fh);
    return 0;
}

static int FsFsync(const char* path, int dataOnly, struct fuse_file_info* fi)
{
    (void)path;
    return (dataOnly ? fdatasync((int)fi->fh) : fsync((int)fi->fh)) == 0 ? 0 : -errno;
}

static void* FsInit(struct fuse_conn_info* conn, struct fuse_config* cfg)
{
    (void)conn;
    cfg->use_ino = 1;
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    return NULL;
}

static const struct fuse_operations Operations = {
    .init = FsInit,
    .getattr = FsGetattr,
    .access = FsAccess,
    .readlink = FsReadlink,
    .readdir = FsReaddir,
    .mkdir = FsMkdir,
    .unlink = FsUnlink,
    .rmdir = FsRmdir,
    .rename = FsRename,
    .chmod = FsChmod,
    .truncate = FsTruncate,
    .utimens = FsUtimens,
    .create = FsCreate,
    .open = FsOpen,
    .read = FsRead,
    .write = FsWrite,
    .statfs = FsStatfs,
    .release = FsRelease,
    .fsync = FsFsync,
};

int main(int argc, char* argv[])
{
    Back = getenv("SLOWFS_BACK");
    Match = getenv("SLOWFS_MATCH");
    const char* ms = getenv("SLOWFS_MS");
    if (!Back || !Back[0]) {
        fprintf(stderr, "slowfs: SLOWFS_BACK names no backing folder\n");
        return 2;
    }
    if (!Match) Match = "";
    SleepMs = ms ? atoi(ms) : 20000;
    umask(0);
    return fuse_main(argc, argv, &Operations, NULL);
}
