// The battle view's commands: arming a command mode (from the panel, a key
// or a right click), checking and issuing it at the selection as unit
// actions through the side's collecting pool, the refusal (pointer cel 8 for
// 10 ticks with a message or a sound), the Ctrl mode and the rubber band
// that selects a group of the player's units.
#include <algorithm>
#include <cstring>

#include "APIGRAPH.HPP"
#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "ENCYCLO.HPP"
#include "ITEMS.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "MOUSEINT.HPP"
#include "RESOURCE.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VGABUF.HPP"
#include "VIEWPORT.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "WORLD.HPP"

namespace {

constexpr int32 kPointerRes = 9000;
constexpr int32 kCelNormal = 1, kCelMoveTo = 2, kCelAttack = 3, kCelSkill = 4, kCelItemBack = 5,
                kCelQuestion = 6, kCelRefusal = 8;
constexpr int32 kRefusalTicks = 10;
constexpr int32 kRefusalSound = 7268;
constexpr int32 kMarkDestination = 8998;
constexpr int32 kMarkAttack = 8999;
constexpr int32 kSummonLimit = 99;  // more units than this: a SUMMON waits
// The rubber band's frame: the line pictures of the band, over the marker.
constexpr int32 kBandAnim = 9001;
constexpr int32 kBandCelAcross = 2, kBandCelDown = 1;
constexpr int32 kBandPriority = 7001;

void Pointer(int32 cel) {
    if (MouseInt* m = AMouseInt()) m->SetCursor(RES_ANIM, uint32(kPointerRes), uint32(cel), 256);
}

}  // namespace

Unit* ViewPort::SelectedUnit() const {
    if (selKind_ != SEL_UNIT) return nullptr;
    return Battle().FindBySerial(selId_, nullptr, selX_, selY_).AsUnit();
}

Unit* ViewPort::SubjectUnit() const {
    if (subjectKind_ != SEL_UNIT) return nullptr;
    return Battle().FindBySerial(subjectId_, nullptr, subjectX_, subjectY_).AsUnit();
}

MapSpace* ViewPort::SubjectSpace() const {
    if (subjectKind_ != SEL_STRUCTURE) return nullptr;
    // A structure without hit points (a portal) is no target, but it still
    // gives commands: the serial table names it.
    int32 kind = 0;
    TMovable* o = Battle().DerefSerial(subjectId_, &kind);
    return kind == SERIAL_STRUCTURE ? dynamic_cast<MapSpace*>(o) : nullptr;
}

void ViewPort::Refuse(int32 message) { RefuseAt(message, selX_, selY_); }

void ViewPort::RefuseAt(int32 message, int32 x, int32 y) {
    World* w = Room();
    if (MouseInt* m = AMouseInt()) {
        if (!(m->GetResNumber() == uint32(kPointerRes) && m->GetCel() == uint32(kCelRefusal))) {
            // The composed item pointer is kept as the buffer it is drawn in.
            const bool composed =
                m->GetResType() == RES_CEL && cursorBufferRes_ && m->GetResNumber() == uint32(cursorBufferRes_);
            savedPointerRes_ = composed ? cursorBufferRes_ : kPointerRes;
            savedPointerCel_ = composed ? 1 : std::clamp(int32(m->GetCel()), 1, 10);
            savedPointerFlag_ = composed ? RES_CEL : RES_ANIM;
        }
        Pointer(kCelRefusal);
    }
    refusalEnd_ = Battle().Now() + kRefusalTicks;
    if (!w) return;
    if (message != 0)
        w->ShowMessage(x, y, 1100, message, 0, 0, 0, 0);
    else
        w->LaunchSound(kRefusalSound, VIEW_NO_TARGET, VIEW_NO_TARGET, false, 100);
}

void ViewPort::RestoreSelection() {
    selKind_ = subjectKind_;
    selId_ = subjectId_;
    selX_ = subjectX_;
    selY_ = subjectY_;
}

