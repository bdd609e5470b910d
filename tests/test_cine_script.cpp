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

}

// The data a test's scripts may name: fonts 9050 and 9060, texts 1950 1 to
// 5, and ANIM 3900 with two cels.
class SomeData : public CineScriptData {
public:
    bool HasFont(int32 font) const override { return font == 9050 || font == 9060; }
    bool HasText(int32 group, int32 entry) const override { return group == 1950 && entry >= 1 && entry <= 5; }
    bool HasCel(int32 anim, int32 cel) const override { return anim == 3900 && cel >= 1 && cel <= 2; }
};

// A t line that could not be played is dropped with a logged line naming
// the script, the line and what is wrong, and the lines around it are kept.
// Without the data, the numbers that can never name anything still drop a
// line.
TEST(CineScriptReader, ASubtitleLineThatCannotBePlayedIsDroppedWithALoggedLine) {
    const std::string good = "1 9 t 9050 1950 1 0 345 320 C 3900 1 0 336";
    struct Case {
        const char* what;
        std::string line;
        const char* why;  // in the logged line; null: the line is kept
        bool withoutData;  // dropped also when the reader is given no data
    } cases[] = {
        {"a good line", good, nullptr, false},
        {"the other font and cel", "1 9 t 9060 1950 5 0 345 320 C 3900 2 0 336", nullptr, false},
        {"more fields than it needs", good + " 7 8", nullptr, false},
        {"only its font", "4 5 t 9050", "it is cut short (4 of its 14 fields)", true},
        {"no restore position", "1 9 t 9050 1950 1 0 345 320 C 3900 1", "it is cut short (12 of its 14 fields)", true},
        {"a font the data lacks", "1 9 t 99999 1950 1 0 345 320 C 3900 1 0 336", "font 99999 is not in the data", false},
        {"a negative font", "1 9 t -5 1950 1 0 345 320 C 3900 1 0 336", "font -5 is not in the data", true},
        {"font 0", "1 9 t x 1950 1 0 345 320 C 3900 1 0 336", "font 0 is not in the data", true},
        {"a text group the data lacks", "1 9 t 9050 1951 1 0 345 320 C 3900 1 0 336", "text 1951 - 1 is not in the data", false},
        {"an entry the group lacks", "1 9 t 9050 1950 6 0 345 320 C 3900 1 0 336", "text 1950 - 6 is not in the data", false},
        {"a negative entry", "1 9 t 9050 1950 -1 0 345 320 C 3900 1 0 336", "text 1950 - -1 is not in the data", true},
        {"an ANIM the data lacks", "1 9 t 9050 1950 1 0 345 320 C 3901 1 0 336", "picture 3901 cel 1 is not in the data", false},
        {"ANIM 0", "1 9 t 9050 1950 1 0 345 320 C 0 1 0 336", "picture 0 cel 1 is not in the data", true},
        {"a cel past the ANIM's", "1 9 t 9050 1950 1 0 345 320 C 3900 3 0 336", "picture 3900 cel 3 is not in the data", false},
        {"cel 0", "1 9 t 9050 1950 1 0 345 320 C 3900 0 0 336", "picture 3900 cel 0 is not in the data", true},
    };
    const SomeData data;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The line between two good ones, as line 3 of script "test" (a
        // comment first).
        const std::string text = "; the case\r\n" + good + "\r\n" + c.line + "\r\n" + good + "\r\n";
        for (bool given : {true, false}) {
            SCOPED_TRACE(given ? "with the data" : "without the data");
            std::vector<CineScriptEvents> holder(1);
            testing::internal::CaptureStderr();
            CineScript::Read(reinterpret_cast<const uint8*>(text.data()), text.size(), holder[0], "test", nullptr,
                             given ? &data : nullptr);
            const std::string log = testing::internal::GetCapturedStderr();
            const bool dropped = c.why && (given || c.withoutData);
            EXPECT_EQ(holder[0].subtitleCount, dropped ? 2 : 3);
            if (dropped)
                EXPECT_EQ(log, "CineScript test: line 3 dropped, " + std::string(c.why) + ": " + c.line + "\n");
            else
                EXPECT_EQ(log, "");
            for (int k = 0; k < holder[0].subtitleCount; ++k) EXPECT_EQ(holder[0].subtitles[k].active, 't');
        }
    }
    // The logged line shows only the printable characters of the line.
    std::vector<CineScriptEvents> holder(1);
    const std::string junk = std::string("1 9 t 9050") + '\x01' + '\xFF' + " 1950\r\n\r\n";
    testing::internal::CaptureStderr();
    CineScript::Read(reinterpret_cast<const uint8*>(junk.data()), junk.size(), holder[0], "junk");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CineScript junk: line 1 dropped, it is cut short (5 of its 14 fields): 1 9 t 9050?? 1950\n");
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
