// What the black-box tests share: the real programs of this build tree
// started through pipes, why a build's program cannot run here, and checks
// of what the programs write.
//
//   SKIP_WITHOUT_ENGINE("avx2");                   // where it cannot run, the test says why and skips
//   korvel_test::EngineProcess engine("avx2");     // build/korvel-avx2 in build/
//   ...
//   EXPECT_TRUE(korvel_test::quits_cleanly(engine));  // quit, exit code 0, no sanitizer report
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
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

// Why this processor cannot run code of a build, as the processor gate
// says (its line naming the missing extensions); empty when it can. Asked
// once per build.
inline std::string build_unavailable(const std::string& build) {
    static std::map<std::string, std::string> answers;
    const auto known = answers.find(build);
    if (known != answers.end()) return known->second;
    EngineProcess gate(std::string(KORVEL_BIN_DIR) + "/gate", KORVEL_BIN_DIR, {build});
    std::vector<std::string> said = gate.read_all(10000);
    const int code = gate.wait_exit(10000);
    std::string why = said.empty() ? "" : said[0];
    if (code == 0)
        why = "";
    else if (code != 77)
        why = "the processor gate failed on " + build + " (exit code " + std::to_string(code) + ") " + why;
    return answers[build] = why;
}

// Why the program of a build cannot be run here (not built, or this
// processor lacks an extension of the build); empty when it can.
inline std::string engine_unavailable(const std::string& build) {
    if (::access(engine_path(build).c_str(), X_OK) != 0) return engine_path(build) + " was not built";
    return build_unavailable(build);
}

// Skips the test, saying why, when the program of the build cannot run here.
// Every test that starts a program says first which one it starts.
#define SKIP_WITHOUT_ENGINE(build)                                               \
    do {                                                                         \
        const std::string unavailable_ = korvel_test::engine_unavailable(build); \
        if (!unavailable_.empty()) GTEST_SKIP() << unavailable_;                 \
    } while (0)

// A helper program of build/tools/ (match, generate_positions, ...); they
// are linked with the library of one build, KORVEL_TOOLS_BUILD.
inline std::string tool_path(const std::string& name) { return std::string(KORVEL_BIN_DIR) + "/tools/" + name; }

inline std::string tool_unavailable(const std::string& name) {
    if (::access(tool_path(name).c_str(), X_OK) != 0) return tool_path(name) + " was not built";
    const std::string why = build_unavailable(KORVEL_TOOLS_BUILD);
    return why.empty() ? "" : "the tools are built for " KORVEL_TOOLS_BUILD ": " + why;
}

#define SKIP_WITHOUT_TOOL(name)                                               \
    do {                                                                      \
        const std::string unavailable_ = korvel_test::tool_unavailable(name); \
        if (!unavailable_.empty()) GTEST_SKIP() << unavailable_;              \
    } while (0)

// Every build's program, for the tests that run each of them.
inline const std::vector<const char*>& every_build() {
    static const std::vector<const char*> builds = {"vnni", "avx512", "sse41", "avx2"};
    return builds;
}

// A test run once per build (INSTANTIATE_TEST_SUITE_P(..., ::testing::ValuesIn(
// every_build()), build_test_name)), skipped where the build's program cannot run.
class EachBuild : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { SKIP_WITHOUT_ENGINE(GetParam()); }
};

inline std::string build_test_name(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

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

// Sanitizer builds report memory faults, races and undefined behaviour on
// standard error.
inline ::testing::AssertionResult no_sanitizer_report(const std::string& error_text) {
    for (const char* mark : {"Sanitizer", "runtime error"})
        if (error_text.find(mark) != std::string::npos)
            return ::testing::AssertionFailure() << "a sanitizer report on standard error:\n" << error_text.substr(0, 4000);
    return ::testing::AssertionSuccess();
}

// The end of a session: exit code 0 within timeout_ms and no sanitizer
// report on standard error; quits_cleanly sends quit first.
//
//   EXPECT_TRUE(korvel_test::quits_cleanly(engine));
inline ::testing::AssertionResult exits_cleanly(korvel_common::EngineProcess& engine, int timeout_ms = 10000) {
    const int code = engine.wait_exit(timeout_ms);
    if (code != 0)
        return ::testing::AssertionFailure() << "exit code " << code << " (-1: still running after " << timeout_ms
                                             << " ms); standard error:\n"
                                             << engine.error_text().substr(0, 4000);
    return no_sanitizer_report(engine.error_text());
}

inline ::testing::AssertionResult quits_cleanly(korvel_common::EngineProcess& engine, int timeout_ms = 10000) {
    engine.send("quit");
    return exits_cleanly(engine, timeout_ms);
}

// Lines of an engine's output.
inline int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const std::string& line : lines) n += line.starts_with(prefix);
    return n;
}

// Index of the first line from `from` on that begins with prefix, or -1.
inline int index_of(const std::vector<std::string>& lines, const std::string& prefix, int from = 0) {
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
        if (lines[i].starts_with(prefix)) return i;
    return -1;
}

inline bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

// The figures of the "Nodes searched" lines of benches' standard error, in
// order.
inline std::vector<std::string> bench_node_totals(const std::string& error_text) {
    const std::string label = "Nodes searched  : ";
    std::vector<std::string> totals;
    for (std::size_t at = error_text.find(label); at != std::string::npos; at = error_text.find(label, at + 1)) {
        const std::size_t begin = at + label.size();
        totals.push_back(error_text.substr(begin, error_text.find('\n', begin) - begin));
    }
    return totals;
}

}  // namespace korvel_test
