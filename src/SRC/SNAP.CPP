// The snapshot service.
#include "SNAP.HPP"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "MOUSEINT.HPP"
#include "PALCORE.HPP"
#include "VRH.HPP"
#include "file_linux.hpp"
#include "os_linux.hpp"
#include "video_linux.hpp"

LbmFile& SnapPicture() {
    static std::unique_ptr<LbmFile> picture(new LbmFile);
    return *picture;
}

Snap::Snap() : auto_(0), passCounter_(1), autoNumber_(0), manualNumber_(0) { SnapPicture(); }

Snap::~Snap() = default;

bool Snap::RestoreCheck(RestoreAudit& audit) {
    if (!TMovable::RestoreCheck(audit)) return false;
    if (auto_ > 1 || autoNumber_ < 0 || manualNumber_ < 0)
        return audit.Fail("Snap g%d: mode %d, numbers %d and %d", OwnGrip(), auto_, autoNumber_, manualNumber_);
    return true;
}

bool Snap::Capture(const char* name) {
    LbmFile& picture = SnapPicture();
    AGetPalette(picture.Palette(), 0, 255);
    MouseInt* mouse = AMouseInt();
    if (mouse) mouse->HoldPos(true);
    VideoReadFromDraw(0, picture.Image(), 0, 0, LBM_WIDTH, LBM_HEIGHT, 0);
    if (mouse) mouse->HoldPos(false);
    return picture.Write(name);
}

namespace {

// The name of the first manual picture from *number on that is not there
// yet; *number goes on past it. False when the numbers have run out.
bool FreeSnapName(int32* number, char (&name)[32]) {
    for (; *number < INT32_MAX; ++*number) {
        std::snprintf(name, sizeof name, "snap%d.lbm", int(*number));
        if (!OsResolveNoCase(name)) {
            ++*number;
            return true;
        }
    }
    OsLog("Snap: every snapshot number is taken");
    return false;
}

}  // namespace

bool Snap::TakeSnapshot() {
    char name[32];
    return FreeSnapName(&manualNumber_, name) && Capture(name);
}

bool Snap::AutoSnapshot() {
    passCounter_ = 1;
    char name[32];
    std::snprintf(name, sizeof name, "sn%d.lbm", int(autoNumber_));
    ++autoNumber_;
    return Capture(name);
}

Snap* Snap::Current(bool create) {
    Snap* snap = gGlobals.snapGrip ? AFindObject<Snap>(gGlobals.snapGrip) : nullptr;
    if (!snap && create) {
        snap = new Snap;
        gGlobals.snapGrip = snap->OwnGrip();
    }
    gSnap = snap;
    return snap;
}

void Snap::Release() {
    if (Snap* snap = Current(false)) delete snap;
    gGlobals.snapGrip = 0;
    gSnap = nullptr;
}

VRH_SAVABLE_CLASS(Snap);
