// Missiles on the battle map; see PROJECTL.HPP.
#include "PROJECTL.HPP"

#include "BYTES.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "WORLD.HPP"

VRH_SAVABLE_CLASS(Projectile);

namespace {

constexpr int32 kBlastSound = 7204;
constexpr int32 kStrikeSound = 7318;

bool Explodes(int32 kind) { return kind == 15 || kind == 17 || kind == 31; }

}  // namespace

Projectile::Projectile(Unit* shooter)
    : originX_(-1), originY_(-1), damage_(0), targetSerial_(0), shooterSerial_(0), projectileKind_(0), animBase_(0) {
    SetName("Projectile");
    layer_ = PROJECTILE_LAYER;
    if (shooter) {
        shooterSerial_ = shooter->serialNum;
        projectileKind_ = shooter->type;
        animBase_ = shooter->animBase;
    }
}

Projectile::~Projectile() = default;

void Projectile::WriteRecord(ByteWriter& w) const {
    w.zeros(3);
    w.i32(originX_);
    w.i32(originY_);
    w.i32(damage_);
    w.i32(targetSerial_);
    w.i32(shooterSerial_);
    w.u8(projectileKind_);
}

bool Projectile::ReadRecord(ByteReader& r) {
    r.skip(3);
    const int32 ox = r.i32(), oy = r.i32(), damage = r.i32(), target = r.i32(), shooter = r.i32();
    const uint8 kind = r.u8();
    if (!r.ok() || kind > 38 || !OnMap(ox, oy)) return false;
    originX_ = ox;
    originY_ = oy;
    damage_ = damage;
    targetSerial_ = target;
    shooterSerial_ = shooter;
    projectileKind_ = kind;
    return true;
}

int Projectile::Archive(uint16 mode, FILE* file) {
    ArchiveRecord(mode, file, PROJECTILE_RECORD_BYTES, [&](ByteWriter& w) { WriteRecord(w); },
                  [&](ByteReader& r) { ReadRecord(r); });
    return 1;
}

bool Projectile::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Ani::RestoreCheck(audit)) return false;
    if (projectileKind_ > 38) return audit.Fail("Projectile g%d: kind %d", OwnGrip(), int(projectileKind_));
    if (!OnMap(originX_, originY_)) return audit.Fail("Projectile g%d: an origin off the map", OwnGrip());
    if (animBase_ < 0 || animBase_ > 999999) return audit.Fail("Projectile g%d: an animation base", OwnGrip());
    return true;
}

void Projectile::PushAnimStep(int32 speed, int32 looping, int32 base, int32 f, int32 forward) {
    static constexpr int32 kOffset[8] = {32, 33, 34, 33, 32, 33, 34, 33};
    static constexpr uint8 kMirror[8] = {0, 0, 0, 0, 0, 1, 1, 1};
    static constexpr uint8 kFlip[8] = {0, 0, 0, 1, 1, 1, 0, 0};
    if (f < 0 || f > 7) f = 0;
    AniStep s{};
    s.facing = uint8(f);
    s.mirror = kMirror[f];
    s.flip = kFlip[f];
    s.forward = uint8(forward ? 1 : 0);
    s.loop = uint8(looping ? 1 : 0);
    s.resource = base + kOffset[f];
    s.rate = speed > 0 ? 20 / speed : 0;
    QueueStep(s);
    VRH_Ani::Cycle(0);
}

void Projectile::Launch(int32 target, int32 tx, int32 ty, int32 px, int32 py, int32 xStep, int32 yStep,
                        int32 ticksPerStep, int32 damage) {
    WorldServices& w = Battle();
    originX_ = tileX_;
    originY_ = tileY_;
    damage_ = damage;
    if (const grip room = w.RoomGrip()) SetContext(room);
    w.AddAni(OwnGrip());
    w.UpdateAniVisibility(OwnGrip());
    if (target) {
        targetSerial_ = target;
    } else if (OnMap(tx, ty)) {
        if (UnitLib* lib = w.GetUnitLib())
            if (Unit* u = lib->GetUnitAt(tx, ty)) targetSerial_ = u->serialNum;
    }
    StartMove(tx, ty, px, py, xStep, yStep, ticksPerStep);
}

void Projectile::ReportMissingAnim(int32 resource) {
    if (UnitLib* lib = Battle().GetUnitLib()) lib->RequirePicture(projectileKind_, resource);
}

void Projectile::Cycle(int32 flag) {
    VRH_Ani::Cycle(flag);
    if (done_ || Moving()) return;
    Arrive();
}

void Projectile::Arrive() {
    WorldServices& w = Battle();
    SetDone(true);
    int32 kind = 0;
    TMovable* target = targetSerial_ ? w.DerefSerial(targetSerial_, &kind) : nullptr;
    Unit* unit = kind == SERIAL_UNIT ? static_cast<Unit*>(target) : nullptr;
    MapSpace* space = kind == SERIAL_STRUCTURE ? static_cast<MapSpace*>(target) : nullptr;
    int32 ix = Move().targetX, iy = Move().targetY;
    if (unit) {
        ix = unit->TileX();
        iy = unit->TileY();
    }
    int32 sk = 0;
    TMovable* s = shooterSerial_ ? w.DerefSerial(shooterSerial_, &sk) : nullptr;
    Unit* shooter = sk == SERIAL_UNIT ? static_cast<Unit*>(s) : nullptr;
    const int32 pk = projectileKind_;
    if (Explodes(pk)) {
        if (OnMap(ix, iy)) {
            const grip g = w.NewAni(RES_ANIM, animBase_ + 38, 1, 5000, true, false, 4, ix, iy, false, 9, 18);
            if (g) w.UpdateAniVisibility(g);
        }
        w.LaunchSound(kBlastSound, ix, iy, false, 100);
        const int32 dk = pk == 15 ? DAMAGE_BLAST : DAMAGE_FIRE;
        if (unit)
            unit->TakeDamage(shooter, dk, originX_, originY_, damage_, pk == 15 ? 0 : 1);
        else if (space)
            space->TakeDamage(shooter, dk, originX_, originY_, damage_, ix, iy);
        w.NewTerrainUnit(pk == 15 ? EFFECT_FIRE2 : EFFECT_FIRE, ix, iy);
        return;
    }
    if (pk == 11 || pk == 22) w.LaunchSound(kStrikeSound, ix, iy, false, 100);
    if (unit)
        unit->TakeDamage(shooter, pk, originX_, originY_, damage_, 0);
    else if (space)
        space->TakeDamage(shooter, pk, originX_, originY_, damage_, ix, iy);
}
