// Pather: the path finder of the battle map. A unit hands it a grid of
// preference values (one signed byte per cell, row by row: above 0 walkable,
// larger is better; 0 or less impassable) and asks for a path from its tile
// to a goal; Pather answers with up to the maximum number of steps as (x, y)
// byte pairs.
//
// The search is a greedy depth-first walk toward the goal that prefers the
// most attractive of the neighbours lying toward it, backs out of dead ends,
// falls back to the reachable cell nearest to the goal, and is then
// shortened, run once more from the other end when that can help, and
// straightened. One Pather is embedded in the battle room; it is a plain
// class. Its two cell grids live in one block held by a grip, made once per
// map size; the addresses into it are set only while a request runs, so a
// saved game holds none.
#pragma once

#include <cstdint>

#include "OBJECT.HPP"
#include "TYPES.HPP"

class RestoreAudit;

// One cell of a search grid (8 bytes).
struct PatherCell {
    uint8 fromX, fromY;  // the cell this one was entered from; 254: none
    uint8 nextX, nextY;  // the following cell of the chain; 255: end
    uint16 state;        // PATH_OPEN, PATH_DEAD, PATH_BLOCKED, PATH_START, or the step number
    int8 pref;
    uint8 padding;
};
static_assert(sizeof(PatherCell) == 8);

constexpr uint16 PATH_OPEN = 10001;
constexpr uint16 PATH_DEAD = 10002;
constexpr uint16 PATH_BLOCKED = 20000;
constexpr uint16 PATH_START = 30000;
constexpr uint8 PATH_NONE = 254;
constexpr uint8 PATH_END = 255;
// The largest grid a search may take: step numbers stay below the open state.
constexpr int32 PATHER_CELLS_MAX = 9999;
// The longest side: a cell's links hold coordinates as bytes below PATH_NONE.
constexpr int32 PATHER_SIDE_MAX = 254;

class Pather {
public:
    Pather();
    // Revived with the object that embeds it: the grids' grip and sizes keep
    // the bytes the saved game brought (the embedding object's restore sets
    // the grids up again); the addresses into the block, which are only set
    // while a request runs, are cleared.
    explicit Pather(ReviveTag);
    ~Pather();
    Pather(const Pather&) = delete;
    Pather& operator=(const Pather&) = delete;

    // Sizes the grids (the block is kept while the size stays). A width or
    // height below 1 or above 254, or a grid above 9999 cells, is the fatal
    // error "Invalid map size (%d, %d)".
    void Setup(int32 width, int32 height, int32 maxSteps);
    // The path from (sx, sy) toward (gx, gy): out receives the steps after
    // the start as (x, y) byte pairs, at most the maximum, then the byte 255
    // when fewer were written, so out must hold 2 x maximum + 1 bytes. The
    // result is the length of the path found (it may exceed the steps
    // written), 0 when no step leads toward the goal. The goal arguments are
    // not written back: a caller that needs where the path ends reads its
    // last step. Without Setup: fatal "Pather not inited!".
    int32 FindPath(const int8* pref, int32 sx, int32 sy, int32 gx, int32 gy, uint8* out);

    // 0 when (x, y) is (tx, ty); 1 north, 2 east, 4 south, 8 west, 3
    // north-east, 6 south-east, 9 north-west, 12 south-west (y grows
    // southward). A diagonal whose longer offset is not a multiple of the
    // shorter is the straight code of the longer axis.
    static int32 DirectionCode(int32 x, int32 y, int32 tx, int32 ty);

    // A path finder restored with the object that embeds it: its block must
    // be a data grip of this load that holds both grids of its size.
    bool RestoreCheck(RestoreAudit& audit);

    int32 Width() const { return width_; }
    int32 Height() const { return height_; }
    int32 MaxSteps() const { return maxSteps_; }
    // Both cell grids as the last request left them (saved games hold
    // them): 2 x width x height cells, or null before Setup.
    const PatherCell* Cells() const;

private:
    PatherCell& At(PatherCell* g, int32 x, int32 y) const { return g[y * width_ + x]; }
    bool Inside(int32 x, int32 y) const { return uint32(x) < uint32(width_) && uint32(y) < uint32(height_); }
    // open: the open cells as bits, a word a row between two empty words
    // (updated as the search enters them), or null for a grid too wide for
    // them.
    int32 Search(PatherCell* grid, int32 sx, int32 sy, int32* gx, int32* gy, std::uint64_t* open);
    // The search itself, choosing from the row bits or scanning the cells, on
    // a grid near enough to read every cell's sight of the goal from the
    // table or not.
    template <bool Rows, bool Near>
    int32 Walk(PatherCell* grid, int32 sx, int32 sy, int32* gx, int32* gy, std::uint64_t* open);
    int32 Shortcut(PatherCell* grid, int32 radius, int32 sx, int32 sy, int32 length);
    void Smooth(PatherCell* grid, int32 radius, int32 sx, int32 sy, int32 length);
    // Writes the steps; forward along the next links, else back along the
    // from links.
    void Read(PatherCell* grid, int32 sx, int32 sy, bool forward, uint8* out) const;

    grip cells_;
    PatherCell* gridA_;
    PatherCell* gridB_;
    PatherCell* current_;
    int32 width_, height_;
    int32 gridBytes_;
    int32 maxSteps_;
};
