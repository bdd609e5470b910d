#include "TRANDOM.HPP"

int32 TRandom::Next(int32 n) {
    // Schrage: 127773 = (2^31 - 1) div 16807, 2836 = (2^31 - 1) mod 16807. hi
    // and lo share the sign of s, so neither product nor their difference can
    // overflow even for a state that came from a damaged saved game.
    int32 s = int32(state_);
    int32 hi = s / 127773;
    int32 lo = s % 127773;
    s = 16807 * lo - 2836 * hi;
    if (s <= 0) s += 0x7FFFFFFF;
    state_ = uint32(s);
    if (n <= 0) return 0;
    return s % n;
}
