// Where tests write: a folder of the test program's own under the temporary
// folder (TMPDIR, else /tmp), made (mkdtemp) at its first use and removed
// with everything in it when the program ends, so that test programs that
// run at once never share a file; and, inside it, a fresh folder for a test
// that wants one of its own, removed when the test is done.
//
//   std::string path = korvel_test::scratch_file("bench_lines.txt");
//
//   const korvel_test::ScratchDir dir("registry");   // <scratch>/registry-XXXXXX
//   ASSERT_TRUE(dir.made());
//   write(dir.path() + "/KQvK.rtbw");
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace korvel_test {

const std::string& scratch_dir();

class ScratchDir {
public:
    // A new folder prefix-XXXXXX in parent; made() is false when it could
    // not be made, and then nothing is ever removed.
    ScratchDir(const std::string& parent, const std::string& prefix) {
        std::string pattern = parent;
        if (!pattern.empty() && pattern.back() != '/') pattern += '/';
        pattern += prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    // A new folder inside the program's scratch folder.
    explicit ScratchDir(const std::string& prefix) : ScratchDir(scratch_dir(), prefix) {}
    ~ScratchDir() {
        std::error_code ignored;
        if (made()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool made() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;  // empty unless mkdtemp made it
};

// The program's folder. Without it no test could write anywhere safely, so
// the program stops when it cannot be made.
inline const std::string& scratch_dir() {
    static const ScratchDir dir(::testing::TempDir(), "korvel-test");
    if (!dir.made()) {
        std::fprintf(stderr, "no temporary folder could be made under %s; the tests stop here\n",
                     ::testing::TempDir().c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    return dir.path();
}

inline std::string scratch_file(const std::string& name) { return scratch_dir() + "/" + name; }

}  // namespace korvel_test
