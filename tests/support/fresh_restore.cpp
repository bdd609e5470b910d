/*
 * Carries a battle over to a second process: the saving test writes a slot, then starts its own
 * executable again, filtered to one child test. Environment variables take the directory, the
 * clock and the slot to the child, and files in the shared directory bring its reports back. Save
 * or StepSaving must come before RunChild, because they note the slot and the clock that it hands
 * on. HashLines turns a run into text, and SameLines finds the first line where two runs part.
 */
#include "fresh_restore.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "VRHROOM.HPP"
#include "run_program.hpp"

namespace fs = std::filesystem;

namespace vrhtest {

namespace {

// What the parent hands its child.
constexpr const char* kDirVar = "VRH_RESTORE_DIR";
// Holds the word "own" or the save's clock as decimal nanoseconds.
constexpr const char* kClockVar = "VRH_RESTORE_CLOCK";
constexpr const char* kSlotVar = "VRH_RESTORE_SLOT";
// 340 ms is 6 ticks of 50 ms and 40 ms more, so the phase within a tick shifts too.
constexpr int64_t kOwnClockLater = 340'000'000;

// A file that does not open gives an empty string, which is how Reported shows a missing report.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

BattleOptions FreshRestore::Options(BattleOptions o) const {
    o.appData = dir_.path() / "appdata";
    return o;
}

bool FreshRestore::Save(BattleFixture& b, int slot) {
    slot_ = slot;
    const bool saved = b.Save(slot);
    // Read after the save, so it belongs to the file just written; slot and clock are noted even
    // when the save fails.
    clock_ = b.SaveClockNanos();
    return saved;
}

bool FreshRestore::StepSaving(BattleFixture& b, int slot) {
    slot_ = slot;
    const bool saved = b.StepSaving(slot);
    clock_ = b.SaveClockNanos();
    return saved;
}

testing::AssertionResult FreshRestore::RunChild(const std::string& test, int timeoutSeconds) const {
    // The link names the running binary whatever the current directory is.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const ProgramResult r = RunProgram(self, {self, "--gtest_filter=" + test},
                                       {{kDirVar, dir_.path().string()},
                                        {kClockVar, handClock_ ? std::to_string(clock_) : std::string("own")},
                                        {kSlotVar, std::to_string(slot_)}},
                                       "", timeoutSeconds);
    if (r.exitCode == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the fresh process of " << test << " ended with " << r.exitCode
                                       << " (signal " << r.signal << ")\n"
                                       << r.out << r.err;
}

std::string FreshRestore::Reported(const std::string& name) const { return ReadFile(dir_.path() / name); }

void FreshRestore::ChildAtMenu(const std::function<void(BattleFixture&, int64_t clock, int slot)>& goOn) {
    const char* dir = std::getenv(kDirVar);
    const char* clock = std::getenv(kClockVar);
    const char* slot = std::getenv(kSlotVar);
    // GTEST_SKIP returns from this function, so an ordinary run of the whole test program makes no
    // battle here.
    if (!dir || !clock) GTEST_SKIP() << "run by its parent";
    const bool own = std::string(clock) == "own";
    BattleOptions o = RestoringOptions(dir);
    // A clock of its own: a third of a second and 7 ms later in its seconds
    // and ticks than the fixture's usual start.
    if (own) o.clockLaterNanos = kOwnClockLater;
    BattleFixture b(o);
    ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU) << "the fresh process starts at the main menu";
    // A clock of -1 tells goOn that there is no time to take up; a missing slot variable means
    // slot 1.
    goOn(b, own ? -1 : std::strtoll(clock, nullptr, 10), slot ? std::atoi(slot) : 1);
}

void FreshRestore::Child(const std::function<void(BattleFixture&)>& goOn) {
    ChildAtMenu([&](BattleFixture& b, int64_t clock, int slot) {
        // The time is set before the restore, so the slot is read at the clock it was written at.
        if (clock >= 0) b.AdvanceClockTo(clock);
        b.Restore(slot);
        ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_WORLD) << "the restore brings the battle back";
        goOn(b);
    });
}

void FreshRestore::Report(const std::string& text, const std::string& name) {
    const char* dir = std::getenv(kDirVar);
    if (!dir) {
        ADD_FAILURE() << "not started by a parent";
        return;
    }
    std::ofstream out(fs::path(dir) / name, std::ios::binary);
    out << text;
    if (!out) ADD_FAILURE() << "the report " << name << " could not be written";
}

std::string HashLines(BattleFixture& b, int n, const std::function<std::string()>& extra) {
    std::ostringstream lines;
    for (int i = 0; i < n; ++i) {
        b.Step();
        lines << std::hex << b.Hash();
        if (extra) lines << ' ' << extra();
        lines << '\n';
    }
    return lines.str();
}

testing::AssertionResult SameLines(const std::string& want, const std::string& got) {
    if (want == got) return testing::AssertionSuccess();
    std::istringstream w(want), g(got);
    std::string a, c;
    for (int line = 1;; ++line) {
        // Both streams are read in each round, before any test, so they stay on the same line
        // number.
        const bool moreWant = bool(std::getline(w, a)), moreGot = bool(std::getline(g, c));
        // Reached by "a\n" against "a": getline yields equal lines although the texts differ.
        if (!moreWant && !moreGot)
            return testing::AssertionFailure() << "the texts differ only in their last line's end";
        if (!moreGot)
            return testing::AssertionFailure() << "line " << line << ": want " << a << ", got nothing (of "
                                               << want.size() << " bytes " << got.size() << " came)";
        if (!moreWant) return testing::AssertionFailure() << "line " << line << ": went on longer with " << c;
        if (a != c) return testing::AssertionFailure() << "line " << line << ": want " << a << ", got " << c;
    }
}

}  // namespace vrhtest
