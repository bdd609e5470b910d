// The engine's graphics entry points.

// Deletes the graphics manager if one exists; no manager exists yet.
void AKillGraphics() {}
