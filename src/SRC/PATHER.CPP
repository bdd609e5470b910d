// The path finder; see PATHER.HPP.
#include "PATHER.HPP"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "MEMMGR.HPP"
#include "OBJECT.HPP"

namespace {

struct Offset {
    int8 dx, dy;
};

// For each direction code, the eight neighbours in the order they are tried.
constexpr Offset kOrder[13][8] = {
    {},
    {{0, -1}, {-1, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {1, 1}, {0, 1}},     // 1 N
    {{1, 0}, {1, -1}, {1, 1}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {-1, 0}},     // 2 E
    {{1, -1}, {0, -1}, {1, 0}, {-1, -1}, {1, 1}, {-1, 0}, {0, 1}, {-1, 1}},     // 3 NE
    {{0, 1}, {-1, 1}, {1, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}, {0, -1}},     // 4 S
    {},
    {{1, 1}, {0, 1}, {1, 0}, {-1, 1}, {1, -1}, {-1, 0}, {0, -1}, {-1, -1}},     // 6 SE
    {},
    {{-1, 0}, {-1, 1}, {-1, -1}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {1, 0}},     // 8 W
    {{-1, -1}, {-1, 0}, {0, -1}, {-1, 1}, {1, -1}, {0, 1}, {1, 0}, {1, 1}},     // 9 NW
    {},
    {},
    {{-1, 1}, {-1, 0}, {0, 1}, {-1, -1}, {1, 1}, {0, -1}, {1, 0}, {1, -1}},     // 12 SW
};

// For each direction code, the neighbours of kOrder as bit numbers of a 3 x 3
// block read row by row from the north-west corner (the centre is bit 4).
struct OrderBits {
    uint8 bit[13][8];
    constexpr OrderBits() : bit() {
        for (int c = 0; c < 13; ++c)
            for (int k = 0; k < 8; ++k) bit[c][k] = uint8((kOrder[c][k].dy + 1) * 3 + kOrder[c][k].dx + 1);
    }
};
constexpr OrderBits kOrderBits;

// The choice of the next cell, worked out once for every direction code,
// every edge of the grid the cell may touch and every set of open
// neighbours: the open neighbours the scan looks at, in its order. Off the
// grid a neighbour is passed over, the first two on it are looked at, and
// from the third on the first neighbour on the grid ends the look once one
// is open; so at most three are looked at, and the first of those with the
// highest preference is taken.
//
// A neighbour is named by its bit of the 3 x 3 block. The table's row of a
// direction code is read from a word, four bits a code.
constexpr std::uint64_t kCodeRow = std::uint64_t(0) << 4 | std::uint64_t(1) << 8 | std::uint64_t(2) << 12 |
                                   std::uint64_t(3) << 16 | std::uint64_t(4) << 24 | std::uint64_t(5) << 32 |
                                   std::uint64_t(6) << 36 | std::uint64_t(7) << 48;

struct ChoiceTable {
    // [code row][edges: 1 west, 2 east, 4 north, 8 south][the open
    // neighbours as the block's bits without the centre]: the count of
    // neighbours looked at in the low two bits, then from bit 4 their bits'
    // numbers, four bits each.
    uint16 choice[8][16][256];
    constexpr ChoiceTable() : choice() {
        constexpr int8 codes[8] = {1, 2, 3, 4, 6, 8, 9, 12};
        for (int c = 0; c < 8; ++c)
            for (int e = 0; e < 16; ++e)
                for (int m = 0; m < 256; ++m) {
                    const unsigned block = unsigned(m & 0xF) | unsigned(m >> 4) << 5;
                    unsigned inside = 0x1EF;
                    if (e & 1) inside &= ~0x49u;
                    if (e & 2) inside &= ~0x124u;
                    if (e & 4) inside &= ~0x7u;
                    if (e & 8) inside &= ~0x1C0u;
                    unsigned entry = 0, count = 0;
                    for (int k = 0; k < 8; ++k) {
                        const int o = kOrderBits.bit[codes[c]][k];
                        const unsigned bit = 1u << o;
                        if (!(inside & bit)) continue;
                        if (block & bit) entry |= unsigned(o) << (4 + 4 * count++);
                        if (k >= 2 && count > 0) break;
                    }
                    choice[c][e][m] = uint16(entry | count);
                }
    }
};
// Made when the program starts: working it out at compile time takes more
// steps than some compilers allow a constant expression.
const ChoiceTable kChoices;

// The open cells of a search as bits, a word a row, for grids up to 62 cells
// wide, cell x at bit x + 1: with an empty row above and below and an empty
// bit on either side, the 3 x 3 block round a cell is a shift of each of
// three words.
constexpr int32 kBitWidthMax = 62;
constexpr int32 kBitRowsMax = 256;

// The order in which a shortcut looks round a chain cell.
constexpr Offset kShortcutOrder[8] = {{1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};

// The grid sizes a path finder takes.
bool SizeFits(int32 width, int32 height) {
    return width > 0 && height > 0 && width <= PATHER_SIDE_MAX && height <= PATHER_SIDE_MAX &&
           width * height <= PATHER_CELLS_MAX;
}

int32 Chebyshev(int32 x, int32 y, int32 tx, int32 ty) { return std::max(std::abs(tx - x), std::abs(ty - y)); }

bool OnChain(uint16 state) { return uint16(state - 1) < 9999 || state == PATH_START; }

// How a cell sees the goal, worked out once for the offsets up to kCodeReach
// on each axis (the search asks at every step), as one word: the direction
// code in the low four bits, the Chebyshev distance in bits 4 to 11 (a side
// holds at most 254 cells) and the code's row of the choice table in bits 12
// to 14, where it is the row's place in the table read as one array. The
// goal itself sees 0, and only the goal does.
constexpr int32 kCodeReach = 63;
constexpr int32 kCodeSide = 2 * kCodeReach + 1;

constexpr int32 SlowCode(int32 dx, int32 dy) {
    if (dx == 0 && dy == 0) return 0;
    if (dx == 0) return dy < 0 ? 1 : 4;
    if (dy == 0) return dx > 0 ? 2 : 8;
    const int32 ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    if (ax > ay && ax % ay != 0) return dx > 0 ? 2 : 8;
    if (ay > ax && ay % ax != 0) return dy < 0 ? 1 : 4;
    if (dx > 0) return dy < 0 ? 3 : 6;
    return dy < 0 ? 9 : 12;
}

constexpr std::uint32_t SlowSight(int32 dx, int32 dy) {
    const int32 code = SlowCode(dx, dy);
    const int32 ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    return std::uint32_t((kCodeRow >> (4 * code)) & 7) << 12 | std::uint32_t(std::max(ax, ay)) << 4 |
           std::uint32_t(code);
}
constexpr int32 SightDistance(std::uint32_t sight) { return int32((sight >> 4) & 255); }

struct SightTable {
    uint16 sight[kCodeSide * kCodeSide];
    constexpr SightTable() : sight() {
        for (int32 dy = -kCodeReach; dy <= kCodeReach; ++dy)
            for (int32 dx = -kCodeReach; dx <= kCodeReach; ++dx)
                sight[(dy + kCodeReach) * kCodeSide + dx + kCodeReach] = uint16(SlowSight(dx, dy));
    }
};
constexpr SightTable kSights;

inline std::uint32_t Sight(int32 x, int32 y, int32 tx, int32 ty) {
    const int32 dx = tx - x, dy = ty - y;
    if (dx < -kCodeReach || dx > kCodeReach || dy < -kCodeReach || dy > kCodeReach) return SlowSight(dx, dy);
    return kSights.sight[(dy + kCodeReach) * kCodeSide + dx + kCodeReach];
}

inline int32 Code(int32 x, int32 y, int32 tx, int32 ty) { return int32(Sight(x, y, tx, ty) & 15); }

// The step to a neighbour, named by its bit of the 3 x 3 block: its offsets,
// and how far its sight and cell lie from the current one's (the cell's
// distance depends on the grid's width: 0 in the table).
struct NeighbourStep {
    int8 dx, dy;
    int16 sight;
    int32 cell;
};
struct NeighbourSteps {
    NeighbourStep step[9];
    constexpr NeighbourSteps() : step() {
        for (int32 o = 0; o < 9; ++o) {
            const int32 dx = o % 3 - 1, dy = o / 3 - 1;
            step[o] = {int8(dx), int8(dy), int16(-(dy * kCodeSide + dx)), 0};
        }
    }
    constexpr const NeighbourStep& operator[](int32 o) const { return step[o]; }
};
constexpr NeighbourSteps kNeighbourSteps;

// Two coordinates as the bytes of a word in this machine's byte order (x at
// the lower address), and where a cell's from and next links lie in the word
// of its first four bytes.
inline std::uint32_t BytePair(int32 x, int32 y) {
    if constexpr (std::endian::native == std::endian::big) return std::uint32_t(x) << 8 | std::uint32_t(y);
    return std::uint32_t(x) | std::uint32_t(y) << 8;
}
constexpr int kEnteredFrom = std::endian::native == std::endian::big ? 16 : 0;
constexpr int kEnteredNext = 16 - kEnteredFrom;

// The cell a request starts from for each preference byte: an open cell
// holding the preference when it is above 0, the blocked cell otherwise,
// with no links; as words, in this machine's byte order.
struct CellWords {
    std::uint64_t word[256];
    constexpr CellWords() : word() {
        for (int b = 0; b < 256; ++b) {
            const int8 p = int8(uint8(b));
            const PatherCell c{PATH_NONE, PATH_NONE, PATH_END, PATH_END, p > 0 ? PATH_OPEN : PATH_BLOCKED,
                               p > 0 ? p : int8(0), 0};
            word[b] = std::bit_cast<std::uint64_t>(c);
        }
    }
};
constexpr CellWords kCellWords;

}  // namespace

Pather::Pather()
    : cells_(0), gridA_(nullptr), gridB_(nullptr), current_(nullptr), width_(0), height_(0), gridBytes_(0),
      maxSteps_(0) {}

Pather::Pather(ReviveTag) : gridA_(nullptr), gridB_(nullptr), current_(nullptr) {}

Pather::~Pather() {
    if (cells_ && AMemMgrReady() && gMemMgr->GripState(cells_) == 3) AFree(cells_);
}

void Pather::Setup(int32 width, int32 height, int32 maxSteps) {
    if (!SizeFits(width, height))
        APanicF("Invalid map size (%d, %d)", int(width), int(height));
    maxSteps_ = std::max(maxSteps, 0);
    if (cells_ && width == width_ && height == height_) return;
    if (cells_) AFree(cells_);
    width_ = width;
    height_ = height;
    gridBytes_ = width * height * int32(sizeof(PatherCell));
    cells_ = AAlloc(size_t(gridBytes_) * 2);
}

bool Pather::RestoreCheck(RestoreAudit& audit) {
    if (!cells_) return (width_ == 0 && height_ == 0) || audit.Fail("Pather: a grid without a block");
    if (!SizeFits(width_, height_) || gridBytes_ != width_ * height_ * int32(sizeof(PatherCell)))
        return audit.Fail("Pather: a grid of %d x %d", int(width_), int(height_));
    if (!audit.ClaimData(cells_, uint32(gridBytes_) * 2, this)) return audit.Fail("Pather: its grids' block");
    return true;
}

const PatherCell* Pather::Cells() const { return cells_ ? static_cast<const PatherCell*>(ADeref(cells_)) : nullptr; }

int32 Pather::DirectionCode(int32 x, int32 y, int32 tx, int32 ty) { return Code(x, y, tx, ty); }

int32 Pather::FindPath(const int8* pref, int32 sx, int32 sy, int32 gx, int32 gy, uint8* out) {
    if (!cells_) APanic("Pather not inited!");
    if (!Inside(sx, sy) || !Inside(gx, gy)) {
        out[0] = PATH_END;
        return 0;
    }
    gridA_ = static_cast<PatherCell*>(ADeref(cells_));
    gridB_ = gridA_ + width_ * height_;
    const int32 n = width_ * height_;
    // The links of the previous request are cleared too: the reverse read
    // must never follow a link that this request did not write.
    // Both grids are made whether or not the reverse search runs: the block
    // goes into saved games as it stands. Each cell is read as a word from
    // its preference byte.
    PatherCell* const a = gridA_;
    PatherCell* const b = gridB_;
    int32 i = 0;
#if defined(__SSE2__)
    // Two cells at a time, a store of both into each grid.
    for (; i + 2 <= n; i += 2) {
        const __m128i w = _mm_unpacklo_epi64(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kCellWords.word[uint8(pref[i])])),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kCellWords.word[uint8(pref[i + 1])])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + i), w);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), w);
    }
