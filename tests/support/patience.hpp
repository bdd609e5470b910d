// How long a test waits, at most, on what it does not drive itself: a child
// process, the audio device's thread, a peer over loopback. The bound is
// generous, so a loaded machine only slows such a test and never fails it;
// it is reached only when what is awaited never comes.
#pragma once

#include <chrono>
#include <thread>

namespace vrhtest {

inline constexpr int kPatienceSeconds = 600;

// Polls done, sleeping a little between, until it holds (true) or the
// seconds have passed (false).
template <class F>
bool WaitPatiently(F done, int seconds = kPatienceSeconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vrhtest
