// netcamp.dat's records: read from and written to the layout's offsets byte
// for byte, damaged records dropped, a link game's result merged into a
// record (the lists of opponents kept sorted), the records sorted, and the
// file replaced whole or not at all.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "NETCAMP.HPP"
#include "VRH.HPP"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "netcamp_fixture.hpp"

using namespace vrhtest;

namespace {

// The check does not stop the test: if the parse fails, the failure is reported and the image is
// returned in whatever state it was left. The whole string is handed over by size, so zero bytes
// inside it are kept.
HallFileImage Image(const std::string& bytes) {
    HallFileImage image;
    EXPECT_TRUE(ParseHallFile(reinterpret_cast<const uint8*>(bytes.data()), bytes.size(), NETCAMP_RECORD_BYTES,
                              NETCAMP_FILE, image));
    return image;
}

// Goes through both stages, first the split into header and record bytes, then the reading and
// checking of each record. A string shorter than the 48-byte header fails in the first stage.
NetCampContents Parse(const std::string& bytes) { return ParseNetCamp(Image(bytes)); }

std::string Bytes(const std::vector<uint8>& v) { return std::string(v.begin(), v.end()); }

std::string Bytes(const NetCampContents& c) {
    // A current of -1, meaning no current record, is written as 0. Such contents therefore do not
    // come back with the same current, only with the same records.
    return Bytes(NetCampBytes(c.header, c.records.data(), int32(c.records.size()), c.current < 0 ? 0 : c.current));
}

std::vector<std::string> Names(const NetCampContents& c) {
    std::vector<std::string> out;
    for (const NetCampRecord& r : c.records) out.push_back(r.name);
    return out;
}

// The layout of a record read back from the game's own record.
NetCampLayout Layout(const NetCampRecord& r) {
    // The record is written out first and its fields are picked from the bytes, so a comparison of
    // layouts checks the writer's offsets too. The spare bytes, the padding and the two list
    // counts are not copied into the layout; the lists' sizes stand for the counts.
    ByteWriter w;
    WriteNetCampRecord(r, w);
    const std::string bytes = Bytes(w.data());
    EXPECT_EQ(bytes.size(), 1820u);
    NetCampLayout l;
    // Reads a 32-bit little-endian word at a byte offset, whatever the byte order of the machine.
    auto at = [&](size_t o) {
        uint32 v = 0;
        // Each char is narrowed to uint8 before it is widened. Where char is signed, a byte such
        // as 0xFF would otherwise extend to 0xFFFFFFFF and set all the higher bits.
        for (int i = 0; i < 4; ++i) v |= uint32(uint8(bytes[o + size_t(i)])) << (8 * i);
        return int32(v);
    };
    // Stops at the first zero byte, so it relies on the writer having terminated the name; without
    // one it would run on into the next field.
    auto text = [&](size_t o) { return std::string(bytes.c_str() + o); };
    l.id = at(0);
    l.deleted = uint8(bytes[4]);
    l.games = at(8);
    l.won = at(12);
    l.lost = at(16);
    l.head = at(20);
    l.face = at(24);
    l.body = at(28);
    l.colour = at(32);
    l.category = at(36);
    l.name = text(40);
    l.score = at(80);
    for (size_t i = 0; i < 6; ++i) l.tallies[i] = at(84 + 4 * i);
    // An entry takes 52 bytes: the name in 40, then the id and the games. Entry 1 thus has its
    // name at 164, its id at 204 and its games at 208. Only entries below the count at 108 are
    // read, and the 16 places end at 944, where the other list's count stands.
    for (int32 i = 0; i < at(108); ++i) l.beaten.push_back({text(112 + 52 * size_t(i)), at(152 + 52 * size_t(i)), at(156 + 52 * size_t(i))});
    for (int32 i = 0; i < at(944); ++i) l.lostTo.push_back({text(948 + 52 * size_t(i)), at(988 + 52 * size_t(i)), at(992 + 52 * size_t(i))});
    return l;
}

// ---------------------------------------------------------------------------
// The layout

TEST(NetCampFile, RecordsReadFromTheirOffsetsAndWriteBackByteForByte) {
    // Ten distinct words, so that a lost, swapped or shifted reserved word shows up when the bytes
    // are compared. They fill the header after count and current: 4 + 4 + 40 = 48 bytes.
    const std::array<int32, 10> reserved = {9, 8, 7, 6, 5, 4, 3, 2, 1, -1};
    std::vector<NetCampLayout> three = ThreeNetCampRecords();
    three[2].spare = std::string(40, 'z');  // carried through as it was
    const std::string file = NetCampFile(three, 2, reserved);
    // 48 + 5460 = 5508 bytes; nothing follows the last record.
    ASSERT_EQ(file.size(), 48u + 3 * 1820);
    const NetCampContents c = Parse(file);
    ASSERT_EQ(c.records.size(), 3u);
    EXPECT_EQ(c.current, 2);
    EXPECT_EQ(c.header.reserved[9], -1);
    const NetCampRecord& z = c.records[2];
    EXPECT_EQ(z.id, 9);
    EXPECT_EQ(z.games, 30);
    EXPECT_EQ(z.won, 27);
    EXPECT_EQ(z.lost, 3);
    EXPECT_EQ(z.head, 2870);
    EXPECT_EQ(z.face, 2990);
    EXPECT_EQ(z.body, 3012);
    EXPECT_EQ(z.colour, 6);
    EXPECT_EQ(z.category, 4);
    EXPECT_STREQ(z.name, "Zzirra");
    EXPECT_EQ(z.score, 21000);
    EXPECT_EQ(z.tallies[0], 100);
    EXPECT_EQ(z.tallies[5], 600);
    ASSERT_EQ(z.beatenCount, 10);
    // The tenth entry is checked because an error in the entry size grows with the index and shows
    // most clearly at the end of the list.
    EXPECT_STREQ(z.beaten[9].name, "Foe 10");
    EXPECT_EQ(z.beaten[9].id, 109);
    EXPECT_EQ(z.beaten[9].games, 3);
    ASSERT_EQ(z.lostToCount, 2);
    EXPECT_STREQ(z.lostTo[1].name, "Osk");
    EXPECT_EQ(z.lostTo[1].games, 2);
    // The last spare byte is also the last byte of the record, at offset 1819.
    EXPECT_EQ(z.spare[39], 'z');
    EXPECT_EQ(Bytes(c), file);

    // The padding is not read and is written as zero.
    three[0].padding = "pad";
    const NetCampContents padded = Parse(NetCampFile(three, 2, reserved));
    ASSERT_EQ(padded.records.size(), 3u);
    // The expected file is put together from three pieces: the header as it was, the first record
    // from a fresh set without padding, and the other two from the original file. The last piece
    // cannot come from the fresh set, because it would lack the spare bytes given to the third
    // record.
    EXPECT_EQ(Bytes(padded), file.substr(0, 48) + NetCampFile(ThreeNetCampRecords(), 2).substr(48, 1820) +
                                 file.substr(48 + 1820));

    // A record marked deleted in memory is never written; the header counts
    // the others.
    NetCampContents d = c;
    d.records[1].deleted = 1;
    // The count passed in is still 3, the number of records in memory, while the header must say
    // 2. The bytes of the first and third records then follow each other without a gap.
    EXPECT_EQ(Bytes(NetCampBytes(d.header, d.records.data(), 3, 1)),
              NetCampHeader(2, 1, reserved) + file.substr(48, 1820) + file.substr(48 + 2 * 1820));
}

TEST(NetCampFile, ADamagedFileKeepsItsGoodRecordsAndCurrentFollowsItsRecord) {
    const std::vector<NetCampLayout> good = ThreeNetCampRecords();  // Maren, Hadrik, Zzirra
    // Changes one record of a fresh copy, so the cases do not affect each other. The value of
    // current is the index in the file, before any record is dropped.
    auto with = [&](int k, auto change, int32 current = 0) {
        std::vector<NetCampLayout> v = good;
        change(v[size_t(k)]);
        return NetCampFile(v, current);
    };
    const std::string whole = NetCampFile(good, 0);
    std::string noNul = whole;  // Hadrik's name, the second record
    // All 40 bytes of the name field are filled, leaving no terminator inside it. A check that
    // went on past the field could find a zero in the score and wrongly accept the name.
    for (size_t i = 0; i < 40; ++i) noNul[48 + 1820 + 40 + i] = 'x';
    std::string opponentNoNul = whole;  // Maren's first beaten opponent
    for (size_t i = 0; i < 40; ++i) opponentNoNul[48 + 112 + i] = 'y';
    std::string unusedNoNul = whole;  // an unused entry of Hadrik's: not looked at
    // Entry 5 lies beyond the entries Hadrik's count covers, so the same damage that condemns a
    // record in a used entry must be ignored here.
    for (size_t i = 0; i < 40; ++i) unusedNoNul[48 + 1820 + 112 + 52 * 5 + i] = 'y';
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> kept;
        int32 current;
    };
    const std::vector<std::string> all = {"Maren", "Hadrik the Bold", "Zzirra"};
    const std::vector<std::string> noHadrik = {"Maren", "Zzirra"};
    const std::vector<std::string> noMaren = {"Hadrik the Bold", "Zzirra"};
    // The number of records taken is bounded by both the count and the whole records present, and
    // a count of -1 leaves only the second bound. With 700 bytes of the third record present, two
    // are taken. A dropped record moves current with it: index 2 becomes 1 when Hadrik goes, and
    // index 0 becomes -1 when Maren, the current record, goes.
    const Case cases[] = {
        {"a header alone", NetCampHeader(0, 0), {}, -1},
        {"count -1", NetCampHeader(-1, 2) + whole.substr(48), all, 2},
        {"count huge", NetCampHeader(0x7FFFFFFF, 1) + whole.substr(48), all, 1},
        {"count past the records", NetCampHeader(5, 2) + whole.substr(48), all, 2},
        {"a short file", whole.substr(0, 48 + 2 * 1820 + 700), {"Maren", "Hadrik the Bold"}, 0},
        {"a tail after count", NetCampHeader(2, 1) + whole.substr(48), {"Maren", "Hadrik the Bold"}, 1},
        {"category 0", with(1, [](NetCampLayout& l) { l.category = 0; }), noHadrik, 0},
        {"category 3", with(1, [](NetCampLayout& l) { l.category = 3; }), noHadrik, 0},
        {"a face of another category", with(1, [](NetCampLayout& l) { l.category = 2; }), noHadrik, 0},
        {"a face past its category's", with(0, [](NetCampLayout& l) { l.face = 2956; }), noMaren, -1},
        {"an odd face", with(2, [](NetCampLayout& l) { l.face = 2971; }), {"Maren", "Hadrik the Bold"}, 0},
        {"head out of range", with(1, [](NetCampLayout& l) { l.head = 2884; }), noHadrik, 0},
        {"body 0", with(1, [](NetCampLayout& l) { l.body = 0; }), noHadrik, 0},
        {"body past the bodies", with(1, [](NetCampLayout& l) { l.body = 3020; }), noHadrik, 0},
        {"colour 8", with(1, [](NetCampLayout& l) { l.colour = 8; }), noHadrik, 0},
        {"colour -1", with(1, [](NetCampLayout& l) { l.colour = -1; }), noHadrik, 0},
        {"a name without its end", noNul, noHadrik, 0},
        {"beaten count 17", with(1, [](NetCampLayout& l) { l.beatenCount = 17; }), noHadrik, 0},
        {"lost-to count negative", with(1, [](NetCampLayout& l) { l.lostToCount = -2; }), noHadrik, 0},
        {"an opponent's name without its end", opponentNoNul, noMaren, -1},
        {"an unused entry's name", unusedNoNul, all, 0},
        {"a deleted flag in the file", with(1, [](NetCampLayout& l) { l.deleted = 1; }), noHadrik, 0},
        {"current out of range", NetCampFile(good, 3), all, -1},
        {"current negative", NetCampFile(good, -5), all, -1},
        {"current after a dropped record", with(1, [](NetCampLayout& l) { l.category = 9; }, 2), noHadrik, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NetCampContents n = Parse(c.bytes);
        EXPECT_EQ(Names(n), c.kept);
        EXPECT_EQ(n.current, c.current);
        // A null result means no fault was found, so reading must not let through a record that
        // this check would refuse.
        for (const NetCampRecord& r : n.records) EXPECT_EQ(NetCampRecordFault(r), nullptr);
        // What is kept writes and reads back the same.
        const NetCampContents back = Parse(Bytes(n));
        // Only the names are compared, since a current of -1 was written as 0 and reads back
        // differently.
        EXPECT_EQ(Names(back), c.kept);
    }
    HallFileImage none;
    // One byte less than a header is a failure, while the case of a header alone, at 48 bytes, is
    // a valid file with no records.
    EXPECT_FALSE(ParseHallFile(reinterpret_cast<const uint8*>(whole.data()), 47, NETCAMP_RECORD_BYTES, NETCAMP_FILE,
                               none));
}

TEST(NetCampFile, AtMostTheRecordsTheHallHoldsAreTakenAndACutFileSaysSo) {
    // One more than the limit, so that with the first one spoiled exactly the limit of good
    // records is left, at indexes 1 up to NETCAMP_MAX_RECORDS.
    std::vector<NetCampLayout> many(size_t(NETCAMP_MAX_RECORDS) + 1, ThreeNetCampRecords()[1]);
    many[0].category = 0;  // a bad record does not count
    const NetCampContents c = Parse(NetCampFile(many, NETCAMP_MAX_RECORDS));
    EXPECT_EQ(c.records.size(), size_t(NETCAMP_MAX_RECORDS));
    // The last record was current, and the bad one before it has gone, so its index falls by one.
    EXPECT_EQ(c.current, NETCAMP_MAX_RECORDS - 1);
    EXPECT_FALSE(c.cut) << "every good record taken";
    // Now there is one good record too many. The last one in the file is both the one left out and
    // the current one.
    many.push_back(many[1]);
    const NetCampContents d = Parse(NetCampFile(many, NETCAMP_MAX_RECORDS + 1));
    EXPECT_EQ(d.records.size(), size_t(NETCAMP_MAX_RECORDS));
    EXPECT_TRUE(d.cut);
    EXPECT_EQ(d.current, -1) << "its record was not taken";
}

// ---------------------------------------------------------------------------
// A link game's result

class NetGame : public testing::Test {
protected:
    // The globals are shared by the whole test program, so they are put back to their defaults
    // before and after each test here, and no test depends on which one ran before it.
    NetGame() { gGlobals = GameGlobals(); }
    ~NetGame() override { gGlobals = GameGlobals(); }
    // The globals at the end of a link game of the local character.
    static GameGlobals Game(bool won, int32 opponentId, const char* opponentName, int32 score) {
        // The local character stays the same in every game; only the result, the opponent and the
        // score vary. Merging several of these into one record is thus a series of games by one
        // player.
        GameGlobals g;
        g.playerChar.id = 21;
        g.playerChar.head = 2866;
        g.playerChar.face = 2946;
        g.playerChar.body = 3002;
        g.playerChar.colour = 4;
        g.playerChar.category = 2;
        g.playerChar.SetName("Ysolde");
        g.opponentChar.id = opponentId;
        g.opponentChar.SetName(opponentName);
        g.level = 1;
        g.lastBattleWon = won ? 1 : 0;
        g.assessTotalA = score;
        // Gives -15, -5, 5, 15, 25 and 35, so that negative tallies are written and summed as well
        // as positive ones.
        for (int i = 0; i < 6; ++i) g.alignTallies[i].tally = 10 * (i + 1) - 25;
        return g;
    }
};

TEST_F(NetGame, TheFirstGameMakesARecordOfTheCharacterAndTheGame) {
    const NetCampRecord won = NetCampRecordOfGame(Game(true, 44, "Corvin", 312));
    NetCampLayout want;
    want.id = 21;
    want.games = 1;
    want.won = 1;
    want.lost = 0;
    want.head = 2866;
    want.face = 2946;
    want.body = 3002;
    want.colour = 4;
    want.category = 2;
    want.name = "Ysolde";
    want.score = 312;
    want.tallies = {-15, -5, 5, 15, 25, 35};
    want.beaten = {{"Corvin", 44, 1}};
    ByteWriter w;
    WriteNetCampRecord(won, w);
    // The whole record is compared, so unused list entries, padding and spare bytes must also
    // match the layout's defaults, and not just the fields set above.
    EXPECT_EQ(Bytes(w.data()), want.Bytes());
    EXPECT_EQ(NetCampRecordFault(won), nullptr);

    // A loss: the other list; games played is the level the game reached.
    GameGlobals g = Game(false, 44, "Corvin", 0);
    // The level is 3 but only one game is counted as lost, so games ends up as 3 beside won 0 and
    // lost 1. The three numbers need not add up.
    g.level = 3;
    const NetCampRecord lost = NetCampRecordOfGame(g);
    want.games = 3;
    want.won = 0;
    want.lost = 1;
    want.score = 0;
    want.beaten.clear();
    want.lostTo = {{"Corvin", 44, 1}};
    ByteWriter v;
    WriteNetCampRecord(lost, v);
    EXPECT_EQ(Bytes(v.data()), want.Bytes());

    // A name longer than the field is cut and terminated.
    g.playerChar.SetName(std::string(60, 'n').c_str());
    g.opponentChar.SetName(std::string(60, 'o').c_str());
    const NetCampRecord cut = NetCampRecordOfGame(g);
    // 39 letters and the terminator fill the 40-byte field exactly. The same limit holds for an
    // opponent's name.
    EXPECT_EQ(std::string(cut.name), std::string(39, 'n'));
    EXPECT_EQ(std::string(cut.lostTo[0].name), std::string(39, 'o'));
}

TEST_F(NetGame, LaterGamesCountTheOpponentsAndKeepEachListSortedByGames) {
    NetCampRecord r = NetCampRecordOfGame(Game(true, 44, "Corvin", 300));
    // The same opponent beaten again: no new entry.
    MergeNetGame(r, Game(true, 44, "Corvin", 200));
    // Totals are added to and not replaced: the score is 300 + 200 = 500, and the first tally is
    // -15 twice, which makes -30.
    EXPECT_EQ(r.games, 2);
    EXPECT_EQ(r.won, 2);
    EXPECT_EQ(r.lost, 0);
    EXPECT_EQ(r.score, 500);
    EXPECT_EQ(r.tallies[0], -30);
    ASSERT_EQ(r.beatenCount, 1);
    EXPECT_EQ(r.beaten[0].games, 2);
    EXPECT_EQ(r.lostToCount, 0);

    // A second opponent goes before the first (fewer games), and a loss to
    // the first goes into the other list.
    MergeNetGame(r, Game(true, 45, "Dagny", 10));
    MergeNetGame(r, Game(false, 44, "Corvin", 0));
    // The two lists count separately. Corvin keeps his two games among the beaten although he now
    // also stands in the other list with one.
    EXPECT_EQ(Layout(r).beaten, (std::vector<NetOpponentLayout>{{"Dagny", 45, 1}, {"Corvin", 44, 2}}));
    EXPECT_EQ(Layout(r).lostTo, (std::vector<NetOpponentLayout>{{"Corvin", 44, 1}}));
    EXPECT_EQ(r.games, 4);
    EXPECT_EQ(r.won, 3);
    EXPECT_EQ(r.lost, 1);

    // Dagny beaten three times more moves past Corvin.
    for (int i = 0; i < 3; ++i) MergeNetGame(r, Game(true, 45, "Dagny", 0));
    EXPECT_EQ(Layout(r).beaten, (std::vector<NetOpponentLayout>{{"Corvin", 44, 2}, {"Dagny", 45, 4}}));

    // A full list: a 17th opponent takes the place of the one played most,
    // at one game, and the list is sorted again.
    NetCampRecord full = NetCampRecordOfGame(Game(true, 100, "Foe 0", 0));
    // Foe i is beaten i + 1 times, from 2 games for Foe 1 up to 16 for Foe 15; Foe 0 has the one
    // game that made the record. The list is then full, with the games running from 1 to 16 in
    // order.
    for (int i = 1; i < 16; ++i)
        for (int k = 0; k <= i; ++k) MergeNetGame(full, Game(true, 100 + i, ("Foe " + std::to_string(i)).c_str(), 0));
    ASSERT_EQ(full.beatenCount, 16);
    EXPECT_EQ(full.beaten[15].id, 115);
    EXPECT_EQ(full.beaten[15].games, 16);
    MergeNetGame(full, Game(true, 200, "Newcomer", 0));
    ASSERT_EQ(full.beatenCount, 16);
    // Foe 15 gives up the last place, and the newcomer, with one game, sorts forward to index 1.
    // Foes 1 to 14 each move back by one, which leaves Foe 14 at index 15.
    const std::vector<NetOpponentLayout> list = Layout(full).beaten;
    EXPECT_EQ(list[0].name, "Foe 0");
    EXPECT_EQ(list[1].name, "Newcomer");  // one game, after Foe 0's one (a stable sort)
    EXPECT_EQ(list[1].games, 1);
    EXPECT_EQ(list[15].name, "Foe 14");
    for (const NetOpponentLayout& e : list) EXPECT_NE(e.id, 115) << "the one played most is gone";
    for (size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i - 1].games, list[i].games);
}

