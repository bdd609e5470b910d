// The IFF PBM picture file of snapshots.
#include "LBMFILE.HPP"

#include <cstdio>
#include <cstring>

#include "file_linux.hpp"
#include "os_linux.hpp"

namespace {

constexpr uint32 kBmhdLength = 20;
constexpr uint32 kDppsLength = 110;
constexpr int kCycleChunks = 16;
constexpr uint32 kCycleLength = 8;
constexpr uint8 kTransparent = 254;
constexpr size_t kRowWorst = LBM_WIDTH + (LBM_WIDTH + 127) / 128;
constexpr size_t kThumbRowWorst = LBM_THUMB_WIDTH + (LBM_THUMB_WIDTH + 127) / 128;

uint32 Even(uint32 n) { return n + (n & 1); }

// Where the file's bytes go: a stream, or a buffer.
struct Sink {
    FILE* file = nullptr;
    std::vector<uint8>* bytes = nullptr;
    bool ok = true;

    void Put(const void* data, size_t n) {
        if (!n) return;
        if (bytes) {
            const uint8* p = static_cast<const uint8*>(data);
            bytes->insert(bytes->end(), p, p + n);
        } else if (ok && std::fwrite(data, 1, n, file) != n) {
            ok = false;
        }
    }
    void Id(const char* id) { Put(id, 4); }
    void U32(uint32 v) {
        const uint8 b[4] = {uint8(v >> 24), uint8(v >> 16), uint8(v >> 8), uint8(v)};
        Put(b, 4);
    }
    void U16(uint32 v) {
        const uint8 b[2] = {uint8(v >> 8), uint8(v)};
        Put(b, 2);
    }
    void U8(uint8 v) { Put(&v, 1); }
    void Zeros(size_t n) {
        static const uint8 zero[128] = {};
        while (n) {
            const size_t k = n < sizeof zero ? n : sizeof zero;
            Put(zero, k);
            n -= k;
        }
    }
};

uint32 Be32(const uint8* p) { return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | p[3]; }
uint32 Be16(const uint8* p) { return uint32(p[0]) << 8 | p[1]; }

bool Fail(const char* message) {
    OsLog("%s", message);
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// ByteRun1

size_t ByteRun1Pack(const uint8* row, size_t n, uint8* out) {
    size_t o = 0;
    size_t i = 0;
    auto piece = [&](bool replicate, size_t start, size_t length) {
        while (length) {
            const size_t k = length > 128 ? 128 : length;
            if (replicate) {
                out[o++] = uint8(257 - k);
                out[o++] = row[start];
            } else {
                out[o++] = uint8(k - 1);
                std::memcpy(out + o, row + start, k);
                o += k;
            }
            start += k;
            length -= k;
        }
    };
    while (i < n) {
        if (i + 1 < n && row[i] == row[i + 1]) {
            size_t j = i + 2;
            while (j < n && row[j] == row[i]) ++j;
            piece(true, i, j - i);
            i = j;
            continue;
        }
        size_t j = i + 1;
        while (j < n && !(j + 2 < n && row[j] == row[j + 1] && row[j] == row[j + 2])) ++j;
        piece(false, i, j - i);
        i = j;
    }
    return o;
}

size_t ByteRun1Unpack(const uint8* in, size_t inSize, uint8* out, size_t outSize) {
    size_t i = 0, o = 0;
    while (i < inSize && o < outSize) {
        const uint8 code = in[i++];
        if (code < 128) {
            size_t k = size_t(code) + 1;
            if (k > inSize - i) k = inSize - i;
            if (k > outSize - o) k = outSize - o;
            std::memcpy(out + o, in + i, k);
            i += size_t(code) + 1;
            o += k;
        } else {
            if (i >= inSize) break;
            size_t k = uint8(1 - code);
            if (code == 128) k = 129;
            if (k > outSize - o) k = outSize - o;
            std::memset(out + o, in[i++], k);
            o += k;
        }
    }
    return o;
}

// ---------------------------------------------------------------------------
// LbmFile

LbmFile::LbmFile()
    : bodyLength_(0),
      thumbLength_(0),
      formLength_(0),
      width_(LBM_WIDTH),
      height_(LBM_HEIGHT),
      unpacked_(0),
      image_(LBM_IMAGE_BYTES),
      pack_(kRowWorst * LBM_HEIGHT + 1),
      thumb_(LBM_THUMB_BYTES),
      thumbPack_(kThumbRowWorst * LBM_THUMB_HEIGHT + 1) {
    std::memset(header_, 0, sizeof header_);
    std::memset(palette_, 0, sizeof palette_);
}

void LbmFile::Pack() {
    for (int r = 0; r < LBM_THUMB_HEIGHT; ++r)
        for (int c = 0; c < LBM_THUMB_WIDTH; ++c)
            thumb_[size_t(r) * LBM_THUMB_WIDTH + c] = image_[size_t(4 * r) * LBM_WIDTH + size_t(4 * c)];
    size_t body = 0;
    for (int r = 0; r < LBM_HEIGHT; ++r)
        body += ByteRun1Pack(&image_[size_t(r) * LBM_WIDTH], LBM_WIDTH, &pack_[body]);
    pack_[body] = 0;  // the pad byte, when the length is odd
    size_t thumb = 0;
    for (int r = 0; r < LBM_THUMB_HEIGHT; ++r)
        thumb += ByteRun1Pack(&thumb_[size_t(r) * LBM_THUMB_WIDTH], LBM_THUMB_WIDTH, &thumbPack_[thumb]);
    thumbPack_[thumb] = 0;
    bodyLength_ = uint32(body);
    thumbLength_ = uint32(thumb);
    formLength_ = uint32(LBM_THUMB_OFFSET) + Even(thumbLength_) + Even(bodyLength_);
    width_ = LBM_WIDTH;
    height_ = LBM_HEIGHT;
}

namespace {

// The whole file in order.
void Emit(Sink& s, const uint8* palette, const uint8* thumbPack, uint32 thumbLength, const uint8* body,
          uint32 bodyLength, uint32 formLength) {
    s.Id("FORM");
    s.U32(formLength);
    s.Id("PBM ");
    s.Id("BMHD");
    s.U32(kBmhdLength);
    s.U16(LBM_WIDTH);
    s.U16(LBM_HEIGHT);
    s.U16(0);
    s.U16(0);
    s.U8(8);  // planes
    s.U8(0);  // masking
    s.U8(1);  // ByteRun1
    s.U8(0);
    s.U16(kTransparent);
    s.U8(5);  // aspect
    s.U8(6);
    s.U16(LBM_WIDTH);
    s.U16(200);  // the page height as the format's writers set it
    s.Id("CMAP");
    s.U32(LBM_PALETTE_BYTES);
    s.Put(palette, LBM_PALETTE_BYTES);
    s.Id("DPPS");
    s.U32(kDppsLength);
    s.Zeros(kDppsLength);
    for (int k = 0; k < kCycleChunks; ++k) {
        s.Id("CRNG");
        s.U32(kCycleLength);
        s.Zeros(kCycleLength);
    }
    s.Id("TINY");
    s.U32(thumbLength + 4);
    s.U16(LBM_THUMB_WIDTH);
    s.U16(LBM_THUMB_HEIGHT);
    s.Put(thumbPack, Even(thumbLength));
    s.Id("BODY");
    s.U32(Even(bodyLength));
    s.Put(body, Even(bodyLength));
}

}  // namespace

std::vector<uint8> LbmFile::Bytes() {
    Pack();
    std::vector<uint8> out;
    Sink s;
    s.bytes = &out;
    Emit(s, palette_, thumbPack_.data(), thumbLength_, pack_.data(), bodyLength_, formLength_);
    std::memcpy(header_, out.data(), LBM_HEADER_BYTES);
    return out;
}

bool LbmFile::Write(const char* name) {
    Pack();
    FILE* f = OsFileBeginReplace(name, "wb");
    if (!f) {
        OsLog("Snap: Cannot open file %s", name);
        return false;
    }
    Sink s;
    s.file = f;
    Emit(s, palette_, thumbPack_.data(), thumbLength_, pack_.data(), bodyLength_, formLength_);
    if (!OsFileEndReplace(f, s.ok)) {
        OsLog("Snap: cannot write %s", name);
        return false;
    }
    return true;
}

bool LbmFile::Read(const char* name) {
    FILE* f = OsFileOpen(name, "rb");
    if (!f) {
        OsLog("Snap: Cannot open file %s", name);
        return false;
    }
    std::vector<uint8> bytes;
    uint8 chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() <= LBM_READ_MAX)
        bytes.insert(bytes.end(), chunk, chunk + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return Fail("Snap: read sData wrong");
    if (bytes.size() > LBM_READ_MAX) return Fail("Snap: the file is too large to be a snapshot");
    return ReadBytes(bytes.data(), bytes.size());
}

bool LbmFile::ReadBytes(const uint8* b, size_t size) {
    unpacked_ = 0;
    if (size < LBM_HEADER_BYTES) return Fail("Snap: read header - something wrong...");
    if (std::memcmp(b, "FORM", 4) != 0 && std::memcmp(b, "LIST", 4) != 0 && std::memcmp(b, "CAT ", 4) != 0)
        return Fail("BAD FILE - no FORM,LIST,or CAT");
    if (std::memcmp(b + 8, "PBM ", 4) != 0 || std::memcmp(b + 12, "BMHD", 4) != 0)
        return Fail("Snap: read header - something wrong...");
    std::memcpy(header_, b, LBM_HEADER_BYTES);
    width_ = int32(Be16(b + 20));
    height_ = int32(Be16(b + 22));
    formLength_ = Be32(b + 4);

    // The chunks after BMHD, each as long as its length says and padded to
    // an even length; a CMAP right after BMHD is the palette.
    const uint32 bmhd = Be32(b + 16);
    uint64_t at = 20 + uint64_t(bmhd) + (bmhd & 1);
    bool first = true;
    while (at + 8 <= size) {
        const uint8* c = b + at;
        const uint32 length = Be32(c + 4);
        const uint64_t data = at + 8;
        if (first && std::memcmp(c, "CMAP", 4) == 0) {
            const size_t take = length < LBM_PALETTE_BYTES ? length : LBM_PALETTE_BYTES;
            if (data + take > size) break;
            std::memcpy(palette_, b + data, take);
        }
        first = false;
        if (std::memcmp(c, "BODY", 4) == 0) {
            if (data + length > size) break;
            bodyLength_ = length;
            unpacked_ = ByteRun1Unpack(b + data, length, image_.data(), image_.size());
            if (unpacked_ == 0) return Fail("Snap: Error reading sData file");
            return true;
        }
        at = data + uint64_t(length) + (length & 1);
    }
    return Fail("Snap: read sData wrong");
}
