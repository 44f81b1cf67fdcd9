// Helpers of the tablebase tests: temporary directories, file copies and
// the shared directory of published table files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tablebases/tablebases.h"
#include "../../tools/dtm_fixture.h"

namespace tb_test {

inline std::string syzygy_dir() { return std::string(KORVEL_DATA_DIR) + "/syzygy"; }

inline std::string make_temp_dir() {
    char pattern[] = "/tmp/korvel-tb-XXXXXX";
    const char* dir = mkdtemp(pattern);
    EXPECT_NE(dir, nullptr);
    return dir ? dir : "/tmp";
}

inline void remove_dir(const std::string& dir) {
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

inline std::vector<unsigned char> read_file(const std::string& path) {
    std::vector<unsigned char> data;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return data;
    unsigned char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
    return data;
}

inline void write_file(const std::string& path, const std::vector<unsigned char>& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
    std::fclose(f);
}

// Runs tb_set_path and returns what it printed on standard output.
inline std::string set_path_output(const std::string& text) {
    testing::internal::CaptureStdout();
    tb_set_path(text.c_str());
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Solutions of KQvK and KRvK, solved once per test program.
inline const dtm_fixture::Solution& solution(char piece) {
    static dtm_fixture::Solution queen = dtm_fixture::solve('Q');
    static dtm_fixture::Solution rook = dtm_fixture::solve('R');
    return piece == 'Q' ? queen : rook;
}

// A directory with the DTM fixtures KQvK.rtbm (value maps) and KRvK.rtbm
// (no maps), written once per test program; lives until the program ends.
inline const std::string& dtm_fixture_dir() {
    static std::string dir = [] {
        std::string d = make_temp_dir();
        EXPECT_TRUE(dtm_fixture::write_dtm_file((d + "/KQvK.rtbm").c_str(), solution('Q'), true));
        EXPECT_TRUE(dtm_fixture::write_dtm_file((d + "/KRvK.rtbm").c_str(), solution('R'), false));
        return d;
    }();
    return dir;
}

// The shared tables plus the DTM fixtures.
inline std::string full_path() { return syzygy_dir() + ";" + dtm_fixture_dir(); }

}  // namespace tb_test