void ViewPort::SetCtrlMode(bool on) {
    if (World* w = Room()) {
        if (on && !ctrlMode_) w->EnableRubberBand(false, false);
        if (!on && ctrlMode_) w->EnableRubberBand(true, false);
    }
    ctrlMode_ = on ? 1 : 0;
}

void ViewPort::Arm(int32 mode) {
    commandMode_ = uint8(mode);
    subjectKind_ = selKind_;
    subjectId_ = selId_;
    subjectX_ = selX_;
    subjectY_ = selY_;
}

int32 ViewPort::SetCommandMode(int32 mode) {
    World* w = Room();
    if (bandActive_) EndBand();
    if (mode == 0) {
        commandMode_ = 0;
        if (w) {
            w->ClosePanelMenus();
            if (w->PanelMode() != 1) w->SetPanelMode(1);
        }
        Pointer(kCelNormal);
        spritePicking_ = 1;
        return 1;
    }
    if (!w) return 0;
    const int32 local = w->PlayerSide();
    Unit* unit = SelectedUnit();
    MapSpace* space = selKind_ == SEL_STRUCTURE ? w->GetMap().GetSpace(selX_, selY_) : nullptr;
    if (space && space->Serial() != selId_) space = nullptr;
    // A unit or structure that has gone for SKILL or USE_ITEM.
    auto gone = [&]() {
        SelectTile(markerX_, markerY_, false);
        SetCommandMode(0);
        Refuse(0);
        return 0;
    };
    auto refuse = [&]() {
        Refuse(0);
        return 0;
    };
    if (mode != UA_QUESTION) {
        if ((mode == UA_SKILL || mode == UA_USE_ITEM) && selKind_ == SEL_UNIT && !unit) return gone();
        const bool mine = (unit && unit->side == local) || (space && space->owner == local);
        if (!mine) {
            if (gGlobals.gameMode == GM_SHOWOFF) return 0;
            return refuse();
        }
    }
    switch (mode) {
        case UA_MOVE_TO:
            if (!unit) return refuse();
            Arm(mode);
            Pointer(kCelMoveTo);
            spritePicking_ = 0;
            return 1;
        case UA_ATTACK:
            if (!unit) return refuse();
            Arm(mode);
            Pointer(kCelAttack);
            return 1;
        case UA_GUARD:
        case UA_DISBAND:
        case UA_DROP:
            if (!unit) return refuse();
            Arm(mode);
            IssueCommand(0, 0, 0);
            return 1;
        case UA_SKILL:
            if (!unit) return gone();
            Arm(mode);
            Pointer(kCelSkill);
            if (IsAnyOf(unit->type, {4, 6, 10, 16, 20, 31})) return 1;
            if (IsAnyOf(unit->type, {1, 2, 18, 30})) return IssueCommand(0, 0, 0);
            SetCommandMode(0);
            Refuse(0);
            return 0;
        case UA_TRANSFORM: {
            if (space && space->function == SF_PORTAL) {
                SetCommandMode(UA_SUMMON);
                SetCommandMode(0);
                return 1;
            }
            if (!unit) return refuse();
            Arm(mode);
            Map& map = w->GetMap();
            MapSpace* producer = nullptr;
            const int32 kind = unit->GetAdjacentProducer(&producer);
            if (unit->type == 1 && map.GetTerrainType(unit->TileX(), unit->TileY()) == TK_FOUNDATION)
                w->SetPanelMode(3);
            else if (kind != SF_RANDOMIZER)
                w->SetPanelMode(2);
            else
                return IssueCommand(0, 0, 0);
            return 1;
        }
        case UA_SUMMON: {
            if (!space) return refuse();
            Arm(mode);
            subjectKind_ = SEL_STRUCTURE;
            subjectId_ = space->Serial();
            return IssueCommand(0, 0, 0);
        }
        case UA_USE_ITEM: {
            if (!unit) return gone();
            Arm(mode);
            if (ItemUseClass(unit->carriedItem) == 3) {
                ComposeItemPointer(unit->carriedItem);
                return 1;
            }
            return IssueCommand(0, 0, 0);
        }
        case UA_QUESTION:
            returnMode_ = commandMode_;
            commandMode_ = UA_QUESTION;
            subjectKind_ = 0;
            subjectId_ = subjectX_ = subjectY_ = 0;
            Pointer(kCelQuestion);
            spritePicking_ = 0;
            return 1;
        default:
            return 1;
    }
}

