// The sample data's fonts and palette in use: every character the text
// tables use has a glyph in each font, and a test room with text in the
// three fonts, composed by the graphics manager and written by the
// platform's screenshot, equals the page kept in tests/expected (looked at
// once by eye when it was made).
//
// VRH_UPDATE_EXPECTED=1 writes the page anew instead of comparing it.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "APIRES.HPP"
#include "BYTES.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "PALETTE.HPP"
#include "RESMGR.HPP"
#include "SCRIMAGE.HPP"
#include "file_fixture.hpp"
#include "res_fixture.hpp"
#include "video_linux.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

constexpr int32 kFonts[] = {9050, 9060, 9064};
constexpr int32 kRoomPalette = 9100;

// Every text of every text table in the sample data.
std::vector<std::string> AllTexts() {
    std::vector<std::string> texts;
    std::ifstream list("mkdata.lst");
    std::string line;
    std::set<unsigned> tables;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream w(line);
        unsigned type = 0, number = 0;
        w >> type >> number;
        if (type == RES_TEXT) tables.insert(number);
    }
    for (unsigned number : tables) {
        const grip g = ALoad(RES_TEXT, int32(number), false);
        const Resource* r = static_cast<const Resource*>(ADeref(g));
        ByteReader in(AGetResData(g), r->Size());
        const uint32 n = in.u32();
        const size_t area = 4 + size_t(n) * 8;
        for (uint32 k = 0; k < n && in.ok(); ++k) {
            const uint32 offset = in.u32();
            in.u32();
            ByteReader text(AGetResData(g), r->Size());
            text.seek(area + offset);
            std::string s;
            for (uint8 c = text.u8(); text.ok() && c; c = text.u8()) s += char(c);
            texts.push_back(s);
        }
        EXPECT_TRUE(in.ok()) << "text table " << number;
    }
    return texts;
}

class FontData : public testing::Test {
protected:
    FontData() : cwd_(VRH_TEST_DATA_DIR) { fonts_ = new (NewSystem) FontMgr; }
    ~FontData() override { delete fonts_; }
    CwdGuard cwd_;
    ResMgrHolder res_;
    FontMgr* fonts_;
};

TEST_F(FontData, EveryCharacterOfTheTextsHasAGlyphInEachFont) {
    const std::vector<std::string> texts = AllTexts();
    ASSERT_GT(texts.size(), 20u);
    std::set<uint8> codes;
    for (const std::string& t : texts)
        for (char c : t)
            if (c != '\n') codes.insert(uint8(c));
    for (int32 font : kFonts) {
        SCOPED_TRACE(font);
        fonts_->SetFont(font);
        EXPECT_EQ(fonts_->LineHeight(), 10);
        for (uint8 c : codes) EXPECT_GT(ACharWidth(c), 0) << "code " << int(c);
        EXPECT_GT(ACharWidth(17), 0) << "the cursor glyph";
        EXPECT_EQ(ACharWidth(7), 0) << "control codes take no room";
        EXPECT_EQ(ACharWidth(200), 0) << "past the table";
    }
}

TEST_F(FontData, TheFontsUseTheFillStrokeAndShadowValuesOnly) {
    for (int32 font : kFonts) {
        SCOPED_TRACE(font);
        const grip g = ALoad(RES_FONT, font, false);
        const Resource* r = static_cast<const Resource*>(ADeref(g));
        FontView v;
        ASSERT_EQ(FontView::Parse(AGetResData(g), r->Size(), &v), FontCheck::Ok);
        std::set<int> values;
        for (uint32 c = 0; c < v.Entries(); ++c)
            if (const uint8* p = v.Glyph(c))
                for (int k = 0; k < v.Width(c) * v.LineHeight(); ++k) values.insert(p[k]);
        EXPECT_EQ(values, (std::set<int>{0, 1, 2}));
    }
}

