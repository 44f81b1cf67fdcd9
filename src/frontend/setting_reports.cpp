/*
 * Turns status values from the lower layers into text, replies on stdout under the output lock and
 * failure messages mostly on stderr. Where the engine cannot go on, the report calls fatal_exit
 * itself, so its caller has no error to handle. set_tablebase_path also starts work: it hands the
 * result of tb_set_path straight to the scan report.
 */
#include "frontend/setting_reports.h"

#include <cstdio>

#include "system/fatal.h"
#include "system/output.h"
#include "tablebases/tb_report.h"

namespace {

// default_path is appended to this as it stands, so the closing slash is needed.
constexpr const char* NETWORK_DOWNLOAD_ADDRESS = "https://nets.talvik.invalid/api/nn/";

}  // namespace

void report_numa_option(NumaOptionResult result) {
    lock_output();
    if (result == NUMA_OPTION_OFF)
        std::printf("info string NUMA disabled.\n");
    else if (result == NUMA_OPTION_ON)
        std::printf("info string NUMA enabled.\n");
    else
        std::printf("info string Invalid argument.\n");
    std::fflush(stdout);
    unlock_output();
}

// Normal pages obtained without a refusal print nothing. A failed table asked for on large pages
// gets two messages: the refusal on stdout, then the failure on stderr.
void report_hash_table(HashTableStatus status, std::uint64_t mb, bool large_pages) {
    // A table that found no memory at all was refused large pages first.
    const bool refused = status == HASH_TABLE_LARGE_PAGES_REFUSED || (status == HASH_TABLE_FAILED && large_pages);
    if (status == HASH_TABLE_LARGE_PAGES || refused) {
        lock_output();
        if (refused)
            std::printf("info string Unable to allocate large pages for the transposition table.\n");
        else
            std::printf("info string Transposition table allocated using large pages.\n");
        std::fflush(stdout);
        unlock_output();
    }
    if (status == HASH_TABLE_FAILED) {
        std::fprintf(stderr, "Failed to allocate %lluMB for transposition table.\n", static_cast<unsigned long long>(mb));
        fatal_exit();
    }
}

void report_network_load(NetworkLoadStatus status, const char* path, const char* default_path) {
    if (status == NETWORK_LOADED) return;
    lock_output();
    if (status == NETWORK_NO_MEMORY)
        std::printf("Could not allocate enough memory.\n");
    else
        // The last line has no line end: the engine ends right after it.
        std::printf(
            "info string ERROR: The network file %s was not loaded successfully.\n"
            "info string ERROR: The default net can be downloaded from:\n"
            "info string ERROR: %s%s\n"
            "info string ERROR: The network must be of flipped HalfKP 256x2-32-32-1 architecture.",
            path, NETWORK_DOWNLOAD_ADDRESS, default_path);
    // The lock is still held here, so no other locked output can follow the message before the
    // engine ends.
    fatal_exit();
}

void report_tablebase_scan(const TbScanResult& scan) {
    if (!scan.scanned) return;
    // Checked before the counts are printed, so a scan that ran out of memory is not reported as a
    // result.
    if (scan.out_of_memory) {
        std::fprintf(stderr, "Out of memory.\n");
        fatal_exit();
    }
    lock_output();
    for (const std::string& file : scan.incomplete) {
        std::fprintf(stderr, "Incomplete tablebase file %s\n", file.c_str());
        std::printf("info string Incomplete tablebase file %s\n", file.c_str());
    }
    std::printf("info string Found %d WDL, %d DTM and %d DTZ tablebase files.\n", scan.wdl, scan.dtm, scan.dtz);
    std::fflush(stdout);
    unlock_output();
}

void set_tablebase_path(const char* text) { report_tablebase_scan(tb_set_path(text)); }

void report_table_not_mapped(const char* name, const char* extension) {
    std::fprintf(stderr, "Could not map %s%s into memory.\n", name, extension);
}

// Unlike the fatal cases above, this returns to its caller.
void report_corrupted_table() {
    std::fprintf(stderr, "Corrupted table.\n");
    std::fflush(stderr);
}
