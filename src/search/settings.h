// The search's own settings: how to search, as the GUI's options say. The
// frontend hands them over whenever one of those options is set; the search
// reads them where it needs them (the tablebase limits at the launch, the
// contempt and the clock plan as the lead starts, the number of lines at
// every report).
#pragma once

#include <cstdint>

// Whose side the contempt favours in a search for analysis (infinite, or
// with the GUI in analysis mode).
enum AnalysisContempt : std::int32_t {
    ANALYSIS_CONTEMPT_OFF,    // no contempt
    ANALYSIS_CONTEMPT_WHITE,  // for white
    ANALYSIS_CONTEMPT_BLACK,  // for black
    ANALYSIS_CONTEMPT_BOTH,   // for the side to move, as in play
};

struct SearchSettings {
    std::int32_t multipv;          // principal lines searched and reported
    std::int32_t contempt;         // centipawns, for the side to move
    AnalysisContempt analysis_contempt;
    std::int32_t analysis_mode;    // the GUI analyses: contempt as for analysis
    std::int32_t tb_probe_depth;   // least depth of a probe at tb_probe_limit men
    std::int32_t tb_probe_limit;   // most men probed
    std::int32_t tb_rule50;        // the fifty-move rule spoils table wins
    std::int32_t tb_use_dtm;       // distance-to-mate tables rank the root
    std::int32_t move_overhead;    // milliseconds lost per move
    std::int32_t slow_mover;       // percent of the planned time used
    std::int32_t nodestime;        // nodes per millisecond as the clock; 0 off
    std::int32_t ponder;           // the GUI may ponder: plan a little more time
};

// Replaces the settings; a running search sees the new ones where it reads
// them next. All zero until the first call.
void set_search_settings(const SearchSettings& settings);
SearchSettings search_settings();
