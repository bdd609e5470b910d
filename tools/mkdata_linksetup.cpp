// The main menu's link set-up pages and connect box: pictures, texts and
// the modem's command file. Colours are indexes of palette 32, as in
// mkdata_menus.cpp.
//
//   33    ANIM  cel 1, 320 x 400: the modem and modem set-up pages'
//               background: the night sky of picture 32 with a smaller
//               title and a high pale slab (x 36 to 283, y 104 to 380)
//               behind the captions, buttons and boxes
//   34    ANIM  cels 3 to 8 (cels 1 and 2 are the column's rules,
//               mkdata_menus.cpp), gold frames with a clear middle: 3 round
//               five buttons (44 x 90), 4 round three (44 x 56), 5 round two
//               (44 x 39), 6 round the default button (60 x 22), 7 round one
//               button (44 x 22), 8 round a text box (180 x 20); a button
//               stands 2 pixels in and 3 down, a box 3 in and 4 down
//   117   ANIM  the modem set-up page's default button, 56 x 16, three
//               states, the face of the labelled button 8158
//   7040  text  the modem and direct pages: headings (4, 5), row captions
//               (10 to 50), the settings' labels (11, 12, 21 to 25, 51, 52),
//               phone, ok, setup, cancel (70 to 100), the digits (201 to 209)
//   7050  text  the modem set-up page: its buttons (1 to 5), its heading (10)
//   modemdef.dat  the two default command lines
// (The connect box is the popup backdrop 40 of mkdata_controls.cpp, its
// cancel button the labelled button 8158 of mkdata_story.cpp, its texts
// entries 11 to 14 of 7010 in mkdata_menus.cpp.)
#include <fstream>

#include "mkdata_menus.hpp"

namespace mkdata {

namespace {

constexpr uint8 T = 254;
constexpr int kGrey = 0, kYellow = 2, kBrown = 9;

// A gold frame of w x h, two pixels wide at the sides and three at the top
// and bottom, clear within.
Cel GoldFrame(int w, int h) {
    Canvas c(w, h, T);
    for (int k = 0; k < 3; ++k) {
        const int shade = k == 0 ? R(kYellow, 14) : k == 1 ? R(kYellow, 10) : R(kYellow, 5);
        if (k < 2) c.Rect(k, k, k, h - 1 - k, shade), c.Rect(w - 1 - k, k, w - 1 - k, h - 1 - k, shade);
        c.Rect(k, k, w - 1 - k, k, shade);
        c.Rect(k, h - 1 - k, w - 1 - k, h - 1 - k, shade);
    }
    return MenuCel(c);
}

Canvas LinkBackground() {
    Canvas c = MenuSky(false);
    MenuPlaque(c, 36, 104, 283, 380, kGrey + 14, kGrey + 15, kGrey + 9);
    // A darker band behind the heading.
    c.Rect(44, 110, 275, 133, kStone + 0);
    return c;
}

Cel DefaultButtonCel(int state) {
    Canvas c(56, 16, state == 1 ? R(kBrown, 8) : state == 2 ? R(kBrown, 4) : R(kBrown, 6));
    c.Bevel(0, 0, 55, 15, state == 1 ? R(kBrown, 3) : R(kBrown, 11), state == 1 ? R(kBrown, 11) : R(kBrown, 2));
    return MenuCel(c);
}

const TextGroup kLinkTexts = {
    {4, "Modem Link"},
    {5, "Direct\nCable"},
    {10, "Mode"},
    {20, "Baud"},
    {30, "Port"},
    {40, "IRQ"},
    {50, "Dialling"},
    {11, "Dial"},
    {12, "Wait"},
    {21, "2400"},
    {22, "4800"},
    {23, "9600"},
    {24, "19200"},
    {25, "38.4k"},
    {51, "Tone"},
    {52, "Pulse"},
    {70, "Tel."},
    {80, "OK"},
    {90, "More"},
    {100, "Back"},
    {201, "1"},
    {202, "2"},
    {203, "3"},
    {204, "4"},
    {205, "5"},
    {206, "6"},
    {207, "7"},
    {208, "8"},
    {209, "9"},
};

const TextGroup kSetupTexts = {
    {1, "Clear"}, {2, "Init"}, {3, "OK"}, {4, "Default"}, {5, "Back"}, {10, "Modem Setup"},
};

}  // namespace

std::vector<Cel> LinkSetupFrames() {
    return {GoldFrame(44, 90), GoldFrame(44, 56), GoldFrame(44, 39),
            GoldFrame(60, 22), GoldFrame(44, 22), GoldFrame(180, 20)};
}

void AddLinkSetup(DataSet& set) {
    set.Add(ImageRes(RT_ANIM, 33, {MenuCel(LinkBackground())}, true));
    set.Add(ImageRes(RT_ANIM, 117, {DefaultButtonCel(0), DefaultButtonCel(1), DefaultButtonCel(2)}, true));
    AddTextGroup(set, 7040, kLinkTexts);
    AddTextGroup(set, 7050, kSetupTexts);
}

bool MkWriteModemDef(const std::filesystem::path& dir) {
    std::ofstream out(dir / "modemdef.dat", std::ios::binary);
    out << "Z\nM1 X4 &K1 &D2 &C1\n";
    return bool(out);
}

}  // namespace mkdata
