// The path finder: small grids drawn as text, paths across a built map, the
// step limit and the caller's buffer, and the direction codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

#include "PATHER.HPP"
#include "map_fixture.hpp"

using namespace vrhtest;
using testing::ExitedWithCode;

namespace {

using Step = std::pair<int, int>;

// A grid drawn row by row: '.' walkable (preference 1), '1'..'9' walkable
// with that preference, '#' blocked, 'S' the start and 'G' the goal (both
// walkable, 's' and 'g' the same cells blocked).
struct Grid {
    int w = 0, h = 0;
    std::vector<int8> pref;
    Step start{-1, -1}, goal{-1, -1};
};

Grid Parse(const std::vector<const char*>& rows) {
    Grid g;
    g.h = int(rows.size());
    g.w = int(std::strlen(rows[0]));
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            const char c = rows[size_t(y)][x];
            int8 p = 1;
            if (c == '#' || c == 's' || c == 'g') p = 0;
            else if (c >= '1' && c <= '9') p = int8(c - '0');
            if (c == 'S' || c == 's') g.start = {x, y};
            if (c == 'G' || c == 'g') g.goal = {x, y};
            g.pref.push_back(p);
        }
    return g;
}

struct Found {
    int32 result = 0;
    std::vector<Step> steps;
    bool ended = false;  // a 255 followed the steps
};

Found Ask(Pather& p, const Grid& g) {
    std::vector<uint8> out(size_t(2 * p.MaxSteps() + 1) + 8, 0xAB);
    Found f;
    f.result = p.FindPath(g.pref.data(), g.start.first, g.start.second, g.goal.first, g.goal.second, out.data());
    size_t i = 0;
    for (; i < size_t(p.MaxSteps()) && out[2 * i] != 255; ++i) f.steps.push_back({out[2 * i], out[2 * i + 1]});
    f.ended = i < size_t(p.MaxSteps()) && out[2 * i] == 255;
    for (size_t k = size_t(2 * p.MaxSteps() + 1); k < out.size(); ++k) EXPECT_EQ(out[k], 0xAB) << "wrote past the buffer";
    return f;
}

int Chebyshev(Step a, Step b) { return std::max(std::abs(a.first - b.first), std::abs(a.second - b.second)); }

// Every step is a walkable neighbour of the one before, no cell twice.
void ExpectWalk(const Grid& g, const Found& f) {
    Step at = g.start;
    std::set<Step> seen = {at};
    for (const Step& s : f.steps) {
        EXPECT_EQ(Chebyshev(at, s), 1) << s.first << "," << s.second;
        EXPECT_GT(g.pref[size_t(s.second * g.w + s.first)], 0) << s.first << "," << s.second;
        EXPECT_TRUE(seen.insert(s).second) << "visited twice: " << s.first << "," << s.second;
        at = s;
    }
}

struct PathCase {
    const char* name;
    std::vector<const char*> rows;
    int32 result;                   // -1: only the properties are checked
    std::vector<Step> steps;        // empty with result -1
    int lastDistance;               // Chebyshev distance of the last step from the goal
};

const PathCase kCases[] = {
    {"straight along a row", {"S...G"}, 4, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, 0},
    {"straight down a column", {"S", ".", ".", "G"}, 3, {{0, 1}, {0, 2}, {0, 3}}, 0},
    {"diagonal", {"S...", "....", "....", "...G"}, 3, {{1, 1}, {2, 2}, {3, 3}}, 0},
    {"around a wall", {"S.#..", "..#..", "....G"}, 4, {{1, 1}, {2, 2}, {3, 2}, {4, 2}}, 0},
    {"through the only gap", {"S....", "####.", "G....", "....."}, -1, {}, 0},
    {"no way out of the start", {"S#.", "##.", "..G"}, 0, {}, -1},
    {"start equal to goal", {"...", ".S.", "..."}, 0, {}, -1},
    {"a walled goal: the nearest reachable cell", {"S....", "...##", "...#G"}, -1, {}, 2},
    {"a blocked goal next to open ground", {"S...g", "....."}, -1, {}, 1},
    {"a blocked start", {"s#.", ".#.", "..G"}, -1, {}, 0},
    {"the preferred road", {"S111G", "99999"}, -1, {}, 0},
};

