// The volume screen that the option panel's Sound and Music buttons open.
//
// NoiseMenu: the panel of picture 40 over the option panel, with one knob
// (NoiseSlider) on a horizontal track from 0 to 127 between the labels of its
// two ends, a title, Done and Cancel. The sound screen (kind 4) sets the
// digital volume (the sound effects), the music screen (kind 5) the music
// volume. Dragging the knob sets the volume at once, so the player hears it
// while dragging; the end labels light while the knob stands at their end.
// Done keeps the volume and writes it into the player's "sound.cfg" as
// "DigiVolume" or "MidiVolume" (every other line of the file as it was; the
// file is made when there is none); Cancel, C and Esc put the volume back as
// it was at the opening and leave the file alone; A presses Done. A
// "sound.cfg" that cannot be written (or read whole) is logged, and the
// volume stays set for the rest of the run. The option panel beneath stays
// open.
//
// It is modal while open, except in a running link game, where the battle
// beneath goes on.
//
// Pictures: ANIM 40 cel 1 the panel, 2 and 3 the frame pieces, 4 the track,
// 5 the knob; ANIM 42 and 44 Done and Cancel. Texts of table 1910: 28 Done,
// 58 Cancel, 29 and 30 the low and high end, 31 and 32 the titles.
//
// Main thread only.
#pragma once

#include "RECT.HPP"
#include "TEXT.HPP"
#include "VRH_DG.HPP"
#include "VRHGUY.HPP"
#include "VRHROOM.HPP"

constexpr uint8 NOISE_SOUND = 4;  // the digital volume
constexpr uint8 NOISE_MUSIC = 5;  // the music volume
constexpr int32 NOISE_TRACK_CEL = 4;
constexpr int32 NOISE_KNOB_CEL = 5;
// The knob's track on the screen, and its row.
constexpr int32 NOISE_TRACK_START = 120;
constexpr int32 NOISE_TRACK_END = 198;
constexpr int32 NOISE_KNOB_Y = 155;
constexpr int32 NOISE_TEXT_LOW = 29;
constexpr int32 NOISE_TEXT_HIGH = 30;
constexpr int32 NOISE_TEXT_SOUND = 31;
constexpr int32 NOISE_TEXT_MUSIC = 32;
constexpr size_t NOISE_TEXT_BYTES = 64;

class NoiseMenu;

// The knob: a Slider that sets its screen's volume as it moves and lights the
// end labels.
class NoiseSlider : public Slider {
public:
    NoiseSlider();
    explicit NoiseSlider(ReviveTag t) : Slider(t) {}
    bool RestoreCheck(RestoreAudit& audit) override;

    // As Slider::Setup; both labels unlit, then drawn as the level says.
    void Setup(grip context, uint8 type, int32 number, int32 cel, int32 x, int32 y, int32 priority,
               int32 minimum, int32 maximum, int32 halfWidth, bool vertical, int16 level,
               int16 maxLevel) override;
    // While dragged: the knob follows the mouse, the volume the level.
    void Cycle() override;
    // The release puts the knob where the mouse let go: the volume follows
    // it there too.
    int HandleMsg(Message& msg) override;
    // The low label lit at level 0, the high one at the maximum; a label is
    // drawn again only when that changes.
    void Redraw();

    bool LowLit() const { return lowLit_ != 0; }
    bool HighLit() const { return highLit_ != 0; }

private:
    NoiseMenu* Menu();
    void ApplyLevel();

    uint8 lowLit_;
    uint8 highLit_;
};

class NoiseMenu : public VRH_Room {
public:
    NoiseMenu();
    explicit NoiseMenu(ReviveTag t)
        : VRH_Room(t), texts_(t), panel_(t), track_(t), panelRect_(t), slider_(t), lowRect_(t), highRect_(t) {}
    // The controls, the track and the panel cel go.
    ~NoiseMenu() override;
    bool RestoreCheck(RestoreAudit& audit) override;
    void ListHostWords(HostWords& words) const override;

    using VRH_Room::Setup;
    // Shows the screen of the kind (NOISE_SOUND or NOISE_MUSIC).
    void Setup(uint8 kind);
    // The digital (digital set) or the music volume set to the level and
    // written into "sound.cfg".
    void SetVolume(bool digital, int16 level);
    int HandleMsg(Message& msg) override;
    // Deactivated and deleted; the option panel beneath stays.
    void Cleanup() override;

    uint8 Kind() const { return kind_; }
    int16 VolumeAtOpening() const { return openingVolume_; }
    NoiseSlider& Knob() { return slider_; }
    grip DoneButton() const { return done_; }
    grip CancelButton() const { return cancel_; }
    const char* Title() const { return title_; }
    const char* LowText() const { return low_; }
    const char* HighText() const { return high_; }
    int32 PanelCel() const { return panelCelNumber_; }
    const Rectangle& LowRect() const { return lowRect_; }
    const Rectangle& HighRect() const { return highRect_; }
    // The screen area an end label is drawn in: its kept rectangle and the
    // field of its text, which the font's letters may fill past it.
    Rectangle LabelArea(bool high) const;

    // The volume of the kind, as the sound manager has it (the sound manager's
    // starting volume without one).
    static int16 CurrentVolume(uint8 kind);
    // Sets it (nothing without a sound manager).
    static void ApplyVolume(uint8 kind, int16 level);
    // The end label drawn lit or not into the panel cel, its screen rectangle
    // marked for redrawing.
    void DrawLabel(bool high, bool lit);

private:
    SquibRes texts_;
    char title_[NOISE_TEXT_BYTES];
    char low_[NOISE_TEXT_BYTES];
    char high_[NOISE_TEXT_BYTES];
    VRH_Guy panel_;
    VRH_Guy track_;
    KeptRect<Rectangle> panelRect_;
    grip panelCel_;
    int32 panelCelNumber_;
    uint8 kind_;
    NoiseSlider slider_;
    KeptRect<Rectangle> lowRect_;
    KeptRect<Rectangle> highRect_;
    grip done_;
    grip cancel_;
    int16 maxLevel_;
    int16 openingVolume_;
    uint8 opened_;
};
