// Items lying on the battle map: the animation of each item type t, number
// 2498 + 2t (2500 for type 1 .. 2546 for type 24), two TRLE cels: the first
// the item on the map, 16 x 16 with the hot spot (7, 13) so that it sits on
// the tile's centre; the second its picture, 36 x 30, the item twice as large
// with a glint on a dark ground in a frame, which the panel's item slot and
// the encyclopedia show. The encyclopedia shows the component (type 13) as
// picture 2525, the same two cels. And the item names as messages show and
// speak them (text group 1130, entry = item type).
#include "ITEMS.HPP"
#include "mkdata.hpp"

namespace mkdata {

namespace {

constexpr uint8 kClear = 254;
constexpr int kSize = 16;

const TextGroup kItemNames = {
    {1, "Berserker Brew"}, {2, "Boar Burger"},    {3, "Bog Boots"},       {4, "Daemon's Bane"},
    {5, "Dowry Chest"},    {6, "Drift Disc"},     {7, "Frost Cape"},      {8, "Healing Salve"},
    {9, "Key"},            {10, "Map"},           {11, "Might Mantle"},   {12, "Sacred Urn"},
    {13, "Component"},     {14, "Shrub Sprite"},  {15, "Storm Bracers"},  {16, "Teleport Tome"},
    {17, "Trailfinder"},   {18, "Verdant Shield"}, {19, "Virtue Veil"},   {20, "Weird Wand"},
    {21, "Mason Mix"},     {22, "Mana Orb"},      {23, "Harpy Net"},
};

// Each item: a shape and two colours of the battle palette.
struct ItemLook {
    int shape;  // 0 flask, 1 round, 2 box, 3 boot, 4 book, 5 rod, 6 cloth, 7 disc
    uint8 body, trim;
};
constexpr ItemLook kLooks[ITEM_TYPES] = {
    {0, 0, 0},       {0, 26, 55},   {1, 170, 60},   {3, 166, 162},  {5, 140, 253},  {2, 172, 58},
    {7, 108, 15},    {6, 110, 15},  {0, 75, 14},    {5, 59, 56},    {4, 63, 168},   {6, 43, 28},
    {1, 125, 14},    {2, 213, 253}, {1, 78, 92},    {7, 122, 253},  {4, 137, 253},  {5, 44, 13},
    {2, 92, 77},     {6, 14, 141},  {5, 143, 110},  {1, 215, 10},   {1, 141, 143},  {6, 12, 9},
    {7, 0, 15},
};

Cel ItemCel(int type, int cel) {
    Cel c = BlankCel(7, 13, kSize, kSize, kClear);
    const ItemLook& k = kLooks[type];
    auto put = [&](int x, int y, uint8 v) { PutPixel(c, x, y, v); };
    auto box = [&](int x1, int y1, int x2, int y2, uint8 v) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) put(x, y, v);
    };
    switch (k.shape) {
        case 0: box(6, 2, 9, 5, k.trim), box(3, 6, 12, 14, k.body); break;
        case 1:
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                    if ((x - 7) * (x - 7) + (y - 9) * (y - 9) <= 25) put(x, y, (x + y) % 5 ? k.body : k.trim);
            break;
        case 2: box(2, 5, 13, 14, k.body), box(2, 8, 13, 9, k.trim); break;
        case 3: box(4, 2, 8, 12, k.body), box(4, 11, 13, 14, k.body), box(4, 2, 8, 3, k.trim); break;
        case 4: box(2, 3, 13, 14, k.body), box(7, 3, 8, 14, k.trim); break;
        case 5:
            for (int i = 0; i < 12; ++i) box(2 + i, 13 - i, 3 + i, 14 - i, k.body);
            box(11, 1, 14, 4, k.trim);
            break;
        case 6:
            for (int y = 2; y < 15; ++y) box(7 - (y - 2) / 2, y, 8 + (y - 2) / 2, y, y % 3 ? k.body : k.trim);
            break;
        case 7:
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x) {
                    const int d = (x - 7) * (x - 7) + 4 * (y - 10) * (y - 10);
                    if (d <= 42) put(x, y, d <= 12 ? k.trim : k.body);
                }
            break;
    }
    put(7, 15, 5);  // a shadow under the hot spot
    if (cel == 1) {
        put(4, 4, 255);
        put(5, 3, 255);
        put(3, 5, 255);
    }
    return c;
}

// The picture: the item with its glint at twice its size on a dark ground.
constexpr uint16 kPictureW = 36, kPictureH = 30;
Cel ItemPicture(int type) {
    const Cel item = ItemCel(type, 1);
    Cel c = BlankCel(0, 0, kPictureW, kPictureH, 2);
    for (int y = 0; y < kPictureH; ++y)
        for (int x = 0; x < kPictureW; ++x) {
            const int sx = (x - 2) / 2, sy = (y + 3) / 2;
            if (x < 2 || sx >= kSize || sy >= kSize) continue;
            const uint8 v = item.pixels[size_t(sy) * kSize + size_t(sx)];
            if (v != kClear) PutPixel(c, x, y, v);
        }
    for (int x = 0; x < kPictureW; ++x) {
        PutPixel(c, x, 0, 9);
        PutPixel(c, x, kPictureH - 1, 1);
    }
    for (int y = 0; y < kPictureH; ++y) {
        PutPixel(c, 0, y, 9);
        PutPixel(c, kPictureW - 1, y, 1);
    }
    return c;
}

Res ItemRes(uint32 number, int type) {
    Res r;
    r.type = RT_ANIM;
    r.number = number;
    r.cels = 2;
    r.data = MakeCels({ItemCel(type, 0), ItemPicture(type)}, true);
    r.trle = true;
    return r;
}

}  // namespace

void AddItemPictures(DataSet& set) {
    for (int type = 1; type < ITEM_TYPES; ++type) set.Add(ItemRes(uint32(ItemAnimRes(type)), type));
    set.Add(ItemRes(2525, ITEM_COMPONENT));
    AddTextGroup(set, 1130, kItemNames);
}

}  // namespace mkdata
