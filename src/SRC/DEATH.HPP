// Room 7, the death screen: after a battle lost outside link games. The
// scenario chooses a picture of the defeat with its palette, an epitaph of
// table 1810 (spoken) and a lament; the story line's name stands under the
// epitaph. Four buttons lead on, each only through the popup that carries the
// choice out: play the battle again (the replay's confirmation), load a
// saved game (the load screen), a new story (its confirmation) and leave the
// game (its confirmation).
//
// THE DEFEAT TABLE, by the scenario's number: the three scenarios of a row
// share its epitaph, lament and picture; the legend campaign has one row of
// its own whose lament follows the stage (level mod 3). A scenario in no row
// (outside the legend campaign) gets the neutral row: the first row's lament
// and picture and an epitaph that names no place (1810/99).
#pragma once

#include "TEXT.HPP"
#include "VRHROOM.HPP"

constexpr int32 DEATH_BACKGROUND = 8200;
constexpr int32 DEATH_EPITAPHS = 1810;

// One row of the defeat table.
struct DefeatRow {
    int32 epitaph;  // entry of table 1810
    int32 music;    // sound
    int32 picture;  // ANIM and palette
    bool operator==(const DefeatRow&) const = default;
};
// The row of a scenario in the game mode at the level.
DefeatRow DefeatRowOf(int32 scenario, int32 gameMode, int32 level);

class Death : public VRH_Room {
public:
    // Event mask 22; no canvas, nothing started.
    Death();
    explicit Death(ReviveTag t) : VRH_Room(t), texts_(t) {}
    ~Death() override;
    bool RestoreCheck(RestoreAudit& audit) override;

    void Setup() override;
    // The first pass starts the lament and the spoken epitaph.
    void Cycle() override;
    // A release of one of the four buttons opens its popup; everything else
    // goes to the room's base (Esc opens the game menu from the application).
    int HandleMsg(Message& msg) override;
    // The epitaph and the lament stop.
    void Cleanup() override;

    enum Button { kReplay = 0, kLoad = 1, kNewStory = 2, kLeave = 3, kButtons = 4 };
    grip ButtonGrip(int i) const { return i >= 0 && i < kButtons ? buttons_[i] : 0; }
    const DefeatRow& Row() const { return row_; }
    bool Started() const { return started_ != 0; }
    grip CanvasCel() const { return canvas_; }
    grip Music() const { return music_; }

private:
    SquibRes texts_;
    grip background_;
    grip buttons_[kButtons];
    grip music_;
    DefeatRow row_;
    int32 started_;
    int32 lineGroup_, lineEntry_;
    grip canvas_;
    int32 canvasNumber_;
    grip picture_;
};
