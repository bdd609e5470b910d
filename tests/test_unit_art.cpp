// The unit pictures and sounds of the sample data, as the engine reads them:
// every animation the builder writes loads and every cel draws through the
// game's cel drawing with a side's colours; each type has the animations
// the unit rules ask for, in the side colours, its facings drawn apart; the
// portraits; and the unit sounds, each there and each unlike the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "APIGRAPH.HPP"
#include "APIRES.HPP"
#include "MEMMGR.HPP"
#include "RESMGR.HPP"
#include "SOUNDMGR.HPP"
#include "VGABUF.HPP"
#include "VRHFUNCS.HPP"
#include "file_fixture.hpp"
#include "mkdata_units.hpp"
#include "res_fixture.hpp"

namespace {

class UnitArt : public testing::Test {
protected:
    UnitArt() {
        // Two sides' colour tables: 192..199 to two other ramps.
        for (int s = 0; s < 2; ++s) {
            remap_[s] = AAlloc(8);
            for (int i = 0; i < 8; ++i) static_cast<uint8*>(ADeref(remap_[s]))[i] = uint8((s ? 32 : 96) + 2 * i);
        }
        canvas_ = ACreateCel(&canvasNumber_, 0, 0, kW, kH, kFill, 0);
    }
    ~UnitArt() override {
        for (grip g : remap_) AFree(g);
    }

    static constexpr uint16 kW = 96, kH = 120;
    static constexpr uint8 kFill = 217;

    // Cel n of an animation drawn with its hot spot at the canvas's (48, 90),
    // through side table s; the canvas's pixels.
    std::vector<uint8> Draw(int32 number, int32 cel, int side) {
        uint8* d = AGetResData(canvas_);
        std::memset(d + CEL_HEADER_BYTES, kFill, size_t(kW) * kH);
        DrawCel(d, 48, 90, RES_ANIM, number, cel, true, remap_[side], true);
        return std::vector<uint8>(d + CEL_HEADER_BYTES, d + CEL_HEADER_BYTES + size_t(kW) * kH);
    }

    ImageResource Image(int32 number) {
        ImageResource ir;
        EXPECT_TRUE(AGetImageResource(ALoadImageResource(RES_ANIM, number), &ir)) << number;
        return ir;
    }

