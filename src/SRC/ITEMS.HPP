// Items: objects that lie on single map cells and that units pick up, carry,
// use and drop. ItemMgr, embedded in the battle room, owns every item lying
// on the map: the 32 x 40 grid of item objects, the names of the 24 item
// types, how many of each exist and may exist, which types may appear as
// random drops and the animation of each type. Each lying item is a VRHItem,
// an animated map object of kind 4 on layer 2001.
//
// ARCHIVE RECORDS (TMovable::Archive: SAVE_WRITE writes, RESTORE_READ reads;
// both return 1), little-endian:
//   VRHItem 2 bytes: reserved, item type
//   ItemMgr 6600 bytes:
//     0 reserved (4)        4 grid, 1280 x u32 grips (index y x 32 + x)
//     5124 reserved (400)   5524 animation by type, 25 x int32
//     5624 names, 25 x 30   6374 random flags, 25 x u8   6399 padding (1)
//     6400 counts, 25 x int32                            6500 maxima, 25 x int32
// A record that is out of range (a grip outside the grip table, a type's
// count or maximum negative, a name without NUL) is refused and changes
// nothing. A saved game carries the manager whole with the object that
// embeds it, and every item in its own grip.
#pragma once

#include "BYTES.HPP"
#include "LIST.HPP"
#include "PERIODIC.HPP"
#include "VRHANI.HPP"

constexpr int32 ITEM_TYPES = 25;  // 0 none, 1..24
constexpr int32 ITEM_NAME_BYTES = 30;
constexpr size_t ITEM_MGR_RECORD_BYTES = 6600;

constexpr int32 ITEM_COMPONENT = 13;
constexpr int32 ITEM_DOWRY_CHEST = 5;
constexpr int32 ITEM_KEY = 9;
constexpr int32 ITEM_TELEPORT_TOME = 16;

// Use classes.
constexpr int32 ITEM_NOT_USABLE = 0;
constexpr int32 ITEM_AT_ONCE = 1;
constexpr int32 ITEM_ON_TARGET = 3;

// The built-in names of types 0..24 (0 and 24 empty).
extern const char kItemNames[ITEM_TYPES][ITEM_NAME_BYTES];

// The columns of the item table.
int32 ItemAnimRes(int32 type);
int32 ItemUseRange(int32 type);
int32 ItemUseClass(int32 type);
// Whether an item used on a target may be used on this one (selection kind
// 1 terrain, 2 unit, 3 structure, at cell x, y).
bool ItemCanUseOn(int32 type, int32 targetKind, int32 x, int32 y);
bool ItemKeptAfterUse(int32 type);
int32 ItemMaximum(int32 type);

class VRHItem : public VRH_Ani {
public:
    explicit VRHItem(int32 type);
    explicit VRHItem(ReviveTag t) : VRH_Ani(t) {}
    ~VRHItem() override;
    int Archive(uint16 mode, FILE* file) override;

    uint8 ItemType() const { return itemType_; }

private:
    uint8 itemReserved_;
    uint8 itemType_;
};

// The manager's record as it lies in memory (6600 bytes of fields).
struct ItemTables {
    uint32 reserved;
    grip grid[MAP_CELLS];
    uint8 reserved2[400];
    int32 anim[ITEM_TYPES];
    char names[ITEM_TYPES][ITEM_NAME_BYTES];
    uint8 random[ITEM_TYPES];
    uint8 padding;
    int32 counts[ITEM_TYPES];
    int32 maxima[ITEM_TYPES];
};
static_assert(sizeof(ItemTables) == ITEM_MGR_RECORD_BYTES);
static_assert(offsetof(ItemTables, anim) == 5524 && offsetof(ItemTables, names) == 5624);
static_assert(offsetof(ItemTables, random) == 6374 && offsetof(ItemTables, counts) == 6400);

class ItemMgr : public Periodic {
public:
    ItemMgr();
    explicit ItemMgr(ReviveTag t) : Periodic(t), items_(t) {}
    // Every item object goes first (RemoveAll).
    ~ItemMgr() override;
    int Archive(uint16 mode, FILE* file) override;
    bool RestoreCheck(RestoreAudit& audit) override;
    void WriteRecord(ByteWriter& w) const;
    bool ReadRecord(ByteReader& r);

    // The item object on a cell, or null (also off the map).
    VRHItem* GetItem(int32 x, int32 y) const;
    // The first type whose name equals the text exactly, else 0.
    int32 ItemTypeByName(const char* name) const;
    // A type whose random flag is set, from a synchronised draw; 0 when none.
    int32 RandomItemType() const;
    // A new item when fewer than the type's maximum exist, else null.
    VRHItem* NewItem(int32 type);
    // The type's count goes down (not below 0) and the object is destroyed.
    void ReleaseItem(VRHItem* item);
    // The type lying on the cell (0 none); the item leaves the map.
    int32 TakeItem(int32 x, int32 y);
    // Puts an item on the nearest acceptable cell within the radius (rings
    // from a random start); 1 placed (or a component delivered), 0 not.
    int32 PlaceItem(int32 x, int32 y, int32 type, int32 radius, bool notHere);
    // Destroys every item object (the battle's clean-up).
    void RemoveAll();
    // The placed item at a list position (1 is the first), or null.
    VRHItem* PlacedItem(int position);
    // A placed item leaves the list and the view and is released.
    void Discard(VRHItem* item);

    void SetRandomFlag(int32 type, bool on);
    bool RandomFlag(int32 type) const { return type >= 0 && type < ITEM_TYPES && t_.random[type]; }
    int32 Count(int32 type) const { return type >= 0 && type < ITEM_TYPES ? t_.counts[type] : 0; }
    int32 Maximum(int32 type) const { return type >= 0 && type < ITEM_TYPES ? t_.maxima[type] : 0; }
    const char* Name(int32 type) const { return type >= 0 && type < ITEM_TYPES ? t_.names[type] : ""; }
    int32 AnimOf(int32 type) const { return type >= 0 && type < ITEM_TYPES ? t_.anim[type] : 0; }
    const List& Items() const { return items_; }

private:
    static bool ValidTables(const ItemTables& t);
    bool Acceptable(int32 cx, int32 cy, int32 x, int32 y, int32 type, bool notHere) const;

    List items_;
    ItemTables t_;
};
