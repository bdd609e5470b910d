// The battle view; see VIEWPORT.HPP.
#include "VIEWPORT.HPP"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "APIGRAPH.HPP"
#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "MONO.HPP"
#include "MOUSEINT.HPP"
#include "RESOURCE.HPP"
#include "TEXT.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "WORLD.HPP"
#include "WORLDMAP.HPP"
#include "os_linux.hpp"

void ViewPort::ListHostWords(HostWords& words) const {
    Periodic::ListHostWords(words);
    canvasRect_.ListLink(words);
    visibleRect_.ListLink(words);
}

VRH_SAVABLE_CLASS(ViewPort);

namespace {

// The view whose full table was logged: a crowd keeps a table full, a
// slot freed and taken again at every missile, so once a battle.
const ViewPort* gFullLogged = nullptr;

constexpr int32 kViewPriority = 0x3fffffff;
constexpr int32 kCanvasPriority = 1000;
constexpr int32 kBannerPriority = 1001;
constexpr int32 kMarkerPriority = 7000;
constexpr int32 kObjectPriority = 1000;
constexpr int32 kCursorAnim = 9000;
constexpr int32 kRefusalCel = 8;
constexpr int32 kCtrlCel = 10;
constexpr int32 kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;

// Cels of the marker (anim 9002) and of the mini-map's marker (anim 102).
constexpr int32 kMiniMarkerCel = 5;
constexpr int32 kMiniMarkerSkillCel = 7;

// The overlay of each edge mask (1 below, 2 right, 4 above, 8 left fogged).
constexpr FogOverlay kOverlays[16] = {
    {0, 0},
    {FOG_EDGE_ANIM_B, 2}, {FOG_EDGE_ANIM_B, 1}, {FOG_EDGE_ANIM_B, 3}, {FOG_EDGE_ANIM_A, 2},
    {0, 0},
    {FOG_EDGE_ANIM_B, 5}, {FOG_EDGE_ANIM_B, 6}, {FOG_EDGE_ANIM_A, 1}, {FOG_EDGE_ANIM_A, 3},
    {0, 0},
    {FOG_EDGE_ANIM_B, 7}, {FOG_EDGE_ANIM_B, 4}, {FOG_EDGE_ANIM_A, 4}, {FOG_EDGE_ANIM_A, 5},
    {0, 0},
};

int32 Clamp(int32 v, int32 lo, int32 hi) { return v < lo ? lo : v > hi ? hi : v; }
int32 Sign(int32 v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// v moved toward 0 by step, stopping at 0.
int32 TowardZero(int32 v, int32 step) {
    if (v > 0) return v > step ? v - step : 0;
    if (v < 0) return -v > step ? v + step : 0;
    return 0;
}

uint32 Now() { return Battle().Now(); }

template <class T>
T* Find(grip g) {
    return g > 0 && g < GRIPS_MAX && gMemMgr->GripState(g) == 3 ? AFindObject<T>(g) : nullptr;
}


// The pixels of a run-time cel of exactly width x height, or null.
uint8* CelPixels(int32 number, int32 width, int32 height) {
    if (!number || !gResMgr) return nullptr;
    const grip g = ALoad(RES_CEL, number, true);
    if (!g) return nullptr;
    uint8* data = AGetResData(g);
    const CelHeader h = ReadCelHeader(data);
    if (h.width != width || h.height != height || h.pixelOffset != 0) return nullptr;
    return data + CEL_HEADER_BYTES;
}

}  // namespace

FogOverlay FogOverlayOf(uint32 mask) { return kOverlays[mask & FOG_EDGES]; }

// ---------------------------------------------------------------------------
// Construction and records

ViewPort::ViewPort()
    : screenAnims_(100, true),
      canvasRect_(0, 0, VIEW_CANVAS_W, VIEW_CANVAS_H),
      visibleRect_(VIEW_X1, VIEW_Y1, VIEW_X2, VIEW_Y2) {
    SetName("ViewPort");
    screenAnims_.SetName("lScreenAnims");
    screenAnims_.SetDuplicates(false);
    std::memset(reserved_, 0, sizeof reserved_);
    std::memset(fog_, 0, sizeof fog_);
    std::memset(grid_, 0, sizeof grid_);
    fogTile_ = FOG_TILE_FALLBACK;
    std::memset(anims_, 0, sizeof anims_);
    highest_ = -1;
    lastSerial_ = 0;
    budget_ = VIEW_UNIT_BUDGET;
    originX_ = 16;
    originY_ = 20;
    rightCol_ = originX_ + VIEW_COLS - 1;
    bottomRow_ = originY_ + VIEW_ROWS - 1;
    pixelX_ = pixelY_ = 0;
    targetX_ = targetY_ = VIEW_NO_TARGET;
    dirX_ = dirY_ = 0;
    speed_ = 2;
    markerX_ = markerY_ = 0;
    markerPixelX_ = 9;
    markerPixelY_ = 18;
    reserved2_[0] = reserved2_[1] = 0;
    prevX_ = prevY_ = prevRight_ = prevBottom_ = VIEW_NO_TARGET;
    int32 w = 0, h = 0;
    {
        ImageResource ir;
        CelLocation loc;
        if (AGetImageResource(ALoadImageResource(RES_ANIM, kCursorAnim), &ir) && LocateCel(ir.image, 5, &loc) == CelCheck::Ok) {
            w = loc.header.width;
            h = loc.header.height;
        }
    }
    cursorBufferRes_ = 0;
    cursorBuffer_ = ACreateCel(&cursorBufferRes_, 0, 0, uint16(std::max(w, 1)), uint16(std::max(h, 1)), CEL_TRANSPARENT, 0);
    canvasRes_ = 0;
    canvas_ = ACreateCel(&canvasRes_, 0, 0, VIEW_CANVAS_W, VIEW_CANVAS_H, 0, 0);
    bannerRes_ = 0;
    canvasSprite_ = (new Guy)->OwnGrip();
    bannerSprite_ = 0;
    markerSprite_ = (new Guy)->OwnGrip();
    reserved3_ = 0;
    std::memset(band_, 0, sizeof band_);
    std::memcpy(overlay_, kOverlays, sizeof overlay_);
    std::memset(reserved4_, 0, sizeof reserved4_);
    groupCount_ = 0;
    std::memset(group_, 0, sizeof group_);
    commandMode_ = returnMode_ = 0;
    subjectId_ = subjectX_ = subjectY_ = 0;
    subjectKind_ = 0;
    selKind_ = SEL_NOTHING;
    selId_ = selX_ = selY_ = 0;
    reserved5_ = 0;
    ctrlMode_ = 0;
    spritePicking_ = 1;
    reserved6_[0] = reserved6_[1] = -1;
    frameSkip_ = 0;
    refusalEnd_ = 0;
    savedPointerRes_ = kCursorAnim;
    savedPointerCel_ = 1;
    savedPointerFlag_ = 1;
    pendingAction_ = pendingKind_ = 0;
    pendingId_ = pendingX_ = pendingY_ = 0;
    bandX_ = bandY_ = 0;
    bandActive_ = 0;
}

ViewPort::~ViewPort() {
    if (gFullLogged == this) gFullLogged = nullptr;
    Cleanup();
    screenAnims_.Clear();
}

void ViewPort::WriteRecord(ByteWriter& w) const {
    w.bytes(reserved_, sizeof reserved_);
    for (uint32 f : fog_) w.u32(f);
    for (grip g : grid_) w.i32(g);
    w.i32(fogTile_);
    for (grip g : anims_) w.i32(g);
    w.i32(highest_);
    w.u32(lastSerial_);
    w.i32(budget_);
    // The drawn list's record: its Object part and its fields.
    {
        const List::Fields f = screenAnims_.GetFields();
        w.u32(0);
        w.u32(screenAnims_.Reserved());
        w.i32(screenAnims_.OwnGrip());
        w.u8(screenAnims_.ClassId());
        w.zeros(3);
        w.u16(screenAnims_.MsgMask());
        w.zeros(2);
        w.i32(screenAnims_.GetContext());
        w.fixedString(screenAnims_.Name(), 16);
        w.u16(screenAnims_.Reserved2());
        w.zeros(2);
        w.u16(f.count);
        w.u8(f.duplicates);
        w.u8(f.growable);
        w.i32(f.nodeGrip);
        w.u32(f.head);
        w.u32(f.tail);
        w.u32(f.iterator);
        w.u16(f.capacity);
        w.zeros(2);
        w.u32(f.growStep);
        w.zeros(4);
    }
    for (int32 v : {originX_, originY_, rightCol_, bottomRow_, pixelX_, pixelY_, targetX_, targetY_, dirX_, dirY_,
                    speed_, markerX_, markerY_, markerPixelX_, markerPixelY_, reserved2_[0], reserved2_[1], prevX_,
                    prevY_, prevRight_, prevBottom_})
        w.i32(v);
    for (const Rectangle* r : {static_cast<const Rectangle*>(&canvasRect_), static_cast<const Rectangle*>(&visibleRect_)}) {
        w.u32(0);
        r->WriteRecord(w);
        w.u32(0);
    }
    for (int32 v : {cursorBuffer_, cursorBufferRes_, canvas_, canvasRes_, bannerRes_, canvasSprite_, bannerSprite_,
                    markerSprite_, reserved3_, band_[0], band_[1], band_[2], band_[3]})
        w.i32(v);
    for (const FogOverlay& o : overlay_) {
        w.i32(o.resource);
        w.i32(o.cel);
    }
    w.bytes(reserved4_, sizeof reserved4_);
    w.i32(groupCount_);
    for (int32 s : group_) w.i32(s);
    w.u8(commandMode_);
    w.u8(returnMode_);
    w.zeros(2);
    w.i32(subjectId_);
    w.i32(subjectX_);
    w.i32(subjectY_);
    w.u8(subjectKind_);
    w.u8(selKind_);
    w.zeros(2);
    w.i32(selId_);
    w.i32(selX_);
    w.i32(selY_);
    w.u8(reserved5_);
    w.u8(ctrlMode_);
    w.u8(spritePicking_);
    w.zeros(1);
    w.i32(reserved6_[0]);
    w.i32(reserved6_[1]);
    w.i32(frameSkip_);
    w.u32(refusalEnd_);
    w.i32(savedPointerRes_);
    w.i32(savedPointerCel_);
    w.u8(savedPointerFlag_);
    w.u8(pendingAction_);
    w.u8(pendingKind_);
    w.zeros(1);
    w.i32(pendingId_);
    w.i32(pendingX_);
    w.i32(pendingY_);
    w.i32(bandX_);
    w.i32(bandY_);
    w.u8(bandActive_);
}

bool ViewPort::ReadRecord(ByteReader& r) {
    if (!r.need(VIEWPORT_RECORD_BYTES)) return false;
    ViewPort* v = this;
    // Everything is read into a copy of the plain fields first, then taken
    // whole when it passes the checks.
    struct Plain {
        uint8 reserved[3];
        uint32 fog[MAP_CELLS];
        grip grid[MAP_CELLS];
        int32 fogTile;
        grip anims[VIEW_ANIMS_MAX];
        int32 highest;
        uint32 lastSerial;
        int32 budget;
        int32 ints[21];
        Rectangle rects[2];
        int32 grips[13];
        FogOverlay overlay[16];
        uint8 reserved4[40];
        int32 groupCount;
        int32 group[VIEW_GROUP_MAX];
        uint8 commandMode, returnMode;
        int32 subject[3];
        uint8 subjectKind, selKind;
        int32 sel[3];
        uint8 reserved5, ctrl, picking;
        int32 reserved6[2];
        int32 frameSkip;
        uint32 refusalEnd;
        int32 pointer[2];
        uint8 pointerFlag, pendingAction, pendingKind;
        int32 pending[3];
        int32 band[2];
        uint8 bandActive;
    };
    const std::unique_ptr<Plain> held = std::make_unique<Plain>();
    Plain& p = *held;
    const size_t start = r.pos();
    r.bytes(p.reserved, 3);
    for (uint32& f : p.fog) f = r.u32();
    for (grip& g : p.grid) g = r.i32();
    p.fogTile = r.i32();
    for (grip& g : p.anims) g = r.i32();
    p.highest = r.i32();
    p.lastSerial = r.u32();
    p.budget = r.i32();
    r.skip(76);  // the drawn list: the view's own list is kept as it stands
    for (int32& i : p.ints) i = r.i32();
    for (Rectangle& rc : p.rects) {
        r.u32();
        rc.ReadRecord(r);
        r.u32();
    }
    for (int32& g : p.grips) g = r.i32();
    for (FogOverlay& o : p.overlay) {
        o.resource = r.i32();
        o.cel = r.i32();
    }
    r.bytes(p.reserved4, 40);
    p.groupCount = r.i32();
    for (int32& s : p.group) s = r.i32();
    p.commandMode = r.u8();
    p.returnMode = r.u8();
    r.skip(2);
    for (int32& s : p.subject) s = r.i32();
    p.subjectKind = r.u8();
    p.selKind = r.u8();
    r.skip(2);
    for (int32& s : p.sel) s = r.i32();
    p.reserved5 = r.u8();
    p.ctrl = r.u8();
    p.picking = r.u8();
    r.skip(1);
    p.reserved6[0] = r.i32();
    p.reserved6[1] = r.i32();
    p.frameSkip = r.i32();
    p.refusalEnd = r.u32();
    p.pointer[0] = r.i32();
    p.pointer[1] = r.i32();
    p.pointerFlag = r.u8();
    p.pendingAction = r.u8();
    p.pendingKind = r.u8();
    r.skip(1);
    for (int32& s : p.pending) s = r.i32();
    p.band[0] = r.i32();
    p.band[1] = r.i32();
    p.bandActive = r.u8();
    if (!r.ok() || r.pos() - start != VIEWPORT_RECORD_BYTES) return false;
    if (p.highest < -1 || p.highest >= VIEW_ANIMS_MAX || p.groupCount < 0 || p.groupCount > VIEW_GROUP_MAX ||
        p.selKind > SEL_STRUCTURE || p.subjectKind > SEL_STRUCTURE || p.bandActive > 1 || p.ctrl > 1 ||
        std::memcmp(p.overlay, kOverlays, sizeof kOverlays) != 0 ||
        p.ints[0] < VIEW_ORIGIN_MIN_X || p.ints[0] > VIEW_ORIGIN_MAX_X || p.ints[1] < VIEW_ORIGIN_MIN_Y ||
        p.ints[1] > VIEW_ORIGIN_MAX_Y)
        return false;
    std::memcpy(v->reserved_, p.reserved, 3);
    std::memcpy(v->fog_, p.fog, sizeof fog_);
    std::memcpy(v->grid_, p.grid, sizeof grid_);
    v->fogTile_ = p.fogTile;
    std::memcpy(v->anims_, p.anims, sizeof anims_);
    v->highest_ = p.highest;
    v->lastSerial_ = p.lastSerial;
    v->budget_ = p.budget;
    int32* ints[21] = {&originX_, &originY_, &rightCol_, &bottomRow_, &pixelX_, &pixelY_, &targetX_,
                       &targetY_, &dirX_, &dirY_, &speed_, &markerX_, &markerY_, &markerPixelX_,
                       &markerPixelY_, &reserved2_[0], &reserved2_[1], &prevX_, &prevY_, &prevRight_,
                       &prevBottom_};
    for (int i = 0; i < 21; ++i) *ints[i] = p.ints[i];
    canvasRect_.Set(p.rects[0].x1, p.rects[0].y1, p.rects[0].x2, p.rects[0].y2);
    visibleRect_.Set(p.rects[1].x1, p.rects[1].y1, p.rects[1].x2, p.rects[1].y2);
    int32* grips[13] = {&cursorBuffer_, &cursorBufferRes_, &canvas_, &canvasRes_, &bannerRes_, &canvasSprite_,
                        &bannerSprite_, &markerSprite_, &reserved3_, &band_[0], &band_[1], &band_[2], &band_[3]};
    for (int i = 0; i < 13; ++i) *grips[i] = p.grips[i];
    std::memcpy(reserved4_, p.reserved4, sizeof reserved4_);
    groupCount_ = p.groupCount;
    std::memcpy(group_, p.group, sizeof group_);
    commandMode_ = p.commandMode;
    returnMode_ = p.returnMode;
    subjectId_ = p.subject[0];
    subjectX_ = p.subject[1];
    subjectY_ = p.subject[2];
    subjectKind_ = p.subjectKind;
    selKind_ = p.selKind;
    selId_ = p.sel[0];
    selX_ = p.sel[1];
    selY_ = p.sel[2];
    reserved5_ = p.reserved5;
    ctrlMode_ = p.ctrl;
    spritePicking_ = p.picking;
    reserved6_[0] = p.reserved6[0];
    reserved6_[1] = p.reserved6[1];
    frameSkip_ = p.frameSkip;
    refusalEnd_ = p.refusalEnd;
    savedPointerRes_ = p.pointer[0];
    savedPointerCel_ = p.pointer[1];
    savedPointerFlag_ = p.pointerFlag;
    pendingAction_ = p.pendingAction;
    pendingKind_ = p.pendingKind;
    pendingId_ = p.pending[0];
    pendingX_ = p.pending[1];
    pendingY_ = p.pending[2];
    bandX_ = p.band[0];
    bandY_ = p.band[1];
    bandActive_ = p.bandActive;
    return true;
}

int ViewPort::Archive(uint16 mode, FILE* file) {
    ArchiveRecord(mode, file, VIEWPORT_RECORD_BYTES, [&](ByteWriter& w) { WriteRecord(w); },
                  [&](ByteReader& r) { ReadRecord(r); });
    return 1;
}

bool ViewPort::RestoreCheck(RestoreAudit& audit) {
    if (!Periodic::RestoreCheck(audit)) return false;
    if (!audit.Member(screenAnims_, typeid(List)) || !screenAnims_.RestoreCheck(audit)) return false;
    if (highest_ < -1 || highest_ >= VIEW_ANIMS_MAX) return audit.Fail("ViewPort: highest slot %d", int(highest_));
    if (groupCount_ < 0 || groupCount_ > VIEW_GROUP_MAX) return audit.Fail("ViewPort: group of %d", int(groupCount_));
    if (selKind_ > SEL_STRUCTURE || subjectKind_ > SEL_STRUCTURE) return audit.Fail("ViewPort: selection kind");
    if (std::memcmp(overlay_, kOverlays, sizeof kOverlays) != 0) return audit.Fail("ViewPort: fog-edge overlays");
    if (originX_ < VIEW_ORIGIN_MIN_X || originX_ > VIEW_ORIGIN_MAX_X || originY_ < VIEW_ORIGIN_MIN_Y ||
        originY_ > VIEW_ORIGIN_MAX_Y || rightCol_ != originX_ + VIEW_COLS - 1 || bottomRow_ != originY_ + VIEW_ROWS - 1)
        return audit.Fail("ViewPort: origin (%d, %d)", int(originX_), int(originY_));
    // What the scrolling and the marker work out from: small numbers.
    auto small = [](int32 v) { return v > -1000 && v < 1000; };
    for (int32 v : {prevX_, prevY_, prevRight_, prevBottom_, pixelX_, pixelY_, targetX_, targetY_, markerX_,
                    markerY_, markerPixelX_, markerPixelY_, frameSkip_})
        if (!small(v)) return audit.Fail("ViewPort: a scroll or marker value of %d", int(v));
    if (dirX_ < -1 || dirX_ > 1 || dirY_ < -1 || dirY_ > 1 || speed_ < 0 || speed_ > VIEW_SCROLL_SPEED_MAX ||
        budget_ < 0 || budget_ > VIEW_ANIMS_MAX || frameSkip_ < 0)
        return audit.Fail("ViewPort: a scroll of speed %d or a budget of %d", int(speed_), int(budget_));
    // The pointer a refusal put aside: a cel of the pointer animation, or the
    // composed item pointer, which is this view's own buffer.
    const bool itemPointer = savedPointerFlag_ == RES_CEL && cursorBufferRes_ != 0 &&
                             savedPointerRes_ == cursorBufferRes_ && savedPointerCel_ == 1;
    const bool plainPointer = savedPointerRes_ == kCursorAnim && savedPointerCel_ >= 1 && savedPointerCel_ <= kCtrlCel;
    if (!itemPointer && !plainPointer)
        return audit.Fail("ViewPort: a saved pointer %d.%d", int(savedPointerRes_), int(savedPointerCel_));
    // The objects and buffers it names.
    for (int32 i = 0; i <= highest_; ++i)
        if (!audit.Names<VRH_Ani>(anims_[i], "ViewPort: a map object")) return false;
    for (int i = 1; i <= screenAnims_.Count(); ++i)
        if (!audit.Names<VRH_Ani>(grip(screenAnims_.GetValue(i)), "ViewPort: a screen object", RestoreAudit::NAME_STALE | RestoreAudit::NAME_SOME)) return false;
    for (grip g : {canvasSprite_, bannerSprite_, markerSprite_, band_[0], band_[1], band_[2], band_[3]})
        if (!audit.Names<Guy>(g, "ViewPort: a sprite")) return false;
    for (int32 n : {cursorBufferRes_, canvasRes_, bannerRes_})
        if (n != 0 && !AResUsable(RES_CEL, n)) return audit.Fail("ViewPort: a canvas %d that is not there", int(n));
    for (grip g : {cursorBuffer_, canvas_})
        if (!audit.Names<Resource>(g, "ViewPort: a canvas")) return false;
    return true;
}


World* ViewPort::Room() const { return CurrentWorld(); }

uint8* ViewPort::CanvasPixels() const { return CelPixels(canvasRes_, VIEW_CANVAS_W, VIEW_CANVAS_H); }

// ---------------------------------------------------------------------------
// Set-up and clean-up

void ViewPort::Setup(grip room) {
    VRH_Ani::ForgetLocalCount();
    budget_ = VIEW_UNIT_BUDGET;
    savedPointerRes_ = kCursorAnim;
    savedPointerCel_ = 1;
    savedPointerFlag_ = 1;
    refusalEnd_ = 0;
    prevX_ = prevY_ = prevRight_ = prevBottom_ = VIEW_NO_TARGET;
    bandActive_ = 0;
    groupCount_ = 0;
    targetX_ = targetY_ = VIEW_NO_TARGET;

    const AppState* app = CurrentAppState();
    const uint32 fog = !app || app->fogOn ? FOG_FOGGED : 0;
    for (uint32& f : fog_) f = fog;

    World* w = Room();
    fogTile_ = FOG_TILE_FALLBACK;
    if (w) {
        const int32 first = w->GetMap().Terrain().FirstTileOfKind(TK_FOG);
        if (first >= 0) fogTile_ = first;
    }

    SetContext(room);
    if (Context* c = Find<Context>(room)) c->Add(OwnGrip(), CTX_RECEIVER | CTX_CYCLE, kViewPriority);
    if (Guy* canvas = Find<Guy>(canvasSprite_)) {
        canvas->SetContext(room);
        canvas->SetRes(RES_CEL, canvasRes_, 1);
        canvas->SetPos(pixelX_ - TILE_W, pixelY_ - TILE_H);
        canvas->SetPriority(kCanvasPriority);
        canvas->Show();
    }
    canvasRect_.Set(0, 0, VIEW_CANVAS_W, VIEW_CANVAS_H);
    visibleRect_.Set(VIEW_X1, VIEW_Y1, VIEW_X2, VIEW_Y2);
    if (Guy* marker = Find<Guy>(markerSprite_)) {
        marker->SetContext(room);
        marker->SetRes(RES_ANIM, VIEW_MARKER_ANIM, 1);
        marker->SetPos(0, 0);
        marker->SetPriority(kMarkerPriority);
    }

    // The title banner over the row above the map.
    ImageResource ir;
    CelLocation loc;
    if (AGetImageResource(ALoadImageResource(RES_ANIM, BANNER_SHEET), &ir) &&
        LocateCel(ir.image, BANNER_CEL, &loc) == CelCheck::Ok) {
        const grip cel = ACreateCel(&bannerRes_, 0, 0, loc.header.width, loc.header.height, 0, 0);
        DrawCel(AGetResData(cel), 0, 0, RES_ANIM, BANNER_SHEET, BANNER_CEL, false, 0, false);
        const char* title = nullptr;
        SquibRes texts;
        if (gGlobals.gameMode == GM_LINK || gGlobals.gameMode == GM_SHOWOFF) {
            // A scenario below the first region's number names no title.
            const int32 scenario = w ? w->Scenario() : 0;
            if (scenario >= 9110) title = texts.GetSquib(SQUIB_SCENARIO_TITLES, uint32((scenario - 9110) / 20 + 1), true);
        } else {
            int32 group = 0, entry = 0;
            GetStoryLineName(&group, &entry, gGlobals.gameMode);
            title = texts.GetSquib(group, uint32(entry), true);
        }
        if (title && gFontMgr) {
            gFontMgr->SetFont(FONT_MAIN);
            SetFontColors3(254, 65, 62);
            ASetString(0, 10, title, AGetResData(ALoad(RES_CEL, bannerRes_, false)), loc.header.width, 0, 1, 0, -1);
        }
        Guy* banner = new Guy;
        bannerSprite_ = banner->OwnGrip();
        banner->SetContext(room);
        banner->SetRes(RES_CEL, bannerRes_, 1);
        banner->SetPos(0, 0);
        banner->SetPriority(kBannerPriority);
        banner->Hide();
    }
}

void ViewPort::Cleanup() {
    if (Guy* b = Find<Guy>(bannerSprite_)) delete b;
    bannerSprite_ = 0;
    bannerRes_ = 0;
    DeleteBandSprites();
    bandActive_ = 0;
    if (Guy* c = Find<Guy>(canvasSprite_)) delete c;
    canvasSprite_ = 0;
    // The canvas went with its sprite, unless it was never shown.
    if (canvas_ && gResMgr && gMemMgr->GripState(canvas_) == 3)
        if (Resource* r = AFindObject<Resource>(canvas_))
            if (r->Number() == canvasRes_) AReleaseRes(canvas_, true);
    canvas_ = 0;
    canvasRes_ = 0;
    if (Guy* m = Find<Guy>(markerSprite_)) delete m;
    markerSprite_ = 0;
    if (cursorBuffer_ && gResMgr && gMemMgr->GripState(cursorBuffer_) == 3)
        if (Resource* r = AFindObject<Resource>(cursorBuffer_))
            if (r->Number() == cursorBufferRes_) AReleaseRes(cursorBuffer_, true);
    cursorBuffer_ = 0;
    cursorBufferRes_ = 0;
    for (int32 i = highest_; i >= 0; --i)
        if (anims_[i]) DeleteAni(anims_[i]);
    highest_ = -1;
    screenAnims_.Clear();
    if (Context* c = Find<Context>(context_)) c->Cut(OwnGrip(), CTX_RECEIVER | CTX_CYCLE);
    context_ = 0;
}

void ViewPort::ListSpritesAgain() {
    for (grip g : {canvasSprite_, bannerSprite_, markerSprite_})
        if (Guy* guy = Find<Guy>(g))
            if (guy->Scrim().resNumber && !guy->TestFlag(SCRIM_HIDDEN)) AAddScrim(&guy->Scrim());
    for (int32 i = 0; i <= highest_; ++i)
        if (VRH_Ani* a = Find<VRH_Ani>(anims_[i]))
            if (a->HasImage() && a->Shown()) AAddScrim(&a->Scrim());
}

// ---------------------------------------------------------------------------
// The object table

bool ViewPort::IsRegistered(grip g) const {
    for (int32 i = 0; i <= highest_; ++i)
        if (anims_[i] == g) return true;
    return false;
}

bool ViewPort::HasRoom() const {
    if (highest_ + 1 < VIEW_ANIMS_MAX) return true;
    // A free slot, or one of this machine's own objects, is room for one of
    // the battle's: the free ones are looked for first, as they need no
    // object looked up, and the objects only while any of this machine's own
    // lives.
    for (int32 i = 0; i <= highest_; ++i)
        if (!anims_[i]) return true;
    if (!VRH_Ani::AnyLocalOnly()) return false;
    for (int32 i = 0; i <= highest_; ++i)
        if (IsLocalObject(anims_[i])) return true;
    return false;
}

void ViewPort::LogFull(const char* format, ...) const {
    if (gFullLogged == this) return;
    gFullLogged = this;
    char line[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    OsLog("%s (the battle's later refusals are not logged)", line);
}

bool ViewPort::PlaceInTable(grip g, bool fatal) {
    VRH_Ani* a = Find<VRH_Ani>(g);
    // The battle's objects cycle in slot order, so a slot must not depend on
    // what one machine alone shows: an object of the battle takes the slot
    // it would take if no local object were there, moving a local one that
    // sits in it elsewhere. A local object takes any free slot.
    const bool local = a && a->LocalOnly();
    // The first free slot, or an earlier one of a local object: the free
    // slot is found without looking objects up, then only the slots before
    // it are asked whether a local object holds them (while any lives).
    int32 slot = -1;
    for (int32 i = 0; i <= highest_; ++i) {
        if (anims_[i] == g) return true;
        if (slot < 0 && !anims_[i]) slot = i;
    }
    if (!local && VRH_Ani::AnyLocalOnly()) {
        const int32 end = slot < 0 ? highest_ + 1 : slot;
        for (int32 i = 0; i < end; ++i)
            if (IsLocalObject(anims_[i])) {
                slot = i;
                break;
            }
    }
    if (slot < 0) {
        if (highest_ + 1 >= VIEW_ANIMS_MAX) {
            if (fatal)
                ReportFatalError("ViewPort::AddAni() - gAnims[] capacity exceeded!\n", "src/SRC/VIEWPORT.CPP",
                                 __LINE__);
            LogFull("ViewPort: the table of map objects is full; an effect is not made");
            return false;
        }
        slot = ++highest_;
    }
    const grip moved = anims_[slot];
    anims_[slot] = g;
    if (a) a->Hide();
    if (moved) {
        // The local object goes to a free slot of its own, or, with none left,
        // out of the table: it lives on unseen until its owner ends it.
        int32 free = -1;
        for (int32 i = slot + 1; i <= highest_ && free < 0; ++i)
            if (!anims_[i]) free = i;
        if (free < 0 && highest_ + 1 < VIEW_ANIMS_MAX) free = ++highest_;
        if (free >= 0) {
            anims_[free] = moved;
        } else {
            if (VRH_Ani* m = Find<VRH_Ani>(moved); m && m->Shown()) m->Hide();
            screenAnims_.Remove(uint32(moved));
        }
    }
    return true;
}

bool ViewPort::IsLocalObject(grip g) {
    const VRH_Ani* a = Find<VRH_Ani>(g);
    return a && a->LocalOnly();
}

void ViewPort::AddAni(grip g) { PlaceInTable(g, true); }

bool ViewPort::TryAddAni(grip g) { return PlaceInTable(g, false); }

void ViewPort::RemoveAni(grip g) {
    if (!g) return;
    if (VRH_Ani* a = Find<VRH_Ani>(g))
        if (a->Shown()) a->Hide();
    screenAnims_.Remove(uint32(g));
    for (int32 i = 0; i <= highest_; ++i)
        if (anims_[i] == g) {
            anims_[i] = 0;
            break;
        }
    while (highest_ >= 0 && anims_[highest_] == 0) --highest_;
}

void ViewPort::DeleteAni(grip g) {
    if (!g) return;
    for (int32 i = 0; i <= highest_; ++i)
        if (anims_[i] == g) {
            anims_[i] = 0;
            break;
        }
    VRH_Ani* a = Find<VRH_Ani>(g);
    if (!a) {
        RemoveAni(g);
        return;
    }
    if (a->Kind() == ANI_UNIT) {
        if (World* w = Room()) {
            w->Units().FreeUnit(g);
            RemoveAni(g);
            return;
        }
    }
    RemoveAni(g);
    delete a;
}

void ViewPort::UpdateAniVisibility(grip g) {
    VRH_Ani* a = Find<VRH_Ani>(g);
    if (!a || !a->HasImage()) return;
    const int32 x = a->TileX(), y = a->TileY();
    bool drawn = false;
    if (IsTileInView(x, y, ANI_ATTACHED)) {
        auto open = [&](int32 cx, int32 cy) { return OnMap(cx, cy) && !(fog_[cy * MAP_W + cx] & FOG_FOGGED); };
        const Unit* u = a->Kind() == ANI_UNIT ? dynamic_cast<const Unit*>(a) : nullptr;
        if (u && u->type == 17) {
            drawn = open(x, y) || open(x, y - 1) || open(x - 1, y) || open(x - 1, y - 1);
        } else {
            const int32 res = a->Scrim().resNumber;
            drawn = open(x, y) || res == 8998 || res == 8999 || res == 9000;
        }
    }
    if (drawn) {
        if (!a->Shown()) {
            screenAnims_.Add(uint32(g));
            PositionAni(a);
            a->Show();
        } else {
            PositionAni(a);
        }
    } else if (a->Shown()) {
        screenAnims_.Remove(uint32(g));
        a->Hide();
    }
}

void ViewPort::PositionAni(VRH_Ani* a) {
    if (!a) return;
    const int32 row = (a->TileY() - originY_ - 1) * TILE_H + a->PixelY();
    const int32 x = pixelX_ + (a->TileX() - originX_ - 1) * TILE_W + a->PixelX();
    a->SetPos(x, pixelY_ + row);
    a->SetPriority(a->Layer() + 2 * row + kObjectPriority);
}

void ViewPort::HideScreenAnims() {
    for (ListNode* n = screenAnims_.FirstNode(); n; n = screenAnims_.NextNode())
        if (VRH_Ani* a = Find<VRH_Ani>(grip(n->value))) a->Hide();
    screenAnims_.Clear();
}

// ---------------------------------------------------------------------------
// The factories

grip ViewPort::NewAni(uint8 type, int32 number, int32 cel, int32 layer, bool forward, bool loop, int32 rate,
                      int32 x, int32 y, bool keep, int32 pixelX, int32 pixelY) {
    if (!HasRoom()) {
        LogFull("ViewPort::NewAni(%d) - the table of map objects is full; the animation is not made", int(number));
        return 0;
    }
    VRH_Ani* a = new VRH_Ani;
    a->SetLayer(layer);
    if (cel == 999) {
        if (number == 0) {
            a->SetFinished(true);
        } else {
            a->SetFinished(false);
            a->Guy::SetRes(type, number, 1);
            a->UpdateRect();
            a->SetAnimStartTick(Now());
            cel = a->Scrim().celCount;
        }
    }
    a->SetRes(type, number, cel);
    a->SetPlayback(rate, forward, loop);
    a->SetKeep(keep);
    if (number != 0) {
        a->SetTilePos(x, y, pixelX, pixelY);
        a->SetMoved(false);
        a->UpdateRect();
    }
    a->SetContext(context_);
    AddAni(a->OwnGrip());
    return a->OwnGrip();
}

TerrainUnit* ViewPort::NewTerrainUnit(int32 type, int32 x, int32 y) {
    World* w = Room();
    Map* map = w ? &w->GetMap() : nullptr;
    if (type == EFFECT_FIRE || type == EFFECT_FIRE2) {
        if (!map || !map->IsFlammable(x, y)) {
            if (type == EFFECT_FIRE && w && w->Scenario() % 9170 <= 9) w->ShowMessage(x, y, 1100, 142, 0, 0, 0, 0);
            return nullptr;
        }
    } else if (type != EFFECT_ERUPTION) {
        if (gMono) gMono->Out("ViewPort::NewTerrainUnit(%d) - invalid type\n", int(type));
        return nullptr;
    }
    TerrainUnit* t = Find<TerrainUnit>(GetTerrainUnitGrip(x, y));
    if (t && !t->Done()) {
        t->SetAnimStartTick(Now());
    } else {
        if (!HasRoom()) {
            LogFull("ViewPort::NewTerrainUnit(%d) - the table of map objects is full; the effect is not made",
                    int(type));
            return nullptr;
        }
        t = new TerrainUnit(uint8(type));
        t->SetNextEffectTick(Now());
    }
    const uint32 now = Now();
    int32 anim = 304;
    bool loop = true, keep = false, half = false;
    switch (type) {
        case EFFECT_FIRE:
            t->SetNextEffectTick(now + uint32(ARandom(20)));
            break;
        case EFFECT_FIRE2:
            anim = 305;
            t->SetNextEffectTick(now + 20 + uint32(ARandom(20)));
            break;
        default: {
            anim = 312;
            loop = false;
            const uint8 kind = map ? map->GetTerrainType(x, y) : 0;
            if (kind == 3) {
                keep = true;
                t->SetNextEffectTick(now + uint32(ARandom(160)));
            } else {
                half = kind == 2 || kind == 41;
                t->SetNextEffectTick(now + 20);
            }
            break;
        }
    }
    t->SetEffectType(uint8(type));
    t->SetLayer(LAYER_EFFECTS);
    t->SetContext(context_);
    AddAni(t->OwnGrip());
    t->SetKeep(keep);
    t->SetAnim(anim, true, loop, 3);
    t->SetTilePos(x, y, 9, 18);
    if (half) t->SetScale(128);
    return t;
}

void ViewPort::ChangeTerrain(int32 x, int32 y, int32 tile) {
    World* w = Room();
    if (!w) return;
    Map& map = w->GetMap();
    const TerrainView set = map.Terrain();
    for (;;) {
        if (!OnMap(x, y)) return;
        const int32 old = map.GetTile(x, y);
        const uint8 oldKind = set.ValidTile(old) ? set.TileKind(old) : 0;
        TerrainUnit* effect = GetTerrainUnit(x, y);
        auto stop = [](TerrainUnit* t) {
            t->SetLoop(false);
            t->SetKeep(false);
            if (t->Finished()) t->SetDone(true);
        };
        if (oldKind == 3) {
            if (effect && effect->EffectType() == EFFECT_ERUPTION) stop(effect);
            w->LaunchSound(7284, x, y, false, 100);
        } else if (oldKind == 41) {
            w->LaunchSound(7280, x, y, false, 100);
            if (effect && effect->EffectType() == EFFECT_FIRE) stop(effect);
        }

        // A successor of 0 or -1 means none; a tile given is taken as it
        // stands, tile 0 included (a wall laid by the map gives back tile 0).
        int32 next = tile == -1 ? set.Successor(old) : tile;
        if (tile == -1 && next == 0) next = -1;
        if (next != -1 && !set.ValidTile(next)) {
            // A tile that is not a tile of the set leaves the cell alone.
            OsLog("ViewPort::ChangeTerrain() - tile %d at (%d, %d) is not in the terrain set", int(next), int(x),
                  int(y));
            next = -1;
        }
        const bool changed = next != -1;
        if (changed) {
            map.SetTile(next, x, y);
            if (!IsFogged(x, y)) {
                if (WorldMap* m = w->MiniMap()) m->DrawCell(x, y, true, false);
                if (IsTileInView(x, y, ANI_PLAIN))
                    DrawTiles(x - originX_, y - originY_, x - originX_, y - originY_, true);
            }
            const uint8 kind = set.TileKind(next);
            if (kind == 3) {
                NewTerrainUnit(EFFECT_ERUPTION, x, y);
                w->LaunchSound(7284, x, y, false, 100);
            } else if (kind == 15 || kind == 2) {
                ItemMgr& items = w->Items();
                if (const int32 type = items.GetItem(x, y) ? items.TakeItem(x, y) : 0)
                    items.PlaceItem(x, y, type, 10, true);
            } else if (kind == 41) {
                w->LaunchSound(7280, x, y, false, 100);
            }
        }
        if (y > 0 && map.GetTile(x, y - 1) == 478) {
            --y;
            tile = 374;
            continue;
        }
        return;
    }
}

// ---------------------------------------------------------------------------
// Drawing

void ViewPort::PaintCell(uint8* px, int32 column, int32 row, bool fogAsTile) {
    uint8* dst = px + size_t(row) * TILE_H * VIEW_CANVAS_W + size_t(column) * TILE_W;
    const int32 mx = originX_ + column, my = originY_ + row;
    World* w = Room();
    const bool fogged = !OnMap(mx, my) || (fog_[my * MAP_W + mx] & FOG_FOGGED);
    const uint8* picture = nullptr;
    if (w) {
        const TerrainView set = w->GetMap().Terrain();
        if (fogged) {
            if (fogAsTile && set.ValidTile(fogTile_)) picture = set.TileRecord(fogTile_) + TILE_PICTURE_AT;
        } else {
            const int32 tile = w->GetMap().GetTile(mx, my);
            if (set.ValidTile(tile)) picture = set.TileRecord(tile) + TILE_PICTURE_AT;
        }
    }
    if (!picture) {
        for (int32 y = 0; y < TILE_H; ++y) std::memset(dst + size_t(y) * VIEW_CANVAS_W, 0, TILE_W);
        return;
    }
    const uint8* remap = nullptr;
    if (!fogged) {
        const MapSpace* s = w->GetMap().GetSpace(mx, my);
        if (s && (s->owner == 2 || s->owner == 4)) {
            const grip t = w->ColourTable(s->owner);
            if (t && gMemMgr->GripState(t) == 3 && AGetGripSize(t) >= SIDE_COLOUR_ENTRIES)
                remap = static_cast<const uint8*>(ADeref(t));
        }
    }
    for (int32 y = 0; y < TILE_H; ++y) {
        uint8* d = dst + size_t(y) * VIEW_CANVAS_W;
        const uint8* s = picture + size_t(y) * TILE_W;
        if (!remap) {
            std::memcpy(d, s, TILE_W);
            continue;
        }
        for (int32 x = 0; x < TILE_W; ++x) {
            const uint8 c = s[x];
            d[x] = c >= 192 && c < 192 + SIDE_COLOUR_ENTRIES ? remap[c - 192] : c;
        }
    }
    if (fogged) return;
    const FogOverlay o = FogOverlayOf(fog_[my * MAP_W + mx]);
    if (o.resource) {
        const grip cel = ALoad(RES_CEL, canvasRes_, true);
        if (cel)
            DrawCel(AGetResData(cel), column * TILE_W + 9, row * TILE_H + 18, RES_ANIM, o.resource, o.cel, true, 0,
                    true);
    }
}

void ViewPort::DrawTiles(int32 c1, int32 r1, int32 c2, int32 r2, bool dirty) {
    uint8* px = CanvasPixels();
    if (px) {
        const int32 x1 = std::max({c1, 0, -originX_}), x2 = std::min({c2, VIEW_COLS - 1, MAP_W - 1 - originX_});
        const int32 y1 = std::max({r1, 0, -originY_}), y2 = std::min({r2, VIEW_ROWS - 1, MAP_H - 1 - originY_});
        for (int32 r = y1; r <= y2; ++r)
            for (int32 c = x1; c <= x2; ++c) PaintCell(px, c, r, false);
    }
    if (dirty) {
        Rectangle area((c1 - 1) * TILE_W, (r1 - 1) * TILE_H, c2 * TILE_W - 1, r2 * TILE_H - 1);
        area.Clip(visibleRect_);
        if (area.x2 >= area.x1 && area.y2 >= area.y1) AAddDirtyRect(area);
    }
}

void ViewPort::DrawTile(int32 column, int32 row) {
    if (column < 0 || column >= VIEW_COLS || row < 0 || row >= VIEW_ROWS) return;
    if (uint8* px = CanvasPixels()) PaintCell(px, column, row, true);
}

void ViewPort::MarkScreenCell(int32 x, int32 y) {
    const int32 sx = (x - originX_ - 1) * TILE_W, sy = (y - originY_ - 1) * TILE_H;
    Rectangle area(sx, sy, sx + TILE_W - 1, sy + TILE_H - 1);
    area.Clip(visibleRect_);
    if (area.x2 >= area.x1 && area.y2 >= area.y1) AAddDirtyRect(area);
}

void ViewPort::ScrollView(int32 /*flag*/) {
    const int32 dx = originX_ - prevX_, dy = originY_ - prevY_;
    if (prevX_ == VIEW_NO_TARGET || std::abs(dx) > VIEW_FULL_REDRAW || std::abs(dy) > VIEW_FULL_REDRAW) {
        DrawTiles(0, 0, VIEW_COLS - 1, VIEW_ROWS - 1, true);
    } else if (dx || dy) {
        if (uint8* px = CanvasPixels()) {
            const int32 bytes = VIEW_CANVAS_W - TILE_W * std::abs(dx);
            const int32 rows = VIEW_CANVAS_H - TILE_H * std::abs(dy);
            // Moving the picture by (-dx, -dy) tiles: where each kept row
            // comes from and goes to.
            const int32 srcX = dx > 0 ? dx * TILE_W : 0, dstX = dx < 0 ? -dx * TILE_W : 0;
            const int32 srcY = dy > 0 ? dy * TILE_H : 0, dstY = dy < 0 ? -dy * TILE_H : 0;
            auto copy = [&](int32 r) {
                std::memmove(px + size_t(dstY + r) * VIEW_CANVAS_W + dstX, px + size_t(srcY + r) * VIEW_CANVAS_W + srcX,
                             size_t(bytes));
            };
            if (dy > 0 || (dy == 0 && dx > 0))
                for (int32 r = 0; r < rows; ++r) copy(r);
            else
                for (int32 r = rows - 1; r >= 0; --r) copy(r);
        }
        AAddDirtyRect(visibleRect_);
        if (dy > 0) DrawTiles(0, VIEW_ROWS - dy, VIEW_COLS - 1, VIEW_ROWS - 1, false);
        if (dy < 0) DrawTiles(0, 0, VIEW_COLS - 1, -dy - 1, false);
        if (dx > 0) DrawTiles(VIEW_COLS - dx, 0, VIEW_COLS - 1, VIEW_ROWS - 1, false);
        if (dx < 0) DrawTiles(0, 0, -dx - 1, VIEW_ROWS - 1, false);
    }
    prevX_ = originX_;
    prevY_ = originY_;
    prevRight_ = rightCol_;
    prevBottom_ = bottomRow_;
    MouseInt::Poll();
}

// ---------------------------------------------------------------------------
// Scrolling

bool ViewPort::IsTileInView(int32 x, int32 y, int32 kind) const {
    int32 x1 = originX_, x2 = rightCol_, y1 = originY_, y2 = bottomRow_;
    if (kind == ANI_UNIT || kind == ANI_ATTACHED) {
        --x1;
        --y1;
        ++x2;
        ++y2;
    }
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, MAP_W - 1);
    y2 = std::min(y2, MAP_H - 1);
    return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}

void ViewPort::ShowBanner(bool on) {
    Guy* b = Find<Guy>(bannerSprite_);
    if (!b) return;
    if (on) {
        if (b->TestFlag(SCRIM_HIDDEN)) {
            b->SetPos(0, pixelY_);
            b->Show();
        }
    } else if (!b->TestFlag(SCRIM_HIDDEN)) {
        b->Hide();
    }
}

void ViewPort::SetOriginNow(int32 x, int32 y) {
    x = Clamp(x, VIEW_ORIGIN_MIN_X, VIEW_ORIGIN_MAX_X);
    y = Clamp(y, VIEW_ORIGIN_MIN_Y, VIEW_ORIGIN_MAX_Y);
    if (y == VIEW_ORIGIN_MIN_Y && originY_ != VIEW_ORIGIN_MIN_Y) ShowBanner(true);
    if (y >= 0 && originY_ < 0) ShowBanner(false);
    originX_ = x;
    originY_ = y;
    rightCol_ = x + VIEW_COLS - 1;
    bottomRow_ = y + VIEW_ROWS - 1;
    ScrollView(0);
    PlaceMarker();
    HideScreenAnims();
    for (int32 i = 0; i <= highest_; ++i)
        if (anims_[i]) UpdateAniVisibility(anims_[i]);
    if (World* w = Room()) w->RepanSounds();
}

void ViewPort::MoveOrigin(int32 x, int32 y, bool keepScroll) {
    if (targetX_ == VIEW_NO_TARGET && originY_ == VIEW_ORIGIN_MIN_Y && Clamp(y, VIEW_ORIGIN_MIN_Y, VIEW_ORIGIN_MAX_Y) >= -1)
        ShowBanner(false);
    SetOriginNow(x, y);
    if (keepScroll) return;
    targetX_ = targetY_ = VIEW_NO_TARGET;
    frameSkip_ = 0;
    if (pixelX_ || pixelY_) SetPixelScroll(0, 0);
}

void ViewPort::SetOrigin(int32 x, int32 y, bool keepScroll) {
    if (bandActive_) return;
    MoveOrigin(x, y, keepScroll);
}

void ViewPort::SetPixelScroll(int32 x, int32 y) {
    if (x != pixelX_ || y != pixelY_) {
        if (Guy* b = Find<Guy>(bannerSprite_)) {
            if (!b->TestFlag(SCRIM_HIDDEN)) {
                if (originY_ == VIEW_ORIGIN_MIN_Y)
                    b->SetPos(0, y);
                else if (y == 0)
                    b->Hide();
                else
                    b->SetPos(0, y - TILE_H);
            }
        }
        pixelX_ = x;
        pixelY_ = y;
        if (Guy* c = Find<Guy>(canvasSprite_)) c->SetPos(x - TILE_W, y - TILE_H);
        AAddDirtyRect(visibleRect_);
        for (ListNode* n = screenAnims_.FirstNode(); n; n = screenAnims_.NextNode())
            if (VRH_Ani* a = Find<VRH_Ani>(grip(n->value))) PositionAni(a);
    }
    PlaceMarker();
}

void ViewPort::ScrollTo(int32 x, int32 y, int32 speed) {
    if (Clamp(x, VIEW_ORIGIN_MIN_X, VIEW_ORIGIN_MAX_X) == originX_ &&
        Clamp(y, VIEW_ORIGIN_MIN_Y, VIEW_ORIGIN_MAX_Y) == originY_)
        return;
    if (gGlobals.gameMode != GM_LINK) frameSkip_ = VIEW_FRAME_SKIP;
    if (x == VIEW_NO_TARGET) {
        x = originX_ + dirX_;
        y = originY_ + dirY_;
    }
    targetX_ = x;
    targetY_ = y;
    speed_ = std::min(speed, VIEW_SCROLL_SPEED_MAX);
}

void ViewPort::CentreOnSelection() {
    if (selKind_ != SEL_NOTHING && !bandActive_) MoveOrigin(selX_ - 7, selY_ - 5, false);
    if (World* w = Room())
        if (WorldMap* m = w->MiniMap()) m->SetCursorFromView(originX_, originY_);
}

void ViewPort::Cycle() {
    World* w = Room();
    MouseInt* mouse = AMouseInt();
    const uint32 now = Now();

    // 1. The pointer at the edge of the screen; while the band is dragged,
    // its frame follows the pointer.
    if (!bandActive_ && mouse) {
        const Rectangle& res = mouse->Resolution();
        const int32 dx = mouse->GetX() == res.x1 ? -1 : mouse->GetX() == res.x2 ? 1 : 0;
        const int32 dy = mouse->GetY() == res.y1 ? -1 : mouse->GetY() == res.y2 ? 1 : 0;
        if (dx || dy) ScrollTo(originX_ + dx, originY_ + dy, 2);
    } else if (bandActive_) {
        DrawBandFrame();
    }

    // 2. The refusal pointer runs out.
    if (refusalEnd_ && now >= refusalEnd_) {
        refusalEnd_ = 0;
        if (mouse && mouse->GetResNumber() == uint32(kCursorAnim) && mouse->GetCel() == uint32(kRefusalCel)) {
            if (ctrlMode_)
                mouse->SetCursor(RES_ANIM, kCursorAnim, kCtrlCel, 256);
            else if (savedPointerFlag_ == RES_CEL && cursorBufferRes_ && savedPointerRes_ == cursorBufferRes_)
                mouse->SetCursor(RES_CEL, uint32(cursorBufferRes_), 1, 256);
            else
                mouse->SetCursor(RES_ANIM, kCursorAnim, uint32(std::clamp(savedPointerCel_, 1, 10)), 256);
        }
    }

    // 3 and 4. One tile of a scroll, or the keys.
    if (targetX_ != VIEW_NO_TARGET && (targetX_ != originX_ || targetY_ != originY_)) {
        const int32 tx = Clamp(targetX_, VIEW_ORIGIN_MIN_X, VIEW_ORIGIN_MAX_X);
        const int32 ty = Clamp(targetY_, VIEW_ORIGIN_MIN_Y, VIEW_ORIGIN_MAX_Y);
        if (tx == originX_ && ty == originY_) {
            targetX_ = targetY_ = VIEW_NO_TARGET;
        } else {
            dirX_ = Sign(tx - originX_);
            dirY_ = Sign(ty - originY_);
            const int32 sx = dirX_ < 0 ? -TILE_W : dirX_ > 0 ? TILE_W : pixelX_;
            const int32 sy = dirY_ < 0 ? -TILE_H : dirY_ > 0 ? TILE_H : pixelY_;
            if (!bandActive_) {
                MoveOrigin(tx, ty, true);
                SetPixelScroll(sx, sy);
                if (w)
                    if (WorldMap* m = w->MiniMap()) m->SetCursorFromView(originX_, originY_);
            }
        }
    } else {
        int32 kx = 0, ky = 0;
        if (gEventMgr) {
            kx = (gEventMgr->IsKeyDown(kScanRight) ? 1 : 0) - (gEventMgr->IsKeyDown(kScanLeft) ? 1 : 0);
            ky = (gEventMgr->IsKeyDown(kScanDown) ? 1 : 0) - (gEventMgr->IsKeyDown(kScanUp) ? 1 : 0);
        }
        if (kx || ky) {
            ScrollTo(originX_ + kx, originY_ + ky, speed_ + 2);
        } else if (speed_ > 2) {
            ScrollTo(VIEW_NO_TARGET, VIEW_NO_TARGET, 2);
        } else {
            targetX_ = targetY_ = VIEW_NO_TARGET;
            frameSkip_ = 0;
        }
    }

    // 5. The glide.
    if (pixelX_ || pixelY_) {
        if (speed_ >= 3)
            SetPixelScroll(0, 0);
        else
            SetPixelScroll(TowardZero(pixelX_, 2 * speed_), TowardZero(pixelY_, 3 * speed_));
    }

    // 6.
    MouseInt::Poll();
    if (frameSkip_ > 0) {
        --frameSkip_;
        return;
    }

    // 7 to 9. Every map object, the units within their budget.
    CycleObjects();

    // 10. Now and then the status box follows what stands on the marked tile.
    const bool look = Random(5) == 0;
    if (look && w && !IsFogged(markerX_, markerY_)) {
        const Unit* there = w->Units().GetUnitAt(markerX_, markerY_);
        // The box remembers the serial of the unit it shows.
        const int32 shown = w->StatusSubject();
        if ((!there && shown) || (there && !there->Selected() && there->serialNum != shown)) w->DrawStatusBox();
    }
    MouseInt::Poll();
}

void ViewPort::FreeAfterWalk(grip g) {
    if (!g) return;
    for (int32 i = 0; i < freeCount_; ++i)
        if (freeAfter_[i] == g) return;
    World* w = Room();
    if (!walking_ || freeCount_ >= VIEW_ANIMS_MAX) {
        if (w) w->Units().FreeUnit(g);
        return;
    }
    // Off the map and out of the view's table now (nobody finds it at a
    // tile); the object itself goes after the walk.
    if (Unit* u = Find<Unit>(g); u && w) {
        int32 cells[4][2] = {{u->TileX(), u->TileY()}, {u->TileX() - 1, u->TileY()}, {u->TileX(), u->TileY() - 1},
                             {u->TileX() - 1, u->TileY() - 1}};
        const int32 n = u->type == 17 ? 4 : 1;
        for (int32 i = 0; i < n; ++i)
            if (w->Units().GetUnitGripAt(cells[i][0], cells[i][1]) == g)
                w->Units().SetUnitGripAt(cells[i][0], cells[i][1], 0);
        u->SetDone(true);
    }
    freeAfter_[freeCount_++] = g;
}

void ViewPort::CycleObjects() {
    struct WalkGuard {
        ViewPort& v;
        explicit WalkGuard(ViewPort& view) : v(view) { v.walking_ = 1; }
        ~WalkGuard() {
            v.walking_ = 0;
            World* w = v.Room();
            const int32 n = v.freeCount_;
            v.freeCount_ = 0;
            for (int32 i = 0; i < n; ++i) {
                const grip g = v.freeAfter_[i];
                v.freeAfter_[i] = 0;
                if (w && Find<Unit>(g))
                    w->Units().FreeUnit(g);
            }
        }
    } guard(*this);
    World* w = Room();
    static std::pair<int32, grip> units[VIEW_ANIMS_MAX];
    int32 n = 0;
    // The units go in serial order. Their serials are small numbers, one a
    // unit: they are put in order through a bitmap of the serials met, or,
    // should two share one or one lie outside the serial table, sorted.
    constexpr int32 kSerialWords = (SERIALS_MAX + 63) / 64;
    std::uint64_t serialsMet[kSerialWords] = {};
    static grip bySerial[SERIALS_MAX];
    bool byBits = true;
    for (int32 i = 0; i <= highest_; ++i) {
        if ((i & 3) == 0) MouseInt::Poll();
        const grip g = anims_[i];
        if (!g) continue;
        VRH_Ani* a = Find<VRH_Ani>(g);
        if (!a) continue;
        if (a->Done()) {
            const bool selected = a->Kind() == ANI_UNIT && a->Selected();
            DeleteAni(g);
            if (selected) {
                MarkTerrain(SEL_TERRAIN, markerX_, markerY_);
                SelectTile(markerX_, markerY_, false);
                if (commandMode_ != 0 && commandMode_ != 24) SetCommandMode(0);
            }
            continue;
        }
        if (a->Kind() == ANI_UNIT) {
            if (n < VIEW_ANIMS_MAX) {
                const int32 serial = static_cast<Unit*>(a)->serialNum;
                units[n++] = {serial, g};
                if (serial < 0 || serial >= SERIALS_MAX || (serialsMet[serial >> 6] >> (serial & 63) & 1)) {
                    byBits = false;
                } else {
                    serialsMet[serial >> 6] |= std::uint64_t(1) << (serial & 63);
                    bySerial[serial] = g;
                }
            }
            continue;
        }
        a->Cycle(0);
    }
    if (byBits) {
        int32 k = 0;
        for (int32 word = 0; word < kSerialWords; ++word)
            for (std::uint64_t bits = serialsMet[word]; bits; bits &= bits - 1) {
                const int32 serial = word * 64 + std::countr_zero(bits);
                units[k++] = {serial, bySerial[serial]};
            }
    } else {
        std::sort(units, units + n, [](const std::pair<int32, grip>& a, const std::pair<int32, grip>& b) {
            return a.first < b.first;
        });
    }
    if (n > 0) {
        int32 start = 0;
        while (start < n && uint32(units[start].first) <= lastSerial_) ++start;
        if (start == n) start = 0;
        const int32 count = std::min(std::max(budget_, 1), n);
        for (int32 k = 0; k < count; ++k) {
            const auto& [serial, g] = units[(start + k) % n];
            Unit* u = Find<Unit>(g);
            // A unit an earlier one ended (or crushed, to be freed after the
            // walk) is passed over.
            if (!u || u->serialNum != serial || u->Done()) continue;
            u->Cycle(0);
            lastSerial_ = uint32(serial);
        }
    }
    if (gGlobals.gameMode != GM_LINK && w && w->FramesThisSecond() % 3 == 0) AdjustBudget(n);
}

void ViewPort::AdjustBudget(int32 units) {
    const int32 fps = Room() ? Room()->FramesLastSecond() : 0;
    if (fps <= 11)
        budget_ = std::max(budget_ - 1, units / 4);
    else if (fps >= 15)
        budget_ = std::min(budget_ + 1, units);
    // Units always move on, however slow the machine.
    if (units > 0) budget_ = std::max(budget_, 1);
}

// ---------------------------------------------------------------------------
// Fog

TerrainUnit* ViewPort::GetTerrainUnit(int32 x, int32 y) const { return Find<TerrainUnit>(GetTerrainUnitGrip(x, y)); }

void ViewPort::Defog(int32 x1, int32 y1, int32 x2, int32 y2) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, MAP_W - 1);
    y2 = std::min(y2, MAP_H - 1);
    if (x1 > x2 || y1 > y2) return;
    World* w = Room();
    WorldMap* mini = w ? w->MiniMap() : nullptr;
    for (int32 y = y1; y <= y2; ++y)
        for (int32 x = x1; x <= x2; ++x) {
            uint32& f = fog_[y * MAP_W + x];
            if (!(f & FOG_FOGGED)) continue;
            f = FOG_REVEALED;
            if (w && IsTileInView(x, y, ANI_PLAIN)) {
                if (grip u = w->Units().GetUnitGripAt(x, y)) UpdateAniVisibility(u);
                if (VRHItem* item = w->Items().GetItem(x, y)) UpdateAniVisibility(item->OwnGrip());
                for (ListNode* n = w->Anims().FirstNode(); n; n = w->Anims().NextNode())
                    if (VRH_Ani* a = Find<VRH_Ani>(grip(n->value)))
                        if (a->TileX() == x && a->TileY() == y) UpdateAniVisibility(a->OwnGrip());
                // A fire or an eruption on the cell shows as the cell is seen.
                if (grip t = GetTerrainUnitGrip(x, y)) UpdateAniVisibility(t);
            }
            if (x == selX_ && y == selY_) SelectTile(x, y, false);
            if (mini) mini->DrawCell(x, y, true, false);
        }
    const int32 gx1 = std::max(x1 - 1, 0), gy1 = std::max(y1 - 1, 0);
    const int32 gx2 = std::min(x2 + 1, MAP_W - 1), gy2 = std::min(y2 + 1, MAP_H - 1);
    auto fogged = [&](int32 x, int32 y) { return (fog_[y * MAP_W + x] & FOG_FOGGED) != 0; };
    for (int32 y = gy1; y <= gy2; ++y)
        for (int32 x = gx1; x <= gx2; ++x) {
            uint32& f = fog_[y * MAP_W + x];
            if (f & FOG_FOGGED) continue;
            uint32 word = 0;
            if (x > 0 && fogged(x - 1, y)) word |= 8;
            if (x < MAP_W - 1 && fogged(x + 1, y)) word |= 2;
            if (y > 0 && fogged(x, y - 1)) word |= 4;
            if (y < MAP_H - 1 && fogged(x, y + 1)) word |= 1;
            const bool changed = word != f;
            f = word;
            if (changed && IsTileInView(x, y, ANI_PLAIN)) {
                DrawTile(x - originX_, y - originY_);
                MarkScreenCell(x, y);
            }
        }
}

