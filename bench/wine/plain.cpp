// tp_plain: a plain single-threaded Win32 program that does what a report-only run does
// for its pairs, and no more: lists both trees (FindFirstFileW, FindNextFileW), pairs
// files by name folder by folder, and for each pair of equal size opens both files
// (CreateFileW), reads them (ReadFile), compares the bytes and closes them. It shows
// nothing and keeps no list beyond the folder at hand: the yardstick for a run through
// the real windows under Wine.
//
//   tp_plain SOURCE TARGET
//
// SOURCE and TARGET are folders ending with a backslash. Prints "name value" lines:
// wall_s, files_source, files_target, pairs_compared, identical, failures.
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <string>
#include <vector>

#define ChunkBytes (1024 * 1024)

struct PlainEntry {
    std::wstring Name;
    uint64_t Size;
    int Folder;
};

static int64_t FilesListed[2];
static int64_t PairsCompared;
static int64_t PairsSame;
static int64_t Failures;
static unsigned char* Buffers[2];

static double SecondsNow(void)
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return (double)count.QuadPart / (double)frequency.QuadPart;
}

// The entries of `folder` (ending with a backslash), sorted by name without case, as
// Windows pairs names.
static void FolderRead(const std::wstring& folder, int side, std::vector<PlainEntry>* entries)
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        ++Failures;
        return;
    }
    do {
        if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0) continue;
        int isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        uint64_t size = ((uint64_t)found.nFileSizeHigh << 32) | found.nFileSizeLow;
        entries->push_back({found.cFileName, isFolder ? 0 : size, isFolder});
        if (!isFolder) ++FilesListed[side];
    } while (FindNextFileW(find, &found));
    FindClose(find);
    std::sort(entries->begin(), entries->end(),
              [](const PlainEntry& a, const PlainEntry& b) { return _wcsicmp(a.Name.c_str(), b.Name.c_str()) < 0; });
}

static int ChunkRead(HANDLE file, unsigned char* buffer, DWORD count)
{
    DWORD total = 0;
    while (total < count) {
        DWORD done = 0;
        if (!ReadFile(file, buffer + total, count - total, &done, nullptr) || done == 0) return 0;
        total += done;
    }
    return 1;
}

static void PairCompare(const std::wstring& source, const std::wstring& target, uint64_t size)
{
    ++PairsCompared;
    HANDLE a = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE b = a != INVALID_HANDLE_VALUE
                   ? CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)
                   : INVALID_HANDLE_VALUE;
    int same = a != INVALID_HANDLE_VALUE && b != INVALID_HANDLE_VALUE;
    if (!same) ++Failures;
    for (uint64_t left = size; same && left > 0;) {
        DWORD n = left < ChunkBytes ? (DWORD)left : ChunkBytes;
        left -= n;
        if (!ChunkRead(a, Buffers[0], n) || !ChunkRead(b, Buffers[1], n)) {
            ++Failures;
            same = 0;
        } else if (memcmp(Buffers[0], Buffers[1], n) != 0) {
            same = 0;
        }
    }
    if (same) ++PairsSame;
    if (a != INVALID_HANDLE_VALUE) CloseHandle(a);
    if (b != INVALID_HANDLE_VALUE) CloseHandle(b);
}

// Both folders end with a backslash; their pairs of subfolders are walked in name order.
static void FolderPairCompare(const std::wstring& source, const std::wstring& target)
{
    std::vector<PlainEntry> entries[2];
    FolderRead(source, 0, &entries[0]);
    FolderRead(target, 1, &entries[1]);
    size_t i = 0, j = 0;
    while (i < entries[0].size() && j < entries[1].size()) {
        const PlainEntry& s = entries[0][i];
        const PlainEntry& t = entries[1][j];
        int order = _wcsicmp(s.Name.c_str(), t.Name.c_str());
        if (order < 0) {
            ++i;
            continue;
        }
        if (order > 0) {
            ++j;
            continue;
        }
        if (s.Folder && t.Folder) FolderPairCompare(source + s.Name + L"\\", target + t.Name + L"\\");
        else if (!s.Folder && !t.Folder && s.Size == t.Size) PairCompare(source + s.Name, target + t.Name, s.Size);
        ++i;
        ++j;
    }
}

static std::wstring WideMake(const char* text)
{
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(n > 0 ? (size_t)n : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], n);
    wide.resize(wcslen(wide.c_str()));
    if (wide.empty() || wide.back() != L'\\') wide += L"\\";
    return wide;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: tp_plain SOURCE TARGET\n");
        return 2;
    }
    Buffers[0] = new unsigned char[ChunkBytes];
    Buffers[1] = new unsigned char[ChunkBytes];
    double start = SecondsNow();
    FolderPairCompare(WideMake(argv[1]), WideMake(argv[2]));
    double end = SecondsNow();
    printf("wall_s %.6f\n", end - start);
    printf("files_source %lld\n", (long long)FilesListed[0]);
    printf("files_target %lld\n", (long long)FilesListed[1]);
    printf("pairs_compared %lld\n", (long long)PairsCompared);
    printf("identical %lld\n", (long long)PairsSame);
    printf("failures %lld\n", (long long)Failures);
    return Failures ? 1 : 0;
}