void ViewPort::ComposeItemPointer(int32 item) {
    // The frame first: the buffer is loaded again below only when the
    // pointer changes (an item after another composes into the same buffer).
    Pointer(kCelItemBack);
    MouseInt* mouse = AMouseInt();
    const grip buffer = cursorBufferRes_ ? ALoad(RES_CEL, cursorBufferRes_, true) : 0;
    const int32 itemAnim = ItemAnimRes(item);
    if (!mouse || !buffer || !itemAnim) return;
    ImageResource frame, picture;
    CelLocation frameCel, itemCel;
    if (!AGetImageResource(ALoad(RES_ANIM, kPointerRes, true), &frame) ||
        LocateCel(frame.image, kCelItemBack, &frameCel) != CelCheck::Ok)
        return;
    if (!AGetImageResource(ALoad(RES_ANIM, itemAnim, true), &picture) ||
        LocateCel(picture.image, 1, &itemCel) != CelCheck::Ok)
        return;
    // Both pictures are loaded now: the drawing below allocates nothing.
    uint8* data = AGetResData(buffer);
    CelHeader h = ReadCelHeader(data);
    if (h.width != frameCel.header.width || h.height != frameCel.header.height) return;
    std::memset(data + CEL_HEADER_BYTES, CEL_TRANSPARENT, size_t(h.width) * h.height);
    // The pointer's point stays where the frame has it.
    h.x = frameCel.header.x;
    h.y = frameCel.header.y;
    WriteCelHeader(data, h);
    DrawCel(data, 0, 0, RES_ANIM, kPointerRes, kCelItemBack, true, 0, false);
    const int32 x = h.width / 2 + 2 - itemCel.header.width / 2;
    const int32 y = h.height / 2 - 2 - itemCel.header.height / 2;
    DrawCel(data, x, y, RES_ANIM, itemAnim, 1, true, 0, false);
    mouse->SetCursor(RES_CEL, uint32(cursorBufferRes_), 1, 256);
}

void ViewPort::Issue(World& w, Unit* subject, uint8 action, int32 x, int32 y, int32 value, bool group) {
    if (group && groupCount_ > 0) {
        for (int32 i = 0; i < groupCount_; ++i) w.AddUnitAction(group_[i], action, x, y, value);
    } else {
        w.AddUnitAction(subject ? subject->serialNum : 0, action, x, y, value);
    }
}

void ViewPort::SetPending(uint8 action, uint8 kind, int32 id, int32 x, int32 y) {
    pendingAction_ = action;
    pendingKind_ = kind;
    pendingId_ = id;
    pendingX_ = x;
    pendingY_ = y;
}