void ViewPort::SetFogForSide(int32 side) {
    World* w = Room();
    if (!w) return;
    Map& map = w->GetMap();
    for (int32 y = 0; y < MAP_H; ++y)
        for (int32 x = 0; x < MAP_W; ++x)
            if (const MapSpace* s = map.GetSpace(x, y))
                if (s->owner == side) Defog(x - 1, y - 1, x + 1, y + 1);
}

// ---------------------------------------------------------------------------
// The selection and its marker

void ViewPort::SelectTile(int32 x, int32 y, bool peek) {
    World* w = Room();
    if (!w) return;
    Map& map = w->GetMap();
    UnitLib& units = w->Units();
    auto structureAt = [&](int32 cx, int32 cy) -> MapSpace* {
        MapSpace* s = map.GetSpace(cx, cy);
        if (!s) return nullptr;
        if ((s->maxHitPoints != 0 && !s->IsFoundation()) || s->owner == 2 || s->owner == 4) return s;
        return nullptr;
    };
    if (peek) {
        if (selKind_ == SEL_UNIT && w->PanelMode() != 1) {
            w->SetPanelMode(1);
            SetCommandMode(0);
        }
        selX_ = x;
        selY_ = y;
        if (!OnMap(x, y) || IsFogged(x, y)) {
            selKind_ = SEL_TERRAIN;
            selId_ = 0;
        } else if (Unit* u = units.GetUnitAt(x, y)) {
            selKind_ = SEL_UNIT;
            selId_ = u->serialNum;
        } else if (MapSpace* s = structureAt(x, y)) {
            selKind_ = SEL_STRUCTURE;
            selId_ = s->Serial();
        } else {
            selKind_ = SEL_TERRAIN;
            selId_ = 0;
        }
        return;
    }
    if (selKind_ == SEL_UNIT) {
        if (Unit* u = units.GetUnitAt(selX_, selY_))
            if (u->serialNum == selId_) u->SetSelected(false);
    } else if (selKind_ == SEL_STRUCTURE) {
        if (MapSpace* s = map.GetSpace(selX_, selY_)) s->SetSelected(false);
    }
    if (selKind_ == SEL_UNIT && w->PanelMode() != 1) {
        w->SetPanelMode(1);
        SetCommandMode(0);
    }
    selX_ = x;
    selY_ = y;
    if (!OnMap(x, y) || IsFogged(x, y)) {
        SetMarkerTile(x, y, 9, 18);
        MarkTerrain(SEL_NOTHING, x, y);
    } else if (Unit* u = units.GetUnitAt(x, y)) {
        u->SetSelected(true);
        // The marker stands where the unit is drawn (half a step away while
        // it walks); it follows it from here on.
        SetMarkerTile(x, y, u->PixelX(), u->PixelY() + (u->type == 25 ? 4 : 0));
        MarkUnit(SEL_UNIT, u->serialNum, nullptr);
        if (u->primaryAction == UA_TRANSFORM) w->SetPanelMode(6);
    } else if (MapSpace* s = structureAt(x, y)) {
        s->SetSelected(true);
        SetMarkerTile(x, y, 9, 18);
        MarkStructure(SEL_STRUCTURE, s->Serial(), x, y);
    } else {
        SetMarkerTile(x, y, 9, 18);
        MarkTerrain(SEL_TERRAIN, x, y);
    }
    w->DrawStatusBox();
    SetCommandMode(0);
}

