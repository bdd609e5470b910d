// Platform layer: the sample voices and the audio mixer.
//
// One SDL audio device (22050 Hz, signed 16-bit stereo) plays 12 sample
// voices of 16-bit mono samples at any rate, with volume, pan and a loop
// count, and up to 7 movie audio streams that SDL converts to the device's
// format and rate. Everything is mixed in integers in `AudioMix`, SDL's audio
// callback, which is the only code that runs on SDL's audio thread; every
// operation here that touches voices, streams or the mute flag while the
// device is open holds the audio-device lock.
#pragma once

#include "TYPES.HPP"

constexpr int AUDIO_VOICES = 12;
constexpr int AUDIO_STREAMS = 7;
constexpr int AUDIO_WANT_RATE = 22050;
constexpr int AUDIO_WANT_FRAMES = 1024;

// Opens the audio device once; 1 when it is open (also when it already was),
// 0 when SDL's audio cannot start (the game then runs silent).
int AudioOpen();
// Closes the device, frees every sample and stream, restores the stream
// defaults (1 channel, volume 0xFFFF, pan 0x8000), switches mute off and puts
// the sample voices' master volume back to 127.
void AudioClose();

// Starts `samples` (signed 16-bit mono, `count` of them, taken with malloc) at
// `rate` Hz on a voice for `owner`. volume 0..127, pan 0 (left) .. 0xFFFF
// (right), both clamped; loops < 0 endless, 0 or 1 once, n >= 2 n times.
// The buffer is taken over in every case (freed when it cannot be played).
// An owner that already has a voice gets that voice back, its old sample cut
// off without a finished report.
void AudioPlaySample(void* owner, int16* samples, int count, int rate, int volume, int pan,
                     int loops);
// A new volume (0..127) and pan (0..0xFFFF), both clamped, for the owner's
// active voice; nothing when it has none.
void AudioSetSampleVolumePan(void* owner, int volume, int pan);
// The master volume of every sample voice, 0 (silent) to 127 (each voice as
// its own volume says), clamped: voice levels are scaled by volume / 127 from
// the next mixed buffer on, playing voices included. 127 at start.
void AudioSetSampleMasterVolume(int volume);
int AudioSampleMasterVolume();
// Stops the owner's active voice without a finished report.
void AudioStopSample(void* owner);
// 1 while a voice of the owner is active, else 0.
int AudioIsPlaying(void* owner);
// The owner of one voice that ended by itself (which goes idle), or null.
void* AudioPollFinished();

// Movie audio streams, one per track 0..6.
// (Re)creates the track's stream for `rate` Hz (1000..192000), `channels`
// 1 or 2 and `bits` 8 (unsigned) or 16 (signed); other values are ignored.
void AudioOpenStream(int track, int rate, int channels, int bits);
// Queues decoded movie audio in the track's source format.
void AudioFeedStream(int track, const void* data, int bytes);
// Drops the queued audio of every stream.
void AudioClearStreams();
// The bytes of device audio the streams hold, not yet mixed (for tests that
// let the device catch up with a movie).
int AudioStreamsQueuedBytes();
// Volume and pan of a track, each 0..0xFFFF (clamped).
void AudioSetStreamVolumePan(int track, int volume, int pan);
// Mutes or unmutes every stream; muted streams are still drained.
void AudioSetStreamMute(bool mute);
// Frees all 7 streams, restores their defaults and switches mute off.
void AudioStopStreams();
// The same as AudioStopStreams; the voices are left alone.
void AudioStopAll();

// The SDL audio callback: mixes every active voice and stream into `len`
// bytes of signed 16-bit little-endian stereo at `out`.
void AudioMix(void* userdata, uint8* out, int len);

// The device's rate and frames per callback as SDL reported them (the asked
// values while no device is open).
int AudioDeviceRate();
int AudioDeviceFrames();

// Test seam: pauses or resumes the open device, so a test can call AudioMix
// on its own buffers with no callback running beside it. Not reachable from
// any player setting.
void AudioSetDevicePaused(bool paused);