int32 ViewPort::IssueCommand(int32 screenX, int32 screenY, int32 choice) {
    World* w = Room();
    if (!w) return 0;
    if (commandMode_ == UA_QUESTION) {
        // The interrupted mode is armed again and the encyclopedia opens at
        // the point. The mode comes first, so that the popup keeps that
        // mode's pointer to give back when it closes and shows its own
        // meanwhile.
        Pointer(kCelNormal);
        const uint8 back = returnMode_;
        commandMode_ = 0;
        if (back != 0 && back != UA_QUESTION) SetCommandMode(back);
        // The popup may be gone again when this returns (nothing to show,
        // or the panel's own question spot).
        (new Encyclopedia)->OpenAtPoint(w->Record().palette, screenX, screenY);
        return 1;
    }
    const int32 local = w->PlayerSide();
    Unit* subject = SubjectUnit();
    MapSpace* subjectSpace = SubjectSpace();
    const uint8 mode = commandMode_;
    if (subjectKind_ == SEL_UNIT) {
        if (!subject || subject->side != local || !subject->CanDoCommand(mode)) {
            Refuse(0);
            return 0;
        }
    } else if (subjectKind_ == SEL_STRUCTURE) {
        if (!subjectSpace || subjectSpace->owner != local) {
            Refuse(0);
            return 0;
        }
    } else {
        Refuse(0);
        return 0;
    }
    Unit* targetUnit = selKind_ == SEL_UNIT ? Battle().FindBySerial(selId_, nullptr, selX_, selY_).AsUnit() : nullptr;
    MapSpace* targetSpace = selKind_ == SEL_STRUCTURE ? w->GetMap().GetSpace(selX_, selY_) : nullptr;
    auto done = [&]() {
        commandMode_ = 0;
        SetCommandMode(0);
        return 1;
    };
    auto refuse = [&](int32 message) {
        Refuse(message);
        return 0;
    };
    switch (mode) {
        case UA_MOVE_TO:
            if (!subject) return refuse(0);
            Issue(*w, subject, UA_MOVE_TO, selX_, selY_, 0, true);
            SetPending(UA_MOVE_TO, SEL_TERRAIN, 0, selX_, selY_);
            w->AddCosmeticAnim(kMarkDestination, selX_, selY_);
            return done();
        case UA_ATTACK: {
            if (!subject) return refuse(135);
            const bool onUnit = targetUnit && targetUnit != subject;
            const bool onStructure = !targetUnit && targetSpace && targetSpace->hitPoints != 0;
            if (onStructure && subject->type == 7) return refuse(0);
            if (!onUnit && !onStructure) return refuse(135);
            Issue(*w, subject, UA_ATTACK, selX_, selY_, 0, true);
            SetPending(UA_ATTACK, selKind_, selId_, selX_, selY_);
            w->AddCosmeticAnim(kMarkAttack, selX_, selY_);
            return done();
        }
        case UA_GUARD:
        case UA_DISBAND:
        case UA_DROP:
            if (!subject) return refuse(0);
            Issue(*w, subject, mode, subject->TileX(), subject->TileY(), 0, true);
            SetPending(mode, 0, 0, 0, 0);
            return done();
        case UA_SKILL: {
            if (!subject) return refuse(0);
            const int32 t = subject->type;
            const bool hasSkill = subject->skillRange != 0 || subject->SkillNeedsTarget();
            if (targetUnit) {
                if (hasSkill && targetUnit->IsImmuneTo(subject)) {
                    const int32 msgNo = (t == 4 || t == 20) ? 136 : t == 10 ? 137 : t == 6 ? 138 : t == 16 ? 139 : 0;
                    return refuse(msgNo);
                }
                SetPending(UA_SKILL, SEL_UNIT, targetUnit->serialNum, selX_, selY_);
            } else if (selKind_ == SEL_STRUCTURE && targetSpace) {
                if (t == 4 || t == 20) return refuse(136);
                if (t == 6) return refuse(138);
                if (t == 16) return refuse(139);
                if (t == 10 || t == 31)
                    SetPending(UA_SKILL, SEL_STRUCTURE, targetSpace->Serial(), selX_, selY_);
                else
                    Refuse(0);  // still issued, the pending command unchanged
            } else {
                if (t != 31) return refuse(0);
                SetPending(UA_SKILL, SEL_TERRAIN, 0, selX_, selY_);
            }
            Issue(*w, subject, UA_SKILL, selX_, selY_, 0, false);
            if (hasSkill) w->AddCosmeticAnim(kMarkDestination, selX_, selY_);
            return done();
        }
        case UA_TRANSFORM: {
            if (!subject) return refuse(0);
            const int32 panel = w->PanelMode();
            if (panel == 2) {
                if (choice == 0) return refuse(0);
                if (choice == 34)
                    Issue(*w, subject, UA_BUILD, subject->TileX(), subject->TileY(), 0, false);
                else
                    Issue(*w, subject, UA_TRANSFORM, subject->TileX(), subject->TileY(), choice, false);
                SetPending(UA_TRANSFORM, 0, 0, 0, 0);
                return done();
            }
            if (panel == 3) {
                MapSpace* s = w->GetMap().GetSpace(subject->TileX(), subject->TileY());
                if (!s || !s->CheckOccupied() || choice == 0) return refuse(0);
                Issue(*w, subject, UA_BUILD, subject->TileX(), subject->TileY(), choice, false);
                return done();
            }
            MapSpace* producer = nullptr;
            if (subject->type == 1 && subject->GetAdjacentProducer(&producer) == SF_RANDOMIZER) {
                Issue(*w, subject, UA_TRANSFORM, subject->TileX(), subject->TileY(), 0, false);
                return done();
            }
            return refuse(0);
        }
        case UA_SUMMON: {
            if (!subjectSpace) return refuse(0);
            if (w->Units().SideCount(local) > kSummonLimit) return 1;  // stays armed
            w->AddUnitAction(0, UA_SUMMON, subjectX_, subjectY_, 1);
            SetPending(UA_SUMMON, 0, 0, 0, 0);
            return done();
        }
        case UA_USE_ITEM: {
            if (!subject) return refuse(0);
            const int32 item = subject->carriedItem;
            if (ItemUseClass(item) == 3) {
                const bool manaItem = item == 16 || item == 20;
                bool ok = ItemCanUseOn(item, selKind_, selX_, selY_);
                if (ok && targetUnit && targetUnit->RefusesItem(item)) ok = false;
                if (ok && item == 16 && selKind_ == SEL_STRUCTURE && !subject->CanEnterTile(selX_, selY_, true))
                    ok = false;
                if (ok && item == 16 && IsFogged(selX_, selY_)) ok = false;
                if (manaItem && (!ok || w->Mana(subject->side) <= 4)) {
                    // The message in place of the refusal sound.
                    RefuseAt(107, subject->TileX(), subject->TileY());
                    return 0;
                }
                if (!ok) return refuse(0);
                w->AddCosmeticAnim(kMarkDestination, selX_, selY_);
                SetPending(UA_USE_ITEM, selKind_, selId_, selX_, selY_);
            } else {
                SetPending(UA_USE_ITEM, 0, 0, 0, 0);
            }
            Issue(*w, subject, UA_USE_ITEM, selX_, selY_, 0, false);
            return done();
        }
        default:
            return 1;
    }
}

