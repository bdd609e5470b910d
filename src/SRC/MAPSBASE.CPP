// Map spaces; see MAPSBASE.HPP.
#include "MAPSBASE.HPP"

#include <algorithm>
#include <cstring>
#include <vector>

#include "AI.HPP"
#include "ITEMS.HPP"
#include "MAPS.HPP"
#include "MONO.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"
#include "os_linux.hpp"

VRH_SAVABLE_CLASS(MapSpace);

const char kSpaceFunctionNames[SPACE_FUNCTION_NAMES][SPACE_NAME_BYTES] = {
    "MISC",       "ARBOR LODGE", "BARRACKS",   "CRYPT",      "RUNESTONE", "TEMPLE",     "FLAME SPOUT", "MINESHAFT",
    "PORTAL",     "WHIRLPOOL",   "HOME",       "ARBL FOUND", "BARR FOUND", "CRYP FOUND", "RUNE FOUND", "TEMP FOUND",
    "KEEP",       "AQUEDUCT",    "GATE",       "CAMP",       "CAULDRON",  "TRIPSW",     "PRESSUREPL",  "IMM GATE",
    "RANDOMIZER", "GEN FOUND",   "BANISH STONE", "PRISONER PIT", "ANY",
};

int32 HitPointsPerCell(int32 code) {
    switch (code) {
        case SF_MISC: return 40;
        case SF_ARBOR_LODGE: return 60;
        case SF_BARRACKS: return 90;
        case SF_CRYPT: return 75;
        case SF_RUNESTONE: return 75;
        case SF_TEMPLE: return 60;
        case SF_HOME: return 40;
        case SF_KEEP: return 111;
        default: return 0;
    }
}

