// The credits (room 12): their pictures and texts. Colours are those of the
// room palette (0..15 greys, 16 + 16h the hue ramps, 192..207 the sides'
// colours, 208..219 stone, 254 transparent), which palette 9020 repeats.
//
//   9020  ANIM  the backdrop of every page, 320 x 400: pale parchment in a
//               double bevel; palette 9020
//   9022  ANIM  the frame round a portrait, 50 x 82
//   9024, 9026 ANIM  the arrows Left (56 x 22) and Right (50 x 22, so that
//               it ends at the page's right edge), up, down and disabled,
//               with room for their labels (the encyclopedia's page buttons)
//   9030 .. 9037 ANIM  the portraits of pages 1 to 8 (9029 + page), 46 x 76:
//               1 the maker, 2 the same with a turnip for a head (the
//               alternate pictures)
//   (Done is the encyclopedia's DONE, 8306.)
//   8010  text  1 "Done", 2 to 13 the pages' headings, 100 and 101 the
//               arrows' labels
//   8020  text  the portrait pages: 10p the name, 10p + 1 .. the lines under
//               it, 10p + 9 the alternate caption
//   8030, 8050 .. 8100, 8110, 8120, 8130  text  the list pages: entry g =
//               10, 20, ... a group's title, g + 1, g + 2, ... its names;
//               8110 also 100 + 2k and 101 + 2k, pairs under its list, and
//               8120 100, 101, ... the closing lines of the last page
//   8040  text  10 + 2k and 11 + 2k the pairs of page 10, 20 .. the names of
//               page 11, 30 + 2k and 31 + 2k the pairs of page 12
//   8140  text  10 + 2k and 11 + 2k the pairs of page 21
// Every list, column and page ends at its first missing entry, so each run
// of entries here stops before the next one begins.
#include <string>
#include <vector>

#include "mkdata.hpp"
#include "mkdata_paint.hpp"

namespace mkdata {

namespace {

constexpr uint8 T = 254;

Cel ToCel(const Canvas& c) {
    Cel cel = BlankCel(0, 0, uint16(c.w), uint16(c.h), T);
    cel.pixels = c.px;
    return cel;
}

const TextGroup kHeadings = {
    {1, "Done"},
    {2, "The Makers of Varnhold"},
    {3, "Design"},
    {4, "Programming"},
    {5, "The Engine"},
    {6, "Tools"},
    {7, "Art"},
    {8, "Sound and Music"},
    {9, "Words"},
    {10, "Testing"},
    {11, "Languages"},
    {12, "Thanks"},
    {13, "Built With"},
    {100, "Prev"},
    {101, "Next"},
};

// The makers: a name, their lines, and the other caption.
struct Maker {
    const char* name;
    std::vector<const char*> lines;
    const char* other;
};
const Maker kMakers[8] = {
    {"Aldric Venn", {"Lead Design", "The Rules of Battle"}, "Grows turnips"},
    {"Sela Morrow", {"Engine", "Grips and Rooms"}, "Stores turnips in grips"},
    {"Bram Olver", {"The Battle World", "Paths and Fog"}, "Finds the way to turnips"},
    {"Ilsa Kettering", {"Creatures", "The Computer Opponent"}, "Teaches turnips to fight"},
    {"Tomas Greave", {"Pictures", "Portraits and Maps"}, "Paints turnips"},
    {"Wren Halloway", {"Sounds", "Voices and Chimes"}, "Sings to turnips"},
    {"Oda Fennick", {"The Rooms", "Menus and Halls"}, "Files turnips by number"},
    {"Piet Lanark", {"Testing", "The Two-Player Link"}, "Counts turnips twice"},
};

TextGroup MakerTexts() {
    TextGroup g;
    for (int p = 1; p <= 8; ++p) {
        const Maker& m = kMakers[p - 1];
        g.push_back({uint32(10 * p), m.name});
        uint32 i = 1;
        for (const char* line : m.lines) g.push_back({uint32(10 * p) + i++, line});
        g.push_back({uint32(10 * p + 9), m.other});
    }
    return g;
}

// A list: groups of a title and its names.
struct Group {
    const char* title;
    std::vector<const char*> names;
};
TextGroup ListTexts(const std::vector<Group>& groups, TextGroup extra = {}) {
    TextGroup g;
    uint32 at = 10;
    for (const Group& grp : groups) {
        g.push_back({at, grp.title});
        uint32 i = 1;
        for (const char* n : grp.names) g.push_back({at + i++, n});
        at += 10;
    }
    g.insert(g.end(), extra.begin(), extra.end());
    return g;
}

// Entries from first on, one after another.
TextGroup Run(uint32 first, const std::vector<const char*>& texts) {
    TextGroup g;
    for (const char* t : texts) g.push_back({first++, t});
    return g;
}

TextGroup Joined(std::vector<TextGroup> parts) {
    TextGroup g;
    for (const TextGroup& p : parts) g.insert(g.end(), p.begin(), p.end());
    return g;
}

// The backdrop: a pale parchment with a faint grain (the pages' dark
// letters stand on it), a double bevel, and a rule under the heading.
Cel Backdrop() {
    Canvas c(320, 400, kStone + 10);
    Lcg g{9020};
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 320; ++x) {
            const int r = g.Below(20);
            if (r < 3) c.Put(x, y, kStone + 9);
            else if (r == 3) c.Put(x, y, kStone + 11);
        }
    c.Bevel(2, 32, 317, 397, R(9, 4), R(9, 3));
    c.Bevel(4, 34, 315, 395, R(9, 6), R(9, 5));
    c.Line(60, 44, 259, 44, R(9, 6));
    return ToCel(c);
}

// The maker with a turnip in place of the head: a pale bulb blushing
// purple at the top, with its leaves.
Cel Turnip(Cel portrait) {
    Canvas c(portrait.width, portrait.height, T);
    c.px = portrait.pixels;
    c.Ellipse(23, 36, 14, 17, 15);
    c.Ellipse(23, 30, 13, 10, R(7, 8));
    c.Ellipse(23, 27, 10, 6, R(7, 10));
    for (int y = 50; y < 58; ++y) c.Put(23, y, R(9, 6));  // the root
    for (int i = -1; i <= 1; ++i) {
        c.Line(23, 20, 23 + 8 * i, 6, R(4, 8));
        c.Line(24, 20, 24 + 8 * i, 7, R(4, 11));
    }
    c.Put(18, 38, 1);
    c.Put(28, 38, 1);
    c.Line(20, 45, 26, 45, 1);
    c.Bevel(0, 0, c.w - 1, c.h - 1, 253, kStone + 1);
    return ToCel(c);
}

}  // namespace

