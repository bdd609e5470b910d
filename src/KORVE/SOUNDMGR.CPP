#include "SOUNDMGR.HPP"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "APIRES.HPP"
#include "BYTES.HPP"
#include "EVENTMGR.HPP"
#include "RESMGR.HPP"
#include "SCONFIG.HPP"
#include "audio_linux.hpp"
#include "os_linux.hpp"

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

// ---------------------------------------------------------------------------
// The sound manager

SoundMgr* gSoundMgr = nullptr;

SoundMgr::SoundMgr() {
    SetName("SoundMgr");
    deviceOpen_ = 0;
    digiVolume_ = SOUND_VOLUME_MAX;
    midiVolume_ = SOUND_VOLUME_MAX;
    voiceCount_ = 0;
    if (!gSoundMgr) gSoundMgr = this;
    if (gSoundMgr == this) AudioSetSampleMasterVolume(digiVolume_);
}

SoundMgr::~SoundMgr() {
    if (gSoundMgr == this) gSoundMgr = nullptr;
}

int SoundMgr::Init(const char* configName) {
    if (AudioOpen() == 1) {
        deviceOpen_ = 1;
        voiceCount_ = SOUND_VOICES;
    } else {
        deviceOpen_ = 0;
        voiceCount_ = 0;
    }
    ReadVolumes(configName);
    AudioSetSampleMasterVolume(digiVolume_);
    return int(voiceCount_);
}

int32 SoundConfigVolume(const char* value) {
    if (!value || !*value) return -1;
    int32 v = 0;
    for (const char* p = value; *p; ++p) {
        if (*p < '0' || *p > '9' || p - value >= 3) return -1;
        v = v * 10 + (*p - '0');
    }
    return v <= SOUND_VOLUME_MAX ? v : -1;
}

void SoundMgr::ReadVolumes(const char* configName) {
    if (!configName || !*configName || std::strlen(configName) > size_t(CONFIG_NAME_MAX)) return;
    ConfigFile cfg;
    const ConfigRead read = cfg.OpenUntrusted(configName);
    if (read == ConfigRead::Unusable) OsLog("%s cannot be read as settings; the volumes are kept", configName);
    if (read == ConfigRead::Loaded) {
        const struct {
            const char* key;
            uint16* volume;
        } keys[] = {{SOUND_CONFIG_DIGI, &digiVolume_}, {SOUND_CONFIG_MIDI, &midiVolume_}};
        for (const auto& k : keys) {
            char text[CONFIG_TOKEN_MAX + 1];
            cfg.GetString(k.key, text, sizeof text);
            if (!text[0]) continue;
            const int32 v = SoundConfigVolume(text);
            if (v < 0)
                OsLog("%s: %s \"%s\" is not a volume from 0 to 127; kept at %d", configName, k.key, text,
                      int(*k.volume));
            else
                *k.volume = uint16(v);
        }
    }
    cfg.Close();
}

void SoundMgr::Poll() {
    while (void* token = AudioPollFinished()) {
        if (TSound* s = TSound::FromToken(token)) s->VoiceEnded();
    }
}

uint16 SoundMgr::SetDigiVolume(uint16 value) {
    digiVolume_ = (value & 0x8000) ? 0 : value;
    if (gSoundMgr == this) AudioSetSampleMasterVolume(digiVolume_);
    return digiVolume_;
}

uint16 SoundMgr::SetMidiVolume(uint16 value) {
    midiVolume_ = (value & 0x8000) ? 0 : value;
    return midiVolume_;
}

int SoundMgr::Archive(uint16, FILE*) { return 0; }

void SoundMgr::Shutdown() {
    if (gSoundMgr) AudioClose();
}

uint32 MakePan(uint32 left, uint32 right) {
    if (left > 100 || right > 100) APanic("Invalid Pan Value(s)");
    if (right < left) return right * 32768u / left;
    if (right == 0 || left == right) return 0x8000;
    return 0xFFFFu - left * 32768u / right;
}

// ---------------------------------------------------------------------------
// Sound objects

