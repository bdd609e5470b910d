// T12 packing: the stream layout, round trips, and the expander's handling of
// damaged, truncated and oversized streams.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BYTES.HPP"
#include "T12.HPP"

namespace {

using Bytes = std::vector<uint8>;

// Besides packing, this checks on each use that the count in the result agrees with the bytes that
// reached the writer.
Bytes Pack(const Bytes& in) {
    ByteWriter w;
    T12Result r = T12Encode(in.data(), in.size(), w);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.produced, w.size());
    return w.data();
}

// Unpacks into a buffer of `room` bytes followed by guard bytes that must
// stay untouched.
T12Result Unpack(const Bytes& packed, size_t room, Bytes& out, size_t limit = SIZE_MAX) {
    constexpr size_t kGuard = 64;
    Bytes buf(room + kGuard, 0xA5);
    ByteReader in(packed);
    T12Result r = T12Decode(in, limit, buf.data(), room);
    // The guard bytes hold 0xA5, and the first changed one is reported with its position; the
    // break keeps a long overrun from filling the log.
    for (size_t i = room; i < buf.size(); ++i) {
        if (buf[i] != 0xA5) {
            ADD_FAILURE() << "wrote past the destination at " << i;
            break;
        }
    }
    EXPECT_LE(r.produced, room);
    EXPECT_LE(r.consumed, packed.size());
    // Just the produced bytes are handed back, so after a failure the caller sees the part that
    // was unpacked before it.
    out.assign(buf.begin(), buf.begin() + r.produced);
    return r;
}

// The same seed gives the same bytes again within one standard library, but the distribution may
// differ between libraries. Tests on this data therefore check properties, not exact streams. A
// smaller alphabet means more repetition and longer strings in the dictionary.
Bytes RandomBytes(size_t n, uint32 seed, int alphabet = 256) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(0, alphabet - 1);
    Bytes b(n);
    for (auto& x : b) x = uint8(d(rng));
    return b;
}

// Writes codes most significant bit first, the way a stream is laid out.
class CodeWriter {
public:
    // Bits fill a byte from the top down, and a code may run over into the next byte. 'A' (0x41)
    // in 9 bits gives the byte 0x20 and leaves its last 1 as the top bit of the next byte.
    CodeWriter& Put(uint32 code, int width) {
        for (int i = width - 1; i >= 0; --i) {
            cur_ = uint8(cur_ | (((code >> i) & 1) << (7 - used_)));
            if (++used_ == 8) {
                out_.push_back(cur_);
                cur_ = 0;
                used_ = 0;
            }
        }
        return *this;
    }
    Bytes Done() {
        Bytes b = out_;
        // A partly filled last byte is padded with zero bits; when the codes end on a byte border,
        // nothing is added.
        if (used_) b.push_back(cur_);
        return b;
    }

private:
    Bytes out_;
    uint8 cur_ = 0;
    int used_ = 0;
};

struct Code {
    uint32 code;
    int width;
};

// Splits a stream into its codes, following only the widen and reset codes.
std::vector<Code> Codes(const Bytes& packed) {
    std::vector<Code> codes;
    size_t bit = 0;
    int width = 9;
    // The loop also ends when fewer bits than one code remain, so the padding of the last byte is
    // not taken for a code.
    while (bit + width <= packed.size() * 8) {
        uint32 c = 0;
        for (int i = 0; i < width; ++i, ++bit)
            c = (c << 1) | ((packed[bit / 8] >> (7 - bit % 8)) & 1);
        codes.push_back({c, width});
        if (c == 256) break;
        // The widen code itself still has the old width; the code after it is one bit wider. A
        // reset takes the width back to 9 in the same way.
        if (c == 257) ++width;
        if (c == 258) width = 9;
    }
    return codes;
}

// The expander stops at the first end code: for an empty input (two end
// codes) the last byte is never needed.
size_t ConsumedBytes(const Bytes& in, const Bytes& packed) {
    // The empty stream is two 9-bit end codes in three bytes. The first one ends in the second
    // byte, so two bytes are consumed.
    return in.empty() ? packed.size() - 1 : packed.size();
}

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

