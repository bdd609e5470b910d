// Text tables (type 8). A text group has one table per language: the group
// number + 0 English, + 1 German, + 2 French. Until real translations exist
// the German and French tables carry the English text marked with their
// language; entries that hold numbers (counts, entry references) are the
// same in every language.
//
// Groups written here:
//   1100  battle messages
//   6000  closing quotes: entry 1000 the count n, entries 1010 + 10k the
//         quotes and 1011 + 10k the number of the entry that names who said
//         it (k = 0 .. n-1)
//
// English lies plain in the TEXT stuff file; the other languages are packed.
// A correction of the English closing quotes lies in the PATCH stuff file.
#include "mkdata.hpp"

namespace mkdata {

namespace {

using Entry = TextEntry;
using Group = TextGroup;

const Group kBattleMessages = {
    {100, "Battle messages"},
    {106, "A component has been delivered."},
    {107, "Not enough mana."},
    {109, "TRANSFORM"},
    {110, "BACK"},
    {112, "Choose:"},
    {114, "ABORT"},
    {115, "Link lost: the computer takes the other side."},
    {116, "STUDY"},
    {120, "Your"},
    {121, "An enemy"},
    {122, "has fallen."},
    {123, "has been destroyed!"},
    {124, "cannot be placed here."},
    {125, "is ready."},
    {126, "The research is complete."},
    {135, "That cannot be done here."},
    {136, "This creature cannot do that."},
    {137, "This creature cannot carry that."},
    {138, "This creature cannot go there."},
    {139, "This creature cannot use that."},
    {140, "Your stronghold is under attack!"},
    {141, "Your creatures are under attack!"},
    {142, "Nothing here will burn."},
    {143, "Transforming"},
    {144, "berserk"},
    {145, "charmed"},
    {146, "possessed"},
    {147, "fleeing"},
    {148, "A group"},
    {149, "ATK"},
    {150, "DEF"},
    {151, "SPD"},
    {152, "DROP"},
    {153, "EXP"},
};

// The quotes as first shipped; the patch below corrects the second one.
const Group kClosingQuotes = {
    {1000, "4", false},
    {1010, "A wall is only as strong as the hands that keep it."},
    {1011, "2000", false},
    {1020, "Mana spent in haste is mana lent to your enemy."},
    {1021, "2001", false},
    {1030, "The fog hides the road, not the walker."},
    {1031, "2002", false},
    {1040, "Every acolyte dreams of the tower; few remember the mud."},
    {1041, "2003", false},
    {2000, "- Sayings of the Varnhold masons"},
    {2001, "- Teyra of the Seventh Portal"},
    {2002, "- Old road song"},
    {2003, "- From the Hall of Legends"},
};

const Group kClosingQuotesPatch = [] {
    Group g = kClosingQuotes;
    for (Entry& e : g)
        if (e.id == 1020) e.text = "Mana spent in haste is mana lent to the enemy.";
    return g;
}();

}  // namespace

const char* const kLanguageMark[3] = {"", "[DE] ", "[FR] "};

std::vector<uint8> MakeTextGroupTable(const TextGroup& g, int language) {
    std::map<uint32, std::string> entries;
    for (const TextEntry& e : g) {
        std::string text = e.text;
        if (e.words) text = kLanguageMark[language] + text;
        if (!entries.emplace(e.id, text).second) Fail("text entry given twice");
    }
    return MakeTextTable(entries);
}

void AddTextGroup(DataSet& set, uint32 group, const TextGroup& g) { set.AddTexts(group, g); }

void AddTextTables(DataSet& set) {
    AddTextGroup(set, 1100, kBattleMessages);
    AddTextGroup(set, 6000, kClosingQuotes);

    Res patch;
    patch.type = RT_TEXT;
    patch.number = 6000;
    patch.data = MakeTextGroupTable(kClosingQuotesPatch, 0);
    patch.place = Place::Patch;
    patch.stuff = kPatchStuff;
    set.Add(patch);
}

}  // namespace mkdata
