// Snapshots: the ByteRun1 packer, the IFF PBM file's layout, every written
// file read back by FFmpeg's IFF decoder (a reader of its own) to the
// screen's pixels and palette, the file's own reader on bad files, and a
// snapshot that cannot be written.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "LBMFILE.HPP"
#include "PALCORE.HPP"
#include "SNAP.HPP"
#include "VRH.HPP"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "video_linux.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

std::vector<uint8> Packed(const std::vector<uint8>& row) {
    std::vector<uint8> out(row.size() + (row.size() + 127) / 128);
    out.resize(ByteRun1Pack(row.data(), row.size(), out.data()));
    return out;
}

TEST(ByteRun1, PacksEachRunAsTheFormatSays) {
    struct Case {
        const char* what;
        std::vector<uint8> row, packed;
    } cases[] = {
        {"literal", {1, 2, 3, 4}, {0x03, 1, 2, 3, 4}},
        {"replicate", {5, 5, 5, 5}, {0xFD, 5}},
        {"pairs replicate", {1, 1, 2, 2, 3, 3}, {0xFF, 1, 0xFF, 2, 0xFF, 3}},
        {"a pair inside a literal", {1, 2, 2, 3}, {0x03, 1, 2, 2, 3}},
        {"three equal bytes end a literal", {1, 2, 2, 2, 3}, {0x00, 1, 0xFE, 2, 0x00, 3}},
        {"long runs in pieces of 128", std::vector<uint8>(300, 7), {0x81, 7, 0x81, 7, 0xD5, 7}},
        {"a replicate remainder of one", std::vector<uint8>(129, 9), {0x81, 9, 0x00, 9}},
        {"one byte", {42}, {0x00, 42}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Packed(c.row), c.packed);
        std::vector<uint8> back(c.row.size() + 10, 0xEE);
        EXPECT_EQ(ByteRun1Unpack(c.packed.data(), c.packed.size(), back.data(), back.size()), c.row.size());
        back.resize(c.row.size());
        EXPECT_EQ(back, c.row);
    }
    // A row without two equal neighbours: literal pieces of 128, 128 and
    // 64, the worst case, 323 bytes.
    std::vector<uint8> row(320);
    for (int x = 0; x < 320; ++x) row[x] = uint8(2 * x + (x & 1));
    const std::vector<uint8> p = Packed(row);
    ASSERT_EQ(p.size(), 323u);
    EXPECT_EQ(p[0], 0x7F);
    EXPECT_EQ(p[129], 0x7F);
    EXPECT_EQ(p[258], 0x3F);
    // Code 128 repeats 129 times; the unpacker never writes past its end.
    const uint8 code128[] = {0x80, 3};
    std::vector<uint8> out(200, 0);
    EXPECT_EQ(ByteRun1Unpack(code128, 2, out.data(), out.size()), 129u);
    EXPECT_EQ(ByteRun1Unpack(code128, 2, out.data(), 50), 50u);
    const uint8 cut[] = {0x05, 1, 2};
    EXPECT_EQ(ByteRun1Unpack(cut, 3, out.data(), out.size()), 2u);
}

// What FFmpeg's IFF decoder makes of a file: the picture's colour indices
// and its palette.
struct Decoded {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<uint8> pixels;
    std::vector<uint8> palette;  // 256 x r, g, b
};

