// The battle room, the world record, the serial numbers and the services of
// the battle; see WORLD.HPP.
#include "WORLD.HPP"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "APIRES.HPP"
#include "COMMMGR.HPP"
#include "CONTEXT.HPP"
#include "DIALOG.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "LEGENDOP.HPP"
#include "MAPSBASE.HPP"
#include "MEMMGR.HPP"
#include "MONO.HPP"
#include "MOUSEINT.HPP"
#include "MSGLINE.HPP"
#include "PALETTE.HPP"
#include "RESMGR.HPP"
#include "RESOURCE.HPP"
#include "TUTORIAL.HPP"
#include "UNIT.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "VRH_DG.HPP"
#include "WINLOSE.HPP"
#include "WORLDMAP.HPP"
#include "WORLDSCN.HPP"
#include "os_linux.hpp"

// ---------------------------------------------------------------------------
// Serial numbers

Unit* SerialTarget::AsUnit() const { return kind == SERIAL_UNIT ? static_cast<Unit*>(object) : nullptr; }

MapSpace* SerialTarget::AsSpace() const {
    return kind == SERIAL_STRUCTURE ? static_cast<MapSpace*>(object) : nullptr;
}

void Serials::Clear() {
    next = 1;
    for (SerialEntry& e : table) e = SerialEntry{SERIAL_FREE, 0};
}

int32 Serials::GetNextSerialNum(int32 kind, grip object) {
    for (int probe = 0; probe < SERIALS_MAX; ++probe) {
        if (next <= 0 || next >= SERIALS_MAX) next = 1;
        SerialEntry& e = table[next];
        if (e.kind == SERIAL_FREE) {
            const int32 serial = next;
            e.kind = kind & 0xFF;
            e.object = object;
            next = serial + 1 >= SERIALS_MAX ? 1 : serial + 1;
            return serial;
        }
        next = (next + 1) % SERIALS_MAX;
    }
    ReportFatalError("World::GetNextSerialNum() - error, out of serial numbers!\n", "src/SRC/WORLD.CPP",
                     __LINE__);
}

bool Serials::HasFree() const {
    for (int32 n = 1; n < SERIALS_MAX; ++n)
        if (table[n].kind == SERIAL_FREE) return true;
    return false;
}

int32 Serials::FreeSerialNum(int32 serial) {
    if (serial < 0 || serial >= SERIALS_MAX) {
        if (gMono) gMono->Out("World::FreeSerialNum(%d) - invalid\n", int(serial));
        return 0;
    }
    if (serial == 0) return 0;
    SerialEntry& e = table[serial];
    if (e.kind == SERIAL_FREE) {
        if (gMono) gMono->Out("World::FreeSerialNum(%d) - not presently allocated\n", int(serial));
        return 0;
    }
    e = SerialEntry{SERIAL_FREE, 0};
    return serial;
}

TMovable* Serials::DerefSerial(int32 serial, int32* kind) {
    if (serial <= 0 || serial >= SERIALS_MAX) return nullptr;
    SerialEntry& e = table[serial];
    if (e.kind == SERIAL_FREE) return nullptr;
    TMovable* object = gMemMgr->GripState(e.object) == 3 ? AFindObject<TMovable>(e.object) : nullptr;
    // The object was deleted without giving its number back (its grip is
    // free, or holds another kind of object now): the entry goes.
    Unit* unit = e.kind == SERIAL_UNIT ? dynamic_cast<Unit*>(object) : nullptr;
    MapSpace* space = e.kind == SERIAL_STRUCTURE ? dynamic_cast<MapSpace*>(object) : nullptr;
    if (!object || (e.kind == SERIAL_UNIT && !unit) || (e.kind == SERIAL_STRUCTURE && !space)) {
        if (gMono) gMono->Out("World::DerefSerial(%d) - error, grip %d not allocated\n", int(serial), int(e.object));
        e = SerialEntry{SERIAL_FREE, 0};
        return nullptr;
    }
    if (unit && unit->serialNum != serial) {
        if (gMono) gMono->Out("World::DerefSerial(%d) - unit contains serial %d!\n", int(serial), int(unit->serialNum));
        return nullptr;
    }
    if (space && space->Serial() != serial) {
        if (gMono)
            gMono->Out("World::DerefSerial(%d) - structure contains serial %d!\n", int(serial), int(space->Serial()));
        return nullptr;
    }
    if (kind) *kind = e.kind;
    return object;
}

SerialTarget Serials::FindBySerial(int32 serial, int32* kind, int32 x, int32 y, const UnitLib* units) {
    SerialTarget t;
    if (serial == 0) {
        if (OnMap(x, y)) t.kind = SERIAL_TILE;
    } else {
        int32 k = SERIAL_FREE;
        TMovable* object = DerefSerial(serial, &k);
        if (object) {
            switch (k) {
                case SERIAL_TILE:
                    if (OnMap(x, y)) t.kind = SERIAL_TILE;
                    break;
                case SERIAL_UNIT: {
                    // A dying, disbanding or building unit is not found. The
                    // units' own description of this look-up says the
                    // opposite (such a unit is still found, so that missiles
                    // and reactions in flight resolve); the battle's rule is
                    // kept here, so nothing aims at a unit on its way out.
                    Unit* u = static_cast<Unit*>(object);
                    const uint8 order = u->primaryAction;
                    if (order == UA_DISBAND || order == UA_DIE || order == UA_BUILD) break;
                    const bool standing = units && units->GetUnitGripAt(u->TileX(), u->TileY()) == u->OwnGrip();
                    if (standing || u->type == 25) t = SerialTarget{SERIAL_UNIT, object};
                    break;
                }
                case SERIAL_STRUCTURE:
                    if (static_cast<MapSpace*>(object)->hitPoints != 0) t = SerialTarget{SERIAL_STRUCTURE, object};
                    break;
                default: break;
            }
        }
    }
    if (kind) *kind = t.kind;
    return t;
}

void Serials::Write(ByteWriter& w) const {
    w.i32(next);
    for (const SerialEntry& e : table) {
        w.i32(e.kind);
        w.i32(e.object);
    }
}

bool Serials::Valid() const {
    if (next < 0 || next >= SERIALS_MAX) return false;
    for (const SerialEntry& e : table)
        if (e.kind < SERIAL_FREE || e.kind > SERIAL_STRUCTURE || e.object < 0 || e.object >= GRIPS_MAX) return false;
    return true;
}

bool Serials::Read(ByteReader& r) {
    Serials s;
    s.next = r.i32();
    for (SerialEntry& e : s.table) {
        e.kind = r.i32();
        e.object = r.i32();
    }
    if (!r.ok() || !s.Valid()) return false;
    *this = s;
    return true;
}

// ---------------------------------------------------------------------------
// World services

uint32 WorldServices::Now() { return gEventMgr ? gEventMgr->GameClock().GetTicks() : 0; }

int32 WorldServices::SideController(int32 side) {
    const AppState* s = CurrentAppState();
    if (!s || side < 0 || side >= SIDES) return SIDE_UNASSIGNED;
    return s->sideControllers[side];
}

