// Movie scripts: any bytes read as a cinematic's script, against a data set
// that holds a few fonts, texts and cels. Every event the reader keeps lies
// within the kinds' limits, each audio event's track is 0 to 7, and every
// subtitle is marked active and names only what the data holds.
#include <cstdint>
#include <vector>

#include "CINESCR.HPP"
#include "fuzz_support.hpp"

using namespace vrhfuzz;

namespace {

// Fonts 9050 and 9052; texts 1950 1 to 40000 (the sample scripts' subtitles
// lie among them); ANIM 3900 with cels 1 to 3.
class FuzzData : public CineScriptData {
public:
    bool HasFont(int32 font) const override { return font == 9050 || font == 9052; }
    bool HasText(int32 group, int32 entry) const override { return group == 1950 && entry >= 1 && entry <= 40000; }
    bool HasCel(int32 anim, int32 cel) const override { return anim == 3900 && cel >= 1 && cel <= 3; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<CineScriptEvents> holder(1);
    static size_t lines = 0;
    static const FuzzData held;
    CineScriptEvents& e = holder[0];
    CineScript::Read(data, size, e, "fuzz", [] { ++lines; }, &held);
    Check(e.paletteCount >= 0 && e.paletteCount <= CINE_PALETTE_EVENTS, "palette events past the limit");
    Check(e.audioCount >= 0 && e.audioCount <= CINE_AUDIO_EVENTS, "audio events past the limit");
    Check(e.subtitleCount >= 0 && e.subtitleCount <= CINE_SUBTITLES, "subtitles past the limit");
    for (int k = 0; k < e.audioCount; ++k) Check(e.audio[k].track <= CINE_TRACKS, "an audio track past 7");
    for (int k = 0; k < e.subtitleCount; ++k) {
        const CineSubtitle& s = e.subtitles[k];
        Check(s.active == 't', "a subtitle not active");
        Check(held.HasFont(s.font), "a subtitle in a font the data lacks");
        Check(held.HasText(s.group, s.entry), "a subtitle of a text the data lacks");
        Check(held.HasCel(s.anim, s.cel), "a subtitle restored with a cel the data lacks");
    }
    return 0;
}
