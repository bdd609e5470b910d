#include "SOUNDMGR.HPP"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "BYTES.HPP"

namespace {

constexpr size_t kWaveMinBytes = 44;
constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kFmtBytesUsed = 16;

bool IdIs(const uint8* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

}  // namespace

const char* WaveStatusText(WaveStatus s) {
    switch (s) {
    case WaveStatus::Ok: return "ok";
    case WaveStatus::NotWave: return "not a RIFF WAVE file";
    case WaveStatus::NoData: return "no data chunk";
    case WaveStatus::EmptyData: return "empty data chunk";
    case WaveStatus::BadBits: return "bits per sample not 8 or 16";
    case WaveStatus::BadRate: return "bad sample rate";
    case WaveStatus::NoFrames: return "no whole frame";
    }
    return "?";
}

WaveStatus WaveFind(const uint8* data, size_t size, WaveData* out) {
    if (out) *out = WaveData{};
    if (!data || size < kWaveMinBytes) return WaveStatus::NotWave;
    if (!IdIs(data, "RIFF") || !IdIs(data + 8, "WAVE")) return WaveStatus::NotWave;

    WaveFormat format;
    ByteReader in(data, size);
    in.seek(12);
    // A chunk is looked at while its header fits inside the data.
    while (in.ok() && in.remaining() >= kChunkHeaderBytes) {
        const uint8* id = in.view(4);
        const uint32 declared = in.u32();
        const size_t start = in.pos();
        // A chunk that runs past the end is cut there.
        const size_t avail = declared < in.remaining() ? size_t(declared) : in.remaining();

        if (IdIs(id, "fmt ") && avail >= kFmtBytesUsed) {
            ByteReader fmt(data + start, avail);
            fmt.skip(2);  // format tag
            format.channels = fmt.u16();
            format.rate = fmt.u32();
            fmt.skip(6);  // bytes a second, block align
            format.bits = fmt.u16();
        } else if (IdIs(id, "data")) {
            if (avail == 0) return WaveStatus::EmptyData;
            if (format.bits != 8 && format.bits != 16) return WaveStatus::BadBits;
            if (format.rate == 0 || format.rate > uint32(INT32_MAX)) return WaveStatus::BadRate;
            const size_t frameBytes = size_t(format.channels ? format.channels : 1) * (format.bits / 8);
            if (avail < frameBytes) return WaveStatus::NoFrames;
            if (out) {
                out->format = format;
                out->samples = data + start;
                out->bytes = avail;
            }
            return WaveStatus::Ok;
        }
        // The next chunk starts after the data, rounded up to even; a chunk
        // that reaches past the end ends the walk.
        const uint64_t next = uint64_t(start) + declared + (declared & 1u);
        if (next >= size) break;
        in.seek(size_t(next));
    }
    return WaveStatus::NoData;
}

int16* WaveToMono16(const WaveData& wave, int* frames) {
    if (frames) *frames = 0;
    if (!wave.samples) return nullptr;
    const size_t bytesPerSample = wave.format.bits == 16 ? 2 : 1;
    if (wave.format.bits != 8 && wave.format.bits != 16) return nullptr;
    // Every frame holds one sample per channel; the first one is played.
    const size_t step = wave.format.channels ? wave.format.channels : 1;
    const size_t frameBytes = step * bytesPerSample;
    const size_t count = wave.bytes / frameBytes;
    if (count == 0 || count > size_t(INT_MAX)) return nullptr;

    auto* pcm = static_cast<int16*>(std::malloc(count * sizeof(int16)));
    if (!pcm) return nullptr;
    ByteReader in(wave.samples, count * frameBytes);
    for (size_t i = 0; i < count; ++i) {
        in.seek(i * frameBytes);
        pcm[i] = bytesPerSample == 1 ? int16((int(in.u8()) - 128) * 256) : in.i16();
    }
    if (!in.ok()) {
        std::free(pcm);
        return nullptr;
    }
    if (frames) *frames = int(count);
    return pcm;
}
