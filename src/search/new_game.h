#pragma once

// Forgets what the search learned: hash table, histories, nodes budget, the
// lead's memory of the last search, loaded tablebase files. Before a hash
// table exists, or while a search runs, it does nothing and returns false.
bool reset_search_memory();
