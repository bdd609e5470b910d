// The battle room's tick: spoken messages, the show-off camera, the end
// timer, the pause blink, ambient creatures, research, mana, the win check,
// the computer sides and the item check; and the end of the battle.
//
// Every draw of the synchronised generator here is part of the lock step of
// a link game: each one happens in its place whether its result is used or
// not.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ITEMS.HPP"
#include "MAPSBASE.HPP"
#include "EVENTMGR.HPP"
#include "MONO.HPP"
#include "MOUSEINT.HPP"
#include "VICTORY.HPP"
#include "UNIT.HPP"
#include "UNITGRP.HPP"
#include "VRHGUY.HPP"
#include "WORLD.HPP"
#include "WORLDMAP.HPP"
#include "os_linux.hpp"

namespace {

constexpr int32 kResearchAnim = 98;
constexpr int32 kManaMax = 300;
constexpr int32 kNeutralMana = 999;
constexpr uint32 kManaInterval = 120;
constexpr uint32 kWinInterval = 600;
constexpr uint32 kEndDelay = 80;

// The eight neighbours, in the order the ambient creatures try them.
constexpr int32 kCompass[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};

// Whether a space counts for the win check's structure counts.
bool CountedStructure(int32 f) {
    return (f >= SF_ARBOR_LODGE && f <= SF_TEMPLE) || f == SF_HOME || f == SF_KEEP || f == SF_AQUEDUCT ||
           f == SF_GATE || f == SF_CAMP || f == SF_BANISH_STONE;
}

// The units of a side's list, each passed to fn.
template <typename Fn>
void ForEachUnit(UnitLib& units, int32 side, Fn fn) {
    if (side < 0 || side >= SIDES) return;
    List& l = units.SideList(side);
    for (int i = 1; i <= l.Count(); ++i)
        if (Unit* u = AFindObject<Unit>(grip(l.GetValue(i)))) fn(u);
}

template <typename Fn>
void ForEachSpace(Map& map, int32 side, Fn fn) {
    if (side < 0 || side >= SIDES) return;
    List& l = map.SideList(side);
    for (int i = 1; i <= l.Count(); ++i)
        if (MapSpace* s = AFindObject<MapSpace>(grip(l.GetValue(i)))) fn(s);
}

int32 CountOfType(UnitLib& units, int32 side, int32 type) {
    int32 n = 0;
    ForEachUnit(units, side, [&](Unit* u) { n += u->type == type ? 1 : 0; });
    return n;
}

}  // namespace

