// The Smacker movie writer and the sample data set's cinematics.
//
// File layout written here (all numbers little-endian):
//   104-byte header: signature, width, height, frame count, frame rate
//   (positive: ms a frame; negative: units of 10 us a frame; 0: 100 ms),
//   flags (bit 0: a ring frame follows the last frame),
//   the largest audio chunk of each of the 7 tracks, the size of the tree
//   block, the table sizes of the four trees (mono map, mono colours, full
//   blocks, block types), the format word of each track, a spare word;
//   then one size word per frame, the ring frame included (bit 0: key
//   frame), one type byte per frame
//   (bit 0: palette chunk, bit 1 + t: audio chunk of track t), the tree
//   block, and the frames. A frame holds its palette chunk, its audio chunks
//   in track order (a size word counting itself, then the PCM bytes) and the
//   video bits, padded to a multiple of 4 bytes.
//
// Bit streams are read from the low bit of each byte upward. A tree in the
// tree block starts with a presence bit; a present one has a byte tree for
// the low bytes and one for the high bytes of its 16-bit values, three
// 16-bit escape values, the tree itself (1 = node, 0 = leaf followed by the
// leaf's low-byte and high-byte codes) and a closing 0 bit. A byte tree is a
// presence bit, the tree (1 = node, 0 = leaf followed by 8 value bits) and a
// closing 0 bit. A 0 bit in a code takes the first branch.
//
// Video: the frame is cut into 4 by 4 blocks, in rows. A block-type code
// carries the kind in its low two bits (1 full, 2 skip, 3 solid), a run
// length index in the next six and, for solid blocks, the colour in the
// high byte. A full block then gives each of its 4 rows as two pixel-pair
// codes (pixels 2 and 3 first, then 0 and 1), each pair packed as first
// pixel | second pixel << 8. SMK4 files put two 0 bits (the plain full-block
// mode) after each full-block type code.
#include "mkdata_smacker.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <queue>
#include <set>
#include <tuple>

#include "BYTES.HPP"

namespace {

// The 8-bit value a reader gives each of the 64 palette levels.
constexpr uint8 kLevels[64] = {
    0x00, 0x04, 0x08, 0x0C, 0x10, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x28, 0x2C, 0x30,
    0x34, 0x38, 0x3C, 0x41, 0x45, 0x49, 0x4D, 0x51, 0x55, 0x59, 0x5D, 0x61, 0x65,
    0x69, 0x6D, 0x71, 0x75, 0x79, 0x7D, 0x82, 0x86, 0x8A, 0x8E, 0x92, 0x96, 0x9A,
    0x9E, 0xA2, 0xA6, 0xAA, 0xAE, 0xB2, 0xB6, 0xBA, 0xBE, 0xC3, 0xC7, 0xCB, 0xCF,
    0xD3, 0xD7, 0xDB, 0xDF, 0xE3, 0xE7, 0xEB, 0xEF, 0xF3, 0xF7, 0xFB, 0xFF,
};

// Run lengths of the 64 run indexes of a block-type code.
constexpr uint32 RunLength(int index) {
    return index < 59 ? uint32(index + 1) : uint32(128) << (index - 59);
}

// The largest run index whose length does not exceed n (n >= 1).
int RunIndexFor(uint32 n) {
    for (int i = 63; i > 0; --i)
        if (RunLength(i) <= n) return i;
    return 0;
}

constexpr uint32 kBlockFull = 1;
constexpr uint32 kBlockSkip = 2;
constexpr uint32 kBlockSolid = 3;

// Codes deeper than this make the writer fall back to a balanced tree.
constexpr int kMaxCodeLength = 24;

class BitWriter {
public:
    void put(uint32 value, int count) {
        for (int i = 0; i < count; ++i) bit((value >> i) & 1);
    }
    void bit(uint32 b) {
        if (used_ == 0) bytes_.push_back(0);
        if (b) bytes_.back() |= uint8(1u << used_);
        used_ = (used_ + 1) & 7;
    }
    std::vector<uint8>& bytes() { return bytes_; }

private:
    std::vector<uint8> bytes_;
    int used_ = 0;
};

struct Code {
    uint32 bits = 0;  // bit 0 is the decision at the root
    int length = 0;
};

// A binary code tree over 16-bit (or 8-bit) values.
struct Tree {
    struct Node {
        int child[2] = {-1, -1};
        uint32 value = 0;
        bool leaf() const { return child[0] < 0; }
    };
    std::vector<Node> nodes;
    int root = -1;
    std::map<uint32, Code> codes;

