// Movie scripts: any bytes read as a cinematic's script. Every event the
// reader keeps lies within the kinds' limits, each audio event's track is 0
// to 7, and every subtitle is marked active.
#include <cstdint>
#include <vector>

#include "CINESCR.HPP"
#include "fuzz_support.hpp"

using namespace vrhfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<CineScriptEvents> holder(1);
    static size_t lines = 0;
    CineScriptEvents& e = holder[0];
    CineScript::Read(data, size, e, "fuzz", [] { ++lines; });
    Check(e.paletteCount >= 0 && e.paletteCount <= CINE_PALETTE_EVENTS, "palette events past the limit");
    Check(e.audioCount >= 0 && e.audioCount <= CINE_AUDIO_EVENTS, "audio events past the limit");
    Check(e.subtitleCount >= 0 && e.subtitleCount <= CINE_SUBTITLES, "subtitles past the limit");
    for (int k = 0; k < e.audioCount; ++k) Check(e.audio[k].track <= CINE_TRACKS, "an audio track past 7");
    for (int k = 0; k < e.subtitleCount; ++k) Check(e.subtitles[k].active == 't', "a subtitle not active");
    return 0;
}
