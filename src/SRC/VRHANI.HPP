// Animated map objects.
//
// VRH_Ani is everything that moves or animates on the battle map: a sprite
// (Guy) standing on a map tile plus a pixel offset inside it (0..19, 0..37;
// (9, 18) is the centre). It plays an animation resource forward or
// backward, once or looping, at a rate in ticks per cel; it can start an
// animation at a later tick, queue up to three further animation steps, glide
// along a straight pixel line to a target, and is always clipped to the
// battle view. Units, items lying on the map and terrain effects derive from
// it. The battle view (ViewPort) registers every one in its object table,
// positions it, decides whether it is drawn, cycles it once per tick and
// deletes it when it sets its done flag.
//
// TerrainUnit is a terrain effect on one tile: a fire (types 1 and 3) that
// hurts what stands on it, burns out, wanders or changes the terrain, or an
// eruption (type 2) of a vent. The view keeps one effect per cell; an effect
// enters itself there whenever it changes tile.
//
// THE CLIP. Every map object is clipped to the view's visible rectangle
// (0, 0)-(239, 303), the screen area in which the view's canvas is always
// seen, whatever the pixel glide of a scroll: objects move with the glide,
// and an object in the canvas margin is cut at the edge of what is seen, not
// drawn over the panel.
//
// RECORDS (TMovable::Archive: SAVE_WRITE writes, RESTORE_READ reads; both
// return 1 and carry nothing of the sprite base; a saved game carries the
// objects' bytes whole), little-endian:
//   VRH_Ani 293 bytes:
//     0 local only (1)   1 layer   5 kind (1)   6 padding (3)
//     9 delayed start tick   13 delayed forward (1)   14 delayed loop (1)
//     15 padding (2)   17 delayed resource   21 delayed rate
//     25 moved (1)   26 done (1)   27 selected (1)   28 padding (1)
//     29 tile x, y   37 previous tile x, y   45 pixel x, y   53 reserved (12)
//     65 rate   69 forward, 70 loop, 71 keep, 72 park, 73 finished, 74 wander
//     (1 each)   75 padding (2)   77 next cel tick   81 last cycled tick
//     85 animation start tick   89 no meaning (written 0)
//     93 view rectangle: reserved word, x1, y1, x2, y2, area, owner grip
//     121 no meaning (written 0)   125 step facing (1)   126 padding (3)
//     129 movement state, 26 x int32   233 moving (1)   234 padding (3)
//     237 next move tick   241 step count   245 three steps of 16 bytes:
//     facing, mirror, flip, forward, loop (1 each), 3 padding, resource, rate
//   TerrainUnit 7 bytes: reserved (1), effect type (1), padding (1), next
//     effect tick (4)
// A read refuses (and changes nothing) a record whose step count is outside
// 0..3, or whose flags or kind are not what they can be.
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
constexpr int32 LAYER_PROJECTILES = 3000;
constexpr int32 LAYER_MARKS = 10000;

// The battle map's size in tiles and a tile's size in pixels.
constexpr int32 MAP_W = 32;
constexpr int32 MAP_H = 40;
constexpr int32 MAP_CELLS = MAP_W * MAP_H;
constexpr int32 TILE_W = 20;
constexpr int32 TILE_H = 38;

// The battle view's visible rectangle on screen, edges included.
constexpr int32 VIEW_X1 = 0;
constexpr int32 VIEW_Y1 = 0;
constexpr int32 VIEW_X2 = 239;
constexpr int32 VIEW_Y2 = 303;

inline bool OnMap(int32 x, int32 y) { return x >= 0 && x < MAP_W && y >= 0 && y < MAP_H; }

constexpr size_t VRH_ANI_RECORD_BYTES = 293;
constexpr size_t TERRAIN_UNIT_RECORD_BYTES = 7;
constexpr int32 ANI_STEPS_MAX = 3;

// The straight pixel line of a move (VRH_Ani::StartMove), in its saved order.
struct AniMove {
    int32 targetX, targetY, targetPixelX, targetPixelY;
    int32 xSteps, ySteps, interval;
    int32 startX, startY, startPixelX, startPixelY;
    int32 lowX, lowY, highX, highY;
    int32 xCounter, yCounter, xDir, yDir;
    int32 curY, curX, lastX, lastY;
    int32 dx, dy, error;
};
static_assert(sizeof(AniMove) == 26 * 4);