int32 WorldServices::SharedSideController(int32 side) {
    const int32 c = SideController(side);
    if (gGlobals.gameMode != GM_LINK) return c;
    // A link without a node number yet counts as node 0, as at the set-up.
    const int32 node = gCommMgr ? std::max<int32>(gCommMgr->GetNodeId(), 0) : 0;
    if (node == 0) return c;
    if (c == SIDE_LOCAL) return 0;
    if (c >= 0) return SIDE_LOCAL;
    return c;
}

void WorldServices::ChangeTerrain(int32 x, int32 y, int32 tile) {
    if (ViewPort* v = GetViewPort()) v->ChangeTerrain(x, y, tile);
}

grip WorldServices::NewAni(uint8 type, int32 number, int32 cel, int32 layer, bool forward, bool loop, int32 rate,
                           int32 x, int32 y, bool keep, int32 pixelX, int32 pixelY) {
    ViewPort* v = GetViewPort();
    return v ? v->NewAni(type, number, cel, layer, forward, loop, rate, x, y, keep, pixelX, pixelY) : 0;
}

void WorldServices::AddAni(grip g) {
    if (ViewPort* v = GetViewPort()) v->AddAni(g);
}

void WorldServices::RemoveAni(grip g) {
    if (ViewPort* v = GetViewPort()) v->RemoveAni(g);
}

void WorldServices::DeleteAni(grip g) {
    if (ViewPort* v = GetViewPort()) v->DeleteAni(g);
}

void WorldServices::UpdateAniVisibility(grip g) {
    if (ViewPort* v = GetViewPort()) v->UpdateAniVisibility(g);
}

void WorldServices::PositionAni(grip g) {
    if (ViewPort* v = GetViewPort())
        if (VRH_Ani* a = AFindObject<VRH_Ani>(g)) v->PositionAni(a);
}

void WorldServices::DelayFirstCel(grip g, uint32 ticks) {
    if (VRH_Ani* a = g ? AFindObject<VRH_Ani>(g) : nullptr) a->SetNextCelTick(Now() + ticks);
}

TerrainUnit* WorldServices::NewTerrainUnit(int32 type, int32 x, int32 y) {
    ViewPort* v = GetViewPort();
    return v && OnMap(x, y) ? v->NewTerrainUnit(type, x, y) : nullptr;
}

void WorldServices::PutOutFire(int32 x, int32 y) {
    ViewPort* v = GetViewPort();
    TerrainUnit* t = v ? v->GetTerrainUnit(x, y) : nullptr;
    if (!t || (t->EffectType() != EFFECT_FIRE && t->EffectType() != EFFECT_FIRE2)) return;
    if (t->Wander()) {
        // A wandering fire moves on to another open cell at its next cycle.
        t->SetAnimStartTick(0);
        return;
    }
    t->SetLoop(false);
    t->SetKeep(false);
    if (t->Finished()) t->SetDone(true);
}

void WorldServices::ReselectTile() {
    if (ViewPort* v = GetViewPort()) v->SelectTile(v->SelectionX(), v->SelectionY(), false);
}

int32 WorldServices::SelectedTileX() {
    ViewPort* v = GetViewPort();
    return v ? v->SelectionX() : -1;
}

int32 WorldServices::SelectedTileY() {
    ViewPort* v = GetViewPort();
    return v ? v->SelectionY() : -1;
}

bool WorldServices::IsCellFogged(int32 x, int32 y) {
    ViewPort* v = GetViewPort();
    return v && v->IsFogged(x, y);
}

void WorldServices::RedrawCell(int32 x, int32 y) {
    if (ViewPort* v = GetViewPort())
        if (v->IsTileInView(x, y, ANI_PLAIN))
            v->DrawTiles(x - v->OriginX(), y - v->OriginY(), x - v->OriginX(), y - v->OriginY(), true);
    if (WorldMap* m = GetWorldMap()) m->DrawCell(x, y, true, false);
}

int32 WorldServices::GetNextSerialNum(int32 kind, grip object) {
    Serials* s = GetSerials();
    return s ? s->GetNextSerialNum(kind, object) : 0;
}

bool WorldServices::SerialFree() {
    Serials* s = GetSerials();
    return !s || s->HasFree();
}

int32 WorldServices::FreeSerialNum(int32 serial) {
    Serials* s = GetSerials();
    return s ? s->FreeSerialNum(serial) : 0;
}

TMovable* WorldServices::DerefSerial(int32 serial, int32* kind) {
    Serials* s = GetSerials();
    return s ? s->DerefSerial(serial, kind) : nullptr;
}

SerialTarget WorldServices::FindBySerial(int32 serial, int32* kind, int32 x, int32 y) {
    Serials* s = GetSerials();
    if (!s) {
        if (kind) *kind = SERIAL_FREE;
        return SerialTarget{};
    }
    return s->FindBySerial(serial, kind, x, y, GetUnitLib());
}

