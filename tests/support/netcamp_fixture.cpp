/*
 * Lays out netcamp.dat in memory as strings. A record starts as zero bytes and its fields are
 * written over them in place, so its length stays fixed whatever the fields hold; a file is the
 * hall fixture's header followed by the records.
 */
#include "netcamp_fixture.hpp"

#include "hall_fixture.hpp"

namespace vrhtest {

namespace {

// Replaces as many bytes as it writes, so b keeps its length. Longer text is cut at width, shorter
// text leaves the bytes behind it alone, and text of exactly width bytes has no closing zero.
void PutText(std::string& b, size_t at, const std::string& text, size_t width) {
    b.replace(at, text.size() < width ? text.size() : width, text.substr(0, width));
}

// A list: its count word at `at`, its 16 entries of 52 bytes after it.
void PutList(std::string& b, size_t at, const std::vector<NetOpponentLayout>& list, int32_t count) {
    // Any count but -1 is written as given, even if it disagrees with the list. A list of more
    // than 16 writes its full size but only 16 entries.
    PutWord(b, at, count == -1 ? int32_t(list.size()) : count);
    for (size_t i = 0; i < list.size() && i < 16; ++i) {
        // Entry 2 of the list at 108 starts at 108 + 4 + 104 = 216.
        const size_t e = at + 4 + 52 * i;
        PutText(b, e, list[i].name, 40);
        PutWord(b, e + 40, list[i].id);
        PutWord(b, e + 44, list[i].games);
    }
}

}  // namespace

std::string NetCampLayout::Bytes() const {
    std::string b(1820, '\0');
    PutWord(b, 0, id);
    b[4] = char(deleted);
    PutText(b, 5, padding, 3);
    PutWord(b, 8, games);
    PutWord(b, 12, won);
    PutWord(b, 16, lost);
    PutWord(b, 20, head);
    PutWord(b, 24, face);
    PutWord(b, 28, body);
    PutWord(b, 32, colour);
    PutWord(b, 36, category);
    PutText(b, 40, name, 40);
    PutWord(b, 80, score);
    for (size_t i = 0; i < 6; ++i) PutWord(b, 84 + 4 * i, tallies[i]);
    // Each list takes 4 + 16 * 52 = 836 bytes, so this one ends at 944, where the next begins, and
    // that one ends at 1780, where the spare bytes begin.
    PutList(b, 108, beaten, beatenCount);
    PutList(b, 944, lostTo, lostToCount);
    PutText(b, 1780, spare, 40);
    return b;
}

std::string NetCampHeader(int32_t count, int32_t current, const std::array<int32_t, 10>& reserved) {
    return HallFileHeader(count, current, reserved);
}

std::string NetCampFile(const std::vector<NetCampLayout>& records, int32_t current,
                        const std::array<int32_t, 10>& reserved) {
    std::string b = NetCampHeader(int32_t(records.size()), current, reserved);
    for (const NetCampLayout& r : records) b += r.Bytes();
    return b;
}

std::vector<NetCampLayout> ThreeNetCampRecords() {
    NetCampLayout a;
    a.id = 7;
    a.name = "Maren";
    a.category = 2;  // woman
    a.head = 2852;
    a.face = 2944;
    a.body = 3006;
    a.colour = 2;
    a.games = 12;
    a.won = 8;
    a.lost = 4;
    a.score = 5600;
    a.tallies = {3, -2, 40, 5, 0, 11};
    a.beaten = {{"Osk", 31, 1}, {"Brannoc", 12, 3}, {"Tilde", 40, 4}};
    a.lostTo = {{"Brannoc", 12, 4}};
    // Keeps the default colour and tallies and an empty beaten list.
    NetCampLayout b;
    b.id = 3;
    b.name = "Hadrik the Bold";
    b.category = 1;
    b.head = 2850;
    b.face = 2904;
    b.body = 3000;
    b.games = 2;
    b.won = 0;
    b.lost = 2;
    b.score = 420;
    b.lostTo = {{"Maren", 7, 2}};
    NetCampLayout c;
    c.id = 9;
    c.name = "Zzirra";
    c.category = 4;  // other
    c.head = 2870;
    c.face = 2990;
    c.body = 3012;
    c.colour = 6;
    c.games = 30;
    c.won = 27;
    c.lost = 3;
    c.score = 21000;
    c.tallies = {100, 200, 300, 400, 500, 600};
    for (int i = 0; i < 10; ++i) c.beaten.push_back({"Foe " + std::to_string(i + 1), 100 + i, i < 5 ? 2 : 3});
    c.lostTo = {{"Maren", 7, 1}, {"Osk", 31, 2}};
    return {a, b, c};
}

}  // namespace vrhtest
