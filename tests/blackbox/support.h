// The real programs of this build tree, started through pipes for the
// black-box tests, and why a build's program cannot run here.
//
//   korvel_test::EngineProcess engine("avx2");     // build/korvel-avx2 in build/
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "process/engine_process.h"

namespace korvel_test {

using korvel_common::bestmove_word;

// Path of the program of a build ("vnni", "avx512", "sse41", "avx2").
inline std::string engine_path(const std::string& build) { return std::string(KORVEL_BIN_DIR) + "/korvel-" + build; }

class EngineProcess : public korvel_common::EngineProcess {
public:
    // build/korvel-<build> with the given command-line arguments, in the
    // build directory (where the default network file lies).
    explicit EngineProcess(const std::string& build, const std::vector<std::string>& args = {})
        : korvel_common::EngineProcess(engine_path(build), KORVEL_BIN_DIR, args) {}
    // Any program, in the given working directory.
    using korvel_common::EngineProcess::EngineProcess;
};

// Why the program of a build cannot be run here (not built, or this
// processor lacks an extension of the build, as the processor gate says);
// empty when it can.
inline std::string engine_unavailable(const std::string& build) {
    if (::access(engine_path(build).c_str(), X_OK) != 0) return engine_path(build) + " was not built";
    EngineProcess gate(std::string(KORVEL_BIN_DIR) + "/gate", KORVEL_BIN_DIR, {build});
    std::vector<std::string> said = gate.read_all(10000);
    const int code = gate.wait_exit(10000);
    if (code == 0) return "";
    std::string why = said.empty() ? "" : said[0];
    return code == 77 ? why : "the processor gate failed on " + build + " (exit code " + std::to_string(code) + ") " + why;
}

// One whole session: starts the engine, writes input (as is) and closes the
// input, collects all output and the exit code.
struct SessionResult {
    std::vector<std::string> lines;
    std::string error_text;
    int exit_code;
};

inline SessionResult run_session(const std::string& build, const std::string& input,
                                 const std::vector<std::string>& args = {}, int timeout_ms = 20000,
                                 const std::string& working_directory = KORVEL_BIN_DIR) {
    EngineProcess engine(engine_path(build), working_directory, args);
    engine.send_raw(input);
    engine.close_input();
    SessionResult result;
    result.lines = engine.read_all(timeout_ms);
    result.exit_code = engine.wait_exit(timeout_ms);
    result.error_text = engine.error_text();
    return result;
}

}  // namespace korvel_test
