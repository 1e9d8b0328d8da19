// Memory facts from /proc/self/statm, getrusage and the allocator natively, and from
// GetProcessMemoryInfo in the Win32 build.
#include "memoryfacts.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <malloc.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

// Zeroing first means a failed read returns 0 with no stale numbers, and a field the platform
// doesn't fill stays 0.
int MemoryFactsGet(MemoryFacts* facts)
{
    *facts = MemoryFacts();
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters;
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    facts->Resident = (int64_t)counters.WorkingSetSize;
    facts->ResidentPeak = (int64_t)counters.PeakWorkingSetSize;
    facts->Heap = (int64_t)counters.PagefileUsage;
    return 1;
#else
    FILE* f = fopen("/proc/self/statm", "r");
    long size = 0, resident = 0;
    // The total size comes first in statm and is read only to reach the resident count behind it.
    int read = f && fscanf(f, "%ld %ld", &size, &resident) == 2;
    if (f) fclose(f);
    if (!read) return 0;
    // statm counts pages: 500 pages of 4096 bytes give 2048000.
    facts->Resident = (int64_t)resident * sysconf(_SC_PAGESIZE);
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB.
    facts->ResidentPeak = (int64_t)usage.ru_maxrss * 1024;
    struct mallinfo2 info = mallinfo2();
    // uordblks leaves out blocks mapped on their own, so hblkhd is added.
    facts->Heap = (int64_t)info.uordblks + (int64_t)info.hblkhd;
    facts->HeapMapped = (int64_t)info.hblkhd;
    return 1;
#endif
}
