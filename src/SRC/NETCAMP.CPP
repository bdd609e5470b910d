// netcamp.dat's records (NETCAMP.HPP).
#include "NETCAMP.HPP"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "MAKECHAR.HPP"
#include "VRH.HPP"
#include "os_linux.hpp"

namespace {

// A name of at most `from`'s size, cut to fit the 40 bytes and terminated;
// the rest of the field zero.
void CopyName(char (&to)[NETCAMP_NAME_BYTES], const char* from, size_t fromSize) {
    std::memset(to, 0, sizeof to);
    const size_t n = strnlen(from, std::min(fromSize, sizeof to - 1));
    std::memcpy(to, from, n);
}

// The file's sums wrap as 32-bit words do; they never overflow.
int32 Add(int32 a, int32 b) { return int32(uint32(a) + uint32(b)); }

bool Terminated(const char* name) { return std::memchr(name, 0, NETCAMP_NAME_BYTES) != nullptr; }

bool FaceOfCategory(int32 face, int32 category) {
    const int32 base = MakeChar::FaceBase(category);
    return face >= base && face < base + 2 * MakeChar::FaceCount(category) && (face - base) % 2 == 0;
}

void WriteEntry(const NetOpponentEntry& e, ByteWriter& w) {
    w.bytes(e.name, NETCAMP_NAME_BYTES);
    w.i32(e.id);
    w.i32(e.games);
    w.bytes(e.spare, sizeof e.spare);
}

void ReadEntry(ByteReader& r, NetOpponentEntry& e) {
    r.bytes(e.name, NETCAMP_NAME_BYTES);
    e.id = r.i32();
    e.games = r.i32();
    r.bytes(e.spare, sizeof e.spare);
}

}  // namespace

void WriteNetCampRecord(const NetCampRecord& r, ByteWriter& w) {
    w.i32(r.id);
    w.u8(r.deleted);
    w.zeros(3);
    for (int32 v : {r.games, r.won, r.lost, r.head, r.face, r.body, r.colour, r.category}) w.i32(v);
    w.bytes(r.name, NETCAMP_NAME_BYTES);
    w.i32(r.score);
    for (int32 v : r.tallies) w.i32(v);
    w.i32(r.beatenCount);
    for (const NetOpponentEntry& e : r.beaten) WriteEntry(e, w);
    w.i32(r.lostToCount);
    for (const NetOpponentEntry& e : r.lostTo) WriteEntry(e, w);
    w.bytes(r.spare, NETCAMP_SPARE_BYTES);
}

bool ReadNetCampRecord(ByteReader& r, NetCampRecord& out) {
    out = NetCampRecord{};
    if (!r.need(NETCAMP_RECORD_BYTES)) return false;
    out.id = r.i32();
    out.deleted = r.u8();
    r.skip(3);
    for (int32* v : {&out.games, &out.won, &out.lost, &out.head, &out.face, &out.body, &out.colour, &out.category})
        *v = r.i32();
    r.bytes(out.name, NETCAMP_NAME_BYTES);
    out.score = r.i32();
    for (int32& v : out.tallies) v = r.i32();
    out.beatenCount = r.i32();
    for (NetOpponentEntry& e : out.beaten) ReadEntry(r, e);
    out.lostToCount = r.i32();
    for (NetOpponentEntry& e : out.lostTo) ReadEntry(r, e);
    r.bytes(out.spare, NETCAMP_SPARE_BYTES);
    if (!r.ok()) out = NetCampRecord{};
    return r.ok();
}

const char* NetCampRecordFault(const NetCampRecord& r, bool allowDeleted) {
    if (r.deleted > (allowDeleted ? 1 : 0)) return "a deleted flag";
    if (r.category != CATEGORY_MAN && r.category != CATEGORY_WOMAN && r.category != CATEGORY_OTHER)
        return "no category";
    if (r.colour < 0 || r.colour >= LEGEND_COLOURS) return "a colour code out of range";
    if (!Terminated(r.name)) return "a name without its end";
    if (!MakeChar::IsHeadPicture(r.head)) return "no head picture";
    if (!FaceOfCategory(r.face, r.category)) return "no face picture of its category";
    if (!MakeChar::IsBodyPicture(r.body)) return "no body picture";
    const struct {
        int32 count;
        const NetOpponentEntry* entries;
    } lists[] = {{r.beatenCount, r.beaten}, {r.lostToCount, r.lostTo}};
    for (const auto& list : lists) {
        if (list.count < 0 || list.count > NET_OPPONENTS) return "an opponent count out of range";
        for (int32 i = 0; i < list.count; ++i)
            if (!Terminated(list.entries[i].name)) return "an opponent's name without its end";
    }
    return nullptr;
}

int CompareNetCampRecords(const NetCampRecord& a, const NetCampRecord& b) {
    return a.score < b.score ? -1 : a.score > b.score ? 1 : 0;
}

int CompareNetOpponents(const NetOpponentEntry& a, const NetOpponentEntry& b) {
    return a.games < b.games ? -1 : a.games > b.games ? 1 : 0;
}

