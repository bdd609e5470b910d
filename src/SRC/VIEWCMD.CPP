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
#include "WORLD.HPP"

int ViewPort::HandleMsg(Message& msg) {
    if (msg.msgClass != MSG_EVENT || msg.EvType() != EV_MOUSE_DOWN) return 0;
    World* w = Room();
    if (!w || w->EndTimer()) return 0;
    if (msg.x < VIEW_X1 || msg.x > VIEW_X2 || msg.y < VIEW_Y1 || msg.y > VIEW_Y2) return 0;
    const int32 x = msg.x / TILE_W + originX_ + 1, y = msg.y / TILE_H + originY_ + 1;
    if (msg.value == 1) {
        SelectTile(x, y, false);
        return 1;
    }
    if (msg.value == 2) {
        if (w->Paused()) return 1;
        if (commandMode_ != 0)
            SetCommandMode(0);
        else
            CommandAt(x, y);
        return 1;
    }
    return 0;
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
    int32 kind = 0;
    Unit* unit = Battle().FindBySerial(selId_, &kind, selX_, selY_).AsUnit();
    if (!unit) return false;
    Unit* target = w->Units().GetUnitAt(x, y);
    const int32 tx = target ? target->TileX() : x, ty = target ? target->TileY() : y;
    const int32 command = ClassifyTarget(unit, target, tx, ty);
    if (command == 0) {
        if (unit->type == 7) w->ShowMessage(selX_, selY_, 1100, 135, 0, 0, 0, 0);
        return false;
    }
    if (!unit->CanDoCommand(command)) return false;
    w->AddUnitAction(unit->serialNum, uint8(command), tx, ty, 0);
    return true;
}