class PathGrids : public testing::TestWithParam<PathCase> {};

TEST_P(PathGrids, FindTheirPaths) {
    const PathCase& c = GetParam();
    Grid g = Parse(c.rows);
    if (g.goal.first < 0) g.goal = g.start;
    Pather p;
    p.Setup(g.w, g.h, 40);
    const Found f = Ask(p, g);
    EXPECT_TRUE(f.ended);
    EXPECT_EQ(f.result, int32(f.steps.size()));
    if (c.result >= 0) {
        EXPECT_EQ(f.result, c.result);
        EXPECT_EQ(f.steps, c.steps);
    }
    ExpectWalk(g, f);
    if (c.lastDistance >= 0) {
        ASSERT_FALSE(f.steps.empty());
        EXPECT_EQ(Chebyshev(f.steps.back(), g.goal), c.lastDistance);
    } else {
        EXPECT_TRUE(f.steps.empty());
    }
    // The same request again gives the same answer (nothing of the last one is left).
    const Found again = Ask(p, g);
    EXPECT_EQ(again.steps, f.steps);
    EXPECT_EQ(again.result, f.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, PathGrids, testing::ValuesIn(kCases), [](const testing::TestParamInfo<PathCase>& i) {
    std::string n = i.param.name;
    for (char& ch : n)
        if (!std::isalnum(uint8(ch))) ch = '_';
    return n;
});

TEST(PathLimits, APathLongerThanTheMaximumFillsTheBufferExactly) {
    // A serpentine: rows of wall with a gap at alternate ends.
    std::vector<std::string> rows;
    for (int y = 0; y < 11; ++y) {
        std::string r(12, '.');
        if (y % 2 == 1) {
            r.assign(12, '#');
            r[y % 4 == 1 ? 11 : 0] = '.';
        }
        rows.push_back(r);
    }
    rows[0][0] = 'S';
    rows[10][0] = 'G';
    std::vector<const char*> view;
    for (const std::string& r : rows) view.push_back(r.c_str());
    const Grid g = Parse(view);
    Pather p;
    p.Setup(g.w, g.h, 10);
    const Found f = Ask(p, g);
    EXPECT_GT(f.result, 10);
    EXPECT_EQ(f.steps.size(), 10u);
    EXPECT_FALSE(f.ended);
    ExpectWalk(g, f);
    p.Setup(g.w, g.h, 80);
    const Found whole = Ask(p, g);
    EXPECT_EQ(whole.result, f.result);
    EXPECT_EQ(int32(whole.steps.size()), whole.result);
    EXPECT_EQ(whole.steps.back(), g.goal);
    EXPECT_TRUE(std::equal(f.steps.begin(), f.steps.end(), whole.steps.begin()));
}

// On random grids a path never bends round a cell that lies straight between
// its neighbours and is at least as preferred: the straightening leaves no
// such zig-zag.
TEST(PathLimits, PathsAreStraightenedAndNeverLeaveTheWalkableCells) {
    std::mt19937 rng(12345);
    Pather p;
    p.Setup(32, 40, 40);
    int found = 0;
    for (int round = 0; round < 200; ++round) {
        Grid g;
        g.w = 32;
        g.h = 40;
        for (int i = 0; i < 32 * 40; ++i) g.pref.push_back(rng() % 5 == 0 ? 0 : int8(1 + rng() % 3));
        g.start = {int(rng() % 32), int(rng() % 40)};
        g.goal = {int(rng() % 32), int(rng() % 40)};
        g.pref[size_t(g.start.second * 32 + g.start.first)] = 1;
        const Found f = Ask(p, g);
        SCOPED_TRACE("round " + std::to_string(round));
        ExpectWalk(g, f);
        if (f.steps.empty()) continue;
        ++found;
        std::vector<Step> path = {g.start};
        path.insert(path.end(), f.steps.begin(), f.steps.end());
        const std::set<Step> on(path.begin(), path.end());
        for (size_t i = 0; i + 2 < path.size(); ++i) {
            const Step a = path[i], b = path[i + 1], c = path[i + 2];
            if (a.first != c.first && a.second != c.second) continue;
            if (Chebyshev(a, c) != 2) continue;
            const Step m = {(a.first + c.first) / 2, (a.second + c.second) / 2};
            if (m == b || on.count(m)) continue;
            const int8 pm = g.pref[size_t(m.second * 32 + m.first)];
            EXPECT_FALSE(pm > 0 && pm >= g.pref[size_t(b.second * 32 + b.first)])
                << "bend at " << b.first << "," << b.second;
        }
    }
    EXPECT_GT(found, 100);
}

// A grid up to 62 cells wide whose east column is blocked, and the same grid
// widened past 62 with more blocked columns, give the same path: the search
// reads the narrow one's cells as row bits and the wide one's cell by cell.
// (The east column keeps every cell the search stands on away from the
// narrow grid's edge, where a cell off the grid and a blocked one are not
// looked at alike.) Sparse and dense grids, goals walled in (the search then
// floods everything it reaches) and open ones.
TEST(PathLimits, NarrowAndWidenedGridsAgreeStepForStep) {
    std::mt19937 rng(777);
    const int widths[] = {2, 7, 32, 62};
    int longPaths = 0;
    for (int w : widths)
        for (int round = 0; round < 80; ++round) {
            const int h = 3 + int(rng() % 40);
            const int wide = 70;
            const int walls = 2 + round % 4;  // about one cell in walls is blocked
            Grid narrow, widened;
            narrow.w = w;
            narrow.h = widened.h = h;
            widened.w = wide;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < wide; ++x) {
                    const int8 p = x < w - 1 ? (rng() % walls == 0 ? 0 : int8(1 + rng() % 4)) : 0;
                    if (x < w) narrow.pref.push_back(p);
                    widened.pref.push_back(p);
                }
            narrow.start = widened.start = {int(rng() % (w - 1)), int(rng() % h)};
            narrow.goal = widened.goal = {int(rng() % w), int(rng() % h)};
            if (round % 3 == 0)
                narrow.pref[size_t(narrow.goal.second * w + narrow.goal.first)] =
                    widened.pref[size_t(widened.goal.second * wide + widened.goal.first)] = 0;
            Pather a, b;
            a.Setup(w, h, 40);
            b.Setup(wide, h, 40);
            SCOPED_TRACE("width " + std::to_string(w) + " round " + std::to_string(round));
            const Found fa = Ask(a, narrow), fb = Ask(b, widened);
            EXPECT_EQ(fa.result, fb.result);
            EXPECT_EQ(fa.steps, fb.steps);
            EXPECT_EQ(fa.ended, fb.ended);
            if (fa.steps.size() > 1) ++longPaths;
        }
    EXPECT_GT(longPaths, 100) << "most rounds find a path of some length";
}

