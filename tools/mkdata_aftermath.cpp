// The screens after a battle: the victory and defeat panel over the
// battle, the assessment with its two pens, and the death screen. Colours
// are those of the room palette 9100 (0..15 greys, 16 + 16h the hue ramps
// for h = 0..10, 192..199 and 200..207 the two sides' colours, 208..219
// stone, 254 transparent).
//
//   8000  ANIM  the assessment's parchment, 320 x 400: the portrait's frame,
//               the name and banner plates, the table's ruled rows and the
//               title strip; palette 8000 (the room palette's colours)
//   8060..8069 ANIM  a pen writing the digit 0..9: cels 1..4 the pen (its
//               shaft in the side colours 192..199) over the digit as far as
//               it has come, hot spot at the digit's top left; cel 5 the
//               finished digit alone, 8 x 10, in colour 198
//   8200  ANIM  the death screen's backdrop, 320 x 400: a dark stone wall,
//               the picture's frame and the strip of the epitaph
//   8202, 8204 ANIM  its buttons, 96 x 15, three states, the second a shade
//               darker
//   3535, 3560, 3602, 3620, 3660, 3678, 3710, 3730, 3770, 3795, 3820
//               ANIM and palette: the defeat pictures, 128 x 110 (a fallen
//               banner before a burning sky, one hue for each), and their
//               palettes (the room palette with a darker, tinted sky ramp)
//   7002  sound  the assessment's music, a looping tune
//   7006, 7026, 7046, 7066, 7082 sound  the death screen's laments, looping
//   texts 1510 (the assessment's captions), 1810 (the epitaphs), 3010 (the
//   victory and defeat texts: link games 101 and 102 with their names in
//   parentheses, the legend campaign's stages 2L + 1 and 2L + 2, every other
//   scenario s and s + 1), 1910 entry 56 (New Legend); the spoken epitaphs
//   and victory and defeat texts
// The victory panel is the shared panel 50 with its Done button 8160 of the
// windows over the battle (mkdata_battlepops.cpp), and the banners 9004 give
// the assessment its banner's plate (cel 4, mkdata_battle.cpp).
#include <map>
#include <string>
#include <vector>

#include "mkdata.hpp"
#include "mkdata_paint.hpp"
#include "mkdata_sounds.hpp"

