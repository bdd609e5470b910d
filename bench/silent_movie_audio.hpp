// A movie audio sink that takes every call and does nothing, for benchmarks
// that play movies for their pictures alone.
#pragma once

#include "movie_linux.hpp"

namespace bench {

inline void NoOpen(int, int, int, int) {}
inline void NoFeed(int, const void*, uint32) {}
inline void NoArgs() {}
inline void NoVolPan(int, int, int) {}
inline void NoMute(bool) {}
inline const MovieAudioSink kSilentMovieAudio = {NoOpen, NoFeed,  NoArgs, NoVolPan,
                                                 NoMute, NoArgs, NoArgs};

}  // namespace bench
