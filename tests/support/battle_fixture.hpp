// The battle test fixture: the real game started in this process on a
// scenario of the sample data (the program's own start-up with its command
// line, the dummy video and audio drivers, a clock that only the test moves,
// sleeps that take no time), stepped tick by tick through the program's own
// main loop, fed with SDL input and read back. Every battle test builds on
// it; later parts of the battle add their own ways in (the action pools, the
// panel) here, beside the ones below.
//
//   BattleFixture b;                  // the open field, the default seed
//   b.Step(20);                       // 20 passes of the main loop
//   b.KeyDown(SDL_SCANCODE_RIGHT);    // held until KeyUp
//   b.MouseTo(300, 100); b.Click();   // the pointer and its left button
//   b.world().View().OriginX(); b.Hash();
//
// Saved games go to a scratch save directory of the fixture (or the one
// given); a fresh process that restores one gets the same directory (and,
// for a test of what reads the platform clock, the clock at which the saving
// run wrote it: SaveClockNanos, AdvanceClockTo): fresh_restore.hpp runs such
// a process for a test.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "VIEWPORT.HPP"
#include "WORLD.HPP"
#include "WORLDMAP.HPP"
#include "engine_fixture.hpp"
#include "file_fixture.hpp"

namespace vrhtest {

// The open field: the ordinary battlefield with no unit and no win
// condition, which no room starts; the battle of a test that brings its own
// units, or none. (Scenario 9110 is the same ground as a story stage, with
// its armies and win conditions.)
constexpr int32 kOpenField = 9111;

struct BattleOptions {
    // The scenario number on the command line; 0 gives none, and the options
    // choose the first room ("-NOINTRO": the main menu, for a run that
    // restores a battle; "-SHOWOFF": the demonstration).
    int32 scenario = kOpenField;
    // Further command-line options ("-NOFOG", "-SHOWOFF", ...).
    std::vector<std::string> options;
    uint32 seed = 12345;
    // The save directory's parent (APPDATA); empty: a scratch directory.
    std::filesystem::path appData{};
    // A screenshot written by the platform at the present of that number
    // (VRH_SCREENSHOT, VRH_SCREENSHOT_FRAME); empty: none.
    std::filesystem::path screenshot{};
    int screenshotFrame = 1;
    // False: the computer opponent sits the battle out (its sides' units
    // still act on their own), for tests of other parts that count on a
    // still map.
    bool computerPlays = true;
    // How much later than the fixture's usual start the platform clock
    // reads when the program starts (the phase of its seconds and ticks).
    int64_t clockLaterNanos = 0;
    // The data directory; empty: the build's sample data (which no test may
    // write into: a test that writes the player's files, sound.cfg say,
    // gives a LinkedDataDir of its own).
    std::filesystem::path dataDir{};
    // False: the windows a battle opens at its start (the scenario's
    // objectives, the legend opponent, the tutorial's first lesson) are
    // closed at once, as the player
    // closes them, when the fixture starts or enters a battle; true keeps
    // them open for a test of them.
    bool keepStartWindows = false;
    // Nonzero: once a pass has gone that long in real time without a
    // sleep, the clock follows real time until the next sleep. The clock
    // otherwise moves only when the program sleeps, and a link game's wait
    // on its peer (a lost packet's resend, a peer that has ended) would
    // never come to its end; a normal pass never sees the difference.
    int64_t followStallsAfterNanos = 0;
};

class BattleFixture {
public:
    explicit BattleFixture(const BattleOptions& options = BattleOptions());
    virtual ~BattleFixture();
    BattleFixture(const BattleFixture&) = delete;
    BattleFixture& operator=(const BattleFixture&) = delete;

    // n passes of the main loop (with a battle, one tick each).
    void Step(int n = 1);
    // Steps until the battle's game clock reaches the tick.
    void StepTo(uint32 tick);
    // Leaves the current room for a battle of the scenario in the game mode
    // (the tutorial, a link game, ...), as a menu would: the scenario name
    // and the mode set, room 2 asked for, one pass (and the start windows
    // closed, unless the options keep them).
    void Enter(int32 scenario, int32 gameMode);
    // Closes the windows over the battle that it opens at its start (the
    // legend opponent in front, the objectives behind it; the tutorial's
    // first lesson), as their Done (the lesson's Esc) does.
    void CloseStartWindows();
    // Leaves the battle for the main menu (one pass).
    void Leave();

    // Input through SDL's queue, taken by the platform's pump at the next
    // pass. Keys by SDL scan code; the pointer placed in game coordinates.
    void KeyDown(SDL_Scancode key);
    void KeyUp(SDL_Scancode key);
    void MouseTo(int32 x, int32 y);
    void MouseButton(bool down, bool right = false);
    // Passes until the input given has been taken (at most 10).
    void Settle();
    // A left (or right) press and release at the pointer, each settled.
    void Click(bool right = false);

