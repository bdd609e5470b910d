// What the sample cinematics tell and the scenes they show.
//
// Every cinematic has its words: a caption and a title drawn into its
// picture, and the subtitles its script shows below the picture. The
// scenes are drawn in code as the rest of the art is: a sky, hills and
// ground in bands of colour, the land of a region (a ford, a wood, a keep,
// a portal, ...), and simple figures (the player's army in blue, the enemy
// in red, robed acolytes, heroes with their banners). What moves: marching
// figures, waving banners, colours that cycle through a range of the
// palette (the swirl of a portal, flames, water).
//
// The screen's pixels are twice as wide as they are high, so figures and
// round things are drawn half as wide as they are high, and the letters of
// the titles twice as high as wide.
//
// PALETTE of every scene: 0 black; 1..24 the sky, top to bottom; 25..40
// far hills, 41..56 the ground, 57..72 stone, 73..88 wood and earth, 89..104
// leaves, 105..120 water, 121..136 fire, 137..152 a portal's glow (each ramp
// dark to light); 153..160 the player's side (blue), 161..168 the enemy
// (red), 169..176 skin and cloth, 177..184 gold, 185..192 fog; 200..215 the
// range that turns over from frame to frame; 240..247 the title's plaque;
// 250 the titles' shadow, 252 the title, 253 the caption, 255 the
// subtitles' letters (the movies' scripts draw them in 255 with a shadow in
// 0).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "TYPES.HPP"

// The words of a cinematic.
struct MkCineWords {
    std::string caption;                 // the small line over the title; "" none
    std::string title;
    std::vector<std::string> subtitles;  // shown one after another
};
MkCineWords MkCinematicWords(uint32 number);

// The scene of a cinematic drawn into pictures of width x height for a
// movie of `frames` frames of frameTimeUs each (0: 100 ms). bakeWords: the
// picture covers the rows where the subtitles go, so the subtitles are
// drawn into the picture itself, below the scene. What moves takes a step
// every quarter of a second or so; the frames between show the same
// picture (with the palette turning on).
class MkCineScene {
public:
    MkCineScene(uint32 number, uint32 width, uint32 height, int frames, uint32 frameTimeUs, bool bakeWords);
    ~MkCineScene();
    MkCineScene(const MkCineScene&) = delete;
    MkCineScene& operator=(const MkCineScene&) = delete;

    // Frame f (from 0): its pixels, row after row, and its palette.
    std::vector<uint8> Picture(int f) const;
    std::array<uint8, 768> Palette(int f) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The height of the scene in a movie with subtitles below it.
constexpr uint32 kMkSceneHeight = 320;
// Where the subtitles go: the rows below the scene, font 9052 (tall
// letters, 20 rows a line), two lines at most, centred in a width of 304
// from x 8.
constexpr int kMkSubtitleX = 8;
constexpr int kMkSubtitleY = 338;
constexpr int kMkSubtitleWidth = 304;
constexpr int kMkSubtitleFont = 9052;
