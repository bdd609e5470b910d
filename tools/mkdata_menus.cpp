// The main menu and the save and load screen: pictures, palette and texts.
// Colours are indexes of palette 32, the room palette's colours (so the
// main menu's fixed text colours read as they do everywhere); the save
// screen also opens over the battle, so its pictures keep to the colours
// every battle palette leaves as they are: the greys 0 to 15 and the hue
// ramps below 192 (192 to 207 are the sides' colours there, 208 to 219
// and 224 to 246 the shaded stone and grass).
//
//   32    palette  the main menu's colours
//   32    ANIM  cel 1, 320 x 400: every page's background: a night sky with
//               stars over the hills and towers of Varnhold, the title in
//               gold, the pale slab behind the buttons, two dark plaques
//               for the page's heading (x 23 and 230, y 200) and a light
//               one for the version text (248, 338)
//   34    ANIM  the rules round the button column, 100 x 3: cel 1 above,
//               cel 2 below; cels 3 to 8 the link pages' frames
//               (mkdata_linksetup.cpp)
//   35    ANIM  the buttons of the column's even places, 100 x 20: cels 1
//               up, 2 pressed, 3 disabled; light grey faces for the green
//               labels (93 on 90) and the pressed ones (155 on 142)
//   36    ANIM  the odd places' buttons, a shade darker
//   37    ANIM  the legendary campaign's button: a gold face
//   (the save screen's panel is the parchment 8150 of the campaign rooms,
//   mkdata_story.cpp)
//   (the frames 8154 and the Cancel button 8158 are those of the campaign
//   rooms, mkdata_story.cpp; the save screen's cels of 8154 are drawn here:
//   8 a description's field, 235 x 22, dark-rimmed, 9 the frame round a
//   slot's button)
//   8159  ANIM  a slot's button, 32 x 20, three states
//   7010, 7020, 7030  text  the three pages' captions and headings (entry
//               10), the main menu's messages (11 to 17, 100 to 103) and the
//               title (300)
// (Font 9052, the pages' and the save screen's headings, comes with the
// fonts; the save screen's texts are in table 1910 with the shared button
// texts.)
#include <string>
#include <vector>

#include "mkdata.hpp"
#include "mkdata_menus.hpp"
#include "mkdata_paint.hpp"

