// Melee, missiles and guarding on the battle's parts (no window): the blow
// lands on the swing's second cel with its sound, a missile flies and hurts
// on arrival (nobody when its target has gone), the waits before the first
// decision and between swings, the vampire's drain and the basilisk's stone,
// the enemy search with its preferences, the choice between an enemy and a
// structure, and the acolyte's mana.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "BYTES.HPP"
#include "LIST.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "PROJECTL.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "map_fixture.hpp"

using namespace vrhtest;

namespace {

// Each test places units on fixed tiles and moves the clock itself, ticking only the unit or
// missile it studies. A victim that is never ticked stays where it was put and does not strike
// back. Results are read from the units' fields or from the text lines the parts write to
// parts.svc.log. Tests that run through a table free their units after each case, so that the next
// case finds the same tiles empty.
class Combat : public UnitPartsTest {
protected:
    Unit* Make(int32 type, int32 side, int32 x, int32 y, uint8 order = UA_NOTHING) {
        return MakeUnit(type, side, x, y, order);
    }
    // The clock moves on before the unit cycles, so a wait such as nextActTick is measured against
    // the new time. No other unit on the map gets a turn.
    void Tick(Unit* u) {
        ++parts.svc.now;
        u->Cycle(0);
    }
    // Matching is by prefix: "sound 7318" counts that sound on any tile, while "sound 7260 at 7
    // 26" ties it to one.
    int Count(const std::string& prefix) const { return int(parts.svc.Lines(prefix).size()); }
    // The missiles the view was given since the log was cleared.
    std::vector<Projectile*> Missiles() const {
        // Reads the grip out of each "view adds g" line and looks the object up. A line whose grip
        // finds no Projectile is left out, so the result can be shorter than the log.
        std::vector<Projectile*> out;
        for (const std::string& l : parts.svc.Lines("view adds g")) {
            int g = 0;
            if (std::sscanf(l.c_str(), "view adds g%d", &g) == 1)
                if (Projectile* p = AFindObject<Projectile>(grip(g))) out.push_back(p);
        }
        return out;
    }
};

}  // namespace

TEST_F(Combat, AMeleeBlowLandsOnTheSwingsSecondCelWithItsSound) {
    // The expected sound is on the victim's tile (7, 26), not on the attacker's (6, 26).
    struct Case {
        int32 attacker;
        const char* sound;
    } cases[] = {{27, "sound 7260 at 7 26"}, {8, "sound 7258 at 7 26"}, {11, "sound 7314 at 7 26"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attacker);
        Unit* a = Make(c.attacker, 2, 6, 26);
        Unit* v = Make(26, 4, 7, 26);
        ASSERT_TRUE(a && v);
        // Enough hit points to outlive two blows, so the second can be seen as well.
        v->maxHitPoints = v->hitPoints = 200;
        a->SetPrimaryAction(UA_ATTACK, 7, 26);
        int blows = 0;
        // The loop ends at the second blow; 400 ticks is only the ceiling that keeps a unit that
        // never strikes from hanging the test.
        for (int i = 0; i < 400 && blows < 2; ++i) {
            // Cel, swing and hit points are taken before the tick, because the tick that lands the
            // blow may also move the animation on. Cels count from 0, so 1 is the second.
            const int32 cel = a->ShownCel();
            const bool swing = a->StepFacing() == 3;
            const int32 hp = v->hitPoints;
            Tick(a);
            if (v->hitPoints < hp) {
                ++blows;
                EXPECT_TRUE(swing);
                EXPECT_EQ(cel, 1) << "the blow lands on the second cel";
            }
        }
        EXPECT_EQ(blows, 2);
        // Exactly one sound for each of the two blows.
        EXPECT_EQ(Count(c.sound), 2);
        EXPECT_TRUE(Missiles().empty()) << "next to its target even a slinger strikes";
        units().FreeUnit(a->OwnGrip());
        units().FreeUnit(v->OwnGrip());
        parts.svc.log.clear();
    }
}

