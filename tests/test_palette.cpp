// The screen palette's access functions, fade levels and colour cycling.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "PALCORE.HPP"
#include "video_linux.hpp"

namespace {

using Table = std::array<uint8, PALETTE_BYTES>;

Table Screen() {
    Table t{};
    VideoGetPalette(t.data(), 0, 255);
    return t;
}

void SetScreen(const Table& t) { VideoSetPalette(t.data(), 0, 255); }

Table Ramp() {
    Table t{};
    for (int i = 0; i < PALETTE_BYTES; ++i) t[i] = uint8(i * 7 + 3);
    return t;
}

TEST(ScreenPalette, SetWritesConsecutiveTriplesAtTheirEntries) {
    SetScreen(Table{});
    const uint8 triples[] = {1, 2, 3, 4, 5, 6};
    ASetPalette(triples, 10, 11);
    Table s = Screen();
    EXPECT_EQ(s[30], 1);
    EXPECT_EQ(s[35], 6);
    EXPECT_EQ(s[29], 0);
    EXPECT_EQ(s[36], 0);

    uint8 back[6] = {};
    AGetPalette(back, 10, 11);
    EXPECT_EQ(std::vector<uint8>(back, back + 6), std::vector<uint8>(triples, triples + 6));
}

TEST(ScreenPalette, RangesOutsideThePaletteAreCutOrIgnored) {
    const Table ramp = Ramp();
    SetScreen(Table{});
    // last < first: nothing.
    ASetPalette(ramp.data(), 10, 5);
    EXPECT_EQ(Screen(), Table{});
    // last past 255: entries 250..255 from the first six triples.
    ASetPalette(ramp.data(), 250, 300);
    Table s = Screen();
    for (int i = 0; i < 18; ++i) EXPECT_EQ(s[250 * 3 + i], ramp[i]) << i;
    EXPECT_EQ(s[249 * 3 + 2], 0);
    // A first entry outside the palette writes nothing, reads nothing.
    SetScreen(Table{});
    ASetPalette(ramp.data(), -1, 3);
    ASetPalette(ramp.data(), 256, 300);
    EXPECT_EQ(Screen(), Table{});
    uint8 out[6] = {9, 9, 9, 9, 9, 9};
    AGetPalette(out, 300, 301);
    AGetPalette(out, 5, 4);
    EXPECT_EQ(out[0], 9);
    ASetPalette(nullptr, 0, 255);
    AGetPalette(nullptr, 0, 255);
}

TEST(PaletteFade, LevelsAreComponentTimesLevelOverSteps) {
    Table from{};
    from[0] = 200;
    from[1] = 100;
    from[2] = 40;
    from[3] = 255;
    const int expect[5][4] = {{200, 100, 40, 255}, {150, 75, 30, 191}, {100, 50, 20, 127},
                              {50, 25, 10, 63}, {0, 0, 0, 0}};
    for (int level = 4, k = 0; level >= 0; --level, ++k) {
        Table out{};
        PalFadeLevel(from.data(), out.data(), level, 4);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(out[c], expect[k][c]) << level << " " << c;
    }
}

std::array<uint8, 12> Entries(const Table& t, int first) {
    std::array<uint8, 12> e{};
    for (int i = 0; i < 12; ++i) e[i] = t[first * 3 + i];
    return e;
}

// Red, green, blue and white in entries 10 to 13.
Table FourColours() {
    Table t = Ramp();
    const uint8 c[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    for (int i = 0; i < 12; ++i) t[30 + i] = c[i];
    return t;
}

const std::array<uint8, 12> kGreenFirst = {0, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0};

TEST(PaletteCycle, RotationMovesColoursOnePlaceEitherWay) {
    Table t = FourColours();
    const Table before = t;
    PalRotate(t.data(), 10, 13, true);
    EXPECT_EQ(Entries(t, 10), kGreenFirst);  // green, blue, white, red
    PalRotate(t.data(), 10, 13, false);
    EXPECT_EQ(t, before);
    PalRotate(t.data(), 10, 13, false);  // white, red, green, blue
    const std::array<uint8, 12> whiteFirst = {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    EXPECT_EQ(Entries(t, 10), whiteFirst);
    // Entries outside the range never move; a bad range does nothing.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(t[i], before[i]);
    for (int i = 42; i < PALETTE_BYTES; ++i) EXPECT_EQ(t[i], before[i]);
    Table u = before;
    PalRotate(u.data(), 13, 13, true);
    PalRotate(u.data(), 14, 10, true);
    PalRotate(u.data(), 250, 256, true);
    PalRotate(u.data(), -1, 3, true);
    EXPECT_EQ(u, before);
    // The whole palette.
    PalRotate(u.data(), 0, 255, true);
    EXPECT_EQ(u[0], before[3]);
    EXPECT_EQ(u[765], before[0]);
}

struct CycleCase {
    const char* name;
    uint8 type;
    uint16 laps;
    std::vector<int> directions;  // 1 toward lower, 0 toward higher, per step
    int doneAt;                   // step (from 1) after which it is done, 0 never
};

TEST(PaletteCycle, CountsLapsAndTurnsByType) {
    // Range 10..13: three steps a lap.
    const CycleCase cases[] = {
        {"type 1, 2 laps", 1, 2, {1, 1, 1, 1, 1, 1}, 6},
        {"type 2, endless", 2, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"type 3, 1 lap each way", 3, 1, {1, 1, 1, 0, 0, 0}, 6},
        {"type 4, turns after each lap", 4, 2, {0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1}, 12},
        {"type 3, endless", 3, 0, {1, 1, 1, 0, 0, 0, 1, 1, 1}, 0},
    };
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(c.name);
        PalCycleCount k;
        ASSERT_TRUE(k.Setup(c.type, 10, 13, c.laps));
        EXPECT_EQ(k.range, 3u);
        EXPECT_EQ(k.limit, (c.type >= 3 ? 2 : 1) * c.laps);
        for (size_t i = 0; i < c.directions.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            PalCycleCount::Step s = k.Advance();
            EXPECT_TRUE(s.rotate);
            EXPECT_EQ(s.towardLower, c.directions[i] == 1);
            EXPECT_EQ(s.done, int(i + 1) == c.doneAt);
            if (s.done) break;
        }
    }
}

TEST(PaletteCycle, SetupRefusesBadTypesAndRanges) {
    PalCycleCount k;
    EXPECT_FALSE(k.Setup(0, 10, 13, 1));
    EXPECT_FALSE(k.Setup(5, 10, 13, 1));
    EXPECT_FALSE(k.Setup(1, 13, 13, 1));
    EXPECT_FALSE(k.Setup(1, 14, 13, 1));
    EXPECT_FALSE(k.Setup(1, 200, 256, 1));
    EXPECT_TRUE(k.Setup(1, 0, 255, 1));
    EXPECT_EQ(k.range, 255u);
    // Doubling a large lap count does not wrap to "endless".
    ASSERT_TRUE(k.Setup(3, 0, 1, 40000));
    EXPECT_EQ(k.limit, 0xFFFF);
    // Type 0 (an idle counter) does nothing.
    PalCycleCount idle;
    EXPECT_FALSE(idle.Advance().rotate);
}

}  // namespace