namespace mkdata {

namespace {

constexpr uint8 T = 254;
constexpr int kBlack = 0;

Cel ToCel(const Canvas& c, int32 hotX = 0, int32 hotY = 0) {
    Cel cel = BlankCel(hotX, hotY, uint16(c.w), uint16(c.h), T);
    cel.pixels = c.px;
    return cel;
}

Res Anim(uint32 number, const std::vector<Cel>& cels, bool trle = true) {
    return ImageRes(RT_ANIM, number, cels, trle);
}

Res Palette(uint32 number, const std::vector<uint8>& colours) {
    Res r;
    r.type = RT_PALETTE;
    r.number = number;
    r.data = colours;
    return r;
}

// A button face in three states (up, down, disabled) with round corners:
// light greys, as every button that carries a dark green label.
Cel ButtonFace(int w, int h, int state, int shade) {
    const int face = state == 1 ? 11 : state == 2 ? 7 : 14 - shade;
    Canvas c(w, h, face);
    c.Bevel(0, 0, w - 1, h - 1, state == 1 ? 2 : 15, state == 1 ? 15 : 2);
    c.Bevel(1, 1, w - 2, h - 2, state == 1 ? 5 : 15, state == 1 ? 14 : 6);
    for (int p : {0, w - 1})
        for (int q : {0, h - 1}) c.Put(p, q, T);
    return ToCel(c);
}

std::vector<Cel> ButtonStates(int w, int h, int shade) {
    return {ButtonFace(w, h, 0, shade), ButtonFace(w, h, 1, shade), ButtonFace(w, h, 2, shade)};
}

// ---------------------------------------------------------------------------
// Digits and pens

// The digits as 6 x 10 bitmaps ('#' ink, '+' the lighter edge of a stroke).
constexpr const char* kDigits[10][10] = {
    {" #### ", "##  ##", "##  ##", "## ###", "######", "### ##", "##  ##", "##  ##", "##  ##", " #### "},
    {"  ##  ", " ###  ", "####  ", "  ##  ", "  ##  ", "  ##  ", "  ##  ", "  ##  ", "  ##  ", "######"},
    {" #### ", "##  ##", "    ##", "    ##", "   ## ", "  ##  ", " ##   ", "##    ", "##    ", "######"},
    {" #### ", "##  ##", "    ##", "    ##", "  ### ", "    ##", "    ##", "    ##", "##  ##", " #### "},
    {"   ## ", "  ### ", " #### ", "## ## ", "## ## ", "######", "   ## ", "   ## ", "   ## ", "   ## "},
    {"######", "##    ", "##    ", "##### ", "    ##", "    ##", "    ##", "    ##", "##  ##", " #### "},
    {"  ### ", " ##   ", "##    ", "##### ", "##  ##", "##  ##", "##  ##", "##  ##", "##  ##", " #### "},
    {"######", "    ##", "    ##", "   ## ", "   ## ", "  ##  ", "  ##  ", "  ##  ", " ##   ", " ##   "},
    {" #### ", "##  ##", "##  ##", "##  ##", " #### ", "##  ##", "##  ##", "##  ##", "##  ##", " #### "},
    {" #### ", "##  ##", "##  ##", "##  ##", "##  ##", " #####", "    ##", "    ##", "   ## ", " ###  "},
};
constexpr int kDigitW = 8, kDigitH = 10;
constexpr int kInk = kSide + 6;
// Where the digit's top left lies in a pen cel: the shaft rises to the
// upper right of the nib.
constexpr int kPenLift = 14, kPenW = 22, kPenH = 24;

// The digit's strokes, top to bottom, as far as `rows` rows.
void PaintDigit(Canvas& c, int d, int x0, int y0, int rows) {
    for (int y = 0; y < rows && y < kDigitH; ++y)
        for (int x = 0; x < 6; ++x)
            if (kDigits[d][y][x] == '#') c.Put(x0 + 1 + x, y0 + y, kInk);
}

// The pen with its nib at (nx, ny): a dark nib, a shaft in the side colours
// and a light feather at its end.
void PaintPen(Canvas& c, int nx, int ny) {
    c.Put(nx, ny, kBlack);
    c.Put(nx + 1, ny - 1, kBlack);
    for (int i = 2; i <= 12; ++i) {
        c.Put(nx + i, ny - i, kSide + 3);
        c.Put(nx + i + 1, ny - i, kSide + 5);
    }
    for (int i = 8; i <= 13; ++i) {
        c.Put(nx + i - 1, ny - i - 1, R(10, 14));
        c.Put(nx + i + 2, ny - i + 1, R(10, 11));
    }
}

std::vector<Cel> PenCels(int d) {
    std::vector<Cel> cels;
    for (int step = 1; step <= 4; ++step) {
        Canvas c(kPenW, kPenH, T);
        const int rows = (kDigitH * step + 3) / 4;
        PaintDigit(c, d, 0, kPenLift, rows);
        // The nib rests at the end of the last row written.
        int nx = 3;
        for (int x = 0; x < 6; ++x)
            if (kDigits[d][rows - 1][x] == '#') nx = x + 1;
        PaintPen(c, nx, kPenLift + rows - 1);
        cels.push_back(ToCel(c, 0, kPenLift));
    }
    Canvas digit(kDigitW, kDigitH, T);
    PaintDigit(digit, d, 0, 0, kDigitH);
    cels.push_back(ToCel(digit));
    return cels;
}

// ---------------------------------------------------------------------------
// The assessment's parchment

void Speckle(Canvas& c, uint32 seed, int base, int dark, int light) {
    Lcg g{seed};
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const int r = g.Below(24);
            c.Put(x, y, r < 3 ? dark : r == 3 ? light : base);
        }
}

Canvas AssessParchment() {
    Canvas c(320, 400, 0);
    Speckle(c, 8000, kStone + 11, kStone + 10, kStone + 9);
    c.Bevel(3, 3, 316, 396, R(9, 5), R(9, 3));
    c.Bevel(5, 5, 314, 394, R(9, 8), R(9, 6));
    // The portrait's frame (the portrait lies at 50, 13, 46 x 76) and the
    // name's plate beside it, two lines high.
    c.Bevel(48, 11, 97, 90, R(9, 3), R(9, 9));
    c.Bevel(47, 10, 98, 91, R(9, 9), R(9, 3));
    c.Rect(96, 13, 204, 42, kStone + 9);
    c.Bevel(96, 13, 204, 42, R(9, 8), R(9, 4));
    // The two columns' heads and the ruled rows of the table.
    c.Rect(208, 44, 300, 60, kStone + 9);
    c.Bevel(208, 44, 300, 60, R(9, 8), R(9, 4));
    for (int row = 0; row < 8; ++row) {
        const int y = 91 + 27 * row + 12;
        c.Line(20, y, 300, y, R(9, 9));
        c.Line(20, y + 1, 300, y + 1, kStone + 10);
    }
    // The score's row stands out: a box round both columns' five digits
    // (x 212 to 297, y 253 to 262), clear of them by three pixels or more.
    c.Bevel(206, 249, 301, 267, R(9, 6), R(9, 10));
    // The title's strip and the story line's.
    c.Rect(12, 322, 307, 390, kStone + 9);
    c.Bevel(12, 322, 307, 390, R(9, 5), R(9, 9));
    return c;
}

// ---------------------------------------------------------------------------
// The death screen

Canvas DeathWall() {
    Canvas c(320, 400, 0);
    Speckle(c, 8200, kStone + 1, kStone, kStone + 2);
    // Courses of stone.
    for (int y = 0; y < 400; y += 20) {
        c.Line(0, y, 319, y, kBlack);
        for (int x = (y / 20) % 2 ? 0 : 30; x < 320; x += 60) c.Line(x, y, x, y + 19, kBlack);
    }
    // The picture's frame (the picture lies at 45, 82, 128 x 110) and the
    // buttons' niche.
    c.Rect(38, 75, 179, 198, kStone + 3);
    c.Bevel(38, 75, 179, 198, kStone + 6, kBlack);
    c.Bevel(43, 80, 174, 193, kBlack, kStone + 6);
    c.Rect(178, 140, 288, 222, kStone);
    c.Bevel(178, 140, 288, 222, kBlack, kStone + 5);
    // The epitaph's strip.
    c.Rect(10, 318, 309, 396, kBlack);
    c.Bevel(10, 318, 309, 396, kStone + 5, kStone + 1);
    return c;
}

// A defeat picture: a burning sky in the hue over a dark hill with a broken
// banner pole and its fallen flag.
Cel DefeatPicture(int hue, uint32 seed) {
    Canvas c(128, 110, kBlack);
    for (int y = 0; y < 70; ++y) c.Line(0, y, 127, y, R(hue, 3 + y * 9 / 70));
    Lcg g{seed};
    for (int i = 0; i < 60; ++i) c.Put(g.Below(128), g.Below(60), R(hue, 13));
    for (int x = 0; x < 128; ++x) {
        const int top = 70 - (x < 64 ? x / 8 : (127 - x) / 8) + g.Below(2);
        c.Line(x, top, x, 109, kStone + (x % 7 == 0 ? 1 : 0));
    }
    c.Line(40, 66, 70, 30, kStone + 5);
    c.Line(41, 66, 71, 30, kStone + 4);
    for (int y = 0; y < 10; ++y) c.Line(52 + y, 80 + y / 2, 86, 82 + y, R(0, 6 + y % 3));
    c.Frame(0, 0, 127, 109, kStone + 2);
    return ToCel(c);
}

// The room palette with the sky's hue darkened and tinted toward ash.
std::vector<uint8> DefeatPalette(int hue) {
    std::vector<uint8> p = RoomPaletteColours();
    for (int k = 0; k < 16; ++k)
        for (int ch = 0; ch < 3; ++ch) {
            uint8& v = p[size_t(3 * (16 + 16 * hue + k) + ch)];
            v = uint8(v * 3 / 4 + (ch == 0 ? 20 : 0));
        }
    return p;
}

// ---------------------------------------------------------------------------
// Music: a tune of notes, each faded in and out so that the loop's end
// joins its start without a click. 8-bit mono at 11025 Hz.

Res Tune(uint32 number, const std::vector<uint32>& notes, uint32 noteFrames) {
    using namespace synth;
    constexpr uint32 kRate = 11025;
    std::vector<uint8> pcm;
    for (uint32 hz : notes) {
        uint32 phase = 0, low = 0;
        for (uint32 i = 0; i < noteFrames; ++i) {
            phase += PhaseStep(hz, kRate);
            low += PhaseStep(hz / 2, kRate);
            const uint32 edge = noteFrames / 8;
            const uint32 env = i < edge ? i * 256 / edge : i > noteFrames - edge ? (noteFrames - i) * 256 / edge : 256;
            const int32 v = (Triangle(phase) / 3 + Triangle(low) / 5) * int32(env) / 256;
            Put8(pcm, v);
        }
    }
    Res r;
    r.type = RT_SOUND;
    r.number = number;
    r.data = MakeWave(kRate, 1, 8, pcm);
    r.place = Place::Headerless;
    return r;
}

// ---------------------------------------------------------------------------
// Texts

const TextGroup kAssessTexts = {
    {1, "Victory bonus"},  {2, "Units fielded"},    {3, "Units lost"}, {4, "Units killed"},
    {5, "Structures razed"}, {6, "Buildings held"}, {7, "Score"},      {8, "Experience gained"},
    {9, "of"},             {10, "You"},             {11, "Foe"},
};

const TextGroup kEpitaphs = {
    {1, "Here lies a hero of the ford,\nwho held the water but not the day."},
    {2, "The ford ran red, and its keeper\nrests beneath the reeds."},
    {3, "The fen has taken one more,\nand keeps its secrets still."},
    {4, "Sunk in the mire, the brave are not forgotten."},
    {5, "The quarry's stones were cut\nfor another's walls."},
    {6, "The mason's oath was kept unto the grave."},
    {7, "The tower stands; its defender does not."},
    {8, "Fallen at the gate, the watch is ended."},
    {9, "The ember crown is lost, and ash covers all."},
    {10, "The last fire has gone out upon the hold."},
    {99, "Here a battle was lost. Rest, gather your strength, and ride again."},
    {100, "So ends a legend, though the songs will go on."},
};

const TextGroup kButtonTexts = {
    {56, "New Legend"},
};

// The victory and defeat texts: a story scenario's by its number s (s + 1
// its defeat), the legend campaign's by its stage L (2L + 1 and 2L + 2), the
// link game's with its names in parentheses (101 and 102). The sample
// battles 9114 and 9116 to 9119 lie beside the story's 9115, so that one
// entry there is one battle's victory and the one before's defeat: those
// entries tell of the battle's end without its outcome.
std::map<uint32, std::string> VictoryTexts() {
    static const char* const kWon[5] = {
        "Victory! The enemy's strongholds have fallen and this land is yours.",
        "The foe is broken. Your banners fly over every hill of the region.",
        "The field is won, and the road onward lies open before you.",
        "Triumph! The last of the enemy flee, and the people cheer your name.",
        "The battle is won. Rest your army, for greater trials await.",
    };
    static const char* const kLost[5] = {
        "Defeat. Your forces are scattered and the enemy holds the field.",
        "The day is lost. The foe's banners rise over your ruined camp.",
        "Your last stronghold has fallen, and darkness spreads over the land.",
        "Beaten, your army melts away into the night.",
        "The enemy has prevailed. Only ash remains of your hopes here.",
    };
    std::map<uint32, std::string> texts;
    for (uint32 shared = 9115; shared <= 9119; ++shared)
        texts.emplace(shared, "The fighting is over. The field falls quiet, and the banners are counted.");
    std::vector<uint32> scenarios;
    for (uint32 r = 0; r < 15; ++r) scenarios.push_back(9110 + 20 * r), scenarios.push_back(9115 + 20 * r);
    for (uint32 s : {9112u, 9114u, 9116u, 9117u, 9118u, 9119u}) scenarios.push_back(s);
    int k = 0;
    for (uint32 s : scenarios) {
        texts.emplace(s, kWon[k % 5]);
        texts.emplace(s + 1, kLost[k % 5]);
        ++k;
    }
    for (uint32 stage = 0; stage < 16; ++stage) {
        const std::string n = std::to_string(stage + 1);
        texts.emplace(2 * stage + 1, "Stage " + n + " of the legend is won: the region bows to its new lord.");
        texts.emplace(2 * stage + 2, "Stage " + n + " of the legend is lost, and the tale falls silent.");
    }
    const char* link = "(Winner) has driven (loser) from the field. The day belongs to (winner).";
    texts.emplace(101, link);
    texts.emplace(102, link);
    return texts;
}

}  // namespace