#endif
    for (; i < n; ++i) {
        const std::uint64_t w = kCellWords.word[uint8(pref[i])];
        std::memcpy(a + i, &w, sizeof w);
        std::memcpy(b + i, &w, sizeof w);
    }
    // Both searches start from these open cells.
    std::uint64_t openA[kBitRowsMax + 2], openB[kBitRowsMax + 2];
    const bool bits = width_ <= kBitWidthMax && height_ <= kBitRowsMax;
    if (bits) {
        openA[0] = openA[height_ + 1] = 0;
        for (int32 y = 0; y < height_; ++y) {
            std::uint64_t word = 0;
            const int8* row = pref + y * width_;
            int32 x = 0;
#if defined(__SSE2__)
            // Sixteen cells at a time: the sign compare's byte mask.
            for (const __m128i zero = _mm_setzero_si128(); x + 16 <= width_; x += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
                word |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(v, zero)))) << x;
            }
#endif
            for (; x < width_; ++x) word |= std::uint64_t(row[x] > 0) << x;
            openA[y + 1] = word << 1;
        }
        std::copy(openA, openA + height_ + 2, openB);
    }

    int32 result = 0;
    int32 goalX = gx, goalY = gy;
    current_ = gridA_;
    const int32 found = Search(gridA_, sx, sy, &goalX, &goalY, bits ? openA : nullptr);
    if (found == 0) {
        out[0] = PATH_END;
    } else {
        const int32 h = Shortcut(gridA_, 1, sx, sy, found);
        int32 r = 65535;
        if (h > Chebyshev(sx, sy, goalX, goalY)) {
            int32 backX = sx, backY = sy;
            current_ = gridB_;
            const int32 o = Search(gridB_, goalX, goalY, &backX, &backY, bits ? openB : nullptr);
            // The reverse path serves only when it reached the start itself
            // (it cannot when the start cell is impassable).
            if (o > 0 && backX == sx && backY == sy) r = Shortcut(gridB_, 1, goalX, goalY, o);
        }
        if (r < h) {
            Smooth(gridB_, 1, goalX, goalY, r);
            Read(gridB_, sx, sy, false, out);
            result = r;
        } else {
            Smooth(gridA_, 1, sx, sy, h);
            Read(gridA_, sx, sy, true, out);
            result = h;
        }
    }
    gridA_ = gridB_ = current_ = nullptr;
    return result;
}

