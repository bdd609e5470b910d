// The engine's side of the input pump: the event manager and the mouse.
//
// Stand-in until the event manager and the mouse are linked: neither exists,
// so key events and motion are dropped.
#include "input_linux.hpp"

namespace {

class EngineTarget final : public InputTarget {
public:
    bool HasEventMgr() override { return false; }
    void PostKey(uint16, uint8) override {}
    void SetKeyDown(uint8, bool) override {}
    void ClearKeysDown() override {}
    int ScanToAscii(int, int, int, int, int, int) override { return 0; }
    bool HasMouse() override { return false; }
    void MouseSetPos(int, int) override {}
    void MousePushMotion(int, int) override {}
    void MousePushButtons(uint32) override {}
};

}  // namespace

InputTarget& InputEngineTarget() {
    static EngineTarget target;
    return target;
}
