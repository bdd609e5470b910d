// The cinematic player against a recording movie layer: the order of its
// calls frame by frame, the 95 steps of its fades, the arithmetic of its
// volumes, its palette events, its subtitles in the frame, and the script it
// finds (its own, script 1, one inside a stuff file).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "FLICSMAK.HPP"
#include "FONTMGR.HPP"
#include "TEXT.HPP"
#include "VRHFUNCS.HPP"
#include "RESOURCE.HPP"
#include "cine_fixture.hpp"
#include "mkdata_movie_scenes.hpp"
#include "mkdata_movies.hpp"
#include "ui_fixture.hpp"

using namespace vrhtest;

namespace {

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        if (c == ' ') {
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word += c == '_' ? ' ' : c;
        }
    }
    if (!word.empty()) out.push_back(word);
    return out;
}

class Player : public testing::Test {
protected:
    Player() : ui_(data_.path()) {
        // Only what a test writes: no cinematic's own script, no script 1.
        data_.RemoveScript(15);
        data_.RemoveScript(1);
        player_ = new TFlicSmacker;
    }
    ~Player() override { delete player_; }

    int Play(int32 number = 15) { return player_->Play(number, 0); }

    LinkedDataDir data_;
    UiWorld ui_;
    FakeMovieLayer layer_;
    TFlicSmacker* player_ = nullptr;
};

// The calls of a movie of three frames, with the layer busy once a frame
// and the next frame twice not yet due: the pages cleared, the movie opened
// into the frame buffer; frame 1 decoded, all tracks set, copied, paced,
// flipped and faded in; frame 2 shown with the palette of frame 1; the last
// frame flipped and faded out; the movie closed and the pages cleared.
TEST_F(Player, TheFrameLoopCallsTheLayerInItsOrder) {
    layer_.movie.frames = 3;
    layer_.movie.busy = 1;
    layer_.movie.waits = 2;
    EXPECT_EQ(Play(), 0);
    EXPECT_EQ(layer_.Ops(),
              Split("clear fill flip fill flip open toBuffer "
                    "do vol busy busy copy pace flip pal_x95 next "
                    "do busy busy copy pace pal_x1 flip next wait wait wait "
                    "do busy busy copy pace flip pal_x95 close clear"));
    EXPECT_EQ(layer_.Opened(), std::vector<std::string>{"movies/15.smk"});
    const std::vector<CineCall> vol = layer_.Of("vol");
    ASSERT_EQ(vol.size(), 1u);
    EXPECT_EQ(vol[0].mask, 0xFE000u);
    EXPECT_EQ(vol[0].volume, 40000) << "the master volume without a sound manager";
    EXPECT_EQ(vol[0].pan, 0x8000);
    EXPECT_TRUE(player_->StopRequested()) << "the player stops itself at the last frame";
    const uint8* cel = player_->FrameCel();
    const CelHeader h = ReadCelHeader(cel);
    EXPECT_EQ(h.x, 0);
    EXPECT_EQ(h.width, 320);
    EXPECT_EQ(h.height, 400);
    EXPECT_EQ(h.lastWord, 0);
    EXPECT_EQ(h.pixelOffset, 0u);
}

