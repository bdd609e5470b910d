// The encyclopedia's pictures and texts, for the battle palettes (the room
// palette's layout).
//
//   8300  ANIM  the open book of critters, structures and items, 226 x 258:
//               two parchment pages on a leather cover, a strip below them
//               for the buttons
//   8310  ANIM  the book of terrain, the same in a green cover
//   8312  ANIM  the book of help pictures: one wide page (the experience
//               popup over the battle writes its list on the same page)
//   8302, 8304, 8306 ANIM  PREV (an arrow to the left, 56 x 22), NEXT (an
//               arrow to the right, 56 x 22) and DONE (58 x 22): up, down,
//               disabled
//   (the category menu's panel is the shared 50 of the windows over the
//   battle, mkdata_battlepops.cpp; its button faces are the shared 42 and 44
//   of the controls)
//   4010  text  the menu: 1 to 4 the categories, 5 Done, 6 the title
//   5000  text  the common labels: 2 to 6 the critters' statistics, 7 and 9
//               the headings, 10 DONE, 11 PREV, 12 NEXT
//   5010 .. 5330 text  critter page n in group 5000 + 10n: 1 the name, 2 to 5
//               attack, defence, speed and reach, 6 life, 7 its special
//               ability, 8 and 9 how it is raised, 11 about it, and for
//               flyers and waders 100 (1) and 101 how it moves
//   5400, 5500, 5600 text  the pages of structures, items and terrain:
//               entries 10 (p - 1) + 1 the name, + 2 a line under the
//               picture, + 3 a line under the heading "Special" (terrain:
//               a second line under the picture), + 4 about it ('>' starts
//               a structure's list item)
//   5700  text  help page P: entry 10 (P - 1) + 2
// The critter pictures are the unit types' portraits, the item pictures the
// second cels of the items' pictures (mkdata_items.cpp) and the structure
// and terrain pictures the terrain sets' kind pictures (mkdata_terrain.cpp).
#include <cstdio>
#include <string>

#include "ENCYCLO.HPP"
#include "mkdata.hpp"
#include "mkdata_paint.hpp"
#include "mkdata_units.hpp"

namespace mkdata {

namespace {

// Pixels of this index count as empty. The cels are filled with it before painting, and BookButton
// writes it into its corners so that the ground behind a button shows there.
constexpr uint8 T = 254;
// The height leaves a leather strip for the buttons. The pages end at row 231, their bevel takes
// row 232, the gilding is on row 256 and the rim on row 257, so rows 233 to 255 are free: 23 rows
// for buttons 22 high.
constexpr int kBookW = 226, kBookH = 258;
// Last row of parchment, counted in. Book draws the bevel round the pages one row further down, so
// raising this value eats into the button strip row by row.
constexpr int kPagesBottom = 231;

// Takes over the canvas pixels whole in place of the blank ones, so the cel must be made with
// exactly the canvas's width and height. A canvas that is not painted all over should be filled
// with T first, as nothing is made transparent here.
Cel ToCel(const Canvas& c) {
    Cel cel = BlankCel(0, 0, uint16(c.w), uint16(c.h), T);
    cel.pixels = c.px;
    return cel;
}

// Packs the cels into one picture resource. Their place in the vector is the cel number that a
// reader of the resource sees, so callers must pass them in the documented order. The count is
// taken from the same vector as the data, which keeps the two in step.
Res Anim(uint32 number, const std::vector<Cel>& cels) {
    Res r;
    r.type = RT_ANIM;
    r.number = number;
    r.cels = uint16(cels.size());
    r.trle = true;
    r.data = MakeCels(cels, true);
    return r;
}

// Parchment: the lightest stone with a faint grain.
void Parchment(Canvas& c, int x1, int y1, int x2, int y2, uint32 seed) {
    // The generator starts from the caller's seed, so the grain comes out the same at every build.
    // Two pages of one book need different seeds, or they would show the same pattern side by
    // side.
    Lcg g{seed};
    // Both bounds are painted: a page from 3 to 111 is 109 columns wide. One number is drawn for
    // each pixel, row by row, so changing the loop order or the width changes the whole grain.
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            // Of the 32 equally likely values, 0 gives the darkest grain, 1 to 3 the middle shade
            // and the other 28 the lightest stone. About one pixel in eight is therefore speckled.
            const int r = g.Below(32);
            c.Put(x, y, r == 0 ? kStone + 9 : r < 4 ? kStone + 10 : kStone + 11);
        }
}

// A leather cover of a hue with a darker rim and a line of gilding.
void Cover(Canvas& c, int hue) {
    // The hue is part of the seed, so each colour of cover has a grain of its own, which stays the
    // same from build to build: hue 9 starts from 709, hue 4 from 704.
    Lcg g{uint32(700 + hue)};
    // The leather fills the whole canvas, also where the pages will lie. The rim and the gilding
    // have to follow it, since this loop would paint over them.
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) c.Put(x, y, R(hue, 3 + g.Below(2)));
    // The rim takes the outermost pixels and the gilding the ring just inside. Book starts its own
    // bevel at column and row 2, so these two rings stay visible round the pages.
    c.Bevel(0, 0, c.w - 1, c.h - 1, R(hue, 7), R(hue, 1));
    c.Frame(1, 1, c.w - 2, c.h - 2, R(2, 9));
}

