// The movie script reader: what each letter makes, the lines it passes over,
// the numbers it reads, the limits of its three kinds of events, and a
// script inside a stuff file read only within its own resource.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CINESCR.HPP"

namespace {

CineScriptEvents ReadText(const std::string& text, std::string* log = nullptr) {
    std::vector<CineScriptEvents> holder(1);
    if (log) testing::internal::CaptureStderr();
    CineScript::Read(reinterpret_cast<const uint8*>(text.data()), text.size(), holder[0], "test");
    if (log) *log = testing::internal::GetCapturedStderr();
    return holder[0];
}

int gLinesRead = 0;

TEST(CineScriptReader, EveryLetterMakesItsEvent) {
    const std::string text =
        "; a comment\r\n"
        "1 9 t 9050 1950 1 10 345 300 C 3900 1 0 336\r\n"
        "0 0 f 254 255 0 1 2 3 4\r\n"
        "2 8 t 9060 1950 2 -5 350 120 right 3900 2 4 340\r\n"
        "3 7 txt 9050 1950 3 0 0 0 x 3900 1 0 0\r\n"
        "1 1 v 3 60\r\n"
        "1 5 0\r\n"
        "2 6 1\r\n"
        "3 9 +\r\n"
        "4 12 -\r\n"
        "1 4 d\r\n"
        "5 6 r\r\n"
        "7 8 i\r\n"
        "9 10 u\r\n";
    std::vector<CineScriptEvents> holder(1);
    gLinesRead = 0;
    CineScript::Read(reinterpret_cast<const uint8*>(text.data()), text.size(), holder[0], "test",
                     [] { ++gLinesRead; });
    EXPECT_EQ(gLinesRead, 14) << "the caller hears of every line";
    const CineScriptEvents& e = holder[0];

    // Subtitles: all their fields; the colours of the f line only from the
    // t lines after it.
    ASSERT_EQ(e.subtitleCount, 3);
    const CineSubtitle& a = e.subtitles[0];
    EXPECT_EQ(a.from, 1);
    EXPECT_EQ(a.to, 9);
    EXPECT_EQ(a.active, 't');
    EXPECT_EQ(a.font, 9050);
    EXPECT_EQ(a.group, 1950);
    EXPECT_EQ(a.entry, 1);
    EXPECT_EQ(a.x, 10);
    EXPECT_EQ(a.y, 345);
    EXPECT_EQ(a.width, 300);
    EXPECT_EQ(a.justification, 'C');
    EXPECT_EQ(a.anim, 3900);
    EXPECT_EQ(a.cel, 1);
    EXPECT_EQ(a.x2, 0);
    EXPECT_EQ(a.y2, 336);
    const int32 defaults[7] = {254, 93, 76, 74, 74, 48, 0};
    const int32 set[7] = {254, 255, 0, 1, 2, 3, 4};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(a.colours[k], defaults[k]) << k;
        EXPECT_EQ(e.subtitles[1].colours[k], set[k]) << k;
        EXPECT_EQ(e.subtitles[2].colours[k], set[k]) << k;
    }
    EXPECT_EQ(e.subtitles[1].x, -5);
    EXPECT_EQ(CineScript::Justification(e.subtitles[1].justification), 2) << "\"right\": its first letter";
    EXPECT_EQ(CineScript::Justification(a.justification), 1);
    EXPECT_EQ(CineScript::Justification(e.subtitles[2].justification), 0);
    EXPECT_EQ(CineScript::Justification('c'), 1);
    EXPECT_EQ(e.subtitles[2].active, 't') << "\"txt\" is a t line: only the first character counts";

    // Audio events in script order.
    ASSERT_EQ(e.audioCount, 5);
    const char letters[] = {'v', '0', '1', '+', '-'};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(e.audio[k].letter, letters[k]) << k;
    EXPECT_EQ(e.audio[0].track, 3);
    EXPECT_EQ(e.audio[0].percentage, 60);
    EXPECT_EQ(e.audio[3].from, 3u);
    EXPECT_EQ(e.audio[3].to, 9u);
    EXPECT_EQ(e.audio[1].track, 0);

    // Palette events, any other letter among them.
    ASSERT_EQ(e.paletteCount, 4);
    const char palette[] = {'d', 'r', 'i', 'u'};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(e.palette[k].letter, palette[k]) << k;
    EXPECT_EQ(e.palette[3].from, 9u);
    EXPECT_EQ(e.palette[3].to, 10u);
}

