// The movie playback layer over FFmpeg's Smacker demuxer and decoders.
// FFmpeg is loaded when the first movie opens (movie_ffmpeg.hpp); where it
// cannot be, the movie does not open and the log line says why.
//
// A movie is read from its open file as it plays: FFmpeg reads through an
// I/O context over the file stream, so the file is opened by the platform's
// own file open and nothing is preloaded. Each frame of a Smacker file comes
// out of the demuxer as the frame's audio packets (one per track) followed
// by its video packet; decoding a frame means reading up to and including
// that video packet. The decoded picture, palette and this frame's audio are
// kept in the movie's entry until the next frame is decoded.
//
// A movie may end with a ring frame (header flags bit 0): one frame beyond
// the frame count that brings the first picture back. Stepping past the
// last frame decodes the ring frame, and stepping on from the ring frame
// goes around to the second frame, the ring frame standing for the first;
// a movie without one stays on its last frame.
#include "movie_linux.hpp"

#include <SDL.h>


#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "BYTES.HPP"
#include "audio_linux.hpp"
#include "file_linux.hpp"
#include "movie_ffmpeg.hpp"
#include "os_linux.hpp"
#include "video_linux.hpp"

namespace {

constexpr int kTracks = 7;
constexpr uint32 kMaxCopyWidth = 320;
constexpr uint32 kMaxCopyHeight = 400;
constexpr uint32 kHeaderSize = 104;
constexpr uint32 kMaxTypedFrames = 1000000;

// Hard limits checked against the header before the decoder allocates for
// it: the picture's sides, each tree table the decoder builds and each
// frame it reads whole. The tree block must also fit in the file.
constexpr uint32 kMaxSide = 4096;
constexpr uint32 kMaxTreeTable = 16u << 20;
constexpr uint32 kMaxFrameBytes = 64u << 20;

constexpr int kIoBufferSize = 32768;

// The decoder's functions; loaded before the first entry is made.
const MovieDecoderApi& Av() { return MovieDecoder(); }

// The file open of the movie layer: the platform's DOS-name open, read-only.
FILE* MovieFileOpen(const char* path) { return OsFileOpen(path, "rb"); }

// ---------------------------------------------------------------------------
// Seams

// The platform's monotonic clock in milliseconds, and its sleep: a test that
// drives the platform's clock drives the movie's pacing with it.
uint32 RealTicks() {
    uint32 t[2];
    if (OsClockGetTime(1, t) != 0) return SDL_GetTicks();
    return uint32(uint64_t(t[0]) * 1000 + t[1] / 1000000);
}
void RealDelay(uint32 ms) { OsDelay(ms); }
MovieTicksFn gTicks = RealTicks;
MovieDelayFn gDelay = RealDelay;

const MovieAudioSink kMixerSink = {
    AudioOpenStream,
    [](int track, const void* data, uint32 bytes) { AudioFeedStream(track, data, int(bytes)); },
    AudioClearStreams,
    AudioSetStreamVolumePan,
    AudioSetStreamMute,     AudioStopStreams,   AudioStopAll,
};
const MovieAudioSink* gSink = &kMixerSink;

uint32 gPaceDeadline = 0;

// ---------------------------------------------------------------------------
// What the layer reads from the Smacker header itself.

struct SmkHeader {
    bool haveHeader = false;    // all 104 bytes read
    uint32 width = 0;
    uint32 height = 0;
    uint32 frames = 0;
    int32 frameRate = 0;
    uint32 flags = 0;
    uint32 treesSize = 0;
    uint32 tableSizes[4] = {};
    uint32 audioRate[kTracks] = {};
    // The frame table: size words (bit 0: key frame) and type bytes, kept
    // only when every byte of it arrived.
    bool typesRead = false;
    std::vector<uint32> frameSizes;
    std::vector<uint8> frameTypes;
};

std::atomic<uint64_t> gFileReads{0};

// Reads exactly n bytes at the file's position; false when fewer arrived.
bool ReadExact(FILE* f, std::vector<uint8>& buf, size_t n) {
    ++gFileReads;
    buf.resize(n);
    return n == 0 || std::fread(buf.data(), 1, n, f) == n;
}

// The pre-read of the header and frame table; a failure at any step leaves
// the frame types unread. The file position is left anywhere.
SmkHeader PreReadHeader(FILE* f) {
    SmkHeader h;
    std::vector<uint8> buf;
    if (!ReadExact(f, buf, kHeaderSize)) return h;
    ByteReader r(buf);
    char sig[4];
    r.bytes(sig, 4);
    bool signatureOk = std::memcmp(sig, "SMK2", 4) == 0 || std::memcmp(sig, "SMK4", 4) == 0;
    h.width = r.u32();
    h.height = r.u32();
    h.frames = r.u32();
    h.frameRate = r.i32();
    h.flags = r.u32();
    r.skip(28);  // largest audio chunk of each track
    h.treesSize = r.u32();
    for (uint32& s : h.tableSizes) s = r.u32();
    for (uint32& a : h.audioRate) a = r.u32();
    h.haveHeader = r.ok();
    if (!signatureOk || h.frames < 1 || h.frames > kMaxTypedFrames) return h;
    size_t count = size_t(h.frames) + ((h.flags & 1) ? 1 : 0);
    if (!ReadExact(f, buf, count * 4)) return h;
    ByteReader sizes(buf);
    h.frameSizes.resize(count);
    for (uint32& s : h.frameSizes) s = sizes.u32();
    if (!ReadExact(f, h.frameTypes, count)) {
        h.frameSizes.clear();
        h.frameTypes.clear();
        return h;
    }
    h.typesRead = true;
    return h;
}

// Whether the header asks for more than the layer or the file can give. A
// file without a whole header is no movie; the frame table (a size word and
// a type byte a frame, and the ring frame's) and the tree block follow the
// header, so they must fit in the file too: the decoder would otherwise walk
// a frame table of millions of entries past the end of a short file.
bool HeaderBeyondLimits(const SmkHeader& h, int64_t fileSize) {
    if (!h.haveHeader) return true;
    if (h.width > kMaxSide || h.height > kMaxSide) return true;
    const uint64_t frameTable = (uint64_t(h.frames) + ((h.flags & 1) ? 1 : 0)) * 5;
    if (fileSize >= 0 && kHeaderSize + frameTable + h.treesSize > uint64_t(fileSize)) return true;
    for (uint32 s : h.tableSizes)
        if (s > kMaxTreeTable) return true;
    for (uint32 s : h.frameSizes)
        if ((s & ~3u) > kMaxFrameBytes) return true;
    return false;
}

int64_t FileSize(FILE* f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return int64_t(st.st_size);
}

// The file's frame time in microseconds: positive rates count milliseconds,
// negative ones units of 10 microseconds, 0 means 10 frames a second.
double FrameTimeUs(int32 rate) {
    if (rate > 0) return double(rate) * 1000.0;
    if (rate < 0) return -double(rate) * 10.0;
    return 100000.0;
}

// ---------------------------------------------------------------------------
// FFmpeg reading through the open file.

int IoRead(void* opaque, uint8_t* buf, int size) {
    ++gFileReads;
    FILE* f = static_cast<FILE*>(opaque);
    size_t n = std::fread(buf, 1, size_t(size), f);
    if (n == 0) return std::ferror(f) ? AVERROR(EIO) : AVERROR_EOF;
    return int(n);
}

int64_t IoSeek(void* opaque, int64_t offset, int whence) {
    FILE* f = static_cast<FILE*>(opaque);
    if (whence & AVSEEK_SIZE) return FileSize(f) >= 0 ? FileSize(f) : AVERROR(ENOSYS);
    whence &= ~AVSEEK_FORCE;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return AVERROR(EINVAL);
    if (fseeko(f, off_t(offset), whence) != 0) return AVERROR(errno ? errno : EIO);
    return int64_t(ftello(f));
}

struct OutOfMemory {};

void CheckAv(int err) {
    if (err == AVERROR(ENOMEM)) throw OutOfMemory{};
}

struct Track {
    bool enabled = false;
    int stream = -1;
    AVCodecContext* codec = nullptr;
    int rate = 0;
    int channels = 0;
    int bits = 0;               // of the samples handed to the mixer: 8 or 16
    std::vector<uint8> data;    // this frame's decoded audio
};

struct MovieEntry {
    std::unique_ptr<MovieHandle> handle;
    FILE* file = nullptr;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    int videoStream = -1;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    Track tracks[kTracks];
    bool audioMapped = false;   // the header's tracks match the demuxer's streams

