// The movie script reader.
#include "CINESCR.HPP"

#include <cstdio>
#include <cstring>

#include "os_linux.hpp"

namespace {

constexpr int kMaxFields = 16;

bool IsBlank(uint8 c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A decimal number as the script writes it: an optional sign, then digits;
// reading stops at the first other character; no digits reads as 0. The
// value is kept modulo 2^32 (so "-1" is 0xFFFFFFFF as a frame number).
uint32 Number(const uint8* p, const uint8* end) {
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    uint32 v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) v = v * 10u + uint32(*p - '0');
    return negative ? 0u - v : v;
}

// One line's fields.
struct Fields {
    const uint8* start[kMaxFields];
    const uint8* end[kMaxFields];
    int count = 0;

    // Field k as a number; 0 when the line has no field k.
    uint32 U(int k) const { return k < count ? Number(start[k], end[k]) : 0; }
    int32 I(int k) const { return int32(U(k)); }
    // The first character of field k; 0 when there is none.
    uint8 Letter(int k) const { return k < count ? *start[k] : 0; }
};

Fields Split(const uint8* p, const uint8* end) {
    Fields f;
    while (p < end && f.count < kMaxFields) {
        while (p < end && IsBlank(*p)) ++p;
        if (p == end) break;
        f.start[f.count] = p;
        while (p < end && !IsBlank(*p)) ++p;
        f.end[f.count++] = p;
    }
    return f;
}

bool IsAudioLetter(uint8 c) { return c == 'v' || c == '0' || c == '1' || c == '+' || c == '-'; }

void Dropped(const char* name, int line, const char* kind, int limit) {
    OsLog("CineScript %s: line %d dropped, the script already holds %d %s", name, line, limit, kind);
}

// Why a t line cannot be played, into why; false when it can. Each number
// names a resource, a text or a cel the player loads or draws, and any of
// them missing would end the program in the middle of the movie.
bool Unplayable(const Fields& f, const CineScriptData* data, char* why, size_t size) {
    if (f.count < CINE_SUBTITLE_FIELDS) {
        std::snprintf(why, size, "it is cut short (%d of its %d fields)", f.count, CINE_SUBTITLE_FIELDS);
        return true;
    }
    const int32 font = f.I(3), group = f.I(4), entry = f.I(5), anim = f.I(10), cel = f.I(11);
    if (font <= 0 || (data && !data->HasFont(font))) {
        std::snprintf(why, size, "font %d is not in the data", int(font));
        return true;
    }
    if (group < 0 || entry < 0 || (data && !data->HasText(group, entry))) {
        std::snprintf(why, size, "text %d - %d is not in the data", int(group), int(entry));
        return true;
    }
    if (anim <= 0 || cel < 1 || (data && !data->HasCel(anim, cel))) {
        std::snprintf(why, size, "picture %d cel %d is not in the data", int(anim), int(cel));
        return true;
    }
    return false;
}

// The line as the log shows it: its printable characters, others as '?',
// without its line break.
void Printable(const uint8* start, const uint8* end, char* out, size_t size) {
    while (end > start && (end[-1] == '\n' || end[-1] == '\r')) --end;
    size_t n = 0;
    for (const uint8* p = start; p < end && n + 1 < size; ++p) out[n++] = (*p >= 32 && *p < 127) ? char(*p) : '?';
    out[n] = 0;
}

}  // namespace

uint8 CineScript::Justification(uint8 letter) {
    if (letter == 'C' || letter == 'c') return 1;
    if (letter == 'R' || letter == 'r') return 2;
    return 0;
}

void CineScript::Read(const uint8* bytes, size_t size, CineScriptEvents& out, const char* name,
                      void (*afterLine)(), const CineScriptData* data) {
    out.paletteCount = 0;
    out.audioCount = 0;
    out.subtitleCount = 0;
    if (!name) name = "";
    uint8 colours[CINE_FONT_COLOURS];
    std::memcpy(colours, CINE_DEFAULT_COLOURS, sizeof colours);

    const uint8* p = bytes;
    const uint8* const end = bytes ? bytes + size : bytes;
    int lineNumber = 0;
    while (p < end) {
        // One line as a 256-byte line buffer takes it: up to and with its
        // line feed, at most 255 characters.
        const uint8* start = p;
        bool broken = false;
        while (p < end && size_t(p - start) < CINE_LINE_MAX) {
            if (*p++ == '\n') {
                broken = true;
                break;
            }
        }
        ++lineNumber;
        const bool last = !broken && p == end;
        const uint8 first = *start;
        if (!last && first != ';' && first != '\r' && first != '\n') {
            const Fields f = Split(start, p);
            const uint8 letter = f.Letter(2);
            if (f.count < 3) {
                if (f.count > 0) OsLog("CineScript %s: line %d has no event letter; skipped", name, lineNumber);
            } else if (letter == 'f') {
                for (int k = 0; k < CINE_FONT_COLOURS; ++k) colours[k] = uint8(f.U(3 + k));
            } else if (letter == 't') {
                char why[96];
                if (out.subtitleCount >= CINE_SUBTITLES) {
                    Dropped(name, lineNumber, "subtitles", CINE_SUBTITLES);
                } else if (Unplayable(f, data, why, sizeof why)) {
                    char text[CINE_LINE_MAX + 1];
                    Printable(start, p, text, sizeof text);
                    OsLog("CineScript %s: line %d dropped, %s: %s", name, lineNumber, why, text);
                } else {
                    CineSubtitle& s = out.subtitles[out.subtitleCount++];
                    s.from = f.I(0);
                    s.to = f.I(1);
                    s.active = 't';
                    s.font = f.I(3);
                    s.group = f.I(4);
                    s.entry = f.I(5);
                    s.x = f.I(6);
                    s.y = f.I(7);
                    s.width = f.I(8);
                    s.justification = f.Letter(9);
                    s.anim = f.I(10);
                    s.cel = f.I(11);
                    s.x2 = f.I(12);
                    s.y2 = f.I(13);
                    for (int k = 0; k < CINE_FONT_COLOURS; ++k) s.colours[k] = colours[k];
                }
            } else if (IsAudioLetter(letter)) {
                if (out.audioCount >= CINE_AUDIO_EVENTS) {
                    Dropped(name, lineNumber, "audio events", CINE_AUDIO_EVENTS);
                } else {
                    CineAudioEvent& e = out.audio[out.audioCount++];
                    e.from = f.U(0);
                    e.to = f.U(1);
                    e.letter = letter;
                    e.track = 0;
                    e.percentage = 0;
                    if (letter == 'v') {
                        const uint8 track = uint8(f.U(3));
                        e.track = track >= 1 && track <= CINE_TRACKS ? track : 0;
                        e.percentage = uint8(f.U(4));
                    }
                }
            } else if (out.paletteCount >= CINE_PALETTE_EVENTS) {
                Dropped(name, lineNumber, "palette events", CINE_PALETTE_EVENTS);
            } else {
                CinePaletteEvent& e = out.palette[out.paletteCount++];
                e.from = f.U(0);
                e.to = f.U(1);
                e.letter = letter;
            }
        }
        if (afterLine) afterLine();
    }
}
