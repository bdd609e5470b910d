// Serial numbers: handing out, taking back and looking up, as the battle's
// logic and the link name units and structures.
#include <gtest/gtest.h>

#include <functional>

#include "MAPSBASE.HPP"
#include "WORLD.HPP"
#include "map_fixture.hpp"

using namespace vrhtest;
using testing::ExitedWithCode;

namespace {

// One row of the table-driven tests: the name becomes part of the test's name, and run gets a
// fresh battle and its cleared serial table. The callback returns void, which is what lets a case
// use ASSERT_ macros to stop early.
struct SerialCase {
    const char* name;
    std::function<void(BattleParts&, Serials&)> run;
};

// A structure holding the number it was given.
MapSpace* NumberedSpace(Serials& s, int32 hitPoints = 10) {
    // The object must exist before it can take a number, because the table entry stores its grip.
    // Entry and object then name each other, and look-up checks both directions. The caller owns
    // the space; deleting it does not give the number back.
    MapSpace* space = new MapSpace(SF_MISC);
    space->hitPoints = space->maxHitPoints = hitPoints;
    space->SetSerial(s.GetNextSerialNum(SERIAL_STRUCTURE, space->OwnGrip()));
    return space;
}

// Each case starts from an empty table, so expected numbers such as 1 or 2 hold whatever the row
// order.
const SerialCase kCases[] = {
    {"numbers count up from 1 and wrap to 1 after 399",
     [](BattleParts&, Serials& s) {
         // Entry 0 is never handed out, so the loop takes 1 to 399 and fills the table.
         for (int32 n = 1; n < SERIALS_MAX; ++n) ASSERT_EQ(s.GetNextSerialNum(SERIAL_UNIT, 100 + n), n);
         EXPECT_EQ(s.next, 1);
         // The higher number is freed first on purpose: 7 still comes out before 250, so reuse
         // follows the search position and not the order of freeing.
         EXPECT_EQ(s.FreeSerialNum(250), 250);
         EXPECT_EQ(s.FreeSerialNum(7), 7);
         EXPECT_EQ(s.GetNextSerialNum(SERIAL_UNIT, 9), 7);  // the search starts at 1 again
         EXPECT_EQ(s.GetNextSerialNum(SERIAL_UNIT, 9), 250);
     }},
    {"a freed number waits until the search comes round to it",
     [](BattleParts&, Serials& s) {
         EXPECT_EQ(s.GetNextSerialNum(SERIAL_UNIT, 40), 1);
         EXPECT_EQ(s.GetNextSerialNum(SERIAL_UNIT, 41), 2);
         EXPECT_EQ(s.GetNextSerialNum(SERIAL_UNIT, 42), 3);
         // The search position is already at 4, so the freed 2 lies behind it and the next call
         // gives 4.
         EXPECT_EQ(s.FreeSerialNum(2), 2);
         EXPECT_EQ(s.GetNextSerialNum(SERIAL_UNIT, 43), 4);
         EXPECT_EQ(s.table[2].kind, SERIAL_FREE);
     }},
    {"the entry keeps the low byte of the kind and the grip",
     [](BattleParts&, Serials& s) {
         // 0x103 & 0xFF is 3, so the upper bits of the kind are dropped.
         ASSERT_EQ(s.GetNextSerialNum(0x103, 77), 1);
         EXPECT_EQ(s.table[1].kind, 3);
         EXPECT_EQ(s.table[1].object, 77);
     }},
    {"position 0 reads as 1",
     [](BattleParts&, Serials& s) {
         s.next = 0;
         EXPECT_EQ(s.GetNextSerialNum(SERIAL_UNIT, 5), 1);
         // Entry 0 has to stay free because serial 0 means the tile itself in FindBySerial.
         EXPECT_EQ(s.table[0].kind, SERIAL_FREE);
     }},
    {"numbers out of range, 0 and free numbers give nothing back",
     [](BattleParts&, Serials& s) {
         // 400 is the first number past the table, whose last entry is 399.
         for (int32 n : {-1, 0, 400, 5000}) {
             EXPECT_EQ(s.FreeSerialNum(n), 0) << n;
             EXPECT_EQ(s.DerefSerial(n, nullptr), nullptr) << n;
         }
         EXPECT_EQ(s.FreeSerialNum(12), 0);  // not allocated
     }},
    {"an object deleted without giving its number back frees its entry on look-up",
     [](BattleParts&, Serials& s) {
         MapSpace* space = NumberedSpace(s);
         const int32 n = space->Serial();
         // -5 is no kind the table uses, so it shows whether the call wrote to kind at all.
         int32 kind = -5;
         EXPECT_EQ(s.DerefSerial(n, &kind), space);
         EXPECT_EQ(kind, SERIAL_STRUCTURE);
         delete space;
         kind = -5;
         EXPECT_EQ(s.DerefSerial(n, &kind), nullptr);
         EXPECT_EQ(kind, -5);  // written only with an object
         EXPECT_EQ(s.table[n].kind, SERIAL_FREE);
         EXPECT_EQ(s.table[n].object, 0);
     }},
    {"a grip that now holds another kind of object frees the entry",
     [](BattleParts& parts, Serials& s) {
         // The host's grip is live but does not belong to a unit, so the recorded kind and the
         // object found disagree.
         const int32 n = s.GetNextSerialNum(SERIAL_UNIT, parts.hostGrip());
         EXPECT_EQ(s.DerefSerial(n, nullptr), nullptr);
         EXPECT_EQ(s.table[n].kind, SERIAL_FREE);
     }},
    {"an object that holds another number now gives none and its entry stays",
     [](BattleParts&, Serials& s) {
         MapSpace* space = NumberedSpace(s);
         const int32 n = space->Serial();
         // Only the object's own number changes here. Its grip and kind still match the entry, so
         // look-up refuses the object without freeing the entry, unlike the two cases above.
         space->SetSerial(n + 1);
         EXPECT_EQ(s.DerefSerial(n, nullptr), nullptr);
         EXPECT_EQ(s.table[n].kind, SERIAL_STRUCTURE);
         delete space;
     }},
    {"serial 0 is the tile itself while it lies on the map",
     [](BattleParts&, Serials& s) {
         struct Tile {
             int32 x, y, kind;
         };
         // The map is 32 tiles wide and 40 high: {31, 39} is the last tile, and 32 or 40 is one
         // step off it.
         for (const Tile& t : std::vector<Tile>{{0, 0, 1}, {31, 39, 1}, {32, 0, 0}, {0, 40, 0}, {-1, 5, 0}, {5, -1, 0}}) {
             int32 kind = -5;
             const SerialTarget target = s.FindBySerial(0, &kind, t.x, t.y, nullptr);
             EXPECT_EQ(kind, t.kind) << t.x << "," << t.y;
             // A tile target is true although its object is null, so callers must test the target
             // and not the object pointer.
             EXPECT_EQ(bool(target), t.kind != 0);
             EXPECT_EQ(target.object, nullptr);
         }
     }},
    {"a unit is no target while it disbands, dies or builds",
     [](BattleParts& parts, Serials& s) {
         Unit* u = parts.PutUnit(4, 2, 6, 6);
         struct Order {
             uint8 order;
             int32 kind;
         };
         // The closing UA_MOVE_TO row shows that the refusal follows the current order only: the
         // same unit is a target again once the order changes.
         for (const Order& o : std::vector<Order>{{UA_GUARD, 2}, {UA_DISBAND, 0}, {UA_DIE, 0}, {UA_BUILD, 0}, {UA_MOVE_TO, 2}}) {
             u->primaryAction = o.order;
             int32 kind = -5;
             const SerialTarget t = s.FindBySerial(u->serialNum, &kind, 0, 0, &parts.units());
             EXPECT_EQ(kind, o.kind) << int(o.order);
             EXPECT_EQ(t.AsUnit(), o.kind ? u : nullptr);
             EXPECT_NE(s.DerefSerial(u->serialNum, nullptr), nullptr);  // the number stays allocated
         }
     }},
    {"a unit the grip map does not hold at its tile is a target only of type 25",
     [](BattleParts& parts, Serials& s) {
         Unit* u = parts.PutUnit(4, 2, 6, 6);
         // The unit and its number stay as they were; only the map's record of who stands on the
         // tile is cleared.
         parts.units().SetUnitGripAt(6, 6, 0);
         EXPECT_FALSE(s.FindBySerial(u->serialNum, nullptr, 0, 0, &parts.units()));
         u->type = 25;
         EXPECT_TRUE(s.FindBySerial(u->serialNum, nullptr, 0, 0, &parts.units()));
     }},
    {"a structure is a target while it has hit points",
     [](BattleParts& parts, Serials& s) {
         MapSpace* space = NumberedSpace(s);
         int32 kind = 0;
         EXPECT_EQ(s.FindBySerial(space->Serial(), &kind, 0, 0, &parts.units()).AsSpace(), space);
         EXPECT_EQ(kind, SERIAL_STRUCTURE);
         space->hitPoints = 0;
         EXPECT_FALSE(s.FindBySerial(space->Serial(), &kind, 0, 0, &parts.units()));
         // FindBySerial resets kind when it finds no target, whereas DerefSerial leaves it
         // untouched.
         EXPECT_EQ(kind, SERIAL_FREE);
         delete space;
     }},
    {"an entry of kind 1 is the tile it is asked for",
     [](BattleParts& parts, Serials& s) {
         const int32 n = s.GetNextSerialNum(SERIAL_TILE, parts.hostGrip());
         EXPECT_TRUE(s.FindBySerial(n, nullptr, 3, 4, nullptr));
         EXPECT_FALSE(s.FindBySerial(n, nullptr, 32, 4, nullptr));
     }},
    {"the area reads back what it wrote and refuses entries out of range",
     [](BattleParts&, Serials& s) {
         s.GetNextSerialNum(SERIAL_UNIT, 44);
         s.GetNextSerialNum(SERIAL_STRUCTURE, 45);
         ByteWriter w;
         s.Write(w);
         ASSERT_EQ(w.size(), SERIALS_BYTES);
         Serials back;
         back.Clear();
         ByteReader r(w.data());
         ASSERT_TRUE(back.Read(r));
         EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
         // The area is the 4-byte position followed by 8 bytes an entry, kind then grip. The
         // offsets are 0 for the position, 4 + 8 * 9 = 76 for a kind and 80 for that entry's grip.
         // The entry is free here, so a bad grip is refused even where no number is allocated.
         for (size_t at : {size_t(0), size_t(4 + 8 * 9), size_t(4 + 8 * 9 + 4)}) {
             std::vector<uint8> bad = w.data();
             // Values are stored low byte first, so at + 3 is the top byte and the value becomes
             // at least 0x7F000000.
             bad[at + 3] = 0x7F;  // next, a kind, a grip far out of range
             ByteReader br(bad);
             EXPECT_FALSE(back.Read(br)) << at;
         }
         // 100 bytes hold the position and 12 entries, so the data runs out inside the table.
         ByteReader shortReader(w.data().data(), 100);
         EXPECT_FALSE(back.Read(shortReader));
     }},
};

class SerialNumbers : public testing::TestWithParam<SerialCase> {};

TEST_P(SerialNumbers, Behave) {
    BattleParts parts;
    Serials& s = parts.serials();
    // Clearing comes after the battle is built and before the case runs, so that numbering starts
    // at 1.
    s.Clear();
    GetParam().run(parts, s);
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialNumbers, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SerialCase>& i) {
                             std::string n = i.param.name;
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // the names must be unique. Two case names that differ only in
                             // punctuation would therefore clash.
                             for (char& c : n)
                                 if (!std::isalnum(uint8(c))) c = '_';
                             return n;
                         });