    int leaf(uint32 v) {
        nodes.push_back(Node{});
        nodes.back().value = v;
        return int(nodes.size()) - 1;
    }
    int join(int a, int b) {
        Node n;
        n.child[0] = a;
        n.child[1] = b;
        nodes.push_back(n);
        return int(nodes.size()) - 1;
    }
    int depth(int n) const {
        if (nodes[n].leaf()) return 0;
        return 1 + std::max(depth(nodes[n].child[0]), depth(nodes[n].child[1]));
    }
    void assign(int n, Code c) {
        if (nodes[n].leaf()) {
            codes[nodes[n].value] = c;
            return;
        }
        for (uint32 b = 0; b < 2; ++b)
            assign(nodes[n].child[b], Code{c.bits | (b << c.length), c.length + 1});
    }
};

int BuildBalanced(Tree& t, const std::vector<uint32>& values, size_t lo, size_t hi) {
    if (hi - lo == 1) return t.leaf(values[lo]);
    size_t mid = lo + (hi - lo) / 2;
    int a = BuildBalanced(t, values, lo, mid);
    int b = BuildBalanced(t, values, mid, hi);
    return t.join(a, b);
}

// A balanced tree over the sorted values (two or more).
Tree BalancedTree(const std::vector<uint32>& values) {
    Tree t;
    t.root = BuildBalanced(t, values, 0, values.size());
    t.assign(t.root, Code{});
    return t;
}

// A Huffman tree over the counted values (two or more), ties broken by value
// order and then by age, so the result never varies. Falls back to a
// balanced tree when a code would grow too long.
Tree HuffmanTree(const std::map<uint32, uint64_t>& counts) {
    Tree t;
    using Item = std::tuple<uint64_t, uint32, int>;  // weight, sequence, node
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    uint32 seq = 0;
    for (const auto& [value, count] : counts) heap.emplace(count, seq++, t.leaf(value));
    while (heap.size() > 1) {
        auto [wa, sa, a] = heap.top();
        heap.pop();
        auto [wb, sb, b] = heap.top();
        heap.pop();
        (void)sa;
        (void)sb;
        heap.emplace(wa + wb, seq++, t.join(a, b));
    }
    t.root = std::get<2>(heap.top());
    if (t.depth(t.root) > kMaxCodeLength) {
        std::vector<uint32> values;
        for (const auto& kv : counts) values.push_back(kv.first);
        return BalancedTree(values);
    }
    t.assign(t.root, Code{});
    return t;
}

void PutCode(BitWriter& bw, const Code& c) { bw.put(c.bits, c.length); }

// Adds the smallest value below limit that is not yet in the set.
void AddUnused(std::set<uint32>& s, uint32 limit) {
    for (uint32 v = 0; v < limit; ++v)
        if (s.insert(v).second) return;
}

void WriteByteTree(BitWriter& bw, const Tree& t, int n) {
    const Tree::Node& node = t.nodes[n];
    if (node.leaf()) {
        bw.bit(0);
        bw.put(node.value, 8);
        return;
    }
    bw.bit(1);
    WriteByteTree(bw, t, node.child[0]);
    WriteByteTree(bw, t, node.child[1]);
}

void WriteValueTree(BitWriter& bw, const Tree& t, int n, const Tree& low, const Tree& high) {
    const Tree::Node& node = t.nodes[n];
    if (node.leaf()) {
        bw.bit(0);
        PutCode(bw, low.codes.at(node.value & 0xFF));
        PutCode(bw, high.codes.at(node.value >> 8));
        return;
    }
    bw.bit(1);
    WriteValueTree(bw, t, node.child[0], low, high);
    WriteValueTree(bw, t, node.child[1], low, high);
}

// Writes one of the four trees of the tree block and returns its codes.
// tableSize receives the header's table size for it.
bool WriteTree(BitWriter& bw, std::map<uint32, uint64_t> counts, Tree& out, uint32& tableSize,
               std::string& error) {
    // A tree needs two leaves; three values stay free for the escapes.
    if (counts.size() > 65533) {
        error = "more than 65533 distinct codes in one tree";
        return false;
    }
    for (uint32 v = 0; counts.size() < 2; ++v) counts.try_emplace(v, 0);
    out = HuffmanTree(counts);

    std::set<uint32> lowSet, highSet, all;
    for (const auto& kv : counts) {
        lowSet.insert(kv.first & 0xFF);
        highSet.insert(kv.first >> 8);
        all.insert(kv.first);
    }
    if (lowSet.size() < 2) AddUnused(lowSet, 256);
    if (highSet.size() < 2) AddUnused(highSet, 256);
    Tree low = BalancedTree(std::vector<uint32>(lowSet.begin(), lowSet.end()));
    Tree high = BalancedTree(std::vector<uint32>(highSet.begin(), highSet.end()));

    bw.bit(1);
    for (const Tree* b : {&low, &high}) {
        bw.bit(1);
        WriteByteTree(bw, *b, b->root);
        bw.bit(0);
    }
    // Escape values that match no leaf: the readers' recent-value slots
    // then never stand for a leaf.
    std::set<uint32> escapes = all;
    for (int i = 0; i < 3; ++i) AddUnused(escapes, 0x10000);
    for (uint32 v : escapes)
        if (!all.count(v)) bw.put(v, 16);
    WriteValueTree(bw, out, out.root, low, high);
    bw.bit(0);
    tableSize = uint32(4 * (2 * counts.size() + 3));
    return true;
}

// One block-type code of a frame and the blocks it covers.
struct Token {
    uint32 type;
    uint32 first;
    uint32 count;
};

bool SameBlock(const uint8* a, const uint8* b, uint32 stride) {
    for (int r = 0; r < 4; ++r)
        if (std::memcmp(a + r * stride, b + r * stride, 4) != 0) return false;
    return true;
}

// The kind of one block: skip, solid with its colour, or full.
uint32 BlockKind(const uint8* px, const uint8* prev, uint32 stride) {
    if (prev && SameBlock(px, prev, stride)) return kBlockSkip;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (px[r * stride + c] != px[0]) return kBlockFull;
    return kBlockSolid | (uint32(px[0]) << 8);
}

std::vector<Token> TokeniseFrame(const uint8* px, const uint8* prev, uint32 width,
                                 uint32 height) {
    uint32 bw = width / 4, blocks = bw * (height / 4);
    std::vector<uint32> kinds(blocks);
    for (uint32 b = 0; b < blocks; ++b) {
        size_t off = size_t(b / bw) * 4 * width + (b % bw) * 4;
        kinds[b] = BlockKind(px + off, prev ? prev + off : nullptr, width);
    }
    std::vector<Token> tokens;
    uint32 b = 0;
    while (b < blocks) {
        uint32 e = b;
        while (e < blocks && kinds[e] == kinds[b]) ++e;
        while (b < e) {
            int idx = RunIndexFor(e - b);
            uint32 n = RunLength(idx);
            tokens.push_back(Token{kinds[b] | (uint32(idx) << 2), b, n});
            b += n;
        }
    }
    return tokens;
}

// The pixel pair codes of one full block, in stream order.
void BlockPairs(const uint8* px, uint32 stride, uint32 out[8]) {
    for (int r = 0; r < 4; ++r) {
        const uint8* row = px + r * stride;
        out[2 * r] = uint32(row[2]) | (uint32(row[3]) << 8);
        out[2 * r + 1] = uint32(row[0]) | (uint32(row[1]) << 8);
    }
}

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

}  // namespace

