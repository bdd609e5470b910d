// The engine's side of the input pump: the event manager (key events, the
// key-down table, characters) and the mouse (its position and input ring).
#include "EVENTMGR.HPP"
#include "MOUSEINT.HPP"
#include "input_linux.hpp"

namespace {

class EngineTarget final : public InputTarget {
public:
    bool HasEventMgr() override { return AEventMgrReady(); }
    void PostKey(uint16 evType, uint8 code) override { gEventMgr->PostEvent(evType, code); }
    void SetKeyDown(uint8 code, bool down) override { gEventMgr->SetKeyDown(code, down); }
    void ClearKeysDown() override { gEventMgr->ClearKeyDown(); }
    int ScanToAscii(int a, int scanCode, int c, int shiftFlags, int e, int f) override {
        return EventMgr::ScanToAscii(a, scanCode, c, uint16(shiftFlags), e, f);
    }
    bool HasMouse() override { return gMouse != nullptr; }
    // The first position after a start or a focus change: the cursor is
    // drawn there at once (SetPos itself redraws only when it clamps), so the
    // arrow stands where the next click lands.
    void MouseSetPos(int x, int y) override {
        gMouse->SetPos(x, y);
        gMouse->Redraw();
    }
    bool MouseGetPos(int* x, int* y) override {
        // While the cursor is held still its motion is counted apart.
        MouseInt* m = AMouseInt();
        if (MouseInt::QueuedReports() != 0 || (m && m->HoldCount() > 0)) return false;
        *x = gMouse->GetX();
        *y = gMouse->GetY();
        return true;
    }
    void MousePushMotion(int dx, int dy) override { MouseInt::PushMotion(dx, dy); }
    void MousePushButtons(uint32 bits) override { MouseInt::PushButtons(bits); }
};

}  // namespace

InputTarget& InputEngineTarget() {
    static EngineTarget target;
    // Limits that held the cursor away from the pointer and now let go of
    // it: the cursor goes back under the pointer the pump saw last, moved as
    // the pointer's own motion moves it (unless motion still waits to be
    // counted or the cursor is held still).
    static const bool hooked =
        (Mouse::SetLimitsHook([](const Rectangle& old, const Rectangle& now, int32 x, int32 y) {
             const InputState& s = InputCurrentState();
             MouseInt* m = AMouseInt();
             if (s.lastX < 0 || s.lastY < 0 || MouseInt::QueuedReports() != 0 || (m && m->HoldCount() > 0) ||
                 old.Contains(s.lastX, s.lastY) || !now.Contains(s.lastX, s.lastY))
                 return;
             MouseInt::PushMotion(2 * (s.lastX - x), s.lastY - y);
         }),
         true);
    (void)hooked;
    return target;
}
