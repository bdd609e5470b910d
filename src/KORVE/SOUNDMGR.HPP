// The sound manager and its sound objects.
//
// SoundMgr is the engine's front to the platform's sample voices. A TSound
// loads a sound resource, converts it to 16-bit mono and plays it on a
// platform voice with a volume (0..127), a pan (0 left, 0x8000 centre, 0xFFFF
// right) and a loop count (0 or less: until stopped). When a voice ends by
// itself, SoundMgr::Poll (once a main-loop pass) posts a notice of type 1 to
// the sound's owner (source: the sound's source word, value 0) and starts
// the next sound queued on the same TSound (at most 4 wait). TMusic has the
// same interface and plays nothing: it only records that music is wanted.
//
// VOLUMES. The digital volume (0..127) is the master volume of every sample
// voice: a change is heard at once, on the voices already playing too. The
// MIDI (music) volume is kept for the game (the cinematics take it as their
// movie audio's level). Both are 127 when the manager is made; Init then
// takes them from the settings file it is given (a player's "sound.cfg"),
// from the lines "DigiVolume" and "MidiVolume" whose value is a decimal
// number from 0 to 127; any other value, or a file that cannot be read,
// leaves the volume as it is (the file is outside input: nothing in it is
// fatal).
//
// A TSound tells the platform which voice is its own by a token of its own
// grip and that grip's object serial, so a voice that outlives its TSound
// (one destroyed while it played) ends without a word to anybody.
//
// SOUND RESOURCES
//   A sound resource (type 4) is a RIFF WAVE file of at least 44 bytes:
//   "RIFF" at 0, "WAVE" at 8, then chunks from offset 12, each a 4-character
//   id, a u32 size and the data; the next chunk starts after the data, its
//   size rounded up to even. Of the "fmt " chunk (used when at least 16 of its
//   bytes lie inside the resource) the channel count (u16 at 2), the sample
//   rate (u32 at 4) and the bits per sample (u16 at 14) are used; without one
//   the sound is 11025 Hz, 8 bits, 1 channel. The first "data" chunk holds the
//   samples; a chunk that runs past the end of the resource is cut there.
//   Bits per sample must be 8 (unsigned) or 16 (signed, little-endian).
//   Only the first channel of every frame is played.
//
//   The reader checks every chunk header and size against the bytes it has;
//   nothing in a sound resource can make it read outside them.
#pragma once

#include <cstddef>

#include "OBJECT.HPP"
#include "TYPES.HPP"

struct WaveFormat {
    uint32 rate = 11025;
    uint16 channels = 1;
    uint16 bits = 8;
};

// The samples of a sound resource as they lie in it.
struct WaveData {
    WaveFormat format;
    const uint8* samples = nullptr;  // the "data" chunk, inside the resource
    size_t bytes = 0;                // cut to the end of the resource
};

enum class WaveStatus {
    Ok,
    NotWave,    // under 44 bytes, or no "RIFF" ... "WAVE"
    NoData,     // no "data" chunk whose header lies inside the resource
    EmptyData,  // the first "data" chunk holds no byte
    BadBits,    // bits per sample other than 8 or 16
    BadRate,    // a sample rate of 0 or above 2^31 - 1
    NoFrames,   // the data hold less than one whole frame
};
const char* WaveStatusText(WaveStatus s);

// Finds the format and the samples of a RIFF WAVE file of `size` bytes.
WaveStatus WaveFind(const uint8* data, size_t size, WaveData* out);

// Converts the first channel of every frame to signed 16-bit: an 8-bit
// sample s becomes (s - 128) x 256, a 16-bit one is taken as it is. The
// buffer is taken with malloc (the platform's voices free it); its frame
// count goes to *frames. Null (and *frames 0) when there is no whole frame
// or no memory.
int16* WaveToMono16(const WaveData& wave, int* frames);

// How long sound resource `number` plays once, in game ticks of 1/20 s
// rounded up (at least 1); 0 when it is missing or unusable. Loads the
// resource quietly when it is not loaded.
uint32 ASoundTicks(uint32 number);

// ---------------------------------------------------------------------------
// The sound manager

constexpr uint8 RES_TYPE_SOUND = 4;
constexpr uint16 SOUND_VOLUME_MAX = 127;
constexpr int SOUND_VOICES = 6;
constexpr int SOUND_QUEUE = 4;
constexpr int32 SOUND_END_NOTICE = 1;
// The settings file of the volumes and its two keys.
constexpr char SOUND_CONFIG_FILE[] = "sound.cfg";
constexpr char SOUND_CONFIG_DIGI[] = "DigiVolume";
constexpr char SOUND_CONFIG_MIDI[] = "MidiVolume";

// A volume of the settings file: a decimal number from 0 to 127 with nothing
// else around it (the value as ConfigFile gives it); -1 for any other text.
int32 SoundConfigVolume(const char* value);

class SoundMgr : public Manager, public Object {
public:
    SoundMgr();
    ~SoundMgr() override;

    // Opens the audio device: 6 (the voice count) on success, else 0; then
    // takes the volumes from the settings file (see above; null: none).
    int Init(const char* configName);
    // Hands back every voice that ended by itself (see above).
    void Poll();
    // value, or 0 when bit 0x8000 is set (at most 127 is heard); returns
    // what is stored.
    uint16 SetDigiVolume(uint16 value);
    uint16 GetDigiVolume() const { return digiVolume_; }
    uint16 SetMidiVolume(uint16 value);
    uint16 GetMidiVolume() const { return midiVolume_; }
    int NumberDigiPlaying() const { return 0; }
    grip OldestDigiPlaying() const { return NULL_GRIP; }
    grip NextOldestDigiPlaying() const { return NULL_GRIP; }
    uint32 DeviceOpen() const { return deviceOpen_; }
    uint32 VoiceCount() const { return voiceCount_; }
    // Saves nothing.
    int Archive(uint16 mode, FILE* file) override;

