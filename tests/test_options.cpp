// The command-line options and the choice of the first room.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "RESMGR.HPP"
#include "TEXT.HPP"
#include "VRH.HPP"
#include "VRHROOM.HPP"
#include "file_fixture.hpp"
#include "res_fixture.hpp"

namespace {

// What the options set, as a test compares it.
struct Settings {
    // These defaults are what a command line without options must give. A default that differs
    // from what AppStateStart and GameGlobals set up fails the first row of the table, and every
    // row that doesn't set that field.
    int noIntro = 0, winChecksOn = 1, fogOn = 1, netRequested = 0;
    int32 gameMode = GM_NONE, musicOverride = 0, aiUnitMultiplier = 1, aiOverride = 0;
    int32 language = 0;
    // One bit per side: -SIDE0 gives 1, -SIDE1 gives 2, -SIDE2 gives 4. For the last two the flag
    // is also the index of the local entry in sideControllers, hence side2 and side4 below.
    int localSideFlag = 2;
    int32 side2 = SIDE_LOCAL, side4 = SIDE_UNASSIGNED;
    std::string scenarioName = "9110";
    int scenarioGiven = 0;
    uint32 syncSeed = 1;

    // Compares every member, so a new field is checked at once, but Read has to fill it and
    // operator<< has to print it.
    bool operator==(const Settings&) const = default;
};

// gtest finds this by argument lookup, so it has to stay in the namespace of Settings. Without it
// a failed row would print as raw bytes.
std::ostream& operator<<(std::ostream& os, const Settings& s) {
    return os << "noIntro " << s.noIntro << " win " << s.winChecksOn << " fog " << s.fogOn
              << " net " << s.netRequested << " mode " << s.gameMode << " music "
              << s.musicOverride << " aiUnits " << s.aiUnitMultiplier << " ai " << s.aiOverride
              << " language " << s.language << " side flag " << s.localSideFlag << " sides "
              << s.side2 << "/" << s.side4 << " scenario \"" << s.scenarioName << "\" given "
              << s.scenarioGiven << " seed " << s.syncSeed;
}

// Runs ReadOptions on fresh state and gathers the result from the three places it lands in: the
// AppState, gGlobals and the base of SquibRes. The globals stay changed after the return.
Settings Read(const std::vector<std::string>& args) {
    gGlobals = GameGlobals();
    // The language is read back from this base, so it is zeroed before each run. Otherwise the 2
    // of -FRENCH could show up in the row after it.
    SquibRes::SetBase(0);
    AppState state = AppStateStart();
    // All strings must be in place before their addresses are taken below. Growing the vector
    // later would move them and leave argv dangling.
    std::vector<std::string> storage = {"vrh"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : storage) argv.push_back(a.data());
    // Ends the array with a null, as main's argv does. The count passed on comes from storage and
    // leaves it out: one option gives a count of 2 and three pointers.
    argv.push_back(nullptr);
    ReadOptions(int(storage.size()), argv.data(), state);

    Settings s;
    s.noIntro = state.noIntro;
    s.winChecksOn = state.winChecksOn;
    s.fogOn = state.fogOn;
    s.netRequested = state.netRequested;
    s.gameMode = gGlobals.gameMode;
    s.musicOverride = gGlobals.musicOverride;
    s.aiUnitMultiplier = gGlobals.aiUnitMultiplier;
    s.aiOverride = gGlobals.aiOverride;
    s.language = SquibRes::Base();
    s.localSideFlag = state.localSideFlag;
    s.side2 = state.sideControllers[2];
    s.side4 = state.sideControllers[4];
    s.scenarioName = state.scenarioName;
    s.scenarioGiven = state.scenarioGiven;
    s.syncSeed = gGlobals.syncRandom.GetSeed();
    // These entries stay unassigned for every command line, even -SIDE0, so they are checked here
    // and not carried in Settings.
    EXPECT_EQ(state.sideControllers[0], SIDE_UNASSIGNED);
    EXPECT_EQ(state.sideControllers[1], SIDE_UNASSIGNED);
    EXPECT_EQ(state.sideControllers[3], SIDE_UNASSIGNED);
    return s;
}

struct Case {
    std::vector<std::string> args;
    // Changes a default Settings into the wanted one, so a row names only what differs. An empty
    // body says that the arguments change nothing.
    std::function<void(Settings&)> expect;
};

TEST(Options, EachCommandLineGivesItsSettings) {
    // 306 characters. -NOFOG matches as a prefix however long the rest is, while -NOINTROS shows
    // that -NOINTRO has to match whole.
    const std::string longFog = "-NOFOG" + std::string(300, 'X');
    // Case does not matter, and of two options for the same setting the later one wins. Numbers
    // are read up to the first other character, so -AI12UNITS gives 12, and with no digits they
    // give 0, so -AIUX5 undoes -AI7. A bad side, as in -SIDE9 or a bare -SIDE, keeps the side
    // chosen before.
    const std::vector<Case> cases = {
        {{}, [](Settings&) {}},
        {{"-NOINTRO"}, [](Settings& s) { s.noIntro = 1; }},
        {{"-nointro"}, [](Settings& s) { s.noIntro = 1; }},
        {{"-NOINTROS"}, [](Settings&) {}},
        {{"-NOWIN"}, [](Settings& s) { s.winChecksOn = 0; }},
        {{"-NOFOGGY"}, [](Settings& s) { s.fogOn = 0; }},
        {{longFog}, [](Settings& s) { s.fogOn = 0; }},
        {{"-NET"}, [](Settings& s) { s.gameMode = GM_LINK, s.netRequested = 1, s.syncSeed = 42; }},
        {{"-NET", "-SHOWOFF"},
         [](Settings& s) { s.gameMode = GM_SHOWOFF, s.netRequested = 1, s.syncSeed = 42; }},
        {{"-SHOWOFF", "-NET"},
         [](Settings& s) { s.gameMode = GM_LINK, s.netRequested = 1, s.syncSeed = 42; }},
        {{"-PENTIUM"}, [](Settings&) {}},
        {{"-MUSIC12"}, [](Settings& s) { s.musicOverride = 12; }},
        {{"-MUSIC"}, [](Settings& s) { s.musicOverride = 0; }},
        {{"-AIUNITS3"}, [](Settings& s) { s.aiUnitMultiplier = 3; }},
        {{"-AI7"}, [](Settings& s) { s.aiOverride = 7; }},
        {{"-AI12UNITS"}, [](Settings& s) { s.aiOverride = 12; }},
        {{"-AI7", "-AIUX5"}, [](Settings& s) { s.aiOverride = 0; }},
        {{"-FRENCH"}, [](Settings& s) { s.language = 2; }},
        {{"-german"}, [](Settings& s) { s.language = 1; }},
        {{"-FRENCH", "-ENGLISH"}, [](Settings& s) { s.language = 0; }},
        {{"-SIDE0"}, [](Settings& s) { s.localSideFlag = 1, s.side2 = SIDE_UNASSIGNED; }},
        {{"-SIDE1"}, [](Settings&) {}},
        {{"-SIDE2"}, [](Settings& s) { s.localSideFlag = 4, s.side2 = SIDE_UNASSIGNED, s.side4 = SIDE_LOCAL; }},
        {{"-SIDE2", "-SIDE1"}, [](Settings&) {}},
        {{"-SIDE2", "-SIDE"}, [](Settings& s) { s.localSideFlag = 4, s.side2 = SIDE_UNASSIGNED, s.side4 = SIDE_LOCAL; }},
        {{"-SIDE9"}, [](Settings&) {}},
        {{"9250"}, [](Settings& s) { s.scenarioName = "9250", s.scenarioGiven = 1; }},
        {{"9250", "9115"}, [](Settings& s) { s.scenarioName = "9115", s.scenarioGiven = 1; }},
        {{"9250x"}, [](Settings& s) { s.scenarioName = "9250x", s.scenarioGiven = 1; }},
        {{"1234567"}, [](Settings& s) { s.scenarioName = "1234567", s.scenarioGiven = 1; }},
        // Eight characters do not fit the name; a cut copy would name another scenario.
        {{"12345678"}, [](Settings&) {}},
        {{"0"}, [](Settings&) {}},
        {{"abc"}, [](Settings&) {}},
        {{"-NOFOG", "?"}, [](Settings& s) { s.fogOn = 0; }},
        {{"-HELP2", "-BOGUS", "-", ""}, [](Settings&) {}},
        {{"-5"}, [](Settings&) {}},
    };
    for (const Case& c : cases) {
        std::string line;
        // Each argument is cut to 20 characters so that the 306 of longFog don't flood the trace.
        for (const std::string& a : c.args) line += (line.empty() ? "" : " ") + a.substr(0, 20);
        SCOPED_TRACE("vrh " + line);
        Settings want;
        c.expect(want);
        EXPECT_EQ(Read(c.args), want);
    }
    // Keeps the base at 0 for later tests even if a language row becomes the last one.
    SquibRes::SetBase(0);
}

// The switch is kept in the resource manager and not in the state Read returns, so only gResMgr is
// looked at. The run with -NOFOG shows that reading options does not clear it by itself.
TEST(Options, HackResPutsLooseFilesFirst) {
    vrhtest::CwdGuard cwd(VRH_TEST_DATA_DIR);
    vrhtest::ResMgrHolder res;
    ASSERT_TRUE(gResMgr->StuffFirst());
    Read({"-NOFOG"});
    EXPECT_TRUE(gResMgr->StuffFirst());
    Read({"-hackres"});
    EXPECT_FALSE(gResMgr->StuffFirst());
}

// ---------------------------------------------------------------------------
// The first room.

TEST(FirstRoom, FollowsTheStartOptions) {
    vrhtest::CwdGuard cwd(VRH_TEST_DATA_DIR);
    vrhtest::ResMgrHolder res;
    struct Row {
        std::vector<std::string> args;
        int32 room;
        int32 gameMode;  // after the choice
    };
    // Without a scenario number -NOINTRO only swaps the cine room for the main menu, and -SHOWOFF
    // goes to the world with or without it. A number beats both: -SHOWOFF with 9110 ends in mode
    // 1.
    const std::vector<Row> rows = {
        {{}, ROOM_CINE, GM_NONE},
        {{"-NOINTRO"}, ROOM_MAINMENU, GM_NONE},
        {{"-SHOWOFF"}, ROOM_WORLD, GM_SHOWOFF},
        {{"-SHOWOFF", "-NOINTRO"}, ROOM_WORLD, GM_SHOWOFF},
        // A scenario number sets the story line from it: 9110 begins story line 1.
        {{"-NOINTRO", "9110"}, ROOM_WORLD, 1},
        {{"9175"}, ROOM_WORLD, 2},
        {{"-SHOWOFF", "9110"}, ROOM_WORLD, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.args.empty() ? std::string("(none)") : r.args[0] + " ...");
        // The mode is part of what is compared, so each row needs fresh globals. GM_SHOWOFF from
        // one row would otherwise reach the next.
        gGlobals = GameGlobals();
        AppState state = AppStateStart();
        std::vector<std::string> storage = {"vrh"};
        storage.insert(storage.end(), r.args.begin(), r.args.end());
        std::vector<char*> argv;
        for (std::string& a : storage) argv.push_back(a.data());
        ReadOptions(int(argv.size()), argv.data(), state);
        // Has to run before the mode is compared, because the wanted mode is the one after the
        // choice.
        EXPECT_EQ(FirstRoom(state), r.room);
        EXPECT_EQ(gGlobals.gameMode, r.gameMode);
    }
    gGlobals = GameGlobals();
}

}  // namespace
