// Pictures and texts of the controls, popups and dialogs, and the dialog
// description file. Colours are those of the room palette 9100.
//
//   40    ANIM  popup backdrop: cel 1 the window, 142 x 216, a stone face in
//               a bevelled frame; cels 2 and 3 the rules drawn above and
//               below a popup's buttons, 96 x 4
//   42    ANIM  popup button, 96 x 15: cel 1 normal, 2 pressed, 3 disabled;
//               the corners are transparent
//   44    ANIM  the same button a shade darker, for the odd places of a
//               popup's button column
//   8810  ANIM  test button, 48 x 16, the same three states; cel 1 paints its
//               face in the side colours 192..199; corners transparent
//   8811  CEL   slider knob, 9 x 13, hot spot (4, 6) in the middle
//   9101  palette  the side colour schemes: scheme s in entries 184 + 8s to
//               191 + 8s (s = 1 to 8), eight shades of one hue each
//   1910  text  shared button texts (23 "OK", 36 "Quit", 51 "Retry"), the
//               missing cinematic's message (52) and the save screen's
//               texts: its titles (1 saving, 2 restoring), the slots'
//               buttons (11 to 20: "1" to "10") and Cancel (21); the
//               option panel's captions (1 to 8 and 41 for the link game's
//               Leave), its questions (34, 35, 57), Done (28) and Cancel (58),
//               the volume screen's end labels (29, 30) and titles (31, 32)
//   1920  text  the question of leaving the game (2)
//   9110  text  the two-player link's messages, the world-ender popup and
//               the cinematic room's errors (101, 103)
//   TEST.DLG    a dialog description: comments, a position, a window and
//               lines for labels, buttons and text boxes
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "mkdata.hpp"