void Pather::Read(PatherCell* grid, int32 sx, int32 sy, bool forward, uint8* out) const {
    int32 written = 0;
    int32 x = sx, y = sy;
    // A chain never holds more cells than the grid; the bound only guards
    // against a damaged one.
    for (int32 guard = 0; written < maxSteps_ && guard < width_ * height_; ++guard) {
        const PatherCell& c = At(grid, x, y);
        const int32 nx = forward ? c.nextX : c.fromX;
        const int32 ny = forward ? c.nextY : c.fromY;
        if (nx == (forward ? PATH_END : PATH_NONE) || !Inside(nx, ny)) break;
        out[2 * written] = uint8(nx);
        out[2 * written + 1] = uint8(ny);
        ++written;
        x = nx;
        y = ny;
    }
    if (written < maxSteps_) out[2 * written] = PATH_END;
}

int32 Pather::Search(PatherCell* grid, int32 sx, int32 sy, int32* gx, int32* gy, std::uint64_t* open) {
    // On a grid whose offsets all lie within the sight table, a cell's sight
    // is read from the table's entries round the goal with no range check.
    const bool near = width_ <= kCodeReach + 1 && height_ <= kCodeReach + 1;
    if (open) return near ? Walk<true, true>(grid, sx, sy, gx, gy, open) : Walk<true, false>(grid, sx, sy, gx, gy, open);
    return near ? Walk<false, true>(grid, sx, sy, gx, gy, open) : Walk<false, false>(grid, sx, sy, gx, gy, open);
}