Decoded DecodeWithFfmpeg(const std::string& path) {
    Decoded d;
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return d;
    const AVCodec* codec = nullptr;
    AVCodecContext* ctx = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avformat_find_stream_info(fmt, nullptr) >= 0 && fmt->nb_streams == 1 &&
        fmt->streams[0]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        (codec = avcodec_find_decoder(fmt->streams[0]->codecpar->codec_id)) &&
        (ctx = avcodec_alloc_context3(codec)) &&
        avcodec_parameters_to_context(ctx, fmt->streams[0]->codecpar) >= 0 && avcodec_open2(ctx, codec, nullptr) >= 0) {
        while (av_read_frame(fmt, pkt) >= 0) {
            const bool sent = avcodec_send_packet(ctx, pkt) >= 0;
            av_packet_unref(pkt);
            if (sent && avcodec_receive_frame(ctx, frame) >= 0) {
                if (frame->format == AV_PIX_FMT_PAL8) {
                    d.ok = true;
                    d.width = frame->width;
                    d.height = frame->height;
                    for (int y = 0; y < frame->height; ++y)
                        d.pixels.insert(d.pixels.end(), frame->data[0] + y * frame->linesize[0],
                                        frame->data[0] + y * frame->linesize[0] + frame->width);
                    for (int i = 0; i < 256; ++i) {
                        uint32 c;
                        std::memcpy(&c, frame->data[1] + 4 * i, 4);
                        d.palette.push_back(uint8(c >> 16));
                        d.palette.push_back(uint8(c >> 8));
                        d.palette.push_back(uint8(c));
                    }
                }
                break;
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return d;
}

uint32 Be32(const std::vector<uint8>& b, size_t at) {
    return uint32(b[at]) << 24 | uint32(b[at + 1]) << 16 | uint32(b[at + 2]) << 8 | b[at + 3];
}
uint32 Be16(const std::vector<uint8>& b, size_t at) { return uint32(b[at]) << 8 | b[at + 1]; }
std::string Id(const std::vector<uint8>& b, size_t at) { return std::string(b.begin() + long(at), b.begin() + long(at) + 4); }

// The screen of a test: the drawing page and palette set, taken by the
// snapshot service in a scratch directory.
class Snapshots : public testing::Test {
protected:
    Snapshots() : cwd_(dir_.path()) {
        VideoInitGraphicsMgr(nullptr, nullptr, nullptr, 0x13);
        gGlobals = GameGlobals();
    }
    ~Snapshots() override {
        Snap::Release();
        OsSetReplaceWriteLimitForTest(-1);
        gGlobals = GameGlobals();
    }
    // The page and palette the next snapshot takes.
    void Screen(const std::vector<uint8>& page, const std::vector<uint8>& palette) {
        VideoBlitToDraw(0, page.data(), 0, 0, 320, 400, 320, 0);
        ASetPalette(palette.data(), 0, 255);
    }
    std::vector<uint8> File(const std::string& name) {
        const std::string bytes = ReadWholeFile(dir_.path() / name).value_or("");
        return std::vector<uint8>(bytes.begin(), bytes.end());
    }

    ScratchDir dir_;
    CwdGuard cwd_;
};

std::vector<uint8> Greys() {
    std::vector<uint8> p(768);
    for (int i = 0; i < 768; ++i) p[i] = uint8(i / 3 ^ (i % 3) * 85);
    return p;
}

std::vector<uint8> Page(int kind) {
    std::vector<uint8> page(320 * 400);
    uint32 s = 12345;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8& p = page[size_t(y) * 320 + x];
            switch (kind) {
                case 0: p = 77; break;                                   // one colour
                case 1: p = uint8(2 * (x + y) + (x & 1)); break;  // no equal neighbours
                case 2: p = uint8((s = s * 69069u + 1) >> 29); break;  // noise of 8 colours
                case 3: p = uint8(y == 0 && x < 6 ? x + 1 : 77); break;  // odd packed lengths
                default: p = uint8(x / 40 + (y / 50) * 8); break;        // bands
            }
        }
    return page;
}

// Each kind of screen written as snap0.lbm, snap1.lbm, ...: the chunks at
// their offsets, lengths as the layout gives them (pad bytes where a packed
// length is odd: after the thumbnail in TINY, inside the BODY length), and
// FFmpeg reads each file back to the screen's pixels and palette.
TEST_F(Snapshots, EveryWrittenFileReadsBackToTheScreen) {
    const std::vector<uint8> palette = Greys();
    Snap* snap = Snap::Current(true);
    ASSERT_EQ(gSnap, snap);
    bool oddThumb = false, oddBody = false;
    for (int kind = 0; kind < 5; ++kind) {
        SCOPED_TRACE(kind);
        const std::vector<uint8> page = Page(kind);
        Screen(page, palette);
        ASSERT_TRUE(snap->TakeSnapshot());
        const std::string name = "snap" + std::to_string(kind) + ".lbm";
        const std::vector<uint8> f = File(name);
        ASSERT_GT(f.size(), 1210u);
        EXPECT_FALSE(fs::exists(dir_.path() / (name + ".tmp")));

        const LbmFile& lbm = SnapPicture();
        const uint32 t = lbm.ThumbLength(), b = lbm.BodyLength();
        const uint32 tEven = t + (t & 1), bEven = b + (b & 1);
        EXPECT_EQ(f.size(), 1210u + tEven + bEven);
        EXPECT_EQ(Id(f, 0), "FORM");
        EXPECT_EQ(Be32(f, 4), f.size() - 8);
        EXPECT_EQ(Id(f, 8), "PBM ");
        EXPECT_EQ(Id(f, 12), "BMHD");
        EXPECT_EQ(Be32(f, 16), 20u);
        EXPECT_EQ(Be16(f, 20), 320u);
        EXPECT_EQ(Be16(f, 22), 400u);
        EXPECT_EQ(f[28], 8);
        EXPECT_EQ(f[30], 1);
        EXPECT_EQ(Be16(f, 32), 254u);
        EXPECT_EQ(f[34], 5);
        EXPECT_EQ(f[35], 6);
        EXPECT_EQ(Be16(f, 36), 320u);
        EXPECT_EQ(Be16(f, 38), 200u);
        EXPECT_EQ(Id(f, 40), "CMAP");
        EXPECT_EQ(Be32(f, 44), 768u);
        EXPECT_TRUE(std::equal(palette.begin(), palette.end(), f.begin() + 48));
        EXPECT_EQ(Id(f, 816), "DPPS");
        EXPECT_EQ(Be32(f, 820), 110u);
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(Id(f, 934 + 16 * k), "CRNG");
            EXPECT_EQ(Be32(f, 938 + 16 * k), 8u);
        }
        EXPECT_EQ(Id(f, 1190), "TINY");
        EXPECT_EQ(Be32(f, 1194), t + 4) << "without its pad byte";
        EXPECT_EQ(Be16(f, 1198), 80u);
        EXPECT_EQ(Be16(f, 1200), 100u);
        if (t & 1) {
            EXPECT_EQ(f[1202 + t], 0) << "the pad byte follows the thumbnail";
        }
        oddThumb |= (t & 1) != 0;
        oddBody |= (b & 1) != 0;
        EXPECT_EQ(Id(f, 1202 + tEven), "BODY");
        EXPECT_EQ(Be32(f, 1206 + tEven), bEven) << "the BODY length counts its pad byte";

        // The thumbnail: every fourth pixel of every fourth row.
        std::vector<uint8> thumb(8000);
        ASSERT_EQ(ByteRun1Unpack(&f[1202], t, thumb.data(), thumb.size()), 8000u);
        for (int r = 0; r < 100; r += 33)
            for (int c = 0; c < 80; c += 7) EXPECT_EQ(thumb[r * 80 + c], page[size_t(4 * r) * 320 + 4 * c]);

        const Decoded d = DecodeWithFfmpeg((dir_.path() / name).string());
        ASSERT_TRUE(d.ok) << "FFmpeg reads " << name;
        EXPECT_EQ(d.width, 320);
        EXPECT_EQ(d.height, 400);
        EXPECT_TRUE(d.pixels == page) << "the screen's pixels";
        EXPECT_TRUE(d.palette == palette) << "the screen's palette";

        LbmFile back;
        ASSERT_TRUE(back.Read(name.c_str()));
        EXPECT_TRUE(std::equal(page.begin(), page.end(), back.Image()));
        EXPECT_TRUE(std::equal(palette.begin(), palette.end(), back.Palette()));
    }
    EXPECT_TRUE(oddThumb && oddBody) << "the screens give pad bytes to both";
    // One colour: three replicate pieces a row and one a thumbnail row, no
    // pad bytes.
    Screen(Page(0), palette);
    ASSERT_TRUE(snap->TakeSnapshot());
    EXPECT_EQ(SnapPicture().BodyLength(), 400u * 6);
    EXPECT_EQ(SnapPicture().ThumbLength(), 100u * 2);
    EXPECT_EQ(File("snap5.lbm").size(), 1210u + 200 + 2400);
    // No two equal neighbours: 323 bytes a row, more than the image itself.
    Screen(Page(1), palette);
    ASSERT_TRUE(snap->TakeSnapshot());
    EXPECT_EQ(SnapPicture().BodyLength(), 400u * 323);
}