TEST_F(Combat, TheFirstDecisionWaitsAfterARecentAttack) {
    // With the clock at 1000 the first case has its memo at 980, so the unit may act at 980 + 60 =
    // 1040. The other two count 10 ticks from the moment the attack starts; for the computer's
    // unit the memo of 20 ticks ago makes no difference.
    struct Case {
        const char* what;
        int32 side;
        int32 memoAgo;  // -1: long ago
        int32 wait;     // from the memo, or (memo long ago) from now
        bool fromMemo;
    } cases[] = {
        {"a player's unit that attacked 20 ticks ago", 2, 20, 60, true},
        {"a player's unit that attacked long ago", 2, -1, 10, false},
        {"a computer's unit", 4, 20, 10, false},
    };
    // A late clock makes a memo of 0 truly long ago: 0 + 60 is far behind 1000.
    parts.svc.now = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit* a = Make(27, c.side, 6, 26);
        Unit* v = Make(26, c.side == 2 ? 4 : 2, 7, 26);
        ASSERT_TRUE(a && v);
        a->attackMemo = c.memoAgo < 0 ? 0 : int32(parts.svc.now) - c.memoAgo;
        // Copied before the order is given, so the expected tick rests on the value set here
        // whatever the attack does to the field.
        const int32 memo = a->attackMemo;
        a->SetPrimaryAction(UA_ATTACK, 7, 26);
        // Stops on the very tick the attack starts, so the clock read below is the one the wait
        // was counted from.
        for (int i = 0; i < 10 && !(a->currentAction == UA_ATTACK && a->actionStarted); ++i) Tick(a);
        ASSERT_EQ(a->currentAction, UA_ATTACK);
        const int32 base = c.fromMemo ? memo + c.wait : int32(parts.svc.now) + c.wait;
        EXPECT_GE(int32(a->nextActTick), base);
        EXPECT_LE(int32(a->nextActTick), base + 1);
        units().FreeUnit(a->OwnGrip());
        units().FreeUnit(v->OwnGrip());
    }
}

TEST_F(Combat, AnArchersShotWaitsLongerThanItsBlow) {
    // At x = 8 the target is two tiles from the archer at 6 and gets a shot, with a wait of 100;
    // at x = 7 it is adjacent and gets a blow, with a wait of 40.
    struct Case {
        int32 vx;
        uint32 wait;
        int32 state;
    } cases[] = {{8, 100, 4}, {7, 40, 3}};
    for (const Case& c : cases) {
        Unit* a = Make(22, 2, 6, 26);
        Unit* v = Make(26, 4, c.vx, 26);
        ASSERT_TRUE(a && v);
        // Action and target are set by hand and the swing started directly. No tick passes, so the
        // wait can be compared exactly.
        a->currentAction = UA_ATTACK;
        a->SetCurrentTarget(TARGET_UNIT, v, -1, -1);
        a->StartAttackSwing();
        EXPECT_EQ(a->nextActTick, parts.svc.now + c.wait) << c.vx;
        EXPECT_EQ(a->posture, 3);
        units().FreeUnit(a->OwnGrip());
        units().FreeUnit(v->OwnGrip());
    }
}

