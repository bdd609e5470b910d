// The sounds of the unit rules (type 4, headerless RIFF WAVE files), each
// made from up to four layers: a tone (triangle, square or saw wave) or a
// filtered noise, swept from one pitch (for noise: one brightness) to
// another, with vibrato, tremolo and an envelope. Mono; 8-bit at 11025 Hz
// unless the table says otherwise.
//
//   blows that land      7256 thud, 7258 slash, 7260 clang, 7314 thwack,
//                        7316 stomp, 7320 blast
//   swings and shots     7266 whoosh (also a conversion), 7262 crossbow,
//                        7272 bow, 7274 sling, 7308 fire bolt; 7318 a
//                        projectile striking home, 7204 a burst of fire
//   death cries          7300 / 7310 acolyte (the second while guarding),
//                        7298 shriek, 7220 groan, 7216 sigh, 7294 gurgle,
//                        7222 hiss, 7208 bellow, 7302 squeal, 7296 crumble,
//                        7264 basilisk, 7312 creak, 7306 crash, 7254 peep,
//                        7234 gurgling water, 7228 sizzle, 7240 pop; 7212
//                        burning, 7214 a fall into water or tar
//   a structure falls    7210 (on terrain kinds 39 and 43 the battle plays
//                        7310 instead)
//   skills and states    7200 healing, 7246 area strike, 7250 charm, 7252
//                        scare, 7286 mana, 7248 stone breaking, 7270 thrown
//                        back, 7324 a transformation begun, 7244 disbanding
//   items                7206 picked up, 7230 put down, 7304 lost
#include "mkdata_units.hpp"

#include <algorithm>