uint8 SmkPaletteLevel(int level) { return kLevels[std::clamp(level, 0, 63)]; }

int SmkNearestLevel(uint8 value) {
    // The nearest level of every 8-bit value, worked out once.
    static const std::array<uint8, 256> nearest = [] {
        std::array<uint8, 256> t{};
        for (int v = 0; v < 256; ++v) {
            int best = 0;
            for (int i = 1; i < 64; ++i)
                if (std::abs(int(kLevels[i]) - v) < std::abs(int(kLevels[best]) - v)) best = i;
            t[size_t(v)] = uint8(best);
        }
        return t;
    }();
    return nearest[value];
}

void SmkQuantisePalette(std::array<uint8, 768>& palette) {
    for (uint8& c : palette) c = kLevels[SmkNearestLevel(c)];
}

bool SmkWriteMovie(const SmkMovie& m, std::vector<uint8>& out, std::string* error) {
    out.clear();
    if (m.version != 2 && m.version != 4) return Fail(error, "version must be 2 or 4");
    if (m.width < 4 || m.height < 4 || m.width > kSmkMaxSide || m.height > kSmkMaxSide ||
        m.width % 4 || m.height % 4)
        return Fail(error, "width and height must be multiples of 4 from 4 to 4096");
    if (m.frames.empty()) return Fail(error, "a movie needs a frame");
    if (m.frames.size() > 1000000) return Fail(error, "too many frames");
    if (m.frameTimeUs % 10 || m.frameTimeUs / 10 > 0x7FFFFFFFu)
        return Fail(error, "frame time must be a multiple of 10 microseconds");
    if (m.ringFrame && m.frames.size() >= 1000000) return Fail(error, "too many frames");
    const size_t pixels = size_t(m.width) * m.height;
    for (int t = 0; t < kSmkTracks; ++t) {
        const SmkTrackFormat& f = m.tracks[t];
        if (f.rate == 0) continue;
        if (f.rate > 0xFFFFFF || (f.channels != 1 && f.channels != 2) ||
            (f.bits != 8 && f.bits != 16))
            return Fail(error, "track " + std::to_string(t) + " has a bad format");
    }
    for (size_t i = 0; i < m.frames.size(); ++i) {
        const SmkFrame& f = m.frames[i];
        if (f.pixels.size() != pixels)
            return Fail(error, "frame " + std::to_string(i) + " has the wrong pixel count");
        for (int t = 0; t < kSmkTracks; ++t) {
            const std::vector<uint8>& a = f.audio[t];
            if (a.empty()) continue;
            const SmkTrackFormat& fmt = m.tracks[t];
            if (fmt.rate == 0)
                return Fail(error, "frame " + std::to_string(i) + " has audio on absent track " +
                                       std::to_string(t));
            // Readers refuse audio chunks of fewer than 4 bytes.
            if (a.size() < 4 || a.size() % (size_t(fmt.bits / 8) * fmt.channels) ||
                a.size() > 0x00FFFFFF)
                return Fail(error, "frame " + std::to_string(i) + " track " + std::to_string(t) +
                                       ": audio must be whole samples, at least 4 bytes");
        }
    }

    // The frames as stored: the movie's own, then the ring frame, which is
    // the first frame again coded against the last.
    const size_t own = m.frames.size();
    const size_t n = own + (m.ringFrame ? 1 : 0);
    auto frame = [&](size_t i) -> const SmkFrame& { return m.frames[i < own ? i : 0]; };
    auto isKey = [&](size_t i) { return i == 0 || (i < own && m.frames[i].keyFrame); };

    // Palettes as 6-bit levels; a frame carries a palette chunk when it is
    // the first, a key frame, or its palette differs from the one before.
    std::vector<std::array<uint8, 768>> levels(n);
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 768; ++c) levels[i][c] = uint8(SmkNearestLevel(frame(i).palette[c]));

    // First pass: the block codes of every frame and the counts of each code.
    std::vector<std::vector<Token>> tokens(n);
    std::map<uint32, uint64_t> typeCounts, fullCounts;
    for (size_t i = 0; i < n; ++i) {
        const uint8* px = frame(i).pixels.data();
        const uint8* prev = isKey(i) ? nullptr : frame(i - 1).pixels.data();
        tokens[i] = TokeniseFrame(px, prev, m.width, m.height);
        for (const Token& tk : tokens[i]) {
            ++typeCounts[tk.type];
            if ((tk.type & 3) != kBlockFull) continue;
            for (uint32 b = tk.first; b < tk.first + tk.count; ++b) {
                size_t off = size_t(b / (m.width / 4)) * 4 * m.width + (b % (m.width / 4)) * 4;
                uint32 pairs[8];
                BlockPairs(px + off, m.width, pairs);
                for (uint32 p : pairs) ++fullCounts[p];
            }
        }
    }

    // The tree block: mono map and mono colours are not used and get
    // minimal trees; then the full-block pairs and the block types.
    std::string why;
    BitWriter treeBits;
    Tree monoMap, monoColours, full, types;
    uint32 tableSize[4];
    if (!WriteTree(treeBits, {}, monoMap, tableSize[0], why) ||
        !WriteTree(treeBits, {}, monoColours, tableSize[1], why) ||
        !WriteTree(treeBits, fullCounts, full, tableSize[2], why) ||
        !WriteTree(treeBits, typeCounts, types, tableSize[3], why))
        return Fail(error, why);
    std::vector<uint8> treeBlock = std::move(treeBits.bytes());
    treeBlock.resize((treeBlock.size() + 3) & ~size_t(3), 0);

    // Second pass: the frames.
    std::vector<std::vector<uint8>> frameData(n);
    std::vector<uint8> frameTypes(n, 0);
    uint32 audioMax[kSmkTracks] = {};
    for (size_t i = 0; i < n; ++i) {
        const SmkFrame& f = frame(i);
        ByteWriter fw;
        uint8 type = 0;
        if (isKey(i) || levels[i] != levels[i - 1]) {
            type |= 1;
            std::vector<uint8> chunk{0};
            uint32 skip = 0;
            auto flushSkip = [&] {
                while (skip > 0) {
                    uint32 k = std::min<uint32>(skip, 128);
                    chunk.push_back(uint8(0x80 | (k - 1)));
                    skip -= k;
                }
            };
            for (int e = 0; e < 256; ++e) {
                const uint8* now = &levels[i][e * 3];
                if (!isKey(i) && std::memcmp(now, &levels[i - 1][e * 3], 3) == 0) {
                    ++skip;
                    continue;
                }
                flushSkip();
                chunk.insert(chunk.end(), now, now + 3);
            }
            flushSkip();
            chunk.resize((chunk.size() + 3) & ~size_t(3), 0);
            chunk[0] = uint8(chunk.size() / 4);
            fw.bytes(chunk.data(), chunk.size());
        }
        for (int t = 0; t < kSmkTracks; ++t) {
            const std::vector<uint8>& a = f.audio[t];
            if (a.empty()) continue;
            type |= uint8(2 << t);
            fw.u32(uint32(a.size() + 4));
            fw.bytes(a.data(), a.size());
            audioMax[t] = std::max(audioMax[t], uint32(a.size()));
        }
        BitWriter vb;
        const uint8* px = f.pixels.data();
        for (const Token& tk : tokens[i]) {
            PutCode(vb, types.codes.at(tk.type));
            if ((tk.type & 3) != kBlockFull) continue;
            if (m.version == 4) vb.put(0, 2);
            for (uint32 b = tk.first; b < tk.first + tk.count; ++b) {
                size_t off = size_t(b / (m.width / 4)) * 4 * m.width + (b % (m.width / 4)) * 4;
                uint32 pairs[8];
                BlockPairs(px + off, m.width, pairs);
                for (uint32 p : pairs) PutCode(vb, full.codes.at(p));
            }
        }
        fw.bytes(vb.bytes().data(), vb.bytes().size());
        fw.zeros((4 - fw.size() % 4) % 4);
        frameTypes[i] = type;
        frameData[i] = std::move(fw.data());
    }

    ByteWriter w;
    w.bytes(m.version == 4 ? "SMK4" : "SMK2", 4);
    w.u32(m.width);
    w.u32(m.height);
    w.u32(uint32(own));
    if (m.frameTimeUs == 0)
        w.i32(0);
    else if (m.frameTimeUs % 1000 == 0)
        w.i32(int32(m.frameTimeUs / 1000));
    else
        w.i32(-int32(m.frameTimeUs / 10));
    w.u32(m.ringFrame ? 1u : 0u);  // flags: the ring frame; no line doubling
    for (uint32 a : audioMax) w.u32(a);
    w.u32(uint32(treeBlock.size()));
    for (uint32 s : tableSize) w.u32(s);
    for (const SmkTrackFormat& f : m.tracks) {
        uint32 word = 0;
        if (f.rate) {
            word = f.rate | 0x40000000u;
            if (f.bits == 16) word |= 0x20000000u;
            if (f.channels == 2) word |= 0x10000000u;
        }
        w.u32(word);
    }
    w.u32(0);
    for (size_t i = 0; i < n; ++i) w.u32(uint32(frameData[i].size()) | (isKey(i) ? 1u : 0u));
    w.bytes(frameTypes.data(), n);
    w.bytes(treeBlock.data(), treeBlock.size());
    for (const auto& d : frameData) w.bytes(d.data(), d.size());
    out = std::move(w.data());
    return true;
}
