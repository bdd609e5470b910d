#include "audio_linux.hpp"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "os_linux.hpp"

namespace {

struct AudioVoice {
    void* owner;     // the sound object that started the voice; null when never used
    int16* samples;  // owned by the voice, taken with malloc
    int count;
    int64_t position;  // sample index x 65536
    int64_t step;      // at least 1
    int volume;        // 1..128
    int leftGain;      // 1..256
    int rightGain;     // 0..255
    int loops;         // < 0 endless, 0 or 1 once, n >= 2 n times
    bool active;
    bool finished;  // ended by itself and not yet reported
};

struct AudioStream {
    SDL_AudioStream* stream;  // null: none
    int channels;             // of the source, 1 or 2
    int volume;               // 0..0xFFFF
    int pan;                  // 0..0xFFFF, 0x8000 the centre
};

constexpr int CHUNK_FRAMES = 512;
constexpr int DEFAULT_STREAM_VOLUME = 0xFFFF;
constexpr int DEFAULT_STREAM_PAN = 0x8000;

SDL_AudioDeviceID gDevice = 0;
// The process that opened the device: the only one with its audio thread.
pid_t gDeviceOwner = 0;
int gDeviceRate = AUDIO_WANT_RATE;
int gDeviceFrames = AUDIO_WANT_FRAMES;
bool gOpen = false;

AudioVoice gVoices[AUDIO_VOICES];
AudioStream gStreams[AUDIO_STREAMS] = {
    {nullptr, 1, DEFAULT_STREAM_VOLUME, DEFAULT_STREAM_PAN},
    {nullptr, 1, DEFAULT_STREAM_VOLUME, DEFAULT_STREAM_PAN},
    {nullptr, 1, DEFAULT_STREAM_VOLUME, DEFAULT_STREAM_PAN},
    {nullptr, 1, DEFAULT_STREAM_VOLUME, DEFAULT_STREAM_PAN},
    {nullptr, 1, DEFAULT_STREAM_VOLUME, DEFAULT_STREAM_PAN},
    {nullptr, 1, DEFAULT_STREAM_VOLUME, DEFAULT_STREAM_PAN},
    {nullptr, 1, DEFAULT_STREAM_VOLUME, DEFAULT_STREAM_PAN},
};
bool gStreamMute = false;
// The sample voices' master volume, 0..127.
int gSampleMaster = 127;

// The device is open in this process. A forked copy of the process (a
// test's check of a fatal error) inherits the device's lock as it stood,
// held or not, but not the audio thread that would give it back: there
// nothing mixes, and nothing is to be locked.
bool DeviceOfThisProcess() { return gDevice && gDeviceOwner == getpid(); }

// Holds the audio-device lock while the device is open, so the mixer only
// ever sees whole updates. With no device, or in a forked copy, there is no
// audio thread.
class DeviceLock {
public:
    DeviceLock() : id_(DeviceOfThisProcess() ? gDevice : 0) {
        if (id_) SDL_LockAudioDevice(id_);
    }
    ~DeviceLock() {
        if (id_) SDL_UnlockAudioDevice(id_);
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    SDL_AudioDeviceID id_;
};

void ResetVoices() {
    for (AudioVoice& v : gVoices) {
        std::free(v.samples);
        v = AudioVoice{};
    }
}

void ResetStreams() {
    for (AudioStream& s : gStreams) {
        if (s.stream) SDL_FreeAudioStream(s.stream);
        s = AudioStream{nullptr, 1, DEFAULT_STREAM_VOLUME, DEFAULT_STREAM_PAN};
    }
    gStreamMute = false;
}

int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool ValidTrack(int track) { return track >= 0 && track < AUDIO_STREAMS; }

// Adds one voice into the chunk's accumulators (left, right interleaved).
void MixVoice(AudioVoice& v, int32* acc, int frames) {
    const int64_t end = int64_t(v.count) << 16;
    // At most 128 x 256 x 127: well inside 32 bits; 127 leaves the voice's
    // own levels exact.
    const int32 lmul = v.volume * v.leftGain * gSampleMaster / 127;
    const int32 rmul = v.volume * v.rightGain * gSampleMaster / 127;
    for (int f = 0; f < frames; ++f) {
        if (v.position >= end) {
            if (v.loops >= 0) {
                --v.loops;
                if (v.loops <= 0) {
                    v.active = false;
                    v.finished = true;
                    return;
                }
            }
            v.position = 0;
        }
        const int32 s = v.samples[v.position >> 16];
        acc[2 * f] += (s * lmul) >> 15;
        acc[2 * f + 1] += (s * rmul) >> 15;
        v.position += v.step;
    }
}

// Drains up to one chunk of converted audio from a stream into the accumulators.
void MixStream(const AudioStream& st, int32* acc, int frames) {
    int avail = SDL_AudioStreamAvailable(st.stream);
    if (avail <= 0) return;
    int want = frames * 4;
    if (avail < want) want = avail & ~3;
    if (want == 0) return;
    int16 work[CHUNK_FRAMES * 2];
    int got = SDL_AudioStreamGet(st.stream, work, want);
    if (got <= 0) return;

    const int64_t factor = gStreamMute ? 0 : int64_t(st.volume) * 256 / 65535;
    int64_t left, right;
    if (st.channels != 2) {
        right = st.pan >> 8;
        left = 256 - right;
    } else if (st.pan > 0x8000) {
        left = (int64_t(0xFFFF - st.pan) << 8) / 0x7FFF;
        right = 256;
    } else {
        left = 256;
        right = st.pan / 128;
    }
    const int64_t lmul = factor * left;
    const int64_t rmul = factor * right;
    const int n = got / 4;
    for (int f = 0; f < n; ++f) {
        acc[2 * f] += int32((work[2 * f] * lmul) >> 16);
        acc[2 * f + 1] += int32((work[2 * f + 1] * rmul) >> 16);
    }
}

// Process exit: free what the voices and streams still hold. The device may
// still be running, so the lock keeps the mixer off the buffers meanwhile.
struct AudioRelease {
    ~AudioRelease() {
        // A forked copy leaves the buffers to the process's end.
        if (gDevice && !DeviceOfThisProcess()) return;
        DeviceLock lock;
        ResetVoices();
        ResetStreams();
    }
} gAudioRelease;

}  // namespace

int AudioOpen() {
    if (gOpen) return 1;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        OsLogSdlError("audio: SDL init failed");
        return 0;
    }
    SDL_AudioSpec want{};
    want.freq = AUDIO_WANT_RATE;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = AUDIO_WANT_FRAMES;
    want.callback = AudioMix;
    want.userdata = nullptr;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        OsLogSdlError("audio: SDL_OpenAudioDevice failed");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    // The device is still paused: no callback runs yet.
    ResetVoices();
    gDevice = id;
    gDeviceOwner = getpid();
    gDeviceRate = have.freq > 0 ? have.freq : AUDIO_WANT_RATE;
    gDeviceFrames = have.samples > 0 ? have.samples : AUDIO_WANT_FRAMES;
    gOpen = true;
    SDL_PauseAudioDevice(id, 0);
    return 1;
}

