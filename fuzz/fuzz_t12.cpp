// Fuzzes the T12 expander with arbitrary streams (it must never read past its
// input or write past its destination), and checks that packing any input
// and unpacking it again gives the input back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BYTES.HPP"
#include "T12.HPP"

namespace {

class SpanSource : public T12ByteSource {
public:
    SpanSource(const uint8* p, size_t n) : p_(p), n_(n) {}
    bool Next(uint8& b) override {
        if (pos_ == n_) return false;
        b = p_[pos_++];
        return true;
    }

private:
    const uint8* p_;
    size_t n_;
    size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the destination's room and the input limit.
    const size_t room = size_t(1) << (data[0] % 19);
    const size_t limit = data[1] == 0xFF ? SIZE_MAX : size_t(data[1]) * 16;
    const uint8* stream = data + 2;
    const size_t streamSize = size - 2;

    std::vector<uint8> out(room), again(room);
    ByteReader in(stream, streamSize);
    T12Result a = T12Decode(in, limit, out.data(), room);
    if (a.produced > room || a.consumed > streamSize || in.pos() != a.consumed) abort();

    SpanSource src(stream, streamSize);
    T12Result b = T12Decode(src, limit, again.data(), room);
    if (a.status != b.status || a.produced != b.produced || a.consumed != b.consumed) abort();
    if (std::memcmp(out.data(), again.data(), a.produced) != 0) abort();

    ByteWriter packed;
    T12Encode(stream, streamSize, packed);
    std::vector<uint8> back(streamSize + 1);
    ByteReader pin(packed.data());
    T12Result r = T12Decode(pin, SIZE_MAX, back.data(), streamSize);
    if (!r.ok() || r.produced != streamSize) abort();
    if (streamSize && std::memcmp(back.data(), stream, streamSize) != 0) abort();
    return 0;
}
