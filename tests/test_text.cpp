// Resource objects, AutoRes and squibs from text tables.
#include <gtest/gtest.h>

#include <map>

#include "APIRES.HPP"
#include "BYTES.HPP"
#include "OBJECT.HPP"
#include "TEXT.HPP"
#include "mkdata.hpp"
#include "res_fixture.hpp"

using namespace vrhtest;
using testing::ExitedWithCode;

namespace {

std::vector<uint8> Table(const std::map<uint32, std::string>& e) { return mkdata::MakeTextTable(e); }

uint16 Locks(uint8 type, int32 number) {
    grip g = AFindRes(type, number, false);
    return g ? static_cast<Resource*>(ADeref(g))->LockCount() : 0xFFFF;
}

TEST(Squib, EachLanguageBaseReadsItsOwnTableOfTheSampleData) {
    CwdGuard cwd(VRH_TEST_DATA_DIR);
    ResMgrHolder mgr;
    SquibRes s;
    const char* marks[3] = {"", "[DE] ", "[FR] "};
    for (int lang = 0; lang < 3; ++lang) {
        SquibRes::SetBase(lang);
        EXPECT_EQ(std::string(s.GetSquib(1100, 107, false)), std::string(marks[lang]) + "Not enough mana.");
        EXPECT_EQ(s.HeldResource()->Number(), 1100 + lang);
    }
    SquibRes::SetBase(0);
    // The closing quotes as the program's shut-down reads them; the English
    // table comes from the patch.
    EXPECT_STREQ(s.GetSquib(6000, 1000, false), "4");
    EXPECT_STREQ(s.GetSquib(6000, 1020, false), "Mana spent in haste is mana lent to the enemy.");
    EXPECT_STREQ(s.GetSquib(6000, uint32(std::atoi(s.GetSquib(6000, 1011, false))), false),
                 "- Sayings of the Varnhold masons");
}

TEST(Squib, MissingEntriesAreNullWhenQuietAndFatalOtherwise) {
    ResDir d;
    d.Stuff("TEXT", {Plain(RES_TEXT, 500, Table({{10, "ten"}, {20, "twenty"}, {30, "thirty"}})),
                     Plain(RES_TEXT, 501, Table({{10, "zehn"}})),
                     Plain(RES_TEXT, 600, Table({}))});
    d.Finish();
    ResMgrHolder mgr;
    SquibRes s;
    EXPECT_STREQ(s.GetSquib(500, 10, false), "ten");
    EXPECT_STREQ(s.GetSquib(500, 20, false), "twenty");
    EXPECT_STREQ(s.GetSquib(500, 30, false), "thirty");
    for (uint32 id : {0u, 9u, 15u, 31u, 0xFFFFFFFFu}) EXPECT_EQ(s.GetSquib(500, id, true), nullptr) << id;
    EXPECT_EQ(s.GetSquib(600, 1, true), nullptr);
    SquibRes::SetBase(1);
    EXPECT_STREQ(s.GetSquib(500, 10, false), "zehn");
    EXPECT_EXIT(s.GetSquib(500, 20, false), ExitedWithCode(1), "Can't find squib 501 - 20");
    SquibRes::SetBase(0);
    EXPECT_EXIT(s.GetSquib(700, 1, true), ExitedWithCode(1), "File not found: text/700\\.txt");
}

TEST(Squib, DamagedTablesFindNothingAndReadNothingOutside) {
    ResDir d;
    ByteWriter huge;  // a count far past the table
    huge.u32(0x40000000);
    huge.u32(0);
    huge.u32(5);
    std::vector<uint8> pastEnd = Table({{5, "five"}});
    pastEnd[4] = 200;  // entry 0's offset points past the table
    std::vector<uint8> noNul = Table({{5, "five"}});
    noNul.pop_back();  // the text runs to the end without its NUL
    d.Stuff("TEXT", {Plain(RES_TEXT, 1, huge.data()), Plain(RES_TEXT, 2, pastEnd),
                     Plain(RES_TEXT, 3, noNul), Plain(RES_TEXT, 4, {1, 0})});
    d.Finish();
    ResMgrHolder mgr;
    SquibRes s;
    for (int32 t = 1; t <= 4; ++t) EXPECT_EQ(s.GetSquib(t, 5, true), nullptr) << t;
}

TEST(Squib, OneHandleHoldsOneLockAndLetsItGo) {
    ResDir d;
    d.Stuff("TEXT", {Plain(RES_TEXT, 500, Table({{1, "a"}, {2, "b"}})),
                     Plain(RES_TEXT, 510, Table({{1, "c"}}))});
    d.Finish();
    ResMgrHolder mgr;
    {
        SquibRes s;
        s.GetSquib(500, 1, false);
        s.GetSquib(500, 2, false);
        EXPECT_EQ(Locks(RES_TEXT, 500), 1);
        s.GetSquib(510, 1, false);
        EXPECT_EQ(Locks(RES_TEXT, 500), 0);
        EXPECT_EQ(Locks(RES_TEXT, 510), 1);
        EXPECT_EQ(s.ClassId(), SQUIB_RES_CID);
    }
    EXPECT_EQ(Locks(RES_TEXT, 510), 0);
    // A handle whose resource was freed under it only forgets it.
    SquibRes s;
    s.GetSquib(500, 1, false);
    mgr->Release(s.Held(), true);
    s.UnlockIfValid();  // not in use: left alone
    s.Unlock();
    EXPECT_EQ(s.Held(), 0);
}

TEST(ResourceObject, LocksCountAndFlagsFollow) {
    ResDir d;
    d.Stuff("MAIN", {Plain(5, 1, {1, 2, 3})});
    d.Finish();
    ResMgrHolder mgr;
    Resource* r = static_cast<Resource*>(ADeref(ALoad(5, 1, false)));
    EXPECT_EQ(r->Flags(), RF_DEFAULT);
    EXPECT_STREQ(r->Name(), "Res: 1.5");
    r->Unlock(false);
    EXPECT_EQ(r->LockCount(), 0);
    r->Lock();
    r->Lock();
    r->Unlock(false);
    EXPECT_EQ(r->LockCount(), 1);
    EXPECT_TRUE(r->TestFlag(RF_LOCKED));
    r->Unlock(false);
    EXPECT_FALSE(r->TestFlag(RF_LOCKED));
    r->Lock();
    r->Unlock(true);
    EXPECT_EQ(r->LockCount(), 0);
    EXPECT_FALSE(r->IsDynamic());
    EXPECT_EQ(r->GetCel(1), nullptr);  // three bytes hold no cel header
    r->SetHolder(7);
    EXPECT_EQ(r->GetHolder(), 7u);
    r->SetHolder(0);  // not self-owned: nothing more
    EXPECT_EQ(AFindRes(5, 1, false), r->OwnGrip());

    AutoRes a(5, 1);
    EXPECT_EQ(a.Lock()[1], 2);
    EXPECT_EQ(r->LockCount(), 1);
    a.Unlock();
    EXPECT_EQ(r->LockCount(), 0);
    EXPECT_EXIT(a.SetAndLock(5, 2), ExitedWithCode(1), "File not found: pal/2\\.pal");
}

// Resources are engine objects: live at their own grip while loaded, gone
// with it; the manager and its list are objects in its system block.
TEST(ResourceObject, ResourcesAreObjectsAtTheirOwnGrips) {
    ResDir d;
    d.Stuff("MAIN", {Plain(5, 1, {1, 2, 3}), Plain(5, 2, {4})});
    d.Finish();
    ResMgrHolder mgr;
    EXPECT_EQ(AFindObject<ResourceMgr>(mgr->OwnGrip()), &*mgr);
    EXPECT_LE(mgr->OwnGrip(), LAST_SYSTEM_GRIP);
    grip g = ALoad(5, 1, false);
    Resource* r = AObject<Resource>(g);
    EXPECT_EQ(r->OwnGrip(), g);
    EXPECT_EQ(gMemMgr->GetFlags(g), GRIP_DATA | GRIP_NOSAVE) << "carried by the manager, not the grips";
    EXPECT_EQ(r->ClassId(), CID_OBJECT);
    grip cel = ACreateCel(nullptr, 0, 0, 2, 2, 7, 0);
    EXPECT_EQ(AObject<Resource>(cel)->OwnGrip(), cel);
    const int live = ObjectMgr::LiveCount();
    mgr->Release(g, true);
    EXPECT_EQ(AFindObject<Resource>(g), nullptr);
    EXPECT_EQ(ObjectMgr::LiveCount(), live - 1);
    // Resources are carried by the manager's own records, never as objects.
    EXPECT_EQ(ObjectMgr::FindClass(typeid(Resource)), nullptr);
    EXPECT_NE(ObjectMgr::FindClass(typeid(AutoRes)), nullptr);
    EXPECT_NE(ObjectMgr::FindClass(typeid(SquibRes)), nullptr);
    // A grip that holds something else is no resource.
    grip plain = AAlloc(200);
    EXPECT_EXIT(AGetResData(plain), ExitedWithCode(1), "AObject\\(g[0-9]+\\) - not an object!");
    AFree(plain);
}

// Building an object at the start of a grip's block, not the block
// allocated last: only at the very start of a data grip that holds no object.
TEST(ResourceObject, AnObjectBuiltInAGripTakesThatGrip) {
    grip older = AAlloc(256);
    grip newer = AAlloc(256);
    Resource* r = new (ADeref(older)) Resource(InGrip{older});
    EXPECT_EQ(r->OwnGrip(), older);
    EXPECT_EQ(AFindObject<Resource>(older), r);
    EXPECT_EQ(gMemMgr->GetFlags(older), GRIP_DATA) << "no pointer grip was registered";
    EXPECT_EXIT(new (ADeref(older)) Resource(InGrip{older}), ExitedWithCode(1),
                "TMovable - g[0-9]+ already holds an object");
    EXPECT_EXIT(new (static_cast<char*>(ADeref(newer)) + 16) Resource(InGrip{newer}),
                ExitedWithCode(1), "TMovable - g[0-9]+ is not a block that starts at the object");
    EXPECT_EXIT(new (ADeref(newer)) Resource(InGrip{0}), ExitedWithCode(1),
                "TMovable - g0 is not a block that starts at the object");
    // Moved to another number with its grip.
    grip to = newer + 1;
    ASSERT_EQ(gMemMgr->GripState(to), 2);
    EXPECT_EQ(ObjectMgr::MoveObject(older, newer), 1) << "target in use";
    EXPECT_EQ(ObjectMgr::MoveObject(newer, to), 1) << "no object of its own at the source";
    EXPECT_EQ(ObjectMgr::MoveObject(older, older), 0);
    EXPECT_EQ(ObjectMgr::MoveObject(older, to), 0);
    EXPECT_EQ(r->OwnGrip(), to);
    EXPECT_EQ(AFindObject<Resource>(to), r);
    EXPECT_EQ(AFindObject<Resource>(older), nullptr);
    EXPECT_EQ(gMemMgr->GripState(older), 2);
    delete r;  // frees its grip
    EXPECT_EQ(gMemMgr->GripState(to), 2);
    AFree(newer);
}

// Object::ChangeResUse reaches the loaded resources' lock counts through the
// manager, and only while it exists.
TEST(ResourceObject, ChangeResUseLocksTheNewAndUnlocksTheOld) {
    ResDir d;
    d.Stuff("MAIN", {Plain(5, 1, {1}), Plain(5, 2, {2}), Plain(5, 3, {3})});
    d.Finish();
    Object o;
    {
        ResMgrHolder mgr;
        ALoad(5, 1, false);
        ALoad(5, 2, false);
        struct Case {
            const char* what;
            uint32 from, to;
            uint16 one, two;
        } cases[] = {
            {"no change", 1, 1, 0, 0},
            {"onto a loaded one", 3, 1, 1, 0},
            {"from it to another", 1, 2, 0, 1},
            {"to one that is not loaded", 2, 3, 0, 0},
            {"a count of 0 stays 0", 1, 3, 0, 0},
        };
        for (const Case& c : cases) {
            o.ChangeResUse(5, c.from, 5, c.to);
            EXPECT_EQ(Locks(5, 1), c.one) << c.what;
            EXPECT_EQ(Locks(5, 2), c.two) << c.what;
            EXPECT_EQ(AFindRes(5, 3, false), 0) << c.what << ": nothing is loaded for it";
        }
    }
    o.ChangeResUse(5, 1, 5, 2);  // no manager: nothing
}

// A handle's record is its one byte; its class survives a revive in place,
// and it keeps no address of what it holds.
TEST(Squib, AHandleIsASavableObject) {
    ResDir d;
    d.Stuff("TEXT", {Plain(RES_TEXT, 500, Table({{1, "a"}}))});
    d.Finish();
    ResMgrHolder mgr;
    SquibRes* s = new SquibRes;
    EXPECT_STREQ(s->GetSquib(500, 1, false), "a");
    FILE* f = std::tmpfile();
    EXPECT_EQ(s->Archive(SAVE_WRITE, f), 1);
    EXPECT_EQ(std::ftell(f), 1);
    std::rewind(f);
    EXPECT_EQ(s->Archive(RESTORE_READ, f), 1);
    EXPECT_EQ(s->Archive(SAVE_BEGIN, f), 0);
    std::fclose(f);
    const grip held = s->Held();
    // Revived over its own bytes: the same handle, holding the same table.
    new (s) SquibRes(ReviveTag{});
    EXPECT_EQ(s->Held(), held);
    EXPECT_EQ(s->HeldResource(), AFindObject<Resource>(held));
    EXPECT_EQ(s->ClassId(), SQUIB_RES_CID);
    EXPECT_STREQ(s->GetSquib(500, 1, false), "a") << "its class is back";
    EXPECT_EQ(Locks(RES_TEXT, 500), 1);
    delete s;
    EXPECT_EQ(Locks(RES_TEXT, 500), 0);
}

}  // namespace