// ---------------------------------------------------------------------------
// The rubber band and the group

void ViewPort::DragSelect() {
    World* w = Room();
    if (!w || w->RubberBandLocks() > 0) return;
    // The click that starts the band drew the status box while the unit
    // clicked still carried its group marker: with the group given up, the
    // box shows that unit alone (a new group draws its own at the release).
    const bool hadGroup = groupCount_ > 0;
    ClearGroup();
    if (hadGroup) w->DrawStatusBox();
    if (MouseInt* m = AMouseInt()) {
        bandX_ = m->GetX();
        bandY_ = m->GetY();
    }
    if (!band_[0]) {
        // The frame's four edges: the top and bottom from the horizontal
        // line picture, the sides from the vertical one; hidden until the
        // cycle places them. The view goes to the head of the room's
        // receivers, so that the release that ends the band reaches it.
        for (int32 i = 0; i < 4; ++i) {
            Guy* edge = new Guy;
            edge->SetContext(w->OwnGrip());
            edge->SetRes(RES_ANIM, kBandAnim, i < 2 ? kBandCelAcross : kBandCelDown);
            edge->SetPriority(kBandPriority);
            edge->Hide();
            band_[i] = edge->OwnGrip();
        }
        if (Context* c = AFindObject<Context>(w->OwnGrip())) c->Receivers().Move(uint32(OwnGrip()), L_FRONT);
    }
    SetMsgMask(uint16(MsgMask() | EV_MOUSE_UP));
    bandActive_ = 1;
}

void ViewPort::DeleteBandSprites() {
    for (grip& b : band_) {
        if (b && gMemMgr->GripState(b) == 3)
            if (Guy* g = AFindObject<Guy>(b)) delete g;
        b = 0;
    }
}

