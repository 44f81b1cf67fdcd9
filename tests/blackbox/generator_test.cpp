// generate_positions as a user runs it: in classical mode it plays with the
// hand-written evaluation alone, so it runs where no network file can be
// found (a copy of the tool in a folder of its own, started there, writes
// the same games as the tool of the build tree beside its default network);
// and games from an openings file start from its positions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "blackbox/support.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Exit status of a shell command run in `folder`.
int run_in(const std::string& folder, const std::string& command) {
    const int status = std::system(("cd '" + folder + "' && " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(GeneratorWithoutNetwork, ClassicalModeReadsNoNetworkFile) {
    SKIP_WITHOUT_TOOL("generate_positions");
    const std::string tool = korvel_test::tool_path("generate_positions");
    // The tool looks for the default network in the working folder and in
    // the folder above its own: here neither holds one.
    const korvel_test::ScratchDir lone_dir("lone");
    ASSERT_TRUE(lone_dir.made());
    const std::string& lone = lone_dir.path();
    ASSERT_TRUE(fs::create_directories(lone + "/tools"));
    fs::copy_file(tool, lone + "/tools/generate_positions");
    fs::permissions(lone + "/tools/generate_positions", fs::perms::owner_all);

    const std::string games = " --games 3 --threads 2 --depth 3 --seed 5 --random-plies 2-6 ";
    ASSERT_EQ(run_in(lone, "tools/generate_positions" + games + "--eval classical lone.bin 2> lone.err"), 0)
        << read_file(lone + "/lone.err");
    const std::string written = read_file(lone + "/lone.bin");
    EXPECT_GT(written.size(), 0u);
    EXPECT_EQ(written.size() % 32, 0u);

    ASSERT_EQ(run_in(lone, "'" + tool + "'" + games + "--eval classical beside.bin 2> beside.err"), 0)
        << read_file(lone + "/beside.err");
    EXPECT_EQ(written, read_file(lone + "/beside.bin")) << "the games depend on the network file";

    // The folder really has no network: the modes that need one fail.
    EXPECT_NE(run_in(lone, "tools/generate_positions" + games + "--eval hybrid hybrid.bin > hybrid.out 2>&1"), 0);
}

// Games from the positions of an --openings file start there (the file is
// read once the board's tables exist).
TEST(GeneratorOpenings, GamesStartFromTheOpeningsFile) {
    SKIP_WITHOUT_TOOL("generate_positions");
    const std::string tool = korvel_test::tool_path("generate_positions");
    const korvel_test::ScratchDir scratch("openings");
    ASSERT_TRUE(scratch.made());
    const std::string& dir = scratch.path();
    {
        std::ofstream out(dir + "/openings.epd");
        out << "4k3/8/8/8/8/8/4P3/4K3 w - - id \"king and pawn\";\n"
            << "r3k3/8/8/8/8/8/8/4K2R b Kq - 0 1\n";
    }
    ASSERT_EQ(run_in(dir, "'" + tool + "' --games 2 --threads 1 --depth 2 --random-plies 0 --balance 100000 "
                          "--openings openings.epd --log games.log games.bin 2> err.txt"),
              0)
        << read_file(dir + "/err.txt");
    const std::string log = read_file(dir + "/games.log");
    EXPECT_EQ(log.find("game 0\nmove 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 "), 0u) << log.substr(0, 200);
    EXPECT_NE(log.find("game 1\nmove r3k3/8/8/8/8/8/8/4K2R b Kq - 0 1 "), std::string::npos) << log.substr(0, 400);
}
