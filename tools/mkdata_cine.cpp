// The cinematics' scripts (type 23) and what they name: the subtitles' texts
// and the picture that erases a subtitle. The movies themselves come from
// mkdata_movies.cpp, their words from mkdata_movie_scenes.cpp.
//
//   scripts  CRLF text, one per cinematic, and script 1, the script of a
//            cinematic without one of its own; loose headerless files
//            "movies/<n>.scr", but 3805 and 3815 lie in the MAIN stuff file
//            (as the last two entries of the type, one right behind the
//            other)
//   1950     text: the subtitles; those of the introduction 1 to 5, those
//            of cinematic n from entry 10 n on
//   3900     ANIM: cel 1, 320 x 80 of colour 0, drawn over the subtitles'
//            rows at a subtitle's end
//
// A script fades the sound in and out, shows the movie's own palette
// changes and fades them down to black over the last frames. Its subtitles
// are drawn in font 9052 (tall letters), warm white (colour 255 of the
// movies' palettes) with a black shadow, centred in the rows below the
// picture, one after another over the movie; a cinematic whose picture
// covers those rows carries its words in the picture.
#include <string>
#include <vector>

#include "mkdata.hpp"
#include "mkdata_movie_scenes.hpp"
#include "mkdata_movies.hpp"

namespace mkdata {

namespace {

constexpr uint32 kSubtitles = 1950;
constexpr uint32 kEraser = 3900;
constexpr int kEraserTop = int(kMkSceneHeight);
constexpr int kEraserHeight = 80;

// The text entry of subtitle k of a cinematic.
uint32 SubtitleEntry(uint32 number, size_t k) {
    switch (number) {
        case 15: return 1;
        case 20: return uint32(2 + k);
        case 30: return 4;
        case 35: return 5;
        default: return number * 10 + uint32(k);
    }
}

// The lines of one script, each ended by CR LF.
struct Script {
    std::string text;
    Script& Line(const std::string& line) {
        text += line + "\r\n";
        return *this;
    }
    Script& Line(int from, int to, const std::string& rest) {
        return Line(std::to_string(from) + " " + std::to_string(to) + " " + rest);
    }
    // Text entry `entry` of the subtitles from frame `from` to frame `to`.
    Script& Subtitle(int from, int to, uint32 entry) {
        return Line(from, to,
                    "t " + std::to_string(kMkSubtitleFont) + " " + std::to_string(kSubtitles) + " " +
                        std::to_string(entry) + " " + std::to_string(kMkSubtitleX) + " " +
                        std::to_string(kMkSubtitleY) + " " + std::to_string(kMkSubtitleWidth) + " C " +
                        std::to_string(kEraser) + " 1 0 " + std::to_string(kEraserTop));
    }
};

std::string ScriptOf(uint32 number) {
    Script s;
    if (number == 1) {
        s.Line("; The script of every cinematic without one of its own:");
        s.Line("; the movie's own palette changes, on every frame.");
        s.Line("1 65535 r");
        return s.text;
    }
    const MkCineWords words = MkCinematicWords(number);
    const int n = MkMovieFrames(number);
    s.Line("; The script of cinematic " + std::to_string(number) + ": " + words.title + ".");
    s.Line("; from to letter ...");
    // The subtitles' colours: the letters in 255, their shadow in 0.
    s.Line("0 0 f 254 255 0 0 0 0 0");
    if (n > 1) {
        s.Line(1, 1, "v 1 90").Line(1, std::min(n, 6), "+").Line(std::max(n - 5, 1), n, "-");
        if (MkMovieHasSubtitles(number)) {
            // The subtitles share the frames from 3 to 4 before the end.
            const int first = 3, last = std::max(n - 4, first + 1), count = int(words.subtitles.size());
            for (int k = 0; k < count; ++k) {
                const int from = first + (last - first + 1) * k / count;
                const int to = first + (last - first + 1) * (k + 1) / count - (k + 1 < count ? 2 : 1);
                s.Subtitle(from, to, SubtitleEntry(number, size_t(k)));
            }
        }
        s.Line(1, std::max(n - 4, 1), "r").Line(std::max(n - 3, 2), n, "d");
    } else {
        s.Line("1 1 r");
    }
    return s.text;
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
    std::vector<std::string> texts;
    std::vector<uint32> entries;
    for (uint32 n : MkSampleMovieNumbers()) {
        set.Add(ScriptRes(n));
        const MkCineWords words = MkCinematicWords(n);
        for (size_t k = 0; k < words.subtitles.size(); ++k) {
            texts.push_back(words.subtitles[k]);
            entries.push_back(SubtitleEntry(n, k));
        }
    }
    TextGroup group;
    for (size_t k = 0; k < texts.size(); ++k) group.push_back({entries[k], texts[k].c_str()});
    AddTextGroup(set, kSubtitles, group);
    set.Add(ImageRes(RT_ANIM, kEraser, {BlankCel(0, 0, 320, uint16(kEraserHeight), 0)}, false));
}

}  // namespace mkdata
