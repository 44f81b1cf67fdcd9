/*
 * Obtains zeroed memory straight from mmap, from reserved huge pages if asked for and otherwise
 * from ordinary pages. enable_large_pages has to succeed first, because the page size it stores in
 * large_page_minimum switches the huge-page path on.
 */
#include "system/memory.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mman.h>

std::uint64_t large_page_minimum = 0;

namespace {

// First unsigned number in a small text file, 0 when unreadable.
std::uint64_t read_number_file(const char* path) {
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return 0;
    unsigned long long value = 0;
    if (std::fscanf(file, "%llu", &value) != 1) value = 0;
    std::fclose(file);
    return value;
}

// The default huge-page size from /proc/meminfo ("Hugepagesize: 2048 kB").
std::uint64_t default_huge_page_size() {
    std::FILE* file = std::fopen("/proc/meminfo", "r");
    if (file == nullptr) return 0;
    char line[256];
    std::uint64_t size = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        unsigned long long kilobytes = 0;
        if (std::sscanf(line, "Hugepagesize: %llu kB", &kilobytes) == 1) {
            size = kilobytes * 1024;
            break;
        }
    }
    std::fclose(file);
    return size;
}

constexpr std::uint64_t TRANSPARENT_HUGE_PAGE = 2 * 1024 * 1024;

}  // namespace

bool enable_large_pages() {
    std::uint64_t page = default_huge_page_size();
    // The rounding in memory_alloc works with a bit mask, which is correct only for a power of
    // two.
    if (page == 0 || (page & (page - 1)) != 0) return false;
    std::uint64_t reserved = read_number_file("/proc/sys/vm/nr_hugepages");
    // A zero may also mean an unreadable file, so the count kept per page size is tried next.
    if (reserved == 0) {
        const std::string path =
            "/sys/kernel/mm/hugepages/hugepages-" + std::to_string(page / 1024) + "kB/nr_hugepages";
        reserved = read_number_file(path.c_str());
    }
    if (reserved == 0) return false;
    large_page_minimum = page;
    return true;
}

void* memory_alloc(std::uint64_t size, bool large_pages, MemoryAllocation* allocation) {
    allocation->base = nullptr;
    allocation->size = 0;
    if (size == 0) return nullptr;
    void* base = MAP_FAILED;
    if (large_pages && large_page_minimum != 0) {
        // With 2 MiB pages, 3000000 bytes become 4194304.
        size = (size + large_page_minimum - 1) & ~(large_page_minimum - 1);
        // Can fail even though pages were reserved, for example when too few are still free.
        base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_HUGETLB, -1, 0);
    } else {
        base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // Ask for transparent huge pages; a refusal changes nothing.
        if (base != MAP_FAILED && size >= TRANSPARENT_HUGE_PAGE) ::madvise(base, size, MADV_HUGEPAGE);
    }
    if (base == MAP_FAILED) return nullptr;
    allocation->base = base;
    // Keeps the rounded size, since munmap needs whole huge pages for such a region.
    allocation->size = size;
    return base;
}

void memory_free(MemoryAllocation* allocation) {
    // A failed or zero-sized memory_alloc leaves base null, so its record can be passed here too.
    if (allocation->base != nullptr && allocation->size != 0) ::munmap(allocation->base, allocation->size);
}
