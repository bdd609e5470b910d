// The tutorial's lessons: their texts, voices and the pictures its pages
// show that no other screen draws. Colours are those of the battle palettes
// (the room palette's layout: 0..15 greys, 16 + 16h the hue ramps, 192..207
// the sides' colours, 208..219 stone, 254 transparent).
//
//   9310  text  the lessons: lesson L's pages are entries 100L + 5, 100L +
//               10, ... (lessons 0 to 8; 3 is never reached by the battle's
//               events, but is there)
//   sounds 93100000 + e  the spoken first page of each lesson (chimes); the
//               other pages are silent
//   511   ANIM  an acolyte standing, facing south, four cels of its idle;
//               the hot spot the ground under its feet
//   770   ANIM  a wolf, the same
//   8161  ANIM  a foundation in its frame (49 x 82, hot spot at the top
//               left): 1 the bare stones, 2 a crypt raised on them
//   2824  ANIM  the tutor's portrait, 46 x 76, of the heroes' kind (after
//               their 2800 .. 2822): 1 dark, 2 lit, 3 golden
// The other pictures of the pages are the battle screen's and the units':
// the menu buttons 125 and 128, the move button 109, the flag 322, the
// Drift Disc's picture (2510 cel 2), the build choices 2702, 2708 and 2718,
// the cleric's and the ghoul's portraits 2558 and 2568, and the panel 50.
#include "mkdata.hpp"
#include "mkdata_paint.hpp"
#include "mkdata_units.hpp"

