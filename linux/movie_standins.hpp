// TEMPORARY: declarations of the mixer's movie-stream operations and of the
// screen palette routine, which the movie layer calls. They stand in until
// the audio mixer and the screen module land; then this header and
// movie_standins.cpp go, and movie_linux.cpp includes their own headers.
#pragma once

#include "TYPES.HPP"

void AudioOpenStream(int track, int rate, int channels, int bits);
void AudioFeedStream(int track, const void* data, uint32 bytes);
void AudioClearStreams();
void AudioSetStreamVolumePan(int track, int volume, int pan);
void AudioSetStreamMute(bool mute);
void AudioStopStreams();
void AudioStopAll();

void VideoSetPalette(const uint8* palette, uint32 first, uint32 last);