TEST_F(Combat, AMissileFliesAndHurtsOnArrivalAndNobodyWhenItsTargetHasGone) {
    for (bool targetGoes : {false, true}) {
        SCOPED_TRACE(targetGoes ? "target gone" : "target there");
        parts.svc.log.clear();
        Unit* a = Make(22, 2, 6, 26);
        Unit* v = Make(26, 4, 9, 26);
        ASSERT_TRUE(a && v);
        v->maxHitPoints = v->hitPoints = 200;
        const int32 vSerial = v->serialNum;
        a->SetPrimaryAction(UA_ATTACK, 9, 26);
        Projectile* p = nullptr;
        // Only the shooter is ticked here. The new missile does not move yet, which is why the
        // target must still have all its 200 hit points below.
        for (int i = 0; i < 300 && !p; ++i) {
            Tick(a);
            if (!Missiles().empty()) p = Missiles()[0];
        }
        ASSERT_TRUE(p) << "no missile";
        EXPECT_EQ(Count("sound 7272 at 6 26"), 1) << "the bow's sound";
        EXPECT_EQ(p->TargetSerial(), vSerial);
        EXPECT_EQ(p->ShooterSerial(), a->serialNum);
        EXPECT_EQ(p->Damage(), a->attack);
        EXPECT_EQ(p->OriginX(), 6);
        EXPECT_EQ(v->hitPoints, 200) << "nothing before it arrives";
        if (targetGoes) {
            // The target goes while the missile is in flight. The missile knows it by serial, so
            // its arrival has to cope with a serial that no longer names a unit; v is cleared so
            // the later steps skip it.
            units().FreeUnit(v->OwnGrip());
            v = nullptr;
        }
        // The missile now flies alone. The shooter gets no more ticks and cannot add a second one
        // to the counts.
        for (int i = 0; i < 200 && !p->Done(); ++i) {
            ++parts.svc.now;
            p->Cycle(0);
        }
        ASSERT_TRUE(p->Done()) << "the missile never arrived";
        // Expected in both cases: the sound belongs to the arrival, not to a hit.
        EXPECT_EQ(Count("sound 7318"), 1) << "the arrow strikes home";
        if (v) {
            EXPECT_LT(v->hitPoints, 200);
        }
        delete p;
        units().FreeUnit(a->OwnGrip());
        if (v) units().FreeUnit(v->OwnGrip());
    }
}

TEST_F(Combat, AMissilesRecordRoundTripsAndRefusesADamagedOne) {
    Unit* a = Make(11, 2, 6, 26);
    ASSERT_TRUE(a);
    Projectile* p = new Projectile(a);
    p->SetTilePos(6, 26, 9, 0);
    // The first argument, 77, must come back as the target's serial and the last, 3, as the
    // damage. No unit with that serial is needed, since the missile is only written and never
    // flown.
    p->Launch(77, 9, 26, 9, 9, 4, 4, 1, 3);
    ByteWriter w;
    p->WriteRecord(w);
    delete p;
    ASSERT_EQ(w.data().size(), PROJECTILE_RECORD_BYTES);
    Projectile* q = new Projectile(a);
    ByteReader r(w.data());
    ASSERT_TRUE(q->ReadRecord(r));
    EXPECT_EQ(q->OriginX(), 6);
    EXPECT_EQ(q->OriginY(), 26);
    EXPECT_EQ(q->Damage(), 3);
    EXPECT_EQ(q->TargetSerial(), 77);
    EXPECT_EQ(q->ShooterSerial(), a->serialNum);
    EXPECT_EQ(q->ProjectileKind(), 11);
    delete q;
    // Each case changes one byte of a good record: byte 23 holds the kind, where 39 is the first
    // value too high, and a 40 in byte 3 pushes the origin off the map.
    struct Bad {
        const char* what;
        size_t at;
        uint8 value;
    } bad[] = {{"a kind above 38", 23, 39}, {"an origin off the map", 3, 40}};
    for (const Bad& b : bad) {
        // A fresh copy each time, so that a record carries one fault and not those of earlier
        // cases.
        std::vector<uint8> bytes = w.data();
        bytes[b.at] = b.value;
        Projectile* t = new Projectile(a);
        ByteReader br(bytes);
        EXPECT_FALSE(t->ReadRecord(br)) << b.what;
        // An origin of -1 is what an unlaunched missile has, so a refused record must leave it as
        // it was.
        EXPECT_EQ(t->OriginX(), -1) << b.what << ": nothing taken";
        delete t;
    }
    // One byte short must be refused too, although every byte present is good.
    std::vector<uint8> shortBytes(w.data().begin(), w.data().end() - 1);
    ByteReader sr(shortBytes);
    Projectile* t = new Projectile(a);
    EXPECT_FALSE(t->ReadRecord(sr));
    delete t;
}

