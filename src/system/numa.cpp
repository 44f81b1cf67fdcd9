/*
 * Reads the machine's NUMA layout from sysfs into numa_topology, then uses it to place workers and
 * their memory. The vectors in numa_topology run in parallel and are indexed by slot, not by
 * kernel node number. Discovery has to come before numa_bind_thread, and a thread should be bound
 * before it calls numa_alloc_local, because pages land where they are first written.
 */
#include "system/numa.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sched.h>
#include <set>
#include <string>
#include <sys/mman.h>
#include <utility>

NumaTopology numa_topology;

namespace {

// Whole content of a small text file, empty when it cannot be read.
std::string read_small_file(const std::string& path) {
    std::string text;
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    return text;
}

// "0-3,8,10-11\n" -> 0 1 2 3 8 10 11. Malformed pieces are skipped.
std::vector<int> parse_cpu_list(const std::string& text) {
    std::vector<int> cpus;
    const char* p = text.c_str();
    while (*p != 0) {
        char* end;
        long first = std::strtol(p, &end, 10);
        // No number starts here, so one character is skipped; this guarantees progress on
        // malformed text.
        if (end == p) { ++p; continue; }
        long last = first;
        p = end;
        if (*p == '-') {
            last = std::strtol(p + 1, &end, 10);
            // A dash with no number after it counts as a single CPU: "4-" gives just 4.
            if (end == p + 1) last = first;
            p = end;
        }
        // Drops negative and reversed ranges such as "5-3", and the upper bound keeps a corrupt
        // file from filling memory.
        if (first >= 0 && last >= first && last < 65536)
            for (long c = first; c <= last; ++c) cpus.push_back(static_cast<int>(c));
        while (*p == ',' || *p == '\n' || *p == ' ') ++p;
    }
    return cpus;
}

// Node numbers named by the node<N> entries of a directory, ascending.
std::vector<std::uint32_t> list_nodes(const std::string& directory) {
    std::vector<std::uint32_t> numbers;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return numbers;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, "node", 4) != 0 || name[4] < '0' || name[4] > '9') continue;
        char* end;
        unsigned long n = std::strtoul(name + 4, &end, 10);
        // The name must end right after the digits, so an entry like "node1x" is ignored.
        if (*end == 0 && n < 1u << 20) numbers.push_back(static_cast<std::uint32_t>(n));
    }
    closedir(dir);
    // readdir promises no order; sorting makes the slot numbers follow the node numbers.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Physical cores among `cpus`: distinct (package, core id) pairs; a CPU
// without topology files counts as a core of its own.
int count_cores(const std::string& root, const std::vector<int>& cpus) {
    std::set<std::pair<long, long>> cores;
    int unknown = 0;
    for (int cpu : cpus) {
        const std::string base = root + "/cpu/cpu" + std::to_string(cpu) + "/topology/";
        const std::string core = read_small_file(base + "core_id");
        if (core.empty()) { ++unknown; continue; }
        const std::string package = read_small_file(base + "physical_package_id");
        // Hyper-threads of one core give the same pair and count once. The package is part of the
        // key because core ids may repeat in another package.
        cores.insert({std::atol(package.c_str()), std::atol(core.c_str())});
    }
    return static_cast<int>(cores.size()) + unknown;
}

}  // namespace

void discover_numa_nodes_at(const char* root, std::uint8_t& requested_numa, std::uint8_t& applied_numa) {
    numa_topology = NumaTopology{};
    numa_topology.available = 1;
    const std::string base(root);
    for (std::uint32_t number : list_nodes(base + "/node")) {
        std::vector<int> cpus = parse_cpu_list(
            read_small_file(base + "/node/node" + std::to_string(number) + "/cpulist"));
        // A node skipped here takes no slot: if node 1 has no CPUs, nodes 0 and 2 become slots 0
        // and 1.
        if (cpus.empty()) continue;
        numa_topology.cores_per_node.push_back(count_cores(base, cpus));
        numa_topology.node_numbers.push_back(number);
        numa_topology.node_cpus.push_back(std::move(cpus));
        ++numa_topology.node_count;
    }
    // Only the flags are switched off. The data of a single node stays, so the lookup and binding
    // functions still work with it.
    if (numa_topology.node_count <= 1) {
        numa_topology.available = 0;
        requested_numa = 0;
        applied_numa = 0;
    }
}

void discover_numa_nodes(std::uint8_t& requested_numa, std::uint8_t& applied_numa) {
    discover_numa_nodes_at("/sys/devices/system", requested_numa, applied_numa);
}

// Afterwards node_count is 0, so numa_node_for_worker answers 0 and numa_bind_thread changes
// nothing.
void numa_release() { numa_topology = NumaTopology{}; }

NumaOptionResult numa_apply_option(const char* text, std::uint8_t& requested_numa) {
    if (std::strcmp(text, "off") == 0) {
        requested_numa = 0;
        return NUMA_OPTION_OFF;
    }
    if (std::strcmp(text, "on") == 0 || std::strcmp(text, "all") == 0) {
        requested_numa = 1;
        return NUMA_OPTION_ON;
    }
    return NUMA_OPTION_INVALID;
}

int numa_node_for_worker(int index) {
    if (numa_topology.node_count <= 0) return 0;
    // With two nodes of 8 cores, worker 10 passes the first node with rest 2 and lands in slot 1.
    // Worker 17 passes both with rest 1, and 1 % 2 gives slot 1.
    int rest = index;
    for (int slot = 0; slot < numa_topology.node_count; ++slot) {
        if (numa_topology.cores_per_node[slot] > rest) return slot;
        rest -= numa_topology.cores_per_node[slot];
    }
    return rest % numa_topology.node_count;
}

NumaBinding numa_bind_thread(int index) {
    NumaBinding binding{numa_node_for_worker(index), 0};
    const int slot = binding.slot;
    // False when no nodes are known, so the thread keeps its affinity and error_code stays 0.
    if (slot < numa_topology.node_count) {
        const std::vector<int>& cpus = numa_topology.node_cpus[slot];
        const int highest = *std::max_element(cpus.begin(), cpus.end());
        // Sized by the highest CPU number, because a plain cpu_set_t has a fixed capacity that
        // large machines can exceed.
        cpu_set_t* set = CPU_ALLOC(highest + 1);
        const std::size_t set_size = CPU_ALLOC_SIZE(highest + 1);
        CPU_ZERO_S(set_size, set);
        for (int cpu : cpus) CPU_SET_S(cpu, set_size, set);
        // Process id 0 means the calling thread, so this has to run on the worker's own thread.
        if (sched_setaffinity(0, set_size, set) != 0) binding.error_code = errno;
        CPU_FREE(set);
    }
    return binding;
}

void* numa_alloc_local(std::size_t size) {
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, while callers test for null.
    if (memory == MAP_FAILED) return nullptr;
    // Writing every page now places it on the node of the calling thread.
    std::memset(memory, 0, size);
    return memory;
}

// size must be the one given to numa_alloc_local, as munmap works by length.
void numa_free_local(void* pointer, std::size_t size) {
    if (pointer != nullptr) munmap(pointer, size);
}
