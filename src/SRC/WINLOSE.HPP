// WinLose: the popup that tells the player what wins and what loses the
// scenario. The battle opens it when it begins (not in the tutorial or the
// demonstration) and from the panel's objectives button.
//
// It shows two texts of table 2010, each a heading (entries 1 and 2) and an
// objective after one blank, speaks the two objectives, shows the hero's
// portrait (a victory and a defeat picture in the story lines, the
// character's parts in the legend campaign and link games) and has a Done
// button; in story line 4 a second button, Undone, only cycles its caption
// through 1910/24 to 1910/27. The objectives:
//   story lines and other modes       s and s + 1 (s the scenario number)
//   the legend campaign's final 9410  9410 and 9411
//   the legend campaign otherwise,    11 when a win record of the local side
//   and link games                    is the fall of a keep (target kind 3,
//                                     function 16), else 10; 21 when the
//                                     other player side has such a record,
//                                     else 20
// A scenario whose own texts lack s or s + 1 (one that other data brings)
// shows the general one of a legend or link battle in its place, and the
// game's log names the entry that is missing. It is modal, and so freezes the battle behind it, except in a running link
// game, where the battle goes on. Done, Esc, Q and C close it, Alt+X ends the
// program, F1 to F12 go to the application; it closes by itself once the
// battle has a winner. It pauses nothing, so closing it resumes nothing: a
// battle the player paused stays paused.
#pragma once

#include "PANELPOP.HPP"

constexpr int32 WINLOSE_PANEL = 50;
constexpr int32 WINLOSE_TEXTS = 2010;
// The composed texts: a heading, a blank and an objective, cut to fit.
constexpr size_t WINLOSE_TEXT_BYTES = 100;

class WinLose : public VRH_PanelPopup {
public:
    WinLose();
    explicit WinLose(ReviveTag t);
    bool RestoreCheck(RestoreAudit& audit) override;

    // Builds and opens the popup (palette: the battle's; fadeIn: the palette
    // fades in over 64 steps).
    void Setup(grip palette, bool fadeIn);
    // The room's cycle; closes once the battle has a winner, else plays the
    // newest of the queued narrations unless it is the one played last.
    void Cycle() override;
    int HandleMsg(Message& msg) override;
    // The tint away, deactivated and deleted; the speech queue emptied and
    // the room sound stopped.
    void Cleanup() override;

    // The two objective entries of table 2010 for the running battle (the
    // table above); an entry a scenario's own texts lack is the general one
    // of a legend or link battle, with a line in the game's log.
    static void ObjectiveEntries(int32* first, int32* second);
    // A heading, one blank and an objective into out (WINLOSE_TEXT_BYTES),
    // cut to fit and always ended.
    static void Compose(char* out, const char* heading, const char* objective);

    int32 FirstEntry() const { return first_; }
    int32 SecondEntry() const { return second_; }
    const char* Text(int i) const { return i == 0 ? text1_ : text2_; }
    grip DoneButton() const { return done_.OwnGrip(); }
    // 0 outside story line 4.
    grip UndoneButton() const { return hasUndone_ ? undone_.OwnGrip() : 0; }
    int32 UndoneCounter() const { return undoneCounter_; }
    int32 LastSpoken() const { return lastSpoken_; }

private:
    using VRH_PanelPopup::Setup;

    VRH_Button done_;
    VRH_Button undone_;
    uint8 hasUndone_;
    int32 undoneCounter_;
    int32 lastSpoken_;
    int32 first_;
    int32 second_;
    char text1_[WINLOSE_TEXT_BYTES];
    char text2_[WINLOSE_TEXT_BYTES];
};
