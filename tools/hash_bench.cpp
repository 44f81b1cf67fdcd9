// Time to allocate and clear the transposition table with 1, 4 and all
// processors. Usage: hash_bench [MB ...]  (default 1024 8192)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "frontend/pending_settings.h"
#include "frontend/setting_reports.h"
#include "search/transposition_table.h"
#include "search/worker.h"

namespace {

double milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<unsigned long long> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {1024, 8192};
    const int all = static_cast<int>(std::thread::hardware_concurrency());

    create_worker_pool();
    // Two passes: the first also pays for memory the process never had
    // before (the kernel reclaims and zeroes it), the second reuses it.
    std::printf("%5s %8s %8s %16s %12s\n", "pass", "MB", "workers", "reserve+clear ms", "re-clear ms");
    for (unsigned long long mb : sizes) {
        for (int run = 0; run < 6; ++run) {
            const int pass = run / 3 + 1;
            const int workers = run % 3 == 0 ? 1 : run % 3 == 1 ? 4 : all;
            resize_worker_pool(workers);
            auto start = std::chrono::steady_clock::now();
            // Allocation plus the first, page-faulting clear; no memory ends the tool.
            report_hash_table(reserve_hash_table(mb), mb, false);
            const double reserve_ms = milliseconds_since(start);
            start = std::chrono::steady_clock::now();
            wipe_hash_table();  // clearing memory that is already mapped
            const double wipe_ms = milliseconds_since(start);
            release_hash_table();
            std::printf("%5d %8llu %8d %16.1f %12.1f\n", pass, mb, workers, reserve_ms, wipe_ms);
            std::fflush(stdout);
        }
    }
    destroy_worker_pool();
    return 0;
}