    vrhtest::CwdGuard cwd_{VRH_TEST_DATA_DIR};
    vrhtest::ResMgrHolder res_;
    grip remap_[2] = {};
    grip canvas_ = 0;
    int32 canvasNumber_ = 0;
};

bool AnySide(const std::vector<uint8>& px) {
    return std::any_of(px.begin(), px.end(), [](uint8 v) { return v >= 192 && v <= 199; });
}

TEST_F(UnitArt, EveryAnimationLoadsAndEveryCelDrawsInASidesColours) {
    const std::vector<uint32> numbers = mkdata::UnitAnimations();
    ASSERT_FALSE(numbers.empty());
    for (uint32 n : numbers) {
        SCOPED_TRACE(n);
        const ImageResource ir = Image(int32(n));
        ASSERT_GE(ir.image.celCount, 1u);
        // Raw cels: the side colours are remapped however they are drawn.
        EXPECT_EQ(ir.image.packing & (RES_PACK_TRLE | RES_PACK_SRLE), 0);
        for (uint32 cel = 1; cel <= ir.image.celCount; ++cel) {
            CelLocation loc;
            ASSERT_EQ(LocateCel(ir.image, int32(cel), &loc), CelCheck::Ok) << "cel " << cel;
            ASSERT_LE(loc.header.width, 96);
            ASSERT_LE(loc.header.height, 110);
            const std::vector<uint8> a = Draw(int32(n), int32(cel), 0);
            // Drawn through a side's table, no side colour is left over.
            EXPECT_FALSE(AnySide(a)) << "cel " << cel;
        }
        AReleaseRes(ALoadImageResource(RES_ANIM, int32(n)), true);
    }
}

// The animations of one type, by offset from its base, with the fewest cels
// the rules need (a capture waits for cel 3 of the swing).
struct Needed {
    int32 offset;
    uint32 cels;
};
const Needed kEveryType[] = {
    {0, 2},  {1, 2},  {2, 2},  {3, 2},  {4, 2},    // walk
    {10, 3}, {11, 3}, {12, 3}, {13, 3}, {14, 3},   // act
    {20, 1}, {25, 1}, {26, 1}, {30, 2}, {31, 1},   // stand, hurt, die, stone
    {40, 3}, {41, 3}, {42, 3}, {43, 3}, {44, 3},   // second act
};

TEST_F(UnitArt, EveryTypeHasItsAnimationsInItsSideColoursWithItsFacingsDrawnApart) {
    for (const mkdata::SampleUnitType& t : mkdata::SampleUnitTypes()) {
        SCOPED_TRACE(t.name);
        const int32 base = mkdata::UnitAnimBase(t.id);
        for (const Needed& n : kEveryType) {
            ASSERT_TRUE(AResExists(RES_ANIM, base + n.offset)) << "+" << n.offset;
            EXPECT_GE(Image(base + n.offset).image.celCount, n.cels) << "+" << n.offset;
        }
        // Standing and walking, the creature shows its side.
        for (int32 offset : {0, 2, 20}) {
            const ImageResource ir = Image(base + offset);
            CelLocation loc;
            ASSERT_EQ(LocateCel(ir.image, 1, &loc), CelCheck::Ok);
            const std::vector<uint8> own(loc.pixels, loc.pixels + size_t(loc.header.width) * loc.header.height);
            EXPECT_TRUE(AnySide(own)) << "+" << offset;
            EXPECT_NE(Draw(base + offset, 1, 0), Draw(base + offset, 1, 1)) << "+" << offset << " takes the side's colours";
        }
        // Five facings, five pictures; a walk that moves.
        std::set<std::vector<uint8>> facings;
        for (int32 f = 0; f <= 4; ++f) facings.insert(Draw(base + f, 1, 0));
        EXPECT_EQ(facings.size(), 5u);
        if (t.speed > 0) {
            EXPECT_NE(Draw(base + 1, 1, 0), Draw(base + 1, 2, 0)) << "the walk moves";
        }
        EXPECT_NE(Draw(base + 11, 1, 0), Draw(base + 11, 3, 0)) << "the swing moves";
        // The stone figure is grey (the water or the nest it stands in
        // keeps its colours).
        const std::vector<uint8> stone = Draw(base + 31, 1, 0);
        const auto painted = std::count_if(stone.begin(), stone.end(), [](uint8 v) { return v != kFill; });
        const auto grey = std::count_if(stone.begin(), stone.end(), [](uint8 v) { return v < 16; });
        EXPECT_GT(grey * 2, painted);
    }
}

TEST_F(UnitArt, TheRulesOwnAnimationsAreThere) {
    const auto base = [](uint8 id) { return mkdata::UnitAnimBase(id); };
    struct Case {
        int32 number;
        uint32 cels;
        const char* what;
    } cases[] = {
        {base(1) + 34, 3, "type 1 sitting down to gather"},
        {base(11) + 32, 1, "sling stone south"}, {base(11) + 33, 1, "south-east"}, {base(11) + 34, 1, "east"},
        {base(15) + 32, 1, "shell"}, {base(15) + 38, 3, "shell blast"},
        {base(22) + 32, 1, "arrow"}, {base(22) + 34, 1, "arrow east"},
        {base(28) + 33, 1, "bolt"},
        {base(31) + 32, 1, "fire bolt"}, {base(31) + 38, 3, "fire blast"},
        {1832, 1, "type 17's bolt"}, {1833, 1, "type 17's bolt"}, {1834, 1, "type 17's bolt"}, {1838, 3, "its blast"},
        {316, 3, "type 33 sinking"}, {318, 2, "type 33 standing"},
        {342, 3, "transformation"}, {343, 2, "hurt transforming"}, {344, 3, "dying transforming"},
        {378, 2, "type 1 hurt in its stance"}, {380, 3, "type 1 dying in its stance"},
        {382, 2, "type 24 rocking"}, {384, 3, "type 24 hatching"},
        {306, 3, "sinking"}, {337, 3, "cauldron"}, {338, 3, "conversion"}, {340, 2, "captive's net"},
        {350, 2, "dust"}, {356, 2, "splash"}, {358, 4, "flash: a build waits for cel 3"},
        {360, 3, "sparkle"}, {366, 3, "stone breaking"}, {368, 3, "crushed"},
        {386, 7, "disbanding: the unit goes at cel 6"}, {388, 3, "teleport"}, {390, 2, "captive freed"},
        {394, 2, "flames"}, {396, 2, "pressure step"}, {398, 3, "mana gathered"}, {400, 3, "mana arriving"},
    };
    const std::vector<uint32> written = mkdata::UnitAnimations();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(std::binary_search(written.begin(), written.end(), uint32(c.number))) << c.number;
        EXPECT_GE(Image(c.number).image.celCount, c.cels) << c.number;
    }
    // The effects that take a side's colours show them.
    for (int32 n : {342, 386, 398, 400}) {
        const std::vector<uint8> a = Draw(n, 2, 0), b = Draw(n, 2, 1);
        EXPECT_NE(a, b) << n;
    }
}

