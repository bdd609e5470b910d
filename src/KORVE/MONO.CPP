#include "MONO.HPP"

namespace Mono {
bool Exists() { return false; }
void Capture() {}
}  // namespace Mono
