#pragma once
#include <cstdint>

#include "system/memory.h"

// Shared hash table of search results. Every worker reads and writes the
// entries at the same time without locks; fields torn between two writes
// are expected and every entry is treated as a hint. All field accesses go
// through hash_load / hash_store (relaxed atomics, plain moves on x86).

constexpr std::uint8_t BOUND_NONE = 0;
constexpr std::uint8_t BOUND_UPPER = 1;
constexpr std::uint8_t BOUND_LOWER = 2;
constexpr std::uint8_t BOUND_EXACT = 3;

constexpr int HASH_VALUE_NONE = 32002;  // no score stored
constexpr int HASH_MATE_BOUND = 31508;  // scores beyond this are relative to the node
constexpr int HASH_TB_WIN = 31753;
constexpr int HASH_MATE = 32000;

struct HashEntry {
    std::uint16_t key16;      // low 16 bits of the table key
    std::uint8_t depth8;      // depth + 7; 0 = empty
    std::uint8_t gen_bound8;  // bits 0-1 bound, bit 2 PV, bits 3-7 generation
    std::uint16_t move16;
    std::int16_t value16;
    std::int16_t eval16;
};

struct HashCluster {
    HashEntry entry[3];
    char padding[2];
};

static_assert(sizeof(HashEntry) == 10, "hash entry layout");
static_assert(sizeof(HashCluster) == 32, "hash cluster layout");

struct TranspositionTable {
    std::uint64_t cluster_count;
    HashCluster* clusters;
    MemoryAllocation allocation;
    std::uint8_t generation;  // low three bits always 0
};

extern TranspositionTable transposition_table;

template <typename T>
inline T hash_load(const T& field) {
    return __atomic_load_n(&field, __ATOMIC_RELAXED);
}
template <typename T, typename V>
inline void hash_store(T& field, V value) {
    __atomic_store_n(&field, static_cast<T>(value), __ATOMIC_RELAXED);
}

// Where a new table was placed.
enum HashTableStatus {
    HASH_TABLE_ORDINARY_PAGES,    // large pages were not asked for
    HASH_TABLE_LARGE_PAGES,
    HASH_TABLE_LARGE_PAGES_REFUSED,  // asked for, not granted: ordinary pages instead
    HASH_TABLE_FAILED,            // no memory at all: there is no table
};

// A new, cleared table of mb megabytes, on large pages first when asked;
// release_hash_table frees it.
HashTableStatus reserve_hash_table(std::uint64_t mb, bool large_pages = false);
void release_hash_table();
// The table replaced by a new, cleared one.
HashTableStatus resize_hash_table(std::uint64_t mb, bool large_pages);
void wipe_hash_table();
void wipe_hash_slice(int index);

// Byte range [begin, end) of the table that worker `index` of `workers` clears.
void hash_slice_bounds(std::uint64_t table_bytes, int workers, int index, std::uint64_t* begin,
                       std::uint64_t* end);

inline HashCluster* hash_cluster_of(std::uint64_t key) {
    const unsigned __int128 product =
        static_cast<unsigned __int128>(key) * transposition_table.cluster_count;
    return transposition_table.clusters + static_cast<std::uint64_t>(product >> 64);
}

inline void prefetch_hash_cluster(std::uint64_t key) {
    __builtin_prefetch(hash_cluster_of(key));
}

// Advances the generation by one search (the lead, before the workers start).
inline void advance_hash_generation() {
    hash_store(transposition_table.generation,
               static_cast<std::uint8_t>(hash_load(transposition_table.generation) + 8));
}

inline HashEntry* lookup_hash_cluster(std::uint64_t key, std::uint8_t* found) {
    HashEntry* const entries = hash_cluster_of(key)->entry;
    const std::uint16_t k16 = static_cast<std::uint16_t>(key);
    const std::uint8_t generation = hash_load(transposition_table.generation);
    for (int i = 0; i < 3; ++i) {
        HashEntry* e = &entries[i];
        const std::uint8_t depth8 = hash_load(e->depth8);
        if (hash_load(e->key16) == k16 || depth8 == 0) {
            hash_store(e->gen_bound8, static_cast<std::uint8_t>((hash_load(e->gen_bound8) & 7) | generation));
            *found = depth8 != 0;
            return e;
        }
    }
    HashEntry* victim = &entries[0];
    int victim_worth = hash_load(victim->depth8) - ((263 + generation - hash_load(victim->gen_bound8)) & 0xF8);
    for (int i = 1; i < 3; ++i) {
        HashEntry* e = &entries[i];
        const int worth = hash_load(e->depth8) - ((263 + generation - hash_load(e->gen_bound8)) & 0xF8);
        if (worth < victim_worth) {
            victim = e;
            victim_worth = worth;
        }
    }
    *found = 0;
    return victim;
}

inline int score_to_hash_value(int score, int ply) {
    if (score >= HASH_MATE_BOUND) return score + ply;
    if (score <= -HASH_MATE_BOUND) return score - ply;
    return score;
}

inline int hash_value_to_score(int value, int ply, int fifty_move_counter) {
    if (value == HASH_VALUE_NONE) return value;
    if (value >= HASH_MATE_BOUND) {
        if (value > HASH_TB_WIN && HASH_MATE - value > 99 - fifty_move_counter) return HASH_TB_WIN;
        return value - ply;
    }
    if (value <= -HASH_MATE_BOUND) {
        if (value < -HASH_TB_WIN && value + HASH_MATE > 99 - fifty_move_counter) return -HASH_TB_WIN;
        return value + ply;
    }
    return value;
}

// Writes a result into the entry that lookup_hash_cluster returned for the
// same key; `ply` converts mate and tablebase scores to node-relative form.
inline void store_hash_entry(HashEntry* e, std::uint64_t key, int value, int pv, int bound, int depth,
                             std::uint32_t move, int eval, int ply) {
    const std::uint16_t k16 = static_cast<std::uint16_t>(key);
    const std::uint16_t stored_key = hash_load(e->key16);
    if (move != 0)
        hash_store(e->move16, static_cast<std::uint16_t>(move));
    else if (stored_key != k16)
        hash_store(e->move16, 0);
    if (stored_key == k16 && depth + 6 < hash_load(e->depth8) - 4 && bound != BOUND_EXACT) return;
    hash_store(e->key16, k16);
    hash_store(e->depth8, static_cast<std::uint8_t>(depth + 7));
    hash_store(e->value16, static_cast<std::int16_t>(value == HASH_VALUE_NONE ? value : score_to_hash_value(value, ply)));
    hash_store(e->eval16, static_cast<std::int16_t>(eval));
    hash_store(e->gen_bound8, static_cast<std::uint8_t>(hash_load(transposition_table.generation) | pv * 4 | bound));
}

// Permille of a 999-entry sample written in the current generation.
int hash_fill_permille();
