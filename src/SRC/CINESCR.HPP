// The movie script of a cinematic (CineScript): a text file of events that
// the cinematic player (FLICSMAK.HPP) runs at given frames of its movie:
// subtitles, volumes of the movie's seven audio tracks and palette fades.
//
// FORMAT. Lines of at most 255 characters (a longer line is cut and its rest
// read as the next line). A line that starts with ";" (a comment), with a
// carriage return or a line feed (an empty line) is skipped, and so is the
// last line of the file when it has no line break, and a line of fewer than
// three fields. Fields are separated by blanks and tabs: the frame from, the
// frame to (decimal numbers, counted from 1, both inclusive), a field whose
// first character is the event's letter (the rest of it is ignored), then
// the letter's numbers. A number is an optional sign and digits; reading
// stops at the first other character, and a field without digits, or a
// missing field, reads as 0.
//
//   f  c0 .. c6             the font colours of every later t line
//                           (before the first f: 254 93 76 74 74 48 0)
//   t  font group entry x y width just anim cel x2 y2
//                           a subtitle: at from the text (squib group,
//                           entry) is drawn in the font at x, y wrapped to
//                           width, justified by the first letter of just
//                           (C centred, R right, else left; either case);
//                           at to cel `cel` of ANIM `anim` is drawn at
//                           x2, y2 over it
//   v  track percent        track 1 to 7 to percent % (its low 8 bits) of
//                           the master volume; another track (taken modulo
//                           256) is track 0: the event does nothing
//   0                       every track silent
//   1                       every track back to its percentage
//   +  -                    every track faded in, or out, over from..to
//   d                       the movie's palette faded down to black
//   r                       the movie's own palette changes shown
//   i                       nothing (holds the palette events until to)
//   any other letter        the movie's palette faded up from black
//
// Events of each kind keep script order. A script holds at most 100 palette
// events, 20 audio events and 50 subtitles; a line of a kind that is full is
// dropped with a logged line. The reader only ever looks at the bytes it is
// given.
//
// A script comes from outside the program, so a t line that could not be
// played is dropped with a logged line naming the script, the line's number
// and its text, and the rest of the script is kept: a line cut short (fewer
// than its fourteen fields), a font, text group or entry, ANIM or cel that
// is no number of its kind (0 or below; a cel counts from 1), and, when the
// caller gives what its data holds (CineScriptData), a font, text or cel
// that the data does not hold.
#pragma once

#include <cstddef>

#include "TYPES.HPP"

constexpr int CINE_PALETTE_EVENTS = 100;
constexpr int CINE_AUDIO_EVENTS = 20;
constexpr int CINE_SUBTITLES = 50;
constexpr int CINE_TRACKS = 7;
constexpr int CINE_FONT_COLOURS = 7;
constexpr size_t CINE_LINE_MAX = 255;

// The colours of the t lines before the script's first f line.
constexpr uint8 CINE_DEFAULT_COLOURS[CINE_FONT_COLOURS] = {254, 93, 76, 74, 74, 48, 0};

// The records below live inside the player's grips: plain fields, no
// initialisers (see OBJECT.HPP).
struct CinePaletteEvent {
    uint32 from;
    uint32 to;
    uint8 letter;
};

struct CineAudioEvent {
    uint32 from;
    uint32 to;
    uint8 letter;      // cleared once the event is finished
    uint8 track;       // 1 to 7; 0 none
    uint8 percentage;  // the low 8 bits of the script's number
};

struct CineSubtitle {
    int32 from;
    int32 to;
    uint8 active;  // 't' until the to-frame, then 0
    int32 font;
    int32 group;
    int32 entry;
    int32 x;
    int32 y;
    int32 width;
    uint8 justification;  // the letter as written
    int32 anim;
    int32 cel;
    int32 x2;
    int32 y2;
    int32 colours[CINE_FONT_COLOURS];
};

// What a script gives.
struct CineScriptEvents {
    CinePaletteEvent palette[CINE_PALETTE_EVENTS];
    int32 paletteCount;
    CineAudioEvent audio[CINE_AUDIO_EVENTS];
    int32 audioCount;
    CineSubtitle subtitles[CINE_SUBTITLES];
    int32 subtitleCount;
};

// The fields of a t line: from, to, the letter and eleven numbers.
constexpr int CINE_SUBTITLE_FIELDS = 14;

// What the data holds, asked for each t line before it is kept.
class CineScriptData {
public:
    virtual ~CineScriptData() = default;
    virtual bool HasFont(int32 font) const = 0;
    virtual bool HasText(int32 group, int32 entry) const = 0;
    // Whether ANIM anim holds cel (counted from 1).
    virtual bool HasCel(int32 anim, int32 cel) const = 0;
};

class CineScript {
public:
    // Reads the script of size bytes into out (every count from 0). name
    // names the script in the log lines; afterLine, when given, runs after
    // every line read; data, when given, is asked whether it holds what a t
    // line names.
    static void Read(const uint8* bytes, size_t size, CineScriptEvents& out, const char* name,
                     void (*afterLine)() = nullptr, const CineScriptData* data = nullptr);
    // The justification of a subtitle's letter: 0 left, 1 centred, 2 right.
    static uint8 Justification(uint8 letter);
};