// The short roads through the loop.
TEST_F(Player, StopsOneFrameMoviesMissingAndEmptyMovies) {
    struct Case {
        const char* what;
        uint32 frames;
        bool opens;
        bool stopFirst;
        int result;
        const char* ops;
    } cases[] = {
        {"a stop asked for before the movie: frame 1 with its fade-in, then the fade-out", 5, true, true, 0,
         "clear fill flip fill flip open toBuffer do vol busy copy pace flip pal_x95 next pal_x95 close clear"},
        {"a movie of one frame fades in and at once out", 1, true, false, 0,
         "clear fill flip fill flip open toBuffer do vol busy copy pace flip pal_x190 close clear"},
        {"a movie without frames", 0, true, false, 0, "clear fill flip fill flip open toBuffer close clear"},
        {"no movie", 3, false, false, 1, "clear fill flip fill flip open clear"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layer_.calls.clear();
        layer_.movie.frames = c.frames;
        layer_.movie.opens = c.opens;
        delete player_;
        player_ = new TFlicSmacker;
        if (c.stopFirst) player_->RequestStop();
        EXPECT_EQ(Play(), c.result);
        EXPECT_EQ(layer_.Ops(), Split(c.ops));
    }
}

// Fade-in: each byte of the palette x m / 96 for m = 1 .. 95; after it the
// palette stays at 95/96 until a palette event; the fade-out goes from
// there, x m / 96 for m = 96 down to 2, before the pages are cleared.
TEST_F(Player, FadesInAndOutInNinetyFiveSteps) {
    layer_.movie.frames = 4;
    layer_.movie.palette = [](uint32, uint8* p) {
        for (int b = 0; b < 768; ++b) p[b] = uint8(b % 3 == 0 ? 255 : 96);
    };
    Play();
    const std::vector<CineCall> pals = layer_.Of("pal");
    ASSERT_EQ(pals.size(), 95u + 1u + 95u);
    for (int m = 1; m <= 95; ++m) {
        EXPECT_EQ(pals[m - 1].frame, 1u);
        EXPECT_EQ(pals[m - 1].palette[0], 255 * m / 96) << m;
        EXPECT_EQ(pals[m - 1].palette[1], 96 * m / 96) << m;
    }
    const uint8 held = uint8(255 * 95 / 96);
    EXPECT_EQ(pals[95].frame, 2u);
    EXPECT_EQ(pals[95].palette[0], held);
    EXPECT_EQ(pals[95].palette[1], 95);
    for (int k = 0; k < 95; ++k) {
        const int m = 96 - k;
        EXPECT_EQ(pals[96 + k].frame, 4u);
        EXPECT_EQ(pals[96 + k].palette[0], held * m / 96) << m;
    }
    EXPECT_EQ(pals.back().palette[0], held * 2 / 96) << "the fade-out ends at 2/96";
    EXPECT_EQ(layer_.calls.back().op, "clear") << "then colour 0 everywhere";
}

// The volume arithmetic of each audio letter at a frame: the layer's calls
// (mask, volume), in order. Master 40000; track 2 was set to 60 % first
// where the case says so.
TEST_F(Player, AudioEventsSetTheTrackVolumes) {
    struct Case {
        const char* what;
        bool track2At60;
        CineAudioEvent e;
        uint32 frame;
        std::vector<std::pair<uint32, int32>> calls;
    } cases[] = {
        {"v: one track", false, {1, 1, 'v', 2, 60}, 1, {{0x4000, 24000}}},
        {"v of track 0 does nothing", false, {1, 1, 'v', 0, 60}, 1, {}},
        {"0: all tracks silent", true, {1, 1, '0', 0, 0}, 1, {{0xFE000, 0}}},
        {"1: every track at its percentage", true, {1, 1, '1', 0, 0}, 1,
         {{0x2000, 40000}, {0x4000, 24000}, {0x8000, 40000}, {0x10000, 40000}, {0x20000, 40000},
          {0x40000, 40000}, {0x80000, 40000}}},
        {"+ at its first frame", true, {1, 10, '+', 0, 0}, 1,
         {{0x2000, 4000}, {0x4000, 2400}, {0x8000, 4000}, {0x10000, 4000}, {0x20000, 4000},
          {0x40000, 4000}, {0x80000, 4000}}},
        {"+ at its last frame", false, {1, 10, '+', 0, 0}, 10,
         {{0x2000, 40000}, {0x4000, 40000}, {0x8000, 40000}, {0x10000, 40000}, {0x20000, 40000},
          {0x40000, 40000}, {0x80000, 40000}}},
        {"- at its first frame", false, {1, 10, '-', 0, 0}, 1,
         {{0x2000, 36000}, {0x4000, 36000}, {0x8000, 36000}, {0x10000, 36000}, {0x20000, 36000},
          {0x40000, 36000}, {0x80000, 36000}}},
        {"- is silent at its last frame", false, {1, 10, '-', 0, 0}, 10,
         {{0x2000, 0}, {0x4000, 0}, {0x8000, 0}, {0x10000, 0}, {0x20000, 0}, {0x40000, 0}, {0x80000, 0}}},
        {"a span of 65536 frames counts as 65536, not as 0", false, {1, 65536, '-', 0, 0}, 1,
         {{0x2000, 39999}, {0x4000, 39999}, {0x8000, 39999}, {0x10000, 39999}, {0x20000, 39999},
          {0x40000, 39999}, {0x80000, 39999}}},
        {"a to of -1 from frame 0 too", false, {0, 0xFFFFFFFFu, '+', 0, 0}, 5,
         {{0x2000, 3}, {0x4000, 3}, {0x8000, 3}, {0x10000, 3}, {0x20000, 3}, {0x40000, 3}, {0x80000, 3}}},
        {"differences and spans keep 16 bits, the level too", false, {1, 70000, '+', 0, 0}, 8000,
         {{0x2000, 6148}, {0x4000, 6148}, {0x8000, 6148}, {0x10000, 6148}, {0x20000, 6148},
          {0x40000, 6148}, {0x80000, 6148}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delete player_;
        player_ = new TFlicSmacker;
        MovieHandle& h = layer_.Handle();
        if (c.track2At60) {
            CineAudioEvent v = {1, 1, 'v', 2, 60};
            player_->AudioEvent(v, &h, 1);
        }
        layer_.calls.clear();
        CineAudioEvent e = c.e;
        player_->AudioEvent(e, &h, c.frame);
        std::vector<std::pair<uint32, int32>> got;
        for (const CineCall& call : layer_.Of("vol")) {
            got.emplace_back(call.mask, call.volume);
            EXPECT_EQ(call.pan, 0x8000);
        }
        EXPECT_EQ(got, c.calls);
    }
    // The percentage set by v stays for the life of the player.
    EXPECT_EQ(player_->TrackPercentage(1), 100);
    CineAudioEvent v = {1, 1, 'v', 7, 44};
    player_->AudioEvent(v, &layer_.Handle(), 1);
    EXPECT_EQ(player_->TrackPercentage(6), 44);
}

// In the frame loop: the events walk in script order while their from has
// come; each applies on every frame of its span and is finished at its to.
TEST_F(Player, AudioEventsApplyOnEveryFrameOfTheirSpan) {
    data_.WriteScript(15, "2 4 +\r\n3 3 v 1 50\r\n9 9 0\r\n");
    layer_.movie.frames = 6;
    Play();
    std::vector<std::pair<uint32, int32>> track0;  // (frame, volume) of track 1
    for (const CineCall& c : layer_.Of("vol"))
        if (c.mask & 0x2000) track0.emplace_back(c.frame, c.volume);
    const std::vector<std::pair<uint32, int32>> want = {
        {1, 40000},          // all tracks at the first frame
        {2, 40000 * 1 / 3},  // + 2..4
        {3, 40000 * 2 / 3}, {3, 20000},  // then v: 50 %
        {4, 40000 * 50 / 100},
    };
    EXPECT_EQ(track0, want);
    EXPECT_EQ(player_->AudioEventAt(0).letter, 0) << "finished at its to";
    EXPECT_EQ(player_->AudioEventAt(1).letter, 0);
    EXPECT_EQ(player_->AudioEventAt(2).letter, '0') << "a from past the movie never comes";
}

// The palette each frame shows, by the script's palette events: a fade up,
// a hold, a fade down to black that stays black, the movie's own palette
// again; and an event whose to lies behind it when it comes up, which never
// finishes and holds back every later one.
TEST_F(Player, PaletteEventsRunOneAfterAnother) {
    struct Case {
        const char* what;
        const char* script;
        uint32 frames;
        std::vector<std::pair<uint32, int>> shown;  // (frame, byte 0) of the palettes sent between the fades
    } cases[] = {
        {"u, i, d, r", "1 4 u\r\n5 6 i\r\n7 10 d\r\n12 13 r\r\n", 14,
         {{2, 96}, {3, 144}, {4, 192}, {7, 144}, {8, 96}, {9, 48}, {10, 0}, {12, 192}, {13, 192}}},
        {"r shows only a frame with a new palette", "1 13 r\r\n", 5, {{2, 192}, {4, 192}}},
        {"a to behind its turn", "1 3 u\r\n2 2 d\r\n5 6 d\r\n", 8, {{2, 128}, {3, 192}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data_.WriteScript(15, c.script);
        layer_.calls.clear();
        layer_.movie.frames = c.frames;
        layer_.movie.palette = [](uint32, uint8* p) { std::fill(p, p + 768, uint8(192)); };
        layer_.movie.newPalette = [](uint32 f) { return f != 3; };
        delete player_;
        player_ = new TFlicSmacker;
        Play();
        std::vector<std::pair<uint32, int>> shown;
        for (const CineCall& p : layer_.Of("pal"))
            if (p.frame != 1 && p.frame != c.frames) shown.emplace_back(p.frame, p.palette[0]);
        EXPECT_EQ(shown, c.shown);
    }
}

int Lit(const std::vector<uint8>& band, uint8 colour) {
    return int(std::count(band.begin(), band.end(), colour));
}

// A subtitle drawn at its from-frame shows from the next frame on, in the
// colours of the f line before it, in the band the picture leaves free; its
// restore cel at the to-frame takes it away from the frame after. The font
// and colours are the caller's again afterwards.
TEST_F(Player, ASubtitleIsDrawnAndRestoredInTheFrame) {
    data_.WriteScript(15,
                      "0 0 f 254 255 0 0 0 0 0\r\n"
                      "3 5 t 9050 1950 1 0 345 320 C 3900 1 0 336\r\n");
    layer_.movie.frames = 7;
    const uint8 fill = AGetFontColor(0), stroke = AGetFontColor(1);
    Play();
    ASSERT_EQ(layer_.bands.size(), 7u);
    std::vector<int> white;
    for (const auto& band : layer_.bands) white.push_back(Lit(band, 255));
    EXPECT_EQ(white[0], 0);
    EXPECT_EQ(white[2], 0) << "drawn after frame 3 was copied";
    EXPECT_GT(white[3], 100);
    EXPECT_EQ(white[4], white[3]);
    EXPECT_EQ(white[5], 0) << "restored at frame 5, gone from frame 6";
    EXPECT_EQ(white[6], 0);
    EXPECT_EQ(Lit(layer_.bands[3], 255) + Lit(layer_.bands[3], 0), 320 * 80)
        << "strokes in 255, shadows in 0, the fill (254) left out";
    EXPECT_EQ(player_->SubtitleAt(0).active, 0);
    EXPECT_EQ(gFontMgr->FontNumber(), FONT_MAIN);
    EXPECT_EQ(AGetFontColor(0), fill);
    EXPECT_EQ(AGetFontColor(1), stroke);
}

// A subtitle line naming what the data does not hold, or cut short, is
// dropped with a logged line naming the script and the line, and the movie
// plays on with the subtitles around it.
TEST_F(Player, ASubtitleLineTheDataCannotPlayIsDroppedAndTheMoviePlaysOn) {
    struct Case {
        const char* line;
        const char* why;
    } cases[] = {
        {"2 3 t 99999 1950 1 0 345 320 C 3900 1 0 336", "font 99999 is not in the data"},
        {"2 3 t -5 1950 1 0 345 320 C 3900 1 0 336", "font -5 is not in the data"},
        {"2 3 t 9052 4242 1 0 345 320 C 3900 1 0 336", "text 4242 - 1 is not in the data"},
        {"2 3 t 9050 1950 999 0 345 320 C 3900 1 0 336", "text 1950 - 999 is not in the data"},
        {"2 3 t 9050 1950 1 0 345 320 C 3901 1 0 336", "picture 3901 cel 1 is not in the data"},
        {"2 3 t 9050 1950 1 0 345 320 C 3900 9 0 336", "picture 3900 cel 9 is not in the data"},
        {"2 3 t 9050 1950 1 0 345", "it is cut short (8 of its 14 fields)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        data_.WriteScript(15, std::string("0 0 f 254 255 0 0 0 0 0\r\n") + c.line +
                                  "\r\n3 5 t 9050 1950 1 0 345 320 C 3900 1 0 336\r\n");
        layer_.calls.clear();
        layer_.bands.clear();
        layer_.movie.frames = 6;
        delete player_;
        player_ = new TFlicSmacker;
        testing::internal::CaptureStderr();
        EXPECT_EQ(Play(), 0);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("CineScript 15: line 2 dropped, " + std::string(c.why) + ": " + c.line), std::string::npos)
            << log;
        EXPECT_EQ(int(layer_.Of("do").size()), 6) << "every frame played";
        ASSERT_EQ(player_->SubtitleCount(), 1);
        ASSERT_EQ(layer_.bands.size(), 6u);
        EXPECT_GT(Lit(layer_.bands[3], 255), 100) << "the good subtitle shown";
        EXPECT_EQ(Lit(layer_.bands[5], 255), 0) << "and restored";
    }
}

// Coordinates outside the 320 x 400 frame are cut at its edges: a frame
// whose picture covers none of its rows ends up as the subtitles and their
// restore cels drawn into a larger picture around it, cut to the frame,
// and the frame's cel header stays as Play wrote it (the rows above the
// frame lie right after it). A subtitle listed after one that lies ahead
// waits for it.
TEST_F(Player, SubtitlesOutsideTheFrameAreClipped) {
    struct Line {
        int32 from, to, entry, x, y, width;
        char just;
        int32 x2, y2;  // the restore cel's place
    } lines[] = {
        {2, 3, 1, -100, 392, 320, 'L', 300, 396},  // off the left and the bottom
        {2, 3, 3, 200, -5, 500, 'L', -200, -40},   // off the right and the top
        {2, 3, 4, 0, -30, 320, 'C', 150, -60},     // wholly above the frame
        {2, 3, 2, -160, 150, 640, 'R', 0, 420},    // right-justified past the right edge
        {6, 7, 2, 0, 345, 320, 'C', 40, 380},      // in the band, and in order
        {2, 3, 4, 0, 345, 320, 'C', 0, 336},       // behind one that lies ahead: never reached
    };
    std::string script = "0 0 f 254 255 17 0 0 0 0\r\n";
    for (const Line& l : lines)
        script += std::to_string(l.from) + " " + std::to_string(l.to) + " t 9050 1950 " + std::to_string(l.entry) +
                  " " + std::to_string(l.x) + " " + std::to_string(l.y) + " " + std::to_string(l.width) + " " +
                  l.just + " 3900 1 " + std::to_string(l.x2) + " " + std::to_string(l.y2) + "\r\n";
    data_.WriteScript(15, script);
    layer_.movie.frames = 8;
    layer_.movie.pictureRows = 0;
    Play();

    // The same drawing in the same order, 320 and 400 pixels in from the
    // edges of a picture three times as wide and high.
    constexpr int kW = 960, kH = 1200, kX = 320, kY = 400;
    std::vector<uint8> big(18 + size_t(kW) * kH, 0);
    CelHeader header{};
    header.width = kW;
    header.height = kH;
    WriteCelHeader(big.data(), header);
    gFontMgr->SetFont(9050);
    SetFontColors(254, 255, 17, 0, 0, 0, 0);
    SquibRes* texts = new SquibRes;
    auto text = [&](const Line& l) {
        ASetString(l.x + kX, l.y + kY, texts->GetSquib(1950, uint32(l.entry), false), big.data(), l.width, 0,
                   CineScript::Justification(uint8(l.just)), 0, -1);
    };
    auto restore = [&](const Line& l) { DrawCel(big.data(), l.x2 + kX, l.y2 + kY, RES_ANIM, 3900, 1, true, 0, false); };
    for (int k = 0; k < 4; ++k) text(lines[k]);
    for (int k = 0; k < 4; ++k) restore(lines[k]);
    text(lines[4]);
    restore(lines[4]);
    delete texts;

    const uint8* frame = player_->FramePixels();
    int differ = 0, inside = 0, outside = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8 want = big[18 + size_t(y) * kW + x];
            if (x < kX || x >= kX + 320 || y < kY || y >= kY + 400) {
                outside += want == 255;
                continue;
            }
            differ += frame[size_t(y - kY) * 320 + size_t(x - kX)] != want;
            inside += want == 255;
        }
    EXPECT_EQ(differ, 0) << "the frame is the larger picture cut to it";
    EXPECT_GT(inside, 200) << "parts of the texts lie inside the frame";
    EXPECT_GT(outside, 400) << "and parts outside it";

    const CelHeader h = ReadCelHeader(player_->FrameCel());
    EXPECT_EQ(h.width, 320);
    EXPECT_EQ(h.height, 400);
    EXPECT_EQ(h.x, 0);
    EXPECT_EQ(h.y, 0);
    EXPECT_EQ(h.lastWord, 0);
    EXPECT_EQ(h.pixelOffset, 0u);
    EXPECT_EQ(player_->SubtitleAt(4).active, 0);
    EXPECT_EQ(player_->SubtitleAt(5).active, 't') << "never reached: the one before it lay ahead";
}

// The script is the cinematic's own, else script 1, else none; one inside a
// stuff file ends where its resource does (3805 lies right before 3815).
TEST_F(Player, FindsItsScriptWithinItsOwnResource) {
    layer_.movie.frames = 2;
    Play(3805);
    EXPECT_EQ(player_->SubtitleCount(), 1);
    EXPECT_EQ(player_->PaletteCount(), 2);
    EXPECT_EQ(player_->AudioCount(), 3);
    EXPECT_EQ(player_->SubtitleAt(0).entry, 38050);

    Play(16);  // no script of its own, and no script 1 here
    EXPECT_EQ(player_->PaletteCount(), 0);
    EXPECT_EQ(player_->SubtitleCount(), 0);

    data_.WriteScript(1, "1 65535 r\r\n");
    Play(16);
    ASSERT_EQ(player_->PaletteCount(), 1);
    EXPECT_EQ(player_->PaletteEventAt(0).letter, 'r');
    EXPECT_EQ(player_->PaletteEventAt(0).to, 65535u);
}

// A story cinematic's subtitles tell where it stands in its line: the
// line's first one tells of nothing won yet; before each battle
// the region it is fought in, from the second battle on after the region
// just won; at the line's end the last region won. The places come from
// the program's own tables: the scenario of each battle and the map's
// names of the regions.
TEST_F(Player, AStoryCinematicTellsWhereItStandsInItsLine) {
    layer_.movie.frames = 2;
    SquibRes texts;
    auto words = [&](int32 number) {
        Play(number);
        std::string all;
        for (int k = 0; k < player_->SubtitleCount(); ++k) {
            const CineSubtitle& t = player_->SubtitleAt(k);
            all += std::string(texts.GetSquib(uint32(t.group), uint32(t.entry), false)) + " ";
        }
        return all;
    };
    auto region = [&](int32 line, int32 level, int32 path) {
        char name[16];
        MakeScenarioName(name, line, level, path);
        const int32 r = (std::atoi(name) - 9110) / 20;
        return std::string(texts.GetSquib(1070, uint32(r + 1), false));
    };
    auto has = [](const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; };
    for (int32 line = 1; line <= 5; ++line) {
        const std::string first = words(GetCinematicNumber(line, 0, 0));
        EXPECT_NE(first, "") << "line " << line;
        EXPECT_FALSE(has(first, " is won")) << first;
        for (int32 path = 1; path <= 2; ++path) {
            for (int32 level = 0; level <= 3; ++level) {
                const int32 number = GetCinematicNumber(line, level, path);
                SCOPED_TRACE("line " + std::to_string(line) + " path " + std::to_string(path) + " level " +
                             std::to_string(level) + ": cinematic " + std::to_string(number));
                // A movie whose picture covers the subtitles' rows carries
                // its words in the picture: those the builder drew.
                std::string said;
                if (MkMovieHasSubtitles(uint32(number)))
                    said = words(number);
                else
                    for (const std::string& w : MkCinematicWords(uint32(number)).subtitles) said += w + " ";
                if (level < 3) {
                    EXPECT_TRUE(has(said, region(line, level, path))) << said;
                }
                if (level > 0) {
                    EXPECT_TRUE(has(said, region(line, level - 1, path) + " is won")) << said;
                } else {
                    EXPECT_FALSE(has(said, " is won")) << said;
                }
            }
        }
    }
}

// The event counter counts the frames since input was last processed, every
// tenth frame processing it; the counter and the stop flag stay from one play
// to the next, so a second play of the same player shows its first frame
// only.
TEST_F(Player, TheEventCounterAndTheStopStayAcrossPlays) {
    layer_.movie.frames = 13;
    Play();
    EXPECT_EQ(player_->EventCounter(), 1) << "frames 2 to 10 counted, 11 processed input, 12 counted";
    layer_.calls.clear();
    Play();
    EXPECT_EQ(layer_.Ops(), Split("clear fill flip fill flip open toBuffer do vol busy copy pace flip pal_x95 next "
                                  "pal_x95 close clear"));
    EXPECT_EQ(player_->EventCounter(), 1);
}

}  // namespace