TEST(PathLimits, AcrossABuiltMapFromPortalToPortal) {
    BattleParts parts;
    ASSERT_TRUE(parts.Load(9110));
    Map& map = parts.map();
    Grid g;
    g.w = 32;
    g.h = 40;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 32; ++x) {
            const int32 move = map.GetTerrainValue(x, y, TK_MOVE);
            const MapSpace* s = map.GetSpace(x, y);
            g.pref.push_back(move >= 8 || (s && s->hitPoints > 0) ? 0 : int8(10 - move));
        }
    g.start = {map.Portal(2).x, map.Portal(2).y};
    g.goal = {map.Portal(4).x, map.Portal(4).y + 1};
    Pather p;
    p.Setup(32, 40, 40);
    const Found f = Ask(p, g);
    EXPECT_EQ(f.result, int32(f.steps.size()));
    ASSERT_FALSE(f.steps.empty());
    EXPECT_EQ(f.steps.back(), g.goal);
    ExpectWalk(g, f);
    // It crosses the river on the bridge or the ford.
    bool crossed = false;
    for (const Step& s : f.steps) {
        const int kind = map.GetTerrainType(s.first, s.second);
        if (s.second == 19 || s.second == 20) crossed = crossed || kind == 21 || kind == 22;
    }
    EXPECT_TRUE(crossed);
}

