// Spoken texts: the sound (type 4) of text entry e of table t is number
// t x 10000 + e. Their numbers lie above 65535, so they are loose files; the
// sound type is headerless, so each file is a plain RIFF WAVE file.
//
// Until recorded voices exist each spoken text is a short synthesised chime
// (8-bit mono PCM at 22050 Hz).
#include "BYTES.HPP"
#include "mkdata.hpp"

namespace mkdata {

namespace {

constexpr uint32 kRate = 22050;

// A tone of the given pitch that fades out, in integer arithmetic (a
// triangle wave under a linear envelope).
std::vector<uint8> Chime(uint32 hz, uint32 samples) {
    std::vector<uint8> pcm(samples);
    const uint32 period = kRate / hz;
    for (uint32 i = 0; i < samples; ++i) {
        const uint32 phase = i % period;
        const int32 tri = int32(phase < period / 2 ? phase : period - phase) * 4 * 100 /
                              int32(period) - 100;  // -100 .. 100
        const int32 env = int32(samples - i) * 100 / int32(samples);
        pcm[i] = uint8(128 + tri * env / 100);
    }
    return pcm;
}

std::vector<uint8> Wave(const std::vector<uint8>& pcm) {
    ByteWriter w;
    w.bytes("RIFF", 4);
    w.u32(uint32(36 + pcm.size()));
    w.bytes("WAVE", 4);
    w.bytes("fmt ", 4);
    w.u32(16);
    w.u16(1);  // PCM
    w.u16(1);  // mono
    w.u32(kRate);
    w.u32(kRate);  // bytes a second
    w.u16(1);      // block align
    w.u16(8);      // bits a sample
    w.bytes("data", 4);
    w.u32(uint32(pcm.size()));
    w.bytes(pcm.data(), pcm.size());
    if (pcm.size() & 1) w.u8(0x80);  // chunks are padded to even lengths
    return std::move(w.data());
}

void AddSpoken(DataSet& set, uint32 table, uint32 entry, uint32 hz) { AddSpokenChime(set, table, entry, hz); }

}  // namespace

void AddSpokenChime(DataSet& set, uint32 table, uint32 entry, uint32 hz) {
    Res r;
    r.type = RT_SOUND;
    r.number = table * 10000 + entry;
    r.data = Wave(Chime(hz, kRate / 4));
    r.place = Place::Headerless;
    set.Add(r);
}

void AddSpeech(DataSet& set) {
    AddSpoken(set, 1100, 107, 440);  // "Not enough mana."
    AddSpoken(set, 1100, 140, 660);  // "Your stronghold is under attack!"
    // The rooms before a battle: the map's prompts, the story lines' and the
    // regions' names, the heroes' names, the hero choice's heading and the
    // new legend's introduction.
    for (uint32 e = 1; e <= 3; ++e) AddSpoken(set, 1000, e, 500 + 40 * e);
    for (uint32 e = 1; e <= 5; ++e) AddSpoken(set, 1020, e, 520 + 30 * e);
    for (uint32 e = 1; e <= 10; ++e) AddSpoken(set, 1030, e, 300 + 25 * e);
    for (uint32 e = 1; e <= 15; ++e) AddSpoken(set, 1040, e, 600 + 20 * e);
    AddSpoken(set, 1710, 11, 470);
    AddSpoken(set, 1610, 20, 390);
}

void AddMessageSpeech(DataSet& set) {
    // A message of the battle's line is spoken as its parts, each a text of
    // these tables (the messages, the unit types' names, the items' and the
    // terrain kinds'); a message with a part that has no sound is not spoken.
    for (const uint32 table : {1100u, 1120u, 1130u, 1140u}) {
        uint32 hz = 350;
        for (const uint32 entry : set.TextIds(table)) {
            hz = hz >= 900 ? 350 : hz + 15;
            if (!set.Holds(RT_SOUND, table * 10000 + entry)) AddSpokenChime(set, table, entry, hz);
        }
    }
}

}  // namespace mkdata