// Paints from the back to the front: cover, parchment, fold, and last the edge of the pages. Each
// layer covers part of the one before, so the steps can't change places. With a spine the book has
// two pages, without one a single page over the same width.
Cel Book(int hue, bool spine) {
    Canvas c(kBookW, kBookH, 0);
    // The canvas begins filled with colour 0, but the cover paints each pixel of it, so none of
    // that fill is left in the finished book.
    Cover(c, hue);
    if (spine) {
        // Left page, columns 3 to 111. With the two columns of the fold and the right page at 114
        // to 222, both pages are 109 wide and the book is the same on both sides of its middle:
        // columns 0 to 2 and 223 to 225 are left for rim, gilding and bevel.
        Parchment(c, 3, 3, 111, kPagesBottom, 31);
        Parchment(c, 114, 3, 222, kPagesBottom, 37);
        // The fold between the pages, and a shade on each side of it.
        c.Rect(112, 2, 113, kPagesBottom + 1, R(hue, 1));
        // The shade lies one column inside each page, so a column of plain parchment (111 and 114)
        // remains next to the fold. It must come after Parchment, whose grain would cover it.
        c.Line(110, 3, 110, kPagesBottom, kStone + 9);
        c.Line(115, 3, 115, kPagesBottom, kStone + 9);
    } else {
        // The single page also spans columns 112 and 113, where the other books have their fold,
        // so a text may run across the full 220 columns.
        Parchment(c, 3, 3, 222, kPagesBottom, 41);
    }
    // The pages' edges.
    c.Bevel(2, 2, 223, kPagesBottom + 1, kStone + 8, kStone + 6);
    // The bevel above this point goes on last because the fold reaches from row 2 to row 232 and
    // would otherwise cut through the edge at the top and the bottom.
    return ToCel(c);
}

using Arrow = int;  // -1 left, 1 right, 0 none
// Paints one cel of a button, 22 high. The state is 0 for up, 1 for pressed and 2 for disabled,
// and any other value comes out as up. The label isn't painted here: the arrow keeps to one end so
// that the rest of the face is free for it.
Cel BookButton(int w, Arrow arrow, int state) {
    // Light grey, as every labelled button: its label is dark green (up)
    // and dark pink (pressed), and so is its arrow.
    const int face = state == 2 ? 7 : state == 1 ? 10 : 13;
    // The whole rectangle gets the face colour, corners included. They are cut out at the end,
    // after the bevel has been drawn through them.
    Canvas c(w, 22, face);
    // Both edge colours are greys. A disabled button uses 9 and 4 instead of 15 and 5, since its
    // face is darker (7) and the edges should stand out less.
    const int light = state == 2 ? 9 : 15, dark = state == 2 ? 4 : 5;
    // Pressing swaps the two edge colours, so the light seems to fall on the opposite sides and
    // the button looks sunk in.
    if (state == 1)
        c.Bevel(0, 0, w - 1, 21, dark, light);
    else
        c.Bevel(0, 0, w - 1, 21, light, dark);
    // A disabled arrow is grey 9 on a face of grey 7, just enough contrast to be seen but plainly
    // duller than the coloured arrows of the other two states.
    const int ink = state == 2 ? 9 : state == 1 ? R(8, 14) : R(4, 10);
    // With arrow 0, as for DONE, the face stays bare and the label has the full width.
    if (arrow != 0) {
        // The tip is 4 pixels from its end of the button and the back 12 further in. For a width
        // of 56, the left arrow runs from 4 to 16 and the right one from 51 back to 39, so both
        // directions share the code below with only the sign of back - tip changed.
        const int tip = arrow < 0 ? 4 : w - 5, back = arrow < 0 ? 16 : w - 17;
        // The head is made of seven upright strokes, each one pixel longer at both ends than the
        // last: one pixel at the tip, 13 pixels (rows 5 to 17) at its base.
        for (int i = 0; i <= 6; ++i) {
            // As back and tip are 12 apart, the division by 12 leaves no remainder and x moves one
            // column for each i: 4 to 10 for the left arrow, 51 down to 45 for the right one at
            // width 56. Another distance would give gaps or doubled strokes.
            const int x = tip + (back - tip) * i / 12;
            c.Line(x, 11 - i, x, 11 + i, ink);
        }
        // The shaft starts at the base of the head and ends at the back, five rows thick round row
        // 11. For the right arrow the back lies left of the head, hence min and max to put the
        // smaller column first: 39 to 45 at width 56, against 10 to 16 for the left arrow.
        c.Rect(std::min(back, tip + (back - tip) / 2), 9, std::max(back, tip + (back - tip) / 2), 13, ink);
    }
    // Rounds the corners. The pairs (0,0), (0,1) and (1,0) pass the test, so three pixels go from
    // each corner, mirrored by w - 1 - p and 21 - q. This has to come after the bevel, which would
    // fill them again.
    for (int p : {0, 1})
        for (int q : {0, 1}) {
            if (p + q > 1) continue;
            c.Put(p, q, T);
            c.Put(w - 1 - p, q, T);
            c.Put(p, 21 - q, T);
            c.Put(w - 1 - p, 21 - q, T);
        }
    return ToCel(c);
}

