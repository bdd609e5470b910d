// Room 8, the cinematic room: shows one cinematic and moves on.
//
// Whoever wants a cinematic stores its number in gGlobals.cinematicNumber and
// asks for room 8. The room looks the number up in the cinematic table,
// which gives the room to go to afterwards, a preload size and the cinematic
// that follows; it plays the movie with its player (FLICSMAK.HPP), replaces
// the cinematic number by the table's next one and asks for the room after.
// Chains (the introduction: 15, 20, 30) are rows whose room after is 8.
//
//   Setup   the room palette kept (sent to the screen only under the
//           room's error popups); the cursor hidden; a black 320 x 400
//           background; the row looked up. Entered with MenuReturnMode 1:
//           that mode back to 0, the main
//           menu after, no next cinematic. A row whose room after is 0 ends
//           a story line: the main menu (MenuReturnMode 1, its single-player
//           page) when done.dat has any of its five story-line bits, else
//           the campaign map. Cinematic 30 with Alt held plays 35 instead
//           when movie 35 exists (the row of 30 still decides the rest). A
//           number not in the table (0 among them) shows text 9110/101 and
//           leads to the main menu.
//   Cycle   one pass to see that the movie exists (else the retry-or-quit
//           popup, CineErrorPopup); on the next the whole movie plays inside
//           the call. Played: the room after. Not a movie: the room's
//           palette back, text 9110/103, then the room after.
//   Input   (taken while the movie plays, by the player's event processing)
//           a mouse release or a key stops the movie; Esc during 15 or 20
//           also skips the rest of the introduction (the main menu after);
//           F4 writes a snapshot (SNAP.HPP) and the movie goes on.
//
// Every message is taken. While halted (an error popup is up, or the room
// has asked for the next room) Cycle does nothing.
#pragma once

#include "FLICSMAK.HPP"
#include "VRHGUY.HPP"
#include "VRHPOPUP.HPP"
#include "VRHROOM.HPP"

// One row of the cinematic table.
struct CineRow {
    uint16 number;
    uint16 roomAfter;  // 0: the end of a story line (see Setup)
    uint16 preloadKB;
    uint16 next;
};

constexpr int CINE_TABLE_ROWS = 51;  // the last one is all zero
constexpr int32 CINE_INTRO_FIRST = 15;
constexpr int32 CINE_INTRO_SECOND = 20;
constexpr int32 CINE_INTRO_LAST = 30;
constexpr int32 CINE_INTRO_ALTERNATIVE = 35;
constexpr int32 CINE_BACKGROUND_PRIORITY = 100;
// The texts of the room's popups.
constexpr int32 CINE_TEXT_UNKNOWN = 101;     // 9110: not in the table
constexpr int32 CINE_TEXT_NOT_A_MOVIE = 103;  // 9110: cannot be played
constexpr int32 CINE_TEXT_MISSING = 52;      // 1910: the movie is missing
constexpr int32 CINE_TEXT_RETRY = 51;        // 1910
constexpr int32 CINE_TEXT_QUIT = 36;         // 1910

// The table's 51 rows in their order.
const CineRow* CineTable();
// The row of a cinematic number; null for one not in the table (the
// closing row names no cinematic).
const CineRow* CineTableRow(int32 number);

class Cine : public VRH_Room {
public:
    // Message mask 30 (mouse up and down, key up and down).
    Cine();
    explicit Cine(ReviveTag t) : VRH_Room(t), player_(t), background_(t) {}
    ~Cine() override;
    bool RestoreCheck(RestoreAudit& audit) override;

    int HandleMsg(Message& msg) override;
    void Cycle() override;
    void Setup() override;

    // The retry of the error popup: the next Cycle looks for the movie again.
    void Resume() { halted_ = 0; }

    TFlicSmacker& Player() { return player_; }
    int32 RoomAfter() const { return roomAfter_; }
    int32 Preload() const { return preload_; }
    int32 NextCinematic() const { return next_; }
    bool Found() const { return found_ != 0; }
    bool Halted() const { return halted_ != 0; }
    int32 BackgroundCel() const { return backgroundCel_; }

private:
    TFlicSmacker player_;
    VRH_Guy background_;
    int32 backgroundCel_;
    int32 roomAfter_;
    int32 preload_;
    int32 next_;
    uint8 found_;
    uint8 halted_;
};

// The missing movie: retry (the room looks again) or quit (the program
// ends). Esc and Q quit too.
class CineErrorPopup : public VRH_DefaultPopup {
public:
    CineErrorPopup();
    explicit CineErrorPopup(ReviveTag t) : VRH_DefaultPopup(t) {}
    ~CineErrorPopup() override;

    // Text 1910/52; buttons 1910/51 (retry) and 1910/36 (quit); opened in
    // front.
    void Setup() override;
    int HandleNotice(Message& msg) override;
    int HandleEvent(Message& msg) override;
};
