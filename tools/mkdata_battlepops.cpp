// The windows over the battle: the scenario objectives, the legend opponent
// and the spending of experience. Colours are those of the battle palettes
// (the room palette's layout).
//
//   50    ANIM  the panel of the windows over the battle, which the
//               encyclopedia's category menu, the tutorial and the victory
//               screen share: 1 a stone panel, 222 x 244; 2 the frame round
//               a portrait (49 x 82, at (35, 77) round the parts at (37, 80),
//               its right edge left of the text area that a page turn
//               clears); 3 the frame round the Done button 8160 (54 x 22, at
//               (64, 212)); 4 the frame round a button 8158 (44 x 22); 5 the
//               frame round an item's picture (40 x 34)
//   8160  ANIM  the labelled button, 50 x 16, three states (labels drawn by
//               the program): the Done of these windows
//   2010  text  the objectives: 1 and 2 the headings, 10 and 11 what wins a
//               legend or link battle (11: the fall of the enemy's keep), 20
//               and 21 what loses it (21: the fall of one's own), 9410 and
//               9411 the legend's last battle, and s and s + 1 for every
//               sample scenario s of a story line (test scenarios with
//               numbers next to each other share their entries: s + 1 is the
//               next scenario's s; the open field 9111 has 9111 and 9112)
//   9210  text  the legend opponent's pages: 100 x region + 10 x tier + 1
//               and on, for the fifteen regions and three tiers; the pages
//               after the first name the opponent with "(name)"
//   9110  text  the experience popup: 10 to 13 the column headings, 20 to
//               32 the names of the creatures it lists
//   1910  text  22 "Done", 24 to 27 the captions Undone cycles through
//   sounds 2010 x 10000 + e and 9210 x 10000 + e: the spoken objectives and
//               pages (chimes)
#include <string>
#include <vector>

#include "mkdata.hpp"
#include "mkdata_paint.hpp"
#include "mkdata_scenario.hpp"

