// The engine's random generator: the Park-Miller minimal standard generator,
// state(n+1) = 16807 x state(n) mod (2^31 - 1), computed with Schrage's method
// so that no intermediate leaves 32 signed bits. The game's two generators
// (the synchronised ARandom and the local Random) are TRandom objects inside
// the game globals, which are saved whole; the layout is fixed: a reserved
// word, then the state.
#pragma once

#include "TYPES.HPP"

class TRandom {
public:
    TRandom() = default;

    // The state becomes s when 1 <= s <= 0x7FFFFFFE; any other value is ignored.
    void SetSeed(uint32 s) {
        if (s >= 1 && s <= 0x7FFFFFFEu) state_ = s;
    }
    uint32 GetSeed() const { return state_; }
    // Steps the state once and returns state mod n, in 0 .. n - 1. The state
    // steps even for n <= 0, which gives 0.
    int32 Next(int32 n);

private:
    [[maybe_unused]] uint32 reserved_ = 0;  // kept for the stored layout
    uint32 state_ = 1;
};
static_assert(sizeof(TRandom) == 8, "TRandom is stored inside the saved game globals");