    // The decoded picture (width x height, row after row) and palette.
    bool havePicture = false;
    uint32 picWidth = 0;
    uint32 picHeight = 0;
    std::vector<uint8> picture;
    bool havePalette = false;
    uint8 palette[768] = {};

    // Frames decoded since the demuxer last started at the top of the file:
    // the picture held is frame framesRead - 1 (the ring frame is frame
    // frameCount).
    uint32 framesRead = 0;
    bool ringFrame = false;

    // The player's buffer: its start and size, and where in it frames go.
    uint8* dest = nullptr;
    size_t destBytes = 0;
    int64_t destX = 0;
    int64_t destY = 0;
    uint32 width = 0;
    uint32 height = 0;
    uint32 frameCount = 0;
    uint32 pitch = 320;
    uint32 rowLimit = 0;
    double frameTimeUs = 0;
    uint32 nextFrameTime = 0;
    bool soundOff = false;
    uint32 frameIndex = 0;
    bool typesRead = false;
    std::vector<uint8> frameTypes;
    std::vector<uint32> frameSizes;
    uint32 headerAudioRate[kTracks] = {};

    MovieEntry() = default;
    MovieEntry(const MovieEntry&) = delete;
    MovieEntry& operator=(const MovieEntry&) = delete;
    ~MovieEntry() {
        CloseDecoder();
        if (file) std::fclose(file);
    }