// Hands on to BookButtons, which the credits use for their arrows as well, so a change to the
// painting shows in both places.
Res Buttons(uint32 number, int w, Arrow arrow) { return BookButtons(number, w, arrow); }

// ---------------------------------------------------------------------------
// Texts

using Entry = TextEntry;

// The entry numbers, not the order of the rows, tell a category from Done and the title, so a row
// may be moved but not renumbered.
const TextGroup kMenuTexts = {
    {1, "Creatures"}, {2, "Structures"}, {3, "Items"}, {4, "Terrain"}, {5, "Done"}, {6, "Encyclopedia"},
};

// The labels begin with a blank: a value of two digits written before one
// ends where the label begins.
const TextGroup kCommonTexts = {
    {2, " Attack"}, {3, " Armour"}, {4, " Speed"}, {5, " Reach"}, {6, " Life"},
    {7, "Special"}, {9, "About"},     {10, "DONE"},  {11, "PREV"},  {12, "NEXT"},
};

// What the critter pages say of each unit type.
struct CritterText {
    // The id looked up among the sample unit types. It also decides the page, through the
    // Encyclopedia class, so the position of a row in the table has no effect on where its texts
    // go.
    int32 type;
    const char* special;  // under "Special": two short lines at most
    const char* about;    // the right-hand page
};
// One row makes one text group: 33 rows fill the groups 5010 to 5330. The ids run from 1 to 32 and
// then jump to 35. Statistics and costs aren't written here but read from the unit types; numbers
// spelled out in the sentences, such as "two tiles", have to be kept in step by hand.
const CritterText kCritters[] = {
    {1, "Gathers mana for its side.",
     "The humblest servant of a portal. Acolytes are summoned for mana, sit down to gather more, raise walls "
     "and buildings on foundations, and are changed into every other creature of their side at its "
     "buildings."},
    {2, "A storm that hurts all around.",
     "A wild crone of the high moors who belongs to no side. She flies where she likes, calls down storms "
     "on whatever stands near her and drifts off on the wind when she is hurt."},
    {3, "Steals what others carry.",
     "A thief of the roads. He would rather rob than fight: he keeps his loot in a stash, runs off with it "
     "and flees as soon as he is struck."},
    {4, "Heals allies two tiles away.",
     "A healer of the faith. Clerics mend the wounds of their own side, a little mana at a time, and are "
     "the first to be made when a side has nothing better to do."},
    {5, "At home among the trees.",
     "A hunter of the deep woods. Forest and scrub do not slow him, and the trees shelter him from the "
     "blows of his foes."},
    {6, "Turns foes to its side.",
     "A spirit of the haunted lands. It steals the will of the creatures of the other player and leaves "
     "no body behind when it falls."},
    {7, "Only its quarry can hurt it.",
     "Raised in anger against a single enemy. Nothing else can wound it, but it wastes away as it hunts, "
     "and once its quarry is gone it turns back into an acolyte."},
    {8, "Half a wail does not scare it.",
     "A hungry thing of the crypts, slow of wit and hard to stop. The wail of a banshee hurts it only "
     "half as much as others."},
    {9, "Drinks the life it takes.",
     "A noble of the night, at home in bogs and fens. Every blow it strikes heals its own wounds; healing "
     "salve is poison to it."},
    {10, "Mends walls and golems.",
     "A builder of the deep halls. He repairs buildings, walls and constructs, and walks over stones and "
     "walls as easily as over the ground."},
    {11, "Slings stones from afar.",
     "Slingers fight in bands behind a leader and strike from beyond the reach of a sword."},
    {12, "Halves every blow and fire.",
     "A construct of iron plates. Only mason's mix and a dwarf mason can mend it, and no blow does it "
     "more than half the harm it does others."},
    {13, "Its blow turns flesh to stone.",
     "A scaled beast of the cliffs and the standing stones. What it strikes stands still for ever."},
    {14, "Carries nothing.",
     "An old tree that woke and walked. It is slow, but few blows can fell it."},
    {15, "Fires bursting shells.",
     "A walking cannon of iron and wheels. Its shells burst among its foes from far away, and fire cannot "
     "harm it."},
    {16, "Carries off a captive.",
     "A winged hunter that snatches a foe and bears it away. It carries nothing but its captive."},
    {17, "Crushes what it walks over.",
     "A giant of living rock, two tiles wide. It hurls fire, tramples the creatures in its way and is the "
     "enemy of every building."},
    {18, "Charms the foes around her.",
     "A spirit of the springs. Her song makes the creatures of other sides forget where they belong."},
    {19, "Gathers mana while it prays.",
     "An acolyte sitting in prayer. It gathers mana for its side but moves slowly and cannot fight."},
    {20, "Heals allies three tiles away.",
     "A healer of great reach and the pride of the temples. When she falls her body fades away."},
    {21, "Hunts with its pack.", "A grey hunter of the woods that belongs to no side."},
    {22, "Shoots arrows from afar.",
     "A bowman at home in the woods: deadly beyond the reach of a sword, but slow to draw again."},
    {23, "Guards what it finds.",
     "A roc chick, hatched from a broken egg. It stands over the treasures it finds and carries nothing."},
    {24, "Hatches when it is broken.",
     "A great egg that rocks now and then. It never moves and harms no one; break it, and a roc chick "
     "comes out."},
    {25, "No item works on it.",
     "A heap of river mud that rises from the water and wades ashore. It strolls about and stands guard, "
     "and every item used on it fails."},
    {26, "Its wounds close by themselves.",
     "A hulking brute that regrows its flesh and hides in the fog from those who hunt it."},
    {27, "A steady fighter.",
     "The first soldier of every barracks: well armoured and steady in a fight."},
    {28, "Shoots even up close.",
     "A soldier with a crossbow who shoots at any range and shrugs off half the bolts of his own kind."},
    {29, "Counts its foes first.",
     "Small and quick, goblins roam in bands. A leader weighs its band against the foe before it attacks, "
     "and they hide in the fog."},
    {30, "Her wail drives foes off.",
     "A keening spirit. Her wail scares hostile creatures away, and most blows pass through her."},
    {31, "Spits a bolt of fire.", "A lizard of the lava lands. It spits fire and cannot be burned."},
    {32, "Halves all but holy blows.",
     "A fallen knight at home in the bogs. It cannot be healed, and only holy blows hurt it in full."},
    {35, "Becomes a new creature.",
     "An acolyte wrapped in a cocoon while it changes. It neither moves nor strikes: guard it until it "
     "opens."},
};

