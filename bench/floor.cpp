// tp_floor: the least one thread, or N threads, can do for a run over two trees,
// measured on the trees themselves. Per file: a directory read with a status call; per
// pair of equal size: an open, the reads and a close of each file; per byte: 4 MiB reads
// of both files and the comparison of both buffers. Folders are paired by a merge of
// their sorted names, with no lists kept beyond the folder at hand.
//
//   tp_floor [--threads N] SOURCE TARGET
//
// One thread walks the pair of roots depth first. With --threads N, N threads take pairs
// of folders from one shared queue: each lists and merges its pair, compares its pairs of
// files, and queues the pairs of subfolders it found. Its list_s and compare_s are then
// the sums over the threads.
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
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define ChunkBytes (4 * 1024 * 1024)

struct FloorEntry {
    std::string Name;
    int64_t Size;
    int Folder;
};

// What one walker did, and its own buffers. The one-thread walk has one; with threads,
// each thread has its own, summed once all have ended.
struct FloorCounts {
    int64_t EntriesStatted;
    int64_t FoldersListed;
    int64_t FilesListed[2];
    int64_t PairsCompared;
    int64_t PairsSame;
    int64_t BytesRead;
    int64_t Failures;
    double ListSeconds;
    double CompareSeconds;
    unsigned char* Buffers[2];
};

// The folder pairs not yet taken by a thread, and how many pairs are queued or being
// walked: the walk is over when that count is 0. Guarded by PendingLock; every thread
// takes and adds pairs, and waits on PendingSignal while the queue is empty.
struct FolderPair {
    std::string Source;
    std::string Target;
};
static std::mutex PendingLock;
static std::condition_variable PendingSignal;
static std::deque<FolderPair> PendingPairs;
static int64_t PendingCount;

static double ClockNow(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The entries of the open folder `fd`, each with a status call, sorted by name.
static void FolderRead(FloorCounts* c, int fd, int side, std::vector<FloorEntry>* entries)
{
    int copy = dup(fd);
    DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0) close(copy);
        ++c->Failures;
        return;
    }
    while (struct dirent* e = readdir(dir)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        struct stat st;
        ++c->EntriesStatted;
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ++c->Failures;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            entries->push_back({e->d_name, 0, 1});
        } else if (S_ISREG(st.st_mode)) {
            entries->push_back({e->d_name, (int64_t)st.st_size, 0});
            ++c->FilesListed[side];
        }
    }
    closedir(dir);
    std::sort(entries->begin(), entries->end(),
              [](const FloorEntry& a, const FloorEntry& b) { return a.Name < b.Name; });
}

static int ChunkRead(FloorCounts* c, int fd, unsigned char* buffer, int64_t count)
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
    c->BytesRead += total;
    return 1;
}

static void PairCompare(FloorCounts* c, int sourceFolder, int targetFolder, const char* name, int64_t size)
{
    ++c->PairsCompared;
    int a = openat(sourceFolder, name, O_RDONLY | O_CLOEXEC);
    int b = a >= 0 ? openat(targetFolder, name, O_RDONLY | O_CLOEXEC) : -1;
    int same = a >= 0 && b >= 0;
    for (int64_t left = size; same && left > 0;) {
        int64_t n = left < ChunkBytes ? left : ChunkBytes;
        left -= n;
        if (!ChunkRead(c, a, c->Buffers[0], n) || !ChunkRead(c, b, c->Buffers[1], n)) {
            ++c->Failures;
            same = 0;
        } else if (memcmp(c->Buffers[0], c->Buffers[1], (size_t)n) != 0) {
            same = 0;
        }
    }
    if (a < 0 || b < 0) ++c->Failures;
    if (same) ++c->PairsSame;
    if (a >= 0) close(a);
    if (b >= 0) close(b);
}

static void PairQueue(const std::string& source, const std::string& target)
{
    std::lock_guard<std::mutex> hold(PendingLock);
    PendingPairs.push_back({source, target});
    ++PendingCount;
    PendingSignal.notify_one();
}

