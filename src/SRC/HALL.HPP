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
// entry 100 in a message popup) and the hall goes on. A damaged file is kept
// beside it before it is first written (the popup names the copy), and a
// file of more legends than the hall holds is never written. The panels,
// the slide, deleting and leaving are those of both halls (VRHHALL.HPP).
//
// Leaving: back to the main menu from the main menu; after a stage, to the
// campaign map (room 1), whose legend branch shows the next stage, after
// stages 1 to 14; to cinematic 3815 (room 8) after the 15th; to the main
// menu after the 16th, the last.
#pragma once

#include "CAMPFILE.HPP"
#include "VRHHALL.HPP"

// The stage list's title column: from x 5 (165 in the right half) to where
// the widest stage score, right-justified in 31 pixels at x 91, begins.
constexpr int32 HALL_STAGE_TITLE_WIDTH = 90;

class Hall : public VRH_Hall {
public:
    Hall();
    explicit Hall(ReviveTag t) : VRH_Hall(t) {}
    ~Hall() override;
    bool RestoreCheck(RestoreAudit& audit) override;
    void Cleanup() override;

    // Reads (and after a stage merges and writes) campaign.dat; false when
    // there is nothing to show (MenuErrorCode says why: 15, or 100 when the
    // file could not be made).
    virtual bool LoadCampaign();
    // Writes the records not marked deleted, `current` renumbered to the
    // same legend among them; false (told, the old file kept) when the file
    // cannot be written. With keepOld the old file is first kept beside it
    // (*keptAs, when given, names the copy).
    virtual bool WriteCampaign(bool keepOld = false, std::string* keptAs = nullptr);
    // 0 keeps the shown legend, 1 moves to the next, -1 to the previous; the
    // neighbours and the arrow buttons follow.
    virtual void SelectLegend(int32 direction) { SelectRecord(direction); }
    // Draws a legend into a panel picture: 0 the shown one into the middle
    // panel, 1 the next into the right panel, -1 the previous into the left.
    virtual void DrawColumn(int32 which) { DrawRecord(which); }
    // After a slide: the new legend selected, the delete button and marker,
    // the texts.
    virtual void ShowLegend() { ShowRecord(); }

    // -1, 0 or 1 by total score.
    static int CompareLegends(const LegendRecord& a, const LegendRecord& b);
    // The room that follows the hall (and the cinematic it plays), from the
    // previous room and the stage reached; a previous room other than 4 or
    // 9 is the fatal error "Hall: Bad previous room!".
    static int32 NextRoom(int32 previousRoom, int32 level, int32* cinematic);

    const LegendRecord* Record(int32 i) const;
    grip DiskButton() const { return disk_; }

protected:
    size_t RecordBytes() const override { return LEGEND_RECORD_BYTES; }
    int TextCount() const override { return 5; }
    HallTextPlace TextPlace(int i) const override;
    int32 NothingToShow() const override;
    int32 NotWritten() const override;
    bool LoadRecords() override { return LoadCampaign(); }
    bool WriteRecords(bool keepOld, std::string* keptAs) override { return WriteCampaign(keepOld, keptAs); }
    HallPortrait Portrait(int32 i) const override;
    void DrawFixedTexts() override;
    void AddButtons() override;
    void DrawTexts() override;
    int32 PrepareLeave() override;
    bool KeyButton(int32 key, grip* button) const override;
    void Merge() override;
    void SortRecords() override;
    bool IsOwnControl(grip source) const override { return source && source == disk_; }
    void OwnControlClicked(grip source) override;

private:
    LegendRecord* Records() const;
    // The record of the game globals' character (a new record: the last
    // 40 bytes zero) and the update of a stored one in place.
    static LegendRecord FromGlobals();
    static void UpdateFromGlobals(LegendRecord& r);
    void DrawScores();
    void DrawStageList();

    grip disk_;
};