void World::Cycle() {
    const uint32 now = Battle().Now();
    CountFrame();

    // Spoken messages, one at a time on the room sound. The next one starts
    // when the one before has sounded its length by the game clock, not when
    // the audio device is through with it: the speech queue is saved.
    VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip);
    if (app && app->state.speechCount > 0 && app->state.speechCount <= SPEECH_QUEUE_MAX &&
        !app->roomSound.Sounding()) {
        const SpeechEntry e = app->state.speechQueue[0];
        app->roomSound.Play(uint32(e.part[0]), 127, int32(MakePan(100, 100)), 0, 1);
        if (e.part[1]) app->roomSound.Queue(uint32(e.part[1]));
        if (e.part[2]) app->roomSound.Queue(uint32(e.part[2]));
        AppState& s = app->state;
        std::memmove(&s.speechQueue[0], &s.speechQueue[1], sizeof(SpeechEntry) * size_t(s.speechCount - 1));
        --s.speechCount;
    }

    // The show-off camera.
    if (rec_.showOffCameraTick && now > rec_.showOffCameraTick) {
        rec_.showOffCameraTick = now + 200;
        const PortalCell home = map_.Portal(rec_.playerSide >= 0 && rec_.playerSide < SIDES ? rec_.playerSide : 2);
        int32 x = home.x, y = home.y;
        if (ARandom(3) != 2) {
            const int32 n2 = units_.SideCount(2), n4 = units_.SideCount(4);
            const int32 steps = std::max(n2, n4);
            int32 p2 = ARandom(n2), p4 = 0;
            Unit* taken = nullptr;
            Unit* moving = nullptr;
            for (int32 k = 0; k < steps && !taken; ++k) {
                for (Unit* u : {n2 ? AFindObject<Unit>(grip(units_.SideList(2).GetValue(p2 % n2 + 1))) : nullptr,
                                n4 ? AFindObject<Unit>(grip(units_.SideList(4).GetValue(p4 % n4 + 1))) : nullptr}) {
                    if (!u || taken || view_.IsFogged(u->TileX(), u->TileY())) continue;
                    const uint32 hit = u->LastDamageTick();
                    if (u->currentAction == UA_ATTACK || (hit && now - hit < 100))
                        taken = u;
                    else if (u->currentAction == UA_MOVE_TO)
                        moving = u;
                }
                ++p2;
                ++p4;
            }
            if (!taken) taken = moving;
            if (taken) x = taken->TileX(), y = taken->TileY();
        }
        view_.SetOrigin(x - 7, y - 5, false);
        view_.SelectTile(x, y, false);
        if (WorldMap* m = MiniMap()) m->SetCursorFromView(view_.OriginX(), view_.OriginY());
    }

    // Ctrl held: the view's Ctrl mode and its pointer (not in the
    // demonstration, nor once the battle is decided).
    const bool showOff = gGlobals.gameMode == GM_SHOWOFF;
    const bool ctrl = (GetShiftFlags() & 0x04) != 0;
    if (!showOff && ctrl && !rec_.winner && !view_.CtrlMode()) {
        view_.SetCtrlMode(true);
        if (MouseInt* m = AMouseInt()) m->SetCursor(RES_ANIM, CURSOR_ANIM, 10, 256);
    } else if ((!ctrl || showOff) && view_.CtrlMode()) {
        view_.SetCtrlMode(false);
        if (MouseInt* m = AMouseInt()) m->SetCursor(RES_ANIM, CURSOR_ANIM, CURSOR_ARROW, 256);
    }

    // Music that ended starts again.
    if (!music_.IsPlaying() && rec_.music) music_.Play(uint32(rec_.music), 127, 0);

    // The end. A research of the winner still under way completes first
    // (once: it is cleared, so the end follows at the next tick).
    if (rec_.endTimer && now >= rec_.endTimer) {
        if (rec_.winner == rec_.playerSide && rec_.researchType) {
            if (rec_.researchType < RESEARCH_FLAGS) gGlobals.researched[rec_.researchType] = 1;
            rec_.researchType = 0;
        } else {
            rec_.endTimer = 0;
            EndScenario(rec_.winner);
            return;
        }
    }

    if (rec_.paused) {
        const uint32 ms = LinkMs();
        if (int32(ms - rec_.pauseBlinkMs) > 0) {
            if (VRH_Button* b = AFindObject<VRH_Button>(rec_.menuButtons[0])) {
                b->Draw();
                b->SetCel(b->Scrim().cel == 1 ? 3 : 1);
            }
            rec_.pauseBlinkMs = ms + 25;
        }
    } else {
        if (rec_.ambientTick && now >= rec_.ambientTick) AmbientCreature();
        if (rec_.researchType && now >= rec_.researchStepTick) ResearchStep();
        if (now >= rec_.nextManaTick) {
            ManaStep();
            rec_.nextManaTick = now + kManaInterval;
        } else if (now >= rec_.nextWinCheck) {
            CheckVictory(view_.OriginX() + 7, view_.OriginY() + 5);
            rec_.nextWinCheck = now + kWinInterval;
        }
        const int32 side = rec_.playerSide;
        if (side >= 0 && side < SIDES && rec_.mana[side] != rec_.previousMana[side]) {
            DrawManaCounter(rec_.mana[side]);
            rec_.previousMana[side] = rec_.mana[side];
        }
        if (rec_.computerSidesRun)
            for (int32 s = 0; s < SIDES; ++s)
                if (Battle().SideController(s) == SIDE_COMPUTER) ai_.Cycle(s);
    }
    ItemCheck();
    VRH_Room::Cycle();
}

// ---------------------------------------------------------------------------
// Mana and research

void World::ManaStep() {
    if (gGlobals.gameMode == GM_SHOWOFF) {
        AdjustManaLevel(2, 10);
        AdjustManaLevel(4, 10);
    }
    AdjustManaLevel(2, 1);
    AdjustManaLevel(4, 1);
    for (int32 side : {0, 1}) {
        rec_.previousMana[side] = rec_.mana[side];
        rec_.mana[side] = kNeutralMana;
    }
    static_assert(kManaMax == 300);
}