namespace {

// The battle room's answers: found from its grip at every call, neutral
// without a battle.
class RoomServices : public WorldServices {
public:
    Serials* GetSerials() override {
        World* w = CurrentWorld();
        return w ? &w->GetSerials() : nullptr;
    }
    UnitLib* GetUnitLib() override {
        World* w = CurrentWorld();
        return w ? &w->Units() : nullptr;
    }
    Map* GetMap() override {
        World* w = CurrentWorld();
        return w ? &w->GetMap() : nullptr;
    }
    ItemMgr* GetItemMgr() override {
        World* w = CurrentWorld();
        return w ? &w->Items() : nullptr;
    }
    AI* GetAI() override {
        World* w = CurrentWorld();
        return w ? &w->GetAI() : nullptr;
    }
    ViewPort* GetViewPort() override {
        World* w = CurrentWorld();
        return w ? &w->View() : nullptr;
    }
    WorldMap* GetWorldMap() override {
        World* w = CurrentWorld();
        return w ? w->MiniMap() : nullptr;
    }
    grip RoomGrip() override {
        World* w = CurrentWorld();
        return w ? w->OwnGrip() : 0;
    }
    int32 PlayerSide() override {
        World* w = CurrentWorld();
        return w ? w->PlayerSide() : WorldServices::PlayerSide();
    }
    grip SideColourTable(int32 side) override {
        World* w = CurrentWorld();
        return w ? w->ColourTable(side) : 0;
    }
    bool SpendMana(int32 side, int32 cost, int32 x, int32 y) override {
        World* w = CurrentWorld();
        return w && w->SpendMana(side, cost, x, y);
    }
    void AddExperience(int32 side, int32 amount) override {
        if (World* w = CurrentWorld()) w->AddExperience(side, amount);
    }
    void ShowMessage(int32 x, int32 y, int32 t1, int32 e1, int32 t2, int32 e2, int32 t3, int32 e3) override {
        if (World* w = CurrentWorld()) w->ShowMessage(x, y, t1, e1, t2, e2, t3, e3);
    }
    void CheckVictory(int32 x, int32 y) override {
        if (World* w = CurrentWorld()) w->CheckVictory(x, y);
    }
    void TriggerTutorial(int32 event, bool flag) override {
        if (World* w = CurrentWorld()) w->TriggerTutorial(event, flag);
    }
    void LaunchSound(int32 sound, int32 x, int32 y, bool loop, int32 volume) override {
        if (World* w = CurrentWorld()) w->LaunchSound(sound, x, y, loop, volume);
    }
    void DrawStatusBox() override {
        if (World* w = CurrentWorld()) w->DrawStatusBox();
    }
    void CountStructureDestroyed(int32 owner, int32 by) override {
        World* w = CurrentWorld();
        if (w && owner >= 0 && owner < SIDES && by >= 0 && by < SIDES) ++w->Record().structuresDestroyed[owner][by];
    }
    void CountDeliveredItem() override {
        if (World* w = CurrentWorld()) ++w->Record().deliveredItems;
    }
    uint32 StructureHitTick() override {
        World* w = CurrentWorld();
        return w ? w->Record().structureAttackMessageTick : 0;
    }
    void SetStructureHitTick(uint32 t) override {
        if (World* w = CurrentWorld()) w->Record().structureAttackMessageTick = t;
    }
    void ForgetScenarioAnimation(grip g) override {
        if (World* w = CurrentWorld()) w->Anims().Remove(uint32(g));
    }
    void CountDeath(int32 side) override {
        World* w = CurrentWorld();
        if (w && side >= 0 && side < SIDES) ++w->Record().unitsLost[side];
    }
    void CountKill(int32 victim, int32 killer) override {
        World* w = CurrentWorld();
        if (w && victim >= 0 && victim < SIDES && killer >= 0 && killer < SIDES) ++w->Record().kills[victim][killer];
    }
    int32 GetManaLevel(int32 side) override {
        World* w = CurrentWorld();
        return w ? w->GetManaLevel(side) : 0;
    }
    int32 AdjustManaLevel(int32 side, int32 delta) override {
        World* w = CurrentWorld();
        return w ? w->AdjustManaLevel(side, delta) : 0;
    }
    uint32 UnitHitTick() override {
        World* w = CurrentWorld();
        return w ? w->Record().unitAttackMessageTick : 0;
    }
    void SetUnitHitTick(uint32 t) override {
        if (World* w = CurrentWorld()) w->Record().unitAttackMessageTick = t;
    }
    int32 StatusSubject() override {
        World* w = CurrentWorld();
        return w ? w->StatusSubject() : 0;
    }
    void UpdateUnitButtons(int32 kind, int32 serial) override {
        if (World* w = CurrentWorld()) w->UpdateUnitButtons(kind, serial);
    }
    void UpdateHitPointBar(int32 hitPoints, int32 maximum, int32 side) override {
        if (World* w = CurrentWorld()) w->UpdateHitPointBar(hitPoints, maximum, side);
    }
    void RefreshStatBars(Unit* unit) override {
        if (World* w = CurrentWorld()) w->RefreshStatBars(unit);
    }
    int32 ScenarioNumber() override {
        World* w = CurrentWorld();
        return w ? w->Scenario() : 0;
    }
    bool HomeTile(int32* x, int32* y) override {
        World* w = CurrentWorld();
        if (!w || !OnMap(w->HomeX(), w->HomeY())) return false;
        *x = w->HomeX();
        *y = w->HomeY();
        return true;
    }
};

RoomServices gRoomServices;
WorldServices* gServices = nullptr;

}  // namespace

WorldServices& Battle() { return gServices ? *gServices : gRoomServices; }

WorldServices* ASetWorldServices(WorldServices* services) {
    WorldServices* old = gServices;
    gServices = services;
    return old;
}

// ---------------------------------------------------------------------------
// The world record

