// Shared fixtures for movie tests: a recording stand-in for the mixer's
// movie streams, a fake millisecond clock, and movie files on disk.
#pragma once

#include <string>
#include <vector>

#include "../../tools/mkdata_smacker.hpp"
#include "TYPES.HPP"

// One call the movie layer made to the mixer's movie streams.
struct MovieAudioCall {
    std::string op;  // "open", "feed", "clear", "volpan", "mute", "stopStreams", "stopAll"
    int track = -1;
    int a = 0, b = 0, c = 0;  // open: rate, channels, bits; volpan: volume, pan; mute: flag
    std::vector<uint8> data;  // feed
};

// Puts the recorder in place of the mixer (and a fake clock in place of
// SDL's) for the lifetime of the object.
class MovieAudioRecorder {
public:
    MovieAudioRecorder();
    ~MovieAudioRecorder();
    std::vector<MovieAudioCall>& calls();
    void clear();
    // The calls of one kind.
    std::vector<MovieAudioCall> of(const std::string& op) const;
};

// The fake clock the recorder installs: now in ms, and the sleeps asked for.
extern uint32 gMovieFakeNow;
extern std::vector<uint32> gMovieFakeSleeps;

// A directory for this test program's files, made on first use.
std::string MovieTempDir();
// Writes bytes to a file in the temp directory and returns its path.
std::string WriteMovieFile(const std::string& name, const std::vector<uint8>& bytes);
// The whole file (empty when it cannot be read).
std::vector<uint8> ReadMovieFile(const std::string& path);
// Writes the movie with the Smacker writer; fails the test on a writer error.
std::vector<uint8> EncodeMovie(const SmkMovie& movie);

// A small movie whose every frame differs: width x height, n frames, key
// frames every keyEvery frames (0: only the first), palette built from the
// 64 levels and changed a little on every frame, and audio on the given
// tracks in their formats on the frames that (frame + track) % 3 != 1.
SmkMovie MakeTestMovie(uint32 width, uint32 height, int frames, int keyEvery = 0, int version = 2);
void AddTestAudio(SmkMovie& m, int track, uint32 rate, uint8 channels, uint8 bits);