// These streams pin the layout down to the bit, which a round trip cannot do: an encoder and an
// expander changed in the same way would still agree with each other. "ABC" is three bytes and an
// end code, 4 * 9 = 36 bits in five bytes.
TEST(T12, KnownStreams) {
    struct Case {
        Bytes in;
        Bytes packed;
    } cases[] = {
        {{0x41, 0x42, 0x43}, {0x20, 0x90, 0x88, 0x70, 0x00}},
        {{}, {0x80, 0x40, 0x00}},
        // "AAAA": A, then 259 (= AA) while 259 is still the next free code.
        {Str("AAAA"), CodeWriter().Put('A', 9).Put(259, 9).Put('A', 9).Put(256, 9).Done()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Pack(c.in), c.packed);
        Bytes out;
        T12Result r = Unpack(c.packed, c.in.size(), out);
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.consumed, ConsumedBytes(c.in, c.packed));
        EXPECT_EQ(out, c.in);
    }
}

TEST(T12, WidensAt511AndResetsAfter4095) {
    Bytes packed = Pack(RandomBytes(40000, 7));
    std::vector<Code> codes = Codes(packed);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back().code, 256u);

    // Data codes since the last reset; the k-th one (from 1) assigns code 258 + k.
    int data = 0;
    int widens = 0, resets = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        const Code& c = codes[i];
        if (c.code == 257) {
            ++widens;
            // Assigning 511, 1023 and 2047 widens, in the width of the code before.
            const int assigned = 258 + data;
            // In 9 bits the 253rd data code assigns 258 + 253 = 511, the highest number that width
            // can hold, so the widen code is due right there.
            EXPECT_EQ(assigned, (1 << c.width) - 1) << "at code " << i;
            EXPECT_EQ(codes[i - 1].width, c.width);
            ASSERT_LT(i + 1, codes.size());
            EXPECT_EQ(codes[i + 1].width, c.width + 1);
        } else if (c.code == 258) {
            ++resets;
            // A reset is due when the last entry is assigned, after 3837 data codes: 258 + 3837 =
            // 4095.
            EXPECT_EQ(258 + data, 4095) << "at code " << i;
            EXPECT_EQ(c.width, 12);
            EXPECT_EQ(codes[i - 1].width, 12);
            ASSERT_LT(i + 1, codes.size());
            EXPECT_EQ(codes[i + 1].width, 9);
            EXPECT_LT(codes[i + 1].code, 256u);  // a dictionary starts with a byte
            data = 0;
        } else if (c.code != 256) {
            ++data;
        }
    }
    EXPECT_GE(resets, 5);
    // A dictionary that is filled up passes three widenings, 9 to 12 bits. The last one may end
    // anywhere, so it adds between none and three.
    EXPECT_GE(widens, 3 * resets);
    EXPECT_LE(widens, 3 * (resets + 1));
}

TEST(T12, RoundTripsManySizesAndKinds) {
    struct Kind {
        const char* name;
        int alphabet;
    } kinds[] = {{"random", 256}, {"two symbols", 2}, {"constant", 1}, {"text-like", 27}};
    const size_t sizes[] = {0, 1, 2, 3, 4, 17, 255, 256, 257, 511, 1000, 4096, 5003, 65536, 300000};
    for (const auto& k : kinds) {
        for (size_t n : sizes) {
            // The seed depends on size and alphabet, so a failing case can be repeated alone. A
            // single-symbol alphabet gives one long run, where codes are used before the expander
            // has completed their entry, as in "AAAA".
            Bytes in = RandomBytes(n, uint32(n * 31 + k.alphabet), k.alphabet);
            Bytes packed = Pack(in);
            Bytes out;
            T12Result r = Unpack(packed, n, out);
            ASSERT_TRUE(r.ok()) << k.name << " " << n;
            EXPECT_EQ(r.consumed, ConsumedBytes(in, packed)) << k.name << " " << n;
            ASSERT_EQ(out, in) << k.name << " " << n;
        }
    }
    // 300000 random bytes refill the dictionary many times over.
    std::vector<Code> codes = Codes(Pack(RandomBytes(300000, 300000 * 31 + 256)));
    size_t resets = 0;
    for (const Code& c : codes) resets += c.code == 258;
    // At one byte a code, 300000 bytes would fill about 78 dictionaries of 3837 entries. Strings
    // of two or more bytes lower that, so 50 is a loose lower bound.
    EXPECT_GE(resets, 50u);
}