bool WorldRecordValid(const WorldRecord& r, const char** reason) {
    auto fail = [&](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    for (const ActionPool& p : r.pools)
        for (int32 c : p.count)
            if (c < 0 || c > POOL_ACTIONS) return fail("an action count outside 0..40");
    if (r.poolToggle > 1) return fail("a pool toggle other than 0 and 1");
    if (r.playerSide < 0 || r.playerSide >= SIDES) return fail("a side played here outside 0..4");
    if (r.paused > 1 || r.pauseFromPeer > 1 || r.computerSidesRun > 1) return fail("a flag other than 0 and 1");
    // Counters that the battle counts on: never negative, never near the end
    // of their range.
    constexpr int32 kMany = 1 << 30;
    auto count = [&](int32 v) { return v >= 0 && v < kMany; };
    for (int32 v : {r.rubberBandLocks, r.framesLastSecond, r.framesThisSecond, r.deliveredItems})
        if (!count(v)) return fail("a counter out of range");
    for (int32 side = 0; side < SIDES; ++side) {
        if (!count(r.unitsGained[side]) || !count(r.unitsLost[side]) || !count(r.buildingsHeld[side]))
            return fail("a count of a side out of range");
        for (int32 other = 0; other < SIDES; ++other)
            if (!count(r.kills[side][other]) || !count(r.structuresDestroyed[side][other]))
                return fail("a tally out of range");
    }
    if (r.turnCounter < -2 || r.turnCounter >= kMany) return fail("a turn counter out of range");
    if (r.researchStep < -1 || r.researchStep > 6) return fail("a research step out of range");
    if (r.researchType >= RESEARCH_FLAGS) return fail("a researched type above 38");
    for (const WinCondition& w : r.wins) {
        if (w.kind > 4 || w.unitType > 39 || w.function > 28 || w.itemType > 25 || w.terrainKind > TERRAIN_ANY)
            return fail("a win condition out of range");
        if (w.kind && (w.winner < 0 || w.winner >= SIDES || w.target < 0 || w.target >= SIDES))
            return fail("a win condition of a side outside 0..4");
    }
    if (!r.serials.Valid()) return fail("a serial table out of range");
    for (grip g : r.colourTables)
        if (g < 0 || g >= GRIPS_MAX) return fail("a colour table grip outside the grip table");
    return true;
}

// ---------------------------------------------------------------------------
// The battle room

void World::ListHostWords(HostWords& words) const {
    VRH_Room::ListHostWords(words);
    dirty_.ListLink(words);
    // The pause button's next blink is a time of this process's real clock,
    // not of the battle (a restore resumes the battle, and the next pause
    // sets it anew).
    words.Add(&rec_.pauseBlinkMs, sizeof rec_.pauseBlinkMs);
}

VRH_SAVABLE_CLASS(World);

namespace {

World::StepHook gStepHook = nullptr;

constexpr int32 kFontColoursA = 254, kFontColoursB = 64, kFontColoursC = 74;

// The size of a cel of an image resource, (0, 0) when it is not there.
void CelSize(uint8 type, int32 number, int32 cel, int32* w, int32* h) {
    *w = *h = 0;
    ImageResource ir;
    if (!AGetImageResource(ALoadImageResource(type, number), &ir)) return;
    CelLocation loc;
    if (LocateCel(ir.image, cel, &loc) != CelCheck::Ok) return;
    *w = loc.header.width;
    *h = loc.header.height;
}

void MarkCelDirty(int32 x, int32 y, uint8 type, int32 number, int32 cel) {
    int32 w = 0, h = 0;
    CelSize(type, number, cel, &w, &h);
    if (w > 0 && h > 0) AAddDirtyRect(Rectangle(x, y, x + w - 1, y + h - 1));
}

// The menu buttons: place, picture and what they send.
struct MenuButtonDef {
    int32 x, y, resource, notify, hotKey;
};
constexpr MenuButtonDef kMenuButtons[6] = {
    {253, 184, 126, CTRL_PRESS_TRUE, 0},       // pause
    {282, 214, 128, CTRL_PRESS_TRUE, 0},       // encyclopedia
    {253, 244, 124, CTRL_PRESS_TRUE, 0},       // objectives
    {282, 184, 129, CTRL_PRESS_TRUE, 0},       // options
    {253, 214, 125, CTRL_POST_HOTKEY, 53},     // question: its hot key as a key press
    {282, 274, 127, CTRL_PRESS_TRUE, 0},       // chat
};
constexpr int32 kButtonLayer = 300;
constexpr int32 kResearchLayer = 10001;

}  // namespace

void World::SetStepHookForTest(StepHook hook) { gStepHook = hook; }

void World::Step(const char* name) {
    if (gStepHook) gStepHook(name);
}

World::World() : anims_(100, true), dirty_(0, 0, 0, 0) {
    SetName("World");
    CID_ = CID_WORLD;
    std::memset(&rec_, 0, sizeof rec_);
    unused_ = 0;
    terrainSet_ = 0;
    savedDigiVolume_ = 0;
    frameSecond_ = 0;
    homeX_ = 16;
    homeY_ = 20;
    std::memset(defog_, 0, sizeof defog_);
    defogCount_ = 0;
    peerManaAtTurn_ = 0;
    std::memset(sendBuffer_, 0, sizeof sendBuffer_);
    std::memset(receiveBuffer_, 0, sizeof receiveBuffer_);
    std::memset(soundStarted_, 0, sizeof soundStarted_);
    std::memset(soundEnds_, 0, sizeof soundEnds_);
    soundCount_ = 0;

    // A replay of the same battle draws the same numbers.
    if (gGlobals.sameSeeds) {
        gGlobals.syncRandom.SetSeed(uint32(gGlobals.syncStartSeed));
        gGlobals.localRandom.SetSeed(uint32(gGlobals.localStartSeed));
    } else {
        gGlobals.syncStartSeed = int32(gGlobals.syncRandom.GetSeed());
        gGlobals.localStartSeed = int32(gGlobals.localRandom.GetSeed());
    }

    rec_.showOffCameraTick = 0;
    rec_.turnCounter = 0;
    gGlobals.worldGrip = OwnGrip();

    for (grip& t : rec_.colourTables) {
        t = AAlloc(SIDE_COLOUR_ENTRIES);
        std::memset(ADeref(t), 0, SIDE_COLOUR_ENTRIES);
    }

    rec_.computerSidesRun = 1;
    rec_.playerSide = 2;
    rec_.messageLineShown = 1;

    rec_.viewButton = (new VRH_Button)->OwnGrip();
    rec_.worldMap = (new WorldMap)->OwnGrip();
    rec_.palette = (new TPalette)->OwnGrip();
    rec_.background = (new Guy)->OwnGrip();
    ACreateCel(&rec_.canvasNumber, 0, 0, WORLD_CANVAS_W, WORLD_CANVAS_H, 0, 0);
    for (grip& b : rec_.commandButtons) b = (new VRH_Button)->OwnGrip();
    for (grip& b : rec_.choiceButtons) b = (new VRH_Button)->OwnGrip();
    rec_.researchButton = (new VRH_Button)->OwnGrip();
    rec_.useItemButton = (new VRH_Button)->OwnGrip();
    rec_.noteButton = (new VRH_Button)->OwnGrip();
    rec_.chatBox = (new VRH_Box)->OwnGrip();
    for (grip& b : rec_.menuButtons) b = (new VRH_Button)->OwnGrip();
    rec_.messageButton = (new VRH_Button)->OwnGrip();

    Activate(true);
    SetMsgMask(uint16(WORLD_EVENT_MASK));
    activeGuy_ = 0;
    rec_.rubberBandLocks = 0;
}

World::~World() {
    if (gGlobals.worldGrip == OwnGrip()) gGlobals.worldGrip = 0;
    for (grip& t : rec_.colourTables) {
        if (t && gMemMgr->GripState(t) == 3) AFree(t);
        t = 0;
    }
    if (gEventMgr) gEventMgr->GameClock().ResumeAll();
    // A room deleted without its clean-up leaves none of its objects behind.
    CleanupControls();
    CleanupPanelCels();
    CleanupNotes();
    CleanupAnims();
    if (rec_.palette) DeleteObject(rec_.palette);
    items_.RemoveAll();
    view_.Cleanup();
}

int World::Archive(uint16 mode, FILE* file) {
    if (mode == SAVE_WRITE) {
        WorldRecord out = rec_;
        out.terrainDataAddress = out.processingPoolAddress = out.collectingPoolAddress = 0;
        out.pauseBlinkMs = 0;
        ArchiveWrite(file, &out, sizeof out);
    } else if (mode == RESTORE_READ) {
        WorldRecord in;
        const char* reason = nullptr;
        if (ArchiveRead(file, &in, sizeof in) && WorldRecordValid(in, &reason))
            rec_ = in;
        else if (reason && gMono)
            gMono->Out("World::Archive() - refused record: %s\n", reason);
    } else if (mode == RESTORE_END) {
        terrainSet_ = ALoad(RES_WORLD, rec_.terrainSetNumber, true);
        if (!terrainSet_)
            APanicF("World::Setup() - !AGetResData(%d, %d)\n", int(RES_WORLD), int(rec_.terrainSetNumber));
        if (Resource* r = AFindObject<Resource>(terrainSet_))
            if (r->LockCount() == 0) gResMgr->Lock(terrainSet_);
        map_.SetTerrainSet(terrainSet_);
        // The path finder's grids, as the set-up makes them (the block the
        // saved game brought is kept when its size is the map's).
        SetupPather();
        for (int32 i = 0; i <= view_.HighestSlot(); ++i)
            if (VRH_Ani* a = AFindObject<VRH_Ani>(view_.Slot(i))) a->Scrim().Archive(RESTORE_END, nullptr);
        if (Guy* marker = AFindObject<Guy>(view_.MarkerSprite())) marker->Scrim().Archive(RESTORE_END, nullptr);
        EnableRubberBand(true, true);
        // A restore leaves the screen's list of sprites empty: the room's
        // own and the view's are listed again, so the whole battle screen is
        // drawn anew.
        for (ListNode* n = scrims_.FirstNode(); n; n = scrims_.NextNode())
            if (Scrimage* s = AFindObject<Scrimage>(grip(n->value)))
                if (!s->TestFlag(SCRIM_HIDDEN)) AAddScrim(s);
        view_.ListSpritesAgain();
    }
    return 0;
}

bool World::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Room::RestoreCheck(audit)) return false;
    if (!audit.Member(units_, typeid(UnitLib)) || !units_.RestoreCheck(audit)) return false;
    if (!audit.Member(view_, typeid(ViewPort)) || !view_.RestoreCheck(audit)) return false;
    if (!audit.Member(map_, typeid(Map)) || !map_.RestoreCheck(audit)) return false;
    if (!audit.Member(items_, typeid(ItemMgr)) || !items_.RestoreCheck(audit)) return false;
    if (!audit.Member(anims_, typeid(List)) || !anims_.RestoreCheck(audit)) return false;
    if (!audit.Member(ai_, typeid(AI)) || !ai_.RestoreCheck(audit)) return false;
    if (!audit.Member(music_, typeid(TMusic)) || !music_.RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    if (!pather_.RestoreCheck(audit)) return false;
    const char* reason = nullptr;
    if (!WorldRecordValid(rec_, &reason)) return audit.Fail("World: %s", reason);
    return RecordNamesCheck(audit);
}

