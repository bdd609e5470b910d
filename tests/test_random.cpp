// The engine's random generator: the minimal standard sequence at fixed
// positions, seeds, ranges and states from damaged saved games.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "TRANDOM.HPP"

namespace {

// The same generator in 64-bit arithmetic.
uint32 Reference(uint32 s) { return uint32(uint64_t(s) * 16807 % 2147483647); }

TEST(TRandom, MinimalStandardSequenceAtFixedPositions) {
    const std::pair<int, uint32> golden[] = {
        {1, 16807},       {2, 282475249},  {3, 1622650073}, {4, 984943658},
        {5, 1144108930},  {6, 470211272},  {7, 101027544},  {8, 1457850878},
        {9, 1458777923},  {10, 2007237709}, {100, 892053144}, {1000, 522329230},
        {10000, 1043618065},
    };
    TRandom r;
    EXPECT_EQ(r.GetSeed(), 1u);
    int step = 0;
    for (const auto& [at, state] : golden) {
        while (step < at) {
            r.Next(1000);
            ++step;
        }
        EXPECT_EQ(r.GetSeed(), state) << "after " << at << " steps";
    }
}

TEST(TRandom, ResultsAreTheStateModN) {
    TRandom r;
    r.SetSeed(123456789);
    const std::pair<int32, int32> draws[] = {{6, 3}, {100, 57}, {1000, 515}, {2, 0}, {37, 35}};
    for (const auto& [n, want] : draws) EXPECT_EQ(r.Next(n), want) << "n " << n;
    EXPECT_EQ(r.GetSeed(), 891865166u);

    // n = 1 always gives 0; n <= 0 gives 0 and still steps the state.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(r.Next(1), 0);
    for (int32 n : {0, -1, INT32_MIN}) {
        uint32 before = r.GetSeed();
        EXPECT_EQ(r.Next(n), 0);
        EXPECT_EQ(r.GetSeed(), Reference(before));
    }
}

TEST(TRandom, SeedsOutsideTheRangeAreIgnored) {
    const std::pair<uint32, bool> seeds[] = {
        {0, false}, {0x7FFFFFFF, false}, {0x80000000, false}, {0xFFFFFFFF, false},
        {1, true},  {0x7FFFFFFE, true},  {42, true},
    };
    for (const auto& [seed, taken] : seeds) {
        TRandom r;
        r.SetSeed(500);
        r.SetSeed(seed);
        EXPECT_EQ(r.GetSeed(), taken ? seed : 500u) << seed;
    }
    TRandom top;
    top.SetSeed(0x7FFFFFFE);
    top.Next(10);
    EXPECT_EQ(top.GetSeed(), 2147466840u);
}

TEST(TRandom, MatchesTheReferenceOverLongRuns) {
    for (uint32 seed : {1u, 2u, 16807u, 0x7FFFFFFEu, 0x40000000u}) {
        TRandom r;
        r.SetSeed(seed);
        uint32 s = seed;
        for (int i = 0; i < 200000; ++i) {
            s = Reference(s);
            int32 v = r.Next(1 << 30);
            ASSERT_EQ(r.GetSeed(), s) << "seed " << seed << " step " << i;
            ASSERT_EQ(v, int32(s % (1u << 30)));
        }
    }
}

// A saved game can hand the generator any 32-bit state; stepping it must not
// overflow (the sanitizer build checks) and must land back in range.
TEST(TRandom, DamagedStatesStepSafely) {
    struct Raw {
        uint32 reserved;
        uint32 state;
    };
    for (uint32 bad : {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x9ABCDEF0u}) {
        Raw raw{0, bad};
        TRandom r;
        static_assert(sizeof raw == sizeof r);
        std::memcpy(static_cast<void*>(&r), &raw, sizeof r);  // as a restore would
        for (int i = 0; i < 3; ++i) {
            int32 v = r.Next(1000);
            EXPECT_GE(v, 0);
            EXPECT_LT(v, 1000);
            EXPECT_GE(r.GetSeed(), 1u);
            EXPECT_LE(r.GetSeed(), 0x7FFFFFFFu);
        }
    }
}

}  // namespace
