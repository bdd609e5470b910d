// Snapshots: the current 320 x 400 screen saved as an IFF PBM picture
// (LBMFILE.HPP) in the data directory. F4 in a cinematic writes snap0.lbm,
// snap1.lbm, ... (TakeSnapshot); the automatic mode, which nothing in the
// game switches on, writes sn0.lbm, sn1.lbm, ... once a main-loop pass
// (AutoSnapshot) while the main loop moves the game clock two ticks a pass.
// Both numbers start at 0 in every run. F4's picture takes the first number
// from there whose file is not there yet, so the pictures of an earlier run
// are never written over; the automatic ones overwrite those of an earlier
// run. A picture that cannot be written is logged and the game goes on.
//
// The one Snap is made on the first F4 and lives until the program ends;
// its grip is the game globals' snapGrip (gSnap beside it), so it travels in
// saved games: its own bytes are the mode, the pass counter and the two
// numbers. The picture buffers (some 270 KB) are the process's, made with
// the first Snap and kept, so a saved game does not carry them and a write
// allocates nothing.
#pragma once

#include "LBMFILE.HPP"
#include "OBJECT.HPP"

class Snap : public TMovable {
public:
    // Automatic mode off, pass counter 1, both numbers 0.
    Snap();
    explicit Snap(ReviveTag t) : TMovable(t) {}
    ~Snap() override;
    bool RestoreCheck(RestoreAudit& audit) override;

    // "snap%d.lbm" with the first manual number from the one held whose
    // file is not there, the number one past it, the screen captured and
    // written; true when the file was written.
    bool TakeSnapshot();
    // "sn%d.lbm" with the automatic number (written over when it is
    // there), the number one on; the pass counter starts again.
    bool AutoSnapshot();
    void EnableAuto() { auto_ = 1; }
    void DisableAuto() { auto_ = 0; }
    bool AutoOn() const { return auto_ != 0; }
    int32 ManualNumber() const { return manualNumber_; }
    int32 AutoNumber() const { return autoNumber_; }

    // The snapshot service recorded in the game globals; with create, one is
    // made and recorded (grip and pointer) when there is none.
    static Snap* Current(bool create);
    // Deletes the service, if any, and clears its records (the program's
    // shut-down).
    static void Release();

private:
    // The palette and the drawing page, the cursor held still meanwhile,
    // then the file.
    bool Capture(const char* name);

    uint8 auto_;
    int32 passCounter_;
    int32 autoNumber_;
    int32 manualNumber_;
};

// The picture every snapshot is written through (made on first use).
LbmFile& SnapPicture();