namespace mkdata {

namespace {

constexpr uint8 T = 254;
constexpr int kGrey = 0;   // 0 .. 15, black to near white
constexpr int kOrange = 1, kYellow = 2, kDarkGreen = 4, kBlue = 6;

Cel ToCel(const Canvas& c) {
    Cel cel = BlankCel(0, 0, uint16(c.w), uint16(c.h), T);
    cel.pixels = c.px;
    return cel;
}

// Text in the builder's alphabet, each font pixel sx by sy, with a shadow
// one font pixel to the right and down.
void BigText(Canvas& c, int x, int y, const std::string& text, int sx, int sy, int colour, int shadow) {
    const int w = AlphabetTextWidth(text, 1) + 2, h = 11;
    std::vector<uint8> px(size_t(w) * h, T);
    DrawAlphabetText(px, w, h, 0, 0, text, 1, colour, shadow);
    for (int ty = 0; ty < h; ++ty)
        for (int tx = 0; tx < w; ++tx) {
            const uint8 v = px[size_t(ty) * w + tx];
            if (v == T) continue;
            for (int dy = 0; dy < sy; ++dy)
                for (int dx = 0; dx < sx; ++dx) c.Put(x + tx * sx + dx, y + ty * sy + dy, v);
        }
}

// A button face of w x h: up (state 0), pressed (1) or disabled (2); a rim
// colour of 0 or more draws a ring of it inside the bevel (not disabled).
Cel ButtonFace(int w, int h, int state, int face, int pressedFace, int rim = -1) {
    Canvas c(w, h, state == 2 ? kGrey + 7 : state == 1 ? pressedFace : face);
    c.Frame(0, 0, w - 1, h - 1, kGrey + 1);
    if (state == 1)
        c.Bevel(1, 1, w - 2, h - 2, kGrey + 6, kGrey + 15);
    else
        c.Bevel(1, 1, w - 2, h - 2, kGrey + 15, kGrey + (state == 2 ? 4 : 6));
    if (rim >= 0 && state != 2) c.Frame(2, 2, w - 3, h - 3, rim);
    // Rounded corners.
    for (int k = 0; k < 2; ++k) {
        c.Put(k, 0, T), c.Put(w - 1 - k, 0, T), c.Put(k, h - 1, T), c.Put(w - 1 - k, h - 1, T);
        c.Put(0, k, T), c.Put(w - 1, k, T), c.Put(0, h - 1 - k, T), c.Put(w - 1, h - 1 - k, T);
    }
    return ToCel(c);
}

Res Buttons(uint32 number, int w, int h, int face, int pressedFace, int rim = -1) {
    return ImageRes(RT_ANIM, number,
                    {ButtonFace(w, h, 0, face, pressedFace, rim), ButtonFace(w, h, 1, face, pressedFace, rim),
                     ButtonFace(w, h, 2, face, pressedFace, rim)},
                    true);
}

// A plaque: a filled rectangle in a two-tone frame.
void Plaque(Canvas& c, int x1, int y1, int x2, int y2, int fill, int light, int dark) {
    c.Rect(x1, y1, x2, y2, fill);
    c.Bevel(x1, y1, x2, y2, light, dark);
    c.Bevel(x1 + 1, y1 + 1, x2 - 1, y2 - 1, dark, light);
}

// ---------------------------------------------------------------------------
// The main menu

}  // namespace

Canvas MenuSky(bool bigTitle) {
    Canvas c(320, 400, 0);
    // The night sky, darker at the top, and its stars.
    for (int y = 0; y < 400; ++y) c.Rect(0, y, 319, y, R(kBlue, 1 + y * 4 / 400));
    Lcg g{32};
    for (int k = 0; k < 160; ++k) {
        const int x = g.Below(320), y = g.Below(150);
        c.Put(x, y, kGrey + 9 + g.Below(7));
    }
    // Hills and the towers of Varnhold on them.
    for (int x = 0; x < 320; ++x) {
        const int top = 330 + (x * 37 % 23) / 3 - (x > 120 && x < 200 ? 8 : 0);
        c.Rect(x, top, x, 399, R(kDarkGreen, 2 + (x / 7) % 2));
    }
    for (int t : {12, 44, 262, 296}) {
        const int h = (t % 3 == 0) ? 70 : 52;
        c.Rect(t, 330 - h, t + 14, 332, kGrey + 1);
        for (int k = 0; k < 4; ++k) c.Rect(t + k * 4, 330 - h - 4, t + k * 4 + 1, 330 - h, kGrey + 1);
        c.Rect(t + 6, 330 - h + 14, t + 8, 330 - h + 19, R(kYellow, 12));  // a lit window
    }
    // The title in gold (smaller over the link pages' high slab).
    const std::string title = "VARNHOLD";
    const int sx = bigTitle ? 4 : 3, sy = bigTitle ? 7 : 5;
    const int w = AlphabetTextWidth(title, 1) * sx;
    BigText(c, (320 - w) / 2, bigTitle ? 40 : 22, title, sx, sy, R(kYellow, 14), R(kOrange, 4));
    // A portal's glow under the title.
    const int glow = bigTitle ? 128 : 86;
    c.Ellipse(160, glow, 58, 8, R(kBlue, 9), 2);
    c.Ellipse(160, glow, 50, 5, R(kBlue, 13), 1);
    return c;
}

Cel MenuCel(const Canvas& c) { return ToCel(c); }

void MenuPlaque(Canvas& c, int x1, int y1, int x2, int y2, int fill, int light, int dark) {
    Plaque(c, x1, y1, x2, y2, fill, light, dark);
}

namespace {

Canvas MenuBackground() {
    Canvas c = MenuSky(true);
    // The pale slab behind the buttons: the link pages write their row
    // captions on it in the labels' dark green.
    Plaque(c, 100, 150, 219, 318, kGrey + 14, kGrey + 15, kGrey + 9);
    // The plaques of the heading, left and right, and of the version.
    Plaque(c, 17, 193, 95, 246, kGrey + 1, R(kOrange, 6), kGrey + 0);
    Plaque(c, 224, 193, 302, 246, kGrey + 1, R(kOrange, 6), kGrey + 0);
    Plaque(c, 243, 333, 302, 351, kGrey + 13, kGrey + 15, kGrey + 8);
    return c;
}

Cel Rule(bool above) {
    Canvas c(100, 3, T);
    const int shades[3] = {R(kYellow, 14), R(kYellow, 10), R(kYellow, 5)};
    for (int y = 0; y < 3; ++y) c.Rect(0, y, 99, y, shades[above ? y : 2 - y]);
    return ToCel(c);
}

// ---------------------------------------------------------------------------
// The save screen

// ---------------------------------------------------------------------------
// Texts

const TextGroup kMainTexts = {
    {1, "Single Player"},
    {2, "Two Players"},
    {3, "Tutorial"},
    {4, "Credits"},
    {5, "Replay Intro"},
    {6, "Leave Game"},
    {10, "Main\nMenu"},
    // (The connect box's lines: at most 19 letters fit its width.)
    {11, "Connecting..."},
    {12, "Cannot open link."},
    {13, "Connection failed."},
    {14, "Linking machines"},
    {15, "There are no legends in the hall yet."},
    {16, "There are no games in the net hall yet."},
    {17, "A saved game could not be read."},
    {100, "The hall of legends could not be written."},
    {101, "The net hall could not be written."},
    {103, "The net hall's file is damaged."},
    // Followed on the next line by the name of the copy.
    {104, "The hall's file was damaged. What it held is kept in"},
    {300, "Of portals and mana"},
};

const TextGroup kSingleTexts = {
    {1, "Load Game"},       {2, "New Story"}, {3, "Be a Legend"},
    {4, "Legend Hall"}, {5, "Cancel"},    {10, "One\nPlayer"},
};

const TextGroup kDoubleTexts = {
    {1, "Network"},  {2, "Modem"},  {3, "Direct Cable"},
    {4, "Net Hall"}, {5, "Cancel"}, {10, "Two\nPlayers"},
};

}  // namespace

Cel SaveSlotFrame() {
    Canvas c(36, 26, kGrey + 1);
    c.Bevel(0, 0, 35, 25, kGrey + 11, kGrey + 0);
    return ToCel(c);
}

// The field behind a slot's description, drawn at (77, y) under the box at
// (80, y + 4), 233 by 14: a dark rim on every side, which the box's text
// never reaches, and a sunken light face. It ends a pixel short of the
// panel's inner rule (x 313), so the panel's frame stays whole beside it.
Cel SaveDescriptionField() {
    Canvas c(235, 22, kGrey + 13);
    c.Bevel(0, 0, 234, 21, kGrey + 1, kGrey + 1);
    c.Bevel(1, 1, 233, 20, kGrey + 8, kGrey + 15);
    return ToCel(c);
}

void AddMenus(DataSet& set) {
    Res palette;
    palette.type = RT_PALETTE;
    palette.number = 32;
    palette.data = RoomPaletteColours();
    set.Add(palette);

    set.Add(ImageRes(RT_ANIM, 32, {ToCel(MenuBackground())}, true));
    // 34: the rules round the column, then the link pages' frames.
    std::vector<Cel> frames = {Rule(true), Rule(false)};
    for (Cel& f : LinkSetupFrames()) frames.push_back(std::move(f));
    set.Add(ImageRes(RT_ANIM, 34, frames, true));
    set.Add(Buttons(35, 100, 20, kGrey + 13, kGrey + 15));
    set.Add(Buttons(36, 100, 20, kGrey + 12, kGrey + 15));
    // The legend's button: the light face of the others, ringed in gold.
    set.Add(Buttons(37, 100, 20, kGrey + 14, kGrey + 15, R(kYellow, 11)));

    set.Add(Buttons(8159, 32, 20, kGrey + 13, kGrey + 15));

    AddTextGroup(set, 7010, kMainTexts);
    AddTextGroup(set, 7020, kSingleTexts);
    AddTextGroup(set, 7030, kDoubleTexts);
}

}  // namespace mkdata
