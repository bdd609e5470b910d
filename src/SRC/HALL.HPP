// Room 5, the hall of legends: the characters the player has taken through
// the legend campaign, one at a time on a panel that slides left and right,
// each with its name, title, portrait, colour, total and possible score and
// its stages with their scores. Every legend is one record of campaign.dat
// (CAMPFILE.HPP), which only this room reads and writes.
//
// Entered from the main menu (previous room 9) to browse the legends and
// delete some; from the assessment (previous room 4) after every stage of
// the legend campaign, when the character of the game globals is first
// merged into the file (addLegend): its record updated in place, or a new
// one appended, the records sorted by total score and the file written; the
// hall then opens on that legend, the current one, which cannot be deleted.
//
// The file is read (and checked) on every entry; a record that fails its
// checks is left out, with a line in the log. It is written whole (a
// temporary file renamed over it) after a merge and after deletions; a file
// that cannot be written keeps what it held, the player is told (text 7010
// entry 100 in a message popup) and the hall goes on.
//
// Leaving: back to the main menu from the main menu; after a stage, to the
// campaign map (room 1), whose legend branch shows the next stage, after
// stages 1 to 14; to cinematic 3815 (room 8) after the 15th; to the main
// menu after the 16th, the last.
//
// The slide: the three panel pictures hang on three sprites at x -320, 0 and
// 320 (y 94). A slide draws the neighbour into the side panel and moves the
// middle and that side sprite 80 pixels a cycle for four cycles; on the next
// cycle the neighbour becomes the shown legend, its texts are drawn and the
// pictures rotate among the sprites so that the middle one, back at x 0,
// shows it. The middle panel's colours are entries 192-199 of the palette
// (200-207 after an odd number of slides), a side panel's the other eight,
// so both legends keep their colours while they slide.
#pragma once

#include "CAMPFILE.HPP"
#include "TEXT.HPP"
#include "VRHROOM.HPP"

constexpr int HALL_PANELS = 3;  // by place: 0 left, 1 middle, 2 right
constexpr int HALL_TEXTS = 5;   // name, title, total score, possible score, stage list
constexpr int32 HALL_SLIDE_STEP = 80;
constexpr int32 HALL_SLIDE_STEPS = 4;
// The stage list's title column: from x 5 (165 in the right half) to where
// the widest stage score, right-justified in 31 pixels at x 91, begins.
constexpr int32 HALL_STAGE_TITLE_WIDTH = 90;

class Hall : public VRH_Room {
public:
    Hall();
    explicit Hall(ReviveTag t) : VRH_Room(t), texts_(t) {}
    ~Hall() override;
    bool RestoreCheck(RestoreAudit& audit) override;

    // Keys (Esc the disk button, E exit, the arrows left and right; D is
    // taken and does nothing; X and F1-F12 are not taken) and the buttons'
    // notices (a reply other than 2 is fatal).
    int HandleMsg(Message& msg) override;
    // The leave step after a failed load (the main menu asked for once),
    // else the slide; then the room's cycle.
    void Cycle() override;
    void Setup() override;
    void Cleanup() override;

    // Reads (and after a stage merges and writes) campaign.dat; false when
    // there is nothing to show (MenuErrorCode says why: 15, or 100 when the
    // file could not be made).
    virtual bool LoadCampaign();
    // Writes the records not marked deleted, `current` renumbered to the
    // same legend among them; false (told, the old file kept) when the file
    // cannot be written.
    virtual bool WriteCampaign();
    // Asks for the room that follows the hall.
    virtual void Leave();
    // 0 keeps the shown legend, 1 moves to the next, -1 to the previous; the
    // neighbours and the arrow buttons follow.
    virtual void SelectLegend(int32 direction);
    // Draws a legend into a panel picture: 0 the shown one into the middle
    // panel, 1 the next into the right panel, -1 the previous into the left.
    virtual void DrawColumn(int32 which);
    // After a slide: the new legend selected, the delete button and marker,
    // the texts.
    virtual void ShowLegend();

