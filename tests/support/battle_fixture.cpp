// The battle test fixture; see battle_fixture.hpp.
#include "VICTORY.HPP"
#include "battle_fixture.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>

#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "LEGENDOP.HPP"
#include "MEMMGR.HPP"
#include "MOUSEINT.HPP"
#include "TEXT.HPP"
#include "TUTORIAL.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "VRHGUY.HPP"
#include "VRHROOM.HPP"
#include "WINLOSE.HPP"
#include "key_event.hpp"
#include "file_linux.hpp"
#include "input_linux.hpp"
#include "movie_linux.hpp"
#include "os_linux.hpp"
#include "video_linux.hpp"

namespace vrhtest {

namespace {

// FastSleep and StallFollowingNanos have no object to ask, so they reach the fixture's clock
// through this. It holds one clock, so only one fixture may live at a time.
ManualClock* gFixtureClock = nullptr;
// The clock when the last sleep began, and whether one came since the mark.
int64_t gLastSleepStart = 0;
bool gSleptSinceMark = false;
// The real time a pass may go without a sleep before the clock follows it
// (0: never), and the real time of the last sleep.
int64_t gStallGrace = 0;
int64_t gRealAtSleep = 0;

int64_t RealNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// How far real time has gone past the grace since the last sleep.
int64_t StallNanos() {
    if (!gStallGrace) return 0;
    // With a grace of 2 s and 5 s of real time since the last sleep, the clock runs 3 s ahead.
    const int64_t over = RealNanos() - gRealAtSleep - gStallGrace;
    return over > 0 ? over : 0;
}

int64_t StallFollowingNanos() { return (gFixtureClock ? gFixtureClock->Nanos() : 0) + StallNanos(); }

// The program's sleeps move the test's clock instead of waiting.
void FastSleep(uint32 ms) {
    if (!gFixtureClock) return;
    // A stall's time stays on the clock.
    gFixtureClock->AdvanceNanos(StallNanos());
    // Only after the stall is on the clock: reset earlier, StallNanos would give 0 and the time
    // would fall back; not reset, the same stall would count twice.
    gRealAtSleep = RealNanos();
    gLastSleepStart = gFixtureClock->Nanos();
    gSleptSinceMark = true;
    gFixtureClock->AdvanceNanos(int64_t(ms) * 1000000);
}

}  // namespace

void PushKey(SDL_Scancode key, bool down) {
    SDL_Event e = KeyEvent(key, down);
    SDL_PushEvent(&e);
}

void QueueKeyPress(SDL_Scancode key) {
    PushKey(key, true);
    PushKey(key, false);
}

void QueueClick(int32 x, int32 y) {
    if (MouseInt* m = AMouseInt()) m->SetPos(x, y);
    for (bool down : {true, false}) PushMouseButton(down);
}

BattleFixture::BattleFixture(const BattleOptions& options) {
    // The dummy drivers, also when the test runs outside ctest.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    cwd_ = std::make_unique<CwdGuard>(options.dataDir.empty() ? std::filesystem::path(VRH_TEST_DATA_DIR)
                                                               : options.dataDir);
    env_ = std::make_unique<EnvGuard>();
    if (!options.dataDir.empty()) env_->Set("VRH_DATA_DIR", options.dataDir.string());
    // Without a directory from the caller the application data goes to a scratch one of this
    // fixture; a caller who restores in a second fixture must give both the same.
    if (options.appData.empty()) {
        scratch_ = std::make_unique<ScratchDir>();
        appData_ = scratch_->path() / "appdata";
    } else {
        appData_ = options.appData;
    }
    env_->Set("APPDATA", appData_.string());
    env_->Set("LOCALAPPDATA", std::nullopt);
    env_->Set("VRH_SCREENSHOT", options.screenshot.empty() ? std::nullopt
                                                            : std::optional<std::string>(options.screenshot.string()));
    env_->Set("VRH_SCREENSHOT_MS", std::nullopt);
    env_->Set("VRH_SCREENSHOT_FRAME", std::to_string(options.screenshotFrame));
    VideoResetScreenshotForTest();
    OsForgetSaveDir();
    clock_.AdvanceNanos(options.clockLaterNanos);
    gFixtureClock = &clock_;
    OsSetSleeper(&FastSleep);
    gStallGrace = options.followStallsAfterNanos;
    // Starts the stall count afresh; the value left by an earlier fixture would make the clock
    // leap by the time since.
    gRealAtSleep = RealNanos();
    if (gStallGrace) OsSetClockSource(&StallFollowingNanos);
    OsResetPacer();
    // The movie layer's pacer too: a deadline left by an earlier test lies
    // ahead of this test's clock, and the first movie would wait for it.
    MovieResetPacer();
    gGlobals = GameGlobals();
    SquibRes::SetBase(0);
    MainSetStartPauseForTest(0);
    gMemMgr->RestartSystemNumbering();