// Searches the list from the front and returns the first type with this id, or null if there is
// none. The caller has to test for null; AddCritterPages stops the build with the id in its
// message.
const SampleUnitType* TypeOf(int32 id) {
    for (const SampleUnitType& t : SampleUnitTypes())
        if (t.id == id) return &t;
    return nullptr;
}

// Gives a plain decimal string. The blank between a value and its label comes from the label in
// kCommonTexts, so none is added here.
std::string Number(int32 v) { return std::to_string(v); }

// How a type comes into a battle.
std::string Raising(const SampleUnitType& t) {
    // Large enough for the longest sentence: its fixed words take about 60 characters, and two
    // 32-bit numbers add 22 at most. A longer wording would be cut off by snprintf rather than run
    // past the end.
    char text[160];
    // The three ids with a fixed sentence are tested before the costs, so whatever costs their
    // types carry don't matter. The 40 mana is part of the text and doesn't follow the unit table.
    if (t.id == 1) return "Summoned at a portal for 40 mana.";
    if (t.id == 19) return "An acolyte that sits down to pray.";
    if (t.id == 35) return "An acolyte while it transforms.";
    // Both conditions lead to the same sentence: a type that isn't optional, and an optional one
    // whose transformation costs nothing. Past this line transformCost is not 0, so the sentences
    // below never offer a creature for 0 mana.
    if (!t.optional || t.transformCost == 0) return "Met in the wild; no side can raise it.";
    // With a transform cost of 80 and a research cost of 200, for instance, the text reads "From
    // an acolyte for 80 mana, once researched for 200 experience." With a research cost of 0 the
    // second half is dropped and it becomes "An acolyte becomes one for 80 mana."
    if (t.researchCost > 0)
        std::snprintf(text, sizeof text, "From an acolyte for %d mana, once researched for %d experience.",
                      t.transformCost, t.researchCost);
    else
        std::snprintf(text, sizeof text, "An acolyte becomes one for %d mana.", t.transformCost);
    // The return type is std::string, so the characters are copied out before the local buffer
    // goes away.
    return text;
}