    // -1, 0 or 1 by total score.
    static int CompareLegends(const LegendRecord& a, const LegendRecord& b);
    // The room that follows the hall (and the cinematic it plays), from the
    // previous room and the stage reached; a previous room other than 4 or
    // 9 is the fatal error "Hall: Bad previous room!".
    static int32 NextRoom(int32 previousRoom, int32 level, int32* cinematic);

    int32 Count() const { return count_; }
    const LegendRecord* Record(int32 i) const;
    int32 Shown() const { return shown_; }
    int32 Previous() const { return previous_; }
    int32 Next() const { return next_; }
    int32 Current() const { return header_.current; }
    const CampaignHeader& Header() const { return header_; }
    int32 Deletions() const { return deletions_; }
    bool AddLegend() const { return addLegend_ != 0; }
    bool Sliding() const { return sliding_ != 0; }
    bool RedrawPending() const { return redrawPending_ != 0; }
    bool Leaving() const { return leaving_ != 0; }
    int32 PaletteToggle() const { return paletteToggle_; }
    grip PanelSprite(int place) const { return place >= 0 && place < HALL_PANELS ? panelSprites_[place] : 0; }
    grip PanelCel(int place) const;
    grip TextCel(int i) const { return i >= 0 && i < HALL_TEXTS ? textCels_[i] : 0; }
    grip MarkerSprite() const { return markerSprite_; }
    grip DiskButton() const { return disk_; }
    grip LeftButton() const { return left_; }
    grip RightButton() const { return right_; }
    grip DeleteButton() const { return del_; }
    grip ExitButton() const { return exit_; }

private:
    LegendRecord* Records() const;
    // A slide runs or its redraw is still to come: the buttons wait.
    bool Busy() const { return sliding_ || redrawPending_; }
    // The record of the game globals' character (a new record: the last
    // 40 bytes zero) and the update of a stored one in place.
    static LegendRecord FromGlobals();
    static void UpdateFromGlobals(LegendRecord& r);
    // Takes the records into the room's block (room for one more).
    void TakeRecords(const LegendRecord* records, int32 count);
    // Merges the globals' character into the records read (addLegend).
    void Merge();
    void SortRecords();
    void DrawNameTitle();
    void DrawScores();
    void DrawStageList();
    void ClearTexts();
    void SwapPanels();
    void UpdateDeleteButton();
    void StartSlide(int32 direction);
    void SlideStep();
    void Delete();
    void Exit();
    // The room that follows, its cinematic number set when it is room 8.
    int32 PrepareLeave();
    // The message popup saying the file could not be written; room asked
    // for when it is closed (0 none).
    void TellWriteFailed(int32 room);
    void SetButton(grip button, bool on);
    void ShowMarker(bool on);

    SquibRes texts_;
    grip records_;      // capacity_ LegendRecords
    int32 capacity_;
    int32 count_;
    CampaignHeader header_;  // `current` an index of the records in memory
    int32 shown_, previous_, next_;
    uint8 addLegend_;
    uint8 leaving_;     // nothing to show: the main menu at the first cycle
    uint8 canWrite_;    // the file may be written in this visit
    uint8 writeFailed_; // the merge could not be written: told once the screen stands
    uint8 sliding_, slideDone_, redrawPending_;
    int32 steps_;
    int32 slideDirection_;
    int32 deletions_;
    int32 columnMode_;
    int32 paletteToggle_;
    grip remap_[2];     // 8 bytes each: 192 + i, 200 + i
    grip background_, backgroundCel_;
    int32 backgroundNumber_;
    grip panelCels_[HALL_PANELS];
    int32 panelNumbers_[HALL_PANELS];
    int32 panelOf_[HALL_PANELS];  // the panel picture each place's sprite shows
    grip panelSprites_[HALL_PANELS];
    grip textCels_[HALL_TEXTS];
    int32 textNumbers_[HALL_TEXTS];
    grip textSprites_[HALL_TEXTS];
    grip markerCel_, markerSprite_;
    int32 markerNumber_;
    grip disk_, left_, right_, del_, exit_;
};