TEST(SerialNumbersFull, RunningOutIsFatal) {
    Serials s;
    s.Clear();
    for (int32 n = 1; n < SERIALS_MAX; ++n) s.GetNextSerialNum(SERIAL_UNIT, n);
    // The call runs in a child process, which must exit with code 1 and print this text to stderr.
    // The line number is matched loosely, but the message and the source path are fixed.
    EXPECT_EXIT(s.GetNextSerialNum(SERIAL_UNIT, 1), ExitedWithCode(1),
                "World::GetNextSerialNum\\(\\) - error, out of serial numbers!\n\n\tat line [0-9]+, file "
                "src/SRC/WORLD.CPP");
}

// Without a table even serial 0 on tile 1,1 is no target, though with one it would be the tile.
// FindBySerial still overwrites kind, turning 9 into 0.
TEST(SerialNumbersFull, TheServicesWithoutATableAnswerNone) {
    WorldServices none;
    EXPECT_EQ(none.GetNextSerialNum(SERIAL_UNIT, 50), 0);
    EXPECT_EQ(none.FreeSerialNum(3), 0);
    EXPECT_EQ(none.DerefSerial(3, nullptr), nullptr);
    int32 kind = 9;
    EXPECT_FALSE(none.FindBySerial(0, &kind, 1, 1));
    EXPECT_EQ(kind, 0);
}

}  // namespace
