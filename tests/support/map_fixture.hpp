// The battle's parts without the battle room, for tests that need no window:
// the serial numbers, unit library, terrain map, items and computer opponent
// held by one savable object in a grip (as the room holds them), and
// services that answer for the room and write down what the parts asked of
// it. The resource manager reads the builder's sample data.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AI.HPP"
#include "ITEMS.HPP"
#include "MAPS.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "WORLD.HPP"
#include "file_fixture.hpp"
#include "res_fixture.hpp"

namespace vrhtest {

// What the battle room owns of the battle's parts, in one grip.
class BattlePartsHost : public Object {
public:
    BattlePartsHost();
    explicit BattlePartsHost(ReviveTag t) : Object(t), units(t), map(t), items(t), ai(t) {}
    bool RestoreCheck(RestoreAudit& audit) override;

    Serials serials;
    UnitLib units;
    Map map;
    ItemMgr items;
    AI ai;
};

// The room's side of the services: state a test sets and reads, and a log
// of the requests, one line each ("message 1100 140 | 0 0 | 0 0 at 5 6").
class RecordingServices : public WorldServices {
public:
    grip host = 0;
    uint32 now = 1;
    int32 playerSide = 2;
    int32 controllers[5] = {-3, -3, -1, -3, -2};
    int32 mana[5] = {0, 0, 40, 0, 40};
    int32 experience[5] = {};
    int32 destroyed[5][5] = {};
    int32 delivered = 0;
    uint32 structureHit = 0;
    int32 selectedX = -1, selectedY = -1;
    grip colourTables[5] = {};
    std::vector<std::string> log;

    BattlePartsHost* Host() const;
    Serials* GetSerials() override;
    UnitLib* GetUnitLib() override;
    Map* GetMap() override;
    ItemMgr* GetItemMgr() override;
    AI* GetAI() override;
    uint32 Now() override { return now; }
    int32 PlayerSide() override { return playerSide; }
    int32 SideController(int32 side) override { return side >= 0 && side < 5 ? controllers[side] : -3; }
    grip SideColourTable(int32 side) override { return side >= 0 && side < 5 ? colourTables[side] : 0; }
    bool SpendMana(int32 side, int32 amount, int32 x, int32 y) override;
    void AddExperience(int32 side, int32 amount) override;
    void ShowMessage(int32 x, int32 y, int32 t1, int32 e1, int32 t2, int32 e2, int32 t3, int32 e3) override;
    void LaunchSound(int32 sound, int32 x, int32 y, bool loop, int32 volume) override;
    void CheckVictory(int32 x, int32 y) override;
    void DrawStatusBox() override { Note("status box"); }
    void RefreshStatBars(Unit*) override { Note("stat bars"); }
    void UpdateHitPointBar(int32 hp, int32 max, int32 side) override;
    void TriggerTutorial(int32 event, bool enabled) override;
    void CountStructureDestroyed(int32 owner, int32 by) override { ++destroyed[owner][by]; }
    void CountDeliveredItem() override { ++delivered; }
    uint32 StructureHitTick() override { return structureHit; }
    void SetStructureHitTick(uint32 t) override { structureHit = t; }
    int32 deaths[5] = {};
    int32 kills[5][5] = {};
    uint32 unitHit = 0;
    int32 statusSubject = 0;
    void CountDeath(int32 side) override {
        if (side >= 0 && side < 5) ++deaths[side];
    }
    void CountKill(int32 victim, int32 killer) override {
        if (victim >= 0 && victim < 5 && killer >= 0 && killer < 5) ++kills[victim][killer];
    }
    int32 GetManaLevel(int32 side) override { return side >= 0 && side < 5 ? mana[side] : 0; }
    int32 AdjustManaLevel(int32 side, int32 delta) override;
    uint32 UnitHitTick() override { return unitHit; }
    void SetUnitHitTick(uint32 t) override { unitHit = t; }
    int32 StatusSubject() override { return statusSubject; }
    // Written down ("terrain effect 1 at 3 4"); no effect is made.
    TerrainUnit* NewTerrainUnit(int32 type, int32 x, int32 y) override;
    // The grid part of a terrain change: the tile, or its successor for -1
    // (none when the successor is 0 or -1).
    void ChangeTerrain(int32 x, int32 y, int32 tile) override;
    grip NewAni(uint8 type, int32 res, int32 cel, int32 layer, bool forward, bool loop, int32 rate, int32 x,
                int32 y, bool keep, int32 px, int32 py) override;
    void AddAni(grip g) override;
    void RemoveAni(grip g) override;
    int32 SelectedTileX() override { return selectedX; }
    int32 SelectedTileY() override { return selectedY; }

    void Note(const std::string& line) { log.push_back(line); }
    // The lines of the log that begin with prefix.
    std::vector<std::string> Lines(const std::string& prefix) const;
};

// The fixture: the data directory, a resource manager, the host in a grip
// and the services installed.
class BattleParts {
public:
    BattleParts();
    ~BattleParts();
    BattleParts(const BattleParts&) = delete;
    BattleParts& operator=(const BattleParts&) = delete;

    // The battle's set-up of its map: the serial table cleared, the terrain
    // set of the scenario's group loaded, the map loaded and its spaces set
    // up. False when the map would not load.
    bool Load(int32 scenario);
    // A unit of the type and side standing on the tile.
    Unit* PutUnit(int32 type, int32 side, int32 x, int32 y);

    BattlePartsHost* host() const { return AObject<BattlePartsHost>(hostGrip_); }
    Map& map() const { return host()->map; }
    UnitLib& units() const { return host()->units; }
    ItemMgr& items() const { return host()->items; }
    Serials& serials() const { return host()->serials; }
    grip hostGrip() const { return hostGrip_; }
    RecordingServices svc;

private:
    CwdGuard cwd_;
    ResMgrHolder res_;
    grip hostGrip_ = 0;
    grip terrain_ = 0;
    WorldServices* previous_ = nullptr;
};

// Tests of the units that need no window: the parts of scenario 9110 with
// its unit types loaded.
class UnitPartsTest : public testing::Test {
protected:
    void SetUp() override;
    UnitLib& units() { return parts.units(); }
    // A unit of the type and side made on the tile with the order, or none.
    Unit* MakeUnit(int32 type, int32 side, int32 x, int32 y, uint8 order);
    BattleParts parts;
};

}  // namespace vrhtest
