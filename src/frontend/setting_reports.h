// The replies that say what a setting did: the NUMA option, the pages of the
// hash table, the network file and the tablebase scan. The lower layers
// return what happened; these write it. A failure after which the engine
// cannot go on ends it here with exit code 1.
#pragma once

#include <cstdint>

#include "evaluation/network/network.h"
#include "search/transposition_table.h"
#include "system/numa.h"
#include "tablebases/tb_registry.h"

void report_numa_option(NumaOptionResult result);
// The table of mb megabytes, asked for on large pages or not: which pages it
// got, or the end of the engine.
void report_hash_table(HashTableStatus status, std::uint64_t mb, bool large_pages);
// The network file at path: nothing when it was loaded, otherwise why not,
// naming the default network default_path, and the end of the engine.
void report_network_load(NetworkLoadStatus status, const char* path, const char* default_path);
// The incomplete files and the counts of a scan; nothing for an empty path.
void report_tablebase_scan(const TbScanResult& scan);

// SyzygyPath: the tables of the directories in text, and the scan's report.
void set_tablebase_path(const char* text);