TEST_F(NetGame, AnOpponentWhoseIdMatchesAnEmptyEntryIsStillCounted) {
    NetCampRecord r = NetCampRecordOfGame(Game(true, 44, "Corvin", 0));
    MergeNetGame(r, Game(true, 0, "Nobody", 0));
    // Id 0 is what a zeroed entry holds. A search through all 16 places would take the unused
    // second entry for this opponent and add the game there without raising the count, so the
    // search has to stop at the entries in use.
    ASSERT_EQ(r.beatenCount, 2);
    EXPECT_STREQ(r.beaten[1].name, "Nobody");
    MergeNetGame(r, Game(true, 0, "Nobody", 0));
    EXPECT_EQ(r.beatenCount, 2);
    // The second game finds the entry made by the first, and with 2 games against Corvin's 1 it
    // stays in second place.
    EXPECT_EQ(r.beaten[1].games, 2);
}

TEST_F(NetGame, SumsNearTheLimitWrapAsWordsAndListCountsOutOfRangeAreKeptIn) {
    NetCampRecord r = NetCampRecordOfGame(Game(true, 44, "Corvin", 0));
    // One more than INT_MAX must come out as INT_MIN. Signed overflow is undefined in C++, so the
    // sums have to be made on unsigned words and converted back.
    r.games = r.won = INT_MAX;
    r.score = INT_MAX;
    r.beaten[0].games = INT_MAX;
    MergeNetGame(r, Game(true, 44, "Corvin", 1));
    EXPECT_EQ(r.games, INT_MIN);
    EXPECT_EQ(r.won, INT_MIN);
    EXPECT_EQ(r.score, INT_MIN);
    // The entry's own count was at the limit too, and the opponent must still be recognised by id
    // and not entered a second time.
    EXPECT_EQ(r.beatenCount, 1);
    // A count past the list (a record in memory is checked on reading, but
    // the merge never writes outside the list either way).
    r.lostToCount = 99;
    MergeNetGame(r, Game(false, 50, "Evander", 0));
    // The count of 99 is brought back to the 16 places the list has, so later loops over it stay
    // inside the record.
    EXPECT_EQ(r.lostToCount, 16);
}

