// TEMPORARY stand-ins for the mixer's movie-stream operations and the screen
// palette routine, so that the movie layer links before those modules exist.
// They do nothing. They are weak, so the real definitions win wherever both
// are linked; delete this file and movie_standins.hpp when the mixer and the
// screen module are in.
#include "movie_standins.hpp"

#define VRH_STANDIN __attribute__((weak))

VRH_STANDIN void AudioOpenStream(int, int, int, int) {}
VRH_STANDIN void AudioFeedStream(int, const void*, uint32) {}
VRH_STANDIN void AudioClearStreams() {}
VRH_STANDIN void AudioSetStreamVolumePan(int, int, int) {}
VRH_STANDIN void AudioSetStreamMute(bool) {}
VRH_STANDIN void AudioStopStreams() {}
VRH_STANDIN void AudioStopAll() {}

VRH_STANDIN void VideoSetPalette(const uint8*, uint32, uint32) {}