void ViewPort::MarkUnit(int32 kind, int32 serial, VRH_Ani* marker) {
    World* w = Room();
    Guy* m = marker ? marker : Find<Guy>(markerSprite_);
    if (!marker) {
        selKind_ = uint8(kind);
        selId_ = serial;
    }
    if (!m) return;
    if (kind == 0) {
        m->SetCel(1);
        return;
    }
    int32 side = 1;
    int32 range = 0;
    if (w)
        if (TMovable* o = w->GetSerials().DerefSerial(serial, nullptr))
            if (Unit* u = dynamic_cast<Unit*>(o)) {
                side = u->side;
                range = u->skillRange;
            }
    m->SetCel(side == 0 || side == 1 ? 4 : side == 4 ? 6 : 5);
    if (w) m->SetRemap(192, SIDE_COLOUR_ENTRIES, w->ColourTable(side));
    if (!marker && w)
        if (WorldMap* mini = w->MiniMap()) mini->ForwardToMarker(range == 3 ? kMiniMarkerSkillCel : kMiniMarkerCel);
}

void ViewPort::MarkStructure(int32 kind, int32 serial, int32 x, int32 y) {
    selKind_ = uint8(kind);
    selId_ = serial;
    selX_ = x;
    selY_ = y;
    World* w = Room();
    const MapSpace* s = w ? w->GetMap().GetSpace(x, y) : nullptr;
    const int32 owner = s ? s->owner : 1;
    if (Guy* m = Find<Guy>(markerSprite_)) {
        // A structure of side 0 takes the brackets of side 1.
        m->SetCel(owner == 2 ? 2 : owner == 4 ? 3 : owner == 3 ? 3 : 1);
        if (w) m->SetRemap(192, SIDE_COLOUR_ENTRIES, w->ColourTable(owner));
    }
    if (w)
        if (WorldMap* mini = w->MiniMap()) mini->ForwardToMarker(kMiniMarkerCel);
}