void ViewPort::DrawBandFrame() {
    MouseInt* m = AMouseInt();
    if (!m || !band_[0]) return;
    const int32 cx = std::min(m->GetX(), VIEW_X2), cy = std::min(m->GetY(), VIEW_Y2);
    const int32 x1 = std::min(bandX_, cx), x2 = std::max(bandX_, cx);
    const int32 y1 = std::min(bandY_, cy), y2 = std::max(bandY_, cy);
    // Each edge shows its line picture from the corner, cut to the frame.
    struct Edge {
        int32 x, y, cx2, cy2;
    } const edges[4] = {{x1, y1, x2, y1}, {x1, y2, x2, y2}, {x1, y1, x1, y2}, {x2, y1, x2, y2}};
    for (int32 i = 0; i < 4; ++i)
        if (Guy* g = AFindObject<Guy>(band_[i])) {
            g->SetPos(edges[i].x, edges[i].y);
            g->SetClip(edges[i].x, edges[i].y, edges[i].cx2 + 1, edges[i].cy2 + 1);
            g->Show();
        }
}

void ViewPort::EndBand() {
    DeleteBandSprites();
    bandActive_ = 0;
    SetMsgMask(uint16(MsgMask() & ~EV_MOUSE_UP));
}

void ViewPort::BandSelect(int32 x, int32 y) {
    World* w = Room();
    Rectangle band(std::min(bandX_, x), std::min(bandY_, y), std::max(bandX_, x), std::max(bandY_, y));
    if (Guy* m = AFindObject<Guy>(markerSprite_)) m->Show();
    ClearGroup();
    EndBand();
    if (!w) return;
    List& list = w->Units().SideList(w->PlayerSide());
    for (ListNode* n = list.FirstNode(); n; n = list.NodeAfter(n)) {
        Unit* u = AFindObject<Unit>(grip(n->value));
        if (!u || !u->Shown() || u->uncontrollable || u->type == 7) continue;
        if (!u->Scrim().screenRect.Intersect(band)) continue;
        if (groupCount_ >= VIEW_GROUP_MAX) break;
        u->SetSelectionMarker(true);
        group_[groupCount_++] = u->serialNum;
    }
    if (groupCount_ == 0) {
        int32 tx = 0, ty = 0;
        TileAt(x, y, &tx, &ty);
        SelectTile(tx, ty, false);
    } else if (groupCount_ == 1) {
        Unit* u = Battle().FindBySerial(group_[0], nullptr, 0, 0).AsUnit();
        RemoveFromGroup(group_[0]);
        if (u && !(markerX_ == u->TileX() && markerY_ == u->TileY() && selKind_ == SEL_UNIT &&
                   selId_ == u->serialNum))
            SelectTile(u->TileX(), u->TileY(), false);
    } else {
        if (Unit* u = Battle().FindBySerial(group_[0], nullptr, 0, 0).AsUnit())
            SelectTile(u->TileX(), u->TileY(), false);
    }
}

void ViewPort::ClearGroup() {
    for (int32 i = 0; i < groupCount_; ++i)
        if (Unit* u = Battle().FindBySerial(group_[i], nullptr, 0, 0).AsUnit()) u->SetSelectionMarker(false);
    groupCount_ = 0;
}

void ViewPort::RemoveFromGroup(int32 serial) {
    int32 at = -1;
    for (int32 i = 0; i < groupCount_; ++i)
        if (group_[i] == serial) at = i;
    if (at < 0) return;
    if (Unit* u = Battle().FindBySerial(serial, nullptr, 0, 0).AsUnit()) u->SetSelectionMarker(false);
    std::copy(group_ + at + 1, group_ + groupCount_, group_ + at);
    --groupCount_;
    if (groupCount_ == 0) return;
    Unit* first = Battle().FindBySerial(group_[0], nullptr, 0, 0).AsUnit();
    if (groupCount_ == 1) {
        if (first) first->SetSelectionMarker(false);
        groupCount_ = 0;
    }
    if (first) SelectTile(first->TileX(), first->TileY(), false);
}
