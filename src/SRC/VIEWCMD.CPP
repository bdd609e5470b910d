// The battle view's mouse on the map: a left click selects what lies at the
// tile, a right click gives the selected unit the command that the tile
// means (MOVE TO, ATTACK or SKILL), through the side's collecting pool, so
// that it reaches the unit at the next tick as every order does. The command
// modes of the panel, the rubber band and the Ctrl mode join this later.
#include "MAPSBASE.HPP"
#include "MONO.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VIEWPORT.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"

int ViewPort::HandleMsg(Message& msg) {
    if (msg.msgClass != MSG_EVENT) return 0;
    World* w = Room();
    if (!w) return 0;
    const bool showOff = gGlobals.gameMode == GM_SHOWOFF;
    if (w->EndTimer() && !showOff) return 0;
    const uint16 ev = msg.EvType();
    if (ev == EV_KEY_DOWN) return showOff ? 1 : 0;
    if (ev == EV_MOUSE_UP && bandActive_) {
        BandSelect(msg.x, msg.y);
        return 1;
    }
    if (ev != EV_MOUSE_UP && ev != EV_MOUSE_DOWN) return 0;
    if (msg.x < VIEW_X1 || msg.x > VIEW_X2 || msg.y < VIEW_Y1 || msg.y > VIEW_Y2) return 0;
    const bool left = msg.value == 1, right = msg.value == 2;
    int32 x = 0, y = 0;
    TileAt(msg.x, msg.y, &x, &y);
    if (spritePicking_ && (left || right))
        if (Unit* hit = UnitUnderPointer(msg.x, msg.y, left)) {
            x = hit->TileX();
            y = hit->TileY();
        }
    if (originY_ == VIEW_ORIGIN_MIN_Y && y == originY_ + 1) {
        DragSelect();
        return 1;
    }
    if (left) {
        if (commandMode_ != 0) {
            if (w->PanelMode() == 1) {
                SelectTile(x, y, true);
                IssueCommand(0, 0, 0);
                RestoreSelection();
            } else {
                SelectTile(x, y, false);
            }
        } else if (ctrlMode_) {
            SelectTile(x, y, false);
            if (!SetCommandMode(pendingAction_)) return 1;
            if (pendingKind_ == SEL_UNIT) {
                Unit* p = Battle().FindBySerial(pendingId_, nullptr, pendingX_, pendingY_).AsUnit();
                SelectTile(p ? p->TileX() : pendingX_, p ? p->TileY() : pendingY_, true);
            } else if (pendingKind_ != 0) {
                SelectTile(pendingX_, pendingY_, true);
            }
            if (IssueCommand(0, 0, 0)) {
                SetCtrlMode(false);
            } else {
                SetCommandMode(0);
                Refuse(0);
            }
            RestoreSelection();
        } else {
            SelectTile(x, y, false);
            DragSelect();
        }
        return 1;
    }
    if (right) {
        if (ev != EV_MOUSE_DOWN) return 0;
        if (w->Paused()) return 1;
        if (commandMode_ != 0) {
            w->ClosePanelMenus();
            SetCommandMode(0);
        } else {
            CommandAt(x, y);
        }
        return 1;
    }
    return 1;
}

Unit* ViewPort::UnitUnderPointer(int32 sx, int32 sy, bool left) {
    World* w = Room();
    if (!w) return nullptr;
    auto hitIn = [&](List& list) -> Unit* {
        for (ListNode* n = list.FirstNode(); n; n = list.NodeAfter(n)) {
            TMovable* o = AFindObject<TMovable>(grip(n->value));
            if (!o) {
                if (gMono) gMono->Out("ViewPort::HandleMsg() - error, invalid grip %d in lScreenAnims\n", int(n->value));
                continue;
            }
            Unit* u = dynamic_cast<Unit*>(o);
            if (u && u->Shown() && u->Scrim().screenRect.Contains(sx, sy)) return u;
        }
        return nullptr;
    };
    auto hitOfSide = [&](int32 side) -> Unit* {
        List& list = w->Units().SideList(side);
        for (ListNode* n = list.FirstNode(); n; n = list.NodeAfter(n))
            if (Unit* u = AFindObject<Unit>(grip(n->value)))
                if (u->Shown() && u->Scrim().screenRect.Contains(sx, sy)) return u;
        return nullptr;
    };
    Unit* found = nullptr;
    if (left && commandMode_ == UA_ATTACK) {
        found = hitOfSide(w->OtherSide());
    } else if (left && commandMode_ == UA_SKILL) {
        if (Unit* s = SubjectUnit())
            if (s->skillTargets != 0) found = hitOfSide(s->skillTargets == 2 ? w->PlayerSide() : w->OtherSide());
    }
    return found ? found : hitIn(screenAnims_);
}

int32 ViewPort::ClassifyTarget(Unit* unit, Unit* target, int32 x, int32 y) {
    if (!unit || Battle().SideController(unit->side) != SIDE_LOCAL || unit->uncontrollable) return 0;
    if (IsFogged(x, y)) return 1;
    World* w = Room();
    if (target) {
        if (unit->IsHostileTo(target)) return UA_ATTACK;
        if (target == unit && unit->type == 1 && unit->currentAction == UA_GUARD) return UA_SKILL;
        if (unit->type == 7 && w && w->Units().GetSideRelation(unit->side, target->side)) return UA_ATTACK;
    } else if (w && unit->IsHostileToStructure(w->GetMap().GetSpace(x, y))) {
        return UA_ATTACK;
    }
    return unit->type == 7 ? 0 : UA_MOVE_TO;
}

bool ViewPort::CommandAt(int32 x, int32 y) {
    World* w = Room();
    if (!w || selKind_ != SEL_UNIT) return false;
    Unit* unit = SelectedUnit();
    if (!unit) return false;
    Unit* target = w->Units().GetUnitAt(x, y);
    const int32 tx = target ? target->TileX() : x, ty = target ? target->TileY() : y;
    const int32 command = ClassifyTarget(unit, target, tx, ty);
    if (command == 0) {
        Refuse(unit->type == 7 ? 135 : 0);
        return false;
    }
    SetCommandMode(command);
    SelectTile(tx, ty, true);
    IssueCommand(0, 0, 0);
    RestoreSelection();
    return true;
}
