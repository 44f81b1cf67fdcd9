// Disassembles the project's own object files of one build's library
// (build/CMakeFiles/korvel_<build>.dir/**/*.o) so that tests can check which
// instructions a build contains.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace korvel_test {

struct Instruction {
    std::string object;    // object file, relative to the library directory
    std::string mnemonic;  // without prefixes such as lock or rep
    std::string text;      // the whole disassembled line (AT&T syntax)
};

inline std::filesystem::path library_object_dir(const std::string& build) {
    return std::filesystem::path(KORVEL_BIN_DIR) / "CMakeFiles" / ("korvel_" + build + ".dir");
}

inline std::vector<std::filesystem::path> library_objects(const std::string& build) {
    std::vector<std::filesystem::path> objects;
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(library_object_dir(build), error), end;
    for (; !error && it != end; it.increment(error))
        if (it->is_regular_file() && it->path().extension() == ".o") objects.push_back(it->path());
    return objects;
}

// Reads one line of "objdump -d -w --no-show-raw-insn" output; false for
// lines that hold no instruction (headers, labels, blank lines).
inline bool parse_instruction_line(std::string line, const std::string& object, Instruction* out) {
    static const char* const PREFIXES[] = {"lock", "rep", "repz", "repnz", "repe", "repne",
                                           "notrack", "bnd", "data16", "addr32", "cs", "ds"};
    // Instruction lines read "  addr:\tmnemonic operands".
    if (!line.empty() && line.back() == '\n') line.pop_back();
    std::size_t colon = line.find(":\t");
    if (colon == std::string::npos || line.find_first_not_of(" 0123456789abcdef") != colon) return false;
    std::size_t pos = colon + 2;
    std::string mnemonic;
    for (;;) {
        std::size_t start = line.find_first_not_of(" \t", pos);
        if (start == std::string::npos) break;
        std::size_t stop = line.find_first_of(" \t", start);
        mnemonic = line.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
        pos = stop == std::string::npos ? line.size() : stop;
        bool prefix = false;
        for (const char* p : PREFIXES) prefix = prefix || mnemonic == p;
        if (!prefix) break;
    }
    if (mnemonic.empty()) return false;
    *out = {object, mnemonic, line.substr(colon + 2)};
    return true;
}

// Every instruction of every object file of the build; *ok is false when
// objdump could not be run on one of them.
inline std::vector<Instruction> disassemble_library(const std::string& build, bool* ok) {
    std::vector<Instruction> instructions;
    *ok = true;
    std::filesystem::path dir = library_object_dir(build);
    for (const std::filesystem::path& object : library_objects(build)) {
        std::string command = "objdump -d -w --no-show-raw-insn '" + object.string() + "' 2>/dev/null";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            *ok = false;
            continue;
        }
        std::string relative = std::filesystem::relative(object, dir).string();
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            Instruction instruction;
            if (parse_instruction_line(buffer, relative, &instruction)) instructions.push_back(instruction);
        }
        if (::pclose(pipe) != 0) *ok = false;
    }
    return instructions;
}

}  // namespace korvel_test