TEST(PathLimits, TheBlockIsKeptWhileTheSizeStays) {
    Pather p;
    p.Setup(32, 40, 40);
    const Grid g = Parse({"S.G"});
    p.Setup(32, 40, 20);
    EXPECT_EQ(p.MaxSteps(), 20);
    p.Setup(3, 1, 20);
    EXPECT_EQ(p.Width(), 3);
    EXPECT_EQ(Ask(p, g).result, 2);
}

TEST(PathLimits, BadSizesAndAMissingSetUpAreFatal) {
    EXPECT_EXIT(Pather().Setup(0, 40, 40), ExitedWithCode(1), "Invalid map size \\(0, 40\\)");
    EXPECT_EXIT(Pather().Setup(32, -1, 40), ExitedWithCode(1), "Invalid map size \\(32, -1\\)");
    EXPECT_EXIT(Pather().Setup(200, 200, 40), ExitedWithCode(1), "Invalid map size \\(200, 200\\)");
    // A cell's links hold coordinates as bytes below 254: a longer side
    // would wrap them (and a search on it ran on for good).
    EXPECT_EXIT(Pather().Setup(30, 300, 40), ExitedWithCode(1), "Invalid map size \\(30, 300\\)");
    EXPECT_EXIT(Pather().Setup(255, 1, 40), ExitedWithCode(1), "Invalid map size \\(255, 1\\)");
    Pather tallest;
    tallest.Setup(1, 254, 40);
    EXPECT_EQ(tallest.Height(), 254);
    EXPECT_EXIT(
        {
            Pather p;
            int8 pref[1] = {1};
            uint8 out[3];
            p.FindPath(pref, 0, 0, 0, 0, out);
        },
        ExitedWithCode(1), "Pather not inited!");
}

TEST(PathLimits, StartsOrGoalsOffTheGridFindNothing) {
    Pather p;
    p.Setup(4, 4, 40);
    const std::vector<int8> pref(16, 1);
    uint8 out[81];
    EXPECT_EQ(p.FindPath(pref.data(), -1, 0, 2, 2, out), 0);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(p.FindPath(pref.data(), 0, 0, 4, 2, out), 0);
    EXPECT_EQ(out[0], 255);
}

