// The road fixture; see road_fixture.hpp.
#include "road_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "CONTEXT.HPP"
#include "LEGENDOP.HPP"
#include "MAINMENU.HPP"
#include "STORY.HPP"
#include "TUTORIAL.HPP"
#include "VICTORY.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHROOM.HPP"
#include "WINLOSE.HPP"
#include "file_linux.hpp"
#include "ui_fixture.hpp"

namespace vrhtest {

BattleOptions RoadBattleOptions(const RoadOptions& o, const std::filesystem::path& dataDir) {
    BattleOptions b;
    b.scenario = o.scenario;
    if (!o.intro) b.options.push_back("-NOINTRO");
    // The caller's options follow -NOINTRO, in their own order.
    b.options.insert(b.options.end(), o.options.begin(), o.options.end());
    b.seed = o.seed;
    b.appData = o.appData;
    b.dataDir = dataDir;
    b.keepStartWindows = true;
    return b;
}

RoadData::RoadData(int32 doneFlags) {
    if (!doneFlags) return;
    const uint32 v = uint32(doneFlags);
    // The low byte goes first whatever the machine's byte order: flags 0x0102 are written as 02 01
    // 00 00.
    const char bytes[4] = {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // battle fixture starts the program.
    std::ofstream(data.path() / "done.dat", std::ios::binary).write(bytes, sizeof bytes);
}

// RoadData is the first base, so the data directory exists when BattleFixture is constructed with
// its path. A pass made inside that constructor cannot reach this class's AfterPass, so the
// starting room is noted here.
RoadFixture::RoadFixture(const RoadOptions& options)
    : RoadData(options.doneFlags), BattleFixture(RoadBattleOptions(options, data.path())) {
    Note();
}

int32 RoadFixture::Room() const { return VRH_RoomMgr::CurrentRoom(); }

// Adds a room only when it differs from the last one noted, so rooms 1, 1, 2, 1 leave 1, 2, 1, and
// noting twice after one pass does no harm.
void RoadFixture::Note() {
    const int32 room = Room();
    if (trail_.empty() || trail_.back() != room) trail_.push_back(room);
}

void RoadFixture::Pass(int n) {
    for (int i = 0; i < n; ++i) {
        Step();
        Note();
    }
}

// Makes no pass if the room is already current. It gives up with false as soon as MainPass returns
// false.
bool RoadFixture::PassTo(int32 room, int bound) {
    for (int i = 0; i < bound && Room() != room; ++i) {
        if (!MainPass()) return false;
        Note();
    }
    return Room() == room;
}

bool RoadFixture::PassFrom(int32 room, int bound) {
    for (int i = 0; i < bound && Room() == room; ++i) {
        if (!MainPass()) return false;
        Note();
    }
    return Room() != room;
}

void RoadFixture::ClickAt(int32 x, int32 y) {
    ClickScreen(*this, x, y);
    Note();
}

void RoadFixture::ClickControl(grip control) {
    ClickButton(*this, control);
    Note();
}

// A failed ASSERT leaves only this function, so the calling test runs on unless it checks for the
// failure. Another page can be reached only from the main page, by button 0 for single and 1 for
// double.
void RoadFixture::ClickMenu(uint8 page, int button) {
    MainMenu* menu = AFindObject<MainMenu>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(menu, nullptr) << "not in the main menu";
    if (menu->Page() != page) {
        ASSERT_EQ(menu->Page(), MM_PAGE_MAIN) << "the way to the page starts on the main page";
        ASSERT_TRUE(page == MM_PAGE_SINGLE || page == MM_PAGE_DOUBLE);
        ClickControl(menu->Button(MM_PAGE_MAIN, page == MM_PAGE_SINGLE ? 0 : 1));
        ASSERT_EQ(menu->Page(), page);
    }
    ClickControl(menu->Button(page, button));
}

void RoadFixture::Key(SDL_Scancode key) {
    PressKey(*this, key);
    Note();
}

// Scans row by row and takes the first pixel that, like those 2 away on all four sides, is not
// 254, so a click there is not on the very edge. The margin of 2 keeps these reads inside the cel.
// The result is in screen terms: the row's position plus the pixel's.
std::pair<int32, int32> RoadFixture::InRegion(int32 region) {
    const StoryRegion& row = StoryRegionRow(region);
    const CelPixels cel = ReadCel(RES_ANIM, row.anim, row.cel);
    for (int y = 2; y + 2 < cel.height; ++y)
        for (int x = 2; x + 2 < cel.width; ++x)
            if (cel.At(x, y) != 254 && cel.At(x - 2, y) != 254 && cel.At(x + 2, y) != 254 &&
                cel.At(x, y - 2) != 254 && cel.At(x, y + 2) != 254)
                return {row.x + x, row.y + y};
    return {-1, -1};
}

void RoadFixture::ClickRegion(int32 region) {
    const auto [x, y] = InRegion(region);
    ASSERT_GE(x, 0) << "region " << region << " has no pixels of its own";
    MouseTo(x, y);
    // Gives the program two passes with the pointer over the region before the click.
    Pass(2);
    ClickAt(x, y);
}

void RoadFixture::BandView() {
    MouseTo(2, 2);
    MouseButton(true);
    // Settling between press and release lets the program take the start of the band before the
    // pointer moves on.
    Settle();
    MouseTo((VIEW_COLS - 2) * TILE_W - 2, (VIEW_ROWS - 2) * TILE_H - 2);
    MouseButton(false);
    Settle();
    Note();
}

// Looks up the front window afresh each round, as closing one may bring up the next, and stops at
// the first that is not a start window. Six rounds are the limit, so a window that stays open
// cannot hang the test.
void RoadFixture::DoneWithStartWindows() {
    for (int guard = 0; guard < 6; ++guard) {
        Object* front = FrontContext();
        if (LegendOpponent* l = dynamic_cast<LegendOpponent*>(front))
            ClickControl(l->DoneButton());
        else if (WinLose* w = dynamic_cast<WinLose*>(front))
            ClickControl(w->DoneButton());
        else if (dynamic_cast<Tutorial*>(front))
            Key(SDL_SCANCODE_ESCAPE);
        else
            break;
        Pass(2);
    }
}

int RoadFixture::AwaitOutcome(int bound) {
    for (int i = 0; i < bound && BattleOutcome() < 0 && Room() == ROOM_WORLD; ++i) Pass();
    // Read before the click on Done, which may end the battle. Leaving the world room also ends
    // the wait, and without an outcome that gives -1.
    const int outcome = BattleOutcome();
    if (outcome < 0) return -1;
    ClickControl(FrontPopup<VictoryDefeat>()->DoneButton());
    return outcome;
}

}  // namespace vrhtest
