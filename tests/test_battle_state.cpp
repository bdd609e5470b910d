// The battle's one state, seen through the battle-state hash: it sees every
// field of the battle's saved game that both machines hold, and nothing that
// one machine only shows; two runs with the same seeds agree on it every
// tick; a battle saved and restored in a fresh process shows the same screen
// and goes on with the same hashes as the run that saved it; and the battle
// screen equals the picture kept in tests/expected (looked at;
// VRH_UPDATE_EXPECTED=1 writes it anew).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "LIST.HPP"
#include "MAPS.HPP"
#include "PROJECTL.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "battle_fixture.hpp"
#include "file_fixture.hpp"
#include "fresh_restore.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

constexpr int kSavePass = 60;
constexpr int kPasses = 320;

// What happens in the battle at each pass of a run, the same in every run:
// fires lit on the forest (one of them wandering), the view scrolled by
// keys and by the mini-map.
void Activity(BattleFixture& b, int pass) {
    ViewPort& v = b.view();
    switch (pass) {
        case 3: v.NewTerrainUnit(EFFECT_FIRE, 2, 12); break;
        case 5:
            if (TerrainUnit* t = v.NewTerrainUnit(EFFECT_FIRE2, 1, 14)) t->SetWander(true);
            break;
        case 9: b.KeyDown(SDL_SCANCODE_UP); break;
        case 14: b.KeyUp(SDL_SCANCODE_UP); break;
        case 30: v.NewTerrainUnit(EFFECT_FIRE, 29, 31); break;
        case 80: b.KeyDown(SDL_SCANCODE_LEFT); break;
        case 83: b.KeyUp(SDL_SCANCODE_LEFT); break;
        case 120: v.NewTerrainUnit(EFFECT_FIRE, 0, 11); break;
        case 150: v.SetOrigin(0, 6, false); break;
        default: break;
    }
}

// Passes first + 1 .. last with the activity, the hash after each.
std::vector<uint64_t> Play(BattleFixture& b, int first, int last) {
    std::vector<uint64_t> hashes;
    for (int pass = first + 1; pass <= last; ++pass) {
        Activity(b, pass);
        b.Step();
        hashes.push_back(b.Hash());
    }
    return hashes;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Lines(const std::vector<uint64_t>& hashes) {
    std::ostringstream s;
    for (uint64_t h : hashes) s << std::hex << h << '\n';
    return s.str();
}

// Where two pictures first differ, as "x, y" of the screen.
std::string FirstDifference(const std::string& a, const std::string& b, size_t header) {
    for (size_t i = header; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) {
            const size_t px = (i - header) / 3;
            return std::to_string(px % 320) + ", " + std::to_string(px / 320);
        }
    return a.size() == b.size() ? "none" : "the size";
}

}  // namespace

TEST(BattleState, TwoRunsWithTheSameSeedsAgreeEveryTick) {
    std::vector<uint64_t> first, second, other;
    {
        BattleFixture b;
        first = Play(b, 0, kPasses);
    }
    {
        BattleFixture b;
        second = Play(b, 0, kPasses);
    }
    {
        BattleFixture b(BattleOptions{kOpenField, {}, 777});
        other = Play(b, 0, kPasses);
    }
    ASSERT_EQ(first.size(), size_t(kPasses));
    for (int i = 0; i < kPasses; ++i) ASSERT_EQ(first[size_t(i)], second[size_t(i)]) << "pass " << i + 1;
    EXPECT_NE(first, other) << "another seed makes another battle";
    // The battle went somewhere: the hash changed along the way.
    EXPECT_NE(first.front(), first.back());
}