bool World::RecordNamesCheck(RestoreAudit& audit) {
    // The objects and blocks the record names.
    const WorldRecord& r = rec_;
    if (!audit.Names<BoxMsg>(r.messageEntry, "World: the message-line entry") ||
        !audit.Names<TPalette>(r.palette, "World: the palette") ||
        !audit.Names<Guy>(r.background, "World: the background sprite", RestoreAudit::NAME_LIVE) ||
        !audit.Names<TTextBox>(r.noteBox, "World: the note box") ||
        !audit.NamesData(r.noteText, 1, "World: the note text") ||
        !audit.NamesData(r.chatText, 1, "World: the chat text") ||
        !audit.Names<VRH_Box>(r.chatBox, "World: the chat box") ||
        !audit.Names<Unit>(r.statusUnit, "World: the unit of the status box") ||
        !audit.Names<WorldMap>(r.worldMap, "World: the mini-map"))
        return false;
    std::vector<grip> buttons(std::begin(r.commandButtons), std::end(r.commandButtons));
    buttons.insert(buttons.end(), std::begin(r.choiceButtons), std::end(r.choiceButtons));
    buttons.insert(buttons.end(), std::begin(r.menuButtons), std::end(r.menuButtons));
    for (grip g : {r.messageButton, r.noteButton, r.researchButton, r.viewButton, r.useItemButton})
        buttons.push_back(g);
    for (grip g : buttons)
        if (!audit.Names<VRH_Button>(g, "World: a panel button")) return false;
    for (grip g : r.colourTables)
        if (!audit.NamesData(g, SIDE_COLOUR_ENTRIES, "World: a side colour table")) return false;
    for (int32 n : {r.canvasNumber, r.panelCels[0], r.panelCels[1]})
        if (n != 0 && !AResUsable(RES_CEL, n)) return audit.Fail("World: a canvas %d that is not there", int(n));
    // The terrain set of the scenario, which the end of the restore loads.
    if (r.terrainSetNumber != r.scenario / 20 * 20 || !AResUsable(RES_WORLD, r.terrainSetNumber))
        return audit.Fail("World: terrain set %d of scenario %d cannot be loaded", int(r.terrainSetNumber),
                          int(r.scenario));
    // The actions waiting in the pools, as ProcessActions will read them.
    for (const ActionPool& p : r.pools)
        for (int32 side = 0; side < SIDES; ++side)
            for (int32 i = 0; i < p.count[side]; ++i) {
                const bool bySide = p.code[side][i] == UA_SUMMON || p.code[side][i] == UA_ADD_ANI ||
                                    p.code[side][i] == POOL_RESEARCH;
                if (const char* why = ActionValueFault(p.code[side][i], p.value[side][i]))
                    return audit.Fail("World: an action %d of side %d with value %d: %s", int(p.code[side][i]),
                                      int(side), int(p.value[side][i]), why);
                if (bySide ? p.unit[side][i] != 0 : p.unit[side][i] < 0 || p.unit[side][i] >= GRIPS_MAX)
                    return audit.Fail("World: an action of side %d names g%d", int(side), int(p.unit[side][i]));
            }
    return true;
}

void World::CountFrame() {
    // The second is one of the battle's clock, 20 ticks, not of the
    // platform's: the view's unit budget follows this count, and a battle's
    // course may follow from its seeds, its input and its ticks only, never
    // from when in the real second the program started.
    const uint32 second = Battle().Now() / 20;
    if (second == frameSecond_) {
        ++rec_.framesThisSecond;
        return;
    }
    frameSecond_ = second;
    rec_.framesLastSecond = rec_.framesThisSecond;
    rec_.framesThisSecond = 0;
}

void World::OpenNoteBox() {
    // Nothing in the battle sets the note box and its text: the box never
    // opens until the panel gives it one.
}

void World::ForgetNoteBox() {
    rec_.noteBox = 0;
    rec_.noteText = 0;
}

int32 World::GetManaLevel(int32 side) const {
    if (side < 0 || side >= SIDES) {
        if (gMono) gMono->Out("World::GetManaLevel(%d) - error, invalid side!\n", int(side));
        return 0;
    }
    return rec_.mana[side];
}

int32 World::AdjustManaLevel(int32 side, int32 delta) {
    if (side < 0 || side >= SIDES) {
        if (gMono) gMono->Out("World::AdjustManaLevel(%d) - error, invalid side!\n", int(side));
        return 0;
    }
    rec_.previousMana[side] = rec_.mana[side];
    const int64_t v = int64_t(rec_.mana[side]) + delta;
    rec_.mana[side] = int32(v < 0 ? 0 : v > 300 ? 300 : v);
    return rec_.mana[side];
}

bool World::SpendMana(int32 side, int32 cost, int32 x, int32 y) {
    if (side < 0 || side >= SIDES) return false;
    if (rec_.mana[side] < cost) {
        if (side == rec_.playerSide && gGlobals.gameMode != GM_SHOWOFF) ShowMessage(x, y, 1100, 107, 0, 0, 0, 0);
        return false;
    }
    AdjustManaLevel(side, -cost);
    return true;
}

int32 World::AddExperience(int32 side, int32 amount) {
    if (side < 0 || side >= SIDES) return 0;
    int32& counter = gGlobals.sideExperience[side];
    int64_t v = counter;
    if (gGlobals.gameMode == GM_LINK && amount > 0) {
        v += int64_t(amount) * 10;
    } else {
        v += amount;
        if (amount == 0) return counter;
    }
    counter = int32(v < 0 ? 0 : v > 99999 ? 99999 : v);
    if (side == rec_.playerSide) DrawExperience(counter);
    return counter;
}

void World::DrawOnCanvas(int32 x, int32 y, int32 number, int32 cel) {
    if (!CanvasPixels()) return;
    const grip canvas = ALoad(RES_CEL, rec_.canvasNumber, true);
    if (!canvas) return;
    DrawCel(AGetResData(canvas), x, y, RES_ANIM, number, cel, false, 0, false);
    MarkCelDirty(x, y, RES_ANIM, number, cel);
}

void World::DrawExperience(int32 count) {
    uint8* canvas = CanvasPixels();
    if (!canvas) return;
    const grip cel = ALoad(RES_CEL, rec_.canvasNumber, true);
    if (!cel) return;
    DrawCel(AGetResData(cel), 242, 20, RES_ANIM, 116, 6, false, 0, false);
    MarkCelDirty(242, 20, RES_ANIM, 116, 6);
    if (!gFontMgr) return;
    gFontMgr->SetFont(FONT_MAIN);
    SetFontColors5(254, 65, 62, 155, 165);
    const char* label = texts_.GetSquib(1100, 153, true);
    char text[64];
    std::snprintf(text, sizeof text, "%s %d", label ? label : "", int(count));
    ASetString(244, 23, text, AGetResData(ALoad(RES_CEL, rec_.canvasNumber, false)), 76, 0, 0, 0, -1);
}


WorldMap* World::MiniMap() const { return rec_.worldMap ? AFindObject<WorldMap>(rec_.worldMap) : nullptr; }

TPalette* World::BattlePalette() const { return rec_.palette ? AFindObject<TPalette>(rec_.palette) : nullptr; }

