// TClock: ticks of 1/20 second from the platform's monotonic clock.
#include "TCLOCK.HPP"

#include "os_linux.hpp"

uint32 TClock::PlatformTicks() {
    uint32 t[2] = {0, 0};
    if (OsClockGetTime(0, t) != 0) return 0;
    return t[0] * 20u + t[1] / 50000000u;
}

uint32 TClock::MsToNextTick() {
    uint32 t[2] = {0, 0};
    if (OsClockGetTime(0, t) != 0) return 1;
    const uint32 left = 50000000u - t[1] % 50000000u;
    return (left + 999999u) / 1000000u;
}

TClock::TClock() : pause_(0), startOffset_(PlatformTicks()), ticks_(0) { CID_ = CID_TMOVABLE; }

TClock::~TClock() = default;

uint32 TClock::Update() {
    if (pause_ <= 0) ticks_ = PlatformTicks() - startOffset_;
    return ticks_;
}

void TClock::Resume() {
    if (pause_ == 0) return;
    if (pause_ >= 2) {
        --pause_;
        return;
    }
    pause_ = 0;
    startOffset_ = PlatformTicks() - ticks_;
}

void TClock::ResumeAll() {
    if (pause_ <= 0) return;
    pause_ = 0;
    startOffset_ = PlatformTicks() - ticks_;
}

void TClock::SetTicks(uint32 t) {
    ticks_ = t;
    startOffset_ = PlatformTicks() - t;
}

VRH_SAVABLE_CLASS(TClock);
