// The people the rooms outside the battle show, for the tests and the fuzz
// targets that enter those rooms directly (never part of the program): the
// player's legend as character creation leaves it, and a file of one
// character for each hall (campaign.dat, netcamp.dat) in the current data
// directory, written through the game's own writers.
#pragma once

// The player's character: id 3, "Ivo", a head, face, body and colour of the
// data's portraits.
void MakeTheLegendCharacter();
// campaign.dat with the legend "Oriel" and netcamp.dat with the link
// fighter "Falk"; false when either cannot be written.
bool WriteAHallCharacterEach();
