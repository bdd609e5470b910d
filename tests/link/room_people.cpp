/*
 * Fills the player's global character record with fixed values, and builds one legend and one link
 * fighter from a shared template, each written to a campaign file of its own.
 */
#include "room_people.hpp"

#include <cstdio>

#include "CAMPFILE.HPP"
#include "NETCAMP.HPP"
#include "VRH.HPP"

void MakeTheLegendCharacter() {
    CharacterRecord& me = gGlobals.playerChar;
    me.id = 3;
    me.head = 2852;
    me.face = 2904;
    me.body = 3002;
    me.colour = 2;
    me.SetName("Ivo");
}

namespace {

template <class Record>
Record Character(const char* name) {
    Record r{};
    r.id = 1;
    r.head = 2866;
    r.face = 2946;
    r.body = 3002;
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.score = 300;
    return r;
}

}  // namespace

bool WriteAHallCharacterEach() {
    const CampaignHeader header{};
    LegendRecord legend = Character<LegendRecord>("Oriel");
    legend.stages = 2;
    NetCampRecord fighter = Character<NetCampRecord>("Falk");
    fighter.category = 2;
    fighter.games = fighter.won = 1;
    // The second file is not attempted when writing the first fails.
    return WriteCampaignFile(header, &legend, 1, 0) && WriteNetCampFile(header, &fighter, 1, 0);
}
