/*
 * Turns two texts, a build's compiler options and the processor's flag list, into bit masks over
 * one table of extensions and subtracts one from the other. The bits left over are the missing
 * extensions, which are turned back into names only for output. An unknown build or option adds no
 * bit and so looks the same as nothing missing, which is why callers ask known_build() and
 * unknown_options() before they trust an empty result. Nothing changes after start-up, and the
 * processor's flags are passed in by the caller.
 */
#include "gate/processor_levels.h"

#include <sstream>

namespace korvel_gate {

namespace {

// Every extension a build's compiler options may enable, in the order the
// lists name them.
struct Extension {
    const char* option;  // the compiler's
    const char* flag;    // as /proc/cpuinfo lists it
    const char* name;    // as readers know it
};

// An entry's index is its bit number in the masks, so AVX2 at index 4 is bit value 16. The masks
// are unsigned, which leaves room for 32 entries. The AVX-512 F, BW and VL entries stand together
// so that extension_text() can fold them.
const Extension EXTENSIONS[] = {
    {"-mavx512f", "avx512f", "AVX-512 F"},   {"-mavx512bw", "avx512bw", "AVX-512 BW"},
    {"-mavx512vl", "avx512vl", "AVX-512 VL"}, {"-mavx512vnni", "avx512_vnni", "VNNI"},
    {"-mavx2", "avx2", "AVX2"},               {"-mbmi2", "bmi2", "BMI2"},
    {"-mpopcnt", "popcnt", "POPCNT"},         {"-msse4.1", "sse4_1", "SSE4.1"},
};

// The extension options each build is compiled with (KORVEL_FLAGS_<build> of
// the build files): the build needs exactly the extensions they enable.
struct Level {
    const char* build;
    const char* options;
};

const Level LEVELS[] = {
    {"vnni", KORVEL_OPTIONS_vnni},
    {"avx512", KORVEL_OPTIONS_avx512},
    {"avx2", KORVEL_OPTIONS_avx2},
    {"sse41", KORVEL_OPTIONS_sse41},
};

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

const Level* level_of(const std::string& build) {
    for (const Level& level : LEVELS)
        if (build == level.build) return &level;
    return nullptr;
}

// Whole words are compared, so "avx" does not count as "avx2". The flags "popcnt sse4_1" set bits
// 6 and 7, giving 64 + 128 = 192. Words outside the table are passed over.
unsigned extensions_in(const std::string& flags) {
    unsigned have = 0;
    for (const std::string& word : words_of(flags))
        for (unsigned i = 0; i < std::size(EXTENSIONS); ++i)
            if (word == EXTENSIONS[i].flag) have |= 1u << i;
    return have;
}

// The extensions a build's options enable; an option that disables one
// ("-mno-popcnt") needs nothing.
unsigned needs_of(const Level& level, std::vector<std::string>* unknown = nullptr) {
    unsigned needs = 0;
    for (const std::string& option : words_of(level.options)) {
        if (option.compare(0, 5, "-mno-") == 0) continue;
        bool known = false;
        for (unsigned i = 0; i < std::size(EXTENSIONS); ++i)
            if (option == EXTENSIONS[i].option) {
                needs |= 1u << i;
                known = true;
            }
        // The option adds no bit to the result, so a caller that passes no list cannot tell that
        // it was there.
        if (!known && unknown) unknown->push_back(option);
    }
    return needs;
}

// Keeps the bits that are needed but not offered: needs 15 with offers 1 leaves 14. The 0 for an
// unknown build reads as nothing missing.
unsigned missing_mask(const std::string& build, const std::string& flags) {
    const Level* level = level_of(build);
    return level ? needs_of(*level) & ~extensions_in(flags) : 0;
}

std::vector<std::string> names_of(unsigned mask) {
    std::vector<std::string> names;
    for (unsigned i = 0; i < std::size(EXTENSIONS); ++i)
        if (mask & (1u << i)) names.push_back(EXTENSIONS[i].name);
    return names;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) text += " ";
        text += word;
    }
    return text.empty() ? "none" : text;
}

}  // namespace

// The list is built from LEVELS on the first call and lives until the program ends, so the
// reference stays valid.
const std::vector<std::string>& build_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const Level& level : LEVELS) all.push_back(level.build);
        return all;
    }();
    return names;
}

bool known_build(const std::string& build) { return level_of(build) != nullptr; }

std::vector<std::string> unknown_options(const std::string& build) {
    std::vector<std::string> unknown;
    // The mask is dropped here; the call is made for the list it fills.
    if (const Level* level = level_of(build)) needs_of(*level, &unknown);
    return unknown;
}

std::string flags_of_cpuinfo(const std::string& cpuinfo) {
    std::istringstream lines(cpuinfo);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        // Tabs or blanks pad the key before the colon. For a key of blanks alone
        // find_last_not_of() gives npos, and npos + 1 wraps to 0, so the whole key is erased.
        key.erase(key.find_last_not_of(" \t") + 1);
        // The key must match in full, so a line such as "vmx flags" is not taken. The blank after
        // the colon stays in the result, which does no harm because words_of() splits on white
        // space.
        if (key == "flags") return line.substr(colon + 1);
    }
    return "";
}

std::vector<std::string> missing_extensions(const std::string& build, const std::string& flags) {
    return names_of(missing_mask(build, flags));
}

// Shortens neighbouring AVX-512 names: "AVX-512 F", "AVX-512 BW", "VNNI" becomes "AVX-512 F/BW,
// VNNI".
std::string extension_text(const std::vector<std::string>& extensions) {
    static const std::string FAMILY = "AVX-512 ";
    std::string text;
    bool in_family = false;
    for (const std::string& name : extensions) {
        const bool family = name.compare(0, FAMILY.size(), FAMILY) == 0;
        if (family && in_family) {
            text.append("/").append(name, FAMILY.size());
        } else {
            if (!text.empty()) text += ", ";
            text += name;
        }
        // Only the name just before counts. An AVX-512 name that follows another kind is written
        // in full again.
        in_family = family;
    }
    return text;
}

std::string skip_line(const std::string& build, const std::vector<std::string>& missing) {
    return build + " build skipped: this processor lacks " + extension_text(missing);
}

std::string summary_line(const std::vector<std::string>& builds, const std::string& flags) {
    std::vector<std::string> tested, skipped;
    unsigned lacking = 0;
    for (const std::string& build : builds) {
        const unsigned missing = missing_mask(build, flags);
        (missing ? skipped : tested).push_back(build);
        // The union over the skipped builds names an extension once, in table order, even when
        // several builds lack it.
        lacking |= missing;
    }
    std::string line = "tested: " + joined(tested) + "; skipped: " + joined(skipped);
    if (lacking) line += " (this processor lacks " + extension_text(names_of(lacking)) + ")";
    return line;
}

}  // namespace korvel_gate