namespace mkdata {

using namespace synth;

namespace {

// The first three are read off a running phase, so their pitch is heard as a note. Noise has no
// phase and uses the same Hz figures to set its filter.
enum class Wave : uint8 { Tri, Square, Saw, Noise };
// The course of loudness over a layer's own length, not the recipe's. Halfway through, Fade stands
// at 512 of 1024, Pluck at 256, and Swell and Flat at 1024.
enum class Env : uint8 { Fade, Pluck, Swell, Flat };

// Filled by position in the table, so the order of the fields matters and a new one belongs at the
// end with a default. The defaults of 0 switch vibrato and tremolo off.
struct Layer {
    Wave wave;
    // The sweep between the two runs in a straight line over the layer's length; equal values hold
    // the pitch.
    int32 f0, f1;          // Hz at the start and at the end
    // Start counts from the beginning of the sound. Whatever runs past the recipe's length is cut
    // off, without a fade of its own.
    int32 start, length;   // ms
    Env env;
    // Layers are added, and their gains may total more than 100: 7200 has 55, 45 and 35. Peaks
    // that go too far are clipped after mixing.
    int32 gain;            // percent
    // The depth is in Hz and counts to both sides of the swept pitch, so the same depth bends a
    // low note more than a high one.
    int32 vibHz = 0, vibDepth = 0;
    int32 amHz = 0;
};

// One sound. The number is both the key UnitSoundPcm looks up and the start of the noise seed, so
// renumbering a sound that has a noise layer also changes its samples.
struct Recipe {
    uint32 number;
    uint32 rate;
    // 8 selects 8-bit output; any other value is written as 16-bit.
    uint16 bits;
    int32 length;  // ms
    std::vector<Layer> layers;
};

using W = Wave;
using E = Env;

// clang-format off
const std::vector<Recipe> kRecipes = {
    {7200, 22050, 16, 600, {{W::Tri, 880, 880, 0, 600, E::Pluck, 55}, {W::Tri, 1320, 1320, 120, 480, E::Pluck, 45},
                            {W::Tri, 1760, 1760, 240, 360, E::Pluck, 35}}},
    {7204, 11025, 8, 700, {{W::Noise, 2500, 600, 0, 700, E::Fade, 95}, {W::Noise, 5000, 5000, 0, 120, E::Pluck, 60},
                           {W::Saw, 90, 50, 0, 500, E::Fade, 40}}},
    {7206, 11025, 8, 140, {{W::Square, 660, 990, 0, 70, E::Flat, 40}, {W::Square, 990, 1320, 70, 70, E::Flat, 40}}},
    {7208, 11025, 8, 750, {{W::Saw, 260, 110, 0, 750, E::Fade, 70, 6, 15}, {W::Noise, 1200, 1200, 0, 300, E::Fade, 20}}},
    {7210, 11025, 8, 900, {{W::Noise, 900, 200, 0, 900, E::Fade, 90}, {W::Saw, 120, 60, 0, 600, E::Fade, 45, 0, 0, 18},
                          {W::Noise, 3000, 3000, 250, 300, E::Pluck, 35}}},
    {7212, 11025, 8, 550, {{W::Noise, 400, 3000, 0, 550, E::Swell, 95}, {W::Noise, 5000, 5000, 100, 350, E::Pluck, 25}}},
    {7214, 11025, 8, 500, {{W::Noise, 4000, 800, 0, 450, E::Pluck, 95}, {W::Tri, 500, 900, 150, 80, E::Pluck, 40},
                           {W::Tri, 700, 1200, 260, 70, E::Pluck, 35}}},
    {7216, 22050, 16, 850, {{W::Tri, 700, 240, 0, 850, E::Swell, 60, 5, 20}, {W::Tri, 1050, 360, 0, 850, E::Swell, 30}}},
    {7220, 11025, 8, 700, {{W::Saw, 210, 85, 0, 700, E::Fade, 70, 7, 10}, {W::Noise, 800, 800, 0, 250, E::Fade, 25}}},
    {7222, 11025, 8, 650, {{W::Noise, 5500, 2000, 0, 650, E::Swell, 75}, {W::Saw, 150, 60, 0, 650, E::Fade, 35}}},
    {7228, 11025, 8, 600, {{W::Noise, 5500, 5500, 0, 600, E::Fade, 65, 0, 0, 25}, {W::Tri, 420, 110, 0, 400, E::Fade, 45}}},
    {7230, 11025, 8, 160, {{W::Tri, 190, 90, 0, 160, E::Pluck, 80}, {W::Noise, 3000, 3000, 0, 30, E::Pluck, 40}}},
    {7234, 11025, 8, 600, {{W::Tri, 300, 500, 0, 150, E::Pluck, 60}, {W::Tri, 450, 700, 200, 150, E::Pluck, 55},
                           {W::Tri, 350, 650, 400, 180, E::Pluck, 50}, {W::Noise, 1200, 1200, 0, 600, E::Fade, 20}}},
    {7240, 11025, 8, 220, {{W::Tri, 200, 1400, 0, 180, E::Pluck, 80}, {W::Square, 1400, 1400, 180, 40, E::Pluck, 30}}},
    {7244, 22050, 16, 950, {{W::Tri, 660, 220, 0, 950, E::Fade, 45}, {W::Tri, 880, 330, 0, 950, E::Fade, 40},
                            {W::Tri, 1320, 440, 0, 950, E::Fade, 20, 4, 10}}},
    {7246, 11025, 8, 550, {{W::Square, 60, 55, 0, 550, E::Swell, 50, 0, 0, 8}, {W::Noise, 4500, 4500, 0, 550, E::Swell, 55, 0, 0, 20}}},
    {7248, 11025, 8, 420, {{W::Noise, 4500, 4500, 0, 60, E::Pluck, 90}, {W::Noise, 3800, 3800, 150, 60, E::Pluck, 80},
                           {W::Noise, 3000, 3000, 300, 80, E::Pluck, 70}, {W::Tri, 120, 120, 0, 420, E::Fade, 20}}},
    {7250, 22050, 16, 900, {{W::Tri, 523, 523, 0, 225, E::Pluck, 55}, {W::Tri, 659, 659, 225, 225, E::Pluck, 55},
                            {W::Tri, 784, 784, 450, 225, E::Pluck, 55}, {W::Tri, 1047, 1047, 675, 225, E::Pluck, 55}}},
    {7252, 11025, 8, 900, {{W::Saw, 480, 920, 0, 450, E::Flat, 45, 7, 30}, {W::Saw, 920, 380, 450, 450, E::Fade, 45, 7, 30},
                           {W::Tri, 240, 460, 0, 900, E::Swell, 20}}},
    {7254, 11025, 8, 380, {{W::Tri, 1900, 1300, 0, 120, E::Pluck, 70}, {W::Tri, 1700, 1000, 170, 200, E::Fade, 65}}},
    {7256, 11025, 8, 180, {{W::Tri, 130, 55, 0, 180, E::Pluck, 95}, {W::Noise, 900, 900, 0, 60, E::Pluck, 50}}},
    {7258, 11025, 8, 200, {{W::Noise, 5500, 2500, 0, 200, E::Pluck, 90}, {W::Saw, 900, 350, 0, 120, E::Pluck, 40}}},
    {7260, 11025, 8, 380, {{W::Tri, 520, 520, 0, 380, E::Pluck, 55}, {W::Tri, 787, 787, 0, 300, E::Pluck, 45},
                           {W::Tri, 1243, 1243, 0, 200, E::Pluck, 35}, {W::Noise, 5000, 5000, 0, 25, E::Pluck, 50}}},
    {7262, 11025, 8, 220, {{W::Noise, 5000, 5000, 0, 25, E::Pluck, 80}, {W::Tri, 260, 520, 20, 200, E::Fade, 60}}},
    {7264, 11025, 8, 800, {{W::Noise, 1500, 5500, 0, 800, E::Swell, 75}, {W::Saw, 200, 50, 0, 800, E::Fade, 45}}},
    {7266, 11025, 8, 260, {{W::Noise, 700, 2600, 0, 260, E::Swell, 95}}},
    {7270, 11025, 8, 420, {{W::Noise, 600, 2400, 0, 250, E::Swell, 85}, {W::Tri, 110, 60, 250, 170, E::Pluck, 80}}},
    {7272, 11025, 8, 380, {{W::Tri, 330, 330, 0, 300, E::Pluck, 80, 12, 8}, {W::Tri, 1300, 800, 60, 320, E::Fade, 30}}},
    {7274, 11025, 8, 450, {{W::Noise, 1500, 1500, 0, 330, E::Flat, 75, 0, 0, 14}, {W::Tri, 900, 1400, 330, 120, E::Fade, 45}}},
    {7286, 22050, 16, 520, {{W::Tri, 1568, 1568, 0, 160, E::Pluck, 45}, {W::Tri, 2093, 2093, 110, 170, E::Pluck, 40},
                            {W::Tri, 2637, 2637, 230, 170, E::Pluck, 35}, {W::Tri, 3136, 3136, 350, 170, E::Pluck, 30}}},
    {7294, 11025, 8, 800, {{W::Saw, 140, 70, 0, 800, E::Fade, 70, 0, 0, 28}, {W::Noise, 700, 700, 0, 800, E::Fade, 25, 0, 0, 11}}},
    {7296, 11025, 8, 850, {{W::Noise, 500, 500, 0, 850, E::Fade, 95}, {W::Noise, 3000, 3000, 0, 100, E::Pluck, 60},
                           {W::Noise, 2500, 2500, 300, 120, E::Pluck, 50}, {W::Tri, 70, 40, 0, 850, E::Fade, 40}}},
    {7298, 11025, 8, 620, {{W::Saw, 1250, 480, 0, 620, E::Fade, 65, 9, 60}, {W::Noise, 4000, 4000, 0, 200, E::Fade, 25}}},
    {7300, 11025, 8, 650, {{W::Tri, 420, 150, 0, 650, E::Fade, 75, 5, 8}, {W::Noise, 1000, 1000, 0, 200, E::Fade, 15}}},
    {7302, 11025, 8, 480, {{W::Square, 950, 320, 0, 480, E::Fade, 45, 11, 50}}},
    {7304, 11025, 8, 260, {{W::Tri, 650, 180, 0, 200, E::Pluck, 75}, {W::Tri, 400, 700, 180, 80, E::Pluck, 30}}},
    {7306, 11025, 8, 1000, {{W::Noise, 2500, 300, 0, 1000, E::Fade, 95}, {W::Tri, 80, 35, 0, 1000, E::Fade, 55},
                            {W::Noise, 5500, 5500, 0, 80, E::Pluck, 60}}},
    {7308, 11025, 8, 520, {{W::Noise, 500, 3500, 0, 520, E::Swell, 80}, {W::Noise, 5000, 5000, 0, 520, E::Fade, 25, 0, 0, 30}}},
    {7310, 11025, 8, 700, {{W::Tri, 420, 150, 0, 700, E::Fade, 60, 5, 8}, {W::Tri, 630, 225, 0, 700, E::Fade, 40, 5, 8}}},
    {7312, 11025, 8, 950, {{W::Saw, 95, 55, 0, 950, E::Fade, 70, 2, 12, 9}, {W::Noise, 1800, 1800, 600, 350, E::Pluck, 40}}},
    {7314, 11025, 8, 150, {{W::Noise, 5000, 5000, 0, 20, E::Pluck, 85}, {W::Tri, 720, 300, 0, 150, E::Pluck, 60}}},
    {7316, 11025, 8, 450, {{W::Tri, 62, 34, 0, 450, E::Pluck, 95}, {W::Noise, 400, 400, 0, 200, E::Pluck, 60}}},
    {7318, 11025, 8, 180, {{W::Noise, 3500, 1200, 0, 180, E::Pluck, 85}, {W::Tri, 520, 250, 0, 120, E::Pluck, 45}}},
    {7320, 11025, 8, 650, {{W::Noise, 3000, 400, 0, 650, E::Fade, 95}, {W::Tri, 90, 40, 0, 500, E::Pluck, 60}}},
    {7324, 22050, 16, 1000, {{W::Tri, 220, 660, 0, 1000, E::Swell, 55, 0, 0, 6}, {W::Tri, 330, 990, 0, 1000, E::Swell, 30}}},
};
// clang-format on

uint32 Frames(const Recipe& r) { return uint32(uint64_t(r.rate) * uint32(r.length) / 1000); }

// Envelope of sample t of n: 0 .. 1024, with a 3 ms rise against clicks.
int32 Envelope(Env e, uint32 t, uint32 n, uint32 rise) {
    // Expects t < n, which the loop in Synthesise ensures; a layer of no samples never gets here,
    // so the divisions by n are sound. 64 bits are needed because Pluck multiplies 1024 by the
    // square of a sample count.
    int64_t v = 1024;
    switch (e) {
        case Env::Fade: v = int64_t(1024) * (n - t) / n; break;
        case Env::Pluck: v = int64_t(1024) * (n - t) * (n - t) / (int64_t(n) * n); break;
        // Climbs to 1024 at the middle and falls back at the same rate, so a swelling layer needs
        // no further care at its end.
        case Env::Swell: v = t < n / 2 ? int64_t(2048) * t / n : int64_t(2048) * (n - t) / n; break;
        // Holds full loudness up to the last tenth, then falls in a line: of 1000 samples, number
        // 950 gets 512. Without this fall the layer would stop with a click.
        case Env::Flat: v = t > n - n / 10 ? int64_t(1024) * (n - t) * 10 / n : 1024; break;
    }
    // Multiplies whatever the shape gave, so each layer starts from 0. With a rise of 0 the test
    // cannot hold, and nothing is divided by it.
    if (t < rise) v = v * t / rise;
    return int32(v);
}

// Builds the layers one after another into a 32-bit sum and narrows it to the sample size at the
// end. It draws on nothing but the recipe, so repeated calls give the same bytes.
std::vector<uint8> Synthesise(const Recipe& r) {
    // The same function gives the length listed by UnitSounds, so the list and the samples agree.
    const uint32 frames = Frames(r);
    std::vector<int32> mix(frames, 0);
    uint32 seed = r.number;
    for (const Layer& l : r.layers) {
        // At 22050 Hz a start of 120 ms is sample 2646; with the 10584 samples of 480 ms the layer
        // ends at 13230, exactly the length of a 600 ms sound.
        const uint32 start = uint32(uint64_t(r.rate) * uint32(l.start) / 1000);
        const uint32 n = uint32(uint64_t(r.rate) * uint32(l.length) / 1000);
        const uint32 rise = r.rate * 3 / 1000;
        uint32 phase = 0, vib = 0, am = 0;
        // Every layer moves the seed on, tones included, so two noise layers of one sound differ.
        // Adding or removing a layer changes the noise of those after it: the second layer of 7256
        // is seeded with 7256 + 2 * 7919 = 23094.
        Lcg rng{seed += 7919};
        int32 low = 0;
        for (uint32 t = 0; t < n && start + t < frames; ++t) {
            // The signed 64-bit product lets a sweep fall as well as rise: from 260 to 110 Hz the
            // middle is 185. The end pitch is approached but not quite reached, as t stays below
            // n.
            int32 hz = l.f0 + int32(int64_t(l.f1 - l.f0) * t / n);
            if (l.vibHz) {
                vib += PhaseStep(uint32(l.vibHz), r.rate);
                hz += int32(int64_t(l.vibDepth) * Triangle(vib) / 32767);
            }
            // Vibrato can pull a low pitch to zero or under, and a negative value would turn into
            // a huge one in the unsigned casts below.
            hz = std::max<int32>(hz, 1);
            int32 v = 0;
            switch (l.wave) {
                case Wave::Tri:
                    // The phase is added up sample by sample, not worked out from t, so the wave
                    // runs on without a jump while the pitch changes. It wraps by itself, the full
                    // 32-bit range being one cycle.
                    phase += PhaseStep(uint32(hz), r.rate);
                    v = Triangle(phase);
                    break;
                case Wave::Square:
                    phase += PhaseStep(uint32(hz), r.rate);
                    // The top bit tells the halves of the cycle apart. A square is louder than a
                    // triangle or saw of equal peak, so its peak is held to about two thirds.
                    v = phase >> 31 ? 22000 : -22000;
                    break;
                case Wave::Saw:
                    phase += PhaseStep(uint32(hz), r.rate);
                    v = int32(phase >> 16) - 32768;
                    break;
                case Wave::Noise: {
                    // The pitch sets the brightness: a one-pole low-pass.
                    const int32 k = std::clamp<int32>(int32(int64_t(hz) * 32 / r.rate), 1, 16);
                    low += (rng.Next() - low) * k / 16;
                    // A strong filter leaves little signal, so the loss is made up: 4.75 times at
                    // k = 1, down to no change at k = 16. The unboosted value stays in low for the
                    // next sample.
                    v = std::clamp<int32>(low * (20 - k) / 4, -32767, 32767);
                    break;
                }
            }
            if (l.amHz) {
                am += PhaseStep(uint32(l.amHz), r.rate);
                // Scales by a factor centred on one half, so tremolo also makes a layer quieter on
                // average than the same gain without it.
                v = int32(int64_t(v) * (32767 + Triangle(am)) / 65534);
            }
            // Gain first, then envelope: a value of 16384 at gain 50 and envelope 512 adds 4096.
            // The loop condition keeps start + t inside mix.
            mix[start + t] += int32(int64_t(v) * l.gain / 100 * Envelope(l.env, t, n, rise) / 1024);
        }
    }
    std::vector<uint8> out;
    for (int32 v : mix) {
        // Clipping waits until all layers are in, so that opposite peaks can cancel first. Both
        // sample sizes are handed the same 16-bit range.
        v = std::clamp<int32>(v, -32767, 32767);
        if (r.bits == 8)
            Put8(out, v);
        else
            Put16(out, v);
    }
    return out;
}

}  // namespace

// The list is built on the first call, in table order, and then kept. That call must come after
// kRecipes has been set up, so not from the start-up code of a global in another source file, or
// an empty list could be kept for good.
const std::vector<SampleSound>& UnitSounds() {
    static const std::vector<SampleSound> sounds = [] {
        std::vector<SampleSound> v;
        for (const Recipe& r : kRecipes) v.push_back({r.number, r.rate, 1, r.bits, Frames(r), false});
        return v;
    }();
    return sounds;
}

// Looks at the number alone and makes the samples afresh on each call. If two recipes shared a
// number, the first would be used for both; an unknown number gives an empty result.
std::vector<uint8> UnitSoundPcm(const SampleSound& s) {
    for (const Recipe& r : kRecipes)
        if (r.number == s.number) return Synthesise(r);
    return {};
}

}  // namespace mkdata