namespace mkdata {

namespace {

constexpr uint8 T = 254;  // transparent

Cel Blank(int32 x, int32 y, uint16 w, uint16 h, uint8 fill) { return BlankCel(x, y, w, h, fill); }

void Put(Cel& c, int x, int y, uint8 v) { PutPixel(c, x, y, v); }

// A bevelled face: light top and left edges, dark bottom and right ones.
void Bevel(Cel& c, int x1, int y1, int x2, int y2, uint8 light, uint8 dark) {
    for (int x = x1; x <= x2; ++x) {
        Put(c, x, y1, light);
        Put(c, x, y2, dark);
    }
    for (int y = y1; y <= y2; ++y) {
        Put(c, x1, y, light);
        Put(c, x2, y, dark);
    }
}

// The three corner pixels of each corner transparent.
void RoundCorners(Cel& c) {
    const int w = c.width - 1, h = c.height - 1;
    const int corner[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (const auto& p : corner) {
        Put(c, p[0], p[1], T);
        Put(c, w - p[0], p[1], T);
        Put(c, p[0], h - p[1], T);
        Put(c, w - p[0], h - p[1], T);
    }
}

}  // namespace

Cel PopupWindow(int first) {
    auto shade = [first](int k) { return uint8(first + k); };
    // A pale face in a frame of the ramp from first: the popup's text is
    // dark green.
    Cel c = Blank(0, 0, 142, 216, 12);
    // A faint texture.
    for (int y = 0; y < 216; ++y)
        for (int x = 0; x < 142; ++x)
            if ((x * 7 + y * 13) % 23 == 0) Put(c, x, y, 11);
    Bevel(c, 0, 0, 141, 215, shade(11), shade(0));
    Bevel(c, 1, 1, 140, 214, shade(9), shade(1));
    Bevel(c, 5, 5, 136, 210, shade(1), shade(9));
    return c;
}

namespace {

Cel Window() { return PopupWindow(208); }

Cel Rule(bool upper) {
    Cel c = Blank(0, 0, 96, 4, T);
    for (int x = 0; x < 96; ++x) {
        Put(c, x, upper ? 1 : 2, 208);
        Put(c, x, upper ? 2 : 1, 218);
    }
    return c;
}

// A button face of w x h in state 0 normal, 1 pressed, 2 disabled; dark
// takes the normal face a shade down. Light greys, as the menus' buttons:
// the labels over them are dark green (up) and dark pink (pressed).
Cel ButtonFace(uint16 w, uint16 h, int state, bool sideColours, bool darker = false) {
    const uint8 face = state == 2 ? 7 : state == 1 ? 11 : darker ? 13 : 14;
    Cel c = Blank(0, 0, w, h, face);
    if (sideColours && state == 0)
        for (int y = 2; y < h - 2; ++y)
            for (int x = 2; x < w - 2; ++x) Put(c, x, y, uint8(192 + (x / 6) % 8));
    const uint8 light = state == 2 ? 9 : 15, dark = state == 2 ? 4 : 5;
    if (state == 1)
        Bevel(c, 0, 0, w - 1, h - 1, dark, light);
    else
        Bevel(c, 0, 0, w - 1, h - 1, light, dark);
    RoundCorners(c);
    return c;
}

Cel Knob() {
    Cel c = Blank(4, 6, 9, 13, T);
    for (int y = 1; y < 12; ++y)
        for (int x = 1; x < 8; ++x) Put(c, x, y, 44);
    Bevel(c, 1, 1, 7, 11, 47, 36);
    for (int x = 2; x < 7; ++x) Put(c, x, 6, 253);  // the notch at the hot spot's row
    return c;
}

Res Image(uint8 type, uint32 number, const std::vector<Cel>& cels) { return ImageRes(type, number, cels, false); }

// Eight hues of eight shades each, scheme s at 184 + 8s.
std::vector<uint8> SchemePalette() {
    std::vector<uint8> p(768, 0);
    const int hues[8][3] = {{60, 100, 220}, {220, 50, 40},  {60, 180, 60},   {230, 210, 70},
                            {170, 80, 190}, {60, 190, 190}, {230, 140, 40}, {200, 200, 200}};
    for (int s = 1; s <= 8; ++s)
        for (int k = 0; k < 8; ++k) {
            const int at = 184 + 8 * s + k;
            if (at > 255) continue;
            for (int c = 0; c < 3; ++c) p[size_t(at) * 3 + c] = uint8(hues[s - 1][c] * (k + 3) / 10);
        }
    return p;
}

using Entry = TextEntry;

const std::vector<Entry> kButtons = {
    {1, "Save a Game"},
    {2, "Load a Game"},
    {3, "Replay"},
    {4, "New Story"},
    {5, "Sound"},
    {6, "Music"},
    {7, "Continue"},
    {8, "Leave"},
    {11, "1", false},
    {12, "2", false},
    {13, "3", false},
    {14, "4", false},
    {15, "5", false},
    {16, "6", false},
    {17, "7", false},
    {18, "8", false},
    {19, "9", false},
    {20, "10", false},
    {21, "Back"},
    {23, "OK"},
    {28, "Done"},
    {29, "Low"},
    {30, "High"},
    {31, "Sound Volume"},
    {32, "Music Volume"},
    {34, "Play this battle again from its start?"},
    {35, "Give up this story and begin a new one?"},
    {36, "Quit"},
    {41, "Leave Game"},
    {51, "Retry"},
    {52, "The movie of this cinematic is missing. Put it back in the movies directory, then retry or quit."},
    {57, "Give up this legend and create a new hero?"},
    {58, "Cancel"},
};

const std::vector<Entry> kLeave = {
    {2, "Leave the game and return to the main menu?"},
};

const std::vector<Entry> kLink = {
    {1, "The other player has started the game over."},
    {2, "The other player has left the game."},
    {3, "The link to the other player is down."},
    {4, "The link to the other player has failed. Play on against the computer, or quit?"},
    {5, "Play Computer"},
    {6, "Quit Game"},
    {101, "This cinematic is not in the table of cinematics."},
    {103, "This cinematic cannot be played: its file is not a movie."},
};

const char kTestDialog[] =
    "/ A dialog of the sample data: where it stands and its window.\n"
    "/ The control lines are read and build nothing.\n"
    "POSN: 60 100\n"
    "window: 200 120 211 1000 219\n"
    "LABEL1: 10 10 1 \"Name of the hero\"\n"
    "TEXTBOX1: 10 30 20 Teyra\n"
    "BUTTON1: 10 60 1 33 \"Make it so\"\n"
    "Button2: 100 60 2 46 Cancel\n"
    "label2: 10 90 2 note\n"
    "TextBox2: 100 90 10 \"\"\n"
    "\n"
    "POSN: 0 0\n";

}  // namespace

void AddControlPictures(DataSet& set) {
    set.Add(Image(RT_ANIM, 40, {Window(), Rule(true), Rule(false), VolumeTrack(), VolumeKnob()}));
    set.Add(Image(RT_ANIM, 42, {ButtonFace(96, 15, 0, false), ButtonFace(96, 15, 1, false),
                                ButtonFace(96, 15, 2, false)}));
    set.Add(Image(RT_ANIM, 44, {ButtonFace(96, 15, 0, false, true), ButtonFace(96, 15, 1, false),
                                ButtonFace(96, 15, 2, false)}));
    set.Add(Image(RT_ANIM, 8810, {ButtonFace(48, 16, 0, true), ButtonFace(48, 16, 1, false),
                                  ButtonFace(48, 16, 2, false)}));
    set.Add(Image(RT_CEL, 8811, {Knob()}));

    Res schemes;
    schemes.type = RT_PALETTE;
    schemes.number = 9101;
    schemes.data = SchemePalette();
    set.Add(schemes);

    AddTextGroup(set, 1910, kButtons);
    AddTextGroup(set, 1920, kLeave);
    AddTextGroup(set, 9110, kLink);
}

bool MkWriteDialogs(const std::filesystem::path& dir) {
    std::ofstream out(dir / "TEST.DLG", std::ios::binary);
    out << kTestDialog;
    return bool(out);
}

}  // namespace mkdata
