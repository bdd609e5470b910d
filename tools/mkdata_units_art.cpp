// The pictures of the unit types: every animation of every type (see the
// table of numbers in mkdata_units.cpp), the portraits, the projectiles and
// their blasts, and the fixed animations of the unit rules.
//
// Each creature is a body plan (a walking figure, a beast, a lizard, a bird,
// a floating spirit, a sea creature, an egg, a pod, a blob, a walking
// cannon) with a look: its inks, head, weapon, extras and where it wears its
// side's colours (192..199, remapped for each side when it is drawn). The
// poses of an animation are made from the plan, the figure is turned to each
// of the five facings the pictures need and painted (mkdata_units_draw.cpp).
// Unit cels are raw (not TRLE), so the side colours are remapped however the
// sprite is drawn.
#include <algorithm>
#include <initializer_list>

#include "UNITGRP.HPP"
#include "mkdata_units.hpp"
#include "mkdata_units_draw.hpp"

namespace mkdata {

using namespace figure;

namespace {

// ---------------------------------------------------------------------------
// Looks

enum class Plan { Human, Beast, Lizard, Bird, Serpent, Eels, Egg, Pod, Blob, Cannon };
enum class Head { Bare, Hood, Helmet, Hair, LongHair, Cap, Skull, Leaves };
enum class Weapon { None, Staff, Sword, Dagger, Axe, Club, Hammer, Spear, Bow, Sling, Crossbow, Claws };
// Picks what the ranged pictures (base + 40) show. Melee repeats the act poses there; any other
// value makes AddTypeArt pose the figure through Pose::shot, which the walking figure answers with
// its own arm table for each kind.
enum class Shot { Melee, Bow, Sling, Crossbow, Hurl, Cast };
// Where the side's colours go. Human reads all but Spots and Banner, and Beast reads Collar and
// Band; the other plans place side-coloured parts themselves whatever this says, so changing it
// for a lizard or a bird alters nothing in the picture.
enum class Wear { Tunic, Robe, Cape, Sash, Collar, Band, Tabard, Hood, Spots, Banner };

// Bit flags, so each value must stay a distinct power of two. The fixed underlying type lets them
// be combined with | straight into Look::extras. A flag counts only for the plans that test it,
// and kHorns on a Beast means the whole unicorn variant, not just a horn.
enum Extra : uint32 {
    kRobe = 1,
    kCape = 2,
    kWings = 4,
    kWingArms = 8,
    kTail = 16,
    kShield = 32,
    kHalo = 64,
    kBeard = 128,
    kBirdLegs = 256,
    kHunch = 512,
    kDrips = 1024,
    kFlames = 2048,
    kHorns = 4096,
    kCrest = 8192,
    kEars = 16384,
    kGhost = 32768,   // no legs: the robe ends in a wisp
    kMask = 65536,
    kSeated = 131072, // always sitting (the praying acolyte)
    kBareArms = 262144,
};

// What sets one type apart from the standard figure. The defaults describe a complete plain person
// in a side-coloured tunic, so LookOf writes down only the differences and a new field needs a
// default that suits the existing types.
struct Look {
    Plan plan = Plan::Human;
    int32 size = 100;   // percent of the standard figure
    // Sticks of arms and legs take this in full, while of the excess over 100 the shoulders take
    // half, the torso a third and the arm length a quarter. It also works as a switch: from 140 up
    // the feet lose their boots, and above 140 the head gets smaller.
    int32 limbs = 100;  // limb thickness, percent
    Ink skin = Earth(3), body = Greys(2), legs = Greys(0), trim = Ramp(kBrown), hair = Ramp(kBrown, -3);
    Ink eyes = Solid(0);
    Head head = Head::Bare;
    Weapon weapon = Weapon::None;
    Shot shot = Shot::Melee;
    // Applies to the act poses alone; a type whose ranged pictures are to show a spell needs
    // Shot::Cast as well.
    bool castAct = false;  // the act shows a spell, not a blow
    Wear wear = Wear::Tunic;
    uint32 extras = 0;
    // More than a height: any value above 0 also gives the flying form of a Bird, a shadow under a
    // Human or Bird, a drop before the fall in the death pictures and a portrait of the whole
    // body.
    int32 hover = 0;  // display units above the ground
    bool vanish = false;  // its body fades when it dies
};

const Ink kWood = Ramp(kBrown, -1);
const Ink kMetal = Greys(2);
const Ink kGold = Ramp(kYellow, 1);
const Ink kWhite = Greys(7);
const Ink kBone = Greys(6);
const Ink kGlowYellow = Solid(253);
const Ink kGlowRed = Solid(250);

// Turns a type number into its look. A number without a case gets the default Look, so a new type
// shows up as a plain figure in a tunic until it is given an entry here.
Look LookOf(uint8 id) {
    Look l;
    switch (id) {
        case 1:  // grey acolyte
        case 19:
            l.size = 92;
            l.body = Greys(-1);
            l.legs = Greys(-2);
            l.head = Head::Hood;
            l.weapon = Weapon::Staff;
            l.wear = Wear::Sash;
            // Types 1 and 19 share everything but this flag. With kSeated the figure sits in every
            // pose, whatever Pose::sit says, and AddTypeArt fills its walking pictures with idle
            // cels.
            l.extras = kRobe | (id == 19 ? uint32(kSeated) : 0u);
            break;
        case 2:  // storm hag
            l.skin = Ramp(kOlive, 3);
            l.body = Ramp(kTeal, -2);
            l.hair = Greys(6);
            l.head = Head::LongHair;
            l.weapon = Weapon::Staff;
            // Both are needed here: castAct turns the act pictures into a spell, and Shot::Cast
            // does the same for the ranged pictures.
            l.castAct = true;
            l.shot = Shot::Cast;
            l.wear = Wear::Cape;
            l.extras = kGhost | kHunch;
            l.hover = 8;
            break;
        case 3:  // brigand
            l.body = Ramp(kBrown, -2);
            l.legs = Greys(-2);
            l.head = Head::Hood;
            l.weapon = Weapon::Dagger;
            l.wear = Wear::Hood;
            l.extras = kMask;
            break;
        case 4:  // cleric
            l.size = 95;
            l.body = kWhite;
            l.head = Head::Bare;
            l.weapon = Weapon::Staff;
            l.castAct = true;
            l.wear = Wear::Sash;
            l.extras = kRobe;
            break;
        case 5:  // woodsman
            l.legs = Ramp(kBrown, -2);
            l.hair = Ramp(kOrange, -2);
            l.trim = Ramp(kGreen, -1);
            l.head = Head::Cap;
            l.weapon = Weapon::Axe;
            l.extras = kBeard;
            break;
        case 6:  // shade
            l.skin = Greys(-5);
            l.body = Ramp(kPurple, -4);
            l.eyes = kGlowRed;
            l.head = Head::Hood;
            l.castAct = true;
            l.wear = Wear::Collar;
            l.extras = kGhost;
            l.hover = 5;
            l.vanish = true;
            break;
        case 7:  // avenger
            l.skin = Earth(5);
            l.body = kGold;
            l.legs = kGold;
            l.trim = kWhite;
            l.head = Head::Helmet;
            l.weapon = Weapon::Sword;
            l.wear = Wear::Tabard;
            l.extras = kWings | kHalo;
            l.hover = 6;
            break;
        case 8:  // ghoul
            l.skin = Ramp(kOlive, -1);
            l.body = Greys(-3);
            l.legs = Ramp(kOlive, -2);
            l.eyes = kGlowYellow;
            l.weapon = Weapon::Claws;
            l.wear = Wear::Band;
            l.extras = kHunch | kBareArms;
            break;
        case 9:  // vampire
            l.skin = Greys(7);
            l.body = Greys(-5);
            l.legs = Greys(-5);
            l.hair = Greys(-6);
            l.eyes = kGlowRed;
            l.head = Head::Hair;
            l.weapon = Weapon::Claws;
            l.wear = Wear::Cape;
            l.extras = kCape;
            break;
        case 10:  // dwarf mason
            l.size = 80;
            l.limbs = 130;
            l.legs = Ramp(kBrown, -2);
            l.hair = Ramp(kOrange, 1);
            l.trim = Greys(3);
            l.head = Head::Helmet;
            l.weapon = Weapon::Hammer;
            l.extras = kBeard;
            break;
        case 11:  // slinger
            l.size = 90;
            l.legs = Ramp(kBrown, -1);
            l.trim = Ramp(kYellow, 0);
            l.head = Head::Cap;
            l.weapon = Weapon::Sling;
            l.shot = Shot::Sling;
            break;
        case 12:  // iron golem
            l.size = 118;
            l.limbs = 175;
            l.skin = Greys(1);
            l.body = Greys(2);
            l.legs = Greys(0);
            l.eyes = Glow(Ramp(kTeal, 4));
            l.wear = Wear::Band;
            break;
        case 13:  // basilisk
            l.plan = Plan::Lizard;
            l.size = 150;
            l.body = Ramp(kGreen, -1);
            l.trim = Ramp(kYellow, -1);
            l.eyes = kGlowYellow;
            l.wear = Wear::Spots;
            l.extras = kCrest;
            break;
        case 14:  // treant
            l.size = 122;
            l.limbs = 150;
            l.skin = Ramp(kBrown, -2);
            l.body = Ramp(kBrown, -3);
            l.legs = Ramp(kBrown, -3);
            l.hair = Ramp(kGreen, 0);
            l.eyes = kGlowYellow;
            l.head = Head::Leaves;
            l.wear = Wear::Sash;
            break;
        case 15:  // bombard
            // Cannon() paints with inks of its own, so colours set here would not reach the
            // picture; the size and the fading death do.
            l.plan = Plan::Cannon;
            l.size = 140;
            l.wear = Wear::Banner;
            l.vanish = true;
            break;
        case 16:  // harpy
            l.size = 90;
            l.skin = Earth(4);
            l.body = Ramp(kBrown, 1);
            l.legs = Ramp(kYellow, -2);
            l.hair = Greys(-4);
            l.head = Head::LongHair;
            l.weapon = Weapon::Claws;
            l.wear = Wear::Collar;
            l.extras = kWingArms | kBirdLegs;
            l.hover = 7;
            break;
        case 17:  // stone titan
            l.size = 185;
            l.limbs = 160;
            l.skin = Greys(1);
            l.body = Greys(0);
            l.legs = Greys(-1);
            l.eyes = Fire(2);
            l.shot = Shot::Hurl;
            l.wear = Wear::Sash;
            l.vanish = true;
            break;
        case 18:  // nymph
            l.size = 90;
            l.limbs = 80;
            l.skin = Ramp(kLime, 5);
            l.body = Ramp(kGreen, 2);
            l.hair = Ramp(kLime, -1);
            l.head = Head::LongHair;
            l.castAct = true;
            l.wear = Wear::Sash;
            // Has to follow the assignment of skin above, because it copies the value skin holds
            // at this moment.
            l.legs = l.skin;
            l.extras = kBareArms;
            break;
        case 20:  // priestess
            l.skin = Earth(5);
            l.body = kWhite;
            l.hair = Ramp(kYellow, 2);
            l.head = Head::LongHair;
            l.weapon = Weapon::Staff;
            l.castAct = true;
            l.wear = Wear::Sash;
            l.extras = kRobe | kHalo;
            l.vanish = true;
            break;
        case 21:  // wolf
            l.plan = Plan::Beast;
            l.size = 125;
            l.body = Greys(2);
            l.trim = Greys(5);
            l.hair = Greys(3);
            l.wear = Wear::Collar;
            l.extras = kEars | kTail;
            break;
        case 22:  // archer
            l.body = Ramp(kGreen, -1);
            l.legs = Ramp(kBrown, -1);
            l.head = Head::Hood;
            l.weapon = Weapon::Bow;
            l.shot = Shot::Bow;
            l.wear = Wear::Cape;
            l.extras = kCape;
            break;
        case 23:  // roc chick
            l.plan = Plan::Bird;
            l.size = 130;
            l.body = Ramp(kYellow, 2);
            l.trim = Ramp(kOrange, 0);
            l.wear = Wear::Collar;
            break;
        case 24:  // roc egg
            l.plan = Plan::Egg;
            l.size = 120;
            l.body = Earth(6);
            l.wear = Wear::Spots;
            break;
        case 25:  // mud golem
            l.size = 112;
            l.limbs = 165;
            l.skin = Earth(-1);
            l.body = Earth(-2);
            l.legs = Earth(-3);
            l.eyes = kGlowYellow;
            l.wear = Wear::Sash;
            l.extras = kDrips;
            break;
        case 26:  // troll
            l.size = 122;
            l.limbs = 140;
            l.skin = Ramp(kOlive, 1);
            l.body = Ramp(kBrown, -3);
            l.legs = Ramp(kOlive, 0);
            l.hair = Ramp(kOlive, -4);
            l.head = Head::Hair;
            l.weapon = Weapon::Club;
            l.wear = Wear::Band;
            l.extras = kHunch | kEars | kBareArms;
            break;
        case 27:  // swordsman
            l.body = Greys(4);
            l.legs = Greys(1);
            l.head = Head::Helmet;
            l.weapon = Weapon::Sword;
            l.wear = Wear::Tabard;
            l.extras = kShield;
            break;
        case 28:  // crossbowman
            l.legs = Ramp(kBrown, -1);
            l.trim = Greys(3);
            l.head = Head::Helmet;
            l.weapon = Weapon::Crossbow;
            l.shot = Shot::Crossbow;
            break;
        case 29:  // goblin
            l.size = 72;
            l.skin = Ramp(kLime, -1);
            l.body = Ramp(kBrown, -2);
            l.legs = Ramp(kLime, -2);
            l.eyes = kGlowYellow;
            l.weapon = Weapon::Spear;
            l.wear = Wear::Band;
            l.extras = kEars | kBareArms;
            break;
        case 30:  // banshee
            l.skin = Ramp(kTeal, 6);
            l.body = Ramp(kTeal, 3);
            l.hair = Greys(7);
            l.head = Head::LongHair;
            l.castAct = true;
            l.wear = Wear::Collar;
            l.extras = kGhost;
            l.hover = 8;
            l.vanish = true;
            break;
        case 31:  // salamander
            l.plan = Plan::Lizard;
            l.size = 130;
            l.body = Ramp(kRed, 1);
            l.trim = Ramp(kOrange, 2);
            l.eyes = kGlowYellow;
            l.wear = Wear::Spots;
            l.extras = kFlames;
            break;
        case 32:  // death knight
            l.size = 105;
            l.skin = kBone;
            l.body = Greys(-4);
            l.legs = Greys(-4);
            l.trim = Greys(-2);
            l.eyes = kGlowRed;
            l.head = Head::Skull;
            l.weapon = Weapon::Sword;
            l.wear = Wear::Cape;
            l.extras = kCape | kHorns;
            break;
        case 33:  // weirdling
            l.plan = Plan::Blob;
            l.size = 140;
            l.body = Ramp(kMagenta, 3);
            l.wear = Wear::Spots;
            l.vanish = true;
            break;
        case 34:  // kraken
            l.plan = Plan::Serpent;
            l.size = 130;
            l.body = Ramp(kPurple, 1);
            l.eyes = kGlowYellow;
            l.wear = Wear::Spots;
            l.vanish = true;
            break;
        case 35:  // chrysalis
            l.plan = Plan::Pod;
            l.size = 115;
            l.body = Ramp(kOlive, 2);
            l.wear = Wear::Band;
            break;
        case 36:  // eel swarm
            l.plan = Plan::Eels;
            l.size = 130;
            l.body = Ramp(kTeal, 0);
            l.wear = Wear::Spots;
            l.vanish = true;
            break;
        case 37:  // unicorn
            l.plan = Plan::Beast;
            l.size = 140;
            l.body = kWhite;
            l.trim = Greys(6);
            l.hair = Greys(6);
            l.wear = Wear::Band;
            l.extras = kHorns | kTail;
            break;
        case 38:  // raven
            l.plan = Plan::Bird;
            l.size = 120;
            l.body = Greys(-5);
            l.trim = Greys(1);
            l.wear = Wear::Collar;
            // This height is what makes Bird() draw the flying form with wide feathered wings;
            // type 23 leaves it at 0 and gets the round standing form instead.
            l.hover = 10;
            l.vanish = true;
            break;
        default: break;
    }
    return l;
}

// ---------------------------------------------------------------------------
// Poses

struct Pose {
    // One Pose describes one cel. For walk, act and shot, -1 means not in use, because 0 is
    // already the first cel; idle, hurt, sit and drop rest at 0. The callers set at most one of
    // walk, act and shot, and Phase() settles which one leads.
    int walk = -1;   // 0..3
    // The cycle starts with the blow and ends with the wind-up: a striking arm runs through 8, 4,
    // 12 and 15 (32nds of a turn from straight down), so it hits forward, sinks and is then raised
    // for the next blow.
    int act = -1;    // 0..3, the first cel the blow
    int shot = -1;   // 0..3, the first cel the release
    int idle = 0;    // 0..3
    // Starts at 1 because 0 means unhurt, so tables of hurt values are indexed with hurt - 1.
    int hurt = 0;    // 1..3
    int sit = 0;     // 0..3: standing .. seated (the acolyte's stance)
    // A percentage taken off the hover height, as used by the death pictures; for a type that does
    // not hover it changes nothing.
    int drop = 0;    // 0..100: how far a flyer has fallen
};

// Entry i of a short table.
int32 Pick(std::initializer_list<int32> v, int i) { return v.begin()[i]; }

// Tenths of a display unit.
V3 D(int32 x, int32 y, int32 z) { return {Tenths(x), Tenths(y), Tenths(z)}; }
int32 R(int32 tenths) { return Tenths(tenths); }
// A direction in the y-z plane: angle a (32nds of a turn) from straight down
// toward the front, length len (tenths), sideways x.
V3 Dir(int32 a, int32 len, int32 x = 0) {
    // Angle 0 gives (x, 0, -len), straight down; 8 gives (x, len, 0), straight ahead; 16 points
    // straight up. Sin32 and Cos32 are scaled by 1024, and multiplying before dividing keeps the
    // fraction.
    return D(x, len * Sin32(a) / 1024, -len * Cos32(a) / 1024);
}

// The cel number that drives wings, tails and pulsing bodies. The first field in use wins, in the
// order walk, act, shot, idle. The result must stay in 0..3, since it indexes four-entry tables
// through Pick, which does not check its index.
int Phase(const Pose& p) { return p.walk >= 0 ? p.walk : p.act >= 0 ? p.act : p.shot >= 0 ? p.shot : p.idle; }

// The rise of the body in tenths: 0, 6, 0, 6 over a walk and 0, 3, 5, 3 over the idle cels. Act,
// shot and hurt poses leave idle at 0 and so get no bob.
int32 Bob(const Pose& p) {
    if (p.walk >= 0) return (p.walk % 2) * 6;
    return (p.idle == 1 || p.idle == 3) ? 3 : p.idle == 2 ? 5 : 0;
}

void AddShadow(Figure& f, const Look& l, int32 widthTenths) {
    // The shadow is two fifths as deep as it is wide, for example 70 by 28 tenths. The test uses
    // the look's hover and not the current height, so a flyer keeps its shadow after it has
    // fallen.
    if (l.hover > 0) f.Shadow(R(widthTenths), R(widthTenths * 2 / 5));
}

// The flyer's height after a fall of drop percent.
int32 HoverOf(const Look& l, const Pose& p) { return l.hover * 10 * (100 - p.drop) / 100; }

// Eyes on a head at h (tenths) facing +y, radius hr.
void Eyes(Figure& f, V3 h, int32 hr, Ink ink, int32 spread = 16) {
    // With a head radius of 45 the eye centres lie 38 tenths forward and their radius is 10, so
    // they stick out of the ball instead of vanishing inside it.
    for (int s : {-1, 1}) f.Ball(h + D(s * spread, hr * 85 / 100, 4), R(10), ink);
}

// A feathered wing from base on side s (-1 left, 1 right): a leading edge
// out to the tip, raised or lowered by flap, and feathers hanging from it.
void Wing(Figure& f, V3 base, int s, int32 span, int32 flap, Ink ink) {
    // The elbow sits at 45 percent of the span and takes half the flap, the tip takes all of it.
    // With span 150 and flap 60 on the right side the elbow is 67 out and 60 up, the tip 150 out
    // and 75 up.
    const V3 elbow = base + D(s * span * 45 / 100, -10, 30 + flap / 2);
    const V3 tip = base + D(s * span, -25, 15 + flap);
    f.Stick(base, elbow, R(20), R(15), ink);
    f.Stick(elbow, tip, R(15), R(7), ink);
    for (int k = 0; k < 4; ++k) {
        // Feathers 0 and 1 hang from the middle and the end of the inner arm, 2 and 3 from the
        // middle and the end of the outer one. The offsets repeat those of elbow and tip above, so
        // change them together or the feathers come away from the wing.
        const V3 at = k < 2 ? base + D(s * span * 45 / 100 * (k + 1) / 2, -10, (30 + flap / 2) * (k + 1) / 2)
                            : elbow + D(s * span * 55 / 100 * (k - 1) / 2, -15 * (k - 1) / 2, (flap / 2 - 15) * (k - 1) / 2);
        // Feathers shorten toward the tip: 70, 58, 46 and 34 tenths.
        const int32 hang = 70 - k * 12;
        f.Stick(at, at + D(s * 8, -22, -hang), R(18 - k * 2), R(6), ink);
    }
}

// ---- the walking figure ---------------------------------------------------

void Weapon(Figure& f, const Look& l, V3 hand, int32 arm) {
    // Draws what a hand holds, angled from the arm so that it follows the swing. Bow and Crossbow
    // end in the default because they need both hands and are built in Human(). From here on the
    // plain name Weapon means this function; the enum is still found in front of ::, where
    // functions are ignored.
    switch (l.weapon) {
        case Weapon::Staff: {
            // The staff tips forward by half the arm's angle: upright (16) for a hanging arm at 1,
            // and halfway between up and forward (12) for an arm stretched out at 8.
            const int32 a = 16 - arm / 2;
            f.Stick(hand - Dir(a, 70), hand + Dir(a, 140), R(12), R(11), kWood);
            f.Ball(hand + Dir(a, 150), R(17), l.plan == Plan::Human && l.extras & kGhost ? kGlowYellow : Glow(Side(2)));
            break;
        }
        case Weapon::Sword: {
            // The blade points 3/32 of a turn further forward than the arm. A resting arm at 1
            // gives 4, an eighth of a turn from straight down.
            const int32 a = arm + 3;
            f.Stick(hand, hand + Dir(a, 115), R(13), R(6), kMetal);
            f.Ball(hand + Dir(a, 14), R(14), l.trim);
            break;
        }
        case Weapon::Dagger:
            f.Stick(hand, hand + Dir(arm + 4, 55), R(10), R(5), kMetal);
            break;
        case Weapon::Axe: {
            const int32 a = arm + 3;
            f.Stick(hand - Dir(a, 20), hand + Dir(a, 90), R(9), R(9), kWood);
            // Adding 8 to the angle is a quarter turn, which sets the axe head to the side of the
            // shaft; the hammer head uses the same trick in both directions to lie across its
            // handle.
            f.Ball(hand + Dir(a, 82) + Dir(a + 8, 20), R(24), kMetal);
            break;
        }
        case Weapon::Club:
            f.Stick(hand, hand + Dir(arm + 3, 95), R(12), R(27), kWood);
            break;
        case Weapon::Hammer: {
            const int32 a = arm + 3;
            f.Stick(hand - Dir(a, 10), hand + Dir(a, 80), R(8), R(8), kWood);
            f.Stick(hand + Dir(a, 80) - Dir(a + 8, 22), hand + Dir(a, 80) + Dir(a + 8, 22), R(20), R(20), kMetal);
            break;
        }
        case Weapon::Spear: {
            // The spear stays nearly level by following only a third of the arm's movement around
            // 4: an arm at 1 gives 7, at 4 gives 8 (straight ahead), at 15 gives 11.
            const int32 a = 8 + (arm - 4) / 3;
            f.Stick(hand - Dir(a, 60), hand + Dir(a, 130), R(8), R(8), kWood);
            f.Stick(hand + Dir(a, 130), hand + Dir(a, 165), R(13), R(2), kMetal);
            break;
        }
        case Weapon::Claws:
            // The sideways offsets of -8, 0 and 8 spread three claws from one point at the hand.
            for (int k = -1; k <= 1; ++k) f.Stick(hand, hand + Dir(arm + 2, 30, k * 8), R(5), R(2), kBone);
            break;
        case Weapon::Sling:
            f.Stick(hand, hand + Dir(arm, 45), R(6), R(6), Ramp(kBrown, 2));
            f.Ball(hand + Dir(arm, 50), R(14), Ramp(kBrown, -2));
            break;
        default: break;
    }
}

// Builds the walking figure from the ground up in tenths: +y is forward, +z is up, and s = -1 is
// the left side. The pose is first reduced to a lean and a lift, from which body, head and
// shoulders are placed; the hands are kept until the end, when the weapon is fitted to them.
void Human(const Look& l, const Pose& p, Figure& f) {
    const bool ghost = l.extras & kGhost;
    // Two ways to sit: kSeated forces the last stage in any pose, while p.sit steps through the
    // stages. Both end up in the same sit value, so the code below need not tell them apart except
    // for the mana light.
    const bool seated = (l.extras & kSeated) || p.sit > 0;
    const int sit = (l.extras & kSeated) ? 3 : p.sit;
    const int32 bob = Bob(p);
    const int32 hover = HoverOf(l, p);
    const int32 th = l.limbs;  // limb thickness
    int32 lean = 0;
    // Leaning is measured at chest height, forward positive. The later lines matter in this order:
    // hurt replaces the lean of an attack, and a hunch is added on top, so a hunched figure hit
    // with -18 comes out upright at 0.
    if (p.act >= 0) lean = Pick({15, 10, -5, -10}, p.act);
    if (p.shot >= 0 && l.shot == Shot::Crossbow && p.shot == 0) lean = -15;
    if (p.hurt) lean = Pick({-18, -12, -5}, p.hurt - 1);
    if (l.extras & kHunch) lean += 18;
    // How far the body sinks in sitting, in tenths; not to be confused with p.drop, which has
    // already gone into hover. It is part of lift but feet are placed from hover, so they keep to
    // their level while the body sinks.
    const int32 drop = seated ? Pick({0, 40, 75, 78}, sit) : 0;
    const int32 lift = hover + bob - drop;

    // Legs.
    if (!ghost) {
        for (int s : {-1, 1}) {
            V3 hip = D(s * 25, 0, 120 + lift);
            V3 knee, foot;
            if (seated && sit >= 2) {
                // Knees go wide to the sides and each foot crosses over to the other side (-s),
                // which gives crossed legs. The stage before this one has the knees in front and
                // the feet under the body.
                knee = D(s * 60, 35, 30 + hover);
                foot = D(-s * 15, 45, 8 + hover);
            } else if (seated) {
                knee = D(s * 32, 45, 55 + hover);
                foot = D(s * 28, 5, 0 + hover);
            } else {
                int32 swing = 0, up = 0;
                if (p.walk >= 0) {
                    // In cel 0 the left foot is forward and the right one back, in cel 2 the
                    // reverse. In between, the foot on its way forward is lifted by 25: the right
                    // one in cel 1, the left one in cel 3.
                    swing = Pick({3, 0, -3, 0}, p.walk) * -s;
                    up = (p.walk == 1 && s == 1) || (p.walk == 3 && s == -1) ? 25 : 0;
                }
                if (l.extras & kBirdLegs) up += 20;
                foot = D(s * 25, 120 * Sin32(swing) / 1024 + (l.extras & kBirdLegs ? 15 : 0), up + hover);
                // foot.y is already in scaled units, so it is brought back to tenths (times 10,
                // divided by kUnit) before D scales it again. The knee lies halfway to the foot,
                // 14 further forward so that the leg bends.
                knee = D(s * 27, foot.y * 10 / kUnit / 2 + 14 + up / 2, 62 + up / 2 + lift / 2 + hover / 2);
            }
            const Ink legInk = l.extras & kBirdLegs ? l.legs : l.legs;
            const int32 lr = l.extras & kBirdLegs ? 9 : 21;
            f.Stick(hip, knee, R(lr * th / 100), R(lr * th / 100 * 9 / 10), legInk);
            f.Stick(knee, foot, R(lr * th / 100 * 9 / 10), R(lr * th / 100 * 8 / 10), legInk);
            if (l.extras & kBirdLegs) {
                for (int k = -1; k <= 1; ++k) f.Stick(foot, foot + D(k * 10, 22, -8), R(5), R(2), kBone);
            } else {
                // Figures with bare arms or limbs of 140 and more go barefoot: their feet use the
                // leg ink with its bias lowered by 2, so that they still stand out from the legs.
                const bool shod = !(l.extras & kBareArms) && l.limbs < 140;
                f.Ball(foot + D(0, 6, 6), R(20 * th / 100), shod ? Ramp(kBrown, -4) : Ink{l.legs.first, l.legs.count, int8(l.legs.bias - 2)});
            }
        }
    }

    // Body.
    const Ink bodyInk = l.wear == Wear::Tunic ? Side() : l.body;
    const V3 pelvis = D(0, lean / 3, 125 + lift);
    const V3 chest = D(0, lean, 200 + lift);
    // The torso gains a third of the extra limb thickness: limbs of 175 give 125 percent, so the
    // radii 42 and 48 become 52 and 60.
    f.Stick(pelvis, chest, R(42 * (100 + (th - 100) / 3) / 100), R(48 * (100 + (th - 100) / 3) / 100), bodyInk);
    if (l.extras & kRobe || ghost) {
        const int32 sway = p.walk >= 0 ? Pick({10, 0, -10, 0}, p.walk) : 0;
        const Ink robe = l.wear == Wear::Robe ? Side() : l.body;
        // A ghost's robe runs in two pieces, the second thinning from 40 to 8 and trailing behind,
        // which stands in for the legs left out above. The joint between them must keep the same
        // point and radius in both calls.
        if (ghost) {
            f.Stick(D(0, lean / 2, 165 + lift), D(0, lean / 2 - 20 + sway, 60 + lift), R(48), R(40), robe);
            f.Stick(D(0, lean / 2 - 20 + sway, 60 + lift), D(sway, -45, 15 + lift), R(40), R(8), robe);
        } else if (seated && sit >= 2) {
            // Seated, the hem is wide and low enough to cover the crossed legs, and it is placed
            // from hover, not lift, so it does not sink below the ground with the body.
            f.Stick(D(0, lean / 2, 150 + lift), D(0, 15, 30 + hover), R(45), R(70), robe);
        } else {
            f.Stick(D(0, lean / 2, 170 + lift), D(0, lean / 2 + sway, 25 + hover), R(45), R(74), robe);
        }
    }
    // The remaining places show elsewhere: Tunic in the body and sleeve inks, and Robe, Cape and
    // Hood where those garments are painted.
    switch (l.wear) {
        case Wear::Sash: f.Stick(D(40, lean + 40, 212 + lift), D(-38, lean / 3 + 40, 128 + lift), R(12), R(12), Side()); break;
        case Wear::Collar: f.Ball(D(0, lean, 228 + lift), R(36), Side()); break;
        case Wear::Band: f.Ball(D(0, lean / 2, 148 + lift), R(47 * (100 + (th - 100) / 3) / 100), Side(-1)); break;
        case Wear::Tabard: f.Stick(D(0, lean + 22, 205 + lift), D(0, lean / 3 + 26, 100 + lift), R(30), R(34), Side()); break;
        default: break;
    }
    // Wear::Cape alone is enough to draw a cape, in the side's colours. With kCape and some other
    // wear, the cape is there but painted in the trim ink.
    if (l.extras & kCape || l.wear == Wear::Cape) {
        const int32 flow = p.walk >= 0 ? 12 : 0;
        f.Stick(D(0, lean - 35, 212 + lift), D(0, lean - 60 - flow, ghost ? 70 + lift : 30 + hover), R(40), R(58),
                l.wear == Wear::Cape ? Side() : l.trim);
    }
    if (l.extras & kDrips)
        for (int k = 0; k < 4; ++k) f.Ball(D((k - 2) * 22 + 10, lean + 25, 110 - (k % 2) * 30 + lift), R(12), l.body);

    // Head.
    const int32 headZ = (l.extras & kHunch ? 255 : 272) + lift;
    // The head moves a fifth further than the chest when leaning, and a hunch pushes it 25 forward
    // as well as lowering it by 17, so the neck appears bent.
    const V3 head = D(0, lean * 12 / 10 + 5 + (l.extras & kHunch ? 25 : 0), headZ);
    // Very thick figures get a smaller head, which makes them look bigger. Limbs of exactly 140
    // still have the normal one.
    const int32 hr = l.limbs > 140 ? 38 : 45;
    switch (l.head) {
        case Head::Hood: {
            const Ink hood = l.wear == Wear::Hood ? Side() : l.body;
            f.Ball(head + D(0, -15, 5), R(hr + 4), hood);
            f.Ball(head + D(0, -8, 18), R(hr - 4), hood);
            // The face must reach out of the hood: its front lies at 16 + 36 = 52 tenths, while
            // the two hood balls end at 34 and 33. A bigger hood or a smaller face would hide the
            // skin.
            f.Ball(head + D(0, 16, -4), R(hr - 9), l.skin);
            break;
        }
        case Head::Helmet:
            f.Ball(head, R(hr), l.skin);
            // Only the palette start of the body ink is compared, not its bias, so a body in
            // another shade of the same ramp would also be given the gold helmet.
            f.Ball(head + D(0, -4, 10), R(hr + 3), l.body.first == kGold.first ? kGold : kMetal);
            f.Stick(head + D(0, hr - 5, 20), head + D(0, hr, -5), R(6), R(5), kMetal);
            break;
        case Head::Hair:
            f.Ball(head, R(hr), l.skin);
            f.Ball(head + D(0, -9, 8), R(hr + 1), l.hair);
            break;
        case Head::LongHair:
            f.Ball(head, R(hr), l.skin);
            f.Ball(head + D(0, -9, 7), R(hr + 2), l.hair);
            f.Stick(head + D(0, -22, 0), head + D(0, -32 - (ghost ? 25 : 0), -95), R(38), R(26), l.hair);
            break;
        case Head::Cap:
            f.Ball(head, R(hr), l.skin);
            f.Ball(head + D(0, -3, 20), R(hr - 2), l.trim);
            f.Stick(head + D(-48, 0, 18), head + D(48, 0, 18), R(10), R(10), l.trim);
            break;
        case Head::Skull:
            f.Ball(head, R(hr), kBone);
            f.Ball(head + D(0, -6, 12), R(hr + 2), l.body);
            break;
        case Head::Leaves:
            // Seven clumps in a ring round the head, at heights of 10, 22 and 34 in turn so that
            // the crown looks ragged, with one more on top.
            for (int k = 0; k < 7; ++k) {
                const int32 a = k * 32 / 7;
                f.Ball(head + D(45 * Cos32(a) / 1024, 40 * Sin32(a) / 1024, 10 + (k % 3) * 12), R(30), l.hair);
            }
            f.Ball(head + D(0, 0, 25), R(38), Grass(2));
            break;
        default:
            f.Ball(head, R(hr), l.skin);
            break;
    }
    // Foliage covers the face, so under leaves the eyes are drawn only if their ink glows.
    if (l.head != Head::Leaves || l.eyes.glow) Eyes(f, head, hr, l.eyes);
    if (l.extras & kMask) f.Stick(head + D(-30, hr - 8, 6), head + D(30, hr - 8, 6), R(9), R(9), Greys(-6));
    if (l.extras & kBeard) f.Stick(head + D(0, hr - 15, -18), head + D(0, hr - 5, -50), R(26), R(14), l.hair);
    if (l.extras & kEars)
        for (int s : {-1, 1}) f.Stick(head + D(s * 35, 0, 5), head + D(s * 70, -5, 25), R(12), R(3), l.skin);
    if (l.extras & kHorns)
        for (int s : {-1, 1}) f.Stick(head + D(s * 30, -5, 28), head + D(s * 58, 5, 70), R(12), R(4), Greys(6));
    if (l.extras & kHalo)
        for (int k = 0; k < 8; ++k) f.Ball(head + D(38 * Cos32(k * 4) / 1024, 38 * Sin32(k * 4) / 1024, 70), R(8), kGlowYellow);

    // Arms.
    const Ink sleeve = l.extras & kBareArms ? l.skin : l.wear == Wear::Tunic ? Side() : l.body;
    // Index 0 is the left hand and 1 the right. Bow, shield and second claws use the left; the
    // other weapons and the sling stone use the right. The angles are stored because a weapon
    // follows the arm that holds it.
    V3 hands[2];
    int32 angles[2];
    for (int k = 0; k < 2; ++k) {
        const int s = k == 0 ? -1 : 1;  // left, right
        // The lines from here are a chain in which a later match replaces an earlier one: walk,
        // idle, act, shot, hurt, then seated, and last the bow arm. A seated figure that is hurt
        // therefore keeps its arms in the sitting pose and shows the hit by its lean alone.
        int32 a = 1, out = s == 1 && l.weapon == Weapon::Staff ? 34 : 22;
        if (p.walk >= 0) a = 1 + Pick({-2, 0, 2, 0}, p.walk) * s;
        if (p.idle && p.walk < 0 && p.act < 0 && p.shot < 0) a = 1 + (p.idle == 2 ? 1 : 0);
        if (p.act >= 0) {
            // A spell raises both arms and brings them closer together. Otherwise the right arm
            // strikes alone, unless the figure fights with claws or bare hands, when both arms
            // swing.
            if (l.castAct)
                a = Pick({10, 7, 9, 11}, p.act), out = 10;
            else if (s == 1 || l.weapon == Weapon::Claws || l.weapon == Weapon::None)
                a = Pick({8, 4, 12, 15}, p.act);
        }
        if (p.shot >= 0 && l.shot == Shot::Cast) a = Pick({10, 6, 8, 10}, p.shot), out = 10;
        if (p.shot >= 0 && l.shot == Shot::Hurl && s == 1) a = Pick({9, 3, 14, 18}, p.shot);
        // The sling arm releases at 9, swings behind the body at -4, passes overhead at 16 and
        // comes forward to 12, ready for the next release.
        if (p.shot >= 0 && l.shot == Shot::Sling && s == 1) a = Pick({9, -4, 16, 12}, p.shot);
        if (p.shot >= 0 && l.shot == Shot::Crossbow) a = Pick({7, 4, 5, 7}, p.shot), out = 0;
        if (p.act >= 0 && l.weapon == Weapon::Crossbow) a = Pick({7, 4, 5, 7}, p.act), out = 0;
        if (p.hurt) a = Pick({6, 4, 2}, p.hurt - 1), out = 40;
        // Indexed by the sitting stage: the arms rise as the figure settles, from 1 when standing
        // to 14, nearly straight up, in the last stage.
        if (seated) a = Pick({1, 4, 13, 14}, sit), out = sit >= 2 ? 25 : 18;
        // The bow arm is held level in front (8) through all the shot cels; the right hand alone
        // shows the draw.
        if (p.shot >= 0 && l.shot == Shot::Bow && s == -1) a = 8, out = 0;
        // Shoulders spread by half the extra limb thickness and the arms grow by a quarter: limbs
        // of 160 move the shoulder from 52 to 67 and lengthen the arm from 105 to 120.
        const V3 shoulder = D(s * 52 * (100 + (th - 100) / 2) / 100, lean, 212 + lift);
        V3 hand = shoulder + Dir(a, 105 * (100 + (th - 100) / 4) / 100, s * out);
        if (p.shot >= 0 && l.shot == Shot::Bow && s == 1) {
            // How far in front of the chest the string hand is. It has just let go at 95, near the
            // bow, and is then drawn back through 80 and 45 to 5, the full draw that leads into
            // the next release.
            const int32 pull = Pick({95, 80, 45, 5}, p.shot);
            hand = D(20, lean + pull, 212 + lift);
        }
        if (l.extras & kWingArms) {
            Wing(f, shoulder + D(0, -10, 0), s, 150, Pick({60, 20, -40, 20}, Phase(p)), l.body);
            // There is no hand on a winged arm. Putting it at the shoulder gives the weapon code
            // below a valid place to start from.
            hand = shoulder;
        } else {
            f.Stick(shoulder, hand, R(19 * th / 100), R(16 * th / 100), sleeve);
            f.Ball(hand, R(17 * th / 100), l.skin);
        }
        hands[k] = hand;
        angles[k] = a;
    }
    if (l.extras & kWings)
        for (int s : {-1, 1}) Wing(f, D(s * 20, lean - 38, 215 + lift), s, 135, Pick({60, 20, -30, 20}, Phase(p)), l.trim);
    if (l.extras & kShield) {
        // The shield hangs on the left hand and so moves with that arm.
        f.Ball(hands[0] + D(-12, 15, 12), R(40), Side());
        f.Ball(hands[0] + D(-14, 30, 12), R(12), kMetal);
    }

    // What the hands hold.
    if (l.weapon == Weapon::Bow) {
        const V3 grip = hands[0];
        const V3 top = grip + D(0, -14, 80), mid = grip + D(0, 14, 0), bottom = grip + D(0, -14, -80);
        f.Stick(top, mid, R(13), R(15), kWood);
        f.Stick(mid, bottom, R(15), R(13), kWood);
        // From cel 1 on, the string runs through the right hand and an arrow is on it. In cel 0,
        // the release, and in poses without a shot the string is straight and the arrow gone.
        if (p.shot > 0) {
            f.Stick(top, hands[1], R(6), R(6), Greys(6));
            f.Stick(hands[1], bottom, R(6), R(6), Greys(6));
            f.Stick(hands[1], grip + D(0, 35, 0), R(8), R(8), kWood);
        } else {
            f.Stick(top, bottom, R(6), R(6), Greys(6));
        }
    } else if (l.weapon == Weapon::Crossbow) {
        // The crossbow is placed from the body, not from the hands; the arm angles for this weapon
        // are chosen to reach it, so moving the one calls for checking the other.
        const V3 front = D(0, lean + 105, 185 + lift);
        f.Stick(D(0, lean + 25, 185 + lift), front, R(18), R(15), kWood);
        f.Stick(front + D(-60, -5, 0), front + D(60, -5, 0), R(13), R(13), kMetal);
        // The bolt is missing just after it has been loosed, in the first cel of either attack,
        // and lies on the stock in all other poses.
        if (!(p.shot == 0 || p.act == 0)) f.Stick(D(0, lean + 40, 196 + lift), front + D(0, 15, 10), R(7), R(7), kWood);
    } else if (l.weapon != Weapon::None) {
        Weapon(f, l, hands[1], angles[1]);
        if (l.weapon == Weapon::Claws) Weapon(f, l, hands[0], angles[0]);
    }
    // The stone lies at 50 along the arm, where Weapon() puts the pouch. It is absent in cel 0,
    // because it has just left.
    if (l.shot == Shot::Sling && p.shot >= 1) f.Ball(hands[1] + Dir(angles[1], 50), R(13), Greys(2));
    // The missile appears in the hand in cels 2 and 3, while the arm is raised to throw, and is
    // gone from cel 0, the release.
    if (p.shot >= 0 && l.shot == Shot::Hurl && p.shot >= 2) f.Ball(hands[1] + D(0, 0, 25), R(30), Fire(1));
    if ((p.shot >= 0 && l.shot == Shot::Cast) || (p.act >= 0 && l.castAct)) {
        const int ph = p.shot >= 0 ? p.shot : p.act;
        // The spell light bursts at 32 on release, disappears, then gathers again through 14 and
        // 22 toward the next one. Size 0 draws nothing.
        const int32 size = Pick({32, 0, 14, 22}, ph);
        // A ghost with red glowing eyes casts in purple; the other casters use a light of their
        // side's colour.
        if (size) f.Ball(D(0, lean + 115, 225 + lift), R(size), Glow(l.extras & kGhost && l.eyes.first == kGlowRed.first ? Ramp(kPurple, 4) : Side(3)));
    }
    // The light above the head marks the last stage of the acolyte's stance. Types that sit
    // because of kSeated do not show it, which keeps the two apart.
    if (sit >= 3 && seated && !(l.extras & kSeated)) f.Ball(D(0, 20, 330 + lift), R(18), Glow(Side(3)));
    if (l.hover > 0) AddShadow(f, l, 70);
}

// ---- four-legged beasts and lizards ---------------------------------------

void Beast(const Look& l, const Pose& p, Figure& f) {
    // A beast bobs half as much as a walking figure. Lunge carries the body forward or, when
    // negative, back; headDown lowers the head in a bite and raises it in the cel that winds up.
    const int32 bob = Bob(p) / 2;
    int32 lunge = 0, headDown = 0;
    if (p.act >= 0) lunge = Pick({25, 15, -10, 0}, p.act), headDown = Pick({20, 10, -10, 5}, p.act);
    if (p.hurt) lunge = Pick({-18, -12, -5}, p.hurt - 1);
    const int32 z = 95 + bob;
    f.Stick(D(0, -55 + lunge, z), D(0, 45 + lunge, z + 5), R(42), R(40), l.body);
    f.Ball(D(0, 40 + lunge, z - 8), R(36), l.trim);  // chest
    const V3 head = D(0, 92 + lunge, 142 + bob - headDown);
    f.Stick(D(0, 50 + lunge, z + 10), head, R(28), R(24), l.body);
    f.Ball(head, R(32), l.body);
    // For this plan kHorns switches more than the horn: the muzzle, the side-coloured mane, the
    // hooves and the tail change with it.
    const bool unicorn = l.extras & kHorns;
    f.Stick(head + D(0, 10, -8), head + D(0, unicorn ? 48 : 45, -22), R(20), R(13), unicorn ? l.body : l.trim);
    f.Ball(head + D(0, unicorn ? 50 : 47, -21), R(9), Solid(0));
    Eyes(f, head, 28, l.eyes, 14);
    if (l.extras & kEars)
        for (int s : {-1, 1}) f.Stick(head + D(s * 15, -5, 22), head + D(s * 18, -10, 55), R(10), R(3), l.body);
    if (unicorn) {
        f.Stick(head + D(0, 22, 28), head + D(0, 55, 68), R(9), R(2), kGlowYellow);
        for (int k = 0; k < 4; ++k) f.Ball(D(0, 40 + lunge - k * 5, z + 40 + k * 12 - headDown / 2), R(14), Side(1));
    }
    switch (l.wear) {
        case Wear::Collar: f.Ball(D(0, 62 + lunge, z + 18 - headDown / 2), R(29), Side()); break;
        case Wear::Band: f.Stick(D(0, -20 + lunge, z + 36), D(0, 15 + lunge, z + 38), R(30), R(30), Side()); break;
        default: break;
    }
    for (int k = 0; k < 4; ++k) {
        // Legs 0 and 1 are the front pair and 2 and 3 the back pair, left before right.
        const int sx = k % 2 ? 1 : -1, sy = k < 2 ? 1 : -1;
        int32 swing = 0, up = 0;
        if (p.walk >= 0) {
            // Diagonal legs move together, as in a trot: right front with left back, and left
            // front with right back.
            const int pair = (sx == sy) ? 1 : -1;
            swing = Pick({25, 0, -25, 0}, p.walk) * pair;
            up = ((p.walk == 1 && pair == 1) || (p.walk == 3 && pair == -1)) ? 20 : 0;
        }
        // In an attack the front legs reach out with the lunge and leave the ground by 15 while
        // the body moves forward.
        if (p.act >= 0 && sy == 1) swing += lunge, up += lunge > 0 ? 15 : 0;
        const V3 hip = D(sx * 22, sy * 45 + lunge, 78 + bob);
        // The feet follow half of the lunge and the hips all of it, so the body leans over its
        // legs instead of sliding along the ground.
        const V3 foot = D(sx * 22, sy * 45 + swing + lunge / 2, up);
        const V3 knee = D(sx * 22, sy * 45 + swing / 2 + lunge / 2 - sy * 6, (78 + bob + up) / 2);
        f.Stick(hip, knee, R(15), R(12), l.body);
        f.Stick(knee, foot, R(12), R(11), l.body);
        f.Ball(foot, R(11), unicorn ? Greys(2) : l.body);
    }
    if (l.extras & kTail) {
        const int32 wag = Pick({0, 15, 0, -15}, Phase(p));
        if (unicorn)
            f.Stick(D(0, -60 + lunge, z + 5), D(wag, -100 + lunge, 45), R(16), R(10), l.hair);
        else
            f.Stick(D(0, -60 + lunge, z + 5), D(wag, -110 + lunge, z + 35), R(14), R(6), l.hair);
    }
}

// A low body with the legs spread sideways. In an attack the head takes the whole lunge and the
// front of the body and the front hips half of it, while the hindquarters stay put, so the
// creature stretches.
void Lizard(const Look& l, const Pose& p, Figure& f) {
    int32 lunge = 0;
    if (p.act >= 0) lunge = Pick({30, 15, -10, 0}, p.act);
    if (p.hurt) lunge = Pick({-18, -12, -5}, p.hurt - 1);
    const int32 ph = Phase(p);
    const int32 wag = Pick({0, 18, 0, -18}, ph);
    f.Stick(D(0, -50, 48), D(0, 45 + lunge / 2, 52), R(38), R(34), l.body);
    const V3 head = D(0, 72 + lunge, 58);
    f.Ball(head, R(30), l.body);
    f.Stick(head + D(0, 8, -2), head + D(0, 42, -10), R(22), R(12), l.body);
    Eyes(f, head + D(0, 5, 12), 26, l.eyes, 18);
    f.Stick(D(0, -45, 45), D(wag, -100, 25), R(28), R(16), l.body);
    f.Stick(D(wag, -100, 25), D(wag * 2, -150, 12), R(16), R(5), l.body);
    for (int k = 0; k < 4; ++k) {
        const int sx = k % 2 ? 1 : -1, sy = k < 2 ? 1 : -1;
        int32 swing = 0;
        if (p.walk >= 0) swing = Pick({22, 0, -22, 0}, p.walk) * ((sx == sy) ? 1 : -1);
        const V3 hip = D(sx * 28, sy * 32 + (sy > 0 ? lunge / 2 : 0), 45);
        // The knee is almost as far out as the foot (55 against 58) and close to hip height, which
        // gives the sprawling stance; the swing reaches the knee at half strength.
        const V3 knee = D(sx * 55, sy * 32 + swing / 2, 38);
        const V3 foot = D(sx * 58, sy * 32 + swing, 0);
        f.Stick(hip, knee, R(13), R(11), l.body);
        f.Stick(knee, foot, R(11), R(9), l.body);
    }
    if (l.extras & kCrest)
        for (int k = 0; k < 5; ++k) f.Ball(D(0, -40 + k * 20 + lunge / 3, 82 + (k % 2) * 5), R(10), l.trim);
    // Both the height and the size of each flame depend on k + ph, so they change places from cel
    // to cel and seem to flicker without any random numbers: heights of 80 or 94, radii of 11, 14
    // or 17.
    if (l.extras & kFlames)
        for (int k = 0; k < 4; ++k)
            f.Ball(D(0, -35 + k * 22, 80 + ((k + ph) % 2) * 14), R(11 + ((k + ph) % 3) * 3), Fire(k % 2 ? 0 : 2));
    // A burst of fire in front of the mouth on the blow itself. Types with kFlames and Shot::Melee
    // show it in the ranged pictures too, since those are made from act poses.
    if (p.act == 0 && (l.extras & kFlames)) f.Ball(head + D(0, 70, -5), R(24), Fire(2));
    for (int s : {-1, 1})
        for (int k = 0; k < 2; ++k) f.Ball(D(s * 33, -25 + k * 35, 58), R(10), Side());
}

// ---- birds --------------------------------------------------------------

void Bird(const Look& l, const Pose& p, Figure& f) {
    // Two birds in one: the flying form has a small body and feathered wings, the standing form a
    // round body, a big head and stubby wings. Hover decides, and the sizes below come in pairs of
    // flying and standing values.
    const bool flying = l.hover > 0;
    const int32 h = HoverOf(l, p) + (flying ? Bob(p) : 0);
    const int ph = Phase(p);
    int32 peck = 0;
    if (p.act >= 0) peck = Pick({30, 15, -5, 0}, p.act);
    if (p.hurt) peck = Pick({-15, -10, -5}, p.hurt - 1);
    const int32 bodyR = flying ? 34 : 44;
    const int32 bodyZ = (flying ? 60 : 48) + h;
    f.Ball(D(0, 0, bodyZ), R(bodyR), l.body);
    const V3 head = D(0, (flying ? 32 : 22) + peck, bodyZ + (flying ? 28 : 42) - peck / 2);
    f.Ball(head, R(flying ? 26 : 34), l.body);
    f.Stick(head + D(0, 20, -4), head + D(0, flying ? 50 : 42, -12), R(10), R(3), l.trim);
    Eyes(f, head, flying ? 24 : 30, Solid(0), 14);
    f.Stick(D(0, -28, bodyZ), D(0, -70, bodyZ + 12), R(18), R(6), flying ? Side() : l.body);
    // The flying table is a full beat from 60 above to 55 below; on the ground the wings merely
    // twitch by 10.
    const int32 flap = flying ? Pick({60, 0, -55, 0}, ph) : Pick({10, 0, -10, 0}, ph);
    const int32 span = flying ? 125 : 50;
    for (int s : {-1, 1}) {
        const V3 base = D(s * 20, -2, bodyZ + 12);
        if (flying)
            Wing(f, base, s, span, flap, l.body);
        else
            f.Stick(base, base + D(s * span, -20, flap), R(18), R(6), l.body);
    }
    if (flying) {
        f.Ball(D(0, 30, bodyZ + 22), R(18), Side());
        f.Ball(D(0, -8, bodyZ + 24), R(20), Side());
    }
    else
        f.Ball(D(0, 22, bodyZ + 18), R(28), Side());
    // A bird in flight has its legs tucked away. They come out as soon as it falls, so that the
    // dying flyer has something to land on. Its feet are at height h, which sinks with the drop.
    if (!flying || p.drop > 0) {
        for (int s : {-1, 1}) {
            int32 step = p.walk >= 0 ? Pick({15, 0, -15, 0}, p.walk) * s : 0;
            f.Stick(D(s * 14, 0, bodyZ - bodyR + 5), D(s * 14, step, h), R(6), R(5), l.trim);
            f.Stick(D(s * 14, step, h), D(s * 14, step + 18, h), R(5), R(3), l.trim);
        }
    }
    AddShadow(f, l, 60);
}

// ---- creatures of the water -----------------------------------------------

void Serpent(const Look& l, const Pose& p, Figure& f) {
    const int ph = Phase(p);
    int32 rise = 0;
    if (p.act >= 0) rise = Pick({30, 15, 0, 10}, p.act);
    if (p.hurt) rise = Pick({-15, -10, -5}, p.hurt - 1);
    f.Disc(D(0, 0, 0), R(130), R(48), Water(1));
    // An attack lifts the dome by a half plus a third of the rise, 15 + 10 for a rise of 30, while
    // the arm tips take all of it.
    const V3 dome = D(0, rise / 2, 58 + Bob(p) + rise / 3);
    f.Ball(dome, R(58), l.body);
    f.Ball(D(0, 8, 22), R(48), l.body);
    Eyes(f, dome + D(0, 0, -10), 56, l.eyes, 22);
    for (int k = 0; k < 3; ++k) f.Ball(dome + D((k - 1) * 28, -18, 45), R(12), Side());
    for (int t = 0; t < 6; ++t) {
        // The six arms start at 2, 7, 12, 18, 23 and 28 of 32, turned by 2 so that none points
        // exactly forward.
        const int32 a = t * 32 / 6 + 2;
        V3 prev = D(40 * Sin32(a) / 1024, 40 * Cos32(a) / 1024, 12);
        for (int k = 1; k <= 4; ++k) {
            const int32 rr = 40 + 24 * k;
            // The phase advances by 8, a quarter turn, per cel, so four cels complete one wave and
            // the animation loops without a jump. The terms in k and t make the wave travel along
            // an arm and keep the arms out of step. The angles pass 32, so Sin32 has to wrap.
            const int32 wave = Sin32(ph * 8 + k * 6 + t * 5) * 8 / 1024;
            const V3 next = D(rr * Sin32(a + wave) / 1024, rr * Cos32(a + wave) / 1024,
                              12 + 28 * Sin32(ph * 8 + k * 7 + t * 3) / 1024 + 14 + (k == 4 ? rise : rise / 2));
            // Each piece starts with the radius at which the one before ended: 14 to 11, 11 to 8,
            // 8 to 5, 5 to 2. Keep the two formulas 3 apart or the arms show steps.
            f.Stick(prev, next, R(17 - 3 * k), R(14 - 3 * k), l.body);
            prev = next;
        }
    }
}

// Three eels looping out of one patch of water. Each is a chain of six points, the last one its
// head; an attack lifts the final two points, so the heads rear up.
void Eels(const Look& l, const Pose& p, Figure& f) {
    const int ph = Phase(p);
    int32 rise = 0;
    if (p.act >= 0) rise = Pick({35, 20, 0, 10}, p.act);
    f.Disc(D(0, 0, 0), R(125), R(45), Water(1));
    // One row for each eel: its x and y in tenths and its heading in 32nds of a turn.
    const int32 offsets[3][3] = {{-45, 5, 3}, {40, 25, 11}, {0, -40, 21}};
    for (const auto& o : offsets) {
        V3 prev{};
        for (int k = 0; k < 6; ++k) {
            const int32 u = (k + ph) % 6;
            (void)u;
            const int32 along = -40 + 18 * k;
            // Half a sine wave over the six points: the angles 0, 3, 6, 9, 12 and 16 raise the
            // back to nearly 75 in the middle and bring tail and head down to the water.
            const int32 up = 75 * Sin32(k * 16 / 5) / 1024 + (k >= 4 ? rise : 0);
            const int32 a = o[2];
            const V3 at = D(o[0] + along * Sin32(a) / 1024 + 8 * Sin32(ph * 8 + k * 6) / 1024,
                            o[1] + along * Cos32(a) / 1024, up + 4);
            if (k > 0) f.Stick(prev, at, R(k == 5 ? 16 : 13), R(k == 5 ? 18 : 13), l.body);
            prev = at;
            if (k == 2) f.Ball(at + D(0, 0, 12), R(9), Side());
        }
        f.Ball(prev + D(0, 8, 4), R(5), Solid(0));
    }
}

// ---- egg, pod and blob ----------------------------------------------------

// crack 0 none, 1..3 cracks, 4 broken open with the chick's head out.
void Egg(const Look& l, const Pose& p, Figure& f, int crack = 0, int rock = 0) {
    (void)p;
    f.Disc(D(0, 0, 0), R(75), R(30), Earth(-3));
    for (int k = 0; k < 5; ++k) f.Stick(D(-70 + k * 35, 10 - (k % 2) * 25, 4), D(-50 + k * 30, -15 + (k % 3) * 12, 6), R(5), R(5), kWood);
    // The egg gets a figure of its own so that Tilt rocks it alone; the nest, already in f, stays
    // still.
    Figure egg;
    if (crack < 4) {
        egg.Stick(D(0, 0, 52), D(0, 0, 100), R(50), R(40), l.body);
        for (int k = 0; k < 6; ++k) {
            const int32 a = k * 32 / 6;
            egg.Ball(D(44 * Sin32(a) / 1024, 44 * Cos32(a) / 1024, 62 + (k % 3) * 16), R(10), Side());
        }
        // Stage c shows the first c cracks, so the old ones stay where they are as new ones are
        // added. Each is a bent line of two strokes, 20 further to the right and 8 lower than the
        // last.
        for (int c = 0; c < crack; ++c) {
            const V3 a = D(-25 + c * 20, 46, 95 - c * 8), b = D(-10 + c * 20, 48, 80 - c * 8), d = D(5 + c * 20, 46, 88 - c * 8);
            egg.Stick(a, b, R(4), R(4), Solid(0));
            egg.Stick(b, d, R(4), R(4), Solid(0));
        }
    } else {
        egg.Stick(D(0, 0, 45), D(0, 0, 62), R(50), R(48), l.body);
        egg.Ball(D(0, 5, 95), R(30), Ramp(kYellow, 2));
        egg.Stick(D(0, 28, 95), D(0, 50, 90), R(9), R(3), Ramp(kOrange, 0));
        Eyes(egg, D(0, 5, 100), 28, Solid(0), 12);
        egg.Ball(D(30, -10, 118), R(16), l.body);  // a piece of shell on its head
    }
    if (rock) Tilt(egg, rock);
    f.Append(egg);
}

void Pod(const Look& l, const Pose& p, Figure& f) {
    const int ph = Phase(p);
    const int32 pulse = Pick({0, 3, 6, 3}, ph);
    // The shake changes sign from cel to cel. Being hurt takes precedence over the act, and the
    // idle pod only pulses.
    int32 shake = p.hurt ? Pick({12, -8, 4}, p.hurt - 1) : p.act >= 0 ? Pick({8, -6, 4, 0}, p.act) : 0;
    // It leans forward a little, hangs from a stalk at its back and glows
    // through a slit in its front.
    f.Disc(D(0, 0, 0), R(60), R(25), Earth(-3));
    f.Stick(D(shake, 0, 30), D(shake * 2, 22, 170), R(42 + pulse), R(26 + pulse / 2), l.body);
    for (int k = 0; k < 3; ++k) {
        const int32 zz = 60 + 40 * k;
        // The bulges follow the leaning trunk: at height 170 the offset reaches shake * 2 sideways
        // and 22 forward, the trunk's top. The middle one carries the side's colours.
        f.Ball(D(shake + shake * zz / 170, 22 * zz / 170, zz), R(44 + pulse - 6 * k), k == 1 ? Side() : Ramp(kOlive, 0));
    }
    f.Stick(D(shake, 42, 60), D(shake * 2, 50, 150), R(6), R(5), Glow(Ramp(kLime, 4 + ph % 2)));
    f.Stick(D(shake * 2, 0, 165), D(shake * 2 + 15, -45, 215), R(9), R(6), Ramp(kBrown, -1));
    f.Ball(D(45 + shake, -10, 40), R(18), Ramp(kOlive, -2));
}

// sink is the percentage by which the finished blob is flattened toward the ground. Build leaves
// it at 0; animation 316 raises it step by step.
void Blob(const Look& l, const Pose& p, Figure& f, int32 sink = 0) {
    const int ph = Phase(p);
    const int32 pulse = Pick({0, 5, 9, 5}, ph);
    int32 hop = p.walk >= 0 ? Pick({0, 12, 20, 12}, p.walk) : 0;
    if (p.act >= 0) hop = Pick({20, 8, 0, 4}, p.act);
    // Half the pulse is taken off the height, so the body sags a little as it swells. Everything
    // else is placed from c and moves with it.
    const V3 c = D(0, 0, 52 + hop - pulse / 2);
    f.Ball(c, R(50 + pulse), l.body);
    f.Ball(c + D(-30, -15, -25), R(26), l.body);
    f.Ball(c + D(32, -10, -28), R(24), l.body);
    const int32 eyes[3][3] = {{-20, 42, 22}, {18, 44, 28}, {0, 30, 48}};
    for (const auto& e : eyes) {
        f.Ball(c + D(e[0], e[1], e[2]), R(17), kWhite);
        // The pupil sits 12 further forward than the white. Its front is at 21 against the white's
        // 17, so it shows.
        f.Ball(c + D(e[0], e[1] + 12, e[2]), R(9), Solid(0));
    }
    for (int k = 0; k < 3; ++k) f.Ball(c + D(-35 + 35 * k, -30, 30 + (k % 2) * 10), R(11), Side());
    if (sink) Squash(f, 100 - sink);
}

// ---- the walking cannon ---------------------------------------------------

void Cannon(const Look& l, const Pose& p, Figure& f) {
    (void)l;
    int32 recoil = 0;
    bool flash = false;
    // The bombard's look keeps Shot::Melee, so its ranged pictures arrive as act poses. Falling
    // back to act gives both attacks the recoil and the flash.
    const int shot = p.shot >= 0 ? p.shot : p.act;
    if (shot >= 0) recoil = Pick({-25, -15, -5, 0}, shot), flash = shot == 0;
    if (p.hurt) recoil = Pick({-15, -10, -5}, p.hurt - 1);
    const Ink iron = Greys(-1), wood = Ramp(kBrown, -1);
    for (int k = 0; k < 4; ++k) {
        const int sx = k % 2 ? 1 : -1, sy = k < 2 ? 1 : -1;
        int32 swing = 0, up = 0;
        if (p.walk >= 0) {
            const int pair = (sx == sy) ? 1 : -1;
            swing = Pick({20, 0, -20, 0}, p.walk) * pair;
            up = ((p.walk == 1 && pair == 1) || (p.walk == 3 && pair == -1)) ? 15 : 0;
        }
        const V3 hip = D(sx * 38, sy * 32, 60);
        const V3 foot = D(sx * 48, sy * 36 + swing, up);
        f.Stick(hip, foot, R(14), R(12), iron);
        f.Ball(foot + D(0, 5, 6), R(17), iron);
    }
    f.Stick(D(0, -42, 72), D(0, 32, 72), R(46), R(42), wood);
    // Barrel and muzzle move by the recoil, back 25 on firing and then forward again in steps,
    // while the carriage and the legs stay where they are.
    f.Stick(D(0, -35 + recoil, 100), D(0, 115 + recoil, 108), R(30), R(26), Greys(-3));
    f.Ball(D(0, 115 + recoil, 108), R(32), Greys(0));
    f.Ball(D(0, 125 + recoil, 108), R(18), Solid(0));
    f.Stick(D(-32, -45, 105), D(-32, -45, 200), R(5), R(5), wood);
    f.Stick(D(-32, -45, 195), D(-32, -82, 182), R(15), R(10), Side());
    if (flash) f.Ball(D(0, 160, 108), R(38), Fire(2));
}

// The way from a look and a pose to a finished figure. The plans draw at standard size and the
// scaling comes last, so their numbers can be compared with each other; a size of 185 ends up at
// 212 percent.
Figure Build(const Look& l, const Pose& p) {
    Figure f;
    switch (l.plan) {
        case Plan::Human: Human(l, p, f); break;
        case Plan::Beast: Beast(l, p, f); break;
        case Plan::Lizard: Lizard(l, p, f); break;
        case Plan::Bird: Bird(l, p, f); break;
        case Plan::Serpent: Serpent(l, p, f); break;
        case Plan::Eels: Eels(l, p, f); break;
        // Rocking is not part of Pose, so it is worked out here: left and right and back to rest
        // in an attack, a shorter wobble when hurt, upright otherwise.
        case Plan::Egg: Egg(l, p, f, 0, p.act >= 0 ? Pick({2, -2, 1, 0}, p.act) : p.hurt ? Pick({2, -1, 1}, p.hurt - 1) : 0); break;
        case Plan::Pod: Pod(l, p, f); break;
        case Plan::Blob: Blob(l, p, f); break;
        case Plan::Cannon: Cannon(l, p, f); break;
    }
    // Everything a little larger than the plans are drawn.
    Scale(f, l.size * 115 / 100);
    return f;
}

// ---------------------------------------------------------------------------
// Painting cels

// The scratch canvas: big enough for the titan with its arms up.
constexpr uint16 kCanvasW = 64, kCanvasH = 96;
// The cel's origin: centred across, with 76 rows above it for tall figures and 20 below for
// whatever reaches toward the viewer.
constexpr int32 kHotX = 32, kHotY = 76;

// Paints a figure on the standard canvas. The extra arguments serve the special cases: a coloured
// override for the cel of a hit and the single grey picture, and a fade for bodies that vanish.
Cel Paint1(const Figure& f, int32 facing, bool override = false, Ink ink = {}, int32 fade = 0, bool topDown = false) {
    Paint p;
    p.facing = facing;
    p.override = override;
    p.ink = ink;
    p.fade = fade;
    p.topDown = topDown;
    return Render(f, p, kCanvasW, kCanvasH, kHotX, kHotY, true);
}

// Lets the same code either fill the data set or merely report which numbers it would fill. With
// numbers set, nothing is painted or stored, so the list cannot drift away from what is really
// made.
struct Art {
    DataSet& set;
    std::vector<uint32>* numbers;  // when listing only
    void Add(uint32 number, const std::vector<Cel>& cels) {
        // Listing returns before the cels are looked at, which is why callers may pass an empty
        // list then.
        if (numbers) {
            numbers->push_back(number);
            return;
        }
        set.Add(ImageRes(RT_ANIM, number, cels, false));
    }
    bool Listing() const { return numbers != nullptr; }
};

// The four cels of a pose kind, in one facing.
template <class PoseOf>
std::vector<Cel> Cels(const Look& l, int32 facing, int n, PoseOf make) {
    std::vector<Cel> cels;
    // Each cel gets a figure built anew from its own pose, so nothing carries over from one cel to
    // the next.
    for (int i = 0; i < n; ++i) cels.push_back(Paint1(Build(l, make(i)), facing));
    return cels;
}

// The death: a fall to the ground (a flyer drops first); a body that
// vanishes fades on the last cels.
std::vector<Cel> DeathCels(const Look& l) {
    std::vector<Cel> cels;
    for (int k = 0; k < 5; ++k) {
        Pose p;
        p.hurt = k == 0 ? 1 : 2;
        // A flyer loses 34 percent of its height per cel: 0, 34, 68, then 102 held at 100 for the
        // last two.
        p.drop = l.hover ? std::min(100, k * 34) : 0;
        Figure f = Build(l, p);
        const bool water = l.plan == Plan::Serpent || l.plan == Plan::Eels;
        if (water) {
            // Creatures of the water do not fall over; they shrink to 82, 64, 46 and finally 28
            // percent, as if going under.
            Scale(f, 100 - k * 18);
        } else if (l.plan != Plan::Egg && l.plan != Plan::Pod && l.plan != Plan::Blob) {
            const int32 tilt = Pick({0, 2, 4, 7, 8}, k);
            // A flyer stays upright for its first two cels while it drops and begins to tip from
            // the third, joining the table at 4.
            if (l.hover == 0 || k >= 2) Tilt(f, tilt);
            if (k >= 3) Squash(f, 85);
        } else {
            // Egg, pod and blob have no legs to fall from, so they collapse instead: 100, 85, 70,
            // 55 and 40 percent of their height.
            Squash(f, 100 - k * 15);
        }
        const int32 fade = l.vanish || water ? Pick({0, 0, 4, 8, 12}, k) : 0;
        // The first cel is painted red all over, like the first cel of the hurt animations, so a
        // fatal hit flashes as the others do.
        cels.push_back(Paint1(f, 1, k == 0, Ramp(kRed, 4), fade));
    }
    return cels;
}

// Adds the animations of one type at fixed distances from its base number: five facings each at 0,
// 10 and 40, and single ones at 20, 25, 26, 30 and 31. AddMissile uses 32 to 34 of a base and the
// blasts 38, so new offsets must keep clear of these.
void AddTypeArt(Art& art, uint8 id) {
    const Look l = LookOf(id);
    const int32 base = UnitAnimBase(id);
    const bool seated = l.extras & kSeated;
    for (int32 facing = 0; facing <= 4; ++facing) {
        // Art::Add ignores the cels when listing, so the test here serves to avoid painting them;
        // the other additions do the same.
        art.Add(base + facing, art.Listing() ? std::vector<Cel>{} : Cels(l, facing, 4, [&](int i) {
            Pose p;
            if (seated) p.idle = i; else p.walk = i;
            return p;
        }));
        art.Add(base + 10 + facing, art.Listing() ? std::vector<Cel>{} : Cels(l, facing, 4, [&](int i) {
            Pose p;
            p.act = i;
            return p;
        }));
        art.Add(base + 40 + facing, art.Listing() ? std::vector<Cel>{} : Cels(l, facing, 4, [&](int i) {
            Pose p;
            // A type without a ranged attack still gets these numbers, filled with its act poses,
            // so all the types have the same set of animations.
            if (l.shot == Shot::Melee) p.act = i; else p.shot = i;
            return p;
        }));
    }
    art.Add(base + 20, art.Listing() ? std::vector<Cel>{} : Cels(l, 1, 4, [&](int i) {
        Pose p;
        p.idle = i;
        return p;
    }));
    for (int view = 0; view < 2; ++view) {
        std::vector<Cel> cels;
        if (!art.Listing())
            for (int h = 1; h <= 3; ++h) {
                Pose p;
                p.hurt = h;
                // Two views are enough for being hurt: facing 1 toward the viewer and facing 3
                // away. The red override marks the first cel, the moment of the hit.
                cels.push_back(Paint1(Build(l, p), view ? 3 : 1, h == 1, Ramp(kRed, 4)));
            }
        art.Add(base + 25 + view, cels);
    }
    art.Add(base + 30, art.Listing() ? std::vector<Cel>{} : DeathCels(l));
    // A single cel of the standing figure from the side (facing 2), painted grey through the
    // override.
    art.Add(base + 31, art.Listing() ? std::vector<Cel>{} : std::vector<Cel>{Paint1(Build(l, Pose{}), 2, true, Greys(1))});
    // This stance takes offset 34, which is also the third missile picture. That works because
    // type 1 has no missile; giving it one would put two animations on the same number.
    if (id == 1) {
        // The stance: standing, kneeling, seated, seated with the mana rising.
        art.Add(base + 34, art.Listing() ? std::vector<Cel>{} : Cels(l, 1, 4, [&](int i) {
            Pose p;
            p.sit = i;
            return p;
        }));
    }
}

// ---------------------------------------------------------------------------
// Projectiles and blasts

enum class Missile { Stone, Arrow, Bolt, Shell, Fire, BigFire };

// Builds a projectile centred on the origin and pointing along +y, so that turning it to a facing
// points it the way it flies. The two cels differ slightly in size, shade or tail, which makes it
// flicker in flight.
Figure MissileFigure(Missile m, int cel) {
    Figure f;
    const V3 lift = D(0, 0, 0);
    switch (m) {
        case Missile::Stone:
            f.Ball(lift, R(cel ? 30 : 28), Greys(cel ? 3 : 1));
            break;
        case Missile::Arrow:
        case Missile::Bolt: {
            const int32 len = m == Missile::Arrow ? 130 : 90;
            const int32 shaft = m == Missile::Arrow ? 12 : 16;
            // The shaft is centred, from -65 to 65 for an arrow; the head adds 30 in front and the
            // feathers cover the last 30 behind.
            f.Stick(D(0, -len / 2, 0), D(0, len / 2, 0), R(shaft), R(shaft), kWood);
            f.Stick(D(0, len / 2, 0), D(0, len / 2 + 30, 0), R(22), R(4), kMetal);
            f.Stick(D(0, -len / 2, 0), D(0, -len / 2 + 30, 0), R(cel ? 20 : 24), R(12), Side());
            break;
        }
        case Missile::Shell:
            f.Ball(lift, R(40), Greys(-4));
            f.Ball(D(0, -36, 20), R(cel ? 15 : 11), Fire(cel ? 2 : 0));
            break;
        case Missile::Fire:
        case Missile::BigFire: {
            // A percentage for all parts of the fire: the core of 26 becomes 39 at 150 and 57 at
            // 220.
            const int32 big = m == Missile::BigFire ? 220 : 150;
            f.Ball(lift, R(26 * big / 100), Fire(2));
            f.Stick(D(0, -10, 0), D(cel ? 8 : -8, -70 * big / 100, 0), R(20 * big / 100), R(5), Fire(0));
            f.Ball(D(0, 6, 2), R(12 * big / 100), kGlowYellow);
            break;
        }
    }
    return f;
}

void AddMissile(Art& art, uint32 base, Missile m) {
    // Three facings are painted here, against five for a creature, into a small square cel whose
    // origin is its middle.
    for (int k = 0; k < 3; ++k) {
        std::vector<Cel> cels;
        if (!art.Listing())
            for (int cel = 0; cel < 2; ++cel) {
                Paint p;
                p.facing = k;  // 0 south, 1 south-east, 2 east
                p.topDown = true;
                cels.push_back(Render(MissileFigure(m, cel), p, 32, 32, 16, 16, true));
            }
        art.Add(base + 32 + k, cels);
    }
}

// A blast of fire and smoke growing and fading over five cels.
std::vector<Cel> BlastCels(int32 size) {
    std::vector<Cel> cels;
    // Seeded from the size, so a blast of a given size comes out the same at each run. One
    // generator runs through all five cels, which gives each its own sparks; adding a draw early
    // changes the sparks after it.
    Noise n{uint32(size * 7919)};
    for (int k = 0; k < 5; ++k) {
        Cel c = BlankCel(size, size * 3 / 2, uint16(size * 2 + 1), uint16(size * 2 + 1), kClear);
        const int32 cx = size, cy = size * 3 / 2 - size / 3;
        // The radius grows to the full size in the last cel: for size 10 it is 3, 5, 6, 8 and 10.
        const int32 r = size * (k + 2) / 6;
        // The layers overlap in time: the bright core lasts three cels, the fire four, and the
        // smoke ring starts with the third and drifts upward, so fire passes into smoke without a
        // break.
        if (k < 4) FillEllipse(c, cx, cy, r, r * 3 / 4, uint8(k < 2 ? 252 : 249));
        if (k < 3) FillEllipse(c, cx, cy, r * 2 / 3, r / 2, uint8(k == 0 ? 255 : 253));
        if (k >= 2) RingEllipse(c, cx, cy - k, r, r * 3 / 4, 2, uint8(4 + k));
        // Sparks increase by two per cel, from 8 to 16; from the fourth cel they take the low
        // indices that the ring also uses.
        for (int s = 0; s < 8 + 2 * k; ++s) {
            const int32 x = cx + int32(n.Next(uint32(2 * r + 1))) - r, y = cy + int32(n.Next(uint32(r + 1))) - r / 2 - k;
            PutPixel(c, x, y, uint8(k < 3 ? 250 + s % 3 : 3 + s % 4));
        }
        cels.push_back(std::move(c));
    }
    return cels;
}

// ---------------------------------------------------------------------------
// Portraits: the creature close up on a dark ground in a frame of its side's
// colours; cel 2 the same greyed for a disabled button. A transformation
// choice writes its price in the lower right corner (right and bottom
// aligned, two pixels in): a plain dark plate keeps the figure from under it
// and reaches two pixels beyond two digits of the button font on every side.

constexpr uint16 kPortraitW = 36, kPortraitH = 34;

// Measures the figure, chooses a zoom that fits it into the frame, paints it, and then composes
// ground, plate, figure and border pixel by pixel, so each pixel of the portrait is set and none
// is left transparent.
Cel PortraitCel(const Figure& f, bool upper, bool disabled) {
    Paint p;
    p.facing = 1;
    int32 left, top, right, bottom;
    // The extent has to be taken before zoom is set, because the zoom is computed from it; the
    // facing must already be in place.
    Extent(f, p, &left, &top, &right, &bottom);
    // At least 1 in both directions, since both are divided by below. With w = 60 and h = 100 for
    // a bust, the width allows 273 and the upper 45 rows allow 159, so the zoom becomes 159.
    const int32 w = std::max(1, right - left), h = std::max(1, bottom - top);
    // Fit the width into the frame, the upper part of the figure into its
    // height.
    p.zoom = std::clamp(std::min(64 * 256 / w, 28 * 256 / std::max(1, h * (upper ? 45 : 100) / 100)), 96, 768);
    // Extents run twice as fine across as the pixels of the cel, hence the extra / 2 here and the
    // 64 units above for the 32 columns inside the border.
    const int32 hx = kPortraitW / 2 - (left + right) / 2 * p.zoom / 256 / 2;
    // Puts the top of the figure on row 3, just inside the two-pixel border. A bust simply runs
    // out of the cel at the bottom.
    const int32 hy = 3 - top * p.zoom / 256;
    if (disabled) {
        p.override = true;
        p.ink = Greys(-3);
    }
    Cel fig = Render(f, p, kPortraitW, kPortraitH, hx, hy, false);
    Cel c = BlankCel(0, 0, kPortraitW, kPortraitH, 0);
    for (int32 y = 0; y < kPortraitH; ++y)
        for (int32 x = 0; x < kPortraitW; ++x) {
            uint8 v = uint8(disabled ? 1 + y / 12 : 2 + y / 8);
            // The lowest rows take indices from the side's range, so the floor of the portrait is
            // remapped with the frame; the greyed cel uses none of these indices for ground or
            // border.
            if (!disabled && y > kPortraitH - 6) v = uint8(192 + (y - (kPortraitH - 6)));
            const uint8 figure = fig.pixels[size_t(y) * kPortraitW + size_t(x)];
            // Columns 13 to 31 and rows 20 to 31. The figure is not drawn there at all, so the
            // price written on top stays readable.
            const bool plate = x >= kPortraitW - 23 && x <= kPortraitW - 5 && y >= kPortraitH - 14 && y <= kPortraitH - 3;
            if (figure != kClear && !plate) v = figure;
            if (plate) v = 1;
            const bool outer = x == 0 || y == 0 || x == kPortraitW - 1 || y == kPortraitH - 1;
            const bool inner = x == 1 || y == 1 || x == kPortraitW - 2 || y == kPortraitH - 2;
            if (outer) v = disabled ? 6 : 198;
            if (inner) v = disabled ? 3 : 194;
            c.pixels[size_t(y) * kPortraitW + size_t(x)] = v;
        }
    return c;
}

void AddPortrait(Art& art, uint8 id) {
    if (art.Listing()) {
        art.Add(uint32(UnitPortrait(id)), {});
        return;
    }
    const Look l = LookOf(id);
    Pose p;
    Figure f = Build(l, p);
    // A walking figure shows its head and shoulders, any other creature
    // the whole of itself.
    const bool upper = l.plan == Plan::Human && l.hover == 0;
    // The order is fixed: the normal cel first, the greyed one second. Both are made from the same
    // figure, so they match pixel for pixel in outline.
    art.Add(uint32(UnitPortrait(id)), {PortraitCel(f, upper, false), PortraitCel(f, upper, true)});
}

// ---------------------------------------------------------------------------
// The fixed animations of the unit rules

constexpr uint16 kFxW = 24, kFxH = 44;
// The unit's position within an effect cel: the middle column, with 36 rows above for rising
// effects and a few below for rings on the ground.
constexpr int32 kFxHotX = 12, kFxHotY = 36;

// n cels of an effect, each drawn by draw (cel, index) on a blank cel whose
// hot spot is the unit's position.
template <class Draw>
std::vector<Cel> FxCels(int n, Draw draw) {
    std::vector<Cel> cels;
    for (int k = 0; k < n; ++k) {
        Cel c = BlankCel(kFxHotX, kFxHotY, kFxW, kFxH, kClear);
        draw(c, k);
        cels.push_back(std::move(c));
    }
    return cels;
}

// Motes rising in the side's colours, the column thinning out.
std::vector<Cel> RisingMotes(int n, uint32 seed, int32 height) {
    return FxCels(n, [&](Cel& c, int k) {
        // The generator is restarted with the same seed in each cel, so mote m keeps its place and
        // only climbs by 3 per cel. The number of draws per mote must stay constant, or the motes
        // would jump about.
        Noise rng{seed};
        // For 8 cels this gives 18, 16, 14, 12, 9, 7, 5 and 3. The last motes in the sequence
        // disappear first and the rest keep their places.
        const int motes = 18 - k * 18 / n;
        for (int m = 0; m < motes; ++m) {
            const int32 x = kFxHotX - 7 + int32(rng.Next(15));
            const int32 y = kFxHotY - int32(rng.Next(uint32(height))) - k * 3;
            PutPixel(c, x, y, uint8(192 + rng.Next(8)));
            if (m % 3 == 0) PutPixel(c, x, y - 1, 199);
        }
    });
}

std::vector<Cel> Ripples(int n, uint8 light, uint8 dark, bool looping) {
    return FxCels(n, [&](Cel& c, int k) {
        // A one-off ripple spreads by 2 per cel, from 3 to 11 over five cels; a looping one stays
        // between 4 and 7 and starts over.
        const int32 r = looping ? 4 + k % 4 : 3 + k * 2;
        RingEllipse(c, kFxHotX, kFxHotY, r * 2, r / 2 + 1, 1, k % 2 ? dark : light);
        if (!looping || k % 2 == 0) RingEllipse(c, kFxHotX, kFxHotY, r, r / 3 + 1, 1, light);
        if (!looping && k < 3)
            for (int d = 0; d < 4; ++d) PutPixel(c, kFxHotX - 6 + d * 4, kFxHotY - 3 - k * 2 - d % 2 * 2, light);
    });
}

std::vector<Cel> Puffs(int n, uint8 a, uint8 b, uint32 seed) {
    return FxCels(n, [&](Cel& c, int k) {
        // Here the seed changes with the cel, so the puffs are scattered afresh each time, unlike
        // the motes above, which keep their places.
        Noise rng{seed + uint32(k)};
        for (int p = 0; p < 5; ++p) {
            const int32 x = kFxHotX - 6 + int32(rng.Next(13)), y = kFxHotY - int32(rng.Next(4)) - k;
            FillEllipse(c, x, y, 1 + int32(rng.Next(2)), 1, p % 2 ? a : b);
        }
    });
}

std::vector<Cel> Flames(int n) {
    return FxCels(n, [&](Cel& c, int k) {
        for (int t = 0; t < 4; ++t) {
            // The heights cycle through 3 to 7 without random numbers: the leftmost tongue stands
            // at 3, 5, 7 and 4 in the four cels, and its neighbours are shifted by 3 in the cycle.
            const int32 x = kFxHotX - 6 + t * 4, h = 3 + (t * 3 + k * 2) % 5;
            for (int32 y = 0; y < h; ++y) {
                PutPixel(c, x, kFxHotY - y, uint8(248 + std::min<int32>(4, y)));
                if (y < h - 2) PutPixel(c, x + 1, kFxHotY - y, 249);
            }
        }
    });
}

std::vector<Cel> Sparkles(int n, uint32 seed) {
    return FxCels(n, [&](Cel& c, int k) {
        Noise rng{seed};
        for (int s = 0; s < 5; ++s) {
            const int32 x = kFxHotX - 7 + int32(rng.Next(15)), y = kFxHotY - 4 - int32(rng.Next(24)) - k * 2;
            // One of the five sparkles is dark in each cel, a different one each time; over five
            // cels each goes out once.
            if ((s + k) % 5 != 4) Twinkle(c, x, y, 1 + (s + k) % 2, 255, 253);
        }
    });
}

std::vector<Cel> Burst(int n, uint8 core, uint8 ray) {
    return FxCels(n, [&](Cel& c, int k) {
        const int32 cy = kFxHotY - 12, len = 2 + k * 2;
        // The core narrows as the rays lengthen and is left out of the last cel. The lower limit
        // of 1 keeps the ellipse from collapsing in longer animations.
        if (k < n - 1) FillEllipse(c, kFxHotX, cy, std::max(1, 4 - k / 2), std::max(1, 7 - k), core);
        for (int a = 0; a < 8; ++a) {
            // Rays reach twice as far up and down as across, and are drawn from half their length
            // outward, so the centre is left to the core.
            const int32 dx = Sin32(a * 4) * len / 1024, dy = Cos32(a * 4) * len * 2 / 1024;
            Line(c, kFxHotX + dx / 2, cy + dy / 2, kFxHotX + dx, cy + dy, ray);
        }
    });
}

std::vector<Cel> Shards(int n, uint8 a, uint8 b) {
    return FxCels(n, [&](Cel& c, int k) {
        for (int s = 0; s < 8; ++s) {
            const int32 dx = Sin32(s * 4 + 1) * (2 + k * 2) / 1024, dy = Cos32(s * 4 + 1) * (3 + k * 3) / 1024;
            // The squared term pulls the shards down more and more as they fly apart: 0, 0, 2, 4
            // and 8 rows over five cels.
            const int32 x = kFxHotX + dx, y = kFxHotY - 12 + dy + k * k / 2;
            PutPixel(c, x, y, s % 2 ? a : b);
            PutPixel(c, x + 1, y, a);
        }
    });
}

// The cocoon of a transformation: side-coloured light winding up round the
// unit into a closed shell (the last cel is held while it transforms).
std::vector<Cel> Cocoon(int n) {
    return FxCels(n, [&](Cel& c, int k) {
        // The light climbs by an equal share of 26 rows per cel and reaches full height in the
        // last one.
        const int32 top = kFxHotY - 4 - (k + 1) * 26 / n;
        // The closed shell, with a lighter patch and an outline, comes first so that the winding
        // light is drawn over it. CocoonHurt and CocoonBurst start from the same ellipse, so
        // changing its place or size here means changing it there too.
        if (k == n - 1) {
            FillEllipse(c, kFxHotX, kFxHotY - 15, 6, 15, 195);
            FillEllipse(c, kFxHotX - 1, kFxHotY - 18, 3, 9, 198);
            RingEllipse(c, kFxHotX, kFxHotY - 15, 6, 15, 1, 192);
        }
        for (int32 y = kFxHotY - 2; y >= top; --y) {
            // Two strands wind round the unit, mirror images across the middle column. The angle
            // depends on height and on cel, so the light seems to turn as it rises.
            const int32 a = (kFxHotY - y) * 3 + k * 5;
            PutPixel(c, kFxHotX + Sin32(a) * 7 / 1024, y, uint8(193 + (kFxHotY - y + k) % 7));
            PutPixel(c, kFxHotX - Sin32(a) * 7 / 1024, y, uint8(192 + (kFxHotY - y) % 5));
        }
    });
}

std::vector<Cel> CocoonHurt() {
    return FxCels(3, [&](Cel& c, int k) {
        // The hit is a flash in another colour with the outline one pixel wider; the next two cels
        // show the shell as it was.
        FillEllipse(c, kFxHotX, kFxHotY - 15, 6, 15, uint8(k == 0 ? 20 : 195));
        RingEllipse(c, kFxHotX, kFxHotY - 15, 6 + (k == 0), 15 + (k == 0), 1, uint8(k == 0 ? 255 : 192));
    });
}

std::vector<Cel> CocoonBurst() {
    return FxCels(5, [&](Cel& c, int k) {
        // The shell shrinks for two cels while eight pieces fly off from its edge, going twice as
        // far vertically and sinking by 2 per cel.
        if (k < 2) FillEllipse(c, kFxHotX, kFxHotY - 15, 6 - k, 15 - k * 3, 195);
        for (int s = 0; s < 8; ++s) {
            const int32 d = 6 + k * 3;
            PutPixel(c, kFxHotX + Sin32(s * 4) * d / 1024, kFxHotY - 15 + Cos32(s * 4) * d * 2 / 1024 + k * 2,
                     uint8(192 + s % 8));
        }
    });
}

// The net a harpy carries its captive in, swinging under it.
std::vector<Cel> Net(int n) {
    const uint8 cord = uint8(16 + 16 * kBrown + 12), bundle = uint8(16 + 16 * kBrown + 5);
    return FxCels(n, [&](Cel& c, int k) {
        // The net swings one pixel to either side while the upper end of its cord stays fixed, so
        // it hangs from a still point.
        const int32 cx = kFxHotX + Pick({0, 1, 0, -1}, k % 4), cy = kFxHotY - 4;
        Line(c, kFxHotX, kFxHotY - 16, cx, cy - 5, cord);
        FillEllipse(c, cx, cy, 4, 5, bundle);
        for (int32 d = -4; d <= 4; d += 2) Line(c, cx + d, cy - 5, cx - d, cy + 5, cord);
    });
}

std::vector<Cel> Beam(int n) {
    const uint8 edge = uint8(16 + 16 * kTeal + 13), ring = uint8(16 + 16 * kTeal + 11);
    return FxCels(n, [&](Cel& c, int k) {
        // The beam narrows by one column on each side per cel, down to a single column in the
        // fifth, while the ring at its foot widens.
        const int32 half = std::max(0, 4 - k);
        for (int32 y = 2; y <= kFxHotY; ++y)
            for (int32 x = kFxHotX - half; x <= kFxHotX + half; ++x)
                PutPixel(c, x, y, std::abs(x - kFxHotX) < half / 2 + 1 ? 255 : edge);
        RingEllipse(c, kFxHotX, kFxHotY, 5 + k, 2 + k / 2, 1, ring);
    });
}

std::vector<Cel> Rings(int n, bool inward) {
    return FxCels(n, [&](Cel& c, int k) {
        // Closing rings run from 11 down to 1 in six cels. The inner ring, 3 smaller, would go
        // below zero at the end, hence the lower limits of 1.
        const int32 r = inward ? 11 - k * 2 : 2 + k * 2;
        RingEllipse(c, kFxHotX, kFxHotY - 2, std::max(1, r), std::max(1, r / 2), 1, uint8(199 - k));
        if (k > 0) RingEllipse(c, kFxHotX, kFxHotY - 2, std::max(1, r - 3), std::max(1, (r - 3) / 2), 1, 195);
        Twinkle(c, kFxHotX, kFxHotY - 10 - k, 1, 255, 197);
    });
}

void AddFixedArt(Art& art) {
    // Takes a function instead of finished cels, so that listing the numbers does not paint the
    // pictures.
    auto add = [&](uint32 number, auto make) {
        if (art.Listing())
            art.Add(number, {});
        else
            art.Add(number, make());
    };
    // Type 33: 316 is its sinking into the ground (played backward it rises,
    // and its walk), 318 its standing wobble.
    const Look weird = LookOf(33);
    // Flattened by 0 to 80 percent in steps of 16, with the last two cels faded by 5 and 10, so
    // the creature dissolves as it reaches the ground.
    add(316, [&] {
        std::vector<Cel> cels;
        for (int k = 0; k < 6; ++k) {
            Figure f;
            Blob(weird, Pose{}, f, k * 16);
            cels.push_back(Paint1(f, 1, false, {}, k >= 4 ? (k - 3) * 5 : 0));
        }
        return cels;
    });
    add(318, [&] {
        std::vector<Cel> cels;
        for (int k = 0; k < 4; ++k) {
            Pose p;
            p.idle = k;
            cels.push_back(Paint1(Build(weird, p), 1));
        }
        return cels;
    });
    // A transformation under way.
    add(342, [] { return Cocoon(6); });
    add(343, [] { return CocoonHurt(); });
    add(344, [] { return CocoonBurst(); });
    // Type 1 in its stance: hurt, and dying where it sits.
    const Look acolyte = LookOf(1);
    // The last sitting stage combined with the three hurt stages: the arms keep their sitting pose
    // and the body jerks back.
    add(378, [&] {
        std::vector<Cel> cels;
        for (int h = 1; h <= 3; ++h) {
            Pose p;
            p.sit = 3;
            p.hurt = h;
            cels.push_back(Paint1(Build(acolyte, p), 1, h == 1, Ramp(kRed, 4)));
        }
        return cels;
    });
    // Follows the scheme of DeathCels, red first cel and a squash for the last two, but from the
    // sitting pose and with an even tilt of 2 per cel.
    add(380, [&] {
        std::vector<Cel> cels;
        for (int k = 0; k < 5; ++k) {
            Pose p;
            p.sit = 3;
            p.hurt = 2;
            Figure f = Build(acolyte, p);
            Tilt(f, Pick({0, 2, 4, 6, 8}, k));
            if (k >= 3) Squash(f, 85);
            cels.push_back(Paint1(f, 1, k == 0, Ramp(kRed, 4)));
        }
        return cels;
    });
    // Type 24: rocking (ends upright, held on its last cel) and hatching
    // (the first cel is the whole egg, held while it stands still).
    const Look egg = LookOf(24);
    add(382, [&] {
        std::vector<Cel> cels;
        for (int k = 0; k < 4; ++k) {
            Figure f;
            Egg(egg, Pose{}, f, 0, Pick({2, -2, 1, 0}, k));
            cels.push_back(Paint1(f, 1));
        }
        return cels;
    });
    // The cel number is the crack stage, from whole to broken open. In the middle cel the egg also
    // tips slightly, as if pushed from within.
    add(384, [&] {
        std::vector<Cel> cels;
        for (int k = 0; k < 5; ++k) {
            Figure f;
            Egg(egg, Pose{}, f, k, k == 2 ? 1 : 0);
            cels.push_back(Paint1(f, 1));
        }
        return cels;
    });
    // Effects of the unit rules.
    add(306, [] { return Ripples(5, uint8(232 + 14), uint8(232 + 8), false); });
    add(337, [] { return Puffs(5, uint8(16 + 16 * kLime + 10), uint8(16 + 16 * kLime + 4), 337); });
    // The same winding light in fixed purple: indices 192 to 199 are moved to entries 4 to 11 of
    // the purple ramp, so this cocoon is no longer remapped and looks alike for each side.
    add(338, [] {
        std::vector<Cel> cels = Cocoon(5);
        for (Cel& c : cels)
            for (uint8& v : c.pixels)
                if (v >= 192 && v <= 199) v = uint8(16 + 16 * kPurple + (v - 192) + 4);
        return cels;
    });
    add(340, [] { return Net(4); });
    add(350, [] { return Puffs(4, uint8(200 + 9), uint8(200 + 5), 350); });
    add(356, [] { return Ripples(4, uint8(232 + 13), uint8(232 + 7), true); });
    add(358, [] { return Burst(6, 255, 253); });
    add(360, [] { return Sparkles(5, 360); });
    add(366, [] { return Shards(5, 9, 5); });
    add(368, [] { return Shards(5, uint8(16 + 16 * kRed + 4), uint8(200 + 4)); });
    add(386, [] { return RisingMotes(8, 386, 28); });
    add(388, [] { return Beam(5); });
    add(390, [] { return Puffs(4, 12, 8, 390); });
    add(394, [] { return Flames(4); });
    add(396, [] { return Ripples(4, uint8(200 + 10), uint8(200 + 6), false); });
    add(398, [] { return RisingMotes(6, 398, 36); });
    add(400, [] { return Rings(6, true); });
}

// The one list of everything that is made, run both for painting and for listing. Whatever is
// added here appears in UnitAnimations() without further work, as long as it goes through Art.
void AddAll(Art& art) {
    for (const SampleUnitType& t : SampleUnitTypes()) {
        AddTypeArt(art, t.id);
        AddPortrait(art, t.id);
    }
    const auto missile = [&](uint8 id, Missile m) { AddMissile(art, uint32(UnitAnimBase(id)), m); };
    missile(11, Missile::Stone);
    missile(15, Missile::Shell);
    missile(22, Missile::Arrow);
    missile(28, Missile::Bolt);
    missile(31, Missile::Fire);
    // The big fire belongs to no type, so 1800 takes the place of a base number: its flight is at
    // 1832 to 1834 and its blast at 1838, the same offsets as for the types.
    AddMissile(art, 1800, Missile::BigFire);
    // Of the missiles tied to a type, these two explode; the shell's blast is larger (10) than
    // that of the fire (7).
    for (uint8 id : {15, 31}) {
        const uint32 n = uint32(UnitAnimBase(id) + 38);
        if (art.Listing()) art.Add(n, {}); else art.Add(n, BlastCels(id == 15 ? 10 : 7));
    }
    if (art.Listing()) art.Add(1838, {}); else art.Add(1838, BlastCels(13));
    AddFixedArt(art);
}

}  // namespace

void AddUnitArt(DataSet& set) {
    Art art{set, nullptr};
    AddAll(art);
}

// Four idle cels facing the viewer, painted directly without a data set; for a seated type they
// show it sitting.
std::vector<Cel> StandingCels(uint8 id) {
    return Cels(LookOf(id), 0, 4, [](int i) {
        Pose p;
        p.idle = i;
        return p;
    });
}

// Returns the numbers in ascending order, however AddAll runs through them. The data set is there
// because Art holds a reference to one; in listing mode nothing is put into it.
std::vector<uint32> UnitAnimations() {
    DataSet unused;
    std::vector<uint32> numbers;
    Art art{unused, &numbers};
    AddAll(art);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

}  // namespace mkdata
