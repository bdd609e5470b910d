// Feeds bytes as a movie file through the movie layer: open, then decode,
// copy and feed every frame and two more (through a ring frame and around
// again), up to a bound, seek, and close. The seeds are small movies of the
// Smacker writer and of the data builder, whole, cut short or spoilt.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "movie_linux.hpp"

namespace {

void NoOpen(int, int, int, int) {}
void NoFeed(int, const void* d, uint32 n) {
    // Touch every byte handed over, so a bad length shows.
    const volatile uint8* p = static_cast<const uint8*>(d);
    for (uint32 i = 0; i < n; ++i) (void)p[i];
}
void NoArgs() {}
void NoVolPan(int, int, int) {}
void NoMute(bool) {}
const MovieAudioSink kSink = {NoOpen, NoFeed, NoArgs, NoVolPan, NoMute, NoArgs, NoArgs};

uint32 gNow = 1;
uint32 Ticks() { return gNow; }
void Delay(uint32 ms) { gNow += ms; }

// The movie file of an input, in a scratch directory of the run that is
// removed when the run ends.
const std::string& Path() {
    static const std::string path = vrhfuzz::EnterScratch("movie") + "/input.smk";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        MovieSetAudioSink(&kSink);
        MovieSetTimeSource(Ticks, Delay);
        MovieSetDecoderReports(false);
        return true;
    }();
    (void)started;

    FILE* f = std::fopen(Path().c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    MovieHandle* h = MovieOpen(Path().c_str(), 0, 0);
    if (!h) return 0;
    static std::vector<uint8> buffer(320 * 400);
    MovieToBuffer(h, 0, 0, 320, 400, buffer.data(), buffer.size());
    // Every frame and two more, within a budget of pixels,
    // so that no one input takes long: a run stays inside its time bound
    // however large the frames a header claims.
    const uint64_t area = std::max<uint64_t>(1, uint64_t(h->width) * h->height);
    const uint64_t budget = uint64_t(32) * 320 * 400;
    const uint32 byBudget = uint32(std::clamp<uint64_t>(budget / area, 1, 32));
    uint32 frames = std::min(h->frameCount + 2, byBudget);
    for (uint32 i = 0; i < frames; ++i) {
        MovieDoFrame(h);
        if (i == 0) MovieSetVolumePan(h, 0xFE000, 40000, 0x8000);
        MovieWait(h);
        MovieNextFrame(h);
    }
    if (h->frameCount > 1 && area <= budget / 2) {
        MovieGotoKeyframe(h, h->frameCount - 1 < 8 ? h->frameCount - 1 : 8);
        MovieSoundOnOff(h, 0);
        MovieDoFrame(h);
    }
    MovieClose(h);
    return 0;
}
