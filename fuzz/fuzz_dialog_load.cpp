// Dialog descriptions taken by Dialog::Load after its parser: the position
// and window lines build the dialog's window (cut to the screen), which is
// drawn, moved and closed again. Descriptions the parser refuses (fatal in
// Load) stop at the parser.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "DIALOG.HPP"
#include "GRAPHMGR.HPP"
#include "fuzz_support.hpp"

using namespace vrhfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        EnterDataCopy("dialog");
        StartEngine();
        return true;
    }();
    (void)started;
    if (size > (1u << 16)) return 0;
    std::vector<DialogLine> lines;
    std::string error;
    if (!ParseDialogDescription(reinterpret_cast<const char*>(data), size, &lines, &error)) return 0;
    PutFile("FUZZ.DLG", data, size);

    Dialog* d = new Dialog;
    d->Load("FUZZ.DLG");
    Check(d->Active(), "a loaded dialog is not open");
    if (d->WindowGrip()) {
        Rectangle r;
        d->GetWindowRect(&r);
        Check(int64_t(r.x2) - r.x1 + 1 <= DIALOG_WINDOW_MAX_W && int64_t(r.y2) - r.y1 + 1 <= DIALOG_WINDOW_MAX_H,
              "a window larger than the screen");
    }
    AUpdateScreen();
    d->MoveTo(int32(std::clamp<int64_t>(int64_t(d->X()) + 7, INT32_MIN, INT32_MAX)),
              int32(std::clamp<int64_t>(int64_t(d->Y()) - 5, INT32_MIN, INT32_MAX)));
    AUpdateScreen();
    d->Close();
    AUpdateScreen();
    delete d;
    return 0;
}