// Joins three sources for each creature: the sentences of kCritters, the figures of the unit type,
// and the page number from the Encyclopedia class. A row that lacks a unit type or a page ends in
// Fail instead of a page with gaps.
void AddCritterPages(DataSet& set) {
    std::vector<std::string> keep;  // the texts live until the tables are made
    keep.reserve(64);
    for (const CritterText& c : kCritters) {
        const SampleUnitType* t = TypeOf(c.type);
        // Fail must not return, because t is used without another test from here on.
        if (!t) Fail("encyclopedia: no unit type " + std::to_string(c.type));
        // Page 0 means that the type has no page. It can't be let through: 10 * 0 would put the
        // creature's texts into the group ENCY_TEXTS itself, where the common labels are.
        const int32 page = Encyclopedia::CritterPageOfType(c.type);
        if (page == 0) Fail("encyclopedia: unit type without a page");
        // Ends the strings of the previous creature. Its entries pointed at them, so this relies
        // on AddTextGroup being done with the strings when it returns.
        keep.clear();
        // The order is tied to the entry numbers: keep[0] to keep[4] become entries 2 to 6, which
        // stand beside the labels 2 to 6 of kCommonTexts. Swapping two fields here would show a
        // right number under a wrong label. The braced list also needs all five fields to have one
        // type.
        for (int32 v : {t->attack, t->defence, t->speed, t->attackRange, t->hitPoints}) keep.push_back(Number(v));
        // Comes sixth, as keep[5], and is shown as entry 9. A further statistic would have to go
        // after it, or the indices below must be moved.
        keep.push_back(Raising(*t));
        // Built only after all six strings are in place, as the entries hold pointers into keep.
        // The bare numbers pass false as their third value, while the sentences leave it at its
        // default. Entry 10 is left out.
        TextGroup g = {
            {1, t->display},
            {2, keep[0].c_str(), false},
            {3, keep[1].c_str(), false},
            {4, keep[2].c_str(), false},
            {5, keep[3].c_str(), false},
            {6, keep[4].c_str(), false},
            {7, c.special},
            {8, "Raised"},
            {9, keep[5].c_str()},
            {11, c.about},
        };
        // Entries 100 and 101 are written as a pair, the mark "1" and the sentence that goes with
        // it. For a move class other than F or L neither exists, so a reader has to take a missing
        // entry 100 as "nothing special".
        if (t->moveClass == 'F') {
            g.push_back({100, "1", false});
            g.push_back({101, "Flies over water and walls."});
        } else if (t->moveClass == 'L') {
            g.push_back({100, "1", false});
            g.push_back({101, "Wades through water."});
        }
        // The groups are ten apart: page 1 goes to 5010, page 33 to 5330.
        AddTextGroup(set, uint32(ENCY_TEXTS + 10 * page), g);
    }
}

// A page of structures, items or terrain: its four entries.
struct PageText {
    // Counted from 1. It fixes the entry numbers, so two rows of a table must not share a page,
    // and moving a row without changing this number has no effect on its entries.
    int32 page;
    const char* name;
    const char* under;    // under the picture
    const char* special;  // under "Special" (terrain: a second line under the picture)
    const char* about;
};

// A structure's list items ('>', which the page shows as its arrow) each
// begin a line of their own.
void AddPages(DataSet& set, uint32 table, const std::vector<PageText>& pages) {
    // Gathers all pages of a table into one text group, unlike the critters, which get a group for
    // each page. The pointers in g lead into the strings of about, so both have to last until
    // AddTextGroup at the end.
    TextGroup g;
    std::vector<std::string> about;
    // Needed for more than speed. Each page adds one string, and g already holds pointers to the
    // earlier ones; if the vector had to grow, the strings would move and the short ones, which
    // may be stored inside the string object, would leave dangling pointers. Adding a second
    // string for each page would need twice the room.
    about.reserve(pages.size());
    for (const PageText& p : pages) {
        // Each page owns ten numbers and uses four of them: page 1 has the entries 1 to 4, page 24
        // the entries 231 to 234.
        const uint32 b = uint32(10 * (p.page - 1));
        std::string text;
        for (const char* c = p.about; *c; ++c) {
            // The line break goes in front of the '>', which itself is kept. "bars a
            // gateway.>Shut, nothing passes." thus becomes two lines, the second beginning with
            // '>'. In the tables of items and terrain a '>' would pass through as an ordinary
            // character.
            if (*c == '>' && table == uint32(ENCY_STRUCTURE_TEXTS)) text += '\n';
            text += *c;
        }
        // The string must be in the vector before its address is taken: the local text ends with
        // this round of the loop, while the copy in about stays until the group is written.
        about.push_back(text);
        g.push_back({b + 1, p.name});
        g.push_back({b + 2, p.under});
        g.push_back({b + 3, p.special});
        g.push_back({b + 4, about.back().c_str()});
    }
    AddTextGroup(set, table, g);
}

