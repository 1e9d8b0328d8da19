// tp_floor: the least one thread can do for a run over two trees, measured on the trees
// themselves. Per file: a directory read with a status call; per pair of equal size:
// an open, the reads and a close of each file; per byte: 4 MiB reads of both files and
// the comparison of both buffers. Folders are paired by a merge of their sorted names,
// with no lists kept beyond the folder at hand.
//
//   tp_floor SOURCE TARGET
#define _FILE_OFFSET_BITS 64
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#define ChunkBytes (4 * 1024 * 1024)

struct FloorEntry {
    std::string Name;
    int64_t Size;
    int Folder;
};

static int64_t EntriesStatted;
static int64_t FoldersListed;
static int64_t FilesListed[2];
static int64_t PairsCompared;
static int64_t PairsSame;
static int64_t BytesRead;
static int64_t Failures;
static double ListSeconds;
static double CompareSeconds;
static unsigned char* Buffers[2];

static double ClockNow(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The entries of the open folder `fd`, each with a status call, sorted by name.
static void FolderRead(int fd, int side, std::vector<FloorEntry>* entries)
{
    int copy = dup(fd);
    DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0) close(copy);
        ++Failures;
        return;
    }
    while (struct dirent* e = readdir(dir)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        struct stat st;
        ++EntriesStatted;
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ++Failures;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            entries->push_back({e->d_name, 0, 1});
        } else if (S_ISREG(st.st_mode)) {
            entries->push_back({e->d_name, (int64_t)st.st_size, 0});
            ++FilesListed[side];
        }
    }
    closedir(dir);
    std::sort(entries->begin(), entries->end(),
              [](const FloorEntry& a, const FloorEntry& b) { return a.Name < b.Name; });
}

static int ChunkRead(int fd, unsigned char* buffer, int64_t count)
{
    int64_t total = 0;
    while (total < count) {
        ssize_t n = read(fd, buffer + total, (size_t)(count - total));
        if (n < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        if (n == 0) return 0;
        total += n;
    }
    BytesRead += total;
    return 1;
}

static void PairCompare(int sourceFolder, int targetFolder, const char* name, int64_t size)
{
    ++PairsCompared;
    int a = openat(sourceFolder, name, O_RDONLY | O_CLOEXEC);
    int b = a >= 0 ? openat(targetFolder, name, O_RDONLY | O_CLOEXEC) : -1;
    int same = a >= 0 && b >= 0;
    for (int64_t left = size; same && left > 0;) {
        int64_t n = left < ChunkBytes ? left : ChunkBytes;
        left -= n;
        if (!ChunkRead(a, Buffers[0], n) || !ChunkRead(b, Buffers[1], n)) {
            ++Failures;
            same = 0;
        } else if (memcmp(Buffers[0], Buffers[1], (size_t)n) != 0) {
            same = 0;
        }
    }
    if (a < 0 || b < 0) ++Failures;
    if (same) ++PairsSame;
    if (a >= 0) close(a);
    if (b >= 0) close(b);
}

static void FolderPairCompare(int sourceFolder, int targetFolder)
{
    FoldersListed += 2;
    std::vector<FloorEntry> entries[2];
    double start = ClockNow();
    FolderRead(sourceFolder, 0, &entries[0]);
    FolderRead(targetFolder, 1, &entries[1]);
    ListSeconds += ClockNow() - start;
    size_t i = 0, j = 0;
    while (i < entries[0].size() && j < entries[1].size()) {
        const FloorEntry& s = entries[0][i];
        const FloorEntry& t = entries[1][j];
        int order = s.Name.compare(t.Name);
        if (order < 0) {
            ++i;
            continue;
        }
        if (order > 0) {
            ++j;
            continue;
        }
        if (s.Folder && t.Folder) {
            int a = openat(sourceFolder, s.Name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int b = openat(targetFolder, t.Name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (a >= 0 && b >= 0) FolderPairCompare(a, b);
            else ++Failures;
            if (a >= 0) close(a);
            if (b >= 0) close(b);
        } else if (!s.Folder && !t.Folder && s.Size == t.Size) {
            double at = ClockNow();
            PairCompare(sourceFolder, targetFolder, s.Name.c_str(), s.Size);
            CompareSeconds += ClockNow() - at;
        }
        ++i;
        ++j;
    }
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: tp_floor SOURCE TARGET\n");
        return 2;
    }
    Buffers[0] = (unsigned char*)aligned_alloc(4096, ChunkBytes);
    Buffers[1] = (unsigned char*)aligned_alloc(4096, ChunkBytes);
    if (!Buffers[0] || !Buffers[1]) return 1;
    double start = ClockNow();
    int a = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int b = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (a < 0 || b < 0) {
        fprintf(stderr, "tp_floor: cannot open %s\n", a < 0 ? argv[1] : argv[2]);
        return 1;
    }
    FolderPairCompare(a, b);
    close(a);
    close(b);
    double wall = ClockNow() - start;
    printf("wall_s %.6f\n", wall);
    printf("list_s %.6f\n", ListSeconds);
    printf("compare_s %.6f\n", CompareSeconds);
    printf("entries_statted %lld\n", (long long)EntriesStatted);
    printf("folders_listed %lld\n", (long long)FoldersListed);
    printf("files_source %lld\n", (long long)FilesListed[0]);
    printf("files_target %lld\n", (long long)FilesListed[1]);
    printf("pairs_compared %lld\n", (long long)PairsCompared);
    printf("identical %lld\n", (long long)PairsSame);
    printf("bytes_read %lld\n", (long long)BytesRead);
    printf("failures %lld\n", (long long)Failures);
    return Failures ? 1 : 0;
}
