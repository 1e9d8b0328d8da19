// The memory of the benchmark's own process, as the system counts it, at one moment.
#pragma once

#include <stdint.h>

struct MemoryFacts {
    int64_t Resident;      // bytes resident now (natively: the resident set; Win32: the working set)
    int64_t ResidentPeak;  // the most resident so far
    int64_t Heap;          // natively: bytes the allocator has handed out and not taken back;
                           // Win32: the private bytes committed (PagefileUsage), which under
                           // Wine are the process's resident anonymous memory
    int64_t HeapMapped;    // natively: of the heap, the large blocks mapped on their own; Win32: 0
};

// 1 with what the system says; 0 (and all zero) where it says nothing.
int MemoryFactsGet(MemoryFacts* facts);