// The automatic pictures go by a number of their own.
TEST_F(Snapshots, AutomaticAndManualPicturesCountApart) {
    Screen(Page(4), Greys());
    Snap* snap = Snap::Current(true);
    EXPECT_TRUE(snap->AutoSnapshot());
    EXPECT_TRUE(snap->AutoSnapshot());
    EXPECT_TRUE(snap->TakeSnapshot());
    for (const char* name : {"sn0.lbm", "sn1.lbm", "snap0.lbm"}) {
        SCOPED_TRACE(name);
        const Decoded d = DecodeWithFfmpeg((dir_.path() / name).string());
        ASSERT_TRUE(d.ok);
        EXPECT_TRUE(d.pixels == Page(4));
    }
    EXPECT_EQ(snap->AutoNumber(), 2);
    EXPECT_EQ(snap->ManualNumber(), 1);
}

// A file that cannot be made, or a write that fails, is reported as a
// failure with a logged line, and an earlier file of the name stays whole.
TEST_F(Snapshots, AFailedWriteIsReportedAndKeepsTheOldFile) {
    Screen(Page(2), Greys());
    LbmFile& picture = SnapPicture();
    VideoReadFromDraw(0, picture.Image(), 0, 0, 320, 400, 0);
    ASSERT_TRUE(picture.Write("snap0.lbm"));
    const std::vector<uint8> old = File("snap0.lbm");

    OsSetReplaceWriteLimitForTest(500);  // the disk fills up
    Screen(Page(4), Greys());
    VideoReadFromDraw(0, picture.Image(), 0, 0, 320, 400, 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(picture.Write("snap0.lbm"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Snap: cannot write snap0.lbm"), std::string::npos);
    EXPECT_EQ(File("snap0.lbm"), old);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Snap::Current(true)->TakeSnapshot());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Snap: cannot write snap1.lbm"), std::string::npos);
    OsSetReplaceWriteLimitForTest(-1);
    EXPECT_EQ(File("snap0.lbm"), old);
    EXPECT_FALSE(fs::exists(dir_.path() / "snap1.lbm"));
    EXPECT_FALSE(fs::exists(dir_.path() / "snap1.lbm.tmp"));

    fs::create_directory(dir_.path() / "snap2.lbm.tmp");  // nothing can be made there
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Snap::Current(true)->TakeSnapshot());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Snap: Cannot open file snap2.lbm"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_.path() / "snap2.lbm"));
    EXPECT_TRUE(Snap::Current(true)->TakeSnapshot()) << "and the next one is written";
    EXPECT_TRUE(fs::exists(dir_.path() / "snap3.lbm"));
}

// The pictures of an earlier run (or any file of such a name) stay: a new
// run's F4 takes the first number from its own whose file is not there.
TEST_F(Snapshots, ANewRunNeverWritesOverThePicturesOfAnEarlierOne) {
    for (const char* name : {"snap0.lbm", "SNAP1.LBM", "snap3.lbm"}) dir_.Write(name, name);
    Screen(Page(4), Greys());
    Snap* snap = Snap::Current(true);
    ASSERT_EQ(snap->ManualNumber(), 0);
    for (const char* want : {"snap2.lbm", "snap4.lbm", "snap5.lbm"}) {
        SCOPED_TRACE(want);
        ASSERT_TRUE(snap->TakeSnapshot());
        EXPECT_TRUE(DecodeWithFfmpeg((dir_.path() / want).string()).pixels == Page(4));
    }
    EXPECT_EQ(snap->ManualNumber(), 6);
    for (const char* name : {"snap0.lbm", "SNAP1.LBM", "snap3.lbm"})
        EXPECT_EQ(ReadWholeFile(dir_.path() / name), std::string(name)) << name;
    EXPECT_FALSE(fs::exists(dir_.path() / "snap1.lbm"));
}

// The reader on files that are not such pictures, or lie about their size:
// it refuses with the format's messages and never writes past its image.
TEST_F(Snapshots, TheReaderRefusesBadFilesAndKeepsToItsImage) {
    Screen(Page(4), Greys());
    ASSERT_TRUE(Snap::Current(true)->TakeSnapshot());
    const std::vector<uint8> good = File("snap0.lbm");
    const size_t body = 1202 + SnapPicture().ThumbLength() + (SnapPicture().ThumbLength() & 1);

    // A header that claims 640 x 800 and a body that unpacks to far more
    // than 320 x 400.
    std::vector<uint8> big(good.begin(), good.begin() + long(body));
    big[20] = 0x02;
    big[21] = 0x80;
    big[22] = 0x03;
    big[23] = 0x20;
    const char id[] = "BODY";
    big.insert(big.end(), id, id + 4);
    const uint32 n = 4000;
    for (int s = 24; s >= 0; s -= 8) big.push_back(uint8(n >> s));
    for (uint32 k = 0; k < n / 2; ++k) {
        big.push_back(0x81);
        big.push_back(uint8(k));
    }
    LbmFile r;
    ASSERT_TRUE(r.ReadBytes(big.data(), big.size()));
    EXPECT_EQ(r.Width(), 640);
    EXPECT_EQ(r.Height(), 800);
    EXPECT_EQ(r.Unpacked(), size_t(320 * 400));

    struct Case {
        const char* what;
        std::vector<uint8> bytes;
        const char* message;
    } cases[] = {
        {"no FORM, LIST or CAT", [&] { auto b = good; b[0] = 'X'; return b; }(), "BAD FILE - no FORM,LIST,or CAT"},
        {"not a PBM", [&] { auto b = good; b[8] = 'I'; return b; }(), "Snap: read header - something wrong..."},
        {"no BMHD", [&] { auto b = good; b[12] = 'X'; return b; }(), "Snap: read header - something wrong..."},
        {"shorter than its header", {good.begin(), good.begin() + 30}, "Snap: read header - something wrong..."},
        {"a BODY cut short", {good.begin(), good.end() - 10}, "Snap: read sData wrong"},
        {"no BODY", {good.begin(), good.begin() + long(body)}, "Snap: read sData wrong"},
        {"a BODY of nothing", [&] {
             std::vector<uint8> b(good.begin(), good.begin() + long(body));
             b.insert(b.end(), {'B', 'O', 'D', 'Y', 0, 0, 0, 0});
             return b;
         }(), "Snap: Error reading sData file"},
        {"a chunk longer than the file", [&] {
             auto b = good;
             b[820] = 0xFF;  // DPPS
             return b;
         }(), "Snap: read sData wrong"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(r.ReadBytes(c.bytes.data(), c.bytes.size()));
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos);
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(r.Read("nothing.lbm"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Snap: Cannot open file nothing.lbm"), std::string::npos);
}

}  // namespace
