// The bench signature: the node totals of `bench 16 1 13` in each evaluation
// mode, run by the real programs, against the totals recorded in
// tests/bench_signature.txt. Any unintended change of the search shows here.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "blackbox/support.h"

using korvel_test::EngineProcess;

namespace {

const char* const SIGNATURE_FILE = KORVEL_SOURCE_DIR "/tests/bench_signature.txt";
const char* const MODES[] = {"classical", "mixed", "pure"};

// Mode -> recorded node total; '#' lines are comments.
std::map<std::string, std::string> recorded_totals() {
    std::map<std::string, std::string> totals;
    std::ifstream in(SIGNATURE_FILE);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string mode, nodes;
        if (words >> mode >> nodes) totals[mode] = nodes;
    }
    return totals;
}

// The "Nodes searched" figure of a finished bench's standard error, or a
// description of what went wrong.
std::string node_total(EngineProcess& run) {
    const std::string& err = run.error_text();
    const std::vector<std::string> totals = korvel_test::bench_node_totals(err);
    if (totals.empty()) return "no node total in: " + err.substr(err.size() > 400 ? err.size() - 400 : 0);
    return totals.front();
}

const char* const BUILDS[] = {"avx2", "sse41", "avx512", "vnni"};

// Every build this processor can run benches its three modes side by side,
// all started before the first test of the suite so that they overlap.
class BenchSignature : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() {
        for (const char* build : BUILDS) {
            if (!korvel_test::engine_unavailable(build).empty()) continue;
            for (const char* mode : MODES)
                runs()[build].push_back(std::make_unique<EngineProcess>(
                    build, std::vector<std::string>{"bench", "16", "1", "13", "default", "depth", mode}));
        }
    }
    static void TearDownTestSuite() { runs().clear(); }

    // The runs of one build, once all of them (of every build) have ended;
    // draining every pipe in turn keeps them from blocking on their output.
    static std::vector<std::unique_ptr<EngineProcess>>& finished_runs(const std::string& build) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        for (bool running = true; running && std::chrono::steady_clock::now() < give_up;) {
            running = false;
            for (auto& [name, list] : runs())
                for (auto& run : list) running |= run->wait_exit(20) == -1;
        }
        return runs()[build];
    }

private:
    static std::map<std::string, std::vector<std::unique_ptr<EngineProcess>>>& runs() {
        static std::map<std::string, std::vector<std::unique_ptr<EngineProcess>>> all;
        return all;
    }
};

TEST(BenchSignatureFile, RecordsEveryMode) {
    std::map<std::string, std::string> totals = recorded_totals();
    for (const char* mode : MODES) {
        ASSERT_EQ(totals.count(mode), 1u) << SIGNATURE_FILE << " has no total for " << mode;
        const std::string& nodes = totals[mode];
        EXPECT_TRUE(!nodes.empty() && nodes.find_first_not_of("0123456789") == std::string::npos)
            << mode << ": " << nodes;
    }
    EXPECT_EQ(totals.size(), std::size(MODES)) << SIGNATURE_FILE << " names a mode that bench does not have";
}

TEST_P(BenchSignature, NodeTotalsMatchTheRecordedOnes) {
    const std::string build = GetParam();
    const std::string unavailable = korvel_test::engine_unavailable(build);
    if (build == KORVEL_BUILD_NAME) {
        ASSERT_EQ(unavailable, "");  // the build of this test program runs wherever it does
    }
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;

    std::vector<std::unique_ptr<EngineProcess>>& runs = finished_runs(build);
    ASSERT_EQ(runs.size(), std::size(MODES));
    std::map<std::string, std::string> recorded = recorded_totals();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const char* mode = MODES[i];
        ASSERT_EQ(runs[i]->wait_exit(0), 0) << "korvel-" << build << " bench in " << mode << " mode did not finish";
        EXPECT_EQ(node_total(*runs[i]), recorded[mode])
            << "korvel-" << build << ", bench 16 1 13 default depth " << mode
            << ": if the search or the default network was changed on purpose, record the new total in "
            << SIGNATURE_FILE << " in the same commit and say so in its message";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, BenchSignature, ::testing::ValuesIn(BUILDS),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
