// Projectile: a missile on the battle map, an animated map object (kind 1)
// that flies along a straight pixel line from its shooter's tile to a target
// and hurts what it reaches on arrival, once; then it marks itself finished
// and the battle view deletes it. It holds its target and its shooter only by
// serial number, so either may be gone before it arrives: a target unit that
// has gone lets the flight end at its goal tile and hurt nobody there (an
// exploding kind still leaves its effect on the tile); a shooter that has
// gone lets the damage arrive with no attacker.
//
// The kind is the shooter's unit type: kinds 15, 17 and 31 explode (15 with
// the bombard's blast, 17 and 31 with fire), every other kind strikes with
// the damage kind of its own type.
//
// SAVED RECORD (Archive: SAVE_WRITE writes, RESTORE_READ reads, after the
//   VRH_Ani part; 24 bytes, little-endian):
//     0   3   reserved (written 0, ignored on reading)
//     3   int32 origin tile x    7  int32 origin tile y
//     11  int32 damage           15 int32 target serial (0 none)
//     19  int32 shooter serial   23 kind (1)
//   A read that is short, or holds a kind above 38 or an origin off the map,
//   changes nothing.
#pragma once

#include "VRHANI.HPP"

class ByteReader;
class ByteWriter;
class Unit;

constexpr size_t PROJECTILE_RECORD_BYTES = 24;
constexpr int32 PROJECTILE_LAYER = 3000;

class Projectile : public VRH_Ani {
public:
    // A missile of the shooter: its kind and animation base, the shooter's
    // serial, no target, drawn above the units.
    explicit Projectile(Unit* shooter);
    explicit Projectile(ReviveTag t) : VRH_Ani(t) {}
    ~Projectile() override;
    int Archive(uint16 mode, FILE* file) override;
    bool RestoreCheck(RestoreAudit& audit) override;
    void WriteRecord(ByteWriter& w) const;
    bool ReadRecord(ByteReader& r);

    // The flight and, on arrival, the hurt.
    void Cycle(int32 flag) override;
    // A picture of the shooter's type that the data lacks: fatal, with the
    // scenario and the type.
    void ReportMissingAnim(int32 resource) override;
    // Starts the flight from the present tile to the target (a serial, or 0:
    // the unit standing on the target tile, if any), the goal pixel inside
    // the target tile, x and y steps and the ticks a step, and the damage it
    // brings; joins the battle and its view.
    virtual void Launch(int32 targetSerial, int32 tileX, int32 tileY, int32 pixelX, int32 pixelY, int32 xStep,
                        int32 yStep, int32 ticksPerStep, int32 damage);
    // Appends the flying picture of a facing (base + 32..34, mirrored for the
    // others) at 20 / speed ticks a cel, and starts it when nothing plays.
    virtual void PushAnimStep(int32 speed, int32 looping, int32 animationBase, int32 facing, int32 forward);

    int32 OriginX() const { return originX_; }
    int32 OriginY() const { return originY_; }
    int32 Damage() const { return damage_; }
    int32 TargetSerial() const { return targetSerial_; }
    int32 ShooterSerial() const { return shooterSerial_; }
    uint8 ProjectileKind() const { return projectileKind_; }
    int32 AnimBase() const { return animBase_; }
    void SetAnimBase(int32 base) { animBase_ = base; }

private:
    void Arrive();

    int32 originX_, originY_;
    int32 damage_;
    int32 targetSerial_;
    int32 shooterSerial_;
    uint8 projectileKind_;  // the shooter's unit type
    int32 animBase_;
};
