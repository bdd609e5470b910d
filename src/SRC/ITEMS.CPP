// Items; see ITEMS.HPP.
#include "ITEMS.HPP"

#include <cstring>

#include "MAPS.HPP"
#include "RESOURCE.HPP"
#include "MONO.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"
#include "os_linux.hpp"

VRH_SAVABLE_CLASS(VRHItem);
VRH_SAVABLE_CLASS(ItemMgr);

const char kItemNames[ITEM_TYPES][ITEM_NAME_BYTES] = {
    "",
    "BERSERKER BREW",
    "BOAR BURGER",
    "BOG BOOTS",
    "DAEMON'S BANE",
    "DOWRY CHEST",
    "DRIFT DISC",
    "FROST CAPE",
    "HEALING SALVE",
    "KEY",
    "MAP",
    "MIGHT MANTLE",
    "SACRED URN",
    "COMPONENT",
    "SHRUB SPRITE",
    "STORM BRACERS",
    "TELEPORT TOME",
    "TRAILFINDER",
    "VERDANT SHIELD",
    "VIRTUE VEIL",
    "WEIRD WAND",
    "MASON MIX",
    "MANA ORB",
    "HARPY NET",
    "",
};

namespace {

constexpr int32 kMaxima[ITEM_TYPES] = {0, 5, 999, 3, 3, 4, 3, 3, 5, 4, 10, 3, 3,
                                       6, 3, 3,   3, 3, 3, 3, 3, 5, 5, 3, 0};

bool ValidType(int32 type) { return type > 0 && type < ITEM_TYPES; }

void Debug(const char* text) {
    if (gMono) gMono->Out("%s", text);
}

}  // namespace

int32 ItemAnimRes(int32 type) { return ValidType(type) ? 2498 + 2 * type : 0; }

int32 ItemUseRange(int32 type) { return type == ITEM_TELEPORT_TOME ? 9999 : 1; }

int32 ItemUseClass(int32 type) {
    if (type == 0) return ITEM_NOT_USABLE;
    switch (type) {
        case 1: case 2: case 8: case 16: case 20: case 21: return ITEM_ON_TARGET;
        default: return ITEM_AT_ONCE;
    }
}

bool ItemCanUseOn(int32 type, int32 targetKind, int32 x, int32 y) {
    switch (type) {
        case 1: case 2: case 8: return targetKind == 2;
        case 16: return targetKind == 1 || targetKind == 3;
        case 20: {
            Map* map = Battle().GetMap();
            return targetKind == 1 && map && map->GetTerrainValue(x, y, TK_MOVE) < 3;
        }
        case 21: return targetKind == 2 || targetKind == 3;
        default: return false;
    }
}

bool ItemKeptAfterUse(int32 type) {
    switch (type) {
        case 1: case 2: case 8: case 10: case 21: case 22: return false;
        default: return true;
    }
}

int32 ItemMaximum(int32 type) { return type >= 0 && type < ITEM_TYPES ? kMaxima[type] : 0; }

// ---------------------------------------------------------------------------
// VRHItem

VRHItem::VRHItem(int32 type) : itemReserved_(0), itemType_(uint8(type)) {
    kind_ = ANI_ITEM;
    layer_ = LAYER_ITEMS;
    SetName("VRHItem");
    SetRes(RES_ANIM, ItemAnimRes(type), 1);
}

VRHItem::~VRHItem() = default;

