// The computer opponent's goal processing, mission pass and acolyte pass:
// not built yet. Each does nothing, so a computer side's cycle scans, counts
// and lists its goals but acts on none of them.
#include "AI.HPP"

void AI::ProcessGoals(int32) {}
void AI::ObjectiveGoals(int32) {}
void AI::ExecuteMissions() {}
bool AI::Wander(Unit*) { return false; }
bool AI::IsTeamAssembled(Unit*) { return true; }
void AI::ExecuteAcolytes() {}
