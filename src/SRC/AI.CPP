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
