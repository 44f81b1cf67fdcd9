// The folder of published data files (the Syzygy tables) that some tests
// compare against: tests/data/ of the checkout unless the build or the
// environment names another one, which may be missing; the tests that need
// it then fail with a message naming it instead of reading files that are
// not there.
//
//   ASSERT_TRUE(korvel_test::shared_folder_exists(korvel_test::shared_syzygy_dir()));
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace korvel_test {

// KORVEL_DATA_DIR from the environment when set, else the folder the build
// was configured with.
inline std::string shared_data_dir() {
    const char* from_environment = std::getenv("KORVEL_DATA_DIR");
    return from_environment && *from_environment ? from_environment : KORVEL_DATA_DIR;
}

inline std::string shared_syzygy_dir() { return shared_data_dir() + "/syzygy"; }

inline ::testing::AssertionResult shared_folder_exists(const std::string& dir) {
    struct stat info;
    if (::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the shared data folder " << dir << " does not exist; this test needs its published files "
           << "(configure with -DKORVEL_DATA_DIR=<folder holding syzygy/> or set KORVEL_DATA_DIR)";
}

}  // namespace korvel_test