    void CloseDecoder() {
        for (Track& t : tracks) {
            Av().avcodec_free_context(&t.codec);
            t.enabled = false;
            t.stream = -1;
            t.data.clear();
        }
        Av().avcodec_free_context(&video);
        Av().av_packet_free(&packet);
        Av().av_frame_free(&frame);
        Av().avformat_close_input(&format);
        if (io) {
            Av().av_freep(&io->buffer);
            Av().avio_context_free(&io);
        }
        videoStream = -1;
    }

    // Opens the demuxer at the start of the file with its decoders. Returns
    // false when FFmpeg refuses the file; throws OutOfMemory.
    bool OpenDecoder() {
        CloseDecoder();
        framesRead = 0;
        if (std::fseek(file, 0, SEEK_SET) != 0) return false;
        uint8* buf = static_cast<uint8*>(Av().av_malloc(kIoBufferSize));
        if (!buf) throw OutOfMemory{};
        io = Av().avio_alloc_context(buf, kIoBufferSize, 0, file, IoRead, nullptr, IoSeek);
        if (!io) {
            Av().av_free(buf);
            throw OutOfMemory{};
        }
        format = Av().avformat_alloc_context();
        if (!format) throw OutOfMemory{};
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        const AVInputFormat* smk = Av().av_find_input_format("smk");
        if (!smk) return false;
        int err = Av().avformat_open_input(&format, nullptr, smk, nullptr);
        if (err < 0) {
            // avformat_open_input frees the context on failure.
            format = nullptr;
            CheckAv(err);
            return false;
        }
        packet = Av().av_packet_alloc();
        frame = Av().av_frame_alloc();
        if (!packet || !frame) throw OutOfMemory{};

        std::vector<int> audioStreams;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVCodecParameters* par = format->streams[i]->codecpar;
            if (par->codec_type == AVMEDIA_TYPE_VIDEO && videoStream < 0 &&
                par->codec_id == AV_CODEC_ID_SMACKVIDEO)
                videoStream = int(i);
            else if (par->codec_type == AVMEDIA_TYPE_AUDIO)
                audioStreams.push_back(int(i));
        }
        if (videoStream < 0) return false;
        video = OpenCodec(format->streams[videoStream]->codecpar);
        if (!video) return false;

        // The demuxer makes one audio stream per track with a rate, in
        // track order; when that does not match the header, audio is off.
        size_t next = 0;
        audioMapped = true;
        for (int t = 0; t < kTracks; ++t) {
            if ((headerAudioRate[t] & 0xFFFFFF) == 0) continue;
            if (next >= audioStreams.size()) {
                audioMapped = false;
                break;
            }
            tracks[t].stream = audioStreams[next++];
        }
        if (next != audioStreams.size()) audioMapped = false;
        if (!audioMapped)
            for (Track& t : tracks) t.stream = -1;
        return true;
    }

