// The memory manager.

static bool gLeakReport = true;

void ASetLeakReport(bool on) { gLeakReport = on; }