TEST_F(Combat, TheVampireDrainsWhatItsBlowTookAndTheBasiliskPetrifies) {
    Unit* vamp = Make(9, 2, 6, 26);
    Unit* v = Make(27, 4, 7, 26);
    ASSERT_TRUE(vamp && v);
    // Even the full attack of 10 would lift the vampire only from 10 to 20, below its 22, so the
    // maximum cannot hide part of the drain.
    vamp->maxHitPoints = 22;
    vamp->hitPoints = 10;
    vamp->attack = 10;
    v->defence = 3;
    const int32 before = v->hitPoints;
    vamp->SetPrimaryAction(UA_ATTACK, 7, 26);
    // Ends at the first loss, so the drain is compared with a single blow.
    for (int i = 0; i < 300 && v->hitPoints == before; ++i) Tick(vamp);
    ASSERT_LT(v->hitPoints, before);
    EXPECT_EQ(vamp->hitPoints, 10 + (before - v->hitPoints));
    // The vampire gives up its tile to the basilisk; the victim stays for the second half.
    units().FreeUnit(vamp->OwnGrip());

    Unit* bas = Make(13, 2, 6, 26);
    ASSERT_TRUE(bas);
    v->hitPoints = v->maxHitPoints = 100;
    bas->SetPrimaryAction(UA_ATTACK, 7, 26);
    // The victim is never ticked, so once given, the order to turn to stone stays in place for the
    // rest of the test.
    for (int i = 0; i < 300 && v->primaryAction != UA_GET_STONED; ++i) Tick(bas);
    EXPECT_EQ(v->primaryAction, UA_GET_STONED);
    // No second blow on a unit already turning to stone.
    const int32 hp = v->hitPoints;
    // The attack is forced again, so the basilisk has a reason to strike during the 200 ticks that
    // follow.
    bas->SetCurrentAction(UA_ATTACK, 7, 26);
    for (int i = 0; i < 200; ++i) Tick(bas);
    EXPECT_EQ(v->hitPoints, hp);
}

TEST_F(Combat, TheEnemySearchPrefersTheNearestWeakestAndItsTypesChoices) {
    // Two enemies next to a swordsman: the weaker; at equal strength the
    // later one in the scan, the last one the walk added.
    Unit* s = Make(27, 2, 10, 26);
    // Both enemies stand diagonally next to the swordsman, so distance cannot decide between them.
    Unit* e1 = Make(27, 4, 9, 25);
    Unit* e2 = Make(27, 4, 11, 27);
    ASSERT_TRUE(s && e1 && e2);
    e1->hitPoints = 5;
    EXPECT_EQ(s->FindEnemyInRange(), e1);
    e1->hitPoints = e2->hitPoints;
    EXPECT_EQ(s->FindEnemyInRange(), e2);
    // A remembered attacker is found beyond the reach, and forgotten.
    Unit* far = Make(27, 4, 20, 30);
    ASSERT_TRUE(far);
    // The weaker and nearer enemies are still there: the remembered attacker, ten tiles away, goes
    // before them. Its serial is used once and reset to 0.
    s->attackerSerial = far->serialNum;
    EXPECT_EQ(s->FindEnemyInRange(), far);
    EXPECT_EQ(s->attackerSerial, 0);
    units().FreeUnit(e1->OwnGrip());
    units().FreeUnit(e2->OwnGrip());
    units().FreeUnit(far->OwnGrip());
    units().FreeUnit(s->OwnGrip());

    // A brigand goes for the carrier, even the farther one.
    Unit* b = Make(3, 2, 10, 26);
    Unit* nearOne = Make(27, 4, 11, 26);
    Unit* carrier = Make(27, 4, 12, 26);
    ASSERT_TRUE(b && nearOne && carrier);
    // The distances of 1 to the near enemy and 2 to the carrier hold only if the brigand really
    // stands at 10.
    ASSERT_EQ(b->TileX(), 10);
    carrier->carriedItem = 8;
    EXPECT_EQ(b->FindEnemyInRange(), carrier);
}

