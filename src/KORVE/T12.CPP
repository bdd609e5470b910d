// T12 packing and unpacking; see T12.HPP for the stream.
#include "T12.HPP"

#include <cstdio>

#include "FILE.HPP"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace {

// ---------------------------------------------------------------------------
// Encoder

// Open-addressing table of the strings seen so far, keyed by (prefix, byte).
constexpr int kHashSize = 5021;  // a prime above the 3837 strings of one dictionary

struct EncoderTable {
    std::array<uint16, kHashSize> code;  // 0 = empty (real codes start at 259)
    std::array<uint16, kHashSize> prefix;
    std::array<uint8, kHashSize> byte;

    void Clear() { code.fill(0); }

    // The slot holding (p, c), or the empty slot where it belongs.
    int Find(uint16 p, uint8 c) const {
        int index = (int(c) << 4) ^ int(p);
        const int step = index == 0 ? 1 : kHashSize - index;
        while (code[index] != 0 && !(prefix[index] == p && byte[index] == c)) {
            index -= step;
            if (index < 0) index += kHashSize;
        }
        return index;
    }
};

// Collects codes most significant bit first and hands out whole bytes.
template <class Sink>
class BitWriter {
public:
    explicit BitWriter(Sink& sink) : sink_(sink) {}

    bool Put(uint32 code, int width) {
        acc_ = (acc_ << width) | code;
        bits_ += width;
        while (bits_ >= 8) {
            bits_ -= 8;
            if (!sink_.Put(uint8(acc_ >> bits_))) return false;
            ++written_;
        }
        return true;
    }
    // Writes the partly filled last byte, its unused low bits 0.
    bool Finish() {
        if (bits_ == 0) return true;
        if (!sink_.Put(uint8(acc_ << (8 - bits_)))) return false;
        ++written_;
        bits_ = 0;
        return true;
    }
    size_t written() const { return written_; }

private:
    Sink& sink_;
    uint32 acc_ = 0;  // only the low bits_ bits matter
    int bits_ = 0;
    size_t written_ = 0;
};

struct WriterSink {
    ByteWriter& out;
    bool Put(uint8 b) {
        out.u8(b);
        return true;
    }
};

struct VirtualSink {
    T12ByteSink& out;
    bool Put(uint8 b) { return out.Put(b); }
};

template <class Sink>
T12Result Encode(const uint8* data, size_t length, Sink& sink, bool* lastByte) {
    T12Result r;
    if (lastByte) *lastByte = false;
    BitWriter<Sink> bits(sink);
    auto fail = [&](bool last) {
        r.status = T12Status::WriteFailed;
        r.produced = bits.written();
        if (lastByte) *lastByte = last;
        return r;
    };

    auto table = std::make_unique<EncoderTable>();
    table->Clear();
    int width = T12_MIN_WIDTH;
    uint32 next = T12_FIRST_CODE;
    uint32 limit = (1u << T12_MIN_WIDTH) - 1;

    uint16 pending = length == 0 ? T12_CODE_END : data[0];
    for (size_t i = 1; i < length; ++i) {
        const uint8 c = data[i];
        const int slot = table->Find(pending, c);
        if (table->code[slot] != 0) {
            pending = table->code[slot];
            continue;
        }
        table->code[slot] = uint16(next);
        table->prefix[slot] = pending;
        table->byte[slot] = c;
        ++next;
        if (!bits.Put(pending, width)) return fail(false);
        pending = c;
        if (next > T12_MAX_CODE) {
            if (!bits.Put(T12_CODE_RESET, width)) return fail(false);
            table->Clear();
            width = T12_MIN_WIDTH;
            next = T12_FIRST_CODE;
            limit = (1u << T12_MIN_WIDTH) - 1;
        } else if (next > limit) {
            if (!bits.Put(T12_CODE_WIDEN, width)) return fail(false);
            ++width;
            limit = limit * 2 + 1;
        }
    }
    if (!bits.Put(pending, width) || !bits.Put(T12_CODE_END, width)) return fail(false);
    if (!bits.Finish()) return fail(true);
    r.produced = bits.written();
    r.consumed = length;
    return r;
}

// ---------------------------------------------------------------------------
// Decoder
//
// Every dictionary string is a string already written out: the string of
// the previous code followed by the first byte of the string after it. So
// the decoder keeps, for each code, where its string starts in the output
// and how long it is, and copies it from there. The codes below 256 name
// strings of one byte kept in a fixed table, so every code is copied alike.

constexpr int kDictSize = T12_MAX_CODE + 1;

struct DecoderEntry {
    const uint8* from;
    size_t length;
};

struct DecoderTable {
    std::array<DecoderEntry, kDictSize> entry;  // codes from 259; written before read
};

// The strings of the codes below 256, one byte each. A chunk copy of one
// reads up to 15 bytes past it, hence the tail.
struct LiteralTable {
    uint8 bytes[256 + 16];
    DecoderEntry entry[256];
    constexpr LiteralTable() : bytes(), entry() {
        for (int i = 0; i < 256; ++i) bytes[i] = uint8(i);
        for (int i = 0; i < 256; ++i) entry[i] = DecoderEntry{bytes + i, 1};
    }
};
constexpr LiteralTable kLiterals{};

