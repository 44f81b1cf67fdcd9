#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// NUMA topology of the machine, read once at start-up from the kernel's
// sysfs tree (node directories with their CPU lists, per-CPU core ids).
// Nodes without processors are left out: no worker can run there.
struct NumaTopology {
    std::uint8_t available = 0;            // 1 when more than one node was found
    int node_count = 0;
    std::vector<std::uint32_t> node_numbers;    // kernel node number per slot
    std::vector<std::vector<int>> node_cpus;    // logical CPUs per slot
    std::vector<int> cores_per_node;            // physical cores per slot
};

extern NumaTopology numa_topology;

// Reads the topology below /sys/devices/system. With fewer than two nodes
// NUMA is unavailable, and the NUMA flags of the requested and the applied
// settings, passed here, are switched off.
void discover_numa_nodes(std::uint8_t& requested_numa, std::uint8_t& applied_numa);
// Same, below another root (a directory laid out like /sys/devices/system:
// node/nodeN/cpulist and cpu/cpuN/topology/{core_id,physical_package_id}).
void discover_numa_nodes_at(const char* root, std::uint8_t& requested_numa, std::uint8_t& applied_numa);
void numa_release();

// What a NUMA option text did.
enum NumaOptionResult { NUMA_OPTION_OFF, NUMA_OPTION_ON, NUMA_OPTION_INVALID };

// Change callback of the NUMA option: "off", "on" or "all" (exact case) set
// the requested NUMA flag; anything else leaves it unchanged.
NumaOptionResult numa_apply_option(const char* text, std::uint8_t& requested_numa);

// Node slot that worker `index` belongs to: the first node's cores are
// filled first, then the next node's; beyond the core total the workers
// are dealt out over the nodes again.
int numa_node_for_worker(int index);
// Where the calling thread was bound: the node slot, and the system's error
// number when it refused the binding (0 when it was bound).
struct NumaBinding {
    int slot;
    int error_code;
};

// Binds the calling thread to the node of worker `index`.
NumaBinding numa_bind_thread(int index);

// Zero-filled read/write memory whose pages are first touched by the
// calling thread, so the kernel places them on that thread's node.
void* numa_alloc_local(std::size_t size);
void numa_free_local(void* pointer, std::size_t size);
