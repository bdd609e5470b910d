// The computer opponent's interface; see AI.HPP.
#include "AI.HPP"

VRH_SAVABLE_CLASS(AI);

int32 exTransCheat = 0;
int32 ex2TransCheat = 0;
int32 summonCheat = 0;
int32 skillCheat = 0;

AI::AI() { SetName("AI"); }
AI::~AI() = default;

void AI::Setup(int32) {}
void AI::Cycle(int32) {}
void AI::Cleanup() {}
void AI::SetAggr(int32) {}
void AI::SetWits(int32) {}
void AI::SetCaut(int32) {}
void AI::SetTerr(int32) {}
void AI::SetItem(int32) {}
void AI::SetSpel(int32) {}
void AI::AddUnitPref(int32, int32, int32) {}
void AI::StructureAttacked(MapSpace*, Unit*) {}
bool AI::RollWits() { return false; }
bool AI::RollSpel() { return false; }
bool AI::RollArg(int32) { return false; }
bool AI::StrengthRoll() { return false; }
void AI::MissionAbandoned(Unit*, const char*, int32) {}
bool AI::MayUseSkill(Unit*, Unit*) { return true; }
bool AI::ShouldUseItem(int32, Unit*) { return false; }
void AI::UnitDamaged(Unit*, int32) {}
void AI::UnitAttacked(Unit*, Unit*) {}
void AI::AddHelpRequest(int32, int32, int32, int32, int32) {}
void AI::HelpHeal(Unit*) {}
void AI::HelpRepair(MapSpace*, Unit*) {}
void AI::AttackUnit(Unit*, int32) {}
MapSpace* AI::FindNearestStructure(int32, int32, int32, int32) { return nullptr; }
