// The cinematic player: one Smacker movie (resource type 22, one file per
// cinematic number) with its movie script (type 23, CINESCR.HPP), played
// frame by frame through the platform's movie layer (movie_linux.hpp).
//
// Play runs the whole movie inside one call. The layer decodes each frame
// into the player's frame buffer (a 320 x 400 cel in a grip), which is
// copied whole to the screen's drawing page and flipped; the player keeps
// its own copy of the palette, draws the script's subtitles into the frame
// buffer, sets the volumes of the seven tracks and fades the palette. Input
// is handled only by the event processing of the frame loop (every tenth
// frame, and on every wait for the next frame): the owner (the Cine room)
// asks for a stop from its message handler with RequestStop, and the movie
// fades out before its next frame.
//
// The first frame fades in over 95 steps (1/96 to 95/96 of the palette); the
// end fades out over 95 steps (96/96 down to 2/96), then the pages are
// cleared. Because the frame is copied to the drawing page before the
// subtitles of its frame are handled, a subtitle drawn or erased at frame i
// shows from frame i + 1 on, and only where the movie's picture does not
// cover it (the layer rewrites the picture's own rows and columns every
// frame).
//
// VOLUMES go to the layer for track t (0 to 6) with the mask bit 0x2000 << t;
// integer arithmetic truncates. The master volume is the sound manager's MIDI
// volume << 9, kept to 16 bits. A fade's frame differences and its span
// (to - from + 1) are 16-bit unsigned values and its level is kept to 16
// bits; a span whose low 16 bits are 0 counts as 65536. Palette fades take
// the exact span of their frames.
//
// The player is an engine object embedded in its room: its events and
// palettes lie in its own bytes, the subtitles and the frame buffer in two
// data grips of its own. Main thread only.
#pragma once

#include <cstddef>

#include "CINESCR.HPP"
#include "OBJECT.HPP"
#include "TEXT.HPP"
#include "TYPES.HPP"

struct MovieHandle;

constexpr int32 CINE_FRAME_WIDTH = 320;
constexpr int32 CINE_FRAME_HEIGHT = 400;
constexpr size_t CINE_FRAME_PIXELS = size_t(CINE_FRAME_WIDTH) * CINE_FRAME_HEIGHT;
constexpr size_t CINE_FRAME_BYTES = 18 + CINE_FRAME_PIXELS;  // cel header and pixels
constexpr int CINE_FADE_STEPS = 96;
constexpr uint32 CINE_ALL_TRACKS = 0xFE000;
constexpr uint16 CINE_MASTER_START = 40000;
constexpr uint16 CINE_PAN_CENTRE = 0x8000;
constexpr int32 CINE_FALLBACK_SCRIPT = 1;

// The platform operations the player calls, in one table so that a test can
// watch them (SetMovieLayerForTest); the player's own table calls the
// platform's functions of the same names.
struct CineMovieLayer {
    void (*clearPages)();                                // VideoClearPages
    void (*fillDraw)(uint8 colour);                      // VideoFillDraw
    void (*flipPages)();                                 // VideoFlipPages
    void (*copyFrameToDraw)(const uint8* frame);         // VideoCopyFrameToDraw
    void (*paceFrame)();                                 // VideoPaceMovieFrame
    MovieHandle* (*open)(const char* path, uint32 preloadBytes);  // MovieOpen
    // MovieToBuffer at 0, 0 with pitch 320 and 400 rows.
    void (*toBuffer)(MovieHandle* h, uint8* pixels, size_t bytes);
    int (*doFrame)(MovieHandle* h);                      // MovieDoFrame
    void (*nextFrame)(MovieHandle* h);                   // MovieNextFrame
    int (*wait)(MovieHandle* h);                         // MovieWait
    void (*close)(MovieHandle* h);                       // MovieClose
    void (*setVolumePan)(MovieHandle* h, uint32 mask, int32 volume, int32 pan);
    int (*busy)(MovieHandle* h);                         // MovieBusy
    void (*applyPalette)(const uint8* palette);          // MovieApplyPalette
};

