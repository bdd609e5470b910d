// The cinematics' scripts (type 23) and what they name: the subtitles' texts
// and the picture that erases a subtitle. The movies themselves come from
// mkdata_movies.cpp.
//
//   scripts  CRLF text, one per cinematic with subtitles (MkMovieHasSubtitles)
//            and script 1, the script of every cinematic without its own;
//            loose headerless files "movies/<n>.scr", but 3805 and 3815 lie
//            in the MAIN stuff file (as the last two entries of the type,
//            one right behind the other)
//   1950     text: the subtitles
//   3900     ANIM: cel 1, 320 x 48 of colour 0, drawn over a subtitle's rows
//            at its end
//
// Every subtitle is drawn in font 9050, white (colour 255 of the movies'
// palettes) with a black shadow, centred in the band below the 320-row
// picture.
#include <string>
#include <vector>

#include "mkdata.hpp"
#include "mkdata_movies.hpp"

namespace mkdata {

namespace {

constexpr uint32 kSubtitles = 1950;
constexpr uint32 kEraser = 3900;
constexpr int kEraserTop = 336;
constexpr int kEraserHeight = 48;
constexpr int kSubtitleY = 345;

const TextGroup kSubtitleTexts = {
    {1, "Long ago the portals opened over Varnhold."},
    {2, "Acolytes answered the call of the mana."},
    {3, "They raised their towers where the fog lay thickest."},
    {4, "Now the sides gather, and Varnhold waits."},
    {5, "Beyond the walls another road begins."},
    {10, "A new story line begins. Choose your path."},
    {20, "A new hero rises to walk the roads of Varnhold."},
    {21, "To battle!"},
};

// The lines of one script, each ended by CR LF.
struct Script {
    std::string text;
    Script& Line(const std::string& line) {
        text += line + "\r\n";
        return *this;
    }
    // The white subtitle colours.
    Script& Colours() { return Line("0 0 f 254 255 0 0 0 0 0"); }
    // Text entry `entry` of the subtitles from frame `from` to frame `to`.
    Script& Subtitle(int from, int to, int entry) {
        return Line(std::to_string(from) + " " + std::to_string(to) + " t 9050 " + std::to_string(kSubtitles) +
                    " " + std::to_string(entry) + " 0 " + std::to_string(kSubtitleY) + " 320 C " +
                    std::to_string(kEraser) + " 1 0 " + std::to_string(kEraserTop));
    }
};

std::string ScriptOf(uint32 number) {
    Script s;
    s.Line("; The script of cinematic " + std::to_string(number) + ".");
    s.Line("; from to letter ...");
    switch (number) {
        case 1:
            s = Script{};
            s.Line("; The script of every cinematic without one of its own:");
            s.Line("; the movie's own palette changes, on every frame.");
            s.Line("1 65535 r");
            return s.text;
        case 15:
            s.Colours().Line("1 6 +").Line("1 1 v 1 90").Line("19 24 -");
            s.Subtitle(3, 20, 1);
            s.Line("1 16 r").Line("17 24 d");
            return s.text;
        case 20:
            s.Colours().Line("1 1 v 2 60").Line("1 15 +").Line("136 150 -");
            s.Subtitle(5, 60, 2).Subtitle(70, 140, 3);
            s.Line("1 12 u").Line("13 140 r").Line("141 150 d");
            return s.text;
        case 30:
            s.Colours().Line("1 1 1").Line("14 20 -");
            s.Subtitle(2, 16, 4);
            s.Line("1 14 r").Line("15 20 d");
            return s.text;
        case 35:
            s.Colours().Line("12 16 -");
            s.Subtitle(2, 14, 5);
            s.Line("1 16 r");
            return s.text;
        case 3805:
            s.Colours().Subtitle(2, 15, 20).Line("1 16 r");
            return s.text;
        case 3815:
            s.Colours().Subtitle(2, 15, 21).Line("1 12 r").Line("13 16 d");
            return s.text;
        default:
            s.Colours().Subtitle(2, 15, 10).Line("1 16 r");
            return s.text;
    }
}

Res ScriptRes(uint32 number) {
    Res r;
    r.type = RT_MOVIE_SCRIPT;
    r.number = number;
    const std::string text = ScriptOf(number);
    r.data.assign(text.begin(), text.end());
    r.place = (number == 3805 || number == 3815) ? Place::Stuff : Place::Headerless;
    return r;
}

}  // namespace

void AddCinematics(DataSet& set) {
    set.Add(ScriptRes(1));
    for (uint32 n : MkSampleMovieNumbers())
        if (MkMovieHasSubtitles(n)) set.Add(ScriptRes(n));
    AddTextGroup(set, kSubtitles, kSubtitleTexts);
    set.Add(ImageRes(RT_ANIM, kEraser, {BlankCel(0, 0, 320, uint16(kEraserHeight), 0)}, false));
}

}  // namespace mkdata
