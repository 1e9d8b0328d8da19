// tp_treegen: seeded benchmark trees. Each case is a folder CASE/ with a source/ and a
// target/ tree and, once complete, a stamp; a case whose stamp matches is left alone, an
// incomplete one is removed and made again. Free disk space is checked first.
//
//   tp_treegen [--scale N] ROOT CASE...
//
// Cases: many-small, large, disjoint-20k, disjoint-40k, mixed, million, the trees of
// the windows' growth under Wine (windows-7500, windows-15000, windows-30000), and the
// small trees of the display costs (display-empty, -titles, -sizes, -contents, -same).
// --scale N divides every count and size of all but the display trees by N, for trials
// on small trees.
#define _FILE_OFFSET_BITS 64
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>
#include <vector>

#define GeneratorVersion 1
#define KiB 1024LL
#define MiB (1024LL * 1024LL)
#define GiB (1024LL * MiB)
#define BlockSize 4096LL

// Pairs of a case: what the target file is against its source file.
enum PairKind {
    PairIdentical,
    PairSizeDiffers,
    PairContentDiffers,
    PairLastByteDiffers,
    PairUnpaired,  // the file exists on one side only, under a name the other never has
    PairSourceOnly // the file exists in the source alone
};

struct FilePlan {
    std::string Folder;  // relative, empty or ending with '/'
    int64_t Size;
    int64_t TargetSize;
    uint64_t Seed;
    int Kind;
    int Index;
};

struct CasePlan {
    const char* Name;
    std::vector<FilePlan> Files;
    std::vector<std::string> Folders;
    int LongNames;  // file names that make relative paths of about 60 bytes
};