    // The battle's parts (the battle must be running).
    World& world() const;
    ViewPort& view() const;
    Map& map() const;
    WorldMap& miniMap() const;
    uint32 Tick() const;
    uint64_t Hash() const;
    // The drawing page (320 x 400 palette indexes) and the view's canvas.
    std::vector<uint8> Page() const;
    std::vector<uint8> Canvas() const;
    // The 20 x 38 pixels of the canvas that show a map cell in view, and the
    // picture of a tile of the battle's terrain set.
    std::vector<uint8> CanvasBlock(int32 x, int32 y) const;
    std::vector<uint8> TilePicture(int32 tile) const;
    // The page through the screen palette as a PPM picture, as the
    // screenshot writes it.
    std::vector<uint8> PagePpm() const;

    // A save into the slot (1..10) at the end of a pass, and a restore from
    // it; both as the main loop does them. Save tells whether the file is
    // there.
    bool Save(int slot);
    // One pass that writes the slot's save, asked for by whatever the test
    // set going (a key that commits a save screen's choice, say); the old
    // file is taken away first and the clock noted as Save notes it.
    // Whether the file is there.
    bool StepSaving(int slot);
    void Restore(int slot);
    const std::filesystem::path& AppData() const { return appData_; }
    // The clock as a number, and a clock brought up to a number (never back).
    int64_t ClockNanos() const { return clock_.Nanos(); }
    void AdvanceClockTo(int64_t nanos);
    // The clock as it stood when the last Save's pass had written the file,
    // before the pass waited for the next tick: a fresh process that restores
    // at it reads the game clock in the same phase as the saving run.
    int64_t SaveClockNanos() const { return saveClock_; }

protected:
    // Called after every pass that Step makes.
    virtual void AfterPass() {}

private:
    std::unique_ptr<CwdGuard> cwd_;
    std::unique_ptr<ScratchDir> scratch_;
    std::unique_ptr<EnvGuard> env_;
    ManualClock clock_;
    int64_t saveClock_ = 0;
    bool keepStartWindows_ = false;
    std::filesystem::path appData_;
    std::vector<std::string> args_;
    bool started_ = false;
};

// The options of a run that starts at the main menu, without the
// introduction, on the data directory given (none: the sample data).
BattleOptions MainMenuOptions(const std::filesystem::path& dataDir = {});

// The options of a fresh process that restores a parent's saved battle: no
// scenario (the program starts at the main menu), the parent's application
// data under dir.
BattleOptions RestoringOptions(const char* dir);

// Open cells in view (not fogged, no unit, no space), in row order.
std::vector<std::pair<int32, int32>> OpenCells(BattleFixture& b);

// The player's hands: a key pressed and let go, text typed with Alt held
// (capitals, space and '/'), a click at a screen point, a click on a map
// cell (scrolled into view with the arrow keys first; low in the cell).
void PressKey(BattleFixture& b, SDL_Scancode key);
// One key going down or up, put into SDL's queue as the keyboard would.
void PushKey(SDL_Scancode key, bool down);
// Put into SDL's queue at once, for a program that takes them while it
// waits inside a pass: a key pressed and let go; the pointer placed at a
// screen point and a press and release of the left button there.
void QueueKeyPress(SDL_Scancode key);
void QueueClick(int32 x, int32 y);
void TypeCode(BattleFixture& b, const std::string& text);
void ClickScreen(BattleFixture& b, int32 x, int32 y, bool right = false);
void BringIntoView(BattleFixture& b, int32 x, int32 y);
void ClickMapCell(BattleFixture& b, int32 x, int32 y, bool right = false);

// Steps (at most n passes) until done() holds; whether it does.
template <typename F>
bool StepUntil(BattleFixture& b, int n, F done) {
    for (int i = 0; i < n && !done(); ++i) b.Step();
    return done();
}
// The units of a side, in the order of its list.
std::vector<Unit*> SideUnits(BattleFixture& b, int32 side);
// A click in the middle of a panel button (1..7: MOVE TO, ATTACK, GUARD,
// DISBAND, SKILL, TRANSFORM or summon, DROP) and of a choice button (1..5).
void ClickPanelButton(BattleFixture& b, int32 i);
void ClickChoiceButton(BattleFixture& b, int32 j);
// A click in the middle of a button of the screen (a popup's, a room's).
void ClickButton(BattleFixture& b, grip button);
// Selects the unit with a click on it; where the pictures of neighbours
// overlap, Tab goes on to the next unit until it is the one.
void SelectUnit(BattleFixture& b, Unit* u);

// The context in front of the context manager's list (the popup opened
// last), and the same when it is a T (else null).
Object* FrontContext();
template <class T>
T* FrontPopup() {
    return dynamic_cast<T*>(FrontContext());
}

// The battle's end as the victory and defeat panel shows it: -1 while no
// panel is open in front, 0 a defeat, 1 a victory.
int BattleOutcome();

// The first anchor (row order, from the given row on) at which every cell of
// the pattern (offsets from the anchor) is plain ground of the kind, with no
// space, unit or item on it.
bool FindGround(BattleFixture& b, const std::vector<std::pair<int32, int32>>& pattern, int32* x, int32* y,
                int32 fromRow = 0, int32 kind = 4);

}  // namespace vrhtest