void ViewPort::MarkTerrain(int32 kind, int32 x, int32 y) {
    selKind_ = uint8(kind);
    selX_ = x;
    selY_ = y;
    World* w = Room();
    Guy* m = Find<Guy>(markerSprite_);
    if (m && w) m->SetRemap(192, SIDE_COLOUR_ENTRIES, w->ColourTable(1));
    if (kind != 0) {
        selId_ = w ? w->GetMap().GetTile(x, y) : 0;
        if (m) m->SetCel(1);
        if (w)
            if (WorldMap* mini = w->MiniMap()) mini->ForwardToMarker(kMiniMarkerCel);
    } else {
        selId_ = 0;
        if (m) m->SetCel(1);
    }
}

void ViewPort::FollowSelection() {
    if (selKind_ == SEL_UNIT) {
        Unit* u = SelectedUnit();
        if (u && u->Selected()) {
            selX_ = u->TileX();
            selY_ = u->TileY();
            if (IsFogged(selX_, selY_))
                u->SetSelected(false);
            else
                SetMarkerTile(selX_, selY_, u->PixelX(), u->PixelY() + (u->type == 25 ? 4 : 0));
            return;
        }
    }
    SelectTile(selX_, selY_, false);
}

void ViewPort::SetMarkerTile(int32 x, int32 y, int32 pixelX, int32 pixelY) {
    markerPixelX_ = pixelX;
    markerPixelY_ = pixelY;
    markerX_ = Clamp(x, 0, MAP_W - 1);
    markerY_ = Clamp(y, 0, MAP_H - 1);
    PlaceMarker();
    if (World* w = Room())
        if (WorldMap* mini = w->MiniMap()) mini->SetMarker(markerX_, markerY_);
}

void ViewPort::PlaceMarker() {
    Guy* m = Find<Guy>(markerSprite_);
    if (!m || !m->Scrim().resNumber) return;
    const bool onCanvas = markerX_ >= originX_ && markerX_ <= originX_ + VIEW_COLS - 1 && markerY_ >= originY_ &&
                          markerY_ <= originY_ + VIEW_ROWS - 1;
    if (onCanvas) {
        m->SetPos((markerX_ - originX_ - 1) * TILE_W + markerPixelX_ + pixelX_,
                  (markerY_ - originY_ - 1) * TILE_H + markerPixelY_ + pixelY_);
        m->Show();
    } else {
        m->Hide();
    }
}