    // Built like a command line: scenario 5 with the option -NOINTRO becomes vrh 5 -NOINTRO, and
    // scenario 0 adds no number.
    args_ = {"vrh"};
    if (options.scenario) args_.push_back(std::to_string(options.scenario));
    args_.insert(args_.end(), options.options.begin(), options.options.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of args_, so args_ must not change after this; the
    // closing null is not in the count passed on.
    for (std::string& a : args_) argv.push_back(a.data());
    argv.push_back(nullptr);
    MainStartUp(int(args_.size()), argv.data(), options.seed);
    started_ = true;
    keepStartWindows_ = options.keepStartWindows;
    if (!keepStartWindows_) CloseStartWindows();
    // The record belongs to the battle that start-up made, so this can only follow it. A battle
    // begun later through Enter does not pass here.
    if (!options.computerPlays)
        if (World* w = CurrentWorld()) w->Record().computerSidesRun = 0;
    // Drops what start-up queued, so that the first pass sees only the test's own input.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// The program shuts down first, while its sleeps still move the test's clock. gStallGrace is
// cleared only after it has told whether a clock source was set.
BattleFixture::~BattleFixture() {
    if (started_) MainShutDown();
    OsSetSleeper(nullptr);
    if (gStallGrace) OsSetClockSource(nullptr);
    gStallGrace = 0;
    gFixtureClock = nullptr;
    OsForgetSaveDir();
    MainSetStartPauseForTest(4000);
    gGlobals = GameGlobals();
}

// A failed ASSERT_TRUE leaves Step alone, not the test that called it, so loops over Step need a
// bound of their own.
void BattleFixture::Step(int n) {
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(MainPass()) << "the program quit";
        AfterPass();
    }
}

// Makes no pass when the tick is already reached, and gives up silently after 100000 passes.
void BattleFixture::StepTo(uint32 tick) {
    for (int guard = 0; Tick() < tick && guard < 100000; ++guard) Step();
}

// Name and mode are in place before the room is asked for. CloseStartWindows does nothing until a
// world exists, so the pass comes before it.
void BattleFixture::Enter(int32 scenario, int32 gameMode) {
    AppState* s = CurrentAppState();
    ASSERT_NE(s, nullptr);
    std::snprintf(s->scenarioName, sizeof s->scenarioName, "%d", int(scenario));
    gGlobals.gameMode = gameMode;
    VRH_RoomMgr::NewRoom(ROOM_WORLD);
    Step();
    if (!keepStartWindows_) CloseStartWindows();
}

// Stops at the first front context that is none of the three kinds. The bound of four ends the
// loop should a window stay in front after its Cleanup.
void BattleFixture::CloseStartWindows() {
    if (!CurrentWorld()) return;
    for (int guard = 0; guard < 4; ++guard) {
        Object* front = FrontContext();
        if (LegendOpponent* l = dynamic_cast<LegendOpponent*>(front))
            l->Cleanup();
        else if (WinLose* w = dynamic_cast<WinLose*>(front))
            w->Cleanup();
        else if (Tutorial* t = dynamic_cast<Tutorial*>(front))
            t->Cleanup();
        else
            break;
    }
}

void BattleFixture::Leave() {
    VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
    Step();
}

void BattleFixture::KeyDown(SDL_Scancode key) { PushKey(key, true); }
void BattleFixture::KeyUp(SDL_Scancode key) { PushKey(key, false); }

void BattleFixture::MouseTo(int32 x, int32 y) {
    if (MouseInt* m = AMouseInt()) m->SetPos(x, y);
}

void BattleFixture::MouseButton(bool down, bool right) { PushMouseButton(down, right); }

// Runs one pass at least and eleven at most, going on while mouse reports or events are still
// queued.
void BattleFixture::Settle() {
    Step();
    for (int i = 0; i < 10 && (MouseInt::QueuedReports() > 0 || gEventMgr->QueuedEvents() > 0); ++i) Step();
}

// Press and release are settled apart, so that passes run on the press before the release is
// queued.
void BattleFixture::Click(bool right) {
    MouseButton(true, right);
    Settle();
    MouseButton(false, right);
    Settle();
}

World& BattleFixture::world() const {
    World* w = CurrentWorld();
    if (!w) {
        ADD_FAILURE() << "no battle is running";
        std::abort();
    }
    return *w;
}

ViewPort& BattleFixture::view() const { return world().View(); }
Map& BattleFixture::map() const { return world().GetMap(); }

WorldMap& BattleFixture::miniMap() const {
    WorldMap* m = world().MiniMap();
    if (!m) {
        ADD_FAILURE() << "the battle has no mini-map";
        std::abort();
    }
    return *m;
}

uint32 BattleFixture::Tick() const { return gEventMgr ? gEventMgr->GameClock().GetTicks() : 0; }

uint64_t BattleFixture::Hash() const { return world().StateHash(); }

std::vector<uint8> BattleFixture::Page() const {
    const uint8* p = VideoGetState().DrawPage;
    return std::vector<uint8>(p, p + VIDEO_PAGE_BYTES);
}

std::vector<uint8> BattleFixture::Canvas() const {
    const uint8* px = view().CanvasPixels();
    if (!px) return {};
    return std::vector<uint8>(px, px + size_t(VIEW_CANVAS_W) * VIEW_CANVAS_H);
}

// With the origin at (10, 8) the cell (12, 9) is column 2, row 1 of the canvas: its first pixel is
// TILE_H rows down and 2 * TILE_W across. A cell outside gives an empty vector.
std::vector<uint8> BattleFixture::CanvasBlock(int32 x, int32 y) const {
    const std::vector<uint8> canvas = Canvas();
    const int32 c = x - view().OriginX(), r = y - view().OriginY();
    std::vector<uint8> out;
    if (canvas.empty() || c < 0 || c >= VIEW_COLS || r < 0 || r >= VIEW_ROWS) return out;
    for (int row = 0; row < TILE_H; ++row)
        for (int col = 0; col < TILE_W; ++col)
            out.push_back(canvas[size_t(r * TILE_H + row) * VIEW_CANVAS_W + size_t(c * TILE_W + col)]);
    return out;
}

std::vector<uint8> BattleFixture::TilePicture(int32 tile) const {
    const uint8* rec = map().Terrain().TileRecord(tile);
    if (!rec) return {};
    return std::vector<uint8>(rec + TILE_PICTURE_AT, rec + TILE_PICTURE_AT + TILE_W * TILE_H);
}

std::vector<uint8> BattleFixture::PagePpm() const {
    const VideoState& v = VideoGetState();
    const std::string header = "P6\n" + std::to_string(VIDEO_WIDTH) + " " + std::to_string(VIDEO_HEIGHT) + "\n255\n";
    std::vector<uint8> out(header.begin(), header.end());
    for (size_t i = 0; i < VIDEO_PAGE_BYTES; ++i) {
        const uint8 c = v.DrawPage[i];
        for (int k = 0; k < 3; ++k) out.push_back(v.palette[size_t(c) * 3 + size_t(k)]);
    }
    return out;
}

// Only fills in the slot and the description; the pass in StepSaving does the saving.
bool BattleFixture::Save(int slot) {
    saveSlot = uint16(slot);
    std::snprintf(saveDescription, sizeof saveDescription, "battle %d", slot);
    return StepSaving(slot);
}

bool BattleFixture::StepSaving(int slot) {
    const std::filesystem::path file = std::filesystem::path(OsSaveDir()) / (std::to_string(slot) + ".sav");
    std::error_code ec;
    // An old file would pass for a new one, so it goes first; with ec a missing file throws
    // nothing.
    std::filesystem::remove(file, ec);
    // Cleared right before the pass, so that a sleep of an earlier one is not taken for its
    // closing wait.
    gSleptSinceMark = false;
    Step();
    // The pass ends with its wait for the next tick, after the save.
    saveClock_ = gSleptSinceMark ? gLastSleepStart : clock_.Nanos();
    return std::filesystem::exists(file, ec);
}

// MainSaveRestore takes no slot, so restoreNum has to be set first.
void BattleFixture::Restore(int slot) {
    restoreNum = uint16(slot);
    MainSaveRestore();
}

void BattleFixture::AdvanceClockTo(int64_t nanos) {
    if (nanos > clock_.Nanos()) clock_.AdvanceNanos(nanos - clock_.Nanos());
}

BattleOptions MainMenuOptions(const std::filesystem::path& dataDir) {
    BattleOptions o;
    o.scenario = 0;
    o.options = {"-NOINTRO"};
    o.dataDir = dataDir;
    return o;
}

BattleOptions RestoringOptions(const char* dir) {
    BattleOptions o = MainMenuOptions();
    // A fixed place under the caller's directory, so that fixtures given the same dir share their
    // application data.
    o.appData = std::filesystem::path(dir) / "appdata";
    return o;
}

// Looks at 9 by 6 cells, two in from the origin: with the origin at (10, 20), columns 12 to 20 and
// rows 22 to 27. The result may be empty.
std::vector<std::pair<int32, int32>> OpenCells(BattleFixture& b) {
    std::vector<std::pair<int32, int32>> out;
    ViewPort& v = b.view();
    for (int32 y = v.OriginY() + 2; y <= v.OriginY() + 7; ++y)
        for (int32 x = v.OriginX() + 2; x <= v.OriginX() + 10; ++x)
            if (OnMap(x, y) && !v.IsFogged(x, y) && !b.map().GetSpace(x, y) && !b.world().Units().GetUnitAt(x, y))
                out.push_back({x, y});
    return out;
}

// The list keeps its own place in the walk, so nothing in the loop may walk the same list. Values
// that lead to no unit are left out.
std::vector<Unit*> SideUnits(BattleFixture& b, int32 side) {
    std::vector<Unit*> out;
    List& l = b.world().Units().SideList(side);
    for (ListNode* n = l.FirstNode(); n; n = l.NextNode())
        if (Unit* u = AFindObject<Unit>(grip(n->value))) out.push_back(u);
    return out;
}

void ClickButton(BattleFixture& b, grip button) {
    VRH_Button* control = AFindObject<VRH_Button>(button);
    ASSERT_TRUE(control);
    const TClipRect& r = control->Scrim().clipArea;
    ClickScreen(b, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
}

void ClickPanelButton(BattleFixture& b, int32 i) { ClickButton(b, b.world().Record().commandButtons[i - 1]); }

void ClickChoiceButton(BattleFixture& b, int32 j) { ClickButton(b, b.world().Record().choiceButtons[j - 1]); }

// The click may select something else, so Tab moves on, 12 times at most, until the unit is
// selected. A miss is recorded but does not stop the test.
void SelectUnit(BattleFixture& b, Unit* u) {
    ClickMapCell(b, u->TileX(), u->TileY());
    for (int i = 0; i < 12 && b.view().SelectionId() != u->serialNum; ++i) PressKey(b, SDL_SCANCODE_TAB);
    EXPECT_EQ(b.view().SelectionId(), u->serialNum);
}

Object* FrontContext() {
    if (!gContextMgr) return nullptr;
    ListNode* n = gContextMgr->Contexts().FirstNode();
    return n ? AFindObject<Object>(grip(n->value)) : nullptr;
}

int BattleOutcome() {
    const VictoryDefeat* panel = FrontPopup<VictoryDefeat>();
    return panel ? (panel->Won() ? 1 : 0) : -1;
}

void PressKey(BattleFixture& b, SDL_Scancode key) {
    b.KeyDown(key);
    b.Settle();
    b.KeyUp(key);
    b.Settle();
}

void TypeCode(BattleFixture& b, const std::string& text) {
    SDL_SetModState(KMOD_LALT);
    for (char c : text) {
        // The text must be capital letters, spaces and slashes: 'C' becomes SDL_SCANCODE_A + 2.
        const SDL_Scancode k = c == ' '   ? SDL_SCANCODE_SPACE
                               : c == '/' ? SDL_SCANCODE_SLASH
                                          : SDL_Scancode(SDL_SCANCODE_A + (c - 'A'));
        PressKey(b, k);
    }
    SDL_SetModState(KMOD_NONE);
}

void ClickScreen(BattleFixture& b, int32 x, int32 y, bool right) {
    b.MouseTo(x, y);
    b.Click(right);
}

// Scrolls until the cell lies 2 to 12 columns and 2 to 8 rows from the origin, at most one key for
// each axis in a round. After 80 rounds it ends without a failure, wherever the cell is.
void BringIntoView(BattleFixture& b, int32 x, int32 y) {
    ViewPort& v = b.view();
    auto inView = [&] { return x >= v.OriginX() + 2 && x <= v.OriginX() + 12 && y >= v.OriginY() + 2 && y <= v.OriginY() + 8; };
    for (int i = 0; i < 80 && !inView(); ++i) {
        const int32 ox = v.OriginX(), oy = v.OriginY();
        if (x < ox + 2) PressKey(b, SDL_SCANCODE_LEFT);
        else if (x > ox + 12) PressKey(b, SDL_SCANCODE_RIGHT);
        if (y < oy + 2) PressKey(b, SDL_SCANCODE_UP);
        else if (y > oy + 8) PressKey(b, SDL_SCANCODE_DOWN);
        b.Step(3);
    }
    b.Step(10);  // the glide of the canvas
}

// The cell at origin + 1 is drawn at the screen's edge, hence the - 1: with OriginX 10, x = 13 is
// clicked two and a half tiles from the left.
void ClickMapCell(BattleFixture& b, int32 x, int32 y, bool right) {
    BringIntoView(b, x, y);
    const ViewPort& v = b.view();
    // Low in the cell: the picture of a unit on the cell below reaches up
    // into it.
    ClickScreen(b, (x - v.OriginX() - 1) * TILE_W + TILE_W / 2, (y - v.OriginY() - 1) * TILE_H + TILE_H - 8, right);
}

// Tries anchors row by row from fromRow and returns the first where every offset fits; x and y are
// untouched on false. An empty pattern fits the first cell tried.
bool FindGround(BattleFixture& b, const std::vector<std::pair<int32, int32>>& pattern, int32* x, int32* y,
                int32 fromRow, int32 kind) {
    for (int32 ay = fromRow; ay < MAP_H; ++ay)
        for (int32 ax = 0; ax < MAP_W; ++ax) {
            bool ok = true;
            for (const auto& [dx, dy] : pattern) {
                const int32 cx = ax + dx, cy = ay + dy;
                // OnMap comes first so that offsets past the edge, negative ones too, never reach
                // the lookups.
                ok = OnMap(cx, cy) && b.map().GetTerrainType(cx, cy) == kind && !b.map().GetSpace(cx, cy) &&
                     !b.world().Units().GetUnitAt(cx, cy) && !b.world().Items().GetItem(cx, cy);
                if (!ok) break;
            }
            if (ok) {
                *x = ax;
                *y = ay;
                return true;
            }
        }
    return false;
}

}  // namespace vrhtest