// splitmix64: small, fast and fully determined by its seed.
static uint64_t RandomNext(uint64_t* state)
{
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

static int64_t RandomBelow(uint64_t* state, int64_t bound) { return (int64_t)(RandomNext(state) % (uint64_t)bound); }

// Folders top/sub: `tops` folders at the root, each with `subs` folders; the files go
// round-robin into the lower folders.
static void FoldersPlan(CasePlan* plan, int tops, int subs)
{
    char name[64];
    for (int t = 0; t < tops; ++t) {
        snprintf(name, sizeof name, "d%03d/", t);
        plan->Folders.push_back(name);
    }
    for (int t = 0; t < tops; ++t)
        for (int s = 0; s < subs; ++s) {
            snprintf(name, sizeof name, "d%03d/s%03d/", t, s);
            plan->Folders.push_back(name);
        }
}

// Files of `least` to `most` bytes.
static void SizedFilesPlan(CasePlan* plan, int count, int tops, int subs, uint64_t seed,
                           const std::vector<int>& kinds, int64_t least, int64_t most)
{
    FoldersPlan(plan, tops, subs);
    int leaves = tops * subs;
    uint64_t state = seed;
    for (int i = 0; i < count; ++i) {
        FilePlan f;
        f.Folder = plan->Folders[(size_t)(tops + i % leaves)];
        f.Size = least + RandomBelow(&state, most - least + 1);
        f.Kind = kinds.empty() ? PairIdentical : kinds[(size_t)i];
        f.TargetSize = f.Size;
        if (f.Kind == PairSizeDiffers) {
            int64_t other = least + RandomBelow(&state, most - least);
            f.TargetSize = other >= f.Size ? other + 1 : other;
        }
        f.Seed = RandomNext(&state);
        f.Index = i;
        plan->Files.push_back(f);
    }
}

// Files of 1 to 16 KiB.
static void SmallFilesPlan(CasePlan* plan, int count, int tops, int subs, uint64_t seed,
                           const std::vector<int>& kinds)
{
    SizedFilesPlan(plan, count, tops, subs, seed, kinds, 1 * KiB, 16 * KiB);
}

static int Scaled(int count, int scale) { return count / scale > 0 ? count / scale : 1; }

static int CasePlanMake(const char* name, int scale, CasePlan* plan)
{
    plan->Name = name;
    plan->LongNames = 0;
    if (strcmp(name, "many-small") == 0) {
        // 50,000 files of 1 to 16 KiB in 40 + 40 x 50 = 2,040 folders; the target is an
        // exact copy.
        SmallFilesPlan(plan, Scaled(50000, scale), 40, Scaled(50, scale), 0x5EED0001, {});
    } else if (strcmp(name, "large") == 0) {
        // 8 identical pairs of 256 MiB and 8 that differ only in their last byte.
        uint64_t state = 0x5EED0002;
        int64_t size = 256 * MiB / scale;
        for (int i = 0; i < 16; ++i) {
            FilePlan f;
            f.Size = f.TargetSize = size;
            f.Kind = i < 8 ? PairIdentical : PairLastByteDiffers;
            f.Seed = RandomNext(&state);
            f.Index = i;
            plan->Files.push_back(f);
        }
    } else if (strcmp(name, "disjoint-20k") == 0 || strcmp(name, "disjoint-40k") == 0) {
        // The same folders on both sides, 25 files in each lower folder, and no file
        // name of one side on the other.
        int count = name[9] == '2' ? 20000 : 40000;
        std::vector<int> kinds((size_t)Scaled(count, scale), PairUnpaired);
        SmallFilesPlan(plan, Scaled(count, scale), count / 1000, Scaled(40, scale), 0x5EED0003, kinds);
    } else if (strcmp(name, "mixed") == 0) {
        // 20,000 pairs: half differ in size, a quarter in content, a quarter identical,
        // in a seeded order.
        int count = Scaled(20000, scale);
        std::vector<int> kinds((size_t)count);
        for (int i = 0; i < count; ++i)
            kinds[(size_t)i] = i < count / 2 ? PairSizeDiffers : i < count * 3 / 4 ? PairContentDiffers : PairIdentical;
        uint64_t state = 0x5EED0004;
        for (int i = count - 1; i > 0; --i) {
            int j = (int)RandomBelow(&state, i + 1);
            int t = kinds[(size_t)i];
            kinds[(size_t)i] = kinds[(size_t)j];
            kinds[(size_t)j] = t;
        }
        SmallFilesPlan(plan, count, 20, Scaled(40, scale), 0x5EED0005, kinds);
    } else if (strcmp(name, "million") == 0) {
        // 1,000,000 identical pairs of 64 bytes to 2 KiB in 5 + 5 x 200 folders, 1,000
        // files in each lower folder, with relative paths of about 60 bytes.
        SizedFilesPlan(plan, Scaled(1000000, scale), 5, Scaled(200, scale), 0x5EED0007, {}, 64, 2 * KiB);
        plan->LongNames = 1;
    } else if (strcmp(name, "windows-7500") == 0 || strcmp(name, "windows-15000") == 0 ||
               strcmp(name, "windows-30000") == 0) {
        // Identical pairs of 1 to 16 KiB, 25 in each of the lower folders of 10 tops.
        int count = atoi(name + 8);
        SmallFilesPlan(plan, Scaled(count, scale), 10, Scaled(count / 250, scale), 0x5EED0008 + (uint64_t)count, {});
    } else if (strncmp(name, "display-", 8) == 0) {
        // Small trees for the cost of each display operation of a run through the real
        // windows: 300 files of 64 bytes in the root, paired as the name says.
        static const struct {
            const char* Name;
            int Kind;
            int Count;
        } shapes[] = {
            {"display-empty", PairSourceOnly, 0},        {"display-titles", PairSourceOnly, 300},
            {"display-sizes", PairSizeDiffers, 300},     {"display-contents", PairContentDiffers, 300},
            {"display-same", PairIdentical, 300},
        };
        int found = 0;
        for (const auto& shape : shapes) {
            if (strcmp(name, shape.Name) != 0) continue;
            found = 1;
            uint64_t state = 0x5EED0006;
            for (int i = 0; i < shape.Count; ++i) {
                FilePlan f;
                f.Size = 64;
                f.TargetSize = shape.Kind == PairSizeDiffers ? 65 : 64;
                f.Kind = shape.Kind;
                f.Seed = RandomNext(&state);
                f.Index = i;
                plan->Files.push_back(f);
            }
        }
        return found;
    } else {
        return 0;
    }
    return 1;
}

static std::string FileName(const FilePlan& f, int side, int large, int longNames)
{
    char name[80];
    if (longNames) snprintf(name, sizeof name, "m%07d_record_in_the_tree_of_a_million_pairs.dat", f.Index);
    else if (large) snprintf(name, sizeof name, "part%02d.bin", f.Index);
    else if (f.Kind == PairUnpaired) snprintf(name, sizeof name, "%c%06d.dat", side == 0 ? 'a' : 'b', f.Index);
    else snprintf(name, sizeof name, "f%06d.dat", f.Index);
    return f.Folder + name;
}

static int64_t BlocksOf(int64_t size) { return (size + BlockSize - 1) / BlockSize * BlockSize; }

static int64_t CaseBytes(const CasePlan& plan)
{
    int64_t total = 2 * (int64_t)(plan.Folders.size() + 1) * BlockSize;
    for (const FilePlan& f : plan.Files) total += BlocksOf(f.Size) + (f.Kind == PairSourceOnly ? 0 : BlocksOf(f.TargetSize));
    return total;
}

static std::string StampText(const CasePlan& plan, int scale)
{
    char text[256];
    snprintf(text, sizeof text, "tp_treegen %d case %s scale %d files %zu bytes %lld\n", GeneratorVersion,
             plan.Name, scale, plan.Files.size(), (long long)CaseBytes(plan));
    return text;
}

static int StampMatches(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return 0;
    char buffer[256] = {0};
    size_t n = fread(buffer, 1, sizeof buffer - 1, f);
    fclose(f);
    return text == std::string(buffer, n);
}

static int EntryRemove(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

static int TreeRemove(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    return nftw(path.c_str(), EntryRemove, 32, FTW_DEPTH | FTW_PHYS) == 0;
}

static int64_t TreeBytesSum;
static int EntryBytesAdd(const char*, const struct stat* st, int, struct FTW*)
{
    TreeBytesSum += (int64_t)st->st_blocks * 512;
    return 0;
}

// Disk taken by what an incomplete earlier attempt left behind, which is removed first.
static int64_t TreeBytes(const std::string& path)
{
    TreeBytesSum = 0;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return 0;
    nftw(path.c_str(), EntryBytesAdd, 32, FTW_PHYS);
    return TreeBytesSum;
}

static int FolderEnsure(const std::string& path)
{
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

// Content of a file: a stream of its seed, so that both sides of a pair can be written
// from one buffer.
static void ContentFill(uint64_t* state, unsigned char* buffer, int64_t count)
{
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t v = RandomNext(state);
        memcpy(buffer + i, &v, 8);
    }
    if (i < count) {
        uint64_t v = RandomNext(state);
        memcpy(buffer + i, &v, (size_t)(count - i));
    }
}

static int BytesWrite(int fd, const unsigned char* data, int64_t count)
{
    while (count > 0) {
        ssize_t n = write(fd, data, (size_t)(count > 64 * MiB ? 64 * MiB : count));
        if (n < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        data += n;
        count -= n;
    }
    return 1;
}

static int FileOpen(const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fprintf(stderr, "tp_treegen: cannot create %s: %s\n", path.c_str(), strerror(errno));
    return fd;
}

#define ChunkBytes (4 * MiB)

// Writes one pair (or, for an unpaired file, one file on each side under its own name).
static int PairWrite(const std::string& base, const FilePlan& f, int large, int longNames, unsigned char* buffer)
{
    std::string source = base + "source/" + FileName(f, 0, large, longNames);
    std::string target = base + "target/" + FileName(f, 1, large, longNames);
    int a = FileOpen(source);
    if (a < 0) return 0;
    if (f.Kind == PairSourceOnly) {
        uint64_t state = f.Seed;
        ContentFill(&state, buffer, f.Size);
        int ok = BytesWrite(a, buffer, f.Size);
        if (close(a) != 0) ok = 0;
        if (!ok) fprintf(stderr, "tp_treegen: cannot write %s: %s\n", source.c_str(), strerror(errno));
        return ok;
    }
    int b = FileOpen(target);
    if (b < 0) {
        close(a);
        return 0;
    }
    uint64_t state = f.Seed;
    int ok = 1;
    if (f.Kind == PairSizeDiffers || f.Kind == PairUnpaired) {
        // Two files of their own: the target from a stream of its own.
        ContentFill(&state, buffer, f.Size);
        ok = BytesWrite(a, buffer, f.Size);
        uint64_t other = f.Seed ^ 0xA5A5A5A5A5A5A5A5ull;
        ContentFill(&other, buffer, f.TargetSize);
        ok = ok && BytesWrite(b, buffer, f.TargetSize);
    } else {
        // Equal sizes: the same bytes, but for the one byte a differing pair changes.
        int64_t flip = -1;
        if (f.Kind == PairLastByteDiffers) flip = f.Size - 1;
        if (f.Kind == PairContentDiffers) {
            uint64_t where = f.Seed ^ 0x5A5A5A5A5A5A5A5Aull;
            flip = RandomBelow(&where, f.Size);
        }
        for (int64_t at = 0; ok && at < f.Size; at += ChunkBytes) {
            int64_t n = f.Size - at < ChunkBytes ? f.Size - at : ChunkBytes;
            ContentFill(&state, buffer, n);
            ok = BytesWrite(a, buffer, n);
            if (ok && flip >= at && flip < at + n) {
                buffer[flip - at] ^= 0x01;
                ok = BytesWrite(b, buffer, n);
                buffer[flip - at] ^= 0x01;
            } else if (ok) {
                ok = BytesWrite(b, buffer, n);
            }
        }
    }
    if (close(a) != 0) ok = 0;
    if (close(b) != 0) ok = 0;
    if (!ok) fprintf(stderr, "tp_treegen: cannot write %s or %s: %s\n", source.c_str(), target.c_str(), strerror(errno));
    return ok;
}

static int CaseGenerate(const std::string& root, const CasePlan& plan, int scale)
{
    std::string base = root + "/" + plan.Name + "/";
    std::string stamp = base + "complete";
    std::string text = StampText(plan, scale);
    if (StampMatches(stamp, text)) {
        printf("tp_treegen: %s is there\n", plan.Name);
        return 1;
    }
    if (!TreeRemove(base)) {
        fprintf(stderr, "tp_treegen: cannot remove the incomplete %s\n", base.c_str());
        return 0;
    }
    struct statvfs fs;
    if (statvfs(root.c_str(), &fs) != 0) {
        fprintf(stderr, "tp_treegen: cannot read the free space of %s\n", root.c_str());
        return 0;
    }
    int64_t need = CaseBytes(plan) + CaseBytes(plan) / 50;
    int64_t free = (int64_t)fs.f_bavail * (int64_t)fs.f_frsize;
    printf("tp_treegen: %s needs %.2f GiB of disk, %.2f GiB are free\n", plan.Name, (double)need / GiB,
           (double)free / GiB);
    if (need > free) {
        fprintf(stderr, "tp_treegen: not enough free space for %s under %s\n", plan.Name, root.c_str());
        return 0;
    }
    if (!FolderEnsure(base) || !FolderEnsure(base + "source") || !FolderEnsure(base + "target")) {
        fprintf(stderr, "tp_treegen: cannot create %s\n", base.c_str());
        return 0;
    }
    for (const std::string& folder : plan.Folders) {
        if (!FolderEnsure(base + "source/" + folder) || !FolderEnsure(base + "target/" + folder)) {
            fprintf(stderr, "tp_treegen: cannot create the folders of %s\n", base.c_str());
            return 0;
        }
    }
    int large = strcmp(plan.Name, "large") == 0;
    static unsigned char buffer[ChunkBytes];
    for (const FilePlan& f : plan.Files)
        if (!PairWrite(base, f, large, plan.LongNames, buffer)) return 0;
    // The trees are written back before they are timed, so that the benchmark does not
    // race the write-back of its own input.
    sync();
    FILE* s = fopen(stamp.c_str(), "wb");
    if (!s || fputs(text.c_str(), s) < 0 || fclose(s) != 0) {
        fprintf(stderr, "tp_treegen: cannot write %s\n", stamp.c_str());
        return 0;
    }
    printf("tp_treegen: %s made (%zu pairs)\n", plan.Name, plan.Files.size());
    return 1;
}

int main(int argc, char** argv)
{
    int scale = 1;
    int i = 1;
    if (i + 1 < argc && strcmp(argv[i], "--scale") == 0) {
        scale = atoi(argv[i + 1]);
        i += 2;
    }
    if (scale < 1 || i + 1 >= argc) {
        fprintf(stderr, "usage: tp_treegen [--scale N] ROOT CASE...\n"
                        "cases: many-small large disjoint-20k disjoint-40k mixed million windows-7500\n"
                        "       windows-15000 windows-30000 display-empty display-titles display-sizes\n"
                        "       display-contents display-same\n");
        return 2;
    }
    std::string root = argv[i++];
    if (!FolderEnsure(root)) {
        fprintf(stderr, "tp_treegen: cannot create %s\n", root.c_str());
        return 1;
    }
    std::vector<CasePlan> plans;
    for (; i < argc; ++i) {
        CasePlan plan;
        if (!CasePlanMake(argv[i], scale, &plan)) {
            fprintf(stderr, "tp_treegen: unknown case %s\n", argv[i]);
            return 2;
        }
        plans.push_back(plan);
    }
    // All that is missing must fit before anything is written.
    int64_t need = 0;
    for (const CasePlan& plan : plans) {
        std::string base = root + "/" + plan.Name + "/";
        if (StampMatches(base + "complete", StampText(plan, scale))) continue;
        need += CaseBytes(plan) + CaseBytes(plan) / 50 - TreeBytes(base);
    }
    if (need > 0) {
        struct statvfs fs;
        if (statvfs(root.c_str(), &fs) != 0) {
            fprintf(stderr, "tp_treegen: cannot read the free space of %s\n", root.c_str());
            return 1;
        }
        int64_t free = (int64_t)fs.f_bavail * (int64_t)fs.f_frsize;
        printf("tp_treegen: the missing trees need %.2f GiB of disk under %s; %.2f GiB are free\n",
               (double)need / GiB, root.c_str(), (double)free / GiB);
        if (need > free) {
            fprintf(stderr, "tp_treegen: not enough free disk space; free %.2f GiB more and run again\n",
                    (double)(need - free) / GiB);
            return 1;
        }
    }
    for (const CasePlan& plan : plans)
        if (!CaseGenerate(root, plan, scale)) return 1;
    return 0;
}