TEST(T12, ReadsNoFurtherThanTheEndCodeOrTheLimit) {
    Bytes in = RandomBytes(3000, 11, 16);
    Bytes packed = Pack(in);
    Bytes withTail = packed;
    withTail.insert(withTail.end(), {1, 2, 3});

    Bytes out(in.size());
    ByteReader r(withTail);
    EXPECT_TRUE(T12Decode(r, SIZE_MAX, out.data(), out.size()).ok());
    // The reader must stand right behind the stream, so whatever follows it in a file can be read
    // next.
    EXPECT_EQ(r.pos(), packed.size());
    EXPECT_EQ(out, in);

    ByteReader exact(packed);
    EXPECT_TRUE(T12Decode(exact, packed.size(), out.data(), out.size()).ok());
    ByteReader shortLimit(packed);
    // The limit counts as the end of the data even when the reader has more: one byte less cuts
    // off part of the end code.
    EXPECT_EQ(T12Decode(shortLimit, packed.size() - 1, out.data(), out.size()).status,
              T12Status::EndOfData);
}

TEST(T12, EveryTruncationEndsCleanly) {
    Bytes packed = Pack(RandomBytes(600, 5, 8));
    // The end code of a stream with data reaches into the last byte, so any shorter prefix lacks
    // it, down to the empty one.
    for (size_t n = 0; n < packed.size(); ++n) {
        Bytes cut(packed.begin(), packed.begin() + n), out;
        EXPECT_EQ(Unpack(cut, 600, out).status, T12Status::EndOfData) << n;
    }
}

TEST(T12, DamagedStreamsAreRefused) {
    struct Case {
        const char* what;
        Bytes stream;
        T12Status status;
    };
    CodeWriter full;
    // After the first code every code adds an entry: 3838 codes fill 259 to 4095.
    for (int i = 0; i < 3839; ++i) full.Put('x', 9);
    // The first code adds no entry, so 3838 codes leave the table just full with 1 + 3837, and the
    // 3839th finds no room. No widen code is written, so the width stays 9 throughout.
    full.Put(256, 9);
    CodeWriter almostFull;
    for (int i = 0; i < 3838; ++i) almostFull.Put('x', 9);
    almostFull.Put(256, 9);
    // After a first 'A' the next free code is 259. It may be used at once, as in "AAAA", but 260
    // names nothing yet. A stream has to begin with a plain byte, so strings, widen and reset are
    // refused in first place.
    Case cases[] = {
        {"first code names a string", CodeWriter().Put(300, 9).Put(256, 9).Done(), T12Status::BadCode},
        {"first code widens", CodeWriter().Put(257, 9).Put(256, 10).Done(), T12Status::BadCode},
        {"first code resets", CodeWriter().Put(258, 9).Put(256, 9).Done(), T12Status::BadCode},
        {"code past the table", CodeWriter().Put('A', 9).Put(260, 9).Put(256, 9).Done(),
         T12Status::BadCode},
        {"code far past the table", CodeWriter().Put('A', 9).Put(511, 9).Put(256, 9).Done(),
         T12Status::BadCode},
        {"width past 12 bits",
         CodeWriter().Put('A', 9).Put(257, 9).Put(257, 10).Put(257, 11).Put(257, 12).Put(256, 13).Done(),
         T12Status::BadCode},
        {"dictionary full without a reset", full.Done(), T12Status::BadCode},
        {"dictionary just full", almostFull.Done(), T12Status::Ok},
        {"no end code", CodeWriter().Put('A', 9).Put('B', 9).Done(), T12Status::EndOfData},
        {"reset then end", CodeWriter().Put('A', 9).Put(258, 9).Put('B', 9).Put(256, 9).Done(),
         T12Status::Ok},
    };
    for (const auto& c : cases) {
        Bytes out;
        // The room of 8192 bytes is larger than any output here, so a case cannot end as TooLarge
        // before its own condition is reached.
        EXPECT_EQ(Unpack(c.stream, 8192, out).status, c.status) << c.what;
    }
}

