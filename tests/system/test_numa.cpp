/*
 * Checks NUMA discovery, the dealing of workers to nodes and the binding of threads against
 * made-up sysfs trees, so the expected nodes do not depend on the machine. A test writes node and
 * CPU files through FakeSysfs, runs discover_numa_nodes_at on that root, then reads the global
 * numa_topology or asks for a worker's node. Topology, settings and worker pool are shared by the
 * whole process: the fixture cleans up the first two after each test, and the worker test empties
 * the pool itself. Where a binding must succeed, real processor numbers are used, and the test
 * skips if too few are usable.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

#include "frontend/pending_settings.h"
#include "frontend/setting_reports.h"
#include "search/worker.h"
#include "support/scratch_dir.h"
#include "system/numa.h"

namespace {

namespace fs = std::filesystem;

// A fake /sys/devices/system tree written by the test into a folder of its
// own (check made() first: without the folder nothing is written).
class FakeSysfs {
public:
    bool made() const { return dir_.made(); }

    // A node with the given CPU list text and, for each CPU, its core id.
    void add_node(int number, const std::string& cpulist) {
        write(root_ + "/node/node" + std::to_string(number) + "/cpulist", cpulist + "\n");
    }
    void add_cpu(int cpu, int package, int core) {
        const std::string base = root_ + "/cpu/cpu" + std::to_string(cpu) + "/topology/";
        write(base + "core_id", std::to_string(core) + "\n");
        write(base + "physical_package_id", std::to_string(package) + "\n");
    }
    // Node with `cores` cores of `threads` hardware threads each, CPUs numbered from first_cpu.
    void add_node_with_cores(int number, int first_cpu, int cores, int threads, int package) {
        // Hardware threads of one core lie `cores` CPUs apart. With first_cpu 16, 8 cores and 2
        // threads the list is "16-31" and the core ids run from 8 to 15 twice, so CPUs 16 and 24
        // share core 8. Dividing first_cpu by threads keeps core ids distinct between nodes of the
        // same shape.
        const int cpus = cores * threads;
        add_node(number, std::to_string(first_cpu) + "-" + std::to_string(first_cpu + cpus - 1));
        for (int i = 0; i < cpus; ++i) add_cpu(first_cpu + i, package, first_cpu / threads + i % cores);
    }
    // The pointer is good only while this FakeSysfs lives; the files go with it.
    const char* root() const { return root_.c_str(); }

private:
    void write(const std::string& path, const std::string& text) const {
        if (!made()) return;
        // Each file sits in a directory of its own, so the parents are made on demand. The
        // temporary stream is closed at the end of its statement, which puts the text on disk
        // before discovery reads it.
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    }
    // Must stay declared before root_, which binds to the path inside it during construction.
    const korvel_test::ScratchDir dir_{"sysfs"};
    const std::string& root_ = dir_.path();
};

// Up to `count` processors this thread may run on, lowest first.
std::vector<int> usable_cpus(std::size_t count) {
    cpu_set_t allowed;
    std::vector<int> cpus;
    // A failed query gives an empty list, which the callers treat as too few processors and skip.
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return cpus;
    // The numbers may have gaps, since the process can be confined to some processors; tests must
    // use the returned values, not 0 to count - 1.
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < count; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    return cpus;
}

class Numa : public ::testing::Test {
protected:
    void TearDown() override {
        // Discovery and the tests change globals, so without this a topology or a setting of 1
        // would leak into the next test.
        numa_release();
        requested_settings = PendingSettings{};
        applied_settings = PendingSettings{};
    }
};

TEST_F(Numa, TwoNodesOfEightCores) {
    FakeSysfs sysfs;
    ASSERT_TRUE(sysfs.made());
    sysfs.add_node_with_cores(0, 0, 8, 2, 0);
    sysfs.add_node_with_cores(1, 16, 8, 2, 1);
    discover_numa_nodes_at(sysfs.root(), requested_settings.numa, applied_settings.numa);
    ASSERT_EQ(numa_topology.available, 1);
    ASSERT_EQ(numa_topology.node_count, 2);
    EXPECT_EQ(numa_topology.cores_per_node, (std::vector<int>{8, 8}));
    EXPECT_EQ(numa_topology.node_cpus[1].size(), 16u);
    // Workers fill the cores of node 0, then those of node 1; the second hardware threads do not
    // count as room. Workers 16 and 17 come after all 16 cores are taken and go to the nodes in
    // turn.
    const int expected_slot[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1};
    for (int worker = 0; worker < 18; ++worker)
        EXPECT_EQ(numa_node_for_worker(worker), expected_slot[worker]) << "worker " << worker;
}

TEST_F(Numa, UnevenNodesDealOutTheRest) {
    FakeSysfs sysfs;
    ASSERT_TRUE(sysfs.made());
    sysfs.add_node_with_cores(0, 0, 6, 1, 0);
    sysfs.add_node_with_cores(1, 6, 2, 1, 0);
    discover_numa_nodes_at(sysfs.root(), requested_settings.numa, applied_settings.numa);
    ASSERT_EQ(numa_topology.node_count, 2);
    // Six and two cores: workers 0 to 5 fill slot 0, and 6 and 7 fill slot 1. From worker 8 on the
    // nodes take one worker each in turn, whatever their size.
    EXPECT_EQ(numa_node_for_worker(5), 0);
    EXPECT_EQ(numa_node_for_worker(6), 1);
    EXPECT_EQ(numa_node_for_worker(7), 1);
    EXPECT_EQ(numa_node_for_worker(8), 0);
    EXPECT_EQ(numa_node_for_worker(9), 1);
}

TEST_F(Numa, ThreeNodesWithSparseNumbersAndACpulessNode) {
    FakeSysfs sysfs;
    ASSERT_TRUE(sysfs.made());
    sysfs.add_node(0, "0-1,4");
    sysfs.add_node(2, "2-3");
    sysfs.add_node(3, "");  // memory only: no worker can run there
    sysfs.add_node(5, "5,6");
    // Node 0 thus has three CPUs but two cores, which tells counting cores from counting CPUs.
    for (int cpu = 0; cpu < 7; ++cpu) sysfs.add_cpu(cpu, 0, cpu == 4 ? 0 : cpu);  // cpu 4 shares core 0
    discover_numa_nodes_at(sysfs.root(), requested_settings.numa, applied_settings.numa);
    ASSERT_EQ(numa_topology.node_count, 3);
    EXPECT_EQ(numa_topology.node_numbers, (std::vector<std::uint32_t>{0, 2, 5}));
    EXPECT_EQ(numa_topology.cores_per_node, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(numa_topology.node_cpus[0], (std::vector<int>{0, 1, 4}));
    // The result is a slot in the discovered list, not the system's node number: slot 2 is node 5.
    // Two cores in each of three slots take workers 0 to 5, then 6, 7 and 8 go to slots 0, 1 and
    // 2.
    EXPECT_EQ(numa_node_for_worker(4), 2);
    EXPECT_EQ(numa_node_for_worker(6), 0);
    EXPECT_EQ(numa_node_for_worker(8), 2);
}

TEST_F(Numa, CpusWithoutTopologyFilesCountAsCores) {
    FakeSysfs sysfs;
    ASSERT_TRUE(sysfs.made());
    sysfs.add_node(0, "0-3");
    sysfs.add_node(1, "4-7");
    discover_numa_nodes_at(sysfs.root(), requested_settings.numa, applied_settings.numa);
    // With no core ids to group by, each of the four CPUs of a node counts as a core.
    EXPECT_EQ(numa_topology.cores_per_node, (std::vector<int>{4, 4}));
}

TEST_F(Numa, OneNodeOrNoneIsUnavailableAndTurnsNumaOff) {
    FakeSysfs one;
    ASSERT_TRUE(one.made());
    one.add_node_with_cores(0, 0, 4, 2, 0);
    // Both settings start at 1 so that discovery switching them off can be seen.
    requested_settings.numa = 1;
    applied_settings.numa = 1;
    discover_numa_nodes_at(one.root(), requested_settings.numa, applied_settings.numa);
    EXPECT_EQ(numa_topology.available, 0);
    EXPECT_EQ(requested_settings.numa, 0);
    EXPECT_EQ(applied_settings.numa, 0);

    // A missing tree also replaces the earlier result, and each worker asked for then falls back
    // to slot 0.
    discover_numa_nodes_at("/nonexistent/korvel/sysfs", requested_settings.numa, applied_settings.numa);
    EXPECT_EQ(numa_topology.available, 0);
    EXPECT_EQ(numa_topology.node_count, 0);
    EXPECT_EQ(numa_node_for_worker(3), 0);
}

TEST_F(Numa, OptionTextsAreExact) {
    struct Case {
        const char* text;
        const char* output;
        int numa_after;  // starting from 1 for "off", from 0 otherwise
        int start;
    } cases[] = {
        {"off", "info string NUMA disabled.\n", 0, 1},
        {"on", "info string NUMA enabled.\n", 1, 0},
        {"all", "info string NUMA enabled.\n", 1, 0},
        {"On", "info string Invalid argument.\n", 0, 0},
        {"OFF", "info string Invalid argument.\n", 1, 1},
        {"", "info string Invalid argument.\n", 1, 1},
    };
    for (const Case& c : cases) {
        // The start value is the one a wrong result would change: "On" starts at 0 and must not
        // switch NUMA on, "OFF" starts at 1 and must not switch it off. Accepted words start from
        // the opposite of their result.
        requested_settings.numa = static_cast<std::uint8_t>(c.start);
        testing::internal::CaptureStdout();
        report_numa_option(numa_apply_option(c.text, requested_settings.numa));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.text;
        EXPECT_EQ(requested_settings.numa, c.numa_after) << c.text;
    }
}

TEST_F(Numa, BindingSetsTheThreadAffinityToTheNodeCpus) {
    const std::vector<int> cpus = usable_cpus(4);
    if (cpus.size() < 4) GTEST_SKIP() << "needs four usable processors";

    FakeSysfs sysfs;
    ASSERT_TRUE(sysfs.made());
    sysfs.add_node(0, std::to_string(cpus[0]) + "," + std::to_string(cpus[1]));
    sysfs.add_node(1, std::to_string(cpus[2]) + "," + std::to_string(cpus[3]));
    discover_numa_nodes_at(sysfs.root(), requested_settings.numa, applied_settings.numa);

    // Starts at -1 so that a binding that was never filled in fails the checks below.
    NumaBinding binding{-1, -1};
    cpu_set_t bound;
    // The binding is made on a thread of its own, because it would otherwise narrow the affinity
    // of the test thread and of what it starts later. No core ids were written, so each node has
    // two cores and worker 2 is the first one on slot 1.
    std::thread worker([&] {
        binding = numa_bind_thread(2);
        sched_getaffinity(0, sizeof bound, &bound);
    });
    // Joining comes before the checks, as the thread writes both binding and bound.
    worker.join();
    EXPECT_EQ(binding.slot, 1);
    EXPECT_EQ(binding.error_code, 0);
    // A count of two together with both members below proves that the set is exactly node 1's.
    EXPECT_EQ(CPU_COUNT(&bound), 2);
    EXPECT_TRUE(CPU_ISSET(cpus[2], &bound));
    EXPECT_TRUE(CPU_ISSET(cpus[3], &bound));
}

TEST_F(Numa, RefusedBindingIsReportedAndIgnored) {
    FakeSysfs sysfs;
    ASSERT_TRUE(sysfs.made());
    sysfs.add_node(0, "60000");
    sysfs.add_node(1, "60001");
    discover_numa_nodes_at(sysfs.root(), requested_settings.numa, applied_settings.numa);
    // error_code starts at 0 here, so a non-zero value can only come from the refused call. The
    // slot is still reported.
    NumaBinding binding{-1, 0};
    std::thread worker([&] { binding = numa_bind_thread(1); });
    worker.join();
    EXPECT_EQ(binding.slot, 1);
    EXPECT_NE(binding.error_code, 0);
}

// Workers started with NUMA binding say where each one went, on standard
// output, in the order they start; a refused binding adds the system's error
// number and the worker runs all the same.
TEST_F(Numa, StartingWorkersReportsEachBinding) {
    const std::vector<int> cpus = usable_cpus(2);
    if (cpus.size() < 2) GTEST_SKIP() << "needs two usable processors";
    struct Case {
        const char* cpulists[2];
        const char* output;
    } cases[] = {
        {{"", ""},
         "info string Binding thread 0 to node 0.\ninfo string Binding thread 1 to node 0.\n"
         "info string Binding thread 2 to node 1.\n"},
        {{"60000", "60001"},
         "info string Binding thread 0 to node 0.\ninfo string error code = 22\n"
         "info string Binding thread 1 to node 1.\ninfo string error code = 22\n"
         "info string Binding thread 2 to node 0.\ninfo string error code = 22\n"},
    };
    for (const Case& c : cases) {
        // The pool outlives a single test, so it is created only if still empty. It is then
        // emptied, so that no worker is running while the topology is replaced.
        if (worker_pool.count == 0) create_worker_pool();
        resize_worker_pool(0);
        FakeSysfs sysfs;
        // A case without lists of its own gets real processors: two for node 0 and one for node 1,
        // hence workers 0 and 1 on node 0 and worker 2 on node 1. Sharing cpus[0] lets two usable
        // processors suffice. In the other case each node has one core, so worker 2 wraps round to
        // node 0, and 22 is Linux's EINVAL.
        const std::string first = c.cpulists[0][0] ? c.cpulists[0] : std::to_string(cpus[0]) + "," + std::to_string(cpus[1]);
        const std::string second = c.cpulists[1][0] ? c.cpulists[1] : std::to_string(cpus[0]);
        sysfs.add_node(0, first);
        sysfs.add_node(1, second);
        discover_numa_nodes_at(sysfs.root(), requested_settings.numa, applied_settings.numa);
        testing::internal::CaptureStdout();
        resize_worker_pool(3, true);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << first;
        EXPECT_EQ(worker_pool.count, 3);
        // Ends the workers before the tree goes and before TearDown releases the NUMA state.
        resize_worker_pool(0);
    }
}

TEST_F(Numa, LocalMemoryIsZeroedAndWritable) {
    // The odd 123 bytes make the size no multiple of a page, so the write to the last byte tests
    // the partly used page at the end. The loop samples one byte in every 4096.
    const std::size_t size = (3u << 20) + 123;
    auto* memory = static_cast<unsigned char*>(numa_alloc_local(size));
    ASSERT_NE(memory, nullptr);
    for (std::size_t i = 0; i < size; i += 4096) EXPECT_EQ(memory[i], 0);
    memory[size - 1] = 7;
    numa_free_local(memory, size);
}

}  // namespace