bool World::StartResearch(int32 type, int32 duration) {
    if (type <= 0 || type >= RESEARCH_FLAGS || gGlobals.researched[type]) return false;
    rec_.researchType = uint8(type);
    rec_.researchStep = -1;
    rec_.researchStepTick = Battle().Now();
    rec_.ticksPerResearchStep = uint32(std::max<int32>(duration, 0) * 20 / 6);
    if (VRH_Button* b = AFindObject<VRH_Button>(rec_.researchButton)) b->SetState(BUTTON_DISABLED);
    return true;
}

bool World::BuyResearch(int32 side, int32 type) {
    const UnitGroup* g = units_.GetType(type);
    const char* why = !g                                    ? "the unit library has no such type"
                      : side < 0 || side >= SIDES            ? "no such side"
                      : gGlobals.researched[type]            ? "the type is researched"
                      : gGlobals.sideExperience[side] < g->ResearchCost() ? "the side's experience does not reach its cost"
                                                                           : nullptr;
    if (why) {
        OsLog("World::BuyResearch() - side %d, type %d: %s; dropped", int(side), int(type), why);
        return false;
    }
    AddExperience(side, -g->ResearchCost());
    return StartResearch(type, g->ResearchTime());
}

void World::ResearchStep() {
    const uint32 now = Battle().Now();
    if (rec_.researchStep <= 4) {
        ++rec_.researchStep;
        rec_.researchStepTick = now + rec_.ticksPerResearchStep;
        DrawOnCanvas(261, 0, kResearchAnim, rec_.researchStep + 1);
        return;
    }
    const int32 type = rec_.researchType;
    if (gGlobals.gameMode == GM_TUTORIAL && type == 8) TriggerTutorial(6, true);
    if (type > 0 && type < RESEARCH_FLAGS) gGlobals.researched[type] = 1;
    rec_.researchType = 0;
    if (VRH_Button* b = AFindObject<VRH_Button>(rec_.researchButton)) {
        b->SetState(BUTTON_FALSE);
        b->Listen(true);
    }
    if (rec_.panelMode == 2 && view_.SelectionKind() == SEL_UNIT) SetTransformButtons(view_.SelectionId());
    const int32 side = rec_.playerSide >= 0 && rec_.playerSide < SIDES ? rec_.playerSide : 2;
    const PortalCell c = map_.Portal(side);
    ShowMessage(c.x, c.y, 1100, 126, 0, 0, 0, 0);
}

// ---------------------------------------------------------------------------
// Ambient creatures

void World::AmbientCreature() {
    const uint32 now = Battle().Now();
    const int32 group = rec_.scenario / 10 * 10;
    rec_.ambientTick = now + uint32(ARandom(40)) + (group == 9250 ? 1400 : 800);
    int32 computer = -1;
    if (Battle().SideController(4) == SIDE_COMPUTER)
        computer = 4;
    else if (Battle().SideController(2) == SIDE_COMPUTER)
        computer = 2;
    if (computer < 0) return;

    int32 type = 0, side = 0;
    if (group == 9230) {
        if (CountOfType(units_, 1, 21) > 5) return;
        type = 21, side = 1;
    } else {
        const int32 pick = ARandom(4);
        if (pick <= 1) {
            if (units_.SideCount(computer) >= 10) return;
            type = pick == 0 ? 5 : 22, side = computer;
        } else if (pick == 2) {
            if (CountOfType(units_, 0, 29) > 5) return;
            type = 29, side = 0;
        } else {
            if (CountOfType(units_, 0, 2) > 2) return;
            type = 2, side = 0;
        }
    }

    // The passages of side 1 with nobody on them.
    std::vector<MapSpace*> passages;
    ForEachSpace(map_, 1, [&](MapSpace* s) {
        if ((s->function == SF_MINESHAFT || s->function == SF_PRISONER_PIT) && !units_.GetUnitGripAt(s->x, s->y))
            passages.push_back(s);
    });
    if (passages.empty()) return;
    MapSpace* from = passages[size_t(ARandom(int32(passages.size())))];
    const int32 sx = from->x, sy = from->y;
    const int32 d = ARandom(8);
    bool room = false;
    for (int32 k = 0; k < 8 && !room; ++k) {
        const int32* c = kCompass[(d + k) % 8];
        room = !units_.GetUnitGripAt(sx + c[0], sy + c[1]);
    }
    if (!room) return;

    const grip g = units_.NewUnitOfType(type);
    if (!g) return;
    Unit* u = AObject<Unit>(g);
    u->SetSide(side);
    view_.AddAni(g);
    u->SetEmerging(true);
    u->SetTilePos(sx, sy, 9, 18);
    u->RunAnimation(2, 0, 1, u->facing, 1, 1);
    view_.UpdateAniVisibility(g);
    if (type == 21 || type == 29) u->FindALeader();

    const int32 d2 = ARandom(8);
    for (int32 k = 0; k < 8; ++k) {
        const int32* c = kCompass[(d2 + k) % 8];
        if (u->CanEnterTile(sx + c[0], sy + c[1], true)) {
            u->SetPrimaryAction(UA_MOVE_TO, sx + c[0], sy + c[1]);
            return;
        }
    }
    u->SetPrimaryAction(UA_MOVE_TO, sx, sy);
}