TEST_F(NetGame, RecordsSortBySummedScoreAndCurrentFollowsItsRecord) {
    std::vector<NetCampRecord> v;
    for (int32 score : {500, 100, 500, 50}) {
        NetCampRecord r = NetCampRecordOfGame(Game(true, 44, "Corvin", score));
        // The id is the position before sorting, which lets the order be checked afterwards even
        // for the two records with equal scores.
        r.id = int32(v.size());
        v.push_back(r);
    }
    int32 current = 2;
    SortNetCampRecords(v.data(), int32(v.size()), &current);
    std::vector<int32> ids;
    for (const NetCampRecord& r : v) ids.push_back(r.id);
    // Ascending by score: 50, 100, 500, 500, which were at positions 3, 1, 0 and 2. The record at
    // index 2 was current and is now at index 3.
    EXPECT_EQ(ids, (std::vector<int32>{3, 1, 0, 2})) << "equal scores keep their order";
    EXPECT_EQ(current, 3);
    current = -1;
    SortNetCampRecords(v.data(), int32(v.size()), &current);
    // With no current record there is nothing to follow, and sorting must not turn -1 into an
    // index.
    EXPECT_EQ(current, -1);
    EXPECT_EQ(CompareNetCampRecords(v[0], v[1]), -1);
    EXPECT_EQ(CompareNetCampRecords(v[2], v[3]), 0);
    EXPECT_EQ(CompareNetCampRecords(v[3], v[0]), 1);
}

