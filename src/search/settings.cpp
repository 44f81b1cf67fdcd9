#include "search/settings.h"

#include <mutex>

namespace {

// Written by the command loop while workers may read: a few reads per
// iteration, never inside the tree.
std::mutex settings_mutex;
SearchSettings current_settings;

}  // namespace

void set_search_settings(const SearchSettings& settings) {
    std::lock_guard<std::mutex> guard(settings_mutex);
    current_settings = settings;
}

SearchSettings search_settings() {
    std::lock_guard<std::mutex> guard(settings_mutex);
    return current_settings;
}
