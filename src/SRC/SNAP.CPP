// The snapshot service.
#include "SNAP.HPP"

#include <cstdio>
#include <memory>

#include "MOUSEINT.HPP"
#include "PALCORE.HPP"
#include "VRH.HPP"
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

bool Snap::TakeSnapshot() {
    char name[32];
    std::snprintf(name, sizeof name, "snap%d.lbm", int(manualNumber_));
    ++manualNumber_;
    return Capture(name);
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
