// The five buildings of the sample data as a player sees them: on the map
// (their runs of four tiles in the terrain set), in the status box and the
// encyclopedia (their kinds' portraits) and among the build choices, each
// building looks like itself and not like the others, in its owner's
// colours; and the names of the terrain kinds read as names.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "APIRES.HPP"
#include "MAPS.HPP"
#include "MEMMGR.HPP"
#include "RESOURCE.HPP"
#include "TEXT.HPP"
#include "VGABUF.HPP"
#include "VRHFUNCS.HPP"
#include "file_fixture.hpp"
#include "mkdata_terrain.hpp"
#include "res_fixture.hpp"

namespace {

// The build choices of building kinds 1..5 (lodge, barracks, crypt,
// runestone, temple).
constexpr int32 kChoices[5] = {2700, 2702, 2708, 2716, 2718};

class BuildingArt : public testing::Test {
protected:
    BuildingArt() { canvas_ = ACreateCel(&canvasNumber_, 0, 0, kW, kH, kFill, 0); }

    static constexpr uint16 kW = 40, kH = 40;
    static constexpr uint8 kFill = 254;

    // Cel n of an animation drawn at the canvas's corner, the side colours
    // kept; the canvas's pixels.
    std::vector<uint8> Draw(int32 number, int32 cel) {
        uint8* d = AGetResData(canvas_);
        std::memset(d + CEL_HEADER_BYTES, kFill, size_t(kW) * kH);
        DrawCel(d, 0, 0, RES_ANIM, number, cel, true, 0, false);
        return std::vector<uint8>(d + CEL_HEADER_BYTES, d + CEL_HEADER_BYTES + size_t(kW) * kH);
    }

    // The 40 x 76 picture of building kind k's run as the map shows it: its
    // four tiles of the room's terrain set put together.
    std::vector<uint8> Run(int kind) {
        const grip g = ALoad(RES_WORLD, 9100, false);
        const uint8* data = AGetResData(g);
        EXPECT_NE(data, nullptr);
        std::vector<uint8> px(size_t(2 * TILE_W) * 2 * TILE_H);
        if (!data) return px;
        const int32 first = mkdata::BuildingRun(kind);
        for (int part = 0; part < 4; ++part) {
            const uint8* tile = data + TERRAIN_TILES_AT + size_t(first + part) * TERRAIN_TILE_BYTES + TILE_PICTURE_AT;
            for (int y = 0; y < TILE_H; ++y)
                for (int x = 0; x < TILE_W; ++x)
                    px[size_t(y + part / 2 * TILE_H) * 2 * TILE_W + size_t(x + part % 2 * TILE_W)] =
                        tile[size_t(y) * TILE_W + x];
        }
        return px;
    }

    vrhtest::CwdGuard cwd_{VRH_TEST_DATA_DIR};
    vrhtest::ResMgrHolder res_;
    grip canvas_ = 0;
    int32 canvasNumber_ = 0;
};

// The share of pixels, in hundredths, in which two pictures differ.
int DifferingPercent(const std::vector<uint8>& a, const std::vector<uint8>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return int(n * 100 / std::max<size_t>(a.size(), 1));
}

bool ShowsSideColours(const std::vector<uint8>& px) {
    return std::any_of(px.begin(), px.end(), [](uint8 v) { return v >= 192 && v <= 199; });
}

// Each place where a building shows: its five pictures differ from each
// other in a good part of their pixels (not a house with a mark of its
// kind), and the owner's colours show on each.
TEST_F(BuildingArt, EachBuildingLooksLikeItselfOnTheMapThePanelAndTheChoices) {
    struct Place {
        const char* name;
        std::vector<std::vector<uint8>> pictures;
        bool sideColours;
    };
    std::vector<Place> places = {{"map", {}, true}, {"portrait", {}, true}, {"choice", {}, true},
                                 {"choice disabled", {}, false}};
    for (int k = 1; k <= 5; ++k) {
        places[0].pictures.push_back(Run(k));
        places[1].pictures.push_back(Draw(mkdata::TerrainPortrait(mkdata::BuildingTerrain(k)), 1));
        places[2].pictures.push_back(Draw(kChoices[k - 1], 1));
        places[3].pictures.push_back(Draw(kChoices[k - 1], 2));
    }
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        for (int a = 0; a < 5; ++a) {
            if (p.sideColours) EXPECT_TRUE(ShowsSideColours(p.pictures[size_t(a)])) << "kind " << a + 1;
            for (int b = a + 1; b < 5; ++b)
                EXPECT_GE(DifferingPercent(p.pictures[size_t(a)], p.pictures[size_t(b)]), 25)
                    << "kinds " << a + 1 << " and " << b + 1 << " look alike";
        }
    }
    // A disabled choice is greyed: no owner's colours, unlike its face up.
    for (int k = 0; k < 5; ++k) {
        EXPECT_FALSE(ShowsSideColours(places[3].pictures[size_t(k)])) << "kind " << k + 1;
        EXPECT_GE(DifferingPercent(places[2].pictures[size_t(k)], places[3].pictures[size_t(k)]), 25);
    }
}

// The terrain names (the status box's, the encyclopedia's, the messages'
// "Your Crypt has been destroyed!") are capitalised as the units' names
// are: every word but "of" begins with a capital.
TEST_F(BuildingArt, TerrainAndStructureNamesAreCapitalised) {
    SquibRes texts;
    std::vector<uint32> entries;
    for (uint32 k = 0; k < uint32(mkdata::kTerrainKinds); ++k) entries.push_back(k);
    entries.push_back(100);  // the status box without a selection
    for (uint32 e : entries) {
        const char* name = texts.GetSquib(1140, e, true);
        ASSERT_NE(name, nullptr) << e;
        ASSERT_NE(*name, 0) << e;
        std::string word;
        const std::string text = std::string(name) + " ";
        for (char ch : text) {
            if (ch != ' ') {
                word += ch;
                continue;
            }
            if (!word.empty() && word != "of")
                EXPECT_TRUE(std::isupper(uint8(word[0]))) << "entry " << e << ": \"" << name << "\"";
            word.clear();
        }
    }
}

}  // namespace
