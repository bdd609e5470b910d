// The hall of legends' and the net hall's own pictures and texts (the background 8050, the
// panel 8052 and the round button 8054 it shares with the introduction of a
// new legend come with AddStoryRooms; the disk button 129 and the banners
// 9004 with the battle screen; the side schemes 9101 with the controls).
// Colours are those of the room palette 9100.
//
//   8055, 8056 ANIM  the arrows that slide to the previous and the next
//                    legend, 24 x 24: normal, pressed, disabled
//   texts 1610 (the captions, headings and button labels of the hall and of
//   the net hall, which shares the hall's pictures; the introduction of a
//   legend adds its own entries) and 1040 entry 16 (the
//   title of the legend campaign's final stage, the sixteenth row of a
//   legend's stage list)
#include "mkdata.hpp"
#include "mkdata_paint.hpp"

namespace mkdata {

namespace {

constexpr uint8 T = 254;
constexpr int kBlack = 0;

Cel ToCel(const Canvas& c) {
    Cel cel = BlankCel(0, 0, uint16(c.w), uint16(c.h), T);
    cel.pixels = c.px;
    return cel;
}

// A round grey stone button with an arrow pointing left or right; pressed it
// is lit, disabled it is flat and the arrow greyed. (Greys: the character
// exchange shows these arrows over the side ramps it puts into 192..223.)
Cel Arrow(bool right, int state) {
    Canvas c(24, 24, T);
    const int face = state == 1 ? R(2, 10) : state == 2 ? 5 : 9;
    c.Ellipse(11, 11, 11, 11, face);
    c.Ellipse(11, 11, 11, 11, 2, 1);
    const int ink = state == 2 ? 7 : kBlack;
    for (int i = 0; i <= 6; ++i) {
        const int x = right ? 7 + i : 16 - i;
        c.Line(x, 11 - (6 - i), x, 11 + (6 - i), ink);
    }
    return ToCel(c);
}

const TextGroup kHallTexts = {
    {2, "Score"},  {3, "Current"}, {4, "of"},    {5, "Stage"},
    {6, "Score"},  {7, "Max"},     {8, "Del"},   {9, "Out"},
    // The net hall's: the totals and headings of its two lists, and the
    // caption of the summed score.
    {11, "Games won"}, {12, "Games lost"}, {13, "Lost to"}, {14, "Beaten"},
    {16, "Games"},     {17, "Games"},      {18, "Total score"},
};

const TextGroup kFinalTitle = {
    {16, "Final Battle"},
};

}  // namespace

void AddHall(DataSet& set) {
    for (int right = 0; right < 2; ++right)
        set.Add(ImageRes(RT_ANIM, uint32(8055 + right), {Arrow(right, 0), Arrow(right, 1), Arrow(right, 2)}, true));
    AddTextGroup(set, 1610, kHallTexts);
    AddTextGroup(set, 1040, kFinalTitle);
}

}  // namespace mkdata
