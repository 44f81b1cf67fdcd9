#pragma once

// Forgets what the search learned: hash table, histories, nodes budget, the
// lead's memory of the last search, loaded tablebase files. Before a hash
// table exists, or while a search runs, it only marks the reset as pending
// for the next apply_pending_settings.
void reset_search_memory();
