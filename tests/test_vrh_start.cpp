// The program as a whole: start-up of the platform and its exit codes.
#include <gtest/gtest.h>

#include "run_program.hpp"

namespace {

// "?" ends the program right after the platform has started.
TEST(VrhStart, VerboseStartLogsSdlVersionAndDummyDriver) {
    auto r = RunProgram(VrhProgramPath(), {"vrh", "?"},
                        {{"VRH_VERBOSE", "1"}, {"SDL_VIDEODRIVER", "dummy"}, {"VRH_DATA_DIR", kUnset}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(testing::internal::RE::PartialMatch(
        r.err, testing::internal::RE("Varnhold: SDL 2\\.[0-9]+\\.[0-9]+, video=dummy")))
        << r.err;
}

TEST(VrhStart, VideoThatCannotStartEndsWithCodeOne) {
    auto r = RunProgram(VrhProgramPath(), {"vrh"}, {{"SDL_VIDEODRIVER", "no-such-driver"}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("SDL could not be initialised:\n"), std::string::npos) << r.err;
}

}  // namespace
