// Room 6, the hero choice: after a story line's first cinematic the line's
// two heroes stand side by side, each with a portrait button, a banner in
// its side's colours, a name and a short description. Picking one fixes the
// path through the line (storyPath 1 or 2), the player's name and the two
// sides' colours, and goes to the path's first region cinematic.
//
// Pointing at a portrait speaks its hero's name, once each time the pointer
// comes to it from the other.
#pragma once

#include "TEXT.HPP"
#include "VRHROOM.HPP"

class Choose : public VRH_Room {
public:
    Choose();
    explicit Choose(ReviveTag t) : VRH_Room(t), texts_(t) {}
    ~Choose() override;
    bool RestoreCheck(RestoreAudit& audit) override;

    int HandleMsg(Message& msg) override;
    void Cycle() override;
    void Setup() override;
    void Cleanup() override;

    grip DiskButton() const { return disk_; }
    grip PortButton(int path) const { return path == 1 ? port1_ : path == 2 ? port2_ : 0; }
    int32 PortraitAnim(int path) const { return path == 1 ? portrait_[0] : portrait_[1]; }
    int32 HeroEntry(int path) const { return path == 1 ? heroEntry_[0] : heroEntry_[1]; }
    int32 NameY() const;
    grip CanvasCel() const { return canvasCel_; }
    // The first sound of the speech this room started last (0 none).
    int32 LastSpeech() const { return lastSpeech_; }

private:
    // The hero of a path picked.
    void Pick(int32 path);

    SquibRes texts_;
    grip background_, canvasCel_;
    int32 canvasNumber_;
    grip disk_, port1_, port2_;
    grip remap_[2];  // 192..199 and 200..207
    int32 heroGroup_;
    int32 heroEntry_[2];
    int32 portrait_[2];
    int32 lastSpeech_;
};
