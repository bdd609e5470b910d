// The character exchange's own pictures and texts (its parchment 8150 with
// palette 8150, the frames 8154, the arrows 8156, 8157, 8055 and 8056, the
// labelled button 8158, the portrait parts and the banners 9004 come with
// the campaign rooms, the hall and the battle screen; the side ramps of
// palette 9101 with the controls). Colours are those of the room palette
// 9100, kept off 200..223, which the room gives the side ramps.
//
//   41    ANIM  the popup window of the room's popups: the window of ANIM 40
//               in the greys 1 to 12 in place of the stone ramp, which the
//               room's palette holds side ramps in
//   60    ANIM  the screen's frames, transparent within: 1 round the column
//               of the make, load and restore buttons (90 x 57), 2 round
//               one button, Done and Leave (90 x 22), 3 round the three
//               category toggles (130 x 24), 4 round the two name buttons
//               (88 x 24)
//   62    ANIM  the screen's labelled button, 84 x 16, light grey: normal,
//               pressed, disabled (the labels are drawn by the program)
//   9010  text  the buttons (1 to 6), the rival's done (7), the headings
//               (8, 9), the waiting line (10), the edit panel's captions
//               (11, 12)
//   1910  text  the exchange's messages: the rival left (40), no saved link
//               game (42), one that cannot be read (43), the restore
//               refused (44), a message not received (46), messages that
//               cannot be sent (47), the greeting not answered (50)
//   9110  text  100: no characters to load
#include "mkdata.hpp"

namespace mkdata {

namespace {

Cel ButtonFace(int state) { return LabelButtonFace(84, state); }

const TextGroup kTexts = {
    {1, "Make Hero"},
    {2, "Load Hero"},
    {3, "Restore"},
    {4, "Done"},
    {5, "Leave"},
    {6, "Back"},
    {7, "Rival is ready."},
    {8, "You"},
    {9, "Your Rival"},
    {10, "Waiting for rival"},
    {11, "Kind"},
    {12, "Name"},
};

const TextGroup kMessages = {
    {40, "The other player has left the game."},
    {42, "There is no saved link game to restore."},
    {43, "The saved link game cannot be read."},
    {44, "The other player does not have this saved game. It cannot be restored."},
    {46, "A message of the other player could not be received. The link is closed."},
    {47, "Messages cannot reach the other player. The link is closed."},
    {50, "The other player's greeting could not be answered. The link is closed."},
};

const TextGroup kLinkTexts = {
    {100, "There are no characters of the net hall to load."},
};

}  // namespace

void AddCharacterExchange(DataSet& set) {
    set.Add(ImageRes(RT_ANIM, 41, {PopupWindow(1)}, false));
    set.Add(ImageRes(RT_ANIM, 60, {WoodFrame(90, 57), WoodFrame(90, 22), WoodFrame(130, 24), WoodFrame(88, 24)},
                     false));
    set.Add(ImageRes(RT_ANIM, 62, {ButtonFace(0), ButtonFace(1), ButtonFace(2)}, false));
    AddTextGroup(set, 9010, kTexts);
    AddTextGroup(set, 1910, kMessages);
    AddTextGroup(set, 9110, kLinkTexts);
}

}  // namespace mkdata
