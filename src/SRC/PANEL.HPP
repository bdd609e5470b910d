// The battle's control panel and status box: the part of the battle screen
// below the map view (y 306 on). World owns it (its buttons are grips of the
// world record) and draws everything into the room's canvas; PANEL.CPP holds
// World's panel methods.
//
// MODES (World::PanelMode)
//   1 unit commands: the seven panel buttons, the item slot
//   2 transform choices, 3 build choices: the five command buttons; the
//     portrait button becomes the cancel button
//   6 transforming: the progress of a transformation
//   0 and other values show nothing.
//
// THE STATUS BOX shows what the battle view selected: nothing, a tile, a
//   unit or a structure: a portrait (the portrait button), a name line, the
//   owner's banner, a hit-point bar, three stat bars (attack, defence,
//   speed) of pips and the carried item. Every drawing stays inside the
//   canvas (values of 10 or more, over-full bars and small pictures are cut
//   at its edges).
#pragma once

#include "TYPES.HPP"

// Pictures (ANIM resources).
constexpr int32 PANEL_SHEET = 116;          // 1 status background, 2 bar well, 3 stat well, 4 mark
constexpr int32 PANEL_PORTRAIT_NONE = 104;  // the portrait button's empty face
constexpr int32 PANEL_ABORT = 105;
constexpr int32 PANEL_ITEM_NONE = 106;
constexpr int32 PANEL_SKILL = 108;
constexpr int32 PANEL_HIT_BAR = 132;
constexpr int32 PANEL_PIPS_ATTACK = 133;
constexpr int32 PANEL_PIPS_DEFENCE = 134;
constexpr int32 PANEL_PIPS_SPEED = 135;
constexpr int32 PANEL_CANCEL = 140;
constexpr int32 PANEL_MANA_GAUGE = 142;
constexpr int32 PANEL_PROGRESS = 144;
constexpr int32 PANEL_TRANSFORMING = 2616;
constexpr int32 PANEL_GROUP = 2618;
constexpr int32 PANEL_CHOICE_EMPTY = 2724;
constexpr int32 PANEL_BANNERS = 9004;  // 1 sides 0 and 1, 2 side 2, 3 side 4
// Fonts.
constexpr int32 PANEL_FONT_STATUS = 9060;
constexpr int32 PANEL_FONT_CHOICE = 9064;
// Text tables.
constexpr int32 PANEL_TEXTS = 1100;
constexpr int32 SKILL_TEXTS = 1110;
constexpr int32 ITEM_TEXTS = 1130;
constexpr int32 TERRAIN_TEXTS = 1140;

constexpr int32 PANEL_BUTTONS = 7;
constexpr int32 COMMAND_BUTTONS = 5;

struct PanelButtonDef {
    int32 x, y, picture;
};
// The seven panel buttons (1..7) and the five command buttons (1..5).
extern const PanelButtonDef kPanelButtons[PANEL_BUTTONS];
extern const PanelButtonDef kCommandButtons[COMMAND_BUTTONS];

// The progress steps shown for a transformation: 7 when the time is 0, else
// min(7, elapsed / (time x 100 / 35) + 1).
int32 TransformSteps(uint32 elapsed, int32 time);
// The filled width of the hit-point bar of width w (hit points below 0 as
// 0; never more than w).
int32 HitBarFill(int32 w, int32 hitPoints, int32 maximum);
// The cleared width of the mana gauge for a stored mana m (0..10).
int32 ManaGaugeGap(int32 mana);