    // From the ring frame around to the second frame: the demuxer starts
    // again at the top, the first frame is decoded without its audio (the
    // ring frame already brought its picture, palette and audio), then the
    // second with its audio (in a movie of one frame the ring frame again).
    bool GoAround() {
        if (!OpenDecoder()) return false;
        EnableTracks();
        return DecodeFrame(false) && DecodeFrame(true);
    }

    static AVCodecContext* OpenCodec(const AVCodecParameters* par) {
        const AVCodec* codec = Av().avcodec_find_decoder(par->codec_id);
        if (!codec) return nullptr;
        AVCodecContext* c = Av().avcodec_alloc_context3(codec);
        if (!c) throw OutOfMemory{};
        int err = Av().avcodec_parameters_to_context(c, par);
        if (err >= 0) {
            c->thread_count = 1;
            err = Av().avcodec_open2(c, codec, nullptr);
        }
        if (err < 0) {
            Av().avcodec_free_context(&c);
            CheckAv(err);
            return nullptr;
        }
        return c;
    }

    // Opens the decoder of each present track that has a rate; those that
    // open with a usable format are enabled.
    void EnableTracks() {
        for (int t = 0; t < kTracks; ++t) {
            Track& tr = tracks[t];
            tr.enabled = false;
            bool present = (headerAudioRate[t] & 0x40000000u) && (headerAudioRate[t] & 0xFFFFFF);
            if (!present || tr.stream < 0) continue;
            tr.codec = OpenCodec(format->streams[tr.stream]->codecpar);
            if (!tr.codec) continue;
            int channels = tr.codec->ch_layout.nb_channels;
            if (channels < 1 || channels > 2 || tr.codec->sample_rate <= 0) continue;
            tr.channels = channels;
            tr.rate = tr.codec->sample_rate;
            AVSampleFormat f = tr.codec->sample_fmt;
            tr.bits = (f == AV_SAMPLE_FMT_U8 || f == AV_SAMPLE_FMT_U8P) ? 8 : 16;
            tr.enabled = true;
        }
    }