// Stream input one byte at a time, ended by the limit or the source's end.
struct VirtualSource {
    T12ByteSource& in;
    size_t left;
    bool Next(uint8& b) {
        if (left == 0) return false;
        --left;
        return in.Next(b);
    }
};

// Codes from a stream source. A byte is fetched only when a bit of it is
// needed, so the source is left just past the byte holding the last code.
class StreamBits {
public:
    explicit StreamBits(VirtualSource& src) : src_(src) {}

    // One code of the given width; false when the input ends first.
    bool Get(int width, uint32& code) {
        while (bits_ < width) {
            uint8 b;
            if (!src_.Next(b)) return false;
            ++consumed_;
            acc_ = (acc_ << 8) | b;
            bits_ += 8;
        }
        bits_ -= width;
        code = (acc_ >> bits_) & ((1u << width) - 1);
        return true;
    }
    size_t consumed() const { return consumed_; }

private:
    VirtualSource& src_;
    uint32 acc_ = 0;
    int bits_ = 0;
    size_t consumed_ = 0;
};

inline std::uint64_t LoadBigEndian64(const uint8* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

// Codes from memory, taken straight from the eight bytes at the code's bit
// position. It counts the same bytes as StreamBits: those holding a bit of
// a code read, or all of them once the input ends inside a code.
class MemoryBits {
public:
    MemoryBits(const uint8* p, size_t n)
        : p_(p), n_(n), endBit_(std::uint64_t(n) * 8), wordEnd_(n >= 8 ? std::uint64_t(n - 7) * 8 : 0) {}

    bool Get(int width, uint32& code) {
        std::uint64_t word;
        if (pos_ < wordEnd_) [[likely]] {
            word = LoadBigEndian64(p_ + (pos_ >> 3));
        } else {
            if (pos_ + std::uint64_t(width) > endBit_) {
                pos_ = endBit_;
                return false;
            }
            word = 0;
            for (size_t i = size_t(pos_ >> 3), k = 0; i < n_; ++i, ++k) word |= std::uint64_t(p_[i]) << (56 - 8 * k);
        }
        code = uint32((word << (pos_ & 7)) >> (64 - width));
        pos_ += std::uint64_t(width);
        return true;
    }
    size_t consumed() const { return size_t((pos_ + 7) >> 3); }

private:
    const uint8* p_;
    size_t n_;
    std::uint64_t pos_ = 0;     // bits read
    std::uint64_t endBit_;      // bits in the input
    std::uint64_t wordEnd_;     // below this bit position eight whole bytes follow
};

constexpr size_t kChunk = 16;

// Copies n bytes from s to d in whole chunks, each read before it is
// written; at least one chunk, even for n = 0. The bytes it needs lie
// before d in the output (s + n <= d) or outside it; the caller leaves room
// for the chunk that runs past n, whose bytes are overwritten by the
// strings that follow.
inline void CopyChunks(uint8* d, const uint8* s, size_t n) {
    size_t i = 0;
    do {
        uint8 chunk[kChunk];
        std::memcpy(chunk, s + i, kChunk);
        std::memcpy(d + i, chunk, kChunk);
        i += kChunk;
    } while (i < n);
}

template <class Bits>
T12Result Decode(Bits& bits, uint8* dst, size_t dstSize) {
    T12Result r;
    std::unique_ptr<DecoderTable> table(new DecoderTable);
    DecoderEntry* const entry = table->entry.data();
    uint8* const dstEnd = dst + dstSize;
    uint8* op = dst;  // the output's end
    auto finish = [&](T12Status s) {
        r.status = s;
        r.produced = size_t(op - dst);
        r.consumed = bits.consumed();
        return r;
    };

    for (;;) {  // once per dictionary (the stream's start and every reset)
        int width = T12_MIN_WIDTH;
        uint32 next = T12_FIRST_CODE;
        uint32 code;
        if (!bits.Get(width, code)) return finish(T12Status::EndOfData);
        if (code == T12_CODE_END) return finish(T12Status::Ok);
        // A dictionary starts with a byte: nothing else can name a string yet.
        if (code > 255) return finish(T12Status::BadCode);
        if (op == dstEnd) return finish(T12Status::TooLarge);
        const uint8* prev = op;  // the previous code's string
        size_t prevLength = 1;
        *op++ = uint8(code);

        for (;;) {
            if (!bits.Get(width, code)) return finish(T12Status::EndOfData);
            if (code - T12_CODE_END < 3u) [[unlikely]] {
                if (code == T12_CODE_END) return finish(T12Status::Ok);
                if (code == T12_CODE_RESET) break;
                if (++width > T12_MAX_WIDTH) return finish(T12Status::BadCode);
                continue;
            }
            if (code > next || next > T12_MAX_CODE) return finish(T12Status::BadCode);

            // The new entry is the previous string plus the first byte of
            // this one. It is made first, so a code equal to the next free
            // one finds its string: the previous string plus its own first
            // byte, whose last byte is the first byte it writes.
            entry[next] = DecoderEntry{prev, prevLength + 1};
            ++next;
            prev = op;
            const DecoderEntry e = (code < 256 ? kLiterals.entry : entry)[code];
            const size_t last = e.length - 1;
            if (size_t(dstEnd - op) >= e.length + kChunk) [[likely]] {
                CopyChunks(op, e.from, last);
            } else if (e.length <= size_t(dstEnd - op)) {
                std::memcpy(op, e.from, last);
            } else {
                // Fill what fits, then report the overflow.
                for (const uint8* s = e.from; op < dstEnd;) *op++ = *s++;
                return finish(T12Status::TooLarge);
            }
            op[last] = e.from[last];
            op += e.length;
            prevLength = e.length;
        }
    }
}

[[noreturn]] void ExpandFailed(T12Status s) {
    if (s == T12Status::EndOfData) APanic("T12_InputBits: unexpected end of data!\n");
    APanic("T12_Expand: damaged data!\n");
}

uint32 ExpandResult(const T12Result& r, uint32 dstSize) {
    switch (r.status) {
        case T12Status::Ok:
            return uint32(r.produced);
        case T12Status::TooLarge:
            return dstSize + 1;
        default:
            ExpandFailed(r.status);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Packing

T12Result T12Encode(const uint8* data, size_t length, ByteWriter& out) {
    WriterSink sink{out};
    return Encode(data, length, sink, nullptr);
}

T12Result T12Encode(const uint8* data, size_t length, T12ByteSink& out, bool* lastByte) {
    VirtualSink sink{out};
    return Encode(data, length, sink, lastByte);
}

uint32 T12_Flatten(ByteWriter& out, uint32 length, const uint8* data) {
    return uint32(T12Encode(data, length, out).produced);
}

uint32 T12_Flatten(T12ByteSink& out, uint32 length, const uint8* data) {
    bool last = false;
    T12Result r = T12Encode(data, length, out, &last);
    if (!r.ok()) {
        if (last) APanic("T12_Flatten: unable to write rack!\n");
        APanic("T12_Outputbits: rack error!\n");
    }
    return uint32(r.produced);
}

uint32 WritePacked(ByteWriter& out, uint32 length, const uint8* data, uint16 flags) {
    if (T12_IsPacked(flags)) return T12_Flatten(out, length, data);
    out.bytes(data, length);
    return length;
}

// ---------------------------------------------------------------------------
// Unpacking

T12Result T12Decode(ByteReader& in, size_t limit, uint8* dst, size_t dstSize) {
    MemoryBits bits(in.data() + in.pos(), std::min(limit, in.remaining()));
    T12Result r = Decode(bits, dst, dstSize);
    in.skip(r.consumed);
    return r;
}

T12Result T12Decode(T12ByteSource& in, size_t limit, uint8* dst, size_t dstSize) {
    VirtualSource src{in, limit};
    StreamBits bits(src);
    return Decode(bits, dst, dstSize);
}

uint32 T12_Expand(ByteReader& in, uint32 limit, uint8* dst, uint32 dstSize) {
    return ExpandResult(T12Decode(in, limit, dst, dstSize), dstSize);
}

uint32 T12_Expand(T12ByteSource& in, uint32 limit, uint8* dst, uint32 dstSize) {
    return ExpandResult(T12Decode(in, limit, dst, dstSize), dstSize);
}

uint32 ReadPacked(ByteReader& in, uint32 length, uint8* dst, uint16 flags) {
    if (T12_IsPacked(flags)) return T12_Expand(in, length, dst, length);
    if (!in.bytes(dst, length)) APanic("ReadPacked: unexpected end of data!\n");
    return 0;
}

namespace {

class FileSource : public T12ByteSource {
public:
    explicit FileSource(TFile& f) : f_(f) {}
    bool Next(uint8& byte) override {
        int c = f_.ReadByte();
        if (c == EOF) return false;
        byte = uint8(c);
        return true;
    }

private:
    TFile& f_;
};

class FileSink : public T12ByteSink {
public:
    explicit FileSink(TFile& f) : f_(f) {}
    bool Put(uint8 byte) override { return f_.Write(&byte, 1, 1) == 1; }

private:
    TFile& f_;
};

}  // namespace

uint32 ReadPacked(TFile& in, uint32 length, uint8* dst, uint16 flags) {
    if (T12_IsPacked(flags)) {
        FileSource src(in);
        return T12_Expand(src, length, dst, length);
    }
    in.Read(dst, 1, length);
    return 0;
}

uint32 WritePacked(TFile& out, uint32 length, const uint8* data, uint16 flags) {
    if (T12_IsPacked(flags)) {
        FileSink sink(out);
        return T12_Flatten(sink, length, data);
    }
    return uint32(out.Write(data, 1, length));
}
