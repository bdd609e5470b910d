// VictoryDefeat: the panel that closes a battle. The battle's end builds it
// over the battle with the battle's palette and whether the local side won:
// picture 50 with the portrait of the player's hero (or character), the
// victory or defeat text of table 3010 (spoken outside link games) and a
// Done button. It is modal: the battle behind it no longer cycles nor gets
// input, the cursor stays on the panel and the screen around it is tinted.
// Done, Esc, Q or C leave the battle: for the assessment (room 4) after a
// victory and after every link game, else for the death screen (room 7).
// Alt+X ends the program; F1 to F12 go to the application.
//
// THE TEXTS. Link game: 3010/101 (won, the player's name first) or 3010/102
// (lost, the opponent's first), each parenthesised placeholder replaced by a
// name, alternately the two characters'. Legend campaign: 3010/(2 level + 1)
// or (2 level + 2). Otherwise 3010/s or (s + 1), s the scenario's number.
// A name is cut to a character name's 39 characters (the opponent's comes
// from the peer in a link game), a "(" without a later ")" is a placeholder
// to the text's end, and the composed text is cut to VICTORY_TEXT_BYTES.
//
// ARCHIVE BLOCK (VictoryDefeat::Archive: SAVE_WRITE writes, RESTORE_READ
// reads; 45 bytes, little-endian): 0 reserved u32 (0), 4 canvas grip, 8
// canvas number, 12 grip of picture 50, 16 reserved u32 (0), 20 the font
// before Setup, 24 the last text fetched (written 0), 28 saved cursor type
// u8 and 3 bytes 0, 32 saved cursor number, 36 saved cursor cel, 40 reserved
// u32 (0), 44 won u8.
#pragma once

#include <cstddef>

#include "FADE.HPP"
#include "RECT.HPP"
#include "TEXT.HPP"
#include "VRHROOM.HPP"

constexpr int32 VICTORY_PANEL = 50;
constexpr int32 VICTORY_TEXTS = 3010;
constexpr int32 VICTORY_DONE_ANIM = 8160;
constexpr int32 VICTORY_PANEL_X = 20;
constexpr int32 VICTORY_PANEL_Y = 38;
constexpr size_t VICTORY_TEXT_BYTES = 240;
constexpr size_t VICTORY_ARCHIVE_BYTES = 45;

class VictoryDefeat : public VRH_Room {
public:
    // Event mask 22; nothing shown yet.
    VictoryDefeat();
    explicit VictoryDefeat(ReviveTag t) : VRH_Room(t), fade_(t), texts_(t), panelRect_(t), savedLimits_(t) {}
    // An opened panel gives back the font (when it was not 9050), the mouse
    // limits and the cursor; its sprites and button go.
    ~VictoryDefeat() override;
    int Archive(uint16 mode, FILE* file) override;
    bool RestoreCheck(RestoreAudit& audit) override;
    void ListHostWords(HostWords& words) const override;

    using VRH_Room::Setup;
    // Builds and opens the panel over the battle (palette: the battle's).
    void Setup(grip palette, bool won);
    int HandleMsg(Message& msg) override;
    // The tint away, deactivated, the narration stopped, deleted.
    void Cleanup() override;

    // The text (group, entry) with its placeholders replaced by names, into
    // out (size bytes, always terminated): see THE TEXTS.
    static void SubstituteNames(char* out, size_t size, const char* text, bool playerFirst);
    // The entry of table 3010 shown for the game mode and the outcome.
    static int32 TextEntry(bool won);

    bool Won() const { return won_ != 0; }
    const char* Text() const { return text_; }
    grip DoneButton() const { return done_; }
    const Rectangle& PanelRect() const { return panelRect_; }
    int32 CanvasNumber() const { return canvasNumber_; }

private:
    // The room that follows (4 or 7) asked for after the panel has gone.
    void Leave();

    FadeTo fade_;
    grip panel_;
    grip picture116_;
    grip picture118_;
    SquibRes texts_;
    KeptRect<Rectangle> panelRect_;
    KeptRect<Rectangle> savedLimits_;
    grip done_;
    grip canvas_;
    int32 canvasNumber_;
    grip picture_;
    int32 savedFont_;
    uint8 savedCursorType_;
    int32 savedCursorNumber_;
    int32 savedCursorCel_;
    uint8 won_;
    uint8 opened_;
    uint8 tinted_;
    char text_[VICTORY_TEXT_BYTES];
};
