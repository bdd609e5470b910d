// Platform layer: the data and save directories and DOS file names.
#pragma once

// Chooses the game-data directory and makes it the current directory.
void OsFindDataDir();