    // Closes the audio device when the manager exists.
    static void Shutdown();

private:
    void ReadVolumes(const char* configName);

    uint32 deviceOpen_;
    uint16 digiVolume_;
    uint16 midiVolume_;
    uint32 voiceCount_;
};

// The one sound manager; null before it exists and after it is deleted.
extern SoundMgr* gSoundMgr;

// A pan position from left and right levels in percent (each 0..100, else
// the fatal error "Invalid Pan Value(s)"): 100, 100 is the centre 0x8000,
// 0, 100 full right 0xFFFF, 100, 0 full left 0.
uint32 MakePan(uint32 leftPercent, uint32 rightPercent);

// ---------------------------------------------------------------------------
// Sound objects

class SOS_Base : public Object {
public:
    SOS_Base();
    explicit SOS_Base(ReviveTag t) : Object(t) {}

    virtual void Stop() = 0;
    virtual int IsPlaying() = 0;
    // Only count: a playing voice goes on.
    virtual void Pause();
    virtual void Resume();
    virtual void SetVolume(uint16 volume, int32 unused, bool raisePeak);
    virtual int Reserved(int32 a, int32 b, int32 c);
    virtual void SetTag(int32 a, int32 b, int32 c, uint32 tag);
    // TSound: (number, volume, pan, owner, loops). TMusic: (number, volume,
    // tag); owner and loops are not looked at.
    virtual void Play(uint32 number, int32 volume, int32 third, grip owner, int32 loops) = 0;

    uint32 SourceWord() const { return source_; }
    void SetSourceWord(uint32 v) { source_ = v; }
    grip Owner() const { return grip(owner_); }
    uint32 PauseTick() const { return pauseTick_; }
    uint16 PauseCount() const { return pauseCount_; }
    uint16 Volume() const { return volume_; }
    uint16 PeakVolume() const { return peak_; }
    uint32 TagWord() const { return tag_; }
    uint16 LoopsWord() const { return loops_; }

protected:
    uint32 source_;
    uint32 owner_;
    uint32 pauseTick_;
    uint16 pauseCount_;
    uint16 volume_;
    uint16 peak_;
    uint32 tag_;
    uint16 loops_;  // TSound: the loop count of Play, 0 after Stop; TMusic: 1 while wanted
};

class TSound : public SOS_Base {
public:
    TSound();
    explicit TSound(ReviveTag t) : SOS_Base(t) {}

    // Stops the voice without an end notice and empties the queue.
    void Stop() override;
    // Whether its voice is active: what the audio device is doing now.
    int IsPlaying() override;
    // Whether it still sounds by the game's own account: the game clock has
    // not yet reached the end of the last play, counted from the play's start
    // in ticks by the sound's length (ASoundTicks) and loop count, with the
    // sounds queued meanwhile added; a sound that loops until stopped sounds
    // until it is stopped. A decision that goes into the saved game asks
    // this, never IsPlaying: when the device finishes differs from run to
    // run (the audio thread, load, another machine).
    bool Sounding() const;
    uint32 EndTick() const { return endTick_; }
    // Plays sound resource `number` (a missing or unusable one plays
    // nothing, quietly) at volume (at most 127) and pan for owner; loops 0 or
    // less repeat until stopped.
    void Play(uint32 number, int32 volume, int32 pan, grip owner, int32 loops) override;
    virtual void Reserved2() {}
    // Appends a sound number to the queue when fewer than 4 wait. The
    // account (Sounding) counts it either way: how many still wait is the
    // device's progress.
    void Queue(uint32 number);
    // A new volume (at most 127) and pan for the playing voice (a positioned
    // sound whose view moved).
    void SetVolumePan(int32 volume, uint32 pan);

    uint32 Pan() const { return pan_; }
    uint32 QueueLength() const { return queueLength_; }
    uint32 QueuedAt(int i) const { return queue_[i]; }
    // The owner the platform's voice knows this sound by.
    void* VoiceToken() const;
    // The live TSound a token names, or null.
    static TSound* FromToken(void* token);
    // Called by the sound manager when its voice ended by itself.
    void VoiceEnded();

    bool RestoreCheck(RestoreAudit& audit) override;
    // The queue: the device's progress through it is this process's own.
    void ListHostWords(HostWords& words) const override;

    static constexpr uint32 kEndless = 0xFFFFFFFFu;

    // Test seam: a hook told each Play with its arguments, before the sound
    // takes it (null: none).
    using PlayHook = void (*)(const TSound& sound, uint32 number, int32 volume, int32 pan, int32 loops);
    static void SetPlayHookForTest(PlayHook hook);

private:
    // Starts the device's voice for `number` with this sound's settings.
    void StartVoice(uint32 number, int32 loops);

    uint32 endTick_;  // the game tick the account ends at (kEndless: until stopped)
    uint32 pan_;
    uint32 queue_[SOUND_QUEUE];
    uint32 queueLength_;
};

class TMusic : public SOS_Base {
public:
    TMusic();
    explicit TMusic(ReviveTag t) : SOS_Base(t) {}

    void Stop() override;
    // Always 0: nothing is heard.
    int IsPlaying() override { return 0; }
    void Play(uint32 number, int32 volume, int32 tag, grip owner, int32 loops) override;
    void Play(uint32 number, int32 volume, int32 tag) { Play(number, volume, tag, NULL_GRIP, 0); }
};