SOS_Base::SOS_Base() {
    SetName("SOS_Base");
    source_ = 0;
    owner_ = 0;
    pauseTick_ = 0;
    pauseCount_ = 0;
    volume_ = SOUND_VOLUME_MAX;
    peak_ = SOUND_VOLUME_MAX;
    tag_ = 0;
    loops_ = 1;
}

void SOS_Base::Pause() {
    ++pauseCount_;
    pauseTick_ = gEventMgr ? gEventMgr->GameClock().GetTicks() : 0;
}

void SOS_Base::Resume() {
    if (pauseCount_ > 0) --pauseCount_;
}

void SOS_Base::SetVolume(uint16 volume, int32, bool raisePeak) {
    volume_ = volume;
    if (raisePeak && volume > peak_) peak_ = volume;
}

int SOS_Base::Reserved(int32, int32, int32) { return 0; }

void SOS_Base::SetTag(int32, int32, int32, uint32 tag) { tag_ = tag; }

TSound::TSound() {
    SetName("TSound");
    endTick_ = 0;
    pan_ = 0x8000;
    for (uint32& q : queue_) q = 0;
    queueLength_ = 0;
}

void* TSound::VoiceToken() const {
    const grip g = OwnGrip();
    return reinterpret_cast<void*>(uintptr_t(uint32(g)) | (uintptr_t(ObjectMgr::Serial(g)) << 16));
}

TSound* TSound::FromToken(void* token) {
    const uintptr_t t = reinterpret_cast<uintptr_t>(token);
    const grip g = grip(t & 0xFFFF);
    if (g <= 0 || g >= GRIPS_MAX) return nullptr;
    TSound* s = AFindObject<TSound>(g);
    if (!s || s->VoiceToken() != token) return nullptr;
    return s;
}

namespace {

uint32 GameTicks() { return gEventMgr ? gEventMgr->GameClock().GetTicks() : 0; }

// The ticks `number` plays with a loop count as Play takes it; kEndless for
// a loop until stopped, 0 for a missing sound.
uint32 PlayTicks(uint32 number, int32 loops) {
    const uint64_t once = ASoundTicks(number);
    if (once == 0) return 0;
    if (loops <= 0) return TSound::kEndless;
    return uint32(std::min<uint64_t>(once * uint64_t(loops), TSound::kEndless - 1));
}

uint32 TicksAfter(uint32 start, uint32 ticks) {
    if (ticks == TSound::kEndless) return TSound::kEndless;
    return uint32(std::min<uint64_t>(uint64_t(start) + ticks, TSound::kEndless - 1));
}

}  // namespace

void TSound::Stop() {
    loops_ = 0;
    AudioStopSample(VoiceToken());
    queueLength_ = 0;
    endTick_ = 0;
}

int TSound::IsPlaying() { return AudioIsPlaying(VoiceToken()); }

bool TSound::Sounding() const { return endTick_ == kEndless || endTick_ > GameTicks(); }

void TSound::Queue(uint32 number) {
    // Loaded now (the device takes it as it is). Heard after the sound
    // before it, which the device plays only while that one sounds. The load
    // (a new place in the resources' order of use) and the account come
    // first, whether or not the queue has room: the device takes a sound off
    // the queue as it begins it, so the room left is the audio thread's
    // doing, and the game's course must not hang on it.
    const uint32 ticks = PlayTicks(number, int16(loops_));
    if (Sounding()) endTick_ = TicksAfter(endTick_, ticks);
    if (queueLength_ >= SOUND_QUEUE) return;
    queue_[queueLength_++] = number;
}

void TSound::ListHostWords(HostWords& words) const {
    SOS_Base::ListHostWords(words);
    // Which queued sounds the device has begun is the audio thread's doing;
    // a save writes the queue empty (a restore starts no sound, and the
    // account in endTick_ keeps the time they take).
    words.Add(queue_, sizeof queue_);
    words.Add(&queueLength_, sizeof queueLength_);
}

namespace {
TSound::PlayHook gPlayHook = nullptr;
}  // namespace

void TSound::SetPlayHookForTest(PlayHook hook) { gPlayHook = hook; }