void SortNetCampRecords(NetCampRecord* records, int32 count, int32* current) {
    SortHallRecords(records, count, current,
                    [](const NetCampRecord& a, const NetCampRecord& b) { return CompareNetCampRecords(a, b); });
}

NetCampContents ParseNetCamp(const HallFileImage& image) {
    return ParseHallRecords<NetCampContents>(image, NETCAMP_FILE, ReadNetCampRecord, NetCampRecordFault,
                                             size_t(NETCAMP_MAX_RECORDS));
}

HallFileState ReadNetCampFile(NetCampContents& out) {
    return ReadHallContents(NETCAMP_FILE, NETCAMP_RECORD_BYTES, ParseNetCamp, out);
}

std::vector<uint8> NetCampBytes(const CampaignHeader& header, const NetCampRecord* records, int32 count,
                                int32 current) {
    return HallRecordsBytes(header, records, count, current, WriteNetCampRecord);
}

bool WriteNetCampFile(const CampaignHeader& header, const NetCampRecord* records, int32 count, int32 current,
                      bool keepOld, std::string* keptAs) {
    return WriteHallFile(NETCAMP_FILE, NetCampBytes(header, records, count, current), keepOld, keptAs);
}

// ---------------------------------------------------------------------------
// A link game's result

void EnterNetOpponent(NetCampRecord& r, bool won, const CharacterRecord& opponent) {
    int32& used = won ? r.beatenCount : r.lostToCount;
    NetOpponentEntry* list = won ? r.beaten : r.lostTo;
    used = std::clamp(used, 0, NET_OPPONENTS);
    auto sort = [&] {
        std::stable_sort(list, list + used, [](const NetOpponentEntry& a, const NetOpponentEntry& b) {
            return CompareNetOpponents(a, b) < 0;
        });
    };
    // Only the used entries are looked at: an unused one is zero, and an
    // opponent whose id is 0 would otherwise be counted there, unseen.
    for (int32 i = 0; i < used; ++i)
        if (list[i].id == opponent.id) {
            list[i].games = Add(list[i].games, 1);
            sort();
            return;
        }
    // A full list loses its last entry, the opponent played most.
    NetOpponentEntry& e = list[used < NET_OPPONENTS ? used++ : NET_OPPONENTS - 1];
    e = NetOpponentEntry{};
    CopyName(e.name, opponent.name, sizeof opponent.name);
    e.id = opponent.id;
    e.games = 1;
    sort();
}

namespace {

bool GameWon(const GameGlobals& g) { return g.lastBattleWon == 1; }

}  // namespace

void MergeNetGame(NetCampRecord& r, const GameGlobals& g) {
    r.games = Add(r.games, 1);
    const bool won = GameWon(g);
    if (won)
        r.won = Add(r.won, 1);
    else
        r.lost = Add(r.lost, 1);
    EnterNetOpponent(r, won, g.opponentChar);
    r.score = Add(r.score, g.assessTotalA);
    for (int i = 0; i < NETCAMP_TALLIES; ++i) r.tallies[i] = Add(r.tallies[i], g.alignTallies[i].tally);
}

NetCampRecord NetCampRecordOfGame(const GameGlobals& g) {
    NetCampRecord r{};
    const CharacterRecord& c = g.playerChar;
    r.id = c.id;
    r.games = g.level;
    const bool won = GameWon(g);
    (won ? r.won : r.lost) = 1;
    EnterNetOpponent(r, won, g.opponentChar);
    r.head = c.head;
    r.face = c.face;
    r.body = c.body;
    r.colour = c.colour;
    r.category = c.category;
    CopyName(r.name, c.name, sizeof c.name);
    r.score = g.assessTotalA;
    for (int i = 0; i < NETCAMP_TALLIES; ++i) r.tallies[i] = g.alignTallies[i].tally;
    return r;
}

void TakeNetCampCharacter(const NetCampRecord& r, CharacterRecord& out) {
    out.id = r.id;
    out.head = r.head;
    out.face = r.face;
    out.body = r.body;
    out.colour = r.colour;
    out.category = r.category;
    char name[NETCAMP_NAME_BYTES];
    CopyName(name, r.name, sizeof r.name);
    out.SetName(name);
}

namespace {

bool SameCharacter(const NetCampRecord& r, const CharacterRecord& c) {
    if (r.head != c.head || r.face != c.face || r.body != c.body) return false;
    const size_t n = strnlen(r.name, sizeof r.name);
    if (strnlen(c.name, sizeof c.name) != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(r.name[i])) != std::toupper(static_cast<unsigned char>(c.name[i])))
            return false;
    return true;
}

}  // namespace

int32 NetCampIdFor(int32 id, const CharacterRecord& c) {
    NetCampContents contents;
    if (!gGlobals.diskFiles || ReadNetCampFile(contents) != HALL_FILE_READ) return id;
    // Each step passes one record of another character: the walk ends.
    for (size_t step = 0; step <= contents.records.size(); ++step) {
        bool taken = false;
        for (const NetCampRecord& r : contents.records) taken |= r.id == id && !SameCharacter(r, c);
        if (!taken) return id;
        id = int32(uint32(id) + 1);
    }
    return id;
}
