// The builder's unit types: the 38 creatures of the sample scenarios, their
// "#UNITLIB" block, their names (text table 1120), their pictures and the
// unit sounds. The scenario writer puts UnitLibLines() into every scenario.
#pragma once

#include <string>
#include <vector>

#include "TYPES.HPP"
#include "mkdata.hpp"
#include "mkdata_sounds.hpp"

namespace mkdata {

struct SampleUnitType {
    uint8 id;
    const char* name;     // the name token as written in the line ('_' for blanks)
    const char* display;  // entry <id> of text table 1120
    char moveClass;       // W, F, S or L
    int32 speed, hitPoints, attack, defence, attackRange;
    int32 skillRange, skillCost;
    bool optional;  // the five optional values are written
    int32 transformCost, transformTime, researchCost, experience, researchTime;
    const char* rule;  // what the type stands for in the unit rules
};

// Types 1 to 38, in id order.
const std::vector<SampleUnitType>& SampleUnitTypes();
// The first animation of a type (its walking animations); the others follow
// at fixed offsets from it.
int32 UnitAnimBase(uint8 id);
// The type's portrait picture, the fifth value of its line.
int32 UnitPortrait(uint8 id);
// The line of one type, as it stands in the block.
std::string UnitLibLine(const SampleUnitType& t);
// The same line naming other pictures: its animation base and its portrait.
std::string UnitLibLine(const SampleUnitType& t, int32 animBase, int32 portrait);
// The whole block: "#UNITLIB", a line of column names (never read), then
// one line per type.
std::vector<std::string> UnitLibLines();

// The numbers of every ANIM resource the unit family writes, ascending.
std::vector<uint32> UnitAnimations();
// The pictures: animations, portraits, projectiles, effects.
void AddUnitArt(DataSet& set);
// A creature of a type as the battle shows it standing, facing south: the
// four cels of its idle, each cut to the figure, the hot spot the ground
// under its feet (the tutorial's pictures of acolytes and of a wolf).
std::vector<Cel> StandingCels(uint8 id);

// The sounds of the unit rules (part of SampleSounds()).
const std::vector<SampleSound>& UnitSounds();
// The samples of one of them, in its form; empty for another number.
std::vector<uint8> UnitSoundPcm(const SampleSound& s);

}  // namespace mkdata
