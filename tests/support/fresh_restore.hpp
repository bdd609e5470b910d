// A battle saved by a test and restored in a fresh process of the same test
// program: the process starts at the main menu with the saving run's
// application data and a platform clock of its own, in another phase of its
// seconds and ticks than the saving run's (a battle's course follows from
// its state and input only; a test of something that reads the platform
// clock may hand the child the clock the save was written at instead),
// restores the slot and goes on; what it sees it reports in files of the
// shared directory, which the saving test compares with what it saw itself.
//
//   TEST(WalkChild, GoesOnFromTheSave) {             // a suite named ...Child
//       FreshRestore::Child([](BattleFixture& b) { FreshRestore::Report(HashLines(b, 200)); });
//   }
//   TEST(Walk, ASavedWalkGoesOnAlikeInAFreshProcess) {
//       FreshRestore fresh;
//       BattleFixture b(fresh.Options(BattleOptions()));
//       ...
//       ASSERT_TRUE(fresh.Save(b));
//       const std::string mine = HashLines(b, 200);
//       ASSERT_TRUE(fresh.RunChild("WalkChild.GoesOnFromTheSave"));
//       EXPECT_TRUE(SameLines(mine, fresh.Reported()));
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "battle_fixture.hpp"
#include "file_fixture.hpp"
#include "patience.hpp"

namespace vrhtest {

class FreshRestore {
public:
    // handClock: the child takes up the platform clock as it stood when the
    // save was written, instead of a clock of its own.
    explicit FreshRestore(bool handClock = false) : handClock_(handClock) {}
    FreshRestore(const FreshRestore&) = delete;
    FreshRestore& operator=(const FreshRestore&) = delete;

    // The saving run's options: its application data in the shared
    // directory.
    BattleOptions Options(BattleOptions o) const;
    // Saves into the slot and notes the clock the file was written at; false
    // when no file was written.
    bool Save(BattleFixture& b, int slot = 1);
    // The same for a save that the test's input asks for in the next pass
    // (BattleFixture::StepSaving).
    bool StepSaving(BattleFixture& b, int slot);
    // Runs this test program again with only the child test, the directory,
    // the clock and the slot; it succeeds when the program exits with 0.
    testing::AssertionResult RunChild(const std::string& test, int timeoutSeconds = kPatienceSeconds) const;
    // What the child reported under the name (empty when it wrote nothing).
    std::string Reported(const std::string& name = kReport) const;
    const std::filesystem::path& Dir() const { return dir_.path(); }

    // The child's test: skipped unless its parent started it; otherwise a
    // battle started at the main menu on the parent's application data (with
    // the parent's clock when it was handed over) and the slot restored,
    // handed to goOn.
    // The test fails when the program did not start at the main menu or the
    // restore did not bring the battle back.
    static void Child(const std::function<void(BattleFixture&)>& goOn);
    // The child's test for a restore that the child makes itself, as a
    // player would (through the main menu, say): skipped unless its parent
    // started it; otherwise the program at the main menu on the parent's
    // application data, handed to goOn with the clock at which the parent's
    // save was written (to be taken up with AdvanceClockTo right before the
    // pass that restores; -1 when the child runs on a clock of its own) and
    // the slot.
    static void ChildAtMenu(const std::function<void(BattleFixture&, int64_t clock, int slot)>& goOn);
    // In the child: a report to the parent under the name.
    static void Report(const std::string& text, const std::string& name = kReport);

    static constexpr const char* kReport = "child.report";

private:
    ScratchDir dir_;
    bool handClock_ = false;
    int64_t clock_ = 0;
    int slot_ = 1;
};

// n passes of the main loop, a line each: the battle's state hash in hex,
// then, when given, a blank and what extra says of the battle at that pass.
std::string HashLines(BattleFixture& b, int n, const std::function<std::string()>& extra = {});

// The two texts are the same; otherwise the first line where they part.
testing::AssertionResult SameLines(const std::string& want, const std::string& got);

}  // namespace vrhtest