namespace mkdata {

namespace {

constexpr uint8 T = 254;

Cel ToCel(const Canvas& c) {
    Cel cel = BlankCel(0, 0, uint16(c.w), uint16(c.h), T);
    cel.pixels = c.px;
    return cel;
}

// The lessons. Each page fits the panel's text field: 107 pixels wide, from
// y 48 down to the Done button's frame.
const TextGroup kLessons = {
    // Lesson 0: the battle's start.
    {5, "Welcome to Varnhold. I am Maren, keeper of the training grounds. Press Done, or C, to read on."},
    {10, "Your acolytes stand by your portal in the south. Click a creature to choose it, then click the "
         "ground to send it there."},
    {15, "The panel on the right shows the creature you chose: its life, its strength, and the orders it "
         "knows."},
    {20, "The question mark tells you what lies under the pointer. The book opens the encyclopedia of "
         "creatures, buildings and items."},
    {25, "Mana is the power of your side. Its gauge is on the panel; it grows slowly by itself."},
    {30, "Acolytes come through your portal. Click the portal to summon one: each costs 40 mana."},
    {35, "An acolyte left standing kneels and prays, and carries its mana home when it is full."},
    {40, "Keep your acolytes praying: they bring in far more mana than the portal alone."},
    {45, "Acolytes are the seed of every other creature: at a building they change into its own kind."},
    {50, "You have five acolytes. Summon a sixth, and I will speak again."},
    // Lesson 1: six acolytes (event 0).
    {105, "Six acolytes, well done. Look to the west, near the old road: something glints there."},
    {110, "It is a Drift Disc. Items lie about the land; a creature that walks onto one takes it."},
    {115, "Choose a creature, press the move button, and click the place where the disc lies."},
    // Lesson 2: the disc taken (event 1).
    {205, "The disc is yours. Some items work as soon as they are taken; others are carried until used."},
    {210, "Now your buildings. The temple in the south-west makes clerics of acolytes."},
    {215, "Walk an acolyte next to the temple, press transform, and choose the cleric."},
    {220, "A cleric heals the wounded. Make one now."},
    // Lesson 3.
    {305, "A cleric stands ready. Its skill heals the creatures about it."},
    // Lesson 4: a cleric made (event 2).
    {405, "Your first cleric! Its skill heals a creature near it, for a little mana each time."},
    {410, "A wolf roams the land, hurt. Choose the cleric, press its skill, then click the wolf: it "
          "heals it whole."},
    {415, "A pot of mason mix has appeared in the far north-east. The village cottage by the river is "
          "damaged: the mix mends walls."},
    {420, "Fetch the pot, press the item button, and click the cottage."},
    // Lesson 5: the wolf healed and the cottage mended (events 3 and 4).
    {505, "The wolf is whole and the cottage mended. The village thanks you."},
    {510, "A side grows with its buildings, and buildings rise on foundations, the flat stones about the "
          "land."},
    {515, "Acolytes raise them: they must stand on the foundation together."},
    {520, "A foundation lies north of your temple. Send four acolytes onto it."},
    {525, "When they stand on it, build choices appear on the panel."},
    {530, "Raise a crypt: its dark walls call up the dead who serve you."},
    {535, "Choose the crypt from the choices."},
    // Lesson 6: the crypt raised (event 5).
    {605, "A crypt! Its creatures must be learned before it can make them."},
    {610, "Everything your side does earns experience. Spend it on research with the research button."},
    {615, "Research takes its time; keep your acolytes praying meanwhile."},
    {620, "Research the ghoul: once it is learned, acolytes become ghouls at the crypt."},
    {625, "The research button shows how far the work has come."},
    // Lesson 7: the ghoul learned (event 6).
    {705, "The ghoul is learned. You are ready to face the enemy."},
    {710, "One slinger of the enemy sleeps in the north, by a portal the enemy has lost. It is all they "
          "have left."},
    {715, "Cross the river by the bridge or the ford."},
    {720, "Your barracks trains swordsmen; the crypt makes ghouls. Gather a band."},
    {725, "Defeat the slinger, and the training grounds are yours."},
    // Lesson 8: the battle decided (event 7).
    {805, "The battle is decided. I have taught you all I can."},
    {810, "Go now, and may your portal never fall. Done takes you back to the main menu."},
};

// A foundation of flat stones on grass in a wooden frame; with the crypt,
// dark walls, a door and a roof standing on it.
Cel Foundation(bool crypt) {
    constexpr int w = 49, h = 82;
    Canvas c(w, h, R(4, 4));
    Lcg g{8161};
    for (int i = 0; i < 90; ++i) c.Put(2 + g.Below(w - 4), 2 + g.Below(h - 4), R(4, 6 + g.Below(3)));
    const int top = crypt ? 52 : 36;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const int x = 8 + col * 11, y = top + row * 8;
            c.Rect(x, y, x + 9, y + 6, kStone + 6 + (row + col) % 3);
            c.Bevel(x, y, x + 9, y + 6, kStone + 10, kStone + 3);
        }
    if (crypt) {
        c.Rect(10, 26, 38, 55, kStone + 2);
        c.Bevel(10, 26, 38, 55, kStone + 5, kStone);
        for (int y = 12; y < 26; ++y) {
            const int half = (y - 12) * 16 / 14;
            c.Line(24 - half, y, 24 + half, y, R(7, 3));
        }
        c.Rect(20, 40, 28, 55, 1);
        c.Ellipse(24, 40, 4, 3, 1);
        c.Put(17, 33, R(2, 12));
        c.Put(31, 33, R(2, 12));
    }
    Cel frame = WoodFrame(w, h);
    for (size_t i = 0; i < frame.pixels.size(); ++i)
        if (frame.pixels[i] != T) c.px[i] = frame.pixels[i];
    return ToCel(c);
}

}  // namespace

void AddTutorial(DataSet& set) {
    AddTextGroup(set, 9310, kLessons);
    uint32 hz = 420;
    for (uint32 lesson = 0; lesson <= 8; ++lesson, hz += 30) AddSpokenChime(set, 9310, 100 * lesson + 5, hz);

    set.Add(ImageRes(RT_ANIM, 511, StandingCels(1), false));
    set.Add(ImageRes(RT_ANIM, 770, StandingCels(21), false));
    set.Add(ImageRes(RT_ANIM, 8161, {Foundation(false), Foundation(true)}, false));
    set.Add(ImageRes(RT_ANIM, 2824, PartsPortrait(6, 1, 1, 7), true));
}

}  // namespace mkdata
