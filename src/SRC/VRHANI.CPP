// Animated map objects and terrain effects; see VRHANI.HPP.
#include "VRHANI.HPP"

#include <algorithm>
#include <cstring>

#include "APIRES.HPP"
#include "GRAPHMGR.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "MONO.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VIEWPORT.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"

void VRH_Ani::ListHostWords(HostWords& words) const {
    Guy::ListHostWords(words);
    view_.ListLink(words);
}

VRH_SAVABLE_CLASS(VRH_Ani);
VRH_SAVABLE_CLASS(TerrainUnit);

namespace {

// Floor division and its remainder, for absolute pixels that may lie left of
// or above the map.
int32 FloorDiv(int32 a, int32 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int32 FloorMod(int32 a, int32 b) { return a - FloorDiv(a, b) * b; }

bool Flag(uint8 v) { return v <= 1; }

// Places and lines are worked out in pixels of the map: far beyond it they
// are damaged, and a line from a file must run within its box at a bounded
// pace, so that its steps end.
bool SanePlaceAndMove(const int32 place[6], const AniMove& m, bool moving) {
    constexpr int32 kFar = 1 << 16;
    auto near = [](int32 v) { return v > -kFar && v < kFar; };
    for (int i = 0; i < 6; ++i)
        if (!near(place[i])) return false;
    if (!moving) return true;
    const int32* v = &m.targetX;
    for (int i = 0; i < 26; ++i)
        if (!near(v[i])) return false;
    return m.xSteps >= 0 && m.xSteps <= 4096 && m.ySteps >= 0 && m.ySteps <= 4096 && m.interval >= 0 &&
           m.xDir >= -1 && m.xDir <= 1 && m.yDir >= -1 && m.yDir <= 1 && m.lowX <= m.highX && m.lowY <= m.highY;
}

}  // namespace

// ---------------------------------------------------------------------------
// VRH_Ani

VRH_Ani::VRH_Ani()
    : localOnly_(0),
      layer_(0),
      kind_(ANI_PLAIN),
      delayedTick_(0),
      delayedForward_(0),
      delayedLoop_(0),
      delayedRes_(0),
      delayedRate_(0),
      moved_(0),
      done_(0),
      selected_(0),
      tileX_(-1),
      tileY_(-1),
      prevTileX_(-1),
      prevTileY_(-1),
      pixelX_(0),
      pixelY_(0),
      aniReserved2_{0, 0, 0},
      rate_(0),
      forward_(1),
      loop_(1),
      keep_(1),
      park_(0),
      finished_(1),
      wander_(0),
      nextCelTick_(0),
      lastCycled_(0),
      animStartTick_(0),
      view_(VIEW_X1, VIEW_Y1, VIEW_X2, VIEW_Y2),
      stepFacing_(0),
      move_{},
      moving_(0),
      nextMoveTick_(0),
      stepCount_(0),
      steps_{} {
    SetName("VRH_Ani");
    // Not on screen until the view shows it.
    scrim_.SetFlag(SCRIM_HIDDEN, true);
}

namespace {

// The live objects marked this machine's alone, while the count is known:
// made when no restore has begun, ended or failed since.
int32 gLocalOnlyLive = 0;
bool gLocalOnlyKnown = false;
uint32 gLocalOnlyStamp = 0;

bool LocalCountHolds() { return gLocalOnlyKnown && gLocalOnlyStamp == ObjectMgr::RestoreStamp(); }

}  // namespace

VRH_Ani::~VRH_Ani() {
    if (localOnly_ && LocalCountHolds()) --gLocalOnlyLive;
}

void VRH_Ani::SetLocalOnly(bool on) {
    if (on != (localOnly_ != 0) && LocalCountHolds()) gLocalOnlyLive += on ? 1 : -1;
    localOnly_ = on ? 1 : 0;
}

bool VRH_Ani::AnyLocalOnly() {
    if (!LocalCountHolds()) {
        gLocalOnlyLive = 0;
        for (grip g = 1; g < GRIPS_MAX; ++g)
            if (VRH_Ani* a = AFindObject<VRH_Ani>(g); a && a->localOnly_) ++gLocalOnlyLive;
        gLocalOnlyKnown = true;
        gLocalOnlyStamp = ObjectMgr::RestoreStamp();
    }
    return gLocalOnlyLive > 0;
}

void VRH_Ani::ForgetLocalCount() { gLocalOnlyKnown = false; }

void VRH_Ani::WriteRecord(ByteWriter& w) const {
    w.u8(localOnly_);
    w.i32(layer_);
    w.u8(kind_);
    w.zeros(3);
    w.u32(delayedTick_);
    w.u8(delayedForward_);
    w.u8(delayedLoop_);
    w.zeros(2);
    w.i32(delayedRes_);
    w.i32(delayedRate_);
    w.u8(moved_);
    w.u8(done_);
    w.u8(selected_);
    w.zeros(1);
    for (int32 v : {tileX_, tileY_, prevTileX_, prevTileY_, pixelX_, pixelY_}) w.i32(v);
    for (int32 v : aniReserved2_) w.i32(v);
    w.i32(rate_);
    for (uint8 v : {forward_, loop_, keep_, park_, finished_, wander_}) w.u8(v);
    w.zeros(2);
    w.u32(nextCelTick_);
    w.u32(lastCycled_);
    w.u32(animStartTick_);
    w.u32(0);
    view_.WriteRecord(w);
    w.u32(0);
    w.u8(stepFacing_);
    w.zeros(3);
    const int32* m = &move_.targetX;
    for (int i = 0; i < 26; ++i) w.i32(m[i]);
    w.u8(moving_);
    w.zeros(3);
    w.u32(nextMoveTick_);
    w.i32(stepCount_);
    for (const AniStep& s : steps_) {
        for (uint8 v : {s.facing, s.mirror, s.flip, s.forward, s.loop}) w.u8(v);
        w.zeros(3);
        w.i32(s.resource);
        w.i32(s.rate);
    }
}

bool VRH_Ani::ReadRecord(ByteReader& r) {
    if (!r.need(VRH_ANI_RECORD_BYTES)) return false;
    VRH_Ani& a = *this;
    const size_t start = r.pos();
    const uint8 localOnly = r.u8();
    const int32 layer = r.i32();
    const uint8 kind = r.u8();
    r.skip(3);
    const uint32 delayedTick = r.u32();
    const uint8 delayedForward = r.u8(), delayedLoop = r.u8();
    r.skip(2);
    const int32 delayedRes = r.i32(), delayedRate = r.i32();
    const uint8 moved = r.u8(), done = r.u8(), selected = r.u8();
    r.skip(1);
    int32 tiles[6];
    for (int32& v : tiles) v = r.i32();
    int32 reserved2[3];
    for (int32& v : reserved2) v = r.i32();
    const int32 rate = r.i32();
    uint8 flags[6];
    for (uint8& v : flags) v = r.u8();
    r.skip(2);
    const uint32 nextCel = r.u32(), lastCycled = r.u32(), animStart = r.u32();
    r.u32();
    Rectangle view;
    view.ReadRecord(r);
    r.u32();
    const uint8 facing = r.u8();
    r.skip(3);
    AniMove move{};
    int32* m = &move.targetX;
    for (int i = 0; i < 26; ++i) m[i] = r.i32();
    const uint8 moving = r.u8();
    r.skip(3);
    const uint32 nextMove = r.u32();
    const int32 stepCount = r.i32();
    AniStep steps[ANI_STEPS_MAX] = {};
    for (AniStep& s : steps) {
        s.facing = r.u8();
        s.mirror = r.u8();
        s.flip = r.u8();
        s.forward = r.u8();
        s.loop = r.u8();
        r.skip(3);
        s.resource = r.i32();
        s.rate = r.i32();
    }
    if (!r.ok() || r.pos() - start != VRH_ANI_RECORD_BYTES) return false;
    const bool flagsOk = Flag(localOnly) && Flag(delayedForward) && Flag(delayedLoop) && Flag(moved) && Flag(done) &&
                         Flag(selected) && Flag(moving) &&
                         std::all_of(std::begin(flags), std::end(flags), [](uint8 v) { return Flag(v); });
    const bool kindOk = kind == ANI_PLAIN || kind == ANI_UNIT || kind == ANI_ITEM || kind == ANI_ATTACHED;
    if (!flagsOk || !kindOk || stepCount < 0 || stepCount > ANI_STEPS_MAX || !SanePlaceAndMove(tiles, move, moving != 0))
        return false;
    // Read over whatever the object held: the count is made afresh.
    a.localOnly_ = localOnly;
    ForgetLocalCount();
    a.layer_ = layer;
    a.kind_ = kind;
    a.delayedTick_ = delayedTick;
    a.delayedForward_ = delayedForward;
    a.delayedLoop_ = delayedLoop;
    a.delayedRes_ = delayedRes;
    a.delayedRate_ = delayedRate;
    a.moved_ = moved;
    a.done_ = done;
    a.selected_ = selected;
    a.tileX_ = tiles[0];
    a.tileY_ = tiles[1];
    a.prevTileX_ = tiles[2];
    a.prevTileY_ = tiles[3];
    a.pixelX_ = tiles[4];
    a.pixelY_ = tiles[5];
    std::memcpy(a.aniReserved2_, reserved2, sizeof reserved2);
    a.rate_ = rate;
    a.forward_ = flags[0];
    a.loop_ = flags[1];
    a.keep_ = flags[2];
    a.park_ = flags[3];
    a.finished_ = flags[4];
    a.wander_ = flags[5];
    a.nextCelTick_ = nextCel;
    a.lastCycled_ = lastCycled;
    a.animStartTick_ = animStart;
    a.view_.Set(view.x1, view.y1, view.x2, view.y2);
    a.view_.area = view.area;
    a.view_.owner = view.owner;
    a.view_.reserved = view.reserved;
    a.stepFacing_ = facing;
    a.move_ = move;
    a.moving_ = moving;
    a.nextMoveTick_ = nextMove;
    a.stepCount_ = stepCount;
    std::memcpy(a.steps_, steps, sizeof steps);
    return true;
}

int VRH_Ani::Archive(uint16 mode, FILE* file) {
    ArchiveRecord(mode, file, VRH_ANI_RECORD_BYTES, [&](ByteWriter& w) { WriteRecord(w); },
                  [&](ByteReader& r) { ReadRecord(r); });
    return 1;
}

bool VRH_Ani::RestoreCheck(RestoreAudit& audit) {
    if (!Guy::RestoreCheck(audit)) return false;
    if (stepCount_ < 0 || stepCount_ > ANI_STEPS_MAX)
        return audit.Fail("VRH_Ani g%d: %d queued steps", OwnGrip(), int(stepCount_));
    const int32 place[6] = {tileX_, tileY_, prevTileX_, prevTileY_, pixelX_, pixelY_};
    if (!SanePlaceAndMove(place, move_, moving_ != 0)) return audit.Fail("VRH_Ani g%d: a damaged place or move", OwnGrip());
    // The animations it is still to start: each one the data holds (0 for
    // none), as the picture it shows is.
    for (int32 i = 0; i < stepCount_; ++i)
        if (steps_[i].resource != 0 && !AResUsable(RES_ANIM, steps_[i].resource))
            return audit.Fail("VRH_Ani g%d: queued animation %d is not in the data", OwnGrip(),
                              int(steps_[i].resource));
    if (delayedTick_ != 0 && delayedRes_ != 0 && !AResUsable(RES_ANIM, delayedRes_))
        return audit.Fail("VRH_Ani g%d: delayed animation %d is not in the data", OwnGrip(), int(delayedRes_));
    return true;
}

void VRH_Ani::Show() {
    if (HasImage()) Guy::Show();
}

void VRH_Ani::SetPos(int32 x, int32 y) {
    if (!HasImage()) {
        scrim_.x = x;
        scrim_.y = y;
        return;
    }
    Guy::SetPos(x, y);
}

void VRH_Ani::SetRes(uint8 type, int32 number, int32 cel) {
    if (number == 0) {
        finished_ = 1;
        ChangeResUse(scrim_.resType, uint32(scrim_.resNumber), type, 0);
        scrim_.resType = type;
        scrim_.resNumber = 0;
        return;
    }
    finished_ = 0;
    Guy::SetRes(type, number, cel);
    animStartTick_ = Battle().Now();
}

void VRH_Ani::SetCel(int32 cel) {
    if (!HasImage()) return;
    Guy::SetCel(cel);
}

void VRH_Ani::UpdateRect() {
    if (!HasImage()) return;
    Guy::UpdateRect();
    ClipToView();
}

void VRH_Ani::ClipToView() { scrim_.clipArea.Clip(static_cast<const Rectangle&>(view_)); }

void VRH_Ani::SetClipRect(int32 x1, int32 y1, int32 x2, int32 y2) {
    if (!HasImage()) return;
    Guy::SetClip(x1, y1, x2, y2);
    ClipToView();
}

void VRH_Ani::SetViewRect(int32 x1, int32 y1, int32 x2, int32 y2) {
    view_.Set(x1, y1, x2, y2);
    ClipToView();
}

void VRH_Ani::MarkDirty() {
    if (!HasImage()) return;
    const TClipRect& c = scrim_.clipArea;
    if (c.IsEmpty()) return;
    AAddDirtyRect(Rectangle(c.x1, c.y1, c.x2 - 1, c.y2 - 1));
}

void VRH_Ani::SetTilePos(int32 x, int32 y, int32 pixelX, int32 pixelY) {
    prevTileX_ = tileX_;
    prevTileY_ = tileY_;
    tileX_ = x;
    tileY_ = y;
    moved_ = 1;
    SetPixelOffset(pixelX, pixelY);
    Battle().UpdateAniVisibility(OwnGrip());
}

void VRH_Ani::SetPixelOffset(int32 pixelX, int32 pixelY) {
    pixelX_ = pixelX;
    pixelY_ = pixelY;
}

void VRH_Ani::SetAnim(int32 resource, bool forward, bool loop, int32 rate) {
    if (resource == scrim_.resNumber && (forward_ != 0) == forward && (loop_ != 0) == loop && loop) {
        finished_ = 0;
        return;
    }
    if (resource != 0 && !ALoad(RES_ANIM, resource, true)) ReportMissingAnim(resource);
    SetRes(RES_ANIM, resource, 1);
    if (!forward && HasImage()) SetRes(RES_ANIM, resource, -1);
    if (Shown()) MarkDirty();
    forward_ = forward ? 1 : 0;
    loop_ = loop ? 1 : 0;
    rate_ = rate;
    nextCelTick_ = Battle().Now() + uint32(rate);
    delayedTick_ = 0;
}

void VRH_Ani::SetDelayedAnim(uint32 tick, int32 resource, bool forward, bool loop, int32 rate) {
    delayedTick_ = tick;
    delayedRes_ = resource;
    delayedForward_ = forward ? 1 : 0;
    delayedLoop_ = loop ? 1 : 0;
    delayedRate_ = rate;
}

void VRH_Ani::ClearSteps() { stepCount_ = 0; }

bool VRH_Ani::QueueStep(const AniStep& step) {
    if (stepCount_ >= ANI_STEPS_MAX) return false;
    steps_[stepCount_++] = step;
    return true;
}

void VRH_Ani::Cycle(int32 /*flag*/) {
    const uint32 now = Battle().Now();
    if (now == lastCycled_) return;
    lastCycled_ = now;

    Guy::Cycle();

    if (delayedTick_ && now >= delayedTick_) {
        delayedTick_ = 0;
        SetAnim(delayedRes_, delayedForward_ != 0, delayedLoop_ != 0, delayedRate_);
    }
    if (moving_) TickMove();

    if (finished_) {
        if (stepCount_ > 0) {
            const AniStep s = steps_[0];
            SetAnim(s.resource, s.forward != 0, s.loop != 0, s.rate);
            SetMirror(SCRIM_MIRROR, s.mirror != 0);
            SetMirror(SCRIM_FLIP, s.flip != 0);
            stepFacing_ = s.facing;
            std::memmove(&steps_[0], &steps_[1], sizeof(AniStep) * size_t(ANI_STEPS_MAX - 1));
            steps_[ANI_STEPS_MAX - 1] = AniStep{};
            --stepCount_;
        }
        return;
    }
    if (now < nextCelTick_) return;
    if (rate_ == 0 || !HasImage()) {
        finished_ = 1;
        return;
    }
    nextCelTick_ = now + uint32(rate_);
    const int32 cel = scrim_.cel;
    const int32 last = std::max(scrim_.celCount, 1);
    if (forward_) {
        if (cel >= last) {
            if (loop_)
                SetCel(1);
            else
                finished_ = 1;
        } else {
            SetCel(cel + 1);
        }
    } else {
        if (cel > 1) {
            SetCel(cel - 1);
        } else if (loop_) {
            SetCel(last);
        } else {
            finished_ = 1;
        }
    }
    if (finished_) {
        if (!keep_) {
            done_ = 1;
            return;
        }
        if (park_) {
            SetTilePos(-1, -1, 9, 18);
            MarkDirty();
        }
    }
    if (Shown()) MarkDirty();
}

void VRH_Ani::StartMove(int32 tileX, int32 tileY, int32 pixelX, int32 pixelY, int32 xSteps, int32 ySteps,
                        int32 interval) {
    AniMove& m = move_;
    m.startX = tileX_;
    m.startY = tileY_;
    m.startPixelX = pixelX_;
    m.startPixelY = pixelY_;
    const int32 tx = tileX * TILE_W + pixelX, ty = tileY * TILE_H + pixelY;
    m.targetX = FloorDiv(tx, TILE_W);
    m.targetPixelX = FloorMod(tx, TILE_W);
    m.targetY = FloorDiv(ty, TILE_H);
    m.targetPixelY = FloorMod(ty, TILE_H);
    m.xSteps = xSteps;
    m.ySteps = 2 * ySteps;
    m.interval = interval;
    nextMoveTick_ = Battle().Now();
    moving_ = 1;

    const int32 cx = tileX_ * TILE_W + pixelX_, cy = tileY_ * TILE_H + pixelY_;
    m.lowY = std::min(cy, ty);
    m.highY = std::max(cy, ty);
    m.yDir = cy < ty ? 1 : -1;
    m.lowX = std::min(cx, tx);
    m.highX = std::max(cx, tx);
    if (cx < tx) m.xDir = 1;
    if (tx < cx) m.xDir = -1;
    m.dx = m.highX - m.lowX;
    m.dy = m.highY - m.lowY;
    m.error = m.dx;
    m.xCounter = m.lowX;
    m.yCounter = m.lowY;
    m.curX = m.lastX = cx;
    m.curY = m.lastY = cy;
}

void VRH_Ani::StepMove() {
    AniMove& m = move_;
    if (m.lowX == m.highX) {
        for (int32 i = 0; i < m.ySteps && m.yCounter <= m.highY; ++i) {
            m.lastX = m.curX;
            m.lastY = m.curY;
            ++m.yCounter;
            m.curY += m.yDir;
        }
    } else {
        int32 xMade = 0, yMade = 0;
        while (m.xCounter <= m.highX) {
            if ((m.xSteps > 0 && xMade >= m.xSteps) || yMade >= m.ySteps || m.yCounter > m.highY) break;
            m.lastX = m.curX;
            m.lastY = m.curY;
            m.error -= m.dy;
            const int32 before = yMade;
            while (m.error < 1 && m.yCounter <= m.highY && yMade < m.ySteps) {
                ++m.yCounter;
                m.error += m.dx;
                m.curY += m.yDir;
                m.lastX = m.curX;
                m.lastY = m.curY;
                ++yMade;
            }
            if (m.xSteps <= 0) {
                // Without x steps the line only climbs or falls.
                if (yMade == before) break;
                continue;
            }
            ++m.xCounter;
            m.curX += m.xDir;
            ++xMade;
        }
        // A steep line whose rows were cut short by the rows allowed a move
        // runs out of columns first; what is left of it is straight up or
        // down, so the move still ends on its target.
        if (m.xCounter > m.highX)
            while (yMade < m.ySteps && m.yCounter <= m.highY) {
                ++m.yCounter;
                m.curY += m.yDir;
                m.lastX = m.curX;
                m.lastY = m.curY;
                ++yMade;
            }
    }
    const int32 targetAbsX = m.targetX * TILE_W + m.targetPixelX;
    const int32 targetAbsY = m.targetY * TILE_H + m.targetPixelY;
    const int32 px = m.xCounter > m.highX ? targetAbsX : m.lastX;
    const int32 py = m.yCounter > m.highY ? targetAbsY : m.lastY;
    const int32 nx = FloorDiv(px, TILE_W), ny = FloorDiv(py, TILE_H);
    const int32 ox = FloorMod(px, TILE_W), oy = FloorMod(py, TILE_H);
    if (nx != tileX_ || ny != tileY_) {
        SetTilePos(nx, ny, ox, oy);
    } else if (ox != pixelX_ || oy != pixelY_) {
        SetPixelOffset(ox, oy);
        Battle().PositionAni(OwnGrip());
    }
}

void VRH_Ani::TickMove() {
    if (!moving_) return;
    const uint32 now = Battle().Now();
    if (now < nextMoveTick_) return;
    StepMove();
    const AniMove& m = move_;
    if (tileX_ == m.targetX && tileY_ == m.targetY && pixelX_ == m.targetPixelX && pixelY_ == m.targetPixelY)
        moving_ = 0;
    else
        nextMoveTick_ = now + uint32(m.interval);
}

// ---------------------------------------------------------------------------
// TerrainUnit

TerrainUnit::TerrainUnit(uint8 type) : tuReserved_(0), effectType_(type), nextEffect_(0) {
    SetName("TerrainUnit");
}

TerrainUnit::~TerrainUnit() {
    if (ViewPort* view = Battle().GetViewPort())
        if (view->GetTerrainUnitGrip(tileX_, tileY_) == OwnGrip()) view->SetTerrainUnitGrip(tileX_, tileY_, 0);
}

int TerrainUnit::Archive(uint16 mode, FILE* file) {
    ArchiveRecord(
        mode, file, TERRAIN_UNIT_RECORD_BYTES,
        [&](ByteWriter& w) {
            w.u8(tuReserved_);
            w.u8(effectType_);
            w.zeros(1);
            w.u32(nextEffect_);
        },
        [&](ByteReader& r) {
            const uint8 reserved = r.u8(), type = r.u8();
            r.skip(1);
            const uint32 next = r.u32();
            if (!r.ok() || type < EFFECT_FIRE || type > EFFECT_FIRE2) return;
            tuReserved_ = reserved;
            effectType_ = type;
            nextEffect_ = next;
        });
    return 1;
}

bool TerrainUnit::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Ani::RestoreCheck(audit)) return false;
    if (effectType_ < EFFECT_FIRE || effectType_ > EFFECT_FIRE2)
        return audit.Fail("TerrainUnit g%d: effect type %d", OwnGrip(), int(effectType_));
    return true;
}