template <bool Rows, bool Near>
int32 Pather::Walk(PatherCell* grid, int32 sx, int32 sy, int32* gx, int32* gy, std::uint64_t* open) {
    const int32 tx = *gx, ty = *gy;
    PatherCell& start = At(grid, sx, sy);
    start.fromX = start.fromY = PATH_NONE;
    start.nextX = PATH_END;
    start.state = PATH_START;
    const int32 d0 = Chebyshev(sx, sy, tx, ty);
    int32 bestX = sx, bestY = sy, bestSteps = 10000, bestDist = d0;
    int32 i = 0;
    int32 cx = sx, cy = sy;
    PatherCell* cur = &start;
    // The edges of the grid a cell touches, by column and by row (1 west,
    // 2 east, 4 north, 8 south), as their place in the choice table read as
    // one array.
    uint16 edgeX[kBitWidthMax], edgeY[kBitRowsMax];
    // The steps to the neighbours on this grid.
    NeighbourStep step[9];
    for (int32 o = 0; o < 9; ++o) {
        step[o] = kNeighbourSteps[o];
        step[o].cell = step[o].dy * width_ + step[o].dx;
    }
    if constexpr (Rows) {
        open[sy + 1] &= ~(std::uint64_t(2) << sx);
        std::fill_n(edgeX, width_, uint16(0));
        std::fill_n(edgeY, height_, uint16(0));
        edgeX[0] |= 1 << 8;
        edgeX[width_ - 1] |= 2 << 8;
        edgeY[0] |= 4 << 8;
        edgeY[height_ - 1] |= 8 << 8;
    }
    // Near: the current cell's entry of the sight table, followed as the
    // search moves.
    const uint16* const sightRound = Near ? kSights.sight + (ty + kCodeReach) * kCodeSide + tx + kCodeReach : nullptr;
    const uint16* sightAt = Near ? sightRound - (cy * kCodeSide + cx) : nullptr;
    auto sightOf = [&]() { return Near ? std::uint32_t(*sightAt) : Sight(cx, cy, tx, ty); };
    for (std::uint32_t sight = sightOf(); sight != 0; sight = sightOf()) {
        int32 candX = -1, candY = -1;
        PatherCell* cand = nullptr;
        // Whether a cell of the chain lies next to the current one.
        bool chainNear = false;
        if constexpr (Rows) {
            // The same choice as the scan below, read from the table. The
            // current cell is never open, so the block's centre bit is 0
            // and the table's index (the block without its centre) is the
            // block with its top four bits moved down by one.
            const unsigned block = unsigned((open[cy] >> cx) & 7) | unsigned((open[cy + 1] >> cx) & 7) << 3 |
                                   unsigned((open[cy + 2] >> cx) & 7) << 6;
            if (block != 0) {
                const unsigned entry = (&kChoices.choice[0][0][0])[(sight & 0x7000) | edgeX[cx] | edgeY[cy] |
                                                                   (block + (block & 0xF)) >> 1];
                // An open bit of the block is a neighbour on the grid (the
                // words' borders are empty), so at least one is looked at.
                const unsigned count = entry & 3;
                unsigned best = (entry >> 4) & 15;
                // One neighbour looked at is taken whatever its preference;
                // of more, the first with the highest.
                if (count > 1) {
                    // An open cell holds its preference.
                    auto prefOf = [&](unsigned k) { return cur[step[k].cell].pref; };
                    int32 bestPref = prefOf(best);
                    for (unsigned n = 1; n < count; ++n) {
                        const unsigned k = (entry >> (4 + 4 * n)) & 15;
                        const int32 p = prefOf(k);
                        if (p > bestPref) {
                            best = k;
                            bestPref = p;
                        }
                    }
                }
                candX = cx + step[best].dx;
                candY = cy + step[best].dy;
                cand = cur + step[best].cell;
                if constexpr (Near) sightAt += step[best].sight;
            } else {
                // The chain runs from the start to the current cell, so a
                // cell of it lies next to every current cell but the start
                // (its own from cell), and none next to the start once the
                // search has backed out to it.
                chainNear = cur != &start;
            }
        } else {
            int32 candPref = 0;
            const Offset* order = kOrder[sight & 15];
            for (int k = 0; k < 8; ++k) {
                const int32 nx = cx + order[k].dx, ny = cy + order[k].dy;
                if (!Inside(nx, ny)) continue;
                PatherCell& nb = At(grid, nx, ny);
                if (OnChain(nb.state)) chainNear = true;
                if (nb.state == PATH_OPEN && (candX < 0 || nb.pref > candPref)) {
                    candX = nx;
                    candY = ny;
                    cand = &nb;
                    candPref = nb.pref;
                }
                // From the third neighbour on, a candidate is taken at once.
                if (k >= 2 && candX >= 0) break;
            }
        }
        if (cand) {
            // An open cell's next link is already the end: its first four
            // bytes are written as one.
            const std::uint32_t head = BytePair(cx, cy) << kEnteredFrom | std::uint32_t(PATH_END * 0x101) << kEnteredNext;
            std::memcpy(cand, &head, sizeof head);
            cand->state = uint16(++i);
            if constexpr (Rows) open[candY + 1] ^= std::uint64_t(2) << candX;  // it was open
            const uint16 next = uint16(BytePair(candX, candY));
            std::memcpy(&cur->nextX, &next, sizeof next);
            if constexpr (Near && !Rows) sightAt = sightRound - (candY * kCodeSide + candX);
            cx = candX;
            cy = candY;
            cur = cand;
            continue;
        }
        if (!chainNear) break;
        const int32 d = SightDistance(sight);
        if (d < bestDist || (d == bestDist && i < bestSteps)) {
            bestX = cx;
            bestY = cy;
            bestSteps = i;
            bestDist = d;
        }
        cur->state = PATH_DEAD;
        const int32 px = cur->fromX, py = cur->fromY;
        // Backed out of the start (the row-bit search stopped there above).
        if constexpr (!Rows)
            if (px == PATH_NONE) break;
        // The cell entered from is a neighbour.
        const NeighbourStep& back = step[(py - cy + 1) * 3 + px - cx + 1];
        cur += back.cell;
        if constexpr (Near) sightAt += back.sight;
        cur->nextX = PATH_END;
        --i;
        cx = px;
        cy = py;
    }
    if (cx == tx && cy == ty) return i;
    if (bestDist >= d0) return 0;
    *gx = bestX;
    *gy = bestY;
    // Rebuild the chain from the start to the best cell.
    int32 x = bestX, y = bestY, steps = bestSteps;
    At(grid, x, y).nextX = PATH_END;
    while (!(x == sx && y == sy) && steps > 0) {
        PatherCell& c = At(grid, x, y);
        c.state = uint16(steps--);
        const int32 px = c.fromX, py = c.fromY;
        if (px == PATH_NONE) break;
        PatherCell& p = At(grid, px, py);
        p.nextX = uint8(x);
        p.nextY = uint8(y);
        x = px;
        y = py;
    }
    return bestSteps;
}