// ---------------------------------------------------------------------------
// Victory

void World::SetDefaultWins() {
    std::memset(rec_.wins, 0, sizeof rec_.wins);
    int32 n = 0;
    auto add = [&](int32 winner, int32 target, uint8 kind, uint8 function, uint8 unitType) {
        if (n >= WIN_CONDITIONS) return;
        WinCondition& w = rec_.wins[n++];
        w.winner = winner;
        w.target = target;
        w.count = 0;
        w.kind = kind;
        w.function = function;
        w.unitType = unitType;
    };
    for (const int32 target : {2, 4}) {
        const int32 winner = target == 2 ? 4 : 2;
        bool keep = false;
        for (int32 i = 0; i < map_.SpaceCount() && !keep; ++i)
            if (MapSpace* s = map_.SpaceAt(i)) keep = s->owner == target && s->function == SF_KEEP;
        if (keep) {
            add(winner, target, WIN_STRUCT, SF_KEEP, 0);
        } else {
            add(winner, target, WIN_STRUCT, SF_ANY, 0);
            add(winner, target, WIN_UNIT, 0, 39);
        }
    }
}

void World::CheckVictory(int32 x, int32 y) {
    if (rec_.winner) return;
    int32 units[SIDES][UNIT_TYPES + 1] = {};
    int32 structures[SIDES][SF_ANY + 1] = {};
    MapSpace* camp[SIDES] = {};
    for (int32 side = 0; side < SIDES; ++side) {
        ForEachUnit(units_, side, [&](Unit* u) {
            if (u->primaryAction == UA_DISBAND || u->primaryAction == UA_DIE) return;
            if (u->type < UNIT_TYPES) ++units[side][u->type];
            ++units[side][UNIT_TYPES];
        });
        ForEachSpace(map_, side, [&](MapSpace* s) {
            if (!CountedStructure(s->function)) return;
            ++structures[side][s->function];
            ++structures[side][SF_ANY];
            if (s->function == SF_CAMP && (side == 2 || side == 4)) camp[side] = s;
        });
    }
    bool candidate[SIDES] = {};
    for (const WinCondition& w : rec_.wins)
        if (w.winner >= 0 && w.winner < SIDES) candidate[w.winner] = true;
    if (rec_.deliveredItems == 3 && rec_.playerSide >= 0 && rec_.playerSide < SIDES) candidate[rec_.playerSide] = true;

    for (WinCondition& w : rec_.wins) {
        if (!w.kind || w.winner < 0 || w.winner >= SIDES || !candidate[w.winner]) continue;
        const int32 t = w.target;
        const bool sideOk = t >= 0 && t < SIDES;
        bool holds = false;
        switch (w.kind) {
            case WIN_TERRAIN: {
                int32 n = 0;
                ForEachUnit(units_, t, [&](Unit* u) {
                    n += map_.GetTerrainType(u->TileX(), u->TileY()) == w.terrainKind ? 1 : 0;
                });
                holds = sideOk && n == w.count;
                break;
            }
            case WIN_UNIT:
                holds = sideOk && w.unitType <= UNIT_TYPES && units[t][w.unitType] == w.count;
                break;
            case WIN_STRUCT:
                holds = sideOk && w.function <= SF_ANY && structures[t][w.function] == w.count;
                break;
            case WIN_ITEM: {
                if (t != 2 && t != 4) break;
                int32 n = 0;
                if (MapSpace* c = camp[t])
                    for (uint32 i = 0; i < c->CellCount(); ++i) {
                        const VRHItem* item = items_.GetItem(c->Cell(i).x, c->Cell(i).y);
                        n += item && (w.itemType == AnyItem || item->ItemType() == w.itemType) ? 1 : 0;
                    }
                holds = n == w.count;
                break;
            }
            default: break;
        }
        if (holds) {
            w.met = 1;
            if (w.anim) view_.NewAni(RES_ANIM, w.anim, 1, 3000, true, false, 4, w.animX, w.animY, true, 9, 18);
        } else {
            w.met = 0;
            candidate[w.winner] = false;
        }
    }
    const AppState* app = CurrentAppState();
    if (app && !app->winChecksOn) return;
    if (!candidate[4] && !candidate[2]) return;
    view_.SetOrigin(x - 7, y - 5, false);
    view_.SelectTile(x, y, false);
    if (WorldMap* m = MiniMap()) m->SetCursorFromView(view_.OriginX(), view_.OriginY());
    rec_.computerSidesRun = 0;
    rec_.endTimer = Battle().Now() + kEndDelay;
    rec_.winner = candidate[4] ? 4 : 2;
    ClosePanelMenus();
    DrawStatusBox();
}

