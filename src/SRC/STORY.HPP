// Room 1, the campaign map: the land in fifteen regions, three to each of the
// five story lines (region r belongs to line r / 3 + 1).
//
// What it does follows gameMode at its set-up:
//   0     the player chooses a story line by clicking one of its regions
//         (line 1 is always open, line n once line n - 1 is done in
//         done.dat); the room blinks the line's regions and goes to the
//         cinematic room with the line's first cinematic.
//   1-5   a story line between two battles: the regions reached so far with
//         their names, the current one blinking; after three seconds the
//         battle.
//   6     the legend campaign: at level 0 the player chooses the starting
//         region, which fixes the campaign's regions (legendRow) and the
//         scenario name; later as 1-5 with the campaign's regions.
// A finished story line (level above 2) or legend campaign (above 15) is
// cleared first (ResetCampaign).
//
// Waits are counted in milliseconds of the program clock; a click while the
// room waits cuts the wait short once.
#pragma once

#include "TEXT.HPP"
#include "VRHROOM.HPP"

constexpr int STORY_NAMES = 20;  // 15 regions, then 5 story lines
constexpr int STORY_NAME_BYTES = 22;

// One row of the region table.
struct StoryRegion {
    int16 anim, cel, x, y, labelX, labelY;
};
// One row of the story line table (line 1 to 5 in rows 0 to 4).
struct StoryLineRow {
    int16 highlightAnim, x, y, labelX, labelY, panelAnim, panelText;
};
const StoryRegion& StoryRegionRow(int32 region);
const StoryLineRow& StoryLineTableRow(int32 line);

class Story : public VRH_Room {
public:
    Story();
    explicit Story(ReviveTag t) : VRH_Room(t), texts_(t) {}
    ~Story() override;
    bool RestoreCheck(RestoreAudit& audit) override;

    int HandleMsg(Message& msg) override;
    void Cycle() override;
    void Setup() override;
    void Cleanup() override;

    // region / 3 + 1.
    static int32 StoryLineOfRegion(int32 region) { return region / 3 + 1; }
    // 0 in the legend campaign, else (gameMode - 1) x 3.
    static int32 FirstRegionOfLine();
    // Line 1, or line n with done bit n - 2 set in flags.
    static bool IsLineOpen(int32 line, int32 doneFlags);
    // The colour of pixel (x, y) of a region's cel (254 outside the region).
    static int32 HitTestRegion(int32 x, int32 y, int32 region);
    // Whether the screen point lies in region r: inside its picture's
    // rectangle (edges included) on a pixel that is not 254. The map rooms
    // try the regions in order 0 to 14.
    static bool RegionHolds(int32 region, int32 x, int32 y);
    // One step of the map rooms' blinking: once the millisecond clock has
    // passed *deadline, *phase flips (0 and 1) and *deadline becomes now + 25;
    // true when it flipped.
    static bool BlinkStep(uint32 now, uint32* deadline, int32* phase);
    // The first region (0-14) whose picture holds the point; with skipClosed
    // the regions of closed story lines are passed over. -1 for none.
    int32 RegionAt(int32 x, int32 y, bool skipClosed);

    int32 Selection() const { return selection_; }
    int32 PendingRoom() const { return pendingRoom_; }
    bool Choosing() const { return choosing_ != 0; }
    int32 DoneFlags() const { return doneFlags_; }
    bool Hurried() const { return hurried_ != 0; }
    uint32 SwitchTime() const { return switchTime_; }
    const char* Name(int i) const { return i >= 0 && i < STORY_NAMES ? names_[i] : ""; }
    grip RegionSprite(int r) const { return r >= 0 && r < 15 ? regions_[r] : 0; }
    grip HighlightSprite(int line) const { return line >= 1 && line <= 5 ? highlights_[line - 1] : 0; }
    grip LabelSprite(int r) const { return r >= 0 && r < 15 ? labels_[r] : 0; }
    grip NameLabel() const { return nameLabel_; }
    grip NameLabelCel() const { return nameCel_; }
    grip PanelCel() const { return panelCel_; }
    grip DiskButton() const { return disk_; }

    // The program clock in milliseconds (OsClockGetTime).
    static uint32 NowMs();

private:
    void ShowSelection(bool on);
    void Hover(int32 x, int32 y);
    void DrawPanel(int32 line);
    void MakeLabel(int32 region);
    void Blink();

    SquibRes texts_;
    grip background_, backgroundCel_;
    int32 backgroundNumber_;
    grip nameLabel_, nameCel_;
    grip panel_, panelCel_;
    grip regions_[15];
    grip highlights_[5];
    grip labels_[15];
    grip labelCels_[15];
    grip disk_;
    int32 labelPos_[STORY_NAMES][2];
    char names_[STORY_NAMES][STORY_NAME_BYTES];
    int32 selection_;
    int32 lastSpeech_;
    int32 pendingRoom_;
    uint32 switchTime_;
    uint32 blinkTime_;
    int32 hurried_;
    int32 blinkState_;
    uint8 choosing_;
    int32 stages_[16];
    int32 doneFlags_;
};