int32 Pather::Shortcut(PatherCell* grid, int32, int32 sx, int32 sy, int32 length) {
    int32 x = sx, y = sy;
    uint16 n = 0;
    for (int32 guard = 0; guard < width_ * height_; ++guard) {
        PatherCell& cur = At(grid, x, y);
        if (cur.nextX == PATH_END) break;
        const uint16 nextState = At(grid, cur.nextX, cur.nextY).state;
        // The chain cell furthest along next to this one (a step number
        // above the next cell's; the first of the highest), if any.
        int32 jumpX = -1, jumpY = -1;
        uint16 jumpState = nextState;
        int jump = -1;
        if (x > 0 && x < width_ - 1 && y > 0 && y < height_ - 1) {
            // Away from the edges every neighbour is on the grid: the eight
            // are read round the cell and the rows above and below, in the
            // order of kShortcutOrder.
            const PatherCell* const up = &cur - width_;
            const PatherCell* const down = &cur + width_;
            auto look = [&](const PatherCell& c, int k) {
                if (c.state > jumpState && c.state <= 10000) {
                    jumpState = c.state;
                    jump = k;
                }
            };
            look(down[1], 0);
            look(down[0], 1);
            look(down[-1], 2);
            look((&cur)[-1], 3);
            look(up[-1], 4);
            look(up[0], 5);
            look(up[1], 6);
            look((&cur)[1], 7);
        } else {
            for (int k = 0; k < 8; ++k) {
                const Offset o = kShortcutOrder[k];
                if (!Inside(x + o.dx, y + o.dy)) continue;
                const uint16 s = At(grid, x + o.dx, y + o.dy).state;
                if (s > jumpState && s <= 10000) {
                    jumpState = s;
                    jump = k;
                }
            }
        }
        if (jump >= 0) {
            jumpX = x + kShortcutOrder[jump].dx;
            jumpY = y + kShortcutOrder[jump].dy;
        }
        if (jumpX >= 0) {
            int32 kx = cur.nextX, ky = cur.nextY;
            while (!(kx == jumpX && ky == jumpY)) {
                PatherCell& k = At(grid, kx, ky);
                k.state = PATH_DEAD;
                --length;
                const int32 nx = k.nextX, ny = k.nextY;
                if (nx == PATH_END) break;
                kx = nx;
                ky = ny;
            }
            cur.nextX = uint8(jumpX);
            cur.nextY = uint8(jumpY);
        }
        PatherCell& next = At(grid, cur.nextX, cur.nextY);
        next.fromX = uint8(x);
        next.fromY = uint8(y);
        next.state = ++n;
        x = cur.nextX;
        y = cur.nextY;
    }
    return length;
}