void AudioClose() {
    bool wasOpen = gOpen;
    if (DeviceOfThisProcess()) {
        SDL_PauseAudioDevice(gDevice, 1);
        SDL_CloseAudioDevice(gDevice);
    }
    gDevice = 0;
    ResetVoices();
    ResetStreams();
    gSampleMaster = 127;
    gOpen = false;
    gDeviceRate = AUDIO_WANT_RATE;
    gDeviceFrames = AUDIO_WANT_FRAMES;
    // Only the subsystem start that AudioOpen made is undone.
    if (wasOpen) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioPlaySample(void* owner, int16* samples, int count, int rate, int volume, int pan,
                     int loops) {
    if (!gOpen) {
        std::free(samples);
        return;
    }
    if (!samples) return;
    if (count <= 0 || rate < 1) {
        std::free(samples);
        return;
    }
    volume = ClampInt(volume, 0, 127);
    pan = ClampInt(pan, 0, 0xFFFF);

    DeviceLock lock;
    AudioVoice* voice = nullptr;
    for (AudioVoice& v : gVoices)
        if (v.owner == owner) {
            voice = &v;
            break;
        }
    if (!voice)
        for (AudioVoice& v : gVoices)
            if (!v.active && !v.samples) {
                voice = &v;
                break;
            }
    if (!voice)
        for (AudioVoice& v : gVoices)
            if (!v.active) {
                voice = &v;
                break;
            }
    if (!voice) {
        OsLog("audio: no free voice for sample");
        std::free(samples);
        return;
    }
    voice->owner = owner;
    if (voice->samples != samples) std::free(voice->samples);
    voice->samples = samples;
    voice->count = count;
    voice->position = 0;
    voice->active = true;
    voice->finished = false;
    int64_t step = (int64_t(rate) << 16) / gDeviceRate;
    voice->step = step < 1 ? 1 : step;
    voice->volume = volume + 1;
    voice->rightGain = pan >> 8;
    voice->leftGain = 256 - voice->rightGain;
    voice->loops = loops;
}

void AudioSetSampleVolumePan(void* owner, int volume, int pan) {
    if (!gOpen) return;
    volume = ClampInt(volume, 0, 127);
    pan = ClampInt(pan, 0, 0xFFFF);
    DeviceLock lock;
    for (AudioVoice& v : gVoices)
        if (v.active && v.owner == owner) {
            v.volume = volume + 1;
            v.rightGain = pan >> 8;
            v.leftGain = 256 - v.rightGain;
            return;
        }
}

void AudioSetSampleMasterVolume(int volume) {
    volume = ClampInt(volume, 0, 127);
    DeviceLock lock;
    gSampleMaster = volume;
}

int AudioSampleMasterVolume() {
    DeviceLock lock;
    return gSampleMaster;
}

void AudioStopSample(void* owner) {
    if (!gOpen) return;
    DeviceLock lock;
    for (AudioVoice& v : gVoices)
        if (v.active && v.owner == owner) {
            v.active = false;
            v.finished = false;
            return;
        }
}

int AudioIsPlaying(void* owner) {
    if (!gOpen) return 0;
    DeviceLock lock;
    for (const AudioVoice& v : gVoices)
        if (v.active && v.owner == owner) return 1;
    return 0;
}

void* AudioPollFinished() {
    if (!gOpen) return nullptr;
    DeviceLock lock;
    for (AudioVoice& v : gVoices)
        if (v.finished) {
            v.active = false;
            v.finished = false;
            return v.owner;
        }
    return nullptr;
}

void AudioMix(void* /*userdata*/, uint8* out, int len) {
    if (!out || len <= 3) return;
    int frames = len / 4;
    int32 acc[CHUNK_FRAMES * 2];
    while (frames > 0) {
        const int n = frames < CHUNK_FRAMES ? frames : CHUNK_FRAMES;
        std::memset(acc, 0, sizeof(int32) * 2 * n);
        for (AudioVoice& v : gVoices)
            if (v.active && v.samples) MixVoice(v, acc, n);
        for (const AudioStream& st : gStreams)
            if (st.stream) MixStream(st, acc, n);
        for (int i = 0; i < 2 * n; ++i) {
            const int32 a = acc[i];
            const int16 s = int16(a < -32768 ? -32768 : (a > 32767 ? 32767 : a));
            // Little-endian, whatever the alignment of SDL's buffer.
            out[2 * i] = uint8(uint16(s) & 0xFF);
            out[2 * i + 1] = uint8(uint16(s) >> 8);
        }
        out += 4 * n;
        frames -= n;
    }
}

void AudioOpenStream(int track, int rate, int channels, int bits) {
    if (rate <= 0 || !ValidTrack(track) || (channels != 1 && channels != 2) || rate < 1000 ||
        rate > 192000 || (bits != 8 && bits != 16) || !gOpen)
        return;
    DeviceLock lock;
    AudioStream& st = gStreams[track];
    if (st.stream) {
        SDL_FreeAudioStream(st.stream);
        st.stream = nullptr;
    }
    st.channels = channels;
    const SDL_AudioFormat fmt = bits == 16 ? AUDIO_S16LSB : AUDIO_U8;
    st.stream = SDL_NewAudioStream(fmt, Uint8(channels), rate, AUDIO_S16LSB, 2, gDeviceRate);
    if (!st.stream) {
        OsLogSdlError("cinematic audio: SDL_NewAudioStream failed");
        return;
    }
    // About two device buffers of silence ahead of the first movie audio.
    const int64_t frames = gDeviceFrames * 2 > 512 ? int64_t(gDeviceFrames) * 2 : 512;
    const int64_t n = frames * rate / gDeviceRate;
    const size_t bytes = size_t((n + 1) * (bits / 8) * channels);
    std::vector<uint8> silence(bytes, bits == 16 ? 0x00 : 0x80);
    SDL_AudioStreamPut(st.stream, silence.data(), int(bytes));
}

void AudioFeedStream(int track, const void* data, int bytes) {
    if (!gOpen || !data || bytes <= 0 || !ValidTrack(track)) return;
    DeviceLock lock;
    AudioStream& st = gStreams[track];
    if (!st.stream) return;
    // Over 4 seconds queued (16-bit stereo): the movie ran ahead; start afresh.
    if (int64_t(SDL_AudioStreamAvailable(st.stream)) > int64_t(gDeviceRate) * 16)
        SDL_AudioStreamClear(st.stream);
    SDL_AudioStreamPut(st.stream, data, bytes);
}

int AudioStreamsQueuedBytes() {
    DeviceLock lock;
    int n = 0;
    for (AudioStream& st : gStreams)
        if (st.stream) n += SDL_AudioStreamAvailable(st.stream);
    return n;
}

void AudioClearStreams() {
    DeviceLock lock;
    for (AudioStream& st : gStreams)
        if (st.stream) SDL_AudioStreamClear(st.stream);
}

void AudioSetStreamVolumePan(int track, int volume, int pan) {
    if (!ValidTrack(track)) return;
    DeviceLock lock;
    gStreams[track].volume = ClampInt(volume, 0, 0xFFFF);
    gStreams[track].pan = ClampInt(pan, 0, 0xFFFF);
}

void AudioSetStreamMute(bool mute) {
    DeviceLock lock;
    gStreamMute = mute;
}

void AudioStopStreams() {
    DeviceLock lock;
    ResetStreams();
}

void AudioStopAll() { AudioStopStreams(); }

int AudioDeviceRate() { return gDeviceRate; }
int AudioDeviceFrames() { return gDeviceFrames; }

void AudioSetDevicePaused(bool paused) {
    if (DeviceOfThisProcess()) SDL_PauseAudioDevice(gDevice, paused ? 1 : 0);
}
