// The sample data set's cinematics: Smacker movies drawn and synthesised in
// code, one loose file of resource type 22 (RES_MOVIE) per cinematic number.
//
// Each shows the scene of what it tells (mkdata_movie_scenes.hpp) with its
// title, 320 by 320 pixels, leaving the rows below for the subtitles of its
// script; most are 20 frames of a quarter of a second with a tone on track
// 0 that pauses on two frames, and colours that turn over from frame to
// frame. Some numbers carry the cases a movie player has to cope with:
//   15    several palettes, audio on some frames only
//   20    a large one: 150 frames, two tracks, 16-bit stereo on track 0
//   30    a ring frame after the last frame
//   35    an "SMK4" file of a single frame, 320 by 400 with its words in
//         the picture
//   3502  no audio at all
//   3520  all seven tracks, 8 and 16 bits, mono and stereo, several rates
//   3525  16-bit stereo
//   3530  8-bit stereo on track 0, 16-bit mono on track 1
//   3540  a frame-rate field of 0 (10 frames a second)
//   3545  "SMK4", frame rate in units of 10 microseconds (66.67 ms)
//   3550  smaller than the screen (160 by 120)
//   3555  larger than the screen (336 by 416), its words in the picture
//   3575  the sound starts at frame 4
//   3590  a frame time under a millisecond (500 microseconds)
//   3594  audio on track 2 only, missing on some frames
//   3598  a key frame every 4 frames
// The same number always gives the same movie, byte for byte.
#pragma once

#include <string>
#include <vector>

#include "TYPES.HPP"
#include "mkdata_smacker.hpp"

// Whether the cinematic's script shows subtitles: the rows below its
// picture are free for them (a movie's picture covers its own rows every
// frame).
bool MkMovieHasSubtitles(uint32 number);
// The number of frames of the cinematic's movie.
int MkMovieFrames(uint32 number);
// The numbers of the cinematics the data set holds, ascending after the
// introduction's 15, 20, 30 and 35.
std::vector<uint32> MkSampleMovieNumbers();
// The movie of a number (any number gives one; the odd cases above go with
// their numbers).
SmkMovie MkSampleMovie(uint32 number);
// The loose-file name of a movie inside the data directory: the movie type's
// directory, the number and its extension ("movies/15.smk").
std::string MkMovieFileName(uint32 number);
// Writes every sample movie into dataDir under its loose-file name, making
// the directory. False (with a message on the standard error) when a movie
// cannot be made or written.
bool MkWriteMovies(const std::string& dataDir);