void Pather::Smooth(PatherCell* grid, int32, int32 sx, int32 sy, int32 length) {
    if (length < 2) return;
    int32 x0 = sx, y0 = sy;
    for (int32 guard = 0; guard < width_ * height_; ++guard) {
        PatherCell& c0 = At(grid, x0, y0);
        if (c0.nextX == PATH_END) break;
        const int32 x1 = c0.nextX, y1 = c0.nextY;
        PatherCell& c1 = At(grid, x1, y1);
        if (c1.nextX == PATH_END) break;
        const int32 x2 = c1.nextX, y2 = c1.nextY;
        const int32 code = Code(x0, y0, x2, y2);
        if (code == 1 || code == 2 || code == 4 || code == 8) {
            const Offset o = kOrder[code][0];
            const int32 mx = x0 + o.dx, my = y0 + o.dy;
            if (Inside(mx, my) && !(mx == x1 && my == y1)) {
                PatherCell& m = At(grid, mx, my);
                // Only a cell off the chain may take the middle's place: one
                // on it would close the chain into a loop.
                if ((m.state == PATH_OPEN || m.state == PATH_DEAD) && m.pref >= c1.pref) {
                    c0.nextX = uint8(mx);
                    c0.nextY = uint8(my);
                    m.fromX = uint8(x0);
                    m.fromY = uint8(y0);
                    m.nextX = c1.nextX;
                    m.nextY = c1.nextY;
                    m.state = c1.state;
                    PatherCell& c2 = At(grid, x2, y2);
                    c2.fromX = uint8(mx);
                    c2.fromY = uint8(my);
                    c1.state = PATH_DEAD;
                }
            }
        }
        x0 = c0.nextX;
        y0 = c0.nextY;
    }
}