TEST_F(UnitArt, PortraitsAreTheFifthValuesAndFillTheirButtons) {
    std::set<int32> seen;
    for (const mkdata::SampleUnitType& t : mkdata::SampleUnitTypes()) {
        SCOPED_TRACE(t.name);
        const int32 n = mkdata::UnitPortrait(t.id);
        EXPECT_TRUE(seen.insert(n).second) << "one portrait a type";
        const ImageResource ir = Image(n);
        ASSERT_EQ(ir.image.celCount, 2u);
        CelLocation up, off;
        ASSERT_EQ(LocateCel(ir.image, 1, &up), CelCheck::Ok);
        ASSERT_EQ(LocateCel(ir.image, 2, &off), CelCheck::Ok);
        EXPECT_EQ(up.header.width, 36);
        EXPECT_EQ(up.header.height, 34);
        EXPECT_EQ(off.header.width, 36);
        const size_t px = size_t(up.header.width) * up.header.height;
        const std::vector<uint8> a(up.pixels, up.pixels + px), b(off.pixels, off.pixels + px);
        EXPECT_EQ(std::count(a.begin(), a.end(), CEL_TRANSPARENT), 0) << "drawn opaque";
        EXPECT_TRUE(AnySide(a));
        EXPECT_FALSE(AnySide(b)) << "the disabled face is grey";
        EXPECT_NE(a, b);
    }
    // The encyclopedia's critter pictures are these portraits.
    EXPECT_EQ(mkdata::UnitPortrait(1), 2550);
    EXPECT_EQ(mkdata::UnitPortrait(2), 2552);
    EXPECT_EQ(mkdata::UnitPortrait(12), 2574);
    EXPECT_EQ(mkdata::UnitPortrait(35), 2616);
}

// ---------------------------------------------------------------------------
// Sounds

std::vector<int16> Samples(uint32 number) { return vrhtest::BuilderSoundSamples(number); }

// The share of the sound's energy in its first quarter, in percent.
int64_t EarlyEnergy(const std::vector<int16>& v) {
    int64_t early = 0, all = 1;
    for (size_t i = 0; i < v.size(); ++i) {
        const int64_t e = int64_t(v[i]) * v[i];
        all += e;
        if (i < v.size() / 4) early += e;
    }
    return early * 100 / all;
}

// Zero crossings per thousand samples of a stretch: high for noise, low
// for a low tone.
int64_t Crossings(const std::vector<int16>& v, size_t from, size_t to) {
    int64_t n = 0;
    for (size_t i = from + 1; i < to; ++i) n += (v[i - 1] < 0) != (v[i] < 0);
    return n * 1000 / int64_t(std::max<size_t>(1, to - from));
}

TEST(UnitSounds, EverySoundOfTheRulesIsThereAndEachIsItsOwn) {
    // The numbers the unit rules play.
    const uint32 named[] = {7200, 7204, 7206, 7208, 7212, 7214, 7216, 7220, 7222, 7226, 7228, 7230,
                            7234, 7238, 7240, 7244, 7246, 7248, 7250, 7252, 7254, 7256, 7258, 7260,
                            7262, 7264, 7266, 7270, 7272, 7274, 7286, 7294, 7296, 7298, 7300, 7302,
                            7304, 7306, 7308, 7310, 7312, 7314, 7316, 7318, 7320, 7324};
    std::map<uint32, std::vector<int16>> sounds;
    for (uint32 n : named) {
        sounds[n] = Samples(n);
        EXPECT_GT(sounds[n].size(), 1000u) << n;
    }
    for (const auto& [a, pa] : sounds)
        for (const auto& [b, pb] : sounds)
            if (a < b) {
                EXPECT_NE(pa, pb) << a << " and " << b << " sound alike";
            }

    // A blow lands at once; a death cry lasts and falls in pitch; a swing
    // and a shot are noise that swells and passes.
    for (uint32 hit : {7256, 7258, 7260, 7314}) EXPECT_GT(EarlyEnergy(sounds[hit]), 60) << hit;
    for (uint32 cry : {7300, 7220, 7298, 7216}) {
        const std::vector<int16>& v = sounds[cry];
        EXPECT_GT(v.size(), sounds[7256].size() * 2) << cry;
        EXPECT_GT(Crossings(v, 0, v.size() / 4), Crossings(v, v.size() / 2, v.size() * 3 / 4)) << cry;
    }
    for (uint32 whoosh : {7266, 7308}) {
        const std::vector<int16>& v = sounds[whoosh];
        EXPECT_LT(EarlyEnergy(v), 40) << whoosh;
        EXPECT_GT(Crossings(v, v.size() / 3, v.size() * 2 / 3), Crossings(sounds[7300], 0, sounds[7300].size() / 2))
            << whoosh;
    }
}

}  // namespace
