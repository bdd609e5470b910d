// The cinematic player's frame loop, its event handlers and its script.
#include "FLICSMAK.HPP"

#include <cstdio>
#include <cstring>
#include <vector>

#include "APIRES.HPP"
#include "DEBUGLOG.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "MEMMGR.HPP"
#include "MOUSEINT.HPP"
#include "RESMGR.HPP"
#include "SOUNDMGR.HPP"
#include "VRHFUNCS.HPP"
#include "file_linux.hpp"
#include "movie_linux.hpp"
#include "video_linux.hpp"

namespace {

constexpr size_t kPalette = 768;
constexpr uint32 kTrackBit = 0x2000;

const CineMovieLayer kPlatformLayer = {
    VideoClearPages,
    VideoFillDraw,
    VideoFlipPages,
    [](const uint8* frame) { VideoCopyFrameToDraw(frame); },
    VideoPaceMovieFrame,
    [](const char* path, uint32 preloadBytes) { return MovieOpen(path, 0, preloadBytes); },
    [](MovieHandle* h, uint8* pixels, size_t bytes) {
        MovieToBuffer(h, 0, 0, uint32(CINE_FRAME_WIDTH), uint32(CINE_FRAME_HEIGHT), pixels, bytes);
    },
    MovieDoFrame,
    MovieNextFrame,
    MovieWait,
    MovieClose,
    MovieSetVolumePan,
    [](MovieHandle* h) { return MovieBusy(h, 0); },
    MovieApplyPalette,
};

const CineMovieLayer* gLayer = &kPlatformLayer;

const CineMovieLayer& Layer() { return *gLayer; }

void Poll() { MouseInt::Poll(); }

// A fade's span as the audio arithmetic takes it: 16 bits, and 65536 when
// those are 0 (a span of 65536 frames, or a "to" of -1 from frame 0).
uint32 Span16(const CineAudioEvent& e) {
    const uint32 span = uint16(e.to - e.from + 1);
    return span ? span : 0x10000;
}

// The first loose file of the movie that opens, over the type's directories;
// the first directory's name when none does (the open then reports it).
void MovieFileName(int32 number, char* name) {
    name[0] = 0;
    if (!gResMgr) return;
    char tried[RES_PATH_MAX];
    for (int k = 0; gResMgr->LooseFileName(tried, RES_MOVIE, number, k); ++k) {
        if (k == 0) std::memcpy(name, tried, RES_PATH_MAX);
        if (FILE* f = OsFileOpen(tried, "rb")) {
            std::fclose(f);
            std::memcpy(name, tried, RES_PATH_MAX);
            return;
        }
    }
}

// The preload: room for the movie is looked for and given back at once;
// only the trace hears how it went.
void Preload(int32 kb) {
    if (kb <= 0) return;
    const size_t bytes = size_t(kb) * 1024;
    if (void* p = DbgAlloc(bytes + 5000, __FILE__, __LINE__, "FlicPreload")) {
        DbgFree(p, __FILE__, __LINE__);
        return;
    }
    if (gResMgr) gResMgr->Purge(uint32(kb));
    if (void* p = DbgAlloc(bytes, __FILE__, __LINE__, "FlicPreload")) {
        DbgFree(p, __FILE__, __LINE__);
        DebugTrace("TFlicSmacker: preload of %dK after a purge\n", int(kb));
        return;
    }
    DebugTrace("TFlicSmacker: no room for a preload of %dK\n", int(kb));
}

// What the data holds for the script's subtitles: the font, the text (in
// the current language) and the cel of the restore picture, each looked for
// without loading anything the player would not load anyway.
class DataOfThePlayer : public CineScriptData {
public:
    explicit DataOfThePlayer(SquibRes& texts) : texts_(texts) {}
    bool HasFont(int32 font) const override { return AResUsable(RES_FONT, font); }
    bool HasText(int32 group, int32 entry) const override {
        return AResUsable(RES_TEXT, group + SquibRes::Base()) && texts_.GetSquib(group, uint32(entry), true);
    }
    bool HasCel(int32 anim, int32 cel) const override {
        uint32 cels = 0;
        return AResUsable(RES_ANIM, anim) && AResStoredCels(RES_ANIM, anim, &cels) && cel >= 1 &&
               uint32(cel) <= cels;
    }

private:
    SquibRes& texts_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TFlicSmacker::TFlicSmacker()
    : subtitles_(0),
      master_(CINE_MASTER_START),
      pan_(CINE_PAN_CENTRE),
      paletteChanged_(0),
      stop_(0),
      frame_(0),
      number_(0),
      eventCounter_(0),
      paletteCount_(0),
      audioCount_(0),
      subtitleCount_(0) {
    std::memset(palette_, 0, sizeof palette_);
    std::memset(audio_, 0, sizeof audio_);
    std::memset(current_, 0, sizeof current_);
    std::memset(fadeSource_, 0, sizeof fadeSource_);
    for (int32& p : percentages_) p = 100;
    frame_ = AAlloc(CINE_FRAME_BYTES);
    std::memset(ADeref(frame_), 0, CINE_FRAME_BYTES);
    subtitles_ = AAlloc(sizeof(CineSubtitle) * CINE_SUBTITLES);
    std::memset(ADeref(subtitles_), 0, sizeof(CineSubtitle) * CINE_SUBTITLES);
}

TFlicSmacker::~TFlicSmacker() {
    if (subtitles_) AFree(subtitles_);
    if (frame_) AFree(frame_);
    subtitles_ = 0;
    frame_ = 0;
}

bool TFlicSmacker::RestoreCheck(RestoreAudit& audit) {
    if (!TMovable::RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    if (!audit.ClaimData(frame_, uint32(CINE_FRAME_BYTES), this))
        return audit.Fail("TFlicSmacker g%d: its frame buffer", OwnGrip());
    if (!audit.ClaimData(subtitles_, uint32(sizeof(CineSubtitle) * CINE_SUBTITLES), this))
        return audit.Fail("TFlicSmacker g%d: its subtitles", OwnGrip());
    if (paletteCount_ < 0 || paletteCount_ > CINE_PALETTE_EVENTS || audioCount_ < 0 ||
        audioCount_ > CINE_AUDIO_EVENTS || subtitleCount_ < 0 || subtitleCount_ > CINE_SUBTITLES)
        return audit.Fail("TFlicSmacker g%d: event counts %d, %d, %d", OwnGrip(), paletteCount_, audioCount_,
                          subtitleCount_);
    for (int32 p : percentages_)
        if (p < 0 || p > 255) return audit.Fail("TFlicSmacker g%d: a track at %d %%", OwnGrip(), p);
    for (const CineAudioEvent& e : audio_)
        if (e.track > CINE_TRACKS) return audit.Fail("TFlicSmacker g%d: audio track %d", OwnGrip(), e.track);
    return true;
}

uint8* TFlicSmacker::FrameCel() { return static_cast<uint8*>(ADeref(frame_)); }

CineSubtitle& TFlicSmacker::SubtitleAt(int k) { return static_cast<CineSubtitle*>(ADeref(subtitles_))[k]; }

void TFlicSmacker::SetMovieLayerForTest(const CineMovieLayer* layer) {
    gLayer = layer ? layer : &kPlatformLayer;
}

const CineMovieLayer& TFlicSmacker::PlatformMovieLayer() { return kPlatformLayer; }

// ---------------------------------------------------------------------------
// The script

void TFlicSmacker::LoadScript(const uint8* bytes, size_t size, const char* name) {
    std::vector<CineScriptEvents> read(1);
    CineScriptEvents& ev = read[0];
    const DataOfThePlayer data(texts_);
    CineScript::Read(bytes, size, ev, name, Poll, &data);
    std::memcpy(palette_, ev.palette, sizeof palette_);
    std::memcpy(audio_, ev.audio, sizeof audio_);
    std::memcpy(ADeref(subtitles_), ev.subtitles, sizeof ev.subtitles);
    paletteCount_ = ev.paletteCount;
    audioCount_ = ev.audioCount;
    subtitleCount_ = ev.subtitleCount;
}

void TFlicSmacker::ReadScript(int32 number) {
    paletteCount_ = audioCount_ = subtitleCount_ = 0;
    int32 which = 0;
    if (AResExists(RES_MOVIE_SCRIPT, number))
        which = number;
    else if (AResExists(RES_MOVIE_SCRIPT, CINE_FALLBACK_SCRIPT))
        which = CINE_FALLBACK_SCRIPT;
    if (!which) return;
    // Only the resource's own bytes: a script inside a stuff file ends where
    // its entry does.
    const grip g = ALoad(RES_MOVIE_SCRIPT, which, false);
    Resource* r = AObject<Resource>(g);
    const std::vector<uint8> bytes(r->Data(), r->Data() + r->Size());
    AReleaseRes(g, true);
    char name[32];
    std::snprintf(name, sizeof name, "%d", int(which));
    LoadScript(bytes.data(), bytes.size(), name);
}

// ---------------------------------------------------------------------------
// Play

int TFlicSmacker::Play(int32 number, int32 preloadKB) {
    number_ = number;
    const CineMovieLayer& L = Layer();
    L.clearPages();
    for (int k = 0; k < 2; ++k) {
        L.fillDraw(0);
        L.flipPages();
    }
    CelHeader header{};
    header.width = uint16(CINE_FRAME_WIDTH);
    header.height = uint16(CINE_FRAME_HEIGHT);
    WriteCelHeader(FrameCel(), header);
    if (gSoundMgr) master_ = uint16(uint32(gSoundMgr->GetMidiVolume()) << 9);

    char name[RES_PATH_MAX];
    MovieFileName(number, name);
    ReadScript(number);
    Preload(preloadKB);

    MovieHandle* h = L.open(name, uint32(preloadKB > 0 ? preloadKB : 0) * 1024u);
    if (!h) {
        L.clearPages();
        return 1;
    }
    L.toBuffer(h, FramePixels(), CINE_FRAME_PIXELS);
    if (h->frameCount == 0) {
        L.close(h);
        L.clearPages();
        return 0;
    }
    return FrameLoop(h, h->frameCount);
}

int TFlicSmacker::FrameLoop(MovieHandle* h, uint32 n) {
    const CineMovieLayer& L = Layer();
    uint8* const pixels = FramePixels();
    CineSubtitle* const subs = static_cast<CineSubtitle*>(ADeref(subtitles_));
    int32 pending = 0;  // the palette event not yet finished
    for (uint32 i = 1;; ++i) {
        Poll();
        L.doFrame(h);
        if (i == 1) L.setVolumePan(h, CINE_ALL_TRACKS, master_, pan_);

        for (int32 k = 0; k < audioCount_ && audio_[k].from <= i; ++k) {
            CineAudioEvent& e = audio_[k];
            if (!e.letter || e.to < i) continue;
            AudioEvent(e, h, i);
            if (i == e.to) e.letter = 0;
        }

        while (L.busy(h)) Poll();
        L.copyFrameToDraw(pixels);
        Poll();

        if (i == 1 && h->newPalette) {
            std::memcpy(current_, h->palette, kPalette);
            paletteChanged_ = 1;
        }

        if (pending < paletteCount_) {
            const CinePaletteEvent& e = palette_[pending];
            if (e.from <= i && i <= e.to) {
                PaletteEvent(e, h, i);
                if (i == e.to) ++pending;
            }
        }

        for (int32 k = 0; k < subtitleCount_ && int64_t(subs[k].from) <= int64_t(i); ++k) {
            CineSubtitle& s = subs[k];
            if (s.active && (int64_t(i) == s.from || int64_t(i) == s.to)) TextEvent(s, i);
        }

        L.paceFrame();

        if (i == 1) {
            L.flipPages();
            FadePalette(false);
            if (n == 1) {
                stop_ = 1;
                return FadeOutAndClose(h);
            }
            Poll();
            L.nextFrame(h);
            if (stop_) return FadeOutAndClose(h);
            continue;
        }

        if (paletteChanged_) {
            L.applyPalette(current_);
            paletteChanged_ = 0;
        }
        L.flipPages();
        if (i == n) {
            stop_ = 1;
            return FadeOutAndClose(h);
        }
        Poll();
        L.nextFrame(h);
        if (++eventCounter_ > 9) {
            AProcessEvents();
            Poll();
            eventCounter_ = 0;
        }
        for (;;) {
            if (stop_) return FadeOutAndClose(h);
            if (!L.wait(h)) break;
            AProcessEvents();
            Poll();
            eventCounter_ = 0;
        }
    }
}

int TFlicSmacker::FadeOutAndClose(MovieHandle* h) {
    FadePalette(true);
    Layer().close(h);
    Layer().clearPages();
    return 0;
}

// ---------------------------------------------------------------------------
// Fades and events

void TFlicSmacker::FadeStep(int level) {
    for (size_t b = 0; b < kPalette; ++b) current_[b] = uint8(fadeSource_[b] * level / CINE_FADE_STEPS);
}

void TFlicSmacker::FadePalette(bool out) {
    std::memcpy(fadeSource_, current_, kPalette);
    if (out) {
        for (int m = CINE_FADE_STEPS; m >= 2; --m) {
            FadeStep(m);
            Layer().applyPalette(current_);
        }
    } else {
        for (int m = 1; m < CINE_FADE_STEPS; ++m) {
            FadeStep(m);
            Layer().applyPalette(current_);
        }
    }
}

void TFlicSmacker::AudioEvent(CineAudioEvent& e, MovieHandle* h, uint32 i) {
    const CineMovieLayer& L = Layer();
    auto setTrack = [&](int t, uint32 level) {
        L.setVolumePan(h, kTrackBit << t, int32(int64_t(level) * percentages_[t] / 100), pan_);
    };
    switch (e.letter) {
        case 'v':
            if (e.track < 1 || e.track > CINE_TRACKS) return;
            percentages_[e.track - 1] = e.percentage;
            setTrack(e.track - 1, master_);
            return;
        case '0':
            L.setVolumePan(h, CINE_ALL_TRACKS, 0, pan_);
            return;
        case '1':
            for (int t = 0; t < CINE_TRACKS; ++t) setTrack(t, master_);
            return;
        case '+':
        case '-': {
            const uint32 diff = e.letter == '+' ? uint16(i - e.from + 1) : uint16(e.to - i);
            const uint16 level = uint16(uint32(master_) * diff / Span16(e));
            for (int t = 0; t < CINE_TRACKS; ++t) setTrack(t, level);
            return;
        }
        default:
            return;
    }
}

void TFlicSmacker::PaletteEvent(const CinePaletteEvent& e, MovieHandle* h, uint32 i) {
    if (e.letter == 'i' || i < e.from || i > e.to) return;
    std::memcpy(current_, h->palette, kPalette);
    if (e.letter == 'r') {
        if (h->newPalette) paletteChanged_ = 1;
        return;
    }
    const uint64_t span = uint64_t(e.to) - e.from + 1;
    const uint64_t part = e.letter == 'd' ? uint64_t(e.to) - i : uint64_t(i) - e.from + 1;
    for (size_t b = 0; b < kPalette; ++b) current_[b] = uint8(current_[b] * part / span);
    paletteChanged_ = 1;
}

void TFlicSmacker::TextEvent(CineSubtitle& s, uint32 i) {
    if (int64_t(i) == s.from && gFontMgr) {
        // The subtitle's font and colours for this text only.
        const int32 font = gFontMgr->FontNumber();
        uint8 colours[CINE_FONT_COLOURS];
        for (int k = 0; k < CINE_FONT_COLOURS; ++k) colours[k] = AGetFontColor(k);
        gFontMgr->SetFont(s.font);
        const int32* c = s.colours;
        SetFontColors(uint8(c[0]), uint8(c[1]), uint8(c[2]), uint8(c[3]), uint8(c[4]), uint8(c[5]),
                      uint8(c[6]));
        const char* text = texts_.GetSquib(s.group, uint32(s.entry), false);
        ASetString(s.x, s.y, text, FrameCel(), s.width, 0, CineScript::Justification(s.justification), 0,
                   -1);
        if (font) gFontMgr->SetFont(font);
        for (int k = 0; k < CINE_FONT_COLOURS; ++k) ASetFontColor(k, colours[k]);
    }
    if (int64_t(i) == s.to) {
        s.active = 0;
        DrawCel(FrameCel(), s.x2, s.y2, RES_ANIM, s.anim, s.cel, true, 0, false);
    }
}
