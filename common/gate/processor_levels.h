// What each build's programs need of the processor (the extensions its
// compiler options enable), and what a processor offers, read as Linux lists
// it in /proc/cpuinfo. Compiled without any
// extension flag, so the programs that use it run on every x86-64 processor.
#pragma once

#include <string>
#include <vector>

namespace korvel_gate {

// The names of the builds.
const std::vector<std::string>& build_names();

// True when `build` is one of build_names().
bool known_build(const std::string& build);

// Compiler options of `build` that the gate cannot judge (neither an
// extension it knows nor one disabled); empty when it judges them all.
std::vector<std::string> unknown_options(const std::string& build);

// The flags of the first processor in the text of /proc/cpuinfo (what
// follows "flags :"), or an empty string when there is no such line.
std::string flags_of_cpuinfo(const std::string& cpuinfo);

// The extensions `build` needs that a processor with these flags lacks,
// as readers know them ("AVX-512 F", "VNNI"); empty when it can run the build.
std::vector<std::string> missing_extensions(const std::string& build, const std::string& flags);

// A list of extensions for one line of text: "AVX-512 F/BW/VL, VNNI".
std::string extension_text(const std::vector<std::string>& extensions);

// The line that says why a build is skipped here.
std::string skip_line(const std::string& build, const std::vector<std::string>& missing);

// Which of `builds` a processor with these flags runs and which it skips,
// with why: "tested: sse41 avx2; skipped: vnni avx512 (this processor lacks
// AVX-512 F/BW/VL, VNNI)".
std::string summary_line(const std::vector<std::string>& builds, const std::string& flags);

}  // namespace korvel_gate
