// Resource objects, AutoRes and squibs from text tables.
#include <gtest/gtest.h>

#include <map>

#include "APIRES.HPP"
#include "BYTES.HPP"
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

}  // namespace