void TerrainUnit::SetTilePos(int32 x, int32 y, int32 pixelX, int32 pixelY) {
    ViewPort* view = Battle().GetViewPort();
    if (view && OnMap(tileX_, tileY_) && view->GetTerrainUnitGrip(tileX_, tileY_) == OwnGrip())
        view->SetTerrainUnitGrip(tileX_, tileY_, 0);
    VRH_Ani::SetTilePos(x, y, pixelX, pixelY);
    if (view) view->SetTerrainUnitGrip(x, y, OwnGrip());
}

void TerrainUnit::Cycle(int32 flag) {
    VRH_Ani::Cycle(flag);
    if (kind_ != ANI_PLAIN || done_) return;
    const uint32 now = Battle().Now();
    if (effectType_ == EFFECT_ERUPTION)
        CycleEruption(now);
    else
        CycleFire(now);
}

void TerrainUnit::CycleEruption(uint32 now) {
    if (!finished_) return;
    WorldServices& w = Battle();
    if (now < nextEffect_) {
        if (HasImage()) {
            Hide();
            SetRes(RES_ANIM, 0, 1);
        }
        return;
    }
    Map* map = w.GetMap();
    const uint8 kind = map ? map->GetTerrainType(tileX_, tileY_) : 0;
    if (kind == 2 || kind == 41) {
        Hide();
        done_ = 1;
        return;
    }
    SetAnim(312, true, false, 3);
    w.UpdateAniVisibility(OwnGrip());
    w.LaunchSound(7238, tileX_, tileY_, false, 100);
    nextEffect_ = now + uint32(ARandom(160));
    if (UnitLib* lib = w.GetUnitLib())
        if (Unit* u = lib->GetUnitAt(tileX_, tileY_)) u->TakeDamage(this, DAMAGE_FIRE, tileX_, tileY_, 5, 0);
}