// Drawn as the engine's own text cels draw them, with only the fill and text
// colours set (whatever the other entries hold), each font gives whole
// glyphs: the same strokes as for a caller that puts the text colour in every
// entry a stroke could use. (Stroke values of their own for bands of rows
// once cut the stand-in rooms' labels after their top rows.)
TEST_F(FontData, TheTextColourAloneDrawsWholeGlyphs) {
    std::string text;
    for (char c = '!'; c <= '~'; ++c) text += c;
    auto strokes = [](grip cel) {
        const uint8* d = AGetResData(cel);
        const int w = d[8] | (d[9] << 8), h = d[10] | (d[11] << 8);
        std::vector<uint8> inked(size_t(w) * h);
        for (size_t i = 0; i < inked.size(); ++i) inked[i] = d[18 + i] == 255;
        return inked;
    };
    for (int32 font : kFonts) {
        SCOPED_TRACE(font);
        fonts_->SetFont(font);
        for (int i = 2; i < 256; ++i) ASetFontColor(i, 254);
        const grip plain = AMakeTextCel(nullptr, text.c_str(), 255, 0, 2000, 0);
        for (int i = 1; i < 256; i += 2) ASetFontColor(i, 255);
        const grip banded = AMakeTextCel(nullptr, text.c_str(), 255, 0, 2000, 0);
        const std::vector<uint8> a = strokes(plain), b = strokes(banded);
        EXPECT_GT(std::count(a.begin(), a.end(), 1), 500);
        EXPECT_EQ(a, b);
        AReleaseRes(plain, true);
        AReleaseRes(banded, true);
    }
}

TEST_F(FontData, TheRoomPaletteKeepsDistinctColoursInItsCycleRanges) {
    TPalette* p = new TPalette;
    p->Load(kRoomPalette);
    auto entry = [&](int i) { return std::vector<uint8>(p->Table() + i * 3, p->Table() + i * 3 + 3); };
    EXPECT_EQ(entry(0), (std::vector<uint8>{0, 0, 0}));
    EXPECT_EQ(entry(254), (std::vector<uint8>{0, 255, 255}));
    for (int first : {220, 247}) {
        std::set<std::vector<uint8>> colours;
        for (int i = first; i < first + 4; ++i) colours.insert(entry(i));
        EXPECT_GE(colours.size(), 3u) << first;
    }
    delete p;
}

// ---------------------------------------------------------------------------
// The test room

// Font colour entries 0.. for a call.
void Colours(std::initializer_list<int> c) {
    int i = 0;
    for (int v : c) ASetFontColor(i++, uint8(v));
}