int VRHItem::Archive(uint16 mode, FILE* file) {
    if (mode == SAVE_WRITE) {
        const uint8 record[2] = {itemReserved_, itemType_};
        ArchiveWrite(file, record, sizeof record);
    } else if (mode == RESTORE_READ) {
        uint8 record[2];
        if (ArchiveRead(file, record, sizeof record) && record[1] < ITEM_TYPES) {
            itemReserved_ = record[0];
            itemType_ = record[1];
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// ItemMgr

ItemMgr::ItemMgr() : items_(30, true) {
    SetName("ItemMgr");
    items_.SetName("items");
    std::memset(&t_, 0, sizeof t_);
    std::memcpy(t_.names, kItemNames, sizeof t_.names);
    for (int32 type = 0; type < ITEM_TYPES; ++type) {
        t_.anim[type] = ItemAnimRes(type);
        t_.maxima[type] = kMaxima[type];
    }
}

ItemMgr::~ItemMgr() { RemoveAll(); }

void ItemMgr::WriteRecord(ByteWriter& w) const {
    w.u32(t_.reserved);
    for (grip g : t_.grid) w.i32(g);
    w.bytes(t_.reserved2, sizeof t_.reserved2);
    for (int32 a : t_.anim) w.i32(a);
    w.bytes(t_.names, sizeof t_.names);
    w.bytes(t_.random, sizeof t_.random);
    w.u8(t_.padding);
    for (int32 c : t_.counts) w.i32(c);
    for (int32 m : t_.maxima) w.i32(m);
}

bool ItemMgr::ReadRecord(ByteReader& r) {
    ItemTables t;
    t.reserved = r.u32();
    for (grip& g : t.grid) g = r.i32();
    r.bytes(t.reserved2, sizeof t.reserved2);
    for (int32& a : t.anim) a = r.i32();
    r.bytes(t.names, sizeof t.names);
    r.bytes(t.random, sizeof t.random);
    t.padding = r.u8();
    for (int32& c : t.counts) c = r.i32();
    for (int32& m : t.maxima) m = r.i32();
    if (!r.ok() || !ValidTables(t)) return false;
    t_ = t;
    return true;
}

bool ItemMgr::ValidTables(const ItemTables& t) {
    for (grip g : t.grid)
        if (g < 0 || g >= GRIPS_MAX) return false;
    for (int32 type = 0; type < ITEM_TYPES; ++type)
        if (t.counts[type] < 0 || t.maxima[type] < 0 || !std::memchr(t.names[type], 0, ITEM_NAME_BYTES)) return false;
    return true;
}

int ItemMgr::Archive(uint16 mode, FILE* file) {
    ArchiveRecord(
        mode, file, ITEM_MGR_RECORD_BYTES, [&](ByteWriter& w) { WriteRecord(w); },
        [&](ByteReader& r) { ReadRecord(r); });
    return 1;
}

bool ItemMgr::RestoreCheck(RestoreAudit& audit) {
    if (!Periodic::RestoreCheck(audit) || !audit.Member(items_, typeid(List)) || !items_.RestoreCheck(audit))
        return false;
    if (!ValidTables(t_)) return audit.Fail("ItemMgr: damaged record");
    return true;
}

VRHItem* ItemMgr::GetItem(int32 x, int32 y) const {
    if (!OnMap(x, y) || !t_.grid[y * MAP_W + x]) return nullptr;
    return AFindObject<VRHItem>(t_.grid[y * MAP_W + x]);
}

int32 ItemMgr::ItemTypeByName(const char* name) const {
    for (int32 type = 0; type < ITEM_TYPES; ++type)
        if (std::strcmp(t_.names[type], name) == 0) return type;
    return 0;
}

int32 ItemMgr::RandomItemType() const {
    int32 type = ARandom(24) + 1;
    for (int i = 0; i < 24; ++i) {
        if (t_.random[type]) return type;
        type = type % 24 + 1;
    }
    return 0;
}

void ItemMgr::SetRandomFlag(int32 type, bool on) {
    if (type >= 0 && type < ITEM_TYPES) t_.random[type] = on ? 1 : 0;
}

VRHItem* ItemMgr::NewItem(int32 type) {
    if (!ValidType(type) || t_.counts[type] >= t_.maxima[type]) return nullptr;
    VRHItem* item = new VRHItem(type);
    ++t_.counts[type];
    items_.Add(uint32(item->OwnGrip()));
    return item;
}

void ItemMgr::ReleaseItem(VRHItem* item) {
    if (!item) return;
    const int32 type = item->ItemType();
    if (type < ITEM_TYPES && t_.counts[type] > 0) --t_.counts[type];
    delete item;
}

VRHItem* ItemMgr::PlacedItem(int position) {
    if (position < 1 || position > items_.Count()) return nullptr;
    const grip g = grip(items_.GetValue(position));
    return g ? AFindObject<VRHItem>(g) : nullptr;
}

void ItemMgr::Discard(VRHItem* item) {
    if (!item) return;
    const grip g = item->OwnGrip();
    items_.Remove(uint32(g));
    Battle().RemoveAni(g);
    ReleaseItem(item);
}

int32 ItemMgr::TakeItem(int32 x, int32 y) {
    VRHItem* item = GetItem(x, y);
    if (!item) return 0;
    const grip g = item->OwnGrip();
    const int32 type = item->ItemType();
    items_.Remove(uint32(g));
    Battle().RemoveAni(g);
    t_.grid[y * MAP_W + x] = 0;
    ReleaseItem(item);
    return type;
}

bool ItemMgr::Acceptable(int32 cx, int32 cy, int32 x, int32 y, int32 type, bool notHere) const {
    Map* map = Battle().GetMap();
    if (type != 0 && t_.grid[cy * MAP_W + cx]) return false;
    if (map) {
        if (map->GetTerrainValue(cx, cy, TK_MOVE) > 5) return false;
        if (const MapSpace* s = map->GetSpace(cx, cy); s && s->hitPoints != 0) return false;
        if (map->GetTerrainType(cx, cy) == TK_CAULDRON) return false;
    }
    if (UnitLib* lib = Battle().GetUnitLib())
        if (const Unit* u = lib->GetUnitAt(cx, cy); u && u->type == 1 && u->currentAction == UA_BUILD) return false;
    if (notHere && cx == x && cy == y) return false;
    return true;
}

int32 ItemMgr::PlaceItem(int32 x, int32 y, int32 type, int32 radius, bool notHere) {
    if (!OnMap(x, y) || type > 24 || type < 0) {
        if (gMono) gMono->Out("ItemMgr::PlaceItem(X%d, Y%d, I%d) - error, invalid parameter.\n", int(x), int(y), int(type));
        if (type < 0) OsLog("ItemMgr::PlaceItem() - item type %d refused", int(type));
        return 0;
    }
    WorldServices& w = Battle();
    Map* map = w.GetMap();
    for (int32 r = 0; r <= radius; ++r) {
        int32 cx = 0, cy = 0;
        for (bool more = Map::NextRingCell(x, y, r, &cx, &cy, true); more;
             more = Map::NextRingCell(x, y, r, &cx, &cy, false)) {
            if (!Acceptable(cx, cy, x, y, type, notHere)) continue;
            if (type == ITEM_COMPONENT && map && map->GetTerrainType(cx, cy) == TK_STRUCTURE) {
                const MapSpace* s = map->GetSpace(cx, cy);
                // The structure of the side played here takes it in; in a
                // link game both machines must take it in alike, so there a
                // structure of either person's side does.
                const bool taker = gGlobals.gameMode == GM_LINK
                                       ? s && (s->owner == 2 || s->owner == 4) && w.SideController(s->owner) != SIDE_COMPUTER
                                       : s && s->owner == w.PlayerSide();
                if (taker) {
                    const grip a = w.NewAni(1, 334, 1, LAYER_ITEMS, true, false, 4, cx, cy, false, 9, 18);
                    if (a) w.UpdateAniVisibility(a);
                    w.CountDeliveredItem();
                    w.ShowMessage(x, y, 1100, 106, 0, 0, 0, 0);
                    w.CheckVictory(x, y);
                    return 1;
                }
            }
            if (type == 0) {
                t_.grid[cy * MAP_W + cx] = 0;
                return 1;
            }
            VRHItem* item = NewItem(type);
            if (!item) {
                Debug("Max item count exceeded for this type.\n");
                return 0;
            }
            item->UpdateRect();
            item->SetContext(w.RoomGrip());
            w.AddAni(item->OwnGrip());
            item->SetTilePos(cx, cy, 9, 18);
            item->SetMoved(false);
            t_.grid[cy * MAP_W + cx] = item->OwnGrip();
            if (type == ITEM_DOWRY_CHEST || type == ITEM_KEY) w.CheckVictory(cx, cy);
            return 1;
        }
    }
    return 0;
}

void ItemMgr::RemoveAll() {
    while (items_.Count() > 0) {
        const grip g = grip(items_.First());
        items_.Remove(uint32(g));
        for (grip& cell : t_.grid)
            if (cell == g) cell = 0;
        if (VRHItem* item = AFindObject<VRHItem>(g)) delete item;
    }
}