    // Appends one decoded audio frame to the track's data, interleaved, as
    // unsigned 8-bit or signed 16-bit little-endian samples.
    static void AppendAudio(Track& tr, const AVFrame* fr) {
        const AVSampleFormat fmt = AVSampleFormat(fr->format);
        const int ch = tr.channels;
        const int n = fr->nb_samples;
        if (n <= 0 || fr->ch_layout.nb_channels != ch) return;
        const bool planar = Av().av_sample_fmt_is_planar(fmt);
        const int bps = Av().av_get_bytes_per_sample(fmt);
        if (bps <= 0) return;
        auto sampleAt = [&](int i, int c) -> const uint8* {
            return planar ? fr->extended_data[c] + size_t(i) * bps
                          : fr->extended_data[0] + (size_t(i) * ch + c) * bps;
        };
        const size_t start = tr.data.size();
        tr.data.resize(start + size_t(n) * ch * (tr.bits / 8));
        uint8* out = tr.data.data() + start;
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < ch; ++c) {
                const uint8* s = sampleAt(i, c);
                if (tr.bits == 8) {
                    *out++ = *s;
                    continue;
                }
                int v = 0;
                switch (Av().av_get_packed_sample_fmt(fmt)) {
                    case AV_SAMPLE_FMT_U8: v = (int(*s) - 128) << 8; break;
                    case AV_SAMPLE_FMT_S16: {
                        int16_t x;
                        std::memcpy(&x, s, 2);
                        v = x;
                        break;
                    }
                    case AV_SAMPLE_FMT_S32: {
                        int32_t x;
                        std::memcpy(&x, s, 4);
                        v = x >> 16;
                        break;
                    }
                    case AV_SAMPLE_FMT_FLT: {
                        float x;
                        std::memcpy(&x, s, 4);
                        v = int(std::clamp(x, -1.0f, 1.0f) * 32767.0f);
                        break;
                    }
                    case AV_SAMPLE_FMT_DBL: {
                        double x;
                        std::memcpy(&x, s, 8);
                        v = int(std::clamp(x, -1.0, 1.0) * 32767.0);
                        break;
                    }
                    default: break;
                }
                *out++ = uint8(v & 0xFF);
                *out++ = uint8((v >> 8) & 0xFF);
            }
        }
    }

    void DecodeAudioPacket(Track& tr) {
        if (Av().avcodec_send_packet(tr.codec, packet) < 0) return;
        while (true) {
            int err = Av().avcodec_receive_frame(tr.codec, frame);
            if (err < 0) {
                CheckAv(err);
                return;
            }
            AppendAudio(tr, frame);
            Av().av_frame_unref(frame);
        }
    }

    // Keeps the decoded picture and its palette.
    void TakePicture(const AVFrame* fr) {
        if (fr->format != AV_PIX_FMT_PAL8 || fr->width <= 0 || fr->height <= 0 || !fr->data[0])
            return;
        picWidth = uint32(fr->width);
        picHeight = uint32(fr->height);
        picture.resize(size_t(picWidth) * picHeight);
        for (uint32 y = 0; y < picHeight; ++y)
            std::memcpy(&picture[size_t(y) * picWidth], fr->data[0] + size_t(y) * fr->linesize[0],
                        picWidth);
        havePicture = true;
        if (fr->data[1]) {
            for (int i = 0; i < 256; ++i) {
                uint32 c;
                std::memcpy(&c, fr->data[1] + i * 4, 4);
                palette[i * 3] = uint8(c >> 16);
                palette[i * 3 + 1] = uint8(c >> 8);
                palette[i * 3 + 2] = uint8(c);
            }
            havePalette = true;
        }
    }

    // Decodes the next frame: its audio packets, then its picture. With
    // audio false the audio packets are passed over. False at the end of
    // the movie or on an error; the last picture stays.
    bool DecodeFrame(bool audio) {
        for (Track& t : tracks) t.data.clear();
        if (!format) return false;
        while (true) {
            int err = Av().av_read_frame(format, packet);
            if (err < 0) {
                CheckAv(err);
                return false;
            }
            const int s = packet->stream_index;
            if (s == videoStream) {
                bool ok = false;
                if (Av().avcodec_send_packet(video, packet) >= 0) {
                    err = Av().avcodec_receive_frame(video, frame);
                    CheckAv(err);
                    if (err >= 0) {
                        TakePicture(frame);
                        Av().av_frame_unref(frame);
                        ++framesRead;
                        ok = true;
                    }
                }
                Av().av_packet_unref(packet);
                return ok;
            }
            if (audio)
                for (Track& t : tracks)
                    if (t.enabled && t.stream == s) DecodeAudioPacket(t);
            Av().av_packet_unref(packet);
        }
    }
};

// The open movies, found by their handle; those left open are closed at exit.
std::unordered_map<MovieHandle*, std::unique_ptr<MovieEntry>>& Table() {
    static std::unordered_map<MovieHandle*, std::unique_ptr<MovieEntry>> table;
    return table;
}

MovieEntry* Find(MovieHandle* h) {
    if (!h) return nullptr;
    auto it = Table().find(h);
    return it == Table().end() ? nullptr : it->second.get();
}

void CopyPalette(MovieEntry& e) {
    if (!e.havePalette) return;
    std::memcpy(e.handle->palette, e.palette, sizeof e.palette);
    e.handle->newPalette = 1;
}

bool gDecoderReports = true;

void QuietFfmpeg() {
    if (!MovieDecoderLoaded()) return;  // applied when it loads
    // FFmpeg's own reports of damaged files stay; its chatter goes.
    int want = gDecoderReports ? AV_LOG_ERROR : AV_LOG_QUIET;
    if (Av().av_log_get_level() != want) Av().av_log_set_level(want);
}