// Thousands of searches over random grids, their results and steps folded
// into one digest: any change to which cells a search walks, how it breaks
// ties, backs out, falls back, shortens or straightens shows as another
// digest. The battle-sized grid (row bits), a narrow one and one too wide for
// the row bits; open fields, mazes, walled and blocked goals, blocked starts.
TEST(PathLimits, ManyRandomSearchesKeepTheirDigest) {
    struct Size {
        int w, h, rounds;
        int least;  // the rounds that at least reach the goal, and at least fall back
        uint64_t digest;
        uint64_t grids;  // the bytes both cell grids hold after each search
    };
    const Size sizes[] = {{32, 40, 3000, 300, 14387013090268241315ull, 11189845145785484444ull},
                          {9, 7, 1500, 150, 5873942452294301631ull, 16146128925527783212ull},
                          {70, 30, 600, 60, 12572919314488453376ull, 7838059464079967881ull},
                          // The row bits' widest grid, one a cell wide, one too tall
                          // for the code table round the goal, one too wide for it,
                          // the tallest grid.
                          {62, 50, 400, 40, 9072130385073312897ull, 7068090001618288414ull},
                          {1, 60, 500, 40, 15114245317587185522ull, 11080800641109901494ull},
                          {20, 140, 300, 30, 1823744187924113238ull, 12214937240732838088ull},
                          {64, 64, 300, 30, 12471832707089415842ull, 15027193587828194910ull},
                          {39, 254, 60, 4, 16805694807824111402ull, 7798407739856770541ull}};
    for (const Size& s : sizes) {
        std::mt19937 rng(uint32_t(s.w * 1000 + s.h));
        Pather p;
        p.Setup(s.w, s.h, 40);
        uint64_t digest = 1469598103934665603ull;
        auto fold = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) digest = (digest ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
        };
        uint64_t grids = 1469598103934665603ull;
        int fellBack = 0, reached = 0;
        for (int round = 0; round < s.rounds; ++round) {
            std::vector<int8> pref(size_t(s.w * s.h));
            const int walls = 2 + round % 7;  // about one cell in walls is blocked
            const int top = 1 + round % 9;    // preferences 1 to top
            for (int8& c : pref) c = rng() % uint32_t(walls) == 0 ? int8(-(int)(rng() % 3)) : int8(1 + rng() % uint32_t(top));
            if (round % 5 == 1)  // a wall across with one gap, or none
                for (int x = 0; x < s.w; ++x)
                    if (x != int(rng() % uint32_t(s.w + 4))) pref[size_t((s.h / 2) * s.w + x)] = 0;
            const int sx = int(rng() % uint32_t(s.w)), sy = int(rng() % uint32_t(s.h));
            const int gx = int(rng() % uint32_t(s.w)), gy = int(rng() % uint32_t(s.h));
            if (round % 4 == 0) pref[size_t(gy * s.w + gx)] = 0;
            if (round % 11 == 0) pref[size_t(sy * s.w + sx)] = 0;
            if (round % 6 == 2)  // the goal walled in
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if ((dx || dy) && uint32_t(gx + dx) < uint32_t(s.w) && uint32_t(gy + dy) < uint32_t(s.h))
                            pref[size_t((gy + dy) * s.w + gx + dx)] = 0;
            uint8 out[81];
            std::memset(out, 0xAB, sizeof out);
            const int32 r = p.FindPath(pref.data(), sx, sy, gx, gy, out);
            fold(uint32_t(r));
            int n = 0;
            while (n < 40 && out[2 * n] != 255) ++n;
            for (int i = 0; i < n; ++i) fold(uint32_t(out[2 * i]) | uint32_t(out[2 * i + 1]) << 8);
            if (n > 0) (out[2 * n - 2] == gx && out[2 * n - 1] == gy ? reached : fellBack)++;
            const auto* bytes = reinterpret_cast<const uint8*>(p.Cells());
            for (size_t i = 0; i < size_t(2 * s.w * s.h) * sizeof(PatherCell); ++i)
                grids = (grids ^ bytes[i]) * 1099511628211ull;
        }
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        EXPECT_EQ(digest, s.digest);
        EXPECT_EQ(grids, s.grids) << grids;
        EXPECT_GT(reached, s.least);
        EXPECT_GT(fellBack, s.least);
    }
}

TEST(DirectionCodes, FollowTheLongerAxisUnlessTheOffsetsDivide) {
    struct Case {
        int dx, dy, code;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 0},  {0, -3, 1}, {0, 2, 4},  {5, 0, 2},   {-1, 0, 8},
                                           {1, -1, 3}, {2, 2, 6},  {-3, -3, 9}, {-1, 1, 12}, {4, 2, 6},
                                           {5, 2, 2},  {1, 3, 6},  {2, 5, 4},  {-5, 2, 8},  {-2, -6, 9}})
        EXPECT_EQ(Pather::DirectionCode(10, 10, 10 + c.dx, 10 + c.dy), c.code) << c.dx << "," << c.dy;
}

}  // namespace
