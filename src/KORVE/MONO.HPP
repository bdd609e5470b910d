// The debug monitor. This build has no monochrome screen: it is silent.
#pragma once

namespace Mono {
bool Exists();
void Capture();
}  // namespace Mono
