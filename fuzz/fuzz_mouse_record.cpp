// Fuzzes the mouse's saved record (a saved game is outside input): whatever
// the bytes, the record is either refused or taken, and taking it and drawing
// the cursor with its values never reaches outside the cursor's buffers.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "MOUSEINT.HPP"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MouseInt* mouse = [] {
        MouseInt* m = new (NewSystem) MouseInt;
        m->SetResolution(0, 0, 319, 399);
        return m;
    }();
    std::vector<uint8> record(data, data + size);
    const bool ok = MouseInt::CheckRecord(record.data(), record.size());
    if (ok != mouse->ReadRecord(record.data(), record.size())) abort();
    if (!ok) return 0;
    const Rectangle& s = mouse->CursorSize();
    if ((int64_t(s.x2) + 1) * (int64_t(s.y2) + 1) > MOUSE_CURSOR_MAX) abort();
    // Shown and moved about: every draw cuts the cursor to the resolution.
    mouse->ForceShowCount(0);
    mouse->HoldPos(false);
    auto nudge = [](int32 v, int d) {
        const int64_t n = int64_t(v) + d;
        return int32(n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : n);
    };
    mouse->SetPos(nudge(mouse->GetX(), 7), nudge(mouse->GetY(), -3));
    mouse->Redraw();
    mouse->Hide();
    return 0;
}