namespace {

void Debug(const char* format, int a, int b = 0) {
    if (gMono) gMono->Out(format, a, b);
}

Map* TheMap() { return Battle().GetMap(); }

Unit* UnitAt(int32 x, int32 y) {
    UnitLib* lib = Battle().GetUnitLib();
    return lib ? lib->GetUnitAt(x, y) : nullptr;
}

// The unit a defender slot names, or null when it no longer exists.
Unit* DefenderUnit(int32 serial) {
    int32 kind = 0;
    TMovable* o = serial ? Battle().DerefSerial(serial, &kind) : nullptr;
    return o && kind == SERIAL_UNIT ? static_cast<Unit*>(o) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and records

MapSpaceBase::MapSpaceBase(int32 code)
    : function(code),
      x(0),
      y(0),
      hotSpot(0),
      swapTarget(0),
      baseReserved(0),
      item(0),
      randomItem(0),
      specialLocation(0),
      x2(0),
      y2(0),
      destX(0),
      destY(0),
      owner(1),
      maxHitPoints(0),
      hitPoints(0),
      baseReserved2{} {}

MapSpace::MapSpace(int32 code)
    : MapSpaceBase(code),
      reserved_(0),
      defenders_{},
      lastAttacker_(0),
      damageTick_(0),
      occupied_(0),
      selected_(0),
      cellCount_(0),
      serial_(0),
      savedTiles_{},
      buildingKind_(0),
      animation_(0) {
    for (SpaceCell& c : cells_) c = SpaceCell{-1, -1};
}

MapSpace::~MapSpace() = default;

void MapSpace::WriteRecord(ByteWriter& w) const {
    w.i32(reserved_);
    for (int32 d : defenders_) w.i32(d);
    w.i32(lastAttacker_);
    w.u32(damageTick_);
    w.u8(occupied_);
    w.u8(selected_);
    w.zeros(2);
    w.u32(cellCount_);
    w.i32(serial_);
    for (const SpaceCell& c : cells_) {
        w.i8(c.x);
        w.i8(c.y);
    }
    w.zeros(2);
    for (int32 t : savedTiles_) w.i32(t);
    w.u8(buildingKind_);
    w.zeros(3);
    w.i32(animation_);
}

bool MapSpace::ReadRecord(ByteReader& r) {
    int32 reserved = r.i32();
    int32 defenders[SPACE_DEFENDERS];
    for (int32& d : defenders) d = r.i32();
    const int32 lastAttacker = r.i32();
    const uint32 damageTick = r.u32();
    const uint8 occupied = r.u8();
    const uint8 selected = r.u8();
    r.skip(2);
    const uint32 cellCount = r.u32();
    const int32 serial = r.i32();
    SpaceCell cells[SPACE_CELLS_MAX];
    for (SpaceCell& c : cells) {
        c.x = r.i8();
        c.y = r.i8();
    }
    r.skip(2);
    int32 saved[SPACE_CELLS_MAX];
    for (int32& t : saved) t = r.i32();
    const uint8 kind = r.u8();
    r.skip(3);
    const grip animation = r.i32();
    if (!r.ok() || cellCount > uint32(SPACE_CELLS_MAX) || animation < 0 || animation >= GRIPS_MAX) return false;
    for (uint32 i = 0; i < cellCount; ++i)
        if (!OnMap(cells[i].x, cells[i].y)) return false;
    reserved_ = reserved;
    std::memcpy(defenders_, defenders, sizeof defenders_);
    lastAttacker_ = lastAttacker;
    damageTick_ = damageTick;
    occupied_ = occupied;
    selected_ = selected;
    cellCount_ = cellCount;
    serial_ = serial;
    std::memcpy(cells_, cells, sizeof cells_);
    std::memcpy(savedTiles_, saved, sizeof savedTiles_);
    buildingKind_ = kind;
    animation_ = animation;
    return true;
}

int MapSpace::Archive(uint16 mode, FILE* file) {
    ArchiveRecord(
        mode, file, MAP_SPACE_RECORD_BYTES, [&](ByteWriter& w) { WriteRecord(w); },
        [&](ByteReader& r) { ReadRecord(r); });
    return 1;
}

bool MapSpace::RestoreCheck(RestoreAudit& audit) {
    if (!TMovable::RestoreCheck(audit)) return false;
    if (cellCount_ > uint32(SPACE_CELLS_MAX)) return audit.Fail("MapSpace: %u cells", unsigned(cellCount_));
    for (uint32 i = 0; i < cellCount_; ++i)
        if (!OnMap(cells_[i].x, cells_[i].y)) return audit.Fail("MapSpace: cell %u off the map", unsigned(i));
    if (owner < 0 || owner > 4) return audit.Fail("MapSpace: owner %d", int(owner));
    return true;
}

// ---------------------------------------------------------------------------
// Queries

int32 MapSpace::GetUnitChoice(int32 slot, int32 code) const {
    // -1: the type in the next column when the scenario allows it for the
    // owner, else the fallback after that.
    struct Offer {
        int32 code;
        int32 slots[4];
    };
    static constexpr Offer kOffers[] = {
        {1, {5, 22, 14, 18}}, {2, {27, 22, 20, -1}}, {3, {32, -1, 9, 30}},
        {4, {28, 10, 12, 31}}, {5, {4, 7, 20, -1}},  {8, {1, 0, 0, 0}},
    };
    struct Conditional {
        int32 code, slot, type, otherwise;
    };
    static constexpr Conditional kConditional[] = {{2, 3, 11, 0}, {3, 1, 16, 8}, {5, 3, 6, 0}};
    if (slot < 0 || slot > 3) return 0;
    if (code == 0) code = function;
    for (const Offer& o : kOffers) {
        if (o.code != code) continue;
        if (o.slots[slot] >= 0) return o.slots[slot];
        for (const Conditional& c : kConditional) {
            if (c.code != code || c.slot != slot) continue;
            Map* map = TheMap();
            return map && map->IsUnitTypeAllowed(c.type, owner) ? c.type : c.otherwise;
        }
    }
    return 0;
}

bool MapSpace::IsEnclosed() {
    Map* map = TheMap();
    for (uint32 i = 0; i < cellCount_; ++i) {
        int32 rx = 0, ry = 0;
        for (bool more = Map::NextRingCell(cells_[i].x, cells_[i].y, 1, &rx, &ry, true); more;
             more = Map::NextRingCell(cells_[i].x, cells_[i].y, 1, &rx, &ry, false)) {
            if (!OnMap(rx, ry)) continue;
            MapSpace* s = map ? map->GetSpace(rx, ry) : nullptr;
            if (s && s->hitPoints > 0) continue;
            if (UnitAt(rx, ry)) continue;
            if (map && map->GetTerrainValue(rx, ry, TK_MOVE) < -5) continue;
            return false;
        }
    }
    return true;
}

int32 MapSpace::CountDefenders() {
    int32 n = 0;
    for (int32 serial : defenders_)
        if (Unit* u = DefenderUnit(serial); u && u->currentAction == UA_GUARD && !u->uncontrollable) ++n;
    return n;
}

Unit* MapSpace::FindDefender() {
    for (int32 serial : defenders_)
        if (Unit* u = DefenderUnit(serial); u && u->currentAction == UA_GUARD && !u->uncontrollable) return u;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Cells and defenders

bool MapSpace::AddCell(int32 cx, int32 cy) {
    if (!OnMap(cx, cy) || cellCount_ >= uint32(SPACE_CELLS_MAX)) return false;
    uint32 at = 0;
    while (at < cellCount_ && (cells_[at].y < cy || (cells_[at].y == cy && cells_[at].x <= cx))) ++at;
    for (uint32 i = cellCount_; i > at; --i) {
        cells_[i] = cells_[i - 1];
        savedTiles_[i] = savedTiles_[i - 1];
    }
    cells_[at] = SpaceCell{int8(cx), int8(cy)};
    savedTiles_[at] = 0;
    ++cellCount_;
    return true;
}

void MapSpace::RemoveCell(int32 cx, int32 cy) {
    for (uint32 i = 0; i < cellCount_; ++i) {
        if (cells_[i].x != cx || cells_[i].y != cy) continue;
        for (uint32 k = i; k + 1 < cellCount_; ++k) {
            cells_[k] = cells_[k + 1];
            savedTiles_[k] = savedTiles_[k + 1];
        }
        --cellCount_;
        cells_[cellCount_] = SpaceCell{-1, -1};
        savedTiles_[cellCount_] = 0;
        return;
    }
}

void MapSpace::AddDefender(Unit* unit) {
    if (!unit || unit->type == 7) return;
    for (int32 d : defenders_)
        if (d == unit->serialNum) return;
    for (int i = SPACE_DEFENDERS - 1; i >= 0; --i) {
        if (defenders_[i] == 0) {
            defenders_[i] = unit->serialNum;
            return;
        }
    }
    Debug("Bldg(s%d): Cant find open defender slot for unit s%d\n", serial_, unit->serialNum);
}

void MapSpace::RemoveDefender(Unit* unit) {
    if (!unit) return;
    for (int32& d : defenders_) {
        if (d == unit->serialNum) {
            d = 0;
            return;
        }
    }
    Debug("Bldg(s%d): Cant find defender's slot for unit s%d\n", serial_, unit->serialNum);
}

void MapSpace::ClearDefenders() { std::fill(std::begin(defenders_), std::end(defenders_), 0); }

// ---------------------------------------------------------------------------
// Foundations and buildings

int32 MapSpace::CheckOccupied() {
    if (!IsFoundation()) return 0;
    bool all2 = true, all4 = true, anySelected = false;
    for (uint32 i = 0; i < cellCount_; ++i) {
        Unit* u = UnitAt(cells_[i].x, cells_[i].y);
        if (u && u->Selected()) anySelected = true;
        const bool builder = u && (u->currentAction == UA_BUILD ||
                                   (u->currentAction == UA_GUARD && u->posture == 2 && u->hitPoints > 0));
        if (!builder || u->side != 2) all2 = false;
        if (!builder || u->side != 4) all4 = false;
    }
    const uint8 now = (all2 || all4) ? 1 : 0;
    if (now != occupied_) {
        occupied_ = now;
        if (anySelected) Battle().DrawStatusBox();
    }
    return occupied_;
}

int32 MapSpace::BuildOnFoundation(int32 kind) {
    if (gMono) gMono->Out("randGenCalls == %d\n", int(gGlobals.randGenCalls));
    Unit* builder = UnitAt(x, y);
    if (!occupied_ || !builder) return 0;
    WorldServices& w = Battle();
    if (!w.SpendMana(builder->side, 0, w.SelectedTileX(), w.SelectedTileY())) return 0;
    if (kind == 0) kind = ARandom(5) + 1;
    buildingKind_ = uint8(kind);
    ClearDefenders();
    for (uint32 i = 0; i < cellCount_; ++i)
        if (Unit* u = UnitAt(cells_[i].x, cells_[i].y)) u->SetPrimaryAction(UA_BUILD, -1, -1);
    return 1;
}

void MapSpace::Bounds(int32* x1, int32* y1, int32* x2, int32* y2) const {
    *x1 = MAP_W;
    *y1 = MAP_H;
    *x2 = -1;
    *y2 = -1;
    for (uint32 i = 0; i < cellCount_; ++i) {
        *x1 = std::min<int32>(*x1, cells_[i].x);
        *y1 = std::min<int32>(*y1, cells_[i].y);
        *x2 = std::max<int32>(*x2, cells_[i].x);
        *y2 = std::max<int32>(*y2, cells_[i].y);
    }
    *x1 = std::max<int32>(*x1 - 1, 0);
    *y1 = std::max<int32>(*y1 - 1, 0);
    *x2 = std::min<int32>(*x2 + 1, MAP_W - 1);
    *y2 = std::min<int32>(*y2 + 1, MAP_H - 1);
}

void MapSpace::UpdateOwnersTransformAbilities() {
    int32 x1, y1, x2, y2;
    Bounds(&x1, &y1, &x2, &y2);
    for (int32 cy = y1; cy <= y2; ++cy)
        for (int32 cx = x1; cx <= x2; ++cx)
            if (Unit* u = UnitAt(cx, cy); u && u->side == owner && u->primaryAction != UA_BUILD)
                u->UpdateTransformAbility();
}

void MapSpace::FoundationToBldg(int32 side) {
    if (!occupied_) return;
    Map* map = TheMap();
    if (!map || cellCount_ == 0) return;
    const int32 tile = map->GetTile(cells_[0].x, cells_[0].y);
    const int32 j = map->FindSwapSeries(tile);
    const int32 kind = buildingKind_;
    const int32 first = j >= 0 && kind >= 1 && kind <= 5 ? map->SwapSeries(j)[kind] : 0;
    if (j < 0 || first <= 0) {
        // A map without the series of its foundation must not end the
        // battle: the foundation stays as it is.
        OsLog("FoundationToBldg() - couldnt find swap series for tile %d (building kind %d); space s%d left as it is",
              int(tile), int(kind), int(serial_));
        return;
    }
    WorldServices& w = Battle();
    if (kind == 3 && gGlobals.gameMode == GM_TUTORIAL && side == w.PlayerSide()) w.TriggerTutorial(5, true);

    if (owner >= 0 && owner <= 4) map->SideList(owner).Remove(uint32(OwnGrip()));
    owner = side;
    map->AddToSideList(side, this);

    std::vector<int32> items;
    ItemMgr* itemMgr = w.GetItemMgr();
    for (uint32 k = 0; k < cellCount_; ++k) {
        const int32 cx = cells_[k].x, cy = cells_[k].y;
        map->SetTile(first + int32(k), cx, cy);
        if (itemMgr && itemMgr->GetItem(cx, cy)) items.push_back(itemMgr->TakeItem(cx, cy));
        if (!w.IsCellFogged(cx, cy)) w.RedrawCell(cx, cy);
    }
    function = kind;
    maxHitPoints = hitPoints = int32(cellCount_) * HitPointsPerCell(kind);
    CheckOccupied();
    w.LaunchSound(7202, x, y, false, 100);
    UpdateOwnersTransformAbilities();
    if (IsProducer()) w.AddExperience(owner, 250);
    for (int32 type : items) {
        const SpaceCell c = cells_[ARandom(int32(cellCount_))];
        if (!itemMgr->PlaceItem(c.x, c.y, type, 10, true)) w.ShowMessage(x, y, 1130, type, 1100, 124, 0, 0);
    }
}

// ---------------------------------------------------------------------------
// Damage, destruction, repair

int32 MapSpace::TakeDamage(VRH_Ani* attacker, int32, int32, int32, int32 amount, int32 atX, int32 atY) {
    WorldServices& w = Battle();
    Unit* unit = attacker && attacker->Kind() == ANI_UNIT ? dynamic_cast<Unit*>(attacker) : nullptr;
    Unit* waker = nullptr;
    if (unit && !(owner == 1 && function != SF_HOME)) {
        lastAttacker_ = unit->serialNum;
        if (unit->side != owner)
            if (UnitLib* lib = w.GetUnitLib()) lib->SetSideRelation(owner, unit->side, 1);
        if (w.SideController(owner) == SIDE_LOCAL) {
            const uint32 now = w.Now();
            const uint32 last = w.StructureHitTick();
            if (last == 0 || (now >= 600 && now - last > 600)) w.ShowMessage(x, y, 1100, 140, 0, 0, 0, 0);
            w.SetStructureHitTick(now);
        }
        waker = unit;
    }
    damageTick_ = w.Now();
    if (hitPoints == 0 || maxHitPoints == 0) return hitPoints;

    hitPoints = std::max(hitPoints - amount, 0);
    if (hitPoints == 0) {
        Destroy(unit);
    } else if (unit) {
        if (AI* ai = w.GetAI()) ai->StructureAttacked(this, waker);
        if (selected_) w.UpdateHitPointBar(hitPoints, maxHitPoints, owner);
    }

    w.NewAni(1, 392, 1, 2000, true, false, 4, atX, atY, false, 9, 18);
    if (waker && waker->IsHostileToStructure(this)) {
        for (int32& slot : defenders_) {
            if (!slot) continue;
            Unit* d = DefenderUnit(slot);
            if (!d) {
                slot = 0;
                continue;
            }
            // The guard flag is the guard cycle's own: the defender stands
            // at its post (targetWasInRange).
            if (d->currentAction == UA_GUARD && d->targetWasInRange && d->FindStructureNear(0, 0) == this) {
                d->AlertTo(waker);
                break;
            }
        }
    }
    return hitPoints;
}

void MapSpace::Destroy(Unit* attacker) {
    WorldServices& w = Battle();
    Map* map = TheMap();
    hitPoints = 0;

    if (attacker && attacker->side != owner) {
        w.CountStructureDestroyed(owner, attacker->side);
        int32 experience = 50;
        if (function >= 1 && function <= 5) experience = 150;
        else if (function == SF_KEEP || function == SF_AQUEDUCT || function == SF_GATE || function == SF_IMM_GATE)
            experience = 250;
        else if (function == SF_BANISH_STONE)
            experience = 100;
        w.AddExperience(attacker->side, experience);
    } else {
        w.CountStructureDestroyed(owner, 0);
    }

    int32 name = map ? map->GetTerrainType(x, y) : 0;
    if (IsWallKind(name)) name = 60;
    const int32 local = w.PlayerSide();
    UnitLib* lib = w.GetUnitLib();
    if (owner == local)
        w.ShowMessage(x, y, 1100, 120, 1140, name, 1100, 123);
    else if (lib && lib->GetSideRelation(local, owner))
        w.ShowMessage(x, y, 1100, 121, 1140, name, 1100, 123);

    bool loud = false;
    for (uint32 k = 0; k < cellCount_; ++k) {
        const int32 cx = cells_[k].x, cy = cells_[k].y;
        const grip rubble = w.NewAni(1, 302, 1, 2001, true, false, 3, cx, cy, false, 9, 18);
        w.DelayFirstCel(rubble, uint32(ARandom(4)));
        const int32 kind = map ? map->GetTerrainType(cx, cy) : 0;
        if (kind == 39 || kind == 43) loud = true;
        w.ChangeTerrain(cx, cy, IsWallKind(kind) ? savedTiles_[k] : -1);
        w.PutOutFire(cx, cy);
        if (Unit* u = UnitAt(cx, cy); u && u->moveClass == 0) u->SetTilePos(cx, cy, 9, 18);
    }
    if (cellCount_ > 0) w.LaunchSound(loud ? 7310 : 7210, cells_[0].x, cells_[0].y, false, 100);

    const int32 r = ARandom(int32(cellCount_));
    ItemMgr* items = w.GetItemMgr();
    if (cellCount_ > 0 && items) {
        const SpaceCell c = cells_[r];
        if (item > 0)
            items->PlaceItem(c.x, c.y, item, 1, false);
        else if (item == 0 && randomItem && ARandom(4) != 0)
            items->PlaceItem(c.x, c.y, items->RandomItemType(), 1, false);
        else if (item < 0)
            OsLog("MapSpace::Destroy() - space s%d holds item type %d; nothing placed", int(serial_), int(item));
    }

    ReleaseCreatures(attacker);

    maxHitPoints = 0;
    if ((function >= 1 && function <= 5) || function == SF_RANDOMIZER) {
        function = SF_GEN_FOUND;
        CheckOccupied();
        UpdateOwnersTransformAbilities();
    } else if (function == SF_BANISH_STONE) {
        function = SF_PRISONER_PIT;
    } else if (map) {
        for (uint32 k = hotSpot ? 1 : 0; k < cellCount_; ++k)
            if (map->GetSpace(cells_[k].x, cells_[k].y) == this) map->SetSpaceNumber(cells_[k].x, cells_[k].y, 0);
        if (!hotSpot) {
            w.FreeSerialNum(serial_);
            serial_ = 0;
        }
    }

    if (function == SF_IMM_GATE) ReleaseGateCreatures(attacker);

    if (map) {
        if (owner >= 0 && owner <= 4) map->SideList(owner).Remove(uint32(OwnGrip()));
        if (hotSpot || function == SF_GEN_FOUND || function == SF_PRISONER_PIT) {
            owner = 1;
            map->AddToSideList(1, this);
        }
    }

    w.CheckVictory(x, y);
    if (selected_) w.ReselectTile();
    ClearDefenders();
    if (animation_) {
        w.DeleteAni(animation_);
        w.ForgetScenarioAnimation(animation_);
        animation_ = 0;
    }
}

void MapSpace::ReleaseCreatures(Unit* attacker) {
    WorldServices& w = Battle();
    UnitLib* lib = w.GetUnitLib();
    const int32 cells = int32(cellCount_);
    const int32 count = w.SideController(owner) == SIDE_COMPUTER ? 2 : ARandom(std::min(cells / 2, 1) + 1);
    int32 type = 0;
    switch (function) {
        case 1: type = 5; break;
        case 2: type = 27; break;
        case 3: type = 8; break;
        case 4: type = 28; break;
        case 5: type = 4; break;
        case SF_HOME:
            if (ARandom(4) == 0) {
                const int32 n = TheMap() ? TheMap()->ScenarioNumber() : 0;
                if (n == 9390 || n == 9395) type = 11;
                else if (lib && lib->SideCount(1) <= 8) type = 21;
            }
            break;
        default: return;
    }
    if (!type || !lib) return;
    for (int32 i = 0; i < count; ++i) {
        const grip g = lib->NewUnitOfType(type);
        if (!g) return;
        Unit* u = AObject<Unit>(g);
        u->SetSide(owner);
        u->SetFacingIfValid(0);
        w.AddAni(g);
        const int32 start = ARandom(cells);
        bool placed = false;
        for (int32 k = 0; k < cells && !placed; ++k) {
            const SpaceCell c = cells_[(start + k) % cells];
            if (u->CanEnterTile(c.x, c.y, true)) {
                u->SetTilePos(c.x, c.y, 9, 18);
                placed = true;
            }
        }
        if (!placed) {
            u->SetPrimaryAction(UA_DIE, -1, -1);
            continue;
        }
        if ((type == 21 || type == 11) && u->side == 1) {
            u->FindALeader();
            if (!u->leaderFlag) continue;
        }
        if (attacker && attacker->side != owner)
            u->SetPrimaryAction(UA_ATTACK, attacker->TileX(), attacker->TileY());
        else
            u->SetPrimaryAction(UA_GUARD, -1, -1);
    }
}

void MapSpace::ReleaseGateCreatures(Unit* attacker) {
    WorldServices& w = Battle();
    Map* map = TheMap();
    UnitLib* lib = w.GetUnitLib();
    MapSpace* cluster = map ? map->GetSpace(destX, destY) : nullptr;
    if (!cluster || !lib) return;
    for (uint32 k = 0; k < cluster->CellCount(); ++k) {
        const SpaceCell c = cluster->Cell(k);
        const int32 kind = map->GetTerrainType(c.x, c.y);
        const int32 type = kind == 76 ? 20 : kind == 77 ? 27 : kind == 58 ? 15 : 12;
        const grip g = lib->NewUnitOfType(type);
        if (!g) return;
        Unit* u = AObject<Unit>(g);
        u->SetSide(owner);
        u->RunAnimation(2, 0, 0, 0, 1, 1);
        w.AddAni(g);
        w.ChangeTerrain(c.x, c.y, -1);
        u->SetTilePos(c.x, c.y, 9, 18);
        if (attacker)
            u->SetPrimaryAction(UA_ATTACK, attacker->TileX(), attacker->TileY());
        else
            u->SetPrimaryAction(UA_GUARD, -1, -1);
        w.NewAni(1, 358, 1, 2001, true, false, 4, c.x, c.y, false, 9, 18);
    }
}

int32 MapSpace::Repair(grip healer, int32, int32 amount) {
    if (maxHitPoints == 0) return -1;
    WorldServices& w = Battle();
    hitPoints = std::min(hitPoints + amount, maxHitPoints);
    if (selected_) w.UpdateHitPointBar(hitPoints, maxHitPoints, owner);
    if (Map* map = TheMap())
        for (int32 cy = 0; cy < MAP_H; ++cy)
            for (int32 cx = 0; cx < MAP_W; ++cx)
                if (map->GetSpace(cx, cy) == this) w.NewAni(1, 360, 1, 2000, true, false, 4, cx, cy, false, 9, 18);
    w.LaunchSound(7200, x, y, false, 100);
    if (gGlobals.gameMode == GM_TUTORIAL && owner == 1 && function == SF_HOME && hitPoints == maxHitPoints) {
        Unit* h = healer ? AFindObject<Unit>(healer) : nullptr;
        if (h && h->side == w.PlayerSide()) w.TriggerTutorial(4, true);
    }
    return hitPoints;
}

// ---------------------------------------------------------------------------
// Trip switches and pressure plates

void MapSpace::SwapDestination() {
    Map* map = TheMap();
    MapSpace* cluster = map ? map->GetSpace(destX, destY) : nullptr;
    if (!cluster) return;
    WorldServices& w = Battle();
    for (uint32 k = 0; k < cluster->CellCount(); ++k) {
        const SpaceCell c = cluster->Cell(k);
        w.ChangeTerrain(c.x, c.y, -1);
        if (Unit* u = UnitAt(c.x, c.y)) u->SetTilePos(c.x, c.y, u->PixelX(), u->PixelY());
    }
}

void MapSpace::SwapCluster(bool trigger) {
    if (function != SF_TRIPSW && function != SF_PRESSUREPL) return;
    WorldServices& w = Battle();
    if (trigger) w.LaunchSound(function == SF_TRIPSW ? 7276 : 7278, x, y, false, 100);
    SwapDestination();
    Map* map = TheMap();
    if (!trigger || !swapTarget || !map || cellCount_ == 0) return;
    if (gMono) gMono->Out("Swap cluster to %d\n", int(swapTarget));
    MapSpace* target = map->SpaceAt(swapTarget);
    if (!target || target == this) return;
    target->function = function;
    target->x = cells_[0].x;
    target->y = cells_[0].y;
    while (target->CellCount() > 0) target->RemoveCell(target->Cell(0).x, target->Cell(0).y);
    for (uint32 k = 0; k < cellCount_; ++k) {
        target->AddCell(cells_[k].x, cells_[k].y);
        map->SetSpaceNumber(cells_[k].x, cells_[k].y, swapTarget);
    }
    target->SwapDestination();
}
