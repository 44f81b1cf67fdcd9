// The network loader seen from outside: the real programs are given network
// files through EvalFile and must either answer readyok or print the
// four-line error text and end with exit code 1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "blackbox/support.h"
#include "evaluation/network/network_image.h"
#include "support/scratch_dir.h"

namespace {

const char* const BUILD = "avx2";

using korvel_test::has_line;
using korvel_test::run_session;
using korvel_test::SessionResult;

const std::vector<std::string> ERROR_TAIL = {
    "info string ERROR: The default net can be downloaded from:",
    "info string ERROR: https://nets.talvik.invalid/api/nn/" KORVEL_DEFAULT_NETWORK,
    "info string ERROR: The network must be of flipped HalfKP 256x2-32-32-1 architecture.",
};

// A valid all-zero network image, built once.
const std::vector<unsigned char>& valid_image() {
    static std::vector<unsigned char> image = [] {
        std::vector<unsigned char> bytes(NNUE_FILE_SIZE);
        nnue_image_zero(bytes.data(), "black-box test network");
        return bytes;
    }();
    return image;
}

std::string temp_path(const std::string& name) { return korvel_test::scratch_file(name); }

void write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Checks the four-line error text for path, exit code 1 and no readyok.
void expect_load_error(const SessionResult& r, const std::string& path) {
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(has_line(r.lines, "readyok"));
    ASSERT_GE(r.lines.size(), 4u);
    std::size_t first = r.lines.size() - 4;
    EXPECT_EQ(r.lines[first], "info string ERROR: The network file " + path + " was not loaded successfully.");
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(r.lines[first + 1 + i], ERROR_TAIL[i]);
}

SessionResult load_session(const std::string& build, const std::string& path, const std::string& extra = "") {
    return run_session(build, extra + "setoption name EvalFile value " + path + "\nisready\nquit\n");
}

struct FileVariant {
    const char* name;
    void (*change)(std::vector<unsigned char>& bytes);
    bool loads;
};

void flip_bit(std::vector<unsigned char>& bytes, std::size_t offset, int bit) { bytes[offset + bit / 8] ^= 1u << (bit % 8); }

const FileVariant VARIANTS[] = {
    {"valid", [](std::vector<unsigned char>&) {}, true},
    {"one_byte_short", [](std::vector<unsigned char>& b) { b.pop_back(); }, false},
    {"one_byte_long", [](std::vector<unsigned char>& b) { b.push_back(0); }, false},
    {"empty", [](std::vector<unsigned char>& b) { b.clear(); }, false},
    {"version_bit_0", [](std::vector<unsigned char>& b) { flip_bit(b, 0, 0); }, false},
    {"network_hash_bit_31", [](std::vector<unsigned char>& b) { flip_bit(b, 4, 31); }, false},
    {"description_length_bit_8", [](std::vector<unsigned char>& b) { flip_bit(b, 8, 8); }, false},
    {"transformer_hash_bit_13", [](std::vector<unsigned char>& b) { flip_bit(b, 189, 13); }, false},
    {"layer_stack_hash_bit_22", [](std::vector<unsigned char>& b) { flip_bit(b, 21004993, 22); }, false},
    {"description_any_bytes",
     [](std::vector<unsigned char>& b) {
         for (int i = 0; i < 177; ++i) b[12 + i] = static_cast<unsigned char>(i * 37 + 11);  // NULs, line feeds, high bytes
         b[12] = 0;
         b[13] = '\n';
     },
     true},
    {"parameters_any_bytes",
     [](std::vector<unsigned char>& b) {
         for (std::size_t i = 193; i < 21004993; i += 4099) b[i] = 0xFF;
         for (std::size_t i = 21004997; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i);
     },
     true},
};

class NetworkFileVariant : public ::testing::TestWithParam<FileVariant> {};

INSTANTIATE_TEST_SUITE_P(Files, NetworkFileVariant, ::testing::ValuesIn(VARIANTS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(NetworkFileVariant, LoadsOrEndsWithTheErrorText) {
    SKIP_WITHOUT_ENGINE(BUILD);
    std::vector<unsigned char> bytes = valid_image();
    GetParam().change(bytes);
    std::string path = temp_path(GetParam().name);
    write_file(path, bytes);
    SessionResult r = load_session(BUILD, path);
    std::remove(path.c_str());
    if (GetParam().loads) {
        EXPECT_TRUE(has_line(r.lines, "readyok"));
        EXPECT_EQ(r.exit_code, 0);
    } else {
        expect_load_error(r, path);
    }
}

TEST(NetworkFile, MissingFileAndDirectoryEndWithTheErrorText) {
    SKIP_WITHOUT_ENGINE(BUILD);
    std::string missing = temp_path("does_not_exist.nnue");
    expect_load_error(load_session(BUILD, missing), missing);
    const std::string directory = korvel_test::scratch_dir();
    expect_load_error(load_session(BUILD, directory), directory);
}

// The hand-written mode needs the file all the same.
TEST(NetworkFile, ClassicalModeStillRequiresTheFile) {
    SKIP_WITHOUT_ENGINE(BUILD);
    std::string missing = temp_path("classical_missing.nnue");
    expect_load_error(load_session(BUILD, missing, "setoption name Use NNUE value Classical\n"),
                      missing);
}

// Started from another directory, as a match runner does, the engine finds
// the default network beside the program; a bare name that is in the working
// directory is still read from there, and one that is in neither place gives
// the error text with the name as given.
TEST(NetworkFile, BareNameIsLookedForBesideTheProgram) {
    SKIP_WITHOUT_ENGINE(BUILD);
    std::string pattern = temp_path("cwd_XXXXXX");
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string directory = pattern;
    auto session_in = [&](const std::string& input) {
        return run_session(BUILD, input, {}, 20000, directory);
    };

    SessionResult r = session_in("isready\nquit\n");
    EXPECT_TRUE(has_line(r.lines, "readyok"));
    EXPECT_EQ(r.exit_code, 0);
    r = session_in("setoption name Use NNUE value Classical\nisready\nquit\n");
    EXPECT_TRUE(has_line(r.lines, "readyok"));
    EXPECT_EQ(r.exit_code, 0);

    expect_load_error(session_in("setoption name EvalFile value not_anywhere.nnue\nisready\nquit\n"),
                      "not_anywhere.nnue");

    // A broken file of the default name in the working directory opens as
    // given, so it is the one judged.
    std::vector<unsigned char> broken = valid_image();
    broken.pop_back();
    const std::string shadow = directory + "/" KORVEL_DEFAULT_NETWORK;
    write_file(shadow, broken);
    expect_load_error(session_in("isready\nquit\n"), KORVEL_DEFAULT_NETWORK);
    std::remove(shadow.c_str());
    ::rmdir(directory.c_str());
}

// The same path is not read again, even when the file changed on disk; a new
// path is.
TEST(NetworkFile, SamePathIsLoadedOnceAndANewPathAgain) {
    SKIP_WITHOUT_ENGINE(BUILD);
    std::string good = temp_path("good.nnue");
    std::string other = temp_path("other.nnue");
    write_file(good, valid_image());
    std::vector<unsigned char> broken = valid_image();
    broken.pop_back();
    write_file(other, broken);

    korvel_test::EngineProcess engine(BUILD);
    engine.send("setoption name EvalFile value " + good);
    engine.send("isready");
    engine.read_until("readyok");
    EXPECT_TRUE(engine.found_last());
    write_file(good, broken);  // replaced on disk: no effect for the loaded path
    engine.send("isready");
    engine.read_until("readyok");
    EXPECT_TRUE(engine.found_last());
    engine.send("setoption name EvalFile value " + other);
    engine.send("isready");
    auto lines = engine.read_all(10000);
    EXPECT_EQ(engine.wait_exit(), 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), ERROR_TAIL.back());
    std::remove(good.c_str());
    std::remove(other.c_str());
}

// Every program loads the default network the build wrote and reports the
// error the same way.
using EveryBuildNetworkFile = korvel_test::EachBuild;

INSTANTIATE_TEST_SUITE_P(Programs, EveryBuildNetworkFile, ::testing::ValuesIn(korvel_test::every_build()),
                         korvel_test::build_test_name);

TEST_P(EveryBuildNetworkFile, LoadsTheDefaultNetworkAndRejectsABrokenOne) {
    const std::string build = GetParam();
    std::string broken_path = temp_path("broken_" + build + ".nnue");
    std::vector<unsigned char> broken = valid_image();
    broken[21004993] ^= 1;
    write_file(broken_path, broken);
    std::string default_net = std::string(KORVEL_BIN_DIR) + "/" KORVEL_DEFAULT_NETWORK;
    SessionResult ok = load_session(build, default_net);
    EXPECT_TRUE(has_line(ok.lines, "readyok"));
    EXPECT_EQ(ok.exit_code, 0);
    expect_load_error(load_session(build, broken_path), broken_path);
    std::remove(broken_path.c_str());
}

TEST(NetworkFile, ExportNetPrintsItsTextWithAndWithoutANetwork) {
    SKIP_WITHOUT_ENGINE(BUILD);
    std::string default_net = std::string(KORVEL_BIN_DIR) + "/" KORVEL_DEFAULT_NETWORK;
    SessionResult r = run_session(BUILD,
                                  "export_net\nsetoption name EvalFile value " + default_net +
                                      "\nisready\nexport_net\nquit\n");
    int count = 0;
    for (const std::string& l : r.lines) count += l == "No embedded network fie.";
    EXPECT_EQ(count, 2);
    EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