class TextRoom : public testing::Test {
protected:
    TextRoom() : cwd_(VRH_TEST_DATA_DIR) {
        gfx_ = new (NewSystem) GraphicsMgr(0x13);
        fonts_ = new (NewSystem) FontMgr;
    }
    ~TextRoom() override {
        for (Guy* g : guys_) delete g;
        delete fonts_;
        AKillGraphics();
    }
    Guy* Show(grip cel, int32 x, int32 y, int32 priority) {
        Guy* g = new Guy;
        g->SetRes(RES_CEL, int32(uint32(cel) | 0x80000000u), 1);
        g->SetPos(x, y);
        g->SetPriority(priority);
        g->Show();
        guys_.push_back(g);
        return g;
    }
    // The room: a canvas with text written into it, and text cels as sprites
    // over it.
    void Build() {
        TPalette* palette = new TPalette;
        palette->Load(kRoomPalette);
        palette->Apply();
        delete palette;

        const grip canvas = ACreateCel(nullptr, 0, 0, 320, 400, 114, 100);
        uint8* page = AGetResData(canvas);
        // Bands of the cycle ranges along the bottom, for the eye.
        for (int x = 0; x < 320; ++x)
            for (int y = 380; y < 400; ++y) page[18 + y * 320 + x] = uint8(x < 160 ? 220 + x / 10 % 4 : 247 + x / 10 % 4);

        // The main font: a wrapped paragraph with a highlighted word and both
        // kinds of line break, left, centred and right.
        fonts_->SetFont(9050);
        Colours({254, 15, 0, 13, 0});
        fonts_->HighlightColours()[1] = 62;
        fonts_->HighlightColours()[2] = 0;
        fonts_->HighlightColours()[3] = 60;
        fonts_->HighlightColours()[4] = 0;
        ASetString(10, 60,
                   "A wall is only as strong as the hands that keep it. Mana spent in haste is "
                   "mana lent to the ^enemy^.\nThe fog hides the road, not the walker.\\nEvery "
                   "acolyte dreams of the tower; few remember the mud.",
                   page, 300, 0, 0, 0, -1);
        ASetString(10, 150, "Centred: - Sayings of the Varnhold masons", page, 300, 0, 1, 0, -1);
        ASetString(10, 165, "Right: Your stronghold is under attack!", page, 300, 0, 2, 0, -1);
        ASetString(10, 185, "!\"#$%&'()*+,-./0123456789:;<=>?@ [\\\\]^^_`{|}~", page, 300, 0, 0, 0, -1);
        ASetString(10, 200, "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz", page, 300, 0, 0, 0, -1);

        // The status font in its three bands.
        fonts_->SetFont(9060);
        Colours({254, 15, 0, 46, 0, 79, 0});
        ASetString(10, 230, "123 HP   MANA:300   +4 Attack   -2 Defence   0 Speed", page, 300, 0, 0, 0, -1);
        ASetString(10, 245, "[DE] Nicht genug Mana.  [FR] Pas assez de mana.", page, 300, 0, 0, 0, -1);
        Show(canvas, 0, 0, 0);

        // The button font, four bands, in cels of their own over the canvas.
        fonts_->SetFont(9064);
        Colours({254, 63, 0, 61, 0, 59, 0, 57, 0});
        grip title = 0;
        AMakeTextCelWith(&title, "Varnhold: three fonts", 63, nullptr, 2, 300, 1);
        Show(title, 10, 12, 10);
        // A text box: the text, then the cursor glyph, on a filled cel.
        grip box = AMakeTextCel(nullptr, "Name: Teyra\x11", 63, 128, 200, 0);
        Show(box, 10, 290, 10);
        grip wrapped = 0;
        AMakeTextCelWith(&wrapped, "Transform  Guard  Attack  Move  Abort  Drop  Use", 63, nullptr, 1, 150, 1);
        Show(wrapped, 160, 300, 10);
    }

    CwdGuard cwd_;
    ResMgrHolder res_;
    GraphicsMgr* gfx_ = nullptr;
    FontMgr* fonts_ = nullptr;
    std::vector<Guy*> guys_;
};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(TextRoom, TheScreenshotEqualsTheExpectedPage) {
    ScratchDir dir;
    const fs::path shot = dir.path() / "text_room.ppm";
    EnvGuard env;
    env.Set("VRH_SCREENSHOT", shot.string());
    env.Set("VRH_SCREENSHOT_MS", std::nullopt);
    env.Set("VRH_SCREENSHOT_FRAME", "1");
    VideoResetScreenshotForTest();
    Build();
    AUpdateScreen();
    VideoPresentCurrent();
    ASSERT_TRUE(fs::exists(shot));
    const std::string ppm = ReadAll(shot);
    ASSERT_EQ(ppm.size(), 15u + 384000u);

    const fs::path expected = fs::path(VRH_SOURCE_DIR) / "tests" / "expected" / "text_room.ppm";
    const char* update = std::getenv("VRH_UPDATE_EXPECTED");
    if (update && std::string(update) == "1") {
        fs::create_directories(expected.parent_path());
        fs::copy_file(shot, expected, fs::copy_options::overwrite_existing);
        GTEST_SKIP() << "wrote " << expected;
    }
    const std::string want = ReadAll(expected);
    ASSERT_EQ(want.size(), ppm.size()) << expected;
    size_t differ = 0, first = 0;
    for (size_t i = 15; i < ppm.size(); ++i)
        if (ppm[i] != want[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "first difference at pixel " << (first - 15) / 3 % 320 << ", "
                          << (first - 15) / 3 / 320;
}

}  // namespace