MovieHandle* OpenMovie(const char* path) {
    FILE* f = MovieFileOpen(path);
    if (!f) {
        OsLog("smack: cannot open %s", path);
        return nullptr;
    }
    auto e = std::make_unique<MovieEntry>();
    e->file = f;

    SmkHeader h = PreReadHeader(f);
    if (HeaderBeyondLimits(h, FileSize(f))) return nullptr;
    std::memcpy(e->headerAudioRate, h.audioRate, sizeof h.audioRate);
    if (!e->OpenDecoder()) return nullptr;
    e->EnableTracks();
    e->width = uint32(e->format->streams[e->videoStream]->codecpar->width);
    e->height = uint32(e->format->streams[e->videoStream]->codecpar->height);
    e->frameCount = h.frames;
    e->ringFrame = h.haveHeader && (h.flags & 1);
    e->frameTimeUs = FrameTimeUs(h.frameRate);
    e->typesRead = h.typesRead;
    e->frameTypes = std::move(h.frameTypes);
    e->frameSizes = std::move(h.frameSizes);

    e->handle = std::make_unique<MovieHandle>();
    std::memset(e->handle.get(), 0, sizeof(MovieHandle));
    MovieHandle* mh = e->handle.get();
    mh->version = 2;
    mh->width = e->width;
    mh->height = e->height;
    mh->frameCount = e->frameCount;
    uint32 ms = uint32(std::min(e->frameTimeUs / 1000.0, 4294967295.0));
    mh->msPerFrame = ms ? ms : 33;
    mh->frameNumber = 1;

    if (!e->DecodeFrame(true)) {
        OsLog("smack: cannot decode first frame of %s", path);
        return nullptr;
    }
    CopyPalette(*e);
    gSink->stopStreams();
    for (int t = 0; t < kTracks; ++t) {
        const Track& tr = e->tracks[t];
        if (tr.enabled) gSink->openStream(t, tr.rate, tr.channels, tr.bits);
    }
    Table().emplace(mh, std::move(e));
    return mh;
}

}  // namespace

MovieHandle* MovieOpen(const char* path, uint32 /*flags*/, uint32 /*preload*/) {
    if (!path) return nullptr;
    std::string why;
    if (!MovieLoadDecoder(&why)) {
        OsLog("smack: cannot play %s: the movie decoder (FFmpeg) did not load: %s", path, why.c_str());
        return nullptr;
    }
    QuietFfmpeg();
    try {
        return OpenMovie(path);
    } catch (const std::bad_alloc&) {
    } catch (const OutOfMemory&) {
    }
    OsLog("smack: out of memory opening %s", path);
    return nullptr;
}

void MovieToBuffer(MovieHandle* handle, int32 x, int32 y, uint32 pitch, uint32 rows,
                   uint8* buffer, size_t bufferBytes) {
    MovieEntry* e = Find(handle);
    if (!e || !buffer) return;
    if (pitch == 0) pitch = 320;
    e->pitch = pitch;
    e->rowLimit = rows;
    e->dest = buffer;
    e->destBytes = bufferBytes;
    e->destX = x;
    e->destY = y;
}

int MovieDoFrame(MovieHandle* handle) {
    MovieEntry* e = Find(handle);
    if (!e) return 0;
    if (e->havePicture && e->dest) {
        uint32 rows = std::min({e->height, e->picHeight, kMaxCopyHeight});
        if (e->rowLimit && e->rowLimit < rows) rows = e->rowLimit;
        uint32 cols = std::min({e->width, e->picWidth, kMaxCopyWidth});
        // Clipped to the buffer: a row stays within its pitch, and columns or
        // rows left of or above the buffer's start are skipped.
        const int64_t pitch = e->pitch;
        const int64_t skipX = e->destX < 0 ? -e->destX : 0;
        const int64_t skipY = e->destY < 0 ? -e->destY : 0;
        const int64_t x0 = e->destX + skipX;
        const int64_t width = std::min<int64_t>(int64_t(cols) - skipX, pitch - x0);
        for (int64_t i = skipY; width > 0 && i < int64_t(rows); ++i) {
            const int64_t at = (e->destY + i) * pitch + x0;
            if (at + width > int64_t(e->destBytes)) break;
            std::memcpy(e->dest + at, &e->picture[size_t(i) * e->picWidth + size_t(skipX)],
                        size_t(width));
        }
    }
    CopyPalette(*e);
    if (e->soundOff) return 0;
    for (int t = 0; t < kTracks; ++t) {
        const Track& tr = e->tracks[t];
        if (!tr.enabled) continue;
        bool carries = !e->typesRead || e->frameIndex >= e->frameTypes.size() ||
                       (e->frameTypes[e->frameIndex] & (2u << t));
        if (carries && !tr.data.empty())
            gSink->feedStream(t, tr.data.data(), uint32(tr.data.size()));
    }
    return 0;
}

