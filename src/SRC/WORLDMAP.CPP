// The mini-map; see WORLDMAP.HPP.
#include "WORLDMAP.HPP"

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "GRAPHMGR.HPP"
#include "MAPS.HPP"
#include "MOUSEINT.HPP"
#include "RESOURCE.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VIEWPORT.HPP"
#include "VRHFUNCS.HPP"
#include "WORLD.HPP"

void WorldCursor::ListHostWords(HostWords& words) const {
    Guy::ListHostWords(words);
    savedLimits_.ListLink(words);
}

VRH_SAVABLE_CLASS(WorldCursor);
void WorldMap::ListHostWords(HostWords& words) const {
    Object::ListHostWords(words);
    mapRect_.ListLink(words);
    dragRect_.ListLink(words);
}

VRH_SAVABLE_CLASS(WorldMap);

namespace {

constexpr int32 kPriority = 10001;
constexpr int32 kReceiverPriority = 0x3fffffff;
constexpr int32 kFrameCel = 2;
constexpr int32 kMarkerCel = 5;
constexpr int32 kDragX1 = 264, kDragY1 = 50, kDragX2 = 306, kDragY2 = 154;
constexpr int32 kCellMinX = 5, kCellMaxX = 26, kCellMinY = 2, kCellMaxY = 36;

Context* RoomOf(grip g) { return g ? AFindObject<Context>(g) : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// WorldCursor

WorldCursor::WorldCursor() : dragging_(0), cellX_(MINIMAP_NO_CELL), cellY_(MINIMAP_NO_CELL), savedLimits_(0, 0, 0, 0) {
    SetName("WorldCursor");
}

void WorldCursor::Setup(grip room) {
    SetMsgMask(EV_MOUSE_DOWN | EV_MOUSE_UP);
    dragging_ = 0;
    SetContext(room);
    SetRes(RES_ANIM, MINIMAP_ANIM, kFrameCel);
    SetPriority(kPriority);
    Reset();
    AddToContext();
    if (Context* c = RoomOf(room)) c->Cut(OwnGrip(), CTX_CYCLE);
}

void WorldCursor::Reset() {
    cellX_ = cellY_ = MINIMAP_NO_CELL;
    SetCell(kCellMinX, 3, false);
}

void WorldCursor::ScreenToCell(int32 sx, int32 sy, int32* x, int32* y, bool clamp) {
    *x = int32(uint32(sx - MINIMAP_X) / MINIMAP_CELL_W);
    *y = int32(uint32(sy - MINIMAP_Y) / MINIMAP_CELL_H);
    if (clamp) ClampCell(x, y);
}

void WorldCursor::ClampCell(int32* x, int32* y) {
    if (uint32(*x) < uint32(kCellMinX)) *x = kCellMinX;
    if (uint32(*x) > uint32(kCellMaxX)) *x = kCellMaxX;
    if (uint32(*y) < uint32(kCellMinY)) *y = kCellMinY;
    if (uint32(*y) > uint32(kCellMaxY)) *y = kCellMaxY;
}

void WorldCursor::MoveToScreen(int32 sx, int32 sy, bool scroll) {
    int32 x = 0, y = 0;
    ScreenToCell(sx, sy, &x, &y, true);
    SetCell(x, y, scroll);
}

void WorldCursor::SetCell(int32 x, int32 y, bool scroll) {
    if (x == cellX_ && y == cellY_) return;
    cellX_ = x;
    cellY_ = y;
    SetPos(MINIMAP_X + MINIMAP_CELL_W * x, MINIMAP_Y + MINIMAP_CELL_H * y + 1);
    if (scroll)
        if (World* w = CurrentWorld()) w->View().SetOrigin(x - 6, y - 4, false);
}

void WorldCursor::Cycle() {
    if (gMouse) MoveToScreen(gMouse->GetX(), gMouse->GetY(), true);
}

int WorldCursor::HandleMsg(Message& msg) {
    if (msg.msgClass != MSG_EVENT) return 0;
    const Rectangle map(MINIMAP_X, MINIMAP_Y, MINIMAP_X2, MINIMAP_Y2);
    if (!map.Contains(msg.x, msg.y)) return 0;
    World* w = CurrentWorld();
    ViewPort* view = w ? &w->View() : nullptr;
    MouseInt* mouse = AMouseInt();
    if (msg.EvType() == EV_MOUSE_UP) {
        if (dragging_) {
            dragging_ = 0;
            if (Context* c = RoomOf(context_)) c->Cut(OwnGrip(), CTX_CYCLE);
            if (mouse) mouse->SetLimits(savedLimits_);
            MoveToScreen(msg.x, msg.y, true);
        } else if (view && view->BandActive()) {
            view->BandSelect(msg.x, msg.y);
        }
        return 1;
    }
    if (msg.EvType() != EV_MOUSE_DOWN) return 0;
    if ((w && w->Winner() > 1) || dragging_) return 1;
    int32 x = 0, y = 0;
    ScreenToCell(msg.x, msg.y, &x, &y, false);
    if (msg.value == 2) {
        // The right-click command at the cell, as a right click on the map
        // gives it; an armed command mode is cancelled instead.
        if (view && view->CommandMode()) {
            w->ClosePanelMenus();
            view->SetCommandMode(0);
        } else if (view) {
            view->CommandAt(x, y);
        }
        return 0;
    }
    if (msg.value == 1 && view && view->CommandMode() && w->Record().panelMode == 1) {
        // The armed command at the cell, the subject selected again.
        view->SelectTile(x, y, true);
        view->IssueCommand(0, 0, 0);
        view->RestoreSelection();
        return 0;
    }
    dragging_ = 1;
    if (mouse) {
        savedLimits_.CopyAll(mouse->Limits());
        mouse->SetLimits(Rectangle(kDragX1, kDragY1, kDragX2, kDragY2));
    }
    if (Context* c = RoomOf(context_)) c->Add(OwnGrip(), CTX_CYCLE, kReceiverPriority);
    return 1;
}

// ---------------------------------------------------------------------------
// WorldMap

WorldMap::WorldMap()
    : canvas_(0),
      markerX_(MINIMAP_NO_CELL),
      markerY_(MINIMAP_NO_CELL),
      mapRect_(MINIMAP_X, MINIMAP_Y, MINIMAP_X2, MINIMAP_Y2),
      dragRect_(kDragX1, kDragY1, kDragX2, kDragY2) {
    SetName("WorldMap");
}

WorldMap::~WorldMap() = default;

bool WorldMap::RestoreCheck(RestoreAudit& audit) {
    return Object::RestoreCheck(audit) && audit.Member(cursor_, typeid(WorldCursor)) && cursor_.RestoreCheck(audit) &&
           audit.Member(marker_, typeid(Guy)) && marker_.RestoreCheck(audit);
}

void WorldMap::ForwardToMarker(int32 cel) {
    if (marker_.Scrim().resNumber) marker_.SetCel(cel);
}

void WorldMap::SetMarker(int32 x, int32 y) {
    if (x == markerX_ && y == markerY_) return;
    markerX_ = x;
    markerY_ = y;
    marker_.SetPos(MINIMAP_X + MINIMAP_CELL_W * x, MINIMAP_Y + MINIMAP_CELL_H * y);
}

void WorldMap::Setup(grip room, int32 canvas) {
    canvas_ = canvas;
    SetContext(room);
    markerX_ = markerY_ = MINIMAP_NO_CELL;
    marker_.SetRes(RES_ANIM, MINIMAP_ANIM, kMarkerCel);
    SetMarker(0, 0);
    marker_.SetPriority(kPriority);
    if (Context* c = RoomOf(room)) c->Add(marker_.OwnGrip(), CTX_SCRIM);
    cursor_.Setup(room);
}

void WorldMap::SetCursorFromView(int32 originX, int32 originY) { cursor_.SetCell(originX + 6, originY + 4, false); }

void WorldMap::DrawAll() {
    World* w = CurrentWorld();
    for (int32 y = 0; y < MAP_H; ++y)
        for (int32 x = 0; x < MAP_W; ++x)
            if (!w || !w->View().IsFogged(x, y)) DrawCellNow(x, y, false, false);
    AAddDirtyRect(mapRect_);
}

void WorldMap::DrawCell(int32 x, int32 y, bool dirty, bool marker) {
    World* w = CurrentWorld();
    if (!OnMap(x, y) || (w && w->View().IsFogged(x, y))) return;
    DrawCellNow(x, y, dirty, marker);
}

void WorldMap::DrawCellNow(int32 x, int32 y, bool dirty, bool marker) {
    World* w = CurrentWorld();
    if (!w || !OnMap(x, y) || !canvas_) return;
    const grip cel = ALoad(RES_CEL, canvas_, true);
    if (!cel) return;
    uint8* data = AGetResData(cel);
    const CelHeader h = ReadCelHeader(data);
    if (h.width != WORLD_CANVAS_W || h.height != WORLD_CANVAS_H || h.pixelOffset != 0) return;
    const int32 bx = MINIMAP_X + MINIMAP_CELL_W * x, by = MINIMAP_Y + MINIMAP_CELL_H * y;
    if (marker) {
        DrawCel(data, bx, by, RES_ANIM, MINIMAP_ANIM, kMarkerCel, true, 0, false);
    } else if (const Unit* u = w->Units().GetUnitAt(x, y)) {
        // A unit of side 3 leaves the block as it was.
        if (u->side != 3) {
            const int32 unitCel = u->side == 2 ? 3 : u->side == 4 ? 4 : 6;
            DrawCel(data, bx, by, RES_ANIM, MINIMAP_ANIM, unitCel, true, 0, false);
        }
    } else {
        uint8* px = data + CEL_HEADER_BYTES;
        const uint8 colour = uint8(w->GetMap().GetCellMapColor(x, y));
        for (int32 r = 0; r < MINIMAP_CELL_H; ++r)
            for (int32 c = 0; c < MINIMAP_CELL_W; ++c) px[size_t(by + r) * WORLD_CANVAS_W + size_t(bx + c)] = colour;
    }
    if (dirty) AAddDirtyRect(mapRect_);
}