TEST(T12, OutputNeverPassesTheDestination) {
    Bytes in = RandomBytes(20000, 3, 4);
    Bytes packed = Pack(in);
    for (size_t room : {size_t(0), size_t(1), size_t(100), in.size() - 1}) {
        Bytes out;
        T12Result r = Unpack(packed, room, out);
        EXPECT_EQ(r.status, T12Status::TooLarge) << room;
        // The buffer is filled to the last byte before the expander gives up, and what is in it is
        // the correct beginning of the data.
        EXPECT_EQ(r.produced, room);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin())) << room;
    }
    // The engine's form reports room + 1 so a "longer than the area" check fires.
    Bytes dst(100);
    ByteReader r(packed);
    EXPECT_EQ(T12_Expand(r, uint32(packed.size()), dst.data(), 100), 101u);
}

TEST(T12, ExpanderFailuresAreFatal) {
    // One 9-bit code takes two bytes, which leaves 7 padding bits, too few for another code. The
    // allowed length of 100 is larger than the stream, so it is the stream itself that ends.
    Bytes truncated = CodeWriter().Put('A', 9).Done();
    Bytes damaged = CodeWriter().Put('A', 9).Put(400, 9).Put(256, 9).Done();
    uint8 dst[16];
    EXPECT_EXIT(
        {
            ByteReader r(truncated);
            T12_Expand(r, 100, dst, sizeof dst);
        },
        testing::ExitedWithCode(1), "T12_InputBits: unexpected end of data!");
    EXPECT_EXIT(
        {
            ByteReader r(damaged);
            T12_Expand(r, 100, dst, sizeof dst);
        },
        testing::ExitedWithCode(1), "T12_Expand: damaged data!");
    const uint8 three[3] = {1, 2, 3};
    // With flags 0 the bytes are copied as they are, and running out of them is fatal there as
    // well.
    EXPECT_EXIT(
        {
            ByteReader r(three, sizeof three);
            ReadPacked(r, 4, dst, 0);
        },
        testing::ExitedWithCode(1), "ReadPacked: unexpected end of data!");
}

TEST(T12, PackingFlagsChooseT12OrPlain) {
    Bytes data = RandomBytes(5000, 9, 3);
    struct Case {
        uint16 flags;
        bool packed;
    } cases[] = {{0, false}, {2, true}, {4, false}, {6, true}, {8, false}, {10, false}, {3, false}};
    // The bit of value 2 is needed but does not suffice: 2 and 6 are packed, while 3 and 10 also
    // contain it and stay plain.
    for (const auto& c : cases) {
        ByteWriter w;
        uint32 written = WritePacked(w, uint32(data.size()), data.data(), c.flags);
        EXPECT_EQ(written, w.size()) << c.flags;
        EXPECT_EQ(T12_IsPacked(c.flags), c.packed) << c.flags;
        if (c.packed)
            EXPECT_EQ(w.data(), Pack(data)) << c.flags;
        else
            EXPECT_EQ(w.data(), data) << c.flags;

        Bytes out(data.size());
        ByteReader r(w.data());
        uint32 result = ReadPacked(r, uint32(data.size()), out.data(), c.flags);
        // A result of 0 means that the data was stored plain, not that nothing was read; the
        // buffer is full in both cases.
        EXPECT_EQ(result, c.packed ? data.size() : 0u) << c.flags;
        EXPECT_EQ(out, data) << c.flags;
        EXPECT_EQ(r.pos(), w.size()) << c.flags;
    }
}

// Stream forms, as a file would be read and written.
class VectorSource : public T12ByteSource {
public:
    // Only a reference is kept, so the vector has to outlive the source.
    explicit VectorSource(const Bytes& b) : b_(b) {}
    bool Next(uint8& byte) override {
        if (pos_ == b_.size()) return false;
        byte = b_[pos_++];
        return true;
    }
    size_t pos() const { return pos_; }

private:
    const Bytes& b_;
    size_t pos_ = 0;
};