// The hash is the tests' eye on the battle: every field the battle's saved
// game holds that both machines of a link game hold alike changes it (so
// equal hashes mean equal saves), and what only one machine shows leaves it
// as it was (so two machines agree on it). Each change is taken back, and
// the hash with it.
TEST(BattleState, TheHashSeesWhatTheSaveHoldsAndNotWhatOneMachineShows) {
    BattleFixture b;
    b.Step(5);
    World& w = b.world();
    // An acolyte, and an archer, whose missiles the data draws.
    const std::vector<std::pair<int32, int32>> open = OpenCells(b);
    ASSERT_GE(open.size(), 2u);
    const int32 side = w.PlayerSide();
    Unit* u = AFindObject<Unit>(w.Units().CreateUnit(1, side, open[1].first, open[1].second, 0, UA_GUARD));
    Unit* archer = AFindObject<Unit>(w.Units().CreateUnit(11, side, open[0].first, open[0].second, 0, UA_GUARD));
    ASSERT_TRUE(u && archer);
    b.Step();
    struct Case {
        const char* name;
        std::function<void()> change, undo;
        bool seen;  // whether the hash changes
    };
    uint8 item = u->carriedItem, pending = u->pendingType, suspended = u->suspendedAction;
    int32 captive = u->captiveSerial, stored = u->storedMana;
    uint32 timer = u->typeTimer;
    const int32 experience = gGlobals.sideExperience[side], kills = w.Record().kills[side][0],
                lost = w.Record().unitsLost[side];
    const uint32 local = gGlobals.localRandom.GetSeed();
    const int32 originX = b.view().OriginX(), originY = b.view().OriginY();
    Projectile* missile = nullptr;
    List* made = nullptr;
    const Case cases[] = {
        {"a carried item", [&] { u->carriedItem = uint8(item + 1); }, [&] { u->carriedItem = item; }, true},
        {"a captive", [&] { u->captiveSerial = captive + 9; }, [&] { u->captiveSerial = captive; }, true},
        {"a pending transformation", [&] { u->pendingType = uint8(pending + 1); }, [&] { u->pendingType = pending; },
         true},
        {"its timer", [&] { u->typeTimer = timer + 7; }, [&] { u->typeTimer = timer; }, true},
        {"stored mana", [&] { u->storedMana = stored + 3; }, [&] { u->storedMana = stored; }, true},
        {"a suspended order", [&] { u->suspendedAction = uint8(suspended + 1); },
         [&] { u->suspendedAction = suspended; }, true},
        {"a thief's stash",
         [&] {
             if (!u->bandList) u->bandList = (made = new List(4, false))->OwnGrip();
             AObject<List>(u->bandList)->Add(17);
         },
         [&] {
             AObject<List>(u->bandList)->Remove(17);
             if (made) {
                 delete made;
                 made = nullptr;
                 u->bandList = 0;
             }
         },
         true},
        {"experience", [&] { gGlobals.sideExperience[side] = experience + 5; },
         [&] { gGlobals.sideExperience[side] = experience; }, true},
        {"kills", [&] { w.Record().kills[side][0] = kills + 1; }, [&] { w.Record().kills[side][0] = kills; }, true},
        {"deaths", [&] { w.Record().unitsLost[side] = lost + 1; }, [&] { w.Record().unitsLost[side] = lost; }, true},
        {"a missile in the air",
         [&] {
             missile = new Projectile(archer);
             missile->SetTilePos(archer->TileX(), archer->TileY(), 9, 0);
             missile->Launch(0, archer->TileX(), std::min(archer->TileY() + 3, MAP_H - 1), 9, 9, 4, 4, 1, 3);
         },
         [&] {
             delete missile;
             missile = nullptr;
         },
         true},
        {"the local generator outside a link game", [&] { gGlobals.localRandom.SetSeed(local + 1); },
         [&] { gGlobals.localRandom.SetSeed(local); }, true},
        {"the view's origin", [&] { b.view().SetOriginNow(originX + 1, originY); },
         [&] { b.view().SetOriginNow(originX, originY); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t before = b.Hash();
        c.change();
        if (c.seen)
            EXPECT_NE(b.Hash(), before);
        else
            EXPECT_EQ(b.Hash(), before);
        c.undo();
        EXPECT_EQ(b.Hash(), before) << "taken back";
    }
}

// The half of the test below that runs in a fresh process: it restores the
// battle saved by the parent into a program that started at the main menu,
// at the clock the parent had, then goes on as the parent did.
TEST(BattleStateChild, RestoresAndGoesOn) {
    FreshRestore::Child([](BattleFixture& b) {
        FreshRestore::Report(Lines(Play(b, kSavePass + 1, kPasses)), "hashes");
        const std::vector<uint8> page = b.PagePpm();
        FreshRestore::Report(std::string(page.begin(), page.end()), "page");
    });
}

TEST(BattleState, ABattleRestoredInAFreshProcessGoesOnAlike) {
    FreshRestore fresh;
    BattleFixture b(fresh.Options(BattleOptions()));
    Play(b, 0, kSavePass);
    ASSERT_TRUE(fresh.Save(b));  // pass kSavePass + 1, saved at its end
    const std::vector<uint64_t> hashes = Play(b, kSavePass + 1, kPasses);
    const std::vector<uint8> page = b.PagePpm();

    ASSERT_TRUE(fresh.RunChild("BattleStateChild.RestoresAndGoesOn"));
    EXPECT_TRUE(SameLines(Lines(hashes), fresh.Reported("hashes")));
    const std::string seen = fresh.Reported("page");
    const std::string want(page.begin(), page.end());
    EXPECT_TRUE(seen == want) << "the screens differ first at " << FirstDifference(seen, want, 15);
}

// The battle screen of the open field (the ground of 9110, no unit on it)
// at its 150th picture (the palette's fade in shows each of its steps
// first): the panel, the terrain round the home portal with its fog and
// the fog's edges, the flags, the mini-map with the revealed cells and its
// frame.
TEST(BattleState, TheBattleScreenIsTheExpectedPicture) {
    ScratchDir dir;
    BattleOptions o;
    o.screenshot = dir.path() / "battle_9110.ppm";
    o.screenshotFrame = 150;
    BattleFixture b(o);
    b.Step(60);
    ASSERT_TRUE(fs::exists(o.screenshot));
    const std::string ppm = ReadAll(o.screenshot);
    ASSERT_EQ(ppm.size(), 15u + 384000u);

    const fs::path expected = fs::path(VRH_SOURCE_DIR) / "tests" / "expected" / "battle_9110.ppm";
    const char* update = std::getenv("VRH_UPDATE_EXPECTED");
    if (update && std::string(update) == "1") {
        fs::create_directories(expected.parent_path());
        fs::copy_file(o.screenshot, expected, fs::copy_options::overwrite_existing);
        GTEST_SKIP() << "wrote " << expected;
    }
    const std::string want = ReadAll(expected);
    ASSERT_EQ(want.size(), ppm.size()) << expected;
    EXPECT_TRUE(ppm == want) << "first difference at " << FirstDifference(ppm, want, 15);
}
