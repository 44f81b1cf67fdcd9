// Runs a program of one build only where this processor has every extension
// the build needs. It holds no code of any build, so it runs everywhere.
//
//   gate BUILD PROGRAM [ARGS...]   runs PROGRAM, or prints why not and exits 77
//   gate BUILD                     exits 0, or prints why not and exits 77
//   gate --summary BUILD...        one line: which builds run here, which not and why
//
// 77 is the exit code that ctest's SKIP_RETURN_CODE reports as skipped.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gate/processor_levels.h"

namespace {

constexpr int SKIPPED = 77;

int usage() {
    std::fprintf(stderr, "usage: gate BUILD [PROGRAM [ARGS...]] | gate --summary BUILD...\n");
    return 2;
}

bool read_flags(std::string* flags) {
    std::ifstream in("/proc/cpuinfo");
    std::stringstream text;
    text << in.rdbuf();
    *flags = korvel_gate::flags_of_cpuinfo(text.str());
    if (!flags->empty()) return true;
    std::fprintf(stderr, "gate: no processor flags in /proc/cpuinfo\n");
    return false;
}

// A build the gate knows, all of whose compiler options it can judge.
bool check_known(const std::string& build) {
    if (!korvel_gate::known_build(build)) {
        std::string known;
        for (const std::string& name : korvel_gate::build_names()) known += " " + name;
        std::fprintf(stderr, "gate: unknown build %s (the builds are%s)\n", build.c_str(), known.c_str());
        return false;
    }
    for (const std::string& option : korvel_gate::unknown_options(build)) {
        std::fprintf(stderr, "gate: the %s build's compiler option %s enables no extension the gate knows\n",
                     build.c_str(), option.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string flags;
    if (std::strcmp(argv[1], "--summary") == 0) {
        const std::vector<std::string> builds(argv + 2, argv + argc);
        for (const std::string& build : builds)
            if (!check_known(build)) return 2;
        if (!read_flags(&flags)) return 2;
        std::printf("%s\n", korvel_gate::summary_line(builds, flags).c_str());
        return 0;
    }
    const std::string build = argv[1];
    if (!check_known(build) || !read_flags(&flags)) return 2;
    const std::vector<std::string> missing = korvel_gate::missing_extensions(build, flags);
    if (!missing.empty()) {
        std::printf("%s\n", korvel_gate::skip_line(build, missing).c_str());
        return SKIPPED;
    }
    if (argc == 2) return 0;
    std::fflush(stdout);
    ::execvp(argv[2], argv + 2);
    std::fprintf(stderr, "gate: cannot run %s: %s\n", argv[2], std::strerror(errno));
    return 127;
}