// Structures: one page for each feature kind of the sample terrain that the
// feature table pages as a structure.
const std::vector<PageText> kStructurePages = {
    {1, "Aqueduct", "Stone channel", "Nothing crosses it.",
     "A channel of stone on high arches that carries water to a town. No creature can climb it."},
    {2, "Cobbled Yard", "Paved court", "Sure footing.",
     "The paved yard before a stronghold's door. Creatures cross it at full speed."},
    {3, "Portcullis", "Iron gate", "Opens with its winch.",
     "A grate of iron that bars a gateway.>Shut, nothing passes.>Opened, it lets all through."},
    {4, "Moss Bank", "Soft ground", "Slows a little.",
     "A bank of deep moss in the shade of walls and rocks. Creatures wade through it a little slowly."},
    {5, "Building", "Stronghold", "Where creatures are made.",
     "A building of its owner's side. An acolyte beside it can be changed into one of the creatures it "
     "makes:>Lodge: woodsmen, archers>Barracks: swordsmen, archers>Crypt: death knights, ghouls>Runestone: "
     "crossbowmen, masons>Temple: clerics, avengers"},
    {6, "Portal Altar", "Portal", "Summons acolytes.",
     "The heart of a side's power. Acolytes are summoned here for mana, and a side whose portal falls "
     "cannot call for more."},
    {7, "War Camp", "Camp", "Keeps items safe.",
     "A camp of tents by a portal. Items brought here are kept for the side that holds it."},
    {8, "Cauldron", "Witch's pot", "Deadly to fall into.",
     "A great iron pot over a fire. A creature that stumbles in is lost."},
    {9, "Tent", "Shelter", "Some cover.",
     "A canvas shelter of a camp. It gives a little cover to those who fight beside it."},
    {10, "Foundation", "Building site", "Acolytes build here.",
     "Cleared ground ready for a building.>Stand an acolyte on it>Choose the building>It rises in a "
     "while"},
    {11, "Gate", "Gateway", "Opens for its side.",
     "The gate in a wall round a keep. It gives good cover to those who hold it."},
    {12, "Crystal", "Shining rock", "Hard to cross.",
     "A spire of living crystal. It slows all who climb it, and its light sharpens a blow."},
    {13, "Keep", "Fortress", "Holds out long.",
     "A tower of thick stone. Nothing passes through it, and it takes many blows to bring down."},
    {14, "Mine Shaft", "Way down", "Leads to its exit.",
     "A shaft into the hills. A creature that goes down comes up again at its exit."},
    {15, "Heath", "Open land", "Open ground.",
     "Heather and gorse on poor soil. It neither slows nor shelters anyone."},
    {16, "Rune Stones", "Old magic", "Strange powers.",
     "Glyphs, thresholds and fields of ice and bone laid by old magic.>Some slow>Some harm>Some guard a "
     "door"},
    {17, "Palisade", "Timber wall", "Nothing passes.",
     "A wall of sharpened stakes round a camp. It gives good cover to those behind it."},
    {18, "Lawn", "Kept grass", "Open ground.",
     "The trimmed grass of a manor. Creatures cross it at full speed."},
    {19, "Tilled Field", "Farmland", "Open ground.",
     "A farmer's field of furrows and grain. It neither slows nor shelters anyone."},
    {20, "Rubble", "Ruined building", "Slow going.",
     "What is left of a building that fell. It slows those who climb over it and gives a little cover."},
    {21, "Wall", "Stone wall", "Nothing passes.",
     "A wall raised by acolytes or by the scenario. It blocks the way until it is broken down, and gives "
     "the best cover there is."},
    {22, "Plain", "Open land", "Open ground.",
     "Flat grassland without a tree or a stone. Nothing slows a creature here, and nothing shelters it."},
    {23, "Wind Gate", "Standing arch", "Blows creatures back.",
     "An arch where the wind never rests. It throws back those who try to pass it."},
    // The barracks' and the crypt's own kinds (53 and 54) are paged here.
    {24, "Crypt", "Tomb of the dead", "Makes the undead.",
     "A dark tomb of its owner's side. An acolyte beside it becomes a death knight or a ghoul."},
    {25, "Barracks", "Soldiers' fort", "Makes soldiers.",
     "A walled fort of its owner's side. An acolyte beside it becomes a swordsman or an archer."},
    {26, "Well of Chance", "Old well", "Changes an acolyte.",
     "A well whose water changes an acolyte that drinks it into a creature no one can foretell."},
};

