// Room 13, the introduction of a new legend: after character creation the
// character just made stands in the look of the hall of legends, with its
// name, its title (the alignment and the first experience level), its
// portrait and colour, and a spoken introduction; the exit button leads on
// to the campaign map. Nothing is read from or written to campaign.dat here.
#pragma once

#include "TEXT.HPP"
#include "VRHROOM.HPP"

class IntroHall : public VRH_Room {
public:
    IntroHall();
    explicit IntroHall(ReviveTag t) : VRH_Room(t), texts_(t) {}
    ~IntroHall() override;
    bool RestoreCheck(RestoreAudit& audit) override;

    // X, F1-F10, F11 and F12 are not taken (the application's keys); the
    // disk button opens the options, the exit button the campaign map.
    int HandleMsg(Message& msg) override;
    // The queued introduction, spoken once.
    void Cycle() override;
    void Setup() override;
    void Cleanup() override;

    grip DiskButton() const { return disk_; }
    grip ExitButton() const { return exit_; }
    grip CanvasCel() const { return canvasCel_; }
    int32 LastSpeech() const { return lastSpeech_; }

private:
    void DrawDisabledDelete();

    SquibRes texts_;
    grip background_, canvasCel_;
    int32 canvasNumber_;
    grip disk_, exit_;
    int32 lastSpeech_;
};