uint8* World::CanvasPixels() const {
    if (!rec_.canvasNumber || !gResMgr) return nullptr;
    const grip g = ALoad(RES_CEL, rec_.canvasNumber, true);
    return g ? AGetResData(g) + CEL_HEADER_BYTES : nullptr;
}

void World::DeleteObject(grip& g) {
    if (g && gMemMgr->GripState(g) == 3)
        if (TMovable* o = AFindObject<TMovable>(g)) delete o;
    g = 0;
}

VRH_Button* World::MakeButton(grip& g, int32 x, int32 y, int32 priority, int32 resource) {
    VRH_Button* b = AFindObject<VRH_Button>(g);
    if (!b) {
        b = new VRH_Button;
        g = b->OwnGrip();
    }
    b->SetContext(OwnGrip());
    b->SetCanvas(rec_.canvasNumber);
    b->Create(x, y, priority, RES_ANIM, resource, 1, OwnGrip(), 0, 0, FONT_MAIN);
    return b;
}

// ---------------------------------------------------------------------------
// Set-up

void World::Setup() {
    static constexpr SetupStep kSteps[] = {
        {"pools", &World::SetupPools},
        {"music and speech", &World::SetupMusicAndSpeech},
        {"scenario number", &World::SetupScenarioNumber},
        {"link sides", &World::SetupLinkSides},
        {"show-off", &World::SetupShowOff},
        {"clock", &World::SetupClock},
        {"flags and serials", &World::SetupFlags},
        {"terrain set", &World::SetupTerrainSet},
        {"colour tables", &World::SetupColourTables},
        {"path finder", &World::SetupPather},
        {"map", &World::SetupMap},
        {"ambient creatures", &World::SetupAmbient},
        {"tutorial", &World::SetupTutorial},
        {"unit types", &World::SetupUnitTypes},
        {"palette", &World::SetupPalette},
        {"screen", &World::SetupScreen},
        {"view", &World::SetupView},
        {"scenario sections", &World::SetupScenarioSections},
        {"show-off tunables", &World::SetupShowOffTunables},
        {"foundations", &World::SetupFoundations},
        {"panel", &World::SetupPanel},
        {"menu buttons", &World::SetupMenuButtons},
        {"panel controls", &World::SetupPanelControls},
        {"font", &World::SetupFont},
        {"note box", &World::SetupNoteBox},
        {"mana", &World::SetupMana},
        {"player side", &World::SetupPlayerSide},
        {"message line", &World::SetupMessageLine},
        {"experience", &World::SetupExperience},
        {"mini-map, units, fog and items", &World::SetupMiniMapAndFog},
        {"cells", &World::SetupCells},
        {"home", &World::SetupHome},
        {"computer sides", &World::SetupComputerSides},
        {"context", &World::SetupContext},
        {"done", &World::SetupDone},
        {"by mode", &World::SetupByMode},
        {"rubber band", &World::SetupRubberBand},
    };
    for (const SetupStep& s : kSteps) {
        Step(s.name);
        (this->*s.run)();
    }
}

void World::SetupPools() {
    rec_.poolToggle = 0;
    rec_.framesLastSecond = 0;
    EnableRubberBand(false, false);
}

void World::SetupMusicAndSpeech() {
    if (gGlobals.musicOverride) rec_.music = gGlobals.musicOverride;
    if (AppState* s = CurrentAppState()) s->speechCount = 0;
    rec_.ambientTick = 0;
    if (gSoundMgr) {
        savedDigiVolume_ = gSoundMgr->GetDigiVolume();
        gSoundMgr->SetDigiVolume(0);
    }
}

void World::SetupScenarioNumber() {
    AppState* s = CurrentAppState();
    if (s) s->ClearBattleStats();
    rec_.endTimer = 0;
    rec_.winner = 0;
    rec_.unitAttackMessageTick = 0;
    rec_.structureAttackMessageTick = 0;
    char name[sizeof s->scenarioName + 1] = {};
    if (s) std::memcpy(name, s->scenarioName, sizeof s->scenarioName);
    rec_.scenario = int32(std::strtol(name, nullptr, 10));
}

void World::SetupLinkSides() {
    AppState* s = CurrentAppState();
    if (gGlobals.gameMode != GM_LINK || !s) return;
    s->localSideFlag = ARandom(2) == 1 ? 2 : 4;
    // A link without a node number yet counts as node 0: the other side
    // stays the remote player's.
    const int32 node = gCommMgr ? std::max<int32>(gCommMgr->GetNodeId(), 0) : 0;
    if (node == 0) s->localSideFlag = s->localSideFlag == 2 ? 4 : 2;
    const int32 local = s->localSideFlag, other = local == 2 ? 4 : 2;
    s->sideControllers[local] = SIDE_LOCAL;
    s->sideControllers[other] = node;
    s->sideColours[local] = uint8(gGlobals.playerChar.colour / 2 + 1);
    s->sideColours[other] = uint8(gGlobals.opponentChar.colour / 2 + 1);
}

void World::SetupShowOff() {
    AppState* s = CurrentAppState();
    if (gGlobals.gameMode != GM_SHOWOFF) return;
    if (s) {
        s->localSideFlag = 2;
        s->sideControllers[2] = SIDE_COMPUTER;
        s->sideControllers[4] = SIDE_COMPUTER;
    }
    rec_.endTimer = Battle().Now() + 3600;
    rec_.winner = 1;
    rec_.scenario = SHOWOFF_SCENARIOS[ARandom(int32(std::size(SHOWOFF_SCENARIOS)))];
}

void World::SetupClock() {
    if (gEventMgr && gEventMgr->GameClock().GetTicks() == 0) gEventMgr->GameClock().SetTicks(1);
}

void World::SetupFlags() {
    rec_.paused = 0;
    rec_.pauseFromPeer = 0;
    rec_.panelMode = 0;
    rec_.researchType = 0;
    rec_.deliveredItems = 0;
    rec_.serials.Clear();
    rec_.terrainSetNumber = rec_.scenario / 20 * 20;
}

void World::SetupTerrainSet() {
    terrainSet_ = ALoad(RES_WORLD, rec_.terrainSetNumber, true);
    if (!terrainSet_ || !AGetResData(terrainSet_))
        APanicF("World::Setup() - !AGetResData(%d, %d)\n", int(RES_WORLD), int(rec_.terrainSetNumber));
    gResMgr->Lock(terrainSet_);
    map_.SetTerrainSet(terrainSet_);
}

void World::SetupColourTables() {
    auto fill = [&](int32 side, int32 first) {
        uint8* t = static_cast<uint8*>(ADeref(rec_.colourTables[side]));
        for (int i = 0; i < SIDE_COLOUR_ENTRIES; ++i) t[i] = uint8(first + i);
    };
    fill(0, 34);
    fill(1, 34);
    fill(2, 192);
    fill(4, 200);
    // Side 3's table stays as it was made: zeroed.
}

void World::SetupPather() { pather_.Setup(MAP_W, MAP_H, 40); }

void World::SetupMap() {
    if (!map_.Load(rec_.scenario)) APanicF("World::Setup() - !map.Load(%d)\n", int(rec_.scenario));
    map_.SetupSpaces();
}

void World::SetupAmbient() {
    const int32 group = rec_.scenario / 10 * 10;
    if (group == 9230 || group == 9250) rec_.ambientTick = Battle().Now() + uint32(ARandom(30)) + 1200;
}