// Each case is one script; the events it must give (as letters in order of
// palette, audio and subtitle events) and, where it matters, a field.
TEST(CineScriptReader, LinesItPassesOverAndNumbersItReads) {
    struct Case {
        const char* what;
        std::string text;
        std::string palette, audio, subtitles;
    } cases[] = {
        {"comment, CR and bare LF lines", ";1 2 d\r\n\r\n\n1 2 d\r\n", "d", "", ""},
        {"LF line ends", "1 2 d\n3 4 r\n", "dr", "", ""},
        {"the last line without a break", "1 2 d\r\n3 4 r", "d", "", ""},
        {"blanks only", "   \r\n\t\r\n1 2 d\r\n", "d", "", ""},
        {"no letter field", "1 2\r\n5\r\n1 2 d\r\n", "d", "", ""},
        {"a line with a NUL in a field", std::string("1 2 d\0x\r\n", 9), "d", "", ""},
        {"an empty file", "", "", "", ""},
        {"a break only", "\r\n", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CineScriptEvents e = ReadText(c.text);
        std::string p, a, s;
        for (int k = 0; k < e.paletteCount; ++k) p += char(e.palette[k].letter);
        for (int k = 0; k < e.audioCount; ++k) a += char(e.audio[k].letter);
        for (int k = 0; k < e.subtitleCount; ++k) s += char(e.subtitles[k].active);
        EXPECT_EQ(p, c.palette);
        EXPECT_EQ(a, c.audio);
        EXPECT_EQ(s, c.subtitles);
    }

    // Numbers: a sign, digits up to the first other character, 0 without
    // digits or without the field; frames modulo 2^32; a track outside 1 to
    // 7 (modulo 256) is track 0; a percentage keeps its low 8 bits.
    const CineScriptEvents e = ReadText(
        "-1 12abc v 8 300\r\n"
        "x +7 v 263 -1\r\n"
        "0 -1 v 0 50\r\n"
        "1 2 v\r\n"
        "1 2 v 7 100\r\n");
    ASSERT_EQ(e.audioCount, 5);
    EXPECT_EQ(e.audio[0].from, 0xFFFFFFFFu);
    EXPECT_EQ(e.audio[0].to, 12u);
    EXPECT_EQ(e.audio[0].track, 0) << "track 8 writes past the seven tracks";
    EXPECT_EQ(e.audio[0].percentage, 44);
    EXPECT_EQ(e.audio[1].from, 0u);
    EXPECT_EQ(e.audio[1].to, 7u);
    EXPECT_EQ(e.audio[1].track, 7) << "263 modulo 256";
    EXPECT_EQ(e.audio[1].percentage, 255);
    EXPECT_EQ(e.audio[2].to, 0xFFFFFFFFu);
    EXPECT_EQ(e.audio[2].track, 0);
    EXPECT_EQ(e.audio[3].track, 0) << "missing fields read as 0";
    EXPECT_EQ(e.audio[3].percentage, 0);
    EXPECT_EQ(e.audio[4].track, 7);

    const CineScriptEvents t = ReadText("4 5 t 9050\r\n");
    ASSERT_EQ(t.subtitleCount, 1);
    EXPECT_EQ(t.subtitles[0].font, 9050);
    EXPECT_EQ(t.subtitles[0].group, 0);
    EXPECT_EQ(t.subtitles[0].y2, 0);
    EXPECT_EQ(t.subtitles[0].justification, 0);
}

// A line of more than 255 characters is cut there, and its rest is read as
// the next line.
TEST(CineScriptReader, ALongLineIsCutAndItsRestReadAsALine) {
    std::string text = "1 2 d";
    text += std::string(250, ' ');  // 255 characters so far
    text += "3 4 r\r\n";
    const CineScriptEvents e = ReadText(text);
    ASSERT_EQ(e.paletteCount, 2);
    EXPECT_EQ(e.palette[0].letter, 'd');
    EXPECT_EQ(e.palette[1].letter, 'r');
    EXPECT_EQ(e.palette[1].from, 3u);
}

// A kind that is full drops its further lines, each with a logged line; the
// other kinds go on.
TEST(CineScriptReader, AFullKindDropsItsFurtherLinesWithALoggedLine) {
    struct Case {
        const char* line;
        int limit;
        int CineScriptEvents::*count;
        const char* kind;
    } cases[] = {
        {"1 2 d\r\n", CINE_PALETTE_EVENTS, &CineScriptEvents::paletteCount, "palette events"},
        {"1 2 +\r\n", CINE_AUDIO_EVENTS, &CineScriptEvents::audioCount, "audio events"},
        {"1 2 t 9050 1950 1 0 0 320 C 3900 1 0 0\r\n", CINE_SUBTITLES, &CineScriptEvents::subtitleCount,
         "subtitles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string text;
        for (int k = 0; k < c.limit + 2; ++k) text += c.line;
        text += "5 6 i\r\n1 1 0\r\n";
        std::string log;
        const CineScriptEvents e = ReadText(text, &log);
        EXPECT_EQ(e.*c.count, c.limit);
        const std::string first = "line " + std::to_string(c.limit + 1) + " dropped, the script already holds " +
                                  std::to_string(c.limit) + " " + c.kind;
        EXPECT_NE(log.find(first), std::string::npos) << log;
        EXPECT_NE(log.find("line " + std::to_string(c.limit + 2) + " dropped"), std::string::npos) << log;
        EXPECT_EQ(e.paletteCount, c.count == &CineScriptEvents::paletteCount ? c.limit : 1);
        EXPECT_EQ(e.audioCount, c.count == &CineScriptEvents::audioCount ? c.limit : 1);
    }
}

}  // namespace
