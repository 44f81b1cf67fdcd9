// Bulk memory for the transposition table and the network weights, with
// optional large pages.
#pragma once

#include <cstdint>

// Size in bytes of one reserved huge page; 0 until enable_large_pages has
// found huge pages reserved on this system.
extern std::uint64_t large_page_minimum;

// Called once at start-up. True when the system has huge pages reserved
// (so large-page allocations can succeed); fills large_page_minimum then.
// When it returns false the LargePages option is not offered.
bool enable_large_pages();

// Owner record of one committed region. The length is kept because the
// region must be released with its exact size.
struct MemoryAllocation {
    void* base;
    std::uint64_t size;
};

// Commits size bytes of zeroed read/write memory; with large_pages (and huge
// pages available) the size is rounded up to a multiple of
// large_page_minimum and taken from the reserved huge pages. Stores the
// result in allocation->base and returns it; null on failure, with no
// fallback (callers retry without large pages themselves).
void* memory_alloc(std::uint64_t size, bool large_pages, MemoryAllocation* allocation);

// Releases the whole region of allocation; does not clear base.
void memory_free(MemoryAllocation* allocation);