void TSound::Play(uint32 number, int32 volume, int32 pan, grip owner, int32 loops) {
    if (gPlayHook) gPlayHook(*this, number, volume, pan, loops);
    if (!gSoundMgr) return;
    loops_ = uint16(loops);
    source_ = 0;
    volume_ = peak_ = uint16(std::clamp<int32>(volume, 0, SOUND_VOLUME_MAX));
    pan_ = uint32(pan);
    owner_ = uint32(owner);
    endTick_ = TicksAfter(GameTicks(), PlayTicks(number, loops));
    StartVoice(number, loops);
}

namespace {
// Set while the device's end of a sound starts the next one of its queue.
bool gQueueMovesOn = false;
}  // namespace

void TSound::StartVoice(uint32 number, int32 loops) {
    // A queued sound is taken as it is when the device reaches it, without a
    // load or a new place in the resources' order of use (both saved): it
    // was loaded when it was queued, and a purged one stays silent.
    const grip g = !gQueueMovesOn ? ALoad(RES_TYPE_SOUND, int32(number), true)
                   : gResMgr      ? gResMgr->Find(RES_TYPE_SOUND, int32(number), false)
                                  : 0;
    if (!g) return;  // a missing sound plays nothing
    Resource* res = static_cast<Resource*>(ADeref(g));
    WaveData wave;
    if (WaveFind(res->Data(), res->Size(), &wave) != WaveStatus::Ok) return;
    int frames = 0;
    int16* pcm = WaveToMono16(wave, &frames);
    if (!pcm) return;
    // The platform takes the buffer over.
    AudioPlaySample(VoiceToken(), pcm, frames, int(wave.format.rate), volume_, int(pan_), loops <= 0 ? -1 : loops);
}

uint32 ASoundTicks(uint32 number) {
    const grip g = ALoad(RES_TYPE_SOUND, int32(number), true);
    if (!g) return 0;
    Resource* res = static_cast<Resource*>(ADeref(g));
    WaveData wave;
    if (WaveFind(res->Data(), res->Size(), &wave) != WaveStatus::Ok) return 0;
    const uint64_t frameBytes = uint64_t(wave.format.channels) * (wave.format.bits / 8);
    const uint64_t frames = frameBytes ? wave.bytes / frameBytes : 0;
    if (frames == 0) return 0;
    const uint64_t ticks = (frames * 20 + wave.format.rate - 1) / wave.format.rate;
    return uint32(std::clamp<uint64_t>(ticks, 1, 0x7FFFFFFF));
}

void TSound::SetVolumePan(int32 volume, uint32 pan) {
    SetVolume(uint16(std::clamp<int32>(volume, 0, SOUND_VOLUME_MAX)), 0, false);
    pan_ = pan;
    AudioSetSampleVolumePan(VoiceToken(), volume_, int(pan));
}

void TSound::VoiceEnded() {
    if (owner_) APostNotice(SOUND_END_NOTICE, grip(owner_), 0, grip(source_));
    if (queueLength_ == 0) return;
    const uint32 next = queue_[0];
    for (uint32 i = 1; i < queueLength_; ++i) queue_[i - 1] = queue_[i];
    queue_[--queueLength_] = 0;
    // The loop word keeps what Play was given: 0xFFFF is -1, until stopped.
    // The account counted the queued sound when it was queued: the moment
    // the device got to it changes nothing saved.
    if (next) {
        gQueueMovesOn = true;
        StartVoice(next, int16(loops_));
        gQueueMovesOn = false;
    }
}

bool TSound::RestoreCheck(RestoreAudit& audit) {
    if (!SOS_Base::RestoreCheck(audit)) return false;
    if (queueLength_ > SOUND_QUEUE) return audit.Fail("TSound: queue length %u", queueLength_);
    return true;
}

TMusic::TMusic() { SetName("TMusic"); loops_ = 0; }

void TMusic::Stop() { loops_ = 0; }

void TMusic::Play(uint32 /*number*/, int32 volume, int32 tag, grip, int32) {
    loops_ = 1;
    source_ = 0;
    volume_ = peak_ = uint16(volume);
    tag_ = uint32(tag);
}

VRH_SAVABLE_CLASS(TSound);
VRH_SAVABLE_CLASS(TMusic);