TEST_F(NetGame, TheCharacterExchangeTakesARecordsCharacter) {
    const NetCampContents c = Parse(NetCampFile(ThreeNetCampRecords(), 0));
    CharacterRecord ch;
    // The longer name is there to leave old letters behind the terminator if the copy does not
    // clear the rest of the field.
    ch.SetName("a much longer name than the record's");
    TakeNetCampCharacter(c.records[0], ch);
    EXPECT_EQ(ch.id, 7);
    EXPECT_EQ(ch.head, 2852);
    EXPECT_EQ(ch.face, 2944);
    EXPECT_EQ(ch.body, 3006);
    EXPECT_EQ(ch.colour, 2);
    EXPECT_EQ(ch.category, 2);
    EXPECT_STREQ(ch.name, "Maren");
    // The five letters of Maren take indexes 0 to 4; from there to the end of the field every byte
    // must be zero.
    for (size_t i = 5; i < sizeof ch.name; ++i) ASSERT_EQ(ch.name[i], 0) << i;
}

// ---------------------------------------------------------------------------
// The file on disk

TEST(NetCampDisk, TheFileIsReplacedWholeOrKeptAsItWas) {
    ScratchDir dir;
    // The read and write functions take no path and work in the current directory, so the test has
    // to move into the scratch directory first. The guard is declared after the directory and is
    // therefore destroyed before it.
    CwdGuard cwd(dir.path());
    const std::filesystem::path path = dir.path() / "netcamp.dat";
    NetCampContents c{};
    EXPECT_EQ(ReadNetCampFile(c), HALL_FILE_MISSING);

    const std::string three = NetCampFile(ThreeNetCampRecords(), 1);
    dir.Write("netcamp.dat", three);
    ASSERT_EQ(ReadNetCampFile(c), HALL_FILE_READ);
    EXPECT_EQ(Names(c), (std::vector<std::string>{"Maren", "Hadrik the Bold", "Zzirra"}));

    // A disk that fills up keeps the old file and leaves no temporary one.
    OsSetReplaceWriteLimitForTest(1000);
    EXPECT_FALSE(WriteNetCampFile(c.header, c.records.data(), 1, 0));
    // The limit stays in force until it is lifted, and the write further down has to succeed.
    OsSetReplaceWriteLimitForTest(-1);
    EXPECT_EQ(ReadWholeFile(path), three);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);

    // A shorter file leaves no stale tail of the longer one.
    ASSERT_TRUE(WriteNetCampFile(c.header, c.records.data(), 1, 0));
    // 1868 bytes take the place of 5508. Had the old file been overwritten in place, the other two
    // records would still follow.
    EXPECT_EQ(ReadWholeFile(path), NetCampFile({ThreeNetCampRecords()[0]}, 0));

    dir.Write("netcamp.dat", three.substr(0, 20));
    EXPECT_EQ(ReadNetCampFile(c), HALL_FILE_NO_HEADER);
    // The file has to go before a directory can take its name. Something that exists but cannot be
    // read as a file must be told apart from a missing file.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_EQ(ReadNetCampFile(c), HALL_FILE_UNREADABLE);
}