void TerrainUnit::CycleFire(uint32 now) {
    WorldServices& w = Battle();
    Map* map = w.GetMap();
    if (now >= nextEffect_) {
        nextEffect_ = now + 20;
        const int32 kind = effectType_ == EFFECT_FIRE ? DAMAGE_FIRE : DAMAGE_BLAST;
        const int32 amount = effectType_ == EFFECT_FIRE ? 1 : 2;
        // The unit goes first; the damage may end it, so the tile is read again.
        const int32 x = tileX_, y = tileY_;
        if (UnitLib* lib = w.GetUnitLib())
            if (Unit* u = lib->GetUnitAt(x, y)) u->TakeDamage(nullptr, kind, x, y, amount, 0);
        if (map)
            if (MapSpace* s = map->GetSpace(x, y))
                if (s->hitPoints != 0) s->TakeDamage(nullptr, kind, x, y, amount, x, y);
    }
    if (now - animStartTick_ < 201) return;

    if (wander_) {
        int32 nx = 0, ny = 0;
        if (map && map->RandomOpenCell(&nx, &ny)) {
            SetTilePos(nx, ny, 9, 18);
            animStartTick_ = now - uint32(ARandom(20));
            nextEffect_ = now + 20 + uint32(ARandom(20));
        } else {
            done_ = 1;
            return;
        }
    } else if (map && map->GetTerrainType(tileX_, tileY_) == 6) {
        UnitLib* lib = w.GetUnitLib();
        if (lib && lib->GetUnitGripAt(tileX_, tileY_)) {
            animStartTick_ = now - uint32(ARandom(20));
            nextEffect_ = now + 20 + uint32(ARandom(20));
        } else {
            loop_ = 0;
        }
    } else if (map && map->IsFlammable(tileX_, tileY_)) {
        loop_ = 0;
    } else {
        done_ = 1;
        return;
    }

    if (map && map->GetTerrainValue(tileX_, tileY_, TK_EFFECT) != 0) w.ChangeTerrain(tileX_, tileY_, -1);
    if (ViewPort* view = w.GetViewPort())
        if (view->SelectionKind() == SEL_TERRAIN && view->SelectionX() == tileX_ && view->SelectionY() == tileY_)
            w.DrawStatusBox();
}