void AddAfterBattle(DataSet& set) {
    // The victory and defeat panel's button.

    // The assessment.
    set.Add(Anim(8000, {ToCel(AssessParchment())}));
    set.Add(Palette(8000, RoomPaletteColours()));
    for (int d = 0; d < 10; ++d) set.Add(Anim(uint32(8060 + d), PenCels(d), false));

    // The death screen.
    set.Add(Anim(8200, {ToCel(DeathWall())}));
    set.Add(Anim(8202, ButtonStates(96, 15, 0)));
    set.Add(Anim(8204, ButtonStates(96, 15, 1)));
    const struct {
        uint32 number;
        int hue;
    } pictures[] = {{3535, 0}, {3560, 1}, {3602, 4}, {3620, 5}, {3660, 9}, {3678, 10},
                    {3710, 6}, {3730, 7}, {3770, 8}, {3795, 2}, {3820, 3}};
    for (const auto& p : pictures) {
        set.Add(Anim(p.number, {DefeatPicture(p.hue, p.number)}, false));
        set.Add(Palette(p.number, DefeatPalette(p.hue)));
    }

    // Music: the assessment's tune and the five laments.
    set.Add(Tune(7002, {392, 523, 659, 523, 587, 784, 659, 523}, 2756));
    set.Add(Tune(7006, {220, 262, 247, 196}, 5512));
    set.Add(Tune(7026, {196, 233, 220, 175}, 5512));
    set.Add(Tune(7046, {175, 208, 196, 156}, 5512));
    set.Add(Tune(7066, {247, 294, 262, 220}, 5512));
    set.Add(Tune(7082, {165, 196, 185, 147}, 5512));

    // Texts and their voices.
    AddTextGroup(set, 1510, kAssessTexts);
    AddTextGroup(set, 1810, kEpitaphs);
    AddTextGroup(set, 1910, kButtonTexts);
    const std::map<uint32, std::string> texts = VictoryTexts();
    TextGroup victory;
    for (const auto& [id, text] : texts) victory.push_back({id, text.c_str()});
    AddTextGroup(set, 3010, victory);
    for (const TextEntry& e : kEpitaphs) AddSpokenChime(set, 1810, e.id, 280 + 10 * (e.id % 20));
    for (const TextEntry& e : victory) AddSpokenChime(set, 3010, e.id, 330 + 7 * (e.id % 40));
}

}  // namespace mkdata