// One queued animation step.
struct AniStep {
    uint8 facing;
    uint8 mirror;  // horizontal mirroring on
    uint8 flip;    // vertical mirroring on
    uint8 forward;
    uint8 loop;
    uint8 padding[3];
    int32 resource;
    int32 rate;
};
static_assert(sizeof(AniStep) == 16);

class VRH_Ani : public Guy {
public:
    VRH_Ani();
    explicit VRH_Ani(ReviveTag t) : Guy(t), view_(t) {}
    ~VRH_Ani() override;
    int Archive(uint16 mode, FILE* file) override;
    bool RestoreCheck(RestoreAudit& audit) override;
    // The class links of its kept rectangles are written as 0.
    void ListHostWords(HostWords& words) const override;
    // The 293-byte record; Read refuses a damaged one and changes nothing.
    void WriteRecord(ByteWriter& w) const;
    bool ReadRecord(ByteReader& r);

    // Guy::Show only with an image.
    void Show() override;
    // Guy::SetPos, then the rectangle and the clip.
    void SetPos(int32 x, int32 y) override;
    // Resource number 0 drops the image and marks the animation finished;
    // otherwise the base's SetRes, the clip and the animation's start tick.
    void SetRes(uint8 type, int32 number, int32 cel) override;
    void SetCel(int32 cel) override;
    // With an image: the base's rectangle, the clip area cut to the view.
    void UpdateRect() override;

    // Previous tile := tile, tile := (x, y), moved := 1, the pixel offset,
    // then the battle view decides whether the object is drawn.
    virtual void SetTilePos(int32 x, int32 y, int32 pixelX, int32 pixelY);
    // Stores the pixel offset only (the caller positions the sprite).
    virtual void SetPixelOffset(int32 pixelX, int32 pixelY);
    // The per-tick step (the flag is not used here; the view passes 0).
    using Guy::Cycle;
    virtual void Cycle(int32 flag);
    // With an image: the sprite's clip area, cut to the view.
    virtual void SetClipRect(int32 x1, int32 y1, int32 x2, int32 y2);
    // Starts an animation; the same looping one keeps running. One the data
    // lacks is fatal (ReportMissingAnim first, then the resource's own error).
    virtual void SetAnim(int32 resource, bool forward, bool loop, int32 rate);
    // An animation that cannot be loaded: the objects that know whose it is
    // report it with that (a unit its type); here nothing is added.
    virtual void ReportMissingAnim(int32 resource) { (void)resource; }
    virtual void SetDelayedAnim(uint32 tick, int32 resource, bool forward, bool loop, int32 rate);
    virtual void ClearSteps();
    // The rate, direction and looping of the running animation, as given.
    void SetPlayback(int32 rate, bool forward, bool loop) {
        rate_ = rate;
        forward_ = forward ? 1 : 0;
        loop_ = loop ? 1 : 0;
    }

    // The screen area the sprite is clipped to (edges included).
    void SetViewRect(int32 x1, int32 y1, int32 x2, int32 y2);
    // A straight-line move to the tile and pixel offset (offsets beyond the
    // tile are allowed), x steps and y steps (doubled) a move, one move every
    // interval ticks.
    void StartMove(int32 tileX, int32 tileY, int32 pixelX, int32 pixelY, int32 xSteps, int32 ySteps,
                   int32 interval);
    void TickMove();
    void StepMove();
    // Appends a step; false when three are queued.
    bool QueueStep(const AniStep& step);