namespace mkdata {

namespace {

constexpr uint8 T = 254;

Cel ToCel(const Canvas& c) {
    Cel cel = BlankCel(0, 0, uint16(c.w), uint16(c.h), T);
    cel.pixels = c.px;
    return cel;
}

// The panel: pale marble with a faint grain in a double bevel of stone, and
// a sunken line inside it; pale, so that the dark green texts written on it
// read at a glance.
Cel Panel() {
    Canvas c(222, 244, 12);
    Lcg g{5050};
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            if (g.Below(23) == 0) c.Put(x, y, 11);
    c.Bevel(0, 0, c.w - 1, c.h - 1, kStone + 11, kStone);
    c.Bevel(1, 1, c.w - 2, c.h - 2, kStone + 9, kStone + 1);
    c.Bevel(5, 5, c.w - 6, c.h - 6, kStone + 1, kStone + 9);
    return ToCel(c);
}

// ---------------------------------------------------------------------------
// Texts

const TextGroup kButtonTexts = {
    {22, "Done"}, {24, "Undone"}, {25, "Still Undone"}, {26, "Not Yet"}, {27, "Never"},
};

const TextGroup kResearchTexts = {
    {10, "Cost"},      {11, "a creature"}, {12, "Exp"},     {13, "Research"},
    {20, "Ghoul"},     {21, "Archer"},    {22, "Avenger"},  {23, "Dwarf Mason"},  {24, "Harpy"},
    {25, "Treant"},    {26, "Iron Golem"}, {27, "Vampire"}, {28, "Shade"},        {29, "Priestess"},
    {30, "Salamander"}, {31, "Nymph"},    {32, "Banshee"},
};

// The objectives of the sample scenarios, by number.
struct Objective {
    uint32 entry;
    const char* text;
};
const Objective kObjectives[] = {
    {10, "Destroy all enemy structures and creatures; portals stand."},
    {11, "Bring down the enemy's keep."},
    {20, "You lose every structure and creature you hold."},
    {21, "Your keep falls."},
    {9410, "Break the last portal and end the war of legends."},
    {9411, "Every creature and structure of yours is lost."},
    // Story battles and their first stages.
    {9110, "Leave the north no structure and no creature at the ford."},
    {9111, "The north takes the ford: nothing of yours stands."},
    {9112, "Nothing is won or lost on the open field."},
    {9114, "Slay every ghoul and every slinger of the north."},
    {9115, "Your swordsmen and archer fall; the north is broken."},
    {9116, "The north holds nothing, or brings the key to its camp."},
    {9117, "Nothing of the north is left on the builders' ground."},
    {9118, "The north keeps no structure, or you keep no creature."},
    {9119, "The north is gone from the bridge, or you are."},
    {9120, "Nothing of yours stands south of the shut bridge."},
    {9155, "Take the road: leave the north nothing that stands."},
    {9156, "Your road ends: nothing of yours stands."},
    {9170, "Open the road north: break all the enemy holds."},
    {9171, "Nothing of yours is left on the road."},
    {9195, "Take the north's portal, or bring the dowry chest home."},
    {9196, "Your acolytes are lost, or the north holds the bridge."},
    {9215, "Clear the fens of every enemy structure and creature."},
    {9216, "The fens swallow the last of what you hold."},
    {9230, "Leave the barrows nothing of the enemy's."},
    {9231, "The barrows keep you: nothing of yours stands."},
    {9235, "Break the host that holds the old quarry."},
    {9236, "The quarry is theirs: nothing of yours stands."},
    {9250, "Take Mason's Keep from the enemy, stone by stone."},
    {9251, "Nothing of yours stands beside Mason's Keep."},
    {9275, "Clear the burning vale of all the enemy holds."},
    {9276, "The vale burns the last of what you hold."},
    {9290, "Hold the stone locks: leave the enemy nothing."},
    {9291, "The locks close on you: nothing of yours is left."},
    {9310, "Turn the switch, cross the ring, break the enemy."},
    {9311, "The ring holds you: nothing of yours stands."},
    {9330, "Break the enemy, and keep clear of the stone titan."},
    {9331, "The vale is lost: nothing of yours stands."},
    {9335, "Win Ember Pass: leave the enemy nothing that stands."},
    {9336, "The pass is shut on you: nothing of yours is left."},
    {9350, "Take Cinder Hold from the enemy."},
    {9351, "Cinder Hold stands, and nothing of yours is left."},
    {9355, "Break the host that holds the Cinder Hold."},
    {9356, "The hold is theirs: nothing of yours stands."},
    {9395, "Reach the Crown of Ash: break all the enemy holds."},
    {9396, "The Crown of Ash is lost with the last of yours."},
};

// A page of the legend opponent: the region's name and its tier make the
// first, the later ones name the opponent.
const char* const kTierWords[3] = {"A young legend", "A seasoned legend", "A legend of old"};

std::vector<std::string> LegendPages(int region, int tier) {
    const std::string place = RegionNameText(region);
    std::vector<std::string> pages;
    pages.push_back(place + ". " + kTierWords[tier - 1] +
                    " has heard that you are coming, and rides out to meet you before the battle begins.");
    pages.push_back("(name) stands on the far side of the field. (name) means to end your legend here, at " +
                    place + ".");
    if (tier == 2)
        pages.push_back("They say (name) has never lost a portal. Break (name), and the road beyond " + place +
                        " lies open.");
    if (tier == 3)
        pages.push_back("They say (name) was old when the first portal opened, and that (name) has buried every "
                        "legend who came to " + place + " before you. Break (name), and the road beyond " + place +
                        " lies open.");
    return pages;
}

}  // namespace

void AddBattlePopups(DataSet& set) {
    // The panel and its frames, and the Done button.
    set.Add(ImageRes(RT_ANIM, 50, {Panel(), WoodFrame(49, 82), WoodFrame(54, 22), WoodFrame(44, 22), WoodFrame(40, 34)},
                     true));
    set.Add(ImageRes(RT_ANIM, 8160, {LabelButtonFace(50, 0), LabelButtonFace(50, 1), LabelButtonFace(50, 2)}, false));

    // The objectives: the headings, every objective, and their voices.
    TextGroup objectives = {{1, "Victory:"}, {2, "Defeat:"}};
    for (const Objective& o : kObjectives) {
        // Heading, blank and objective on five lines of the panel.
        if (std::string(o.text).size() > 58) Fail("objective " + std::to_string(o.entry) + " is too long");
        objectives.push_back({o.entry, o.text});
        AddSpokenChime(set, 2010, o.entry, 380 + o.entry % 40 * 7);
    }
    // The other stages of the story lines (region k's battles are 9110 +
    // 20 k on the first path and 9115 + 20 k on the second), by their region.
    std::vector<std::string> named;
    named.reserve(60);
    auto has = [&](uint32 entry) {
        for (const TextEntry& e : objectives)
            if (e.id == entry) return true;
        return false;
    };
    for (uint32 k = 0; k < 15; ++k)
        for (uint32 s : {9110 + 20 * k, 9115 + 20 * k}) {
            if (has(s) || has(s + 1)) continue;
            const std::string region = RegionNameText(int(k));
            named.push_back("Win " + region + ": leave the enemy nothing that stands.");
            named.push_back("Nothing of yours is left at " + region + ".");
            for (uint32 i = 0; i < 2; ++i) {
                if (named[named.size() - 2 + i].size() > 58) Fail("objective " + std::to_string(s + i) + " is too long");
                objectives.push_back({s + i, named[named.size() - 2 + i].c_str()});
                AddSpokenChime(set, 2010, s + i, 380 + (s + i) % 40 * 7);
            }
        }
    AddTextGroup(set, 2010, objectives);

    // The legend opponent's pages, for every region and tier.
    std::vector<std::string> storage;
    storage.reserve(size_t(15) * 3 * 3);
    TextGroup pages;
    for (int region = 0; region < 15; ++region)
        for (int tier = 1; tier <= 3; ++tier) {
            uint32 entry = uint32(100 * region + 10 * tier + 1);
            for (const std::string& p : LegendPages(region, tier)) {
                if (p.size() > 249) Fail("a legend page of more than 249 characters");
                storage.push_back(p);
                pages.push_back({entry, storage.back().c_str()});
                AddSpokenChime(set, 9210, entry, 300 + entry % 50 * 6);
                ++entry;
            }
        }
    AddTextGroup(set, 9210, pages);

    AddTextGroup(set, 9110, kResearchTexts);
    AddTextGroup(set, 1910, kButtonTexts);
}

}  // namespace mkdata