TEST_F(Combat, AGoblinLeaderPicksOnlyWhatItsBandCanBeat) {
    Unit* leader = Make(29, 4, 10, 26);
    Unit* f1 = Make(29, 4, 9, 26);
    Unit* f2 = Make(29, 4, 9, 27);
    Unit* enemy = Make(27, 2, 11, 26);
    ASSERT_TRUE(leader && f1 && f2 && enemy);
    leader->BecomeLeader();
    // A band is tied from both ends: the follower carries the flag and its leader's serial, and
    // the leader has the follower on its list.
    for (Unit* f : {f1, f2}) {
        f->isFollower = 1;
        f->leaderSerial = leader->serialNum;
        leader->AddFollower(f);
    }
    leader->hitPoints = 10;
    f1->hitPoints = 8;
    f2->hitPoints = 6;
    // The band has 10 + 8 + 6 = 24 hit points. An enemy with 13 is passed over, one with 12, half
    // the sum, is taken.
    struct Case {
        int32 enemyHp;
        bool found;
    } cases[] = {{13, false}, {12, true}};
    for (const Case& c : cases) {
        enemy->hitPoints = c.enemyHp;
        EXPECT_EQ(leader->FindEnemyInRange() == enemy, c.found) << c.enemyHp;
    }
    // The enemy still has the 12 hit points its leader accepted, so strength is not what holds the
    // follower back.
    EXPECT_EQ(f1->FindEnemyInRange(), nullptr) << "a follower never searches on its own";
}

TEST_F(Combat, ANearerStructureWinsOnlyByTwoTiles) {
    MapSpace* crypt = parts.map().GetSpace(9, 5);
    ASSERT_TRUE(crypt);
    ASSERT_EQ(crypt->owner, 4);
    Unit* u = Make(27, 2, 9, 6);
    ASSERT_TRUE(u);
    // Long enough to reach the enemy in both cases, at distance 2 and 3, so only the comparison
    // with the structure decides.
    u->attackRange = 5;
    // The crypt at (9, 5) is one tile from the unit at (9, 6). An enemy at y = 8 is two tiles
    // away, a lead of one for the crypt, and the unit is chosen; at y = 9 the lead is two and the
    // crypt wins.
    struct Case {
        int32 ey;
        bool structure;
    } cases[] = {{8, false}, {9, true}};
    for (const Case& c : cases) {
        Unit* e = Make(27, 4, 9, c.ey);
        ASSERT_TRUE(e);
        ASSERT_TRUE(u->ChooseNearestTarget());
        EXPECT_EQ(u->primaryTargetKind, c.structure ? TARGET_SPACE : TARGET_UNIT) << "enemy at " << c.ey;
        units().FreeUnit(e->OwnGrip());
    }
}

TEST_F(Combat, AGuardingAcolyteGathersItsTwentiethManaAndPrays) {
    Unit* a = Make(1, 2, 6, 26, UA_GUARD);
    ASSERT_TRUE(a);
    // One short of twenty, so a single gain is enough to bring on the prayer.
    a->storedMana = 19;
    bool gained = false, prayed = false;
    for (int i = 0; i < 600 && !prayed; ++i) {
        Tick(a);
        // Remembered once seen, so the check still holds if praying spends the mana.
        gained = gained || a->storedMana == 20;
        prayed = a->currentAction == UA_SKILL;
    }
    EXPECT_TRUE(gained);
    EXPECT_TRUE(prayed);
}

TEST_F(Combat, TheGripMapsRepairNeverEvictsAUnitStandingOnTheTile) {
    Unit* a = Make(27, 2, 6, 26, UA_GUARD);
    Unit* b = Make(27, 2, 8, 26, UA_GUARD);
    ASSERT_TRUE(a && b);
    // b is put on a's tile: the grip map keeps a.
    b->SetTilePos(6, 26, 9, 18);
    ASSERT_EQ(units().GetUnitAt(6, 26), a);
    // Checked after every tick, since b's repair must not take the tile even for a moment.
    for (int i = 0; i < 200; ++i) {
        Tick(b);
        ASSERT_EQ(units().GetUnitAt(6, 26), a) << "tick " << i;
    }
    // Once a has gone, b's watch finds its tile again.
    a->SetTilePos(10, 30, 9, 18);
    // Moving a away leaves the tile empty in the grip map although b stands there; only b's own
    // ticks enter it again.
    ASSERT_EQ(units().GetUnitGripAt(6, 26), 0);
    for (int i = 0; i < 200 && units().GetUnitAt(6, 26) != b; ++i) Tick(b);
    EXPECT_EQ(units().GetUnitAt(6, 26), b);
}
