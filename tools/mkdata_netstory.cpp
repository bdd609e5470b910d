// The starting-point agreement of a link game: the choice markers and the
// texts of its failures. The room shows the campaign map (ANIM 190, palette
// 190), its region overlays (200..204) and the legend campaign's panel
// picture (221) of mkdata_story.cpp, the disk button 129 of the battle
// screen, the peer's arrow (9000 cel 9) of mkdata_input.cpp and the side
// schemes of palette 9101 (mkdata_controls.cpp).
//
//   205   ANIM  a region's choice marker, six raw cels painted in the side
//               colours 192..199 (a remap table gives each player's colour):
//               1..3 a pennant, 8 x 10, 12 x 15 and 16 x 20; 4..6 a shield,
//               the same sizes. The own choice shows cel 3, the other
//               player's cel 6. Hot spot (0, 0): the marker hangs from its
//               place
//   1910  text  48 and 49 the link ended: no answer in time, the link
//               failing while waiting (40, the other player left, 46 and 47,
//               a message not received and sends failing, come with the
//               character exchange's texts)
#include "mkdata.hpp"
#include "mkdata_paint.hpp"

namespace mkdata {

namespace {

constexpr uint8 T = 254;
constexpr int kSide = 192;  // 192 darkest .. 199 lightest
constexpr int kPole = 2;    // a dark grey

Cel ToCel(const Canvas& c) {
    Cel cel = BlankCel(0, 0, uint16(c.w), uint16(c.h), T);
    cel.pixels = c.px;
    return cel;
}

// A pennant on a pole: the cloth in the side's shades, lit at its top.
Cel Pennant(int w, int h) {
    Canvas c(w, h, T);
    c.Rect(0, 0, 1, h - 1, kPole);
    const int cloth = h * 2 / 3;
    for (int y = 0; y < cloth; ++y) {
        const int reach = 2 + (w - 3) * (cloth - y) / cloth;
        for (int x = 2; x <= reach && x < w; ++x) c.Put(x, y, kSide + 7 - std::min(6, y * 7 / cloth + (x > reach - 2)));
    }
    c.Line(2, cloth - 1, w - 1, 0, kSide);
    return ToCel(c);
}

// A shield: a rounded face in the side's shades with a light rim and a
// dark boss.
Cel Shield(int w, int h) {
    Canvas c(w, h, T);
    const int cx = w / 2, top = h / 3;
    c.Rect(0, 0, w - 1, top, kSide + 5);
    c.Ellipse(cx, top, cx, h - 1 - top, kSide + 5);
    c.Ellipse(cx, top, cx, h - 1 - top, kSide + 7, 1);
    c.Rect(0, 0, w - 1, 0, kSide + 7);
    c.Rect(0, 0, 0, top, kSide + 7);
    c.Rect(w - 1, 0, w - 1, top, kSide + 2);
    c.Ellipse(cx, top, std::max(1, w / 6), std::max(1, h / 8), kSide);
    return ToCel(c);
}

const TextGroup kFailures = {
    // 40, 46 and 47 are the character exchange's (mkdata_netchar.cpp), which
    // this room shows too.
    {48, "The other player has not answered in time. The link is closed."},
    {49, "The link to the other player failed while waiting for an answer. The link is closed."},
};

}  // namespace

void AddStartingPoints(DataSet& set) {
    set.Add(ImageRes(RT_ANIM, 205,
                     {Pennant(8, 10), Pennant(12, 15), Pennant(16, 20), Shield(8, 10), Shield(12, 15), Shield(16, 20)},
                     false));
    AddTextGroup(set, 1910, kFailures);
}

}  // namespace mkdata
