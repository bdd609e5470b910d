// VRH_Ani: the animated map object, a sprite that stands on a battle-map tile
// plus a pixel offset inside it (0..19, 0..37; (9, 18) is the centre). Units,
// items lying on the map and terrain effects derive from it; the battle view
// registers each one, positions it on screen and cycles it.
//
// NOT BUILT YET: only the part the map, its spaces and the items use stands
// here (kind, layer, tile and pixel offset, the moved, done, loop and keep
// flags, the view rectangle). Animation steps, delayed starts, pixel-line
// moves, the per-tick cycle and the object's archive record come with the
// animated map objects themselves; they extend this class in place.
#pragma once

#include "SCRIMAGE.HPP"

// Object kinds (VRH_Ani::Kind).
constexpr uint8 ANI_PLAIN = 1;     // a plain animation (also terrain effects and projectiles)
constexpr uint8 ANI_UNIT = 2;
constexpr uint8 ANI_ITEM = 4;
constexpr uint8 ANI_ATTACHED = 5;  // an animation attached to a unit

// Drawing layers (the priority bias of VRH_Ani::Layer).
constexpr int32 LAYER_UNITS = 0;
constexpr int32 LAYER_ITEMS = 2001;
constexpr int32 LAYER_EFFECTS = 2002;

// The battle map's size in tiles and a tile's size in pixels.
constexpr int32 MAP_W = 32;
constexpr int32 MAP_H = 40;
constexpr int32 MAP_CELLS = MAP_W * MAP_H;
constexpr int32 TILE_W = 20;
constexpr int32 TILE_H = 38;

inline bool OnMap(int32 x, int32 y) { return x >= 0 && x < MAP_W && y >= 0 && y < MAP_H; }

class VRH_Ani : public Guy {
public:
    VRH_Ani();
    explicit VRH_Ani(ReviveTag t) : Guy(t) {}
    ~VRH_Ani() override;

    // Resource number 0 drops the image and marks the animation finished;
    // otherwise the base's SetRes and the start tick of the animation.
    void SetRes(uint8 type, int32 number, int32 cel) override;

    // Previous tile := tile, tile := (x, y), moved := 1, the pixel offset,
    // then the battle view decides whether the object is drawn.
    virtual void SetTilePos(int32 x, int32 y, int32 pixelX, int32 pixelY);
    // Stores the pixel offset only.
    virtual void SetPixelOffset(int32 pixelX, int32 pixelY);
    // The screen area the sprite is clipped to.
    void SetViewRect(int32 x1, int32 y1, int32 x2, int32 y2);

    uint8 Kind() const { return kind_; }
    int32 Layer() const { return layer_; }
    void SetLayer(int32 layer) { layer_ = layer; }
    int32 TileX() const { return tileX_; }
    int32 TileY() const { return tileY_; }
    int32 PrevTileX() const { return prevTileX_; }
    int32 PrevTileY() const { return prevTileY_; }
    int32 PixelX() const { return pixelX_; }
    int32 PixelY() const { return pixelY_; }
    bool Moved() const { return moved_ != 0; }
    void SetMoved(bool on) { moved_ = on ? 1 : 0; }
    bool Done() const { return done_ != 0; }
    void SetDone(bool on) { done_ = on ? 1 : 0; }
    bool Selected() const { return selected_ != 0; }
    void SetSelectedFlag(bool on) { selected_ = on ? 1 : 0; }
    bool Loop() const { return loop_ != 0; }
    void SetLoop(bool on) { loop_ = on ? 1 : 0; }
    bool Keep() const { return keep_ != 0; }
    void SetKeep(bool on) { keep_ = on ? 1 : 0; }
    bool Finished() const { return finished_ != 0; }
    uint32 AnimStartTick() const { return animStartTick_; }
    void SetAnimStartTick(uint32 t) { animStartTick_ = t; }
    int32 ViewX1() const { return view_[0]; }
    int32 ViewY2() const { return view_[3]; }

protected:
    uint8 aniReserved_;
    int32 layer_;
    uint8 kind_;
    uint8 moved_;
    uint8 done_;
    uint8 selected_;
    int32 tileX_, tileY_;
    int32 prevTileX_, prevTileY_;
    int32 pixelX_, pixelY_;
    uint8 forward_;
    uint8 loop_;
    uint8 keep_;
    uint8 finished_;
    uint32 animStartTick_;
    int32 view_[4];  // x1, y1, x2, y2 of the battle map's view, edges included
};