// Rows 1 to 24 fill the entries 1 to 234 of the items' group. Figures in the sentences, such as
// ten points healed or sixty mana, are plain words that nothing here compares with the rules of
// the items, so a change of a rule needs a change of its sentence too.
const std::vector<PageText> kItemPages = {
    {1, "Berserker Brew", "Used on a creature", "Drives it into a rage.",
     "A red draught that sends the creature that drinks it into a rage: it fights whatever is near and "
     "cannot be commanded until it wears off."},
    {2, "Boar Burger", "Used on a creature", "Heals 10 points.",
     "A hearty meal of roast boar that heals ten points of a creature's wounds."},
    {3, "Bog Boots", "Worn", "Full speed in bogs.",
     "Tall boots of tarred leather. Their wearer crosses bogs and mire without slowing."},
    {4, "Component", "Carried", "Deliver it to win.",
     "A part of a greater device. Some battles are won by bringing every component to its place."},
    {5, "Daemon's Bane", "Carried", "Wards off the dead.",
     "An amulet of silver that keeps the hungry dead at bay."},
    {6, "Dowry Chest", "Carried", "A prize to deliver.",
     "A chest of gold and linen. Bring it to the place the battle names, and the battle is won."},
    {7, "Drift Disc", "Worn", "Full speed on water.",
     "A disc of enchanted wood that carries its bearer across water without slowing."},
    {8, "Frost Cape", "Worn", "No harm from fire.",
     "A cloak woven of frost. Fire cannot touch its wearer, nor can the avenger's blows."},
    {9, "Harpy Net", "Carried", "Holds a captive.",
     "The net a harpy carries its captive in. It falls when its bearer is struck."},
    {10, "Healing Salve", "Used on a creature", "Heals every wound.",
     "A pot of balm that heals a creature completely. Vampires and constructs refuse it."},
    {11, "Key", "Carried", "Opens the way.",
     "An iron key. Some battles are won by bringing it to the right place."},
    {12, "Mana Orb", "Used at once", "60 mana at once.",
     "A glowing orb that breaks and gives its side sixty mana."},
    {13, "Map", "Used at once", "Shows the land.",
     "A map of the battlefield. Reading it lifts the fog from a part of the land."},
    {14, "Mason Mix", "Used on a target", "Mends 40 points.",
     "A bucket of mortar that mends buildings and constructs by forty points."},
    {15, "Might Mantle", "Worn", "Defence +1.",
     "A heavy mantle that turns aside one more point of every blow."},
    {16, "Sacred Urn", "Carried", "Mana when it falls.",
     "An urn of holy ashes. When its bearer dies or disbands, its side gains twenty mana."},
    {17, "Shrub Sprite", "Worn", "Full speed in forest.",
     "A little spirit of the woods that guides its bearer through forest and grass, and keeps the forest "
     "from harming it."},
    {18, "Storm Bracers", "Worn", "Attack +1.",
     "Bracers crackling with lightning that add a point to every blow."},
    {19, "Teleport Tome", "Used on a place", "Moves its bearer there.",
     "A book of far ways. Read, it carries its bearer at once to any place it has seen."},
    {20, "Trailfinder", "Worn", "Full speed on rough land.",
     "A staff that finds the easiest path through dirt and swamp."},
    {21, "Verdant Shield", "Carried", "Wards off storms.",
     "A shield of living leaves that guards its bearer against storms and charms."},
    {22, "Virtue Veil", "Carried", "Wards off wails.",
     "A veil of white silk that closes its bearer's ears to the wail of a banshee."},
    {23, "Weird Wand", "Used on a place", "Raises a weirdling.",
     "A twisted wand that raises a weirdling from open ground."},
    {24, "Weirdling", "Thing of the wand", "Harmless.",
     "A strange thing raised by a weird wand. It has no strength and harms no one, and nothing can touch "
     "it."},
};

// Terrain: the name shown is the terrain kind's own (text 1140); entry + 1
// only orders the list.
const std::vector<PageText> kTerrainPages = {
    {1, "Forest", "Slow going", "Defence +2",
     "Old trees and thick undergrowth. It burns, and woodsmen and archers are at home in it."},
    {2, "Swamp", "Hard going", "Defence -1", "Mire and black pools that slow all but vampires and knights."},
    {3, "Lava", "Deadly", "No cover", "Molten rock. Only fire-proof creatures cross it unharmed."},
    {4, "Vent", "Hard going", "No cover", "A crack in the ground that spits fire now and then."},
    {5, "Grass", "Open ground", "No cover", "Plain grass. Nothing slows a creature, nothing shelters it."},
    {6, "Meadow", "Open ground", "No cover", "Long grass and flowers on open land."},
    {7, "Sand", "Slow going", "Defence -1", "Loose sand that slows every step."},
    {8, "Masonry", "Impassable", "No cover", "The stones of a building's walls."},
    {9, "Ice", "Slow going", "Defence -1", "A frozen pond: slippery and slow to cross."},
    {10, "Scrub", "Slow going", "Defence +1", "Low bushes that slow a creature and hide it a little."},
    {11, "Ruins", "Slow going", "Defence +1", "The broken walls of an older age."},
    {12, "Road", "Open ground", "No cover", "A beaten track across the land."},
    {13, "Dirt", "Open ground", "No cover", "Bare earth, dry and firm."},
    {14, "Standing Stones", "Hard going", "Defence +1", "A ring of old stones where basilisks like to lie."},
    {15, "Cliff", "Impassable", "No cover", "A sheer wall of rock that only flyers cross."},
    {16, "Cottage", "Impassable", "Defence +2", "A village house of wattle and thatch."},
    {17, "Water", "Deep", "No cover", "A river or a lake. Only flyers, swimmers and waders cross it."},
    {18, "Lever", "Open ground", "No cover", "A lever in the ground that works some gate or bridge."},
    {19, "Pressure Plate", "Open ground", "No cover", "A stone plate that moves something when trodden on."},
    {20, "Chasm", "Impassable", "No cover", "A rift too deep to see the bottom of."},
    // The runestone's own kind (55) is paged here.
    {21, "Runestone", "Impassable", "No cover",
     "A standing stone carved with glowing runes. An acolyte beside it becomes a crossbowman or a mason."},
};

