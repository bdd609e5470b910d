// The roads a player takes through the whole game, on the sample data: the
// real program started in this process (the battle fixture's start, with its
// dummy drivers, its clock and its input through SDL's queue), in a data
// directory of its own (the progress files a road writes stay there), and
// walked from room to room by the player's own clicks and keys. Each pass
// notes the room it ends in, so a test can say which rooms the road went
// through.
//
//   RoadFixture r;                         // the introduction first
//   ASSERT_TRUE(r.PassTo(ROOM_MAINMENU));
//   r.ClickMenu(MM_PAGE_MAIN, 0);          // Single Player
//   r.ClickRegion(2);                      // a region of the campaign map
//   EXPECT_EQ(r.Trail(), (std::vector<int32>{ROOM_CINE, ROOM_MAINMENU, ...}));
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "battle_fixture.hpp"
#include "cine_fixture.hpp"

namespace vrhtest {

struct RoadOptions {
    // A battle's number on the command line (0: none).
    int32 scenario = 0;
    // False: the program starts with "-NOINTRO", at the main menu.
    bool intro = false;
    // Further command-line options.
    std::vector<std::string> options;
    uint32 seed = 12345;
    // done.dat's flags of the story lines finished (0: no file).
    int32 doneFlags = 0;
    // The save directory's parent; empty: a scratch directory.
    std::filesystem::path appData{};
};

// The data directory of a road: the build's sample data linked into a
// scratch directory that the road may write its progress files into.
struct RoadData {
    explicit RoadData(int32 doneFlags);
    LinkedDataDir data;
};

class RoadFixture : private RoadData, public BattleFixture {
public:
    explicit RoadFixture(const RoadOptions& options = RoadOptions());

    const std::filesystem::path& DataDir() const { return data.path(); }

    // The current room, and the rooms passed through so far (each once in a
    // row; the first is the room the program started in).
    int32 Room() const;
    const std::vector<int32>& Trail() const { return trail_; }
    // One pass of the main loop, the room noted.
    void Pass(int n = 1);
    // Passes until the room is the current one (at most bound); whether it is.
    bool PassTo(int32 room, int bound = 3000);
    // Passes while the room stays the current one (at most bound); whether
    // another came.
    bool PassFrom(int32 room, int bound = 3000);

    // The player's hands, each followed by the passes that take the input:
    // a click at a screen point, on a control (a button by its grip), on a
    // main menu button (its page shown first by the buttons that lead
    // there), a key pressed and let go.
    void ClickAt(int32 x, int32 y);
    void ClickControl(grip control);
    void ClickMenu(uint8 page, int button);
    void Key(SDL_Scancode key);
    // A click on a region of the campaign map (inside its own pixels).
    void ClickRegion(int32 region);
    // The middle of the first run of a region's own pixels on the campaign
    // map, or (-1, -1).
    static std::pair<int32, int32> InRegion(int32 region);

    // In a battle: a band drawn with the pointer over the whole of the view
    // on the screen, which selects the player's units shown there.
    void BandView();
    // In a battle: the windows it opens at its start (the objectives, the
    // legend opponent, a lesson) closed with their Done, as the player
    // closes them.
    void DoneWithStartWindows();
    // In a battle: the victory or defeat panel awaited (at most bound
    // ticks), then its Done clicked; -1 when none came, else 1 for a
    // victory, 0 for a defeat.
    int AwaitOutcome(int bound);

protected:
    void AfterPass() override { Note(); }

private:
    void Note();
    std::vector<int32> trail_;
};

BattleOptions RoadBattleOptions(const RoadOptions& o, const std::filesystem::path& dataDir);

}  // namespace vrhtest
