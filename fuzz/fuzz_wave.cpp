// Fuzzes the RIFF WAVE reader with arbitrary bytes: it must never read outside
// them, and whatever it accepts must convert into a buffer of whole frames
// that lie inside the data chunk it found.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "SOUNDMGR.HPP"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so any read past the end is seen.
    std::vector<uint8> file(data, data + size);
    WaveData wave;
    const WaveStatus status = WaveFind(file.data(), file.size(), &wave);
    if (status != WaveStatus::Ok) {
        if (wave.samples || wave.bytes) abort();
        return 0;
    }
    const uint8* begin = file.data();
    if (wave.samples < begin || wave.samples + wave.bytes > begin + file.size() || wave.bytes == 0)
        abort();
    if (wave.format.bits != 8 && wave.format.bits != 16) abort();

    int frames = -1;
    int16* pcm = WaveToMono16(wave, &frames);
    const size_t frameBytes =
        size_t(wave.format.channels ? wave.format.channels : 1) * (wave.format.bits / 8);
    if (size_t(frames) != wave.bytes / frameBytes) abort();
    if (pcm && frames > 0) {
        // The first sample is the data chunk's first one.
        const int16 first = wave.format.bits == 8
                                ? int16((int(wave.samples[0]) - 128) * 256)
                                : int16(wave.samples[0] | (wave.samples[1] << 8));
        if (pcm[0] != first) abort();
    }
    std::free(pcm);
    return 0;
}