    uint8 Kind() const { return kind_; }
    void SetKind(uint8 kind) { kind_ = kind; }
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
    int32 Rate() const { return rate_; }
    bool Forward() const { return forward_ != 0; }
    bool Loop() const { return loop_ != 0; }
    void SetLoop(bool on) { loop_ = on ? 1 : 0; }
    bool Keep() const { return keep_ != 0; }
    void SetKeep(bool on) { keep_ = on ? 1 : 0; }
    bool Park() const { return park_ != 0; }
    void SetPark(bool on) { park_ = on ? 1 : 0; }
    bool Finished() const { return finished_ != 0; }
    void SetFinished(bool on) { finished_ = on ? 1 : 0; }
    bool Wander() const { return wander_ != 0; }
    // An object of this machine alone (the marker of a unit in the player's
    // group): the battle view keeps it out of the battle's own order.
    bool LocalOnly() const { return localOnly_ != 0; }
    void SetLocalOnly(bool on);
    // Whether any live object is this machine's alone: the battle view asks
    // it before it looks through a full table for one. Counted as objects
    // are marked and end, and counted afresh after a restore or when the
    // count is forgotten.
    static bool AnyLocalOnly();
    // The count is made afresh at the next question (a new battle view:
    // the objects of the last one may have gone without ending).
    static void ForgetLocalCount();
    void SetWander(bool on) { wander_ = on ? 1 : 0; }
    uint32 NextCelTick() const { return nextCelTick_; }
    void SetNextCelTick(uint32 t) { nextCelTick_ = t; }
    uint32 LastCycledTick() const { return lastCycled_; }
    void SetLastCycledTick(uint32 t) { lastCycled_ = t; }
    uint32 AnimStartTick() const { return animStartTick_; }
    void SetAnimStartTick(uint32 t) { animStartTick_ = t; }
    uint32 DelayedStartTick() const { return delayedTick_; }
    uint8 StepFacing() const { return stepFacing_; }
    bool Moving() const { return moving_ != 0; }
    const AniMove& Move() const { return move_; }
    int32 StepCount() const { return stepCount_; }
    using Guy::Step;
    const AniStep& Step(int i) const { return steps_[i]; }
    const Rectangle& ViewRect() const { return view_; }
    bool HasImage() const { return scrim_.resNumber != 0; }
    // The cel the playing animation shows, counted from 0 (the sprite's cel
    // numbers start at 1): the count the units' timings go by.
    int32 ShownCel() const { return scrim_.cel - 1; }
    bool Shown() const { return !scrim_.TestFlag(SCRIM_HIDDEN); }

protected:
    // The sprite's rectangle becomes dirty.
    void MarkDirty();
    // Cuts the sprite's clip area to the view rectangle.
    void ClipToView();

    uint8 localOnly_;
    int32 layer_;
    uint8 kind_;
    uint32 delayedTick_;
    uint8 delayedForward_;
    uint8 delayedLoop_;
    int32 delayedRes_;
    int32 delayedRate_;
    uint8 moved_;
    uint8 done_;
    uint8 selected_;
    int32 tileX_, tileY_;
    int32 prevTileX_, prevTileY_;
    int32 pixelX_, pixelY_;
    int32 aniReserved2_[3];
    int32 rate_;
    uint8 forward_;
    uint8 loop_;
    uint8 keep_;
    uint8 park_;
    uint8 finished_;
    uint8 wander_;
    uint32 nextCelTick_;
    uint32 lastCycled_;
    uint32 animStartTick_;
    KeptRect<Rectangle> view_;
    uint8 stepFacing_;
    AniMove move_;
    uint8 moving_;
    uint32 nextMoveTick_;
    int32 stepCount_;
    AniStep steps_[ANI_STEPS_MAX];
};

// Terrain effect types.
constexpr uint8 EFFECT_FIRE = 1;
constexpr uint8 EFFECT_ERUPTION = 2;
constexpr uint8 EFFECT_FIRE2 = 3;

// The kinds of damage that no unit type deals (0..33 name the attacking
// unit's type). They share their numbers with unit types 34, 35 and 38, which
// are another matter: a damage kind is only ever compared with these names.
enum DamageKind : uint8 {
    DAMAGE_TERRAIN = 34,  // terrain damage over time
    DAMAGE_FIRE = 35,
    DAMAGE_BLAST = 38,    // the bombard's blast and terrain effect 3
};

class TerrainUnit : public VRH_Ani {
public:
    explicit TerrainUnit(uint8 type);
    explicit TerrainUnit(ReviveTag t) : VRH_Ani(t) {}
    // Clears its entry of the view's effect grid when it still holds it.
    ~TerrainUnit() override;
    int Archive(uint16 mode, FILE* file) override;
    bool RestoreCheck(RestoreAudit& audit) override;

    // As VRH_Ani's, keeping the view's effect grid: the old cell forgets the
    // effect (when it still holds it), the new one holds it.
    void SetTilePos(int32 x, int32 y, int32 pixelX, int32 pixelY) override;
    // VRH_Ani's step, then the effect's: damage, burning out, wandering.
    void Cycle(int32 flag) override;

    uint8 EffectType() const { return effectType_; }
    void SetEffectType(uint8 t) { effectType_ = t; }
    uint32 NextEffectTick() const { return nextEffect_; }
    void SetNextEffectTick(uint32 t) { nextEffect_ = t; }

private:
    void CycleEruption(uint32 now);
    void CycleFire(uint32 now);

    uint8 tuReserved_;
    uint8 effectType_;
    uint32 nextEffect_;
};