void World::SetupTutorial() {
    if (gGlobals.gameMode != GM_TUTORIAL) return;
    AddExperience(2, 675);
    std::memset(gGlobals.tutorialState, 0, sizeof gGlobals.tutorialState);
    // The cottage of the tutorial's village; a map without a space there is
    // left alone.
    if (MapSpace* s = map_.GetSpace(23, 18)) s->hitPoints = std::max<int32>(s->hitPoints - 30, 0);
}

void World::SetupUnitTypes() { units_.Load(); }

void World::SetupPalette() {
    TPalette* p = BattlePalette();
    p->Load(rec_.scenario / 20 * 20);
    const AppState* s = CurrentAppState();
    SetSideColors(rec_.palette, s ? s->sideColours[2] : 2, s ? s->sideColours[4] : 1);
}

void World::SetupScreen() {
    const grip cel = ALoad(RES_CEL, rec_.canvasNumber, false);
    DrawCel(AGetResData(cel), 0, 0, RES_ANIM, WORLD_BACKGROUND_ANIM, 1, false, 0, false);
    SetFontColors3(kFontColoursA, kFontColoursB, kFontColoursC);
    Guy* bg = AObject<Guy>(rec_.background);
    bg->SetRes(RES_CEL, rec_.canvasNumber, 1);
    bg->SetPos(0, 0);
    bg->SetPriority(WORLD_LAYER);
    Add(rec_.background, CTX_SCRIM | CTX_CYCLE);
    // The running water of the battle palette.
    bg->AddUtility(new PalCycler(1, 220, 223, rec_.palette, 2, 0, 0));
}

void World::SetupView() {
    view_.Setup(OwnGrip());
    view_.SetOriginNow(view_.OriginX(), view_.OriginY());
}

void World::SetupScenarioSections() {
    const ScenarioLines text = LoadedScenarioText();
    ReadPaletteSections(text);
    defogCount_ = 0;
    ReadScenarioSections(text, defog_, &defogCount_);
}

void World::SetupShowOffTunables() {
    if (gGlobals.gameMode != GM_SHOWOFF) return;
    ai_.SetAggr(99);
    ai_.SetWits(99);
    ai_.SetSpel(99);
    ai_.SetTerr(99);
    ai_.SetCaut(50);
}

void World::SetupFoundations() {
    if (map_.SecondDigit()) map_.AssignStartFoundations();
    map_.ReleaseFoundations();
    if (map_.SecondDigit()) SetDefaultWins();
}

void World::SetupPanel() {
    BuildPanel();
    SetPanelMode(1);
}

void World::SetupMenuButtons() {
    bool remote = false;
    if (const AppState* s = CurrentAppState())
        for (int32 c : s->sideControllers) remote = remote || c >= 0;
    for (int i = 0; i < 6; ++i) {
        const MenuButtonDef& d = kMenuButtons[i];
        VRH_Button* b = MakeButton(rec_.menuButtons[i], d.x, d.y, kButtonLayer, d.resource);
        b->SetToggle(false);
        const bool silent = gGlobals.gameMode == GM_SHOWOFF && i != 0 && i != 1 && i != 4;
        b->SetNotify(silent ? 0 : d.notify, d.hotKey);
        if (i == 5) {
            if (remote)
                b->SetState(BUTTON_FALSE);
            else
                b->Listen(false);
        } else {
            b->SetState(BUTTON_FALSE);
        }
    }
}

void World::SetupPanelControls() {
    VRH_Button* view = MakeButton(rec_.viewButton, 0, 320, kButtonLayer, 104);
    view->SetNotify(CTRL_PRESS_TRUE, 0);
    view->Draw();

    VRH_Button* message = MakeButton(rec_.messageButton, 282, 244, kButtonLayer, 112);
    message->SetNotify(CTRL_PRESS_TRUE, 0);
    message->SetCel(3);
    message->Draw();
    message->Listen(false);

    VRH_Button* research = MakeButton(rec_.researchButton, 261, 0, kResearchLayer, 101);
    research->SetNotify(CTRL_CLICK, 0);
    research->SetLabelStyle(1, 1);
    const char* label = texts_.GetSquib(1100, 116, true);
    research->SetLabel(2, label ? label : "");
    research->SetLabel(3, label ? label : "");
    research->SetLabelColors(2, 93, 90, 254);
    research->SetLabelColors(3, 93, 90, 254);
    research->SetStateCel(BUTTON_DISABLED, RES_ANIM, 101, 3);
    research->SetState(BUTTON_FALSE);

    VRH_Button* note = MakeButton(rec_.noteButton, 0, 351, kButtonLayer, 118);
    note->SetNotify(CTRL_PRESS_TRUE, 0);
    note->SetLabelStyle(1, 3);
    note->SetLabelOffset(0, -1);
    note->SetLabel(2, "NOTE");
    note->SetLabel(3, "NOTE");
    note->SetLabelColors(2, 93, 90, 254);
    note->SetLabelColors(3, 93, 90, 254);
    note->Listen(false);

    VRH_Button* useItem = MakeButton(rec_.useItemButton, 282, 320, kButtonLayer, 106);
    useItem->SetToggle(true);
    useItem->SetNotify(CTRL_PRESS_TRUE | CTRL_PRESS_FALSE, 0);
    useItem->SetState(BUTTON_FALSE);
    useItem->Listen(false);
}

void World::SetupFont() {
    if (!gFontMgr) return;
    gFontMgr->SetFont(FONT_MAIN);
    SetFontColors3(kFontColoursA, kFontColoursB, kFontColoursC);
}

void World::SetupNoteBox() {
    if (rec_.noteBox && rec_.noteText) OpenNoteBox();
}

void World::SetupMana() {
    rec_.mana[2] = 40;
    rec_.mana[4] = 40;
}

void World::SetupPlayerSide() {
    const AppState* s = CurrentAppState();
    rec_.playerSide = s ? s->localSideFlag : 2;
}

void World::SetupMessageLine() {
    DeleteObject(rec_.messageEntry);
    if (rec_.messageLineShown) DrawMessageLine();
}

void World::SetupExperience() {
    const int32 side = rec_.playerSide;
    if (side < 0 || side >= SIDES) return;
    ++gGlobals.sideExperience[side];
    AddExperience(side, -1);
}

void World::SetupMiniMapAndFog() {
    if (WorldMap* m = MiniMap()) m->Setup(OwnGrip(), rec_.canvasNumber);
    const ScenarioLines text = LoadedScenarioText();
    SetupRandUnits(text);
    view_.SetFogForSide(rec_.playerSide);
    for (int32 i = 0; i < defogCount_; ++i) view_.Defog(defog_[i].x1, defog_[i].y1, defog_[i].x2, defog_[i].y2);
    SetupItems(text);
}