// A character made anew keeps the id of its name and pictures unless
// another character's record holds it (the merge would add the new one's
// games to that record); then it moves on past every such record, and the
// same character (its name in any letter case) keeps its own record's id.
TEST(NetCampDisk, ACharacterMadeAnewNeverTakesTheIdOfAnotherCharacter) {
    ScratchDir dir;
    CwdGuard cwd(dir.path());
    // The id search looks at diskFiles in the globals, so the test starts from the defaults and
    // does not rely on what an earlier test left.
    gGlobals = GameGlobals();
    const std::vector<NetCampLayout> three = ThreeNetCampRecords();  // Maren 7, Hadrik 3, Zzirra 9
    CharacterRecord maren;
    maren.head = three[0].head;
    maren.face = three[0].face;
    maren.body = three[0].body;
    maren.SetName("MAREN");
    CharacterRecord other = maren;
    // The name and the other pictures stay the same, so the body alone makes this a different
    // character from the one in Maren's record.
    other.body += 2;
    auto ids = [&](std::vector<int32> v, bool otherThird = false) {
        std::vector<NetCampLayout> records = three;
        for (size_t i = 0; i < v.size(); ++i) records[i].id = v[i];
        // Turns the third record into one of the other character, keeping the id just given to it.
        // Its name is in different letter case from the one searched with, so the match has to
        // ignore case.
        if (otherThird) {
            const int32 id = records[2].id;
            records[2] = three[0];
            records[2].id = id;
            records[2].body = other.body;
        }
        return NetCampFile(records, 0);
    };
    struct Case {
        const char* what;
        std::string file;  // empty: none
        const CharacterRecord& c;
        int32 id, want;
    };
    // The search starts at the id given and only moves up. With ids 7, 8 and 9 and a start of 8,
    // Maren ends at 10, although 7 is the id of Maren's own record. After INT_MAX the next id is
    // INT_MIN; that one is Hadrik's, so the result is INT_MIN + 1. A file cut to 30 bytes has no
    // full header and counts as having no records.
    const Case cases[] = {
        {"no file", "", other, 7, 7},
        {"a free id", ids({7, 3, 9}), other, 8, 8},
        {"its own record", ids({7, 3, 9}), maren, 7, 7},
        {"another's record", ids({7, 3, 9}), other, 7, 8},
        {"past a run of others", ids({7, 8, 9}), maren, 8, 10},
        {"on to its own record", ids({7, 3, 8}, true), other, 7, 8},
        {"past the largest id", ids({INT_MAX, INT_MIN, 3}), other, INT_MAX, INT_MIN + 1},
        {"a damaged file", ids({7, 3, 9}).substr(0, 30), other, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's file, so that the case without a file really has none;
        // removing a file that is not there is not an error.
        std::filesystem::remove(dir.path() / "netcamp.dat");
        if (!c.file.empty()) dir.Write("netcamp.dat", c.file);
        EXPECT_EQ(NetCampIdFor(c.id, c.c), c.want);
    }
    gGlobals.diskFiles = 0;
    EXPECT_EQ(NetCampIdFor(7, other), 7) << "without disk files no file is read";
    // This test does not use the fixture that resets the globals, so it puts them back itself
    // before other tests run.
    gGlobals = GameGlobals();
}

}  // namespace
