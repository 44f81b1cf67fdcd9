// Shared main of every test program. A test program built for an instruction
// set this processor lacks skips all of its tests with a message saying why.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/cpu_support.h"

namespace {

class BuildSupportEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string missing = korvel_test::missing_instructions();
        if (!missing.empty())
            GTEST_SKIP() << "this processor lacks " << missing << " needed by the " KORVEL_BUILD_NAME " build";
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string missing = korvel_test::missing_instructions();
    if (!missing.empty())
        std::printf("Skipping all tests of the %s build: this processor lacks %s.\n", KORVEL_BUILD_NAME, missing.c_str());
    ::testing::AddGlobalTestEnvironment(new BuildSupportEnvironment);
    return RUN_ALL_TESTS();
}
