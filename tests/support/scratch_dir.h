// A folder of the test program's own under the temporary folder, made
// (mkdtemp) at its first use and removed with everything in it when the
// program ends, so that test programs that run at once never share a file.
//
//   std::string path = korvel_test::scratch_file("bench_lines.txt");
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace korvel_test {

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = ::testing::TempDir() + "korvel-test-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The folder; the test that asks for it fails when it could not be made.
inline const std::string& scratch_dir() {
    static const ScratchDir dir;
    EXPECT_FALSE(dir.path().empty()) << "no temporary folder could be made under " << ::testing::TempDir();
    return dir.path();
}

inline std::string scratch_file(const std::string& name) { return scratch_dir() + "/" + name; }

}  // namespace korvel_test