void AddCredits(DataSet& set) {
    set.Add(ImageRes(RT_ANIM, 9020, {Backdrop()}, true));
    Res palette;
    palette.type = RT_PALETTE;
    palette.number = 9020;
    palette.data = RoomPaletteColours();
    set.Add(palette);
    set.Add(ImageRes(RT_ANIM, 9022, {WoodFrame(50, 82)}, false));
    set.Add(BookButtons(9024, 56, -1));
    set.Add(BookButtons(9026, 50, 1));
    // The makers' faces: (head, kind, face, body).
    const int faces[8][4] = {{0, 0, 2, 1}, {4, 1, 3, 6}, {3, 0, 7, 2}, {8, 1, 5, 8},
                             {10, 0, 1, 4}, {9, 1, 0, 5}, {11, 2, 4, 3}, {2, 0, 6, 9}};
    for (int p = 1; p <= 8; ++p) {
        const int* f = faces[p - 1];
        const Cel lit = PartsPortrait(f[0], f[1], f[2], f[3])[1];
        set.Add(ImageRes(RT_ANIM, uint32(9029 + p), {lit, Turnip(lit)}, true));
    }

    AddTextGroup(set, 8010, kHeadings);
    AddTextGroup(set, 8020, MakerTexts());
    AddTextGroup(set, 8030, ListTexts({{"Game Design", {"Aldric Venn", "Ilsa Kettering"}},
                                       {"Battlefields", {"Bram Olver", "Tomas Greave"}},
                                       {"Campaigns", {"Aldric Venn", "Oda Fennick"}}}));
    AddTextGroup(set, 8040, Joined({Run(10, {"Battle", "Bram Olver", "Creatures", "Ilsa Kettering", "Rooms",
                                             "Oda Fennick"}),
                                    Run(20, {"Sela Morrow", "memory in grips", "contexts and rooms",
                                             "the resource manager", "text tables and fonts", "the sound mixer"}),
                                    Run(30, {"Data builder", "Tomas Greave", "Movie writer", "Wren Halloway",
                                             "Scenario writer", "Bram Olver", "Test fixtures", "Piet Lanark"})}));
    AddTextGroup(set, 8050, ListTexts({{"Creatures", {"Tomas Greave"}},
                                       {"Terrain", {"Tomas Greave", "Bram Olver"}},
                                       {"Portraits", {"Tomas Greave", "Ilsa Kettering"}},
                                       {"Screens", {"Oda Fennick"}}}));
    AddTextGroup(set, 8060, ListTexts({{"Sound Effects", {"Wren Halloway"}},
                                       {"Voices", {"Wren Halloway", "Sela Morrow"}},
                                       {"Music", {"Wren Halloway"}}}));
    AddTextGroup(set, 8070, ListTexts({{"Story Lines", {"Aldric Venn", "Oda Fennick"}},
                                       {"Legends", {"Ilsa Kettering"}},
                                       {"The Tutorial", {"Aldric Venn"}}}));
    AddTextGroup(set, 8080, ListTexts({{"Encyclopedia", {"Ilsa Kettering", "Tomas Greave"}},
                                       {"Epitaphs", {"Wren Halloway"}},
                                       {"Names of Heroes", {"Oda Fennick", "Bram Olver"}}}));
    AddTextGroup(set, 8090, ListTexts({{"Battles", {"Piet Lanark", "Bram Olver"}},
                                       {"Rooms", {"Piet Lanark", "Oda Fennick"}},
                                       {"Saved Games", {"Sela Morrow"}}}));
    AddTextGroup(set, 8130, ListTexts({{"Two Players", {"Piet Lanark", "Ilsa Kettering"}},
                                       {"Bad Data", {"Sela Morrow", "Piet Lanark"}},
                                       {"Fuzzing", {"Piet Lanark"}}}));
    AddTextGroup(set, 8100, ListTexts({{"English", {"Aldric Venn"}},
                                       {"German", {"Oda Fennick"}},
                                       {"French", {"Wren Halloway"}}}));
    AddTextGroup(set, 8110, ListTexts({{"Our Families", {"for their patience"}},
                                       {"The Players", {"who found the bugs"}}},
                                      Run(100, {"Mira", "Jonas", "Tilde", "Anselm", "Corin", "Esk"})));
    AddTextGroup(set, 8140, Run(10, {"The village of", "Ashmantle", "The wolves", "of the ford", "Every acolyte",
                                     "who prayed"}));
    AddTextGroup(set, 8120, ListTexts({{"Window and Sound", {"SDL 2"}},
                                       {"Movies", {"FFmpeg"}},
                                       {"Tests", {"GoogleTest", "Google Benchmark"}}},
                                      Run(100, {"Thank you for playing", "Varnhold"})));
}

}  // namespace mkdata