// Compares the files of a pair of open folders that pair by name and size. Their pairs
// of subfolders are walked at once, or, when the folders' paths are given (the walk with
// threads), queued.
static void FolderPairCompare(FloorCounts* c, int sourceFolder, int targetFolder, const std::string* paths)
{
    c->FoldersListed += 2;
    std::vector<FloorEntry> entries[2];
    double start = ClockNow();
    FolderRead(c, sourceFolder, 0, &entries[0]);
    FolderRead(c, targetFolder, 1, &entries[1]);
    c->ListSeconds += ClockNow() - start;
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
        if (s.Folder && t.Folder && paths) {
            PairQueue(paths[0] + "/" + s.Name, paths[1] + "/" + t.Name);
        } else if (s.Folder && t.Folder) {
            int a = openat(sourceFolder, s.Name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int b = openat(targetFolder, t.Name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (a >= 0 && b >= 0) FolderPairCompare(c, a, b, nullptr);
            else ++c->Failures;
            if (a >= 0) close(a);
            if (b >= 0) close(b);
        } else if (!s.Folder && !t.Folder && s.Size == t.Size) {
            double at = ClockNow();
            PairCompare(c, sourceFolder, targetFolder, s.Name.c_str(), s.Size);
            c->CompareSeconds += ClockNow() - at;
        }
        ++i;
        ++j;
    }
}

// One thread of the walk with threads: takes pairs of folders until none is queued or
// being walked.
static void FloorThread(FloorCounts* c)
{
    for (;;) {
        FolderPair pair;
        {
            std::unique_lock<std::mutex> hold(PendingLock);
            PendingSignal.wait(hold, [] { return !PendingPairs.empty() || PendingCount == 0; });
            if (PendingPairs.empty()) return;
            pair = std::move(PendingPairs.front());
            PendingPairs.pop_front();
        }
        int a = open(pair.Source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int b = open(pair.Target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::string paths[2] = {pair.Source, pair.Target};
        if (a >= 0 && b >= 0) FolderPairCompare(c, a, b, paths);
        else ++c->Failures;
        if (a >= 0) close(a);
        if (b >= 0) close(b);
        std::lock_guard<std::mutex> hold(PendingLock);
        if (--PendingCount == 0) PendingSignal.notify_all();
    }
}

static int CountsStart(FloorCounts* c)
{
    *c = FloorCounts();
    c->Buffers[0] = (unsigned char*)aligned_alloc(4096, ChunkBytes);
    c->Buffers[1] = (unsigned char*)aligned_alloc(4096, ChunkBytes);
    return c->Buffers[0] && c->Buffers[1];
}

static void CountsAdd(FloorCounts* sum, const FloorCounts& c)
{
    sum->EntriesStatted += c.EntriesStatted;
    sum->FoldersListed += c.FoldersListed;
    sum->FilesListed[0] += c.FilesListed[0];
    sum->FilesListed[1] += c.FilesListed[1];
    sum->PairsCompared += c.PairsCompared;
    sum->PairsSame += c.PairsSame;
    sum->BytesRead += c.BytesRead;
    sum->Failures += c.Failures;
    sum->ListSeconds += c.ListSeconds;
    sum->CompareSeconds += c.CompareSeconds;
}

static void UsageExit(void)
{
    fprintf(stderr, "usage: tp_floor [--threads N] SOURCE TARGET\n");
    exit(2);
}

int main(int argc, char** argv)
{
    int threads = 0;
    int at = 1;
    if (at < argc && strcmp(argv[at], "--threads") == 0) {
        if (at + 1 >= argc) UsageExit();
        threads = atoi(argv[at + 1]);
        if (threads < 1) UsageExit();
        at += 2;
    }
    if (argc - at != 2) UsageExit();
    const char* roots[2] = {argv[at], argv[at + 1]};

    FloorCounts sum = FloorCounts();
    double start = ClockNow();
    if (threads == 0) {
        if (!CountsStart(&sum)) return 1;
        int a = open(roots[0], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int b = open(roots[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (a < 0 || b < 0) {
            fprintf(stderr, "tp_floor: cannot open %s\n", a < 0 ? roots[0] : roots[1]);
            return 1;
        }
        FolderPairCompare(&sum, a, b, nullptr);
        close(a);
        close(b);
    } else {
        std::vector<FloorCounts> counts((size_t)threads);
        for (FloorCounts& c : counts)
            if (!CountsStart(&c)) return 1;
        PairQueue(roots[0], roots[1]);
        std::vector<std::thread> walkers;
        for (FloorCounts& c : counts) walkers.emplace_back(FloorThread, &c);
        for (std::thread& w : walkers) w.join();
        for (const FloorCounts& c : counts) CountsAdd(&sum, c);
    }
    double wall = ClockNow() - start;
    printf("wall_s %.6f\n", wall);
    printf("threads %d\n", threads > 0 ? threads : 1);
    printf("list_s %.6f\n", sum.ListSeconds);
    printf("compare_s %.6f\n", sum.CompareSeconds);
    printf("entries_statted %lld\n", (long long)sum.EntriesStatted);
    printf("folders_listed %lld\n", (long long)sum.FoldersListed);
    printf("files_source %lld\n", (long long)sum.FilesListed[0]);
    printf("files_target %lld\n", (long long)sum.FilesListed[1]);
    printf("pairs_compared %lld\n", (long long)sum.PairsCompared);
    printf("identical %lld\n", (long long)sum.PairsSame);
    printf("bytes_read %lld\n", (long long)sum.BytesRead);
    printf("failures %lld\n", (long long)sum.Failures);
    return sum.Failures ? 1 : 0;
}
