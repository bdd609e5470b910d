// Platform layer: the movie playback layer. Smacker movies are decoded with
// FFmpeg behind a small handle interface: open, decode frame by frame into
// the player's buffer, keep the palette, feed the audio tracks to the
// mixer's movie streams and pace frames by the movie's own frame time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "TYPES.HPP"

// The record handed to the movie player. Made zero-filled by MovieOpen and
// freed by MovieClose; the fields keep this order.
struct MovieHandle {
    uint32 version;       // always 2
    uint32 width;         // pixels, as the file gives them
    uint32 height;
    uint32 frameCount;
    uint32 msPerFrame;    // the frame time in ms (truncated), 33 when that is 0
    uint32 newPalette;    // set by MovieOpen and by every MovieDoFrame, never cleared here
    uint8 palette[768];   // 256 entries of red, green, blue, 8 bits each
    uint32 frameNumber;   // counted from 1, moved on by MovieNextFrame up to the frame count
};

// Opens a movie by its DOS-style name and decodes its first frame; null when
// the file cannot be opened or is not a usable Smacker movie. The flags and
// the preload size are accepted and not used.
MovieHandle* MovieOpen(const char* path, uint32 flags = 0, uint32 preload = 0);
// Later frames go to buffer + x + y x pitch (pitch 0 means 320), at most
// rows rows (0: no limit), clipped to the bufferBytes bytes of the buffer:
// a row never runs past its pitch, nothing lands before the buffer's start or
// past its end.
void MovieToBuffer(MovieHandle* handle, int32 x, int32 y, uint32 pitch, uint32 rows,
                   uint8* buffer, size_t bufferBytes);
// Copies the decoded frame, updates the handle's palette and feeds this
// frame's audio; returns 0.
int MovieDoFrame(MovieHandle* handle);
// Decodes the next frame.
void MovieNextFrame(MovieHandle* handle);
// 1 while the next frame is not due (after a 1 ms sleep), 0 when it is.
int MovieWait(MovieHandle* handle);
// Stops the movie audio and frees the movie; null is ignored.
void MovieClose(MovieHandle* handle);
// Volume and pan of each track t (0 to 6) whose bit 0x2000 << t is in mask.
void MovieSetVolumePan(MovieHandle* handle, uint32 mask, int32 volume, int32 pan);
// Sound on or off; returns on.
int MovieSoundOnOff(MovieHandle* handle, int on);
// Goes to the key frame at or before frame (counted from 0) and decodes it;
// nonzero when that fails.
int MovieGotoKeyframe(MovieHandle* handle, uint32 frame);
// Always 0.
int MovieBusy(MovieHandle* handle, int unused);
// Accepted and ignored: movies are read from disk as they play.
void MovieSetBufferSize(uint32 bytes);
void MovieUseSoundDriver(int deviceFlag, int unused);
// Sends a whole 768-byte palette to the screen and presents it (one step of
// a fade, paced as VideoShowPaletteStep paces); null does nothing.
void MovieApplyPalette(const uint8* palette);
// Waits for the next step of the player's 14 ms frame grid.
void VideoPaceMovieFrame();

// Test seams, not reachable from any player setting.
// The mixer's movie-stream operations the layer calls; a test may put its
// own in place to see what is fed. Null restores the mixer's.
struct MovieAudioSink {
    void (*openStream)(int track, int rate, int channels, int bits);
    void (*feedStream)(int track, const void* data, uint32 bytes);
    void (*clearStreams)();
    void (*setVolumePan)(int track, int volume, int pan);
    void (*setMute)(bool mute);
    void (*stopStreams)();
    void (*stopAll)();
};
void MovieSetAudioSink(const MovieAudioSink* sink);
// The millisecond clock and the sleep of MovieWait and VideoPaceMovieFrame
// (the platform's monotonic clock and OsDelay by default); null restores
// them.
using MovieTicksFn = uint32 (*)();
using MovieDelayFn = void (*)(uint32 ms);
void MovieSetTimeSource(MovieTicksFn ticks, MovieDelayFn delay);
// Forgets the frame pacer's deadline.
void MovieResetPacer();
// Silences (false) or restores (true) the decoder library's own reports of
// damaged files, for runs that feed it damaged files on purpose.
void MovieSetDecoderReports(bool on);
// The decoder (FFmpeg) is loaded when the first movie opens: whether it has
// been in this process; and the file names its libraries are looked for
// under at the next load (null: the build's own), an earlier load
// forgotten.
bool MovieDecoderLoaded();
void MovieSetDecoderLibrariesForTest(const char* avutil, const char* avcodec, const char* avformat);
// How many reads of movie files have been asked for in this process, by the
// header's pre-read and by the decoder: how much work a file took, counted
// the same on any machine.
uint64_t MovieFileReadsForTest();