class TFlicSmacker : public TMovable {
public:
    // The frame buffer (its pixels colour 0) and the subtitle array are
    // allocated here; master volume 40000, pan centre, every track at 100 %.
    TFlicSmacker();
    explicit TFlicSmacker(ReviveTag t) : TMovable(t), texts_(t) {}
    ~TFlicSmacker() override;
    bool RestoreCheck(RestoreAudit& audit) override;

    // Plays cinematic number with its script (or script 1, or none): 0 when
    // the movie was played to its end, stopped, or had no frames; 1 when no
    // movie file could be opened (the pages are cleared either way).
    // preloadKB only sizes a memory probe before the movie opens.
    int Play(int32 number, int32 preloadKB);

    // The three event handlers of the frame loop, at frame i of the movie
    // in h.
    void AudioEvent(CineAudioEvent& e, MovieHandle* h, uint32 i);
    void PaletteEvent(const CinePaletteEvent& e, MovieHandle* h, uint32 i);
    void TextEvent(CineSubtitle& s, uint32 i);
    // The whole-palette fade: the fade source := the current palette, then
    // 95 steps, each sent with the layer's applyPalette.
    void FadePalette(bool out);

    // The owner's stop (the player sets it itself at the last frame, and
    // never clears it).
    void RequestStop() { stop_ = 1; }
    bool StopRequested() const { return stop_ != 0; }

    // What a test may look at.
    uint16 MasterVolume() const { return master_; }
    int32 TrackPercentage(int t) const { return percentages_[t]; }
    int32 EventCounter() const { return eventCounter_; }
    int32 CinematicNumber() const { return number_; }
    const uint8* CurrentPalette() const { return current_; }
    int32 PaletteCount() const { return paletteCount_; }
    int32 AudioCount() const { return audioCount_; }
    int32 SubtitleCount() const { return subtitleCount_; }
    const CinePaletteEvent& PaletteEventAt(int k) const { return palette_[k]; }
    const CineAudioEvent& AudioEventAt(int k) const { return audio_[k]; }
    CineSubtitle& SubtitleAt(int k);
    // The frame buffer: an 18-byte cel header and 320 x 400 pixels.
    uint8* FrameCel();
    uint8* FramePixels() { return FrameCel() + 18; }

    // Reads a script's bytes into the player's events, as Play does with
    // the script it finds.
    void LoadScript(const uint8* bytes, size_t size, const char* name);

    // Test seam: the movie layer the player calls; null restores the
    // platform's. Never reachable from a player setting.
    static void SetMovieLayerForTest(const CineMovieLayer* layer);
    // The platform's movie layer (for a test's layer that watches it).
    static const CineMovieLayer& PlatformMovieLayer();

private:
    // Finds and reads the script of number (or script 1); no script, no
    // events.
    void ReadScript(int32 number);
    // Palette fade of the current palette: each byte of the fade source x
    // level / 96.
    void FadeStep(int level);
    int FrameLoop(MovieHandle* h, uint32 frames);
    int FadeOutAndClose(MovieHandle* h);

    CinePaletteEvent palette_[CINE_PALETTE_EVENTS];
    CineAudioEvent audio_[CINE_AUDIO_EVENTS];
    grip subtitles_;  // CINE_SUBTITLES CineSubtitle records
    uint16 master_;
    uint16 pan_;
    uint8 paletteChanged_;
    uint8 stop_;
    uint8 current_[768];
    uint8 fadeSource_[768];
    int32 percentages_[CINE_TRACKS];
    grip frame_;  // CINE_FRAME_BYTES: the cel header and the pixels
    int32 number_;
    int32 eventCounter_;
    int32 paletteCount_;
    int32 audioCount_;
    int32 subtitleCount_;
    SquibRes texts_;
};