// Help page P: what the part of the screen is and does.
const std::vector<const char*> kHelp = {
    /* 1 */ "The choices. Next to a building these buttons show what the acolyte may become, each with its "
            "price; on a foundation, the buildings it may raise. Click one to begin.",
    /* 2 */ "The map of the whole battlefield. The frame shows what the view sees: click the map to look "
            "there. Bright dots are creatures; black is the fog, where none of yours has been.",
    /* 3 */ "Your mana. It grows on its own, up to 300, and faster while acolytes pray. Summoning, "
            "transforming and many skills spend it.",
    /* 4 */ "The name of the item that the selected creature carries, or that lies on the selected tile.",
    /* 5 */ "The name of what is selected: a creature, a structure or a tile of the land.",
    /* 6 */ "The picture of what is selected. Click it to bring it into view.",
    /* 7 */ "The item the selected creature carries. Click it to use the item.",
    /* 8 */ "Drop: the selected creature puts down what it carries.",
    /* 9 */ "Disband: the selected creature leaves the battle for good.",
    /* 10 */ "The messages: click to look at the place of the last one.",
    /* 11 */ "The message line. News of the battle appears here: a creature under attack, a "
             "transformation done, not enough mana.",
    /* 12 */ "Pause: the battle stops until you click again.",
    /* 13 */ "The objectives: what it takes to win this battle.",
    /* 14 */ "The options: save, load, sound and leaving the battle.",
    /* 15 */ "The encyclopedia: pages on every creature, structure, item and kind of terrain.",
    /* 16 */ "Chat: a note to the other player of a two-player game.",
    /* 17 */ "The life of the selected creature or structure.",
    /* 18 */ "Attack: how hard the selected creature strikes. A sign shows what the ground adds or takes.",
    /* 19 */ "Defence: how much of a blow the selected creature turns aside.",
    /* 20 */ "Speed: how fast the selected creature moves.",
    /* 21 */ "The skill of the selected creature, with what it costs in mana.",
    /* 22 */ "Transform: the acolyte becomes another creature at the building beside it.",
    /* 23 */ "Move: click, then click the place to go to.",
    /* 24 */ "Attack: click, then click the foe.",
    /* 25 */ "Guard: the creature stays where it stands and fights what comes near.",
    /* 26 */ "The title of the battle, seen at the top of the map.",
    /* 27 */ "Research: spend experience on the creatures your side may raise.",
    /* 28 */ "Your side's experience, won in battle and spent on research.",
    /* 29 */ "The banner of the side the selected thing belongs to.",
    /* 30 */ "Cancel: back to the creature's commands without choosing.",
    /* 31 */ "What the acolyte is becoming.",
    /* 32 */ "How far the transformation has come.",
    /* 33 */ "Abort: the transformation stops and the acolyte stays what it was.",
    /* 34 */ "A group is selected: its creatures take every command together.",
};

}  // namespace

// Stands outside the unnamed namespace so that the credits can call it with their own numbers and
// widths. The three cels must stay in the order up, pressed, disabled, since their position is all
// that tells them apart.
Res BookButtons(uint32 number, int w, int arrow) {
    return Anim(number, {BookButton(w, arrow, 0), BookButton(w, arrow, 1), BookButton(w, arrow, 2)});
}

// Adds the pictures first and then the texts. The steps share nothing but the data set, and each
// writes under numbers of its own.
void AddEncyclopedia(DataSet& set) {
    set.Add(Anim(ENCY_BACKGROUND, {Book(9, true)}));
    set.Add(Anim(ENCY_TERRAIN_BACKGROUND, {Book(4, true)}));
    // The only book without a spine: a help page has a single text, so it gets the whole width.
    set.Add(Anim(ENCY_HELP_BACKGROUND, {Book(6, false)}));
    set.Add(Buttons(ENCY_PREV_BUTTON, 56, -1));
    set.Add(Buttons(ENCY_NEXT_BUTTON, 56, 1));
    // Two pixels wider than the other buttons and without an arrow.
    set.Add(Buttons(ENCY_DONE_BUTTON, 58, 0));

    AddTextGroup(set, 4010, kMenuTexts);
    AddTextGroup(set, ENCY_TEXTS, kCommonTexts);
    AddCritterPages(set);
    // The one call for which AddPages breaks lines at '>', which it knows by the table number; the
    // next two calls leave their texts as they are.
    AddPages(set, ENCY_STRUCTURE_TEXTS, kStructurePages);
    AddPages(set, ENCY_ITEM_TEXTS, kItemPages);
    AddPages(set, ENCY_TERRAIN_TEXTS, kTerrainPages);
    TextGroup help;
    // The place in kHelp is the page number less one, so a text put in the middle moves all later
    // pages. The first goes to entry 2, the thirty-fourth to entry 332. The pointers lead to
    // string literals, which last as long as the program, so no strings have to be kept as in
    // AddPages.
    for (size_t p = 0; p < kHelp.size(); ++p) help.push_back({uint32(10 * p + 2), kHelp[p]});
    AddTextGroup(set, ENCY_HELP_TEXTS, help);
}

}  // namespace mkdata