void World::SetupCells() {
    int32 homeX = 16, homeY = 20;
    for (int32 y = 0; y < MAP_H; ++y)
        for (int32 x = 0; x < MAP_W; ++x) {
            const uint8 kind = map_.GetTerrainType(x, y);
            MapSpace* space = map_.GetSpace(x, y);
            if (kind == TK_STRUCTURE) {
                const grip g = view_.NewAni(RES_ANIM, WORLD_FLAG_ANIM, 1, 0, true, true, 2, x, y, true, 9, 18);
                if (!g) continue;
                anims_.Add(uint32(g));
                if (space && space->owner >= 0 && space->owner < SIDES)
                    AObject<VRH_Ani>(g)->SetRemap(192, SIDE_COLOUR_ENTRIES, rec_.colourTables[space->owner]);
                view_.UpdateAniVisibility(g);
                if (space && space->owner == rec_.playerSide) homeX = x, homeY = y;
            } else if (kind == TK_CAULDRON) {
                if (space && space->owner == rec_.playerSide) homeX = x, homeY = y;
            } else if (kind == 3) {
                view_.NewTerrainUnit(EFFECT_ERUPTION, x, y);
            }
        }
    homeX_ = homeX;
    homeY_ = homeY;
}

void World::SetupHome() {
    view_.SelectTile(homeX_, homeY_, false);
    view_.SetOrigin(view_.SelectionX() - 7, view_.SelectionY() - 5, false);
    if (WorldMap* m = MiniMap()) m->SetCursorFromView(view_.OriginX(), view_.OriginY());
}

void World::SetupComputerSides() {
    for (int32 side = 0; side < SIDES; ++side)
        if (Battle().SideController(side) == SIDE_COMPUTER) ai_.Setup(side);
}

void World::SetupContext() {
    if (gContextMgr) gContextMgr->Contexts().Move(uint32(OwnGrip()), L_FRONT);
    view_.Cycle();
    if (MouseInt* mouse = AMouseInt()) {
        mouse->SetRubberBand(false);
        mouse->SetBandPatterns(RES_ANIM, 9001, 2, RES_ANIM, 9001, 1);
    }
    VRH_Room::Setup();
}

void World::SetupDone() {
    if (gMono) gMono->Out("World::Setup() complete\n");
    if (gSoundMgr) gSoundMgr->SetDigiVolume(savedDigiVolume_);
}

void World::SetupByMode() {
    switch (gGlobals.gameMode) {
        case GM_TUTORIAL:
            (new Tutorial)->Show(rec_.palette, true, false, 0);
            break;
        case GM_SHOWOFF:
            BattlePalette()->FadeIn(64);
            rec_.showOffCameraTick = Battle().Now() + 200;
            break;
        default:
            (new WinLose)->Setup(rec_.palette, gGlobals.gameMode != GM_LEGEND);
            if (gGlobals.gameMode == GM_LEGEND) (new LegendOpponent)->Setup(rec_.palette, true);
            if (gGlobals.gameMode == GM_LINK) {
                if (gEventMgr) gEventMgr->GameClock().Update();
                for (;;) {
                    rec_.turnCounter = -2;
                    while (!SendTurn()) {
                    }
                    rec_.turnCounter = -1;
                    if (ReceiveTurn()) break;
                }
                rec_.turnCounter = 0;
                // An opening exchange that failed on a link is a link lost:
                // the player is told so, and offered the computer for the
                // peer's side, as when the link goes down later. (Without a
                // link device there was no link to lose.)
                if (gGlobals.linkDown && HasRemoteSide() && gCommMgr && gCommMgr->Device() &&
                    gCommMgr->Device() != &TNULL::Instance())
                    MainOpenLinkEnder();
            }
            break;
    }
}

void World::SetupRubberBand() { EnableRubberBand(true, false); }

// ---------------------------------------------------------------------------
// Clean-up

void World::Cleanup() {
    static constexpr SetupStep kSteps[] = {
        {"rubber band", &World::CleanupRubberBand},
        {"goodbye", &World::CleanupGoodbye},
        {"units and computer opponent", &World::CleanupUnits},
        {"animations", &World::CleanupAnims},
        {"palette", &World::CleanupPalette},
        {"controls", &World::CleanupControls},
        {"panel cels and buttons", &World::CleanupPanelCels},
        {"message and notes", &World::CleanupNotes},
        {"items and view", &World::CleanupItemsAndView},
        {"sounds", &World::CleanupSounds},
        {"terrain set", &World::CleanupTerrainSet},
    };
    for (const SetupStep& s : kSteps) {
        Step(s.name);
        (this->*s.run)();
    }
}

void World::CleanupRubberBand() { EnableRubberBand(false, false); }

void World::CleanupGoodbye() { SendGoodbye(); }

void World::CleanupUnits() {
    units_.FreeAll();
    ai_.Cleanup();
}

void World::CleanupAnims() {
    while (anims_.Count() > 0) {
        const grip g = grip(anims_.First());
        anims_.Remove(uint32(g));
        if (VRH_Ani* a = AFindObject<VRH_Ani>(g)) {
            view_.RemoveAni(g);
            delete a;
        }
    }
}

void World::CleanupPalette() {
    if (TPalette* p = BattlePalette()) {
        p->FadeOut(64);
        delete p;
    }
    rec_.palette = 0;
}

void World::CleanupControls() {
    DeleteObject(rec_.viewButton);
    DeleteObject(rec_.researchButton);
    DeleteObject(rec_.worldMap);
    DeleteObject(rec_.background);
    DeleteObject(rec_.useItemButton);
    DeleteObject(rec_.messageButton);
    DeleteObject(rec_.noteButton);
    DeleteObject(rec_.chatBox);
    if (rec_.chatText && gMemMgr->GripState(rec_.chatText) == 3) AFree(rec_.chatText);
    rec_.chatText = 0;
}

void World::CleanupPanelCels() {
    for (int32& n : rec_.panelCels) {
        if (n && gResMgr)
            if (grip g = ALoad(RES_CEL, n, true)) AReleaseRes(g, true);
        n = 0;
    }
    for (grip& b : rec_.menuButtons) DeleteObject(b);
    for (grip& b : rec_.commandButtons) DeleteObject(b);
    for (grip& b : rec_.choiceButtons) DeleteObject(b);
}

void World::CleanupNotes() {
    DeleteObject(rec_.messageEntry);
    DeleteObject(rec_.noteBox);
    if (rec_.noteText && gMemMgr->GripState(rec_.noteText) == 3) AFree(rec_.noteText);
    rec_.noteText = 0;
}

void World::CleanupItemsAndView() {
    items_.RemoveAll();
    view_.Cleanup();
}

void World::CleanupSounds() {
    // The application's eight pool sounds and its room sound stop with the
    // battle.
    StopSounds();
    music_.Stop();
}

void World::CleanupTerrainSet() {
    if (terrainSet_ && gResMgr && AFindObject<Resource>(terrainSet_)) AReleaseRes(terrainSet_, true);
    terrainSet_ = 0;
    if (gResMgr) gResMgr->PurgeAll();
}

World* CurrentWorld() {
    // Asked many times a tick by every unit: the class test is made once for
    // each object that enters the grip (its serial changes with each).
    static grip cachedGrip = 0;
    static uint32 cachedSerial = 0;
    static TMovable* cachedObject = nullptr;
    static World* cachedWorld = nullptr;
    const grip g = gGlobals.worldGrip;
    if (!g) return nullptr;
    TMovable* m = ObjectMgr::Live(g);
    if (!m) return nullptr;
    const uint32 serial = ObjectMgr::Serial(g);
    if (g != cachedGrip || serial != cachedSerial || m != cachedObject) {
        cachedGrip = g;
        cachedSerial = serial;
        cachedObject = m;
        cachedWorld = dynamic_cast<World*>(m);
    }
    return cachedWorld;
}