void World::EndScenario(int32 winner) {
    EnableRubberBand(false, false);
    if (winner == 0) {
        VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
        return;
    }
    AppState* s = CurrentAppState();
    if (winner == 1) {
        if (s && s->noIntro) {
            VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
        } else {
            gGlobals.cinematicNumber = 15;
            VRH_RoomMgr::NewRoom(ROOM_CINE);
        }
        return;
    }
    for (int32 side = 0; side < SIDES; ++side) {
        int32 held = 0;
        ForEachSpace(map_, side, [&](MapSpace* sp) {
            const int32 f = sp->function;
            held += (f >= SF_ARBOR_LODGE && f <= SF_TEMPLE) || f == SF_HOME || f == SF_KEEP ? 1 : 0;
        });
        rec_.buildingsHeld[side] = held;
    }
    if (s) {
        for (int32 k = 0; k < SIDES; ++k) {
            s->unitsFielded[k] = rec_.unitsGained[k];
            s->unitsLost[k] = rec_.unitsLost[k];
            int32 killed = 0, razed = 0;
            for (int32 v = 0; v < SIDES; ++v) {
                killed += rec_.kills[v][k];
                razed += rec_.structuresDestroyed[v][k];
            }
            s->unitsKilled[k] = killed;
            s->structuresRazed[k] = razed;
            s->buildingsHeld[k] = rec_.buildingsHeld[k];
        }
        int32 foundations = 0;
        ForEachSpace(map_, 1, [&](MapSpace* sp) { foundations += sp->IsFoundation() ? 1 : 0; });
        s->freeFoundations = foundations;
    }
    const bool won = winner == rec_.playerSide;
    LaunchSound(won ? 7218 : 7236, view_.OriginX() + 7, view_.OriginY() + 5, false, 100);
    if (gGlobals.gameMode == GM_TUTORIAL) {
        TriggerTutorial(7, true);
        return;
    }
    (new VictoryDefeat)->Setup(rec_.palette, won);
}

// ---------------------------------------------------------------------------
// The item check

void World::ItemCheck() {
    if (!ARandom(2)) return;
    const int count = items_.Items().Count();
    if (count <= 0) return;
    VRHItem* item = items_.PlacedItem(ARandom(count) + 1);
    if (!item) return;
    const int32 x = item->TileX(), y = item->TileY();
    // An item off the map (carried, or on its way somewhere) is left alone.
    if (!OnMap(x, y) || items_.GetItem(x, y) == item) return;
    const int32 type = item->ItemType();
    items_.Discard(item);
    items_.PlaceItem(x, y, type, 10, false);
}