class FailingSink : public T12ByteSink {
public:
    explicit FailingSink(size_t failAt) : failAt_(failAt) {}
    bool Put(uint8 byte) override {
        // The byte at position failAt_ is refused and not stored, so out holds exactly what was
        // accepted. SIZE_MAX makes a sink that in practice takes everything.
        if (out.size() == failAt_) return false;
        out.push_back(byte);
        return true;
    }
    Bytes out;

private:
    size_t failAt_;
};

TEST(T12, StreamFormsMatchTheMemoryForms) {
    Bytes data = RandomBytes(12345, 21, 40);
    FailingSink sink(SIZE_MAX);
    const uint32 written = T12_Flatten(sink, uint32(data.size()), data.data());
    EXPECT_EQ(written, sink.out.size());
    EXPECT_EQ(sink.out, Pack(data));

    Bytes withTail = sink.out;
    withTail.push_back(0xFF);
    VectorSource src(withTail);
    Bytes out(data.size());
    // The length passed includes the extra byte, so it is the end code alone that stops the
    // expander in front of it.
    EXPECT_EQ(T12_Expand(src, uint32(withTail.size()), out.data(), uint32(out.size())), data.size());
    EXPECT_EQ(out, data);
    EXPECT_EQ(src.pos(), sink.out.size());  // the byte after the end code is still unread

    const Bytes shorter(sink.out.begin(), sink.out.end() - 1);
    VectorSource cut(shorter);
    EXPECT_EQ(T12Decode(cut, SIZE_MAX, out.data(), out.size()).status, T12Status::EndOfData);
}

TEST(T12, RefusedWritesAreFatal) {
    const uint8 abc[] = {0x41, 0x42, 0x43};  // four whole bytes and a partly filled fifth
    // Refusing the first byte hits the writer of whole bytes, while accepting four and refusing
    // the fifth hits the final flush. The two messages show that both places check the result of
    // Put.
    EXPECT_EXIT(
        {
            FailingSink s(0);
            T12_Flatten(s, 3, abc);
        },
        testing::ExitedWithCode(1), "T12_Outputbits: rack error!");
    EXPECT_EXIT(
        {
            FailingSink s(4);
            T12_Flatten(s, 3, abc);
        },
        testing::ExitedWithCode(1), "T12_Flatten: unable to write rack!");
}

}  // namespace

#include "FILE.HPP"
#include "file_fixture.hpp"

namespace {

TEST(T12File, PackedAndPlainThroughAnOpenFile) {
    vrhtest::ScratchDir dir;
    vrhtest::CwdGuard cwd(dir.path());
    std::vector<uint8> data(70000);
    std::mt19937 rng(5);
    // Neighbouring bytes share the value i / 97 and differ in the two low bits at most, so strings
    // repeat and the packed form comes out smaller than the data.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8((i / 97) ^ (rng() & 3));
    // The plain round comes first, so the packed round writes a shorter file under the name of a
    // longer one. The length check below would show bytes left over from the first.
    for (uint16 flags : {uint16(0), uint16(RES_PACK_T12)}) {
        uint32 written;
        {
            TFile out;
            ASSERT_TRUE(out.Open("packed.bin", "wb", true));
            written = WritePacked(out, uint32(data.size()), data.data(), flags);
            out.Close();
        }
        if (flags == 0) EXPECT_EQ(written, data.size());
        else EXPECT_LT(written, data.size());
        TFile in;
        ASSERT_TRUE(in.Open("packed.bin", "rb", true));
        // The file is exactly as long as the count returned by WritePacked, so no header or size
        // field is added. The reader has to know the unpacked size and the flags from elsewhere.
        EXPECT_EQ(in.Length(), long(written));
        std::vector<uint8> back(data.size());
        uint32 got = ReadPacked(in, uint32(back.size()), back.data(), flags);
        EXPECT_EQ(got, flags ? data.size() : 0u);
        EXPECT_EQ(back, data) << "flags " << flags;
    }
}

}  // namespace