void MovieNextFrame(MovieHandle* handle) {
    MovieEntry* e = Find(handle);
    if (!e) return;
    try {
        if (e->ringFrame && e->framesRead == e->frameCount + 1)
            e->GoAround();
        else
            e->DecodeFrame(true);
    } catch (const OutOfMemory&) {
        for (Track& t : e->tracks) t.data.clear();
    } catch (const std::bad_alloc&) {
        for (Track& t : e->tracks) t.data.clear();
    }
    ++e->frameIndex;
    if (handle->frameNumber < handle->frameCount) ++handle->frameNumber;
}

int MovieWait(MovieHandle* handle) {
    MovieEntry* e = Find(handle);
    if (!e) return 0;
    uint32 step = uint32(std::min(e->frameTimeUs / 1000.0, 4294967295.0));
    if (step < 1) step = 1;
    uint32 now = gTicks();
    if (e->nextFrameTime != 0 && int32(now - e->nextFrameTime) < 0) {
        gDelay(1);
        return 1;
    }
    e->nextFrameTime = now + step;
    if (e->nextFrameTime == 0) e->nextFrameTime = 1;
    return 0;
}

void MovieClose(MovieHandle* handle) {
    if (!handle) return;
    gSink->stopAll();
    // Only handles this layer made and still holds are freed; a second
    // close of the same handle does nothing more.
    Table().erase(handle);
}

void MovieSetVolumePan(MovieHandle* handle, uint32 mask, int32 volume, int32 pan) {
    if (!Find(handle)) return;
    for (int t = 0; t < kTracks; ++t)
        if (mask & (0x2000u << t)) gSink->setVolumePan(t, volume, pan);
}

int MovieSoundOnOff(MovieHandle* handle, int on) {
    if (MovieEntry* e = Find(handle)) e->soundOff = !on;
    gSink->setMute(!on);
    return on;
}

int MovieGotoKeyframe(MovieHandle* handle, uint32 frame) {
    MovieEntry* e = Find(handle);
    if (!e) return 0;
    if (frame >= e->frameCount) return 1;
    // The key frame at or before the frame asked for; frame 0 when the
    // file marks none.
    uint32 key = 0;
    if (!e->frameSizes.empty()) {
        for (size_t k = std::min<size_t>(frame, e->frameSizes.size() - 1) + 1; k-- > 0;) {
            if (e->frameSizes[k] & 1) {
                key = uint32(k);
                break;
            }
        }
    }
    // The demuxer reads forward only: start again from the top and decode
    // the pictures up to the key frame, so that whatever the frames before
    // it left in the picture and the palette is there as it was.
    try {
        if (!e->OpenDecoder()) return 1;
        e->EnableTracks();
        for (uint32 i = 0; i < key; ++i)
            if (!e->DecodeFrame(false)) return 1;
        if (!e->DecodeFrame(true)) return 1;
    } catch (const OutOfMemory&) {
        return 1;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    e->frameIndex = key;
    gSink->clearStreams();
    return 0;
}

int MovieBusy(MovieHandle*, int) { return 0; }

void MovieSetBufferSize(uint32) {}

void MovieUseSoundDriver(int, int) {}

void MovieApplyPalette(const uint8* palette) {
    if (!palette) return;
    VideoSetPalette(palette, 0, 255);
    // Sent to the screen at once, as a palette sent to the display adapter
    // shows at once: each step of a fade is seen.
    VideoShowPaletteStep();
}

void VideoPaceMovieFrame() {
    uint32 now = gTicks();
    if (gPaceDeadline == 0 || int32(now - gPaceDeadline) > 100)
        gPaceDeadline = now + 14;
    else
        gPaceDeadline += 14;
    if (int32(gPaceDeadline - now) > 0) gDelay(gPaceDeadline - now);
}

void MovieSetAudioSink(const MovieAudioSink* sink) { gSink = sink ? sink : &kMixerSink; }

void MovieSetTimeSource(MovieTicksFn ticks, MovieDelayFn delay) {
    gTicks = ticks ? ticks : RealTicks;
    gDelay = delay ? delay : RealDelay;
}

void MovieResetPacer() { gPaceDeadline = 0; }

void MovieSetDecoderReports(bool on) {
    gDecoderReports = on;
    QuietFfmpeg();
}

uint64_t MovieFileReadsForTest() { return gFileReads.load(); }
