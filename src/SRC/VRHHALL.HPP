// The room both halls are built on: the hall of legends (room 5, HALL) over
// campaign.dat and the net hall (room 14, NETHALL) over netcamp.dat. Each
// shows the records of its hall file (CAMPFILE.HPP) one at a time on a panel
// that slides left and right, with the record's portrait, its colour and its
// texts, and lets the player delete records. This class holds what they
// share: the record block, the panels and the slide, the neighbours and the
// arrow buttons, the current record's marker and the delete button, the
// text pictures, and deleting and leaving; a hall gives its file, its texts
// and the room that follows.
//
// Entered from the main menu (previous room 9) to browse and delete; from
// the assessment (previous room 4) a hall first merges the game just played
// into its file (addLegend), writes it, and opens on that record, the
// current one, which cannot be deleted while shown.
//
// The file is read (and checked) on every entry. It is written whole (a
// temporary file renamed over it) after a merge and after deletions; a file
// that cannot be written keeps what it held, the player is told (a message
// popup with the hall's entry of text 7010) and the hall goes on. A file
// whose reading left something out (a damaged record, say) is kept beside
// it before it is first written, and the popup (text 7010 entry 104) names
// the copy; a file of more records than the hall holds is never written.
//
// The slide: the three panel pictures hang on three sprites at x -320, 0 and
// 320 (y 94). A slide draws the neighbour into the side panel and moves the
// middle and that side sprite 80 pixels a cycle for four cycles; on the next
// cycle the neighbour becomes the shown record, its texts are drawn and the
// pictures rotate among the sprites so that the middle one, back at x 0,
// shows it. The middle panel's colours are entries 192-199 of the palette
// (200-207 after an odd number of slides), a side panel's the other eight,
// so both records keep their colours while they slide.
#pragma once

#include <string>

#include "CAMPFILE.HPP"
#include "MEMMGR.HPP"
#include "TEXT.HPP"
#include "VRHROOM.HPP"

constexpr int HALL_PANELS = 3;     // by place: 0 left, 1 middle, 2 right
constexpr int HALL_MAX_TEXTS = 5;  // the text pictures a hall may have
constexpr int32 HALL_SLIDE_STEP = 80;
constexpr int32 HALL_SLIDE_STEPS = 4;
// Both hall files' records keep their character id (an int32) and their
// deleted flag (a byte) here.
constexpr size_t HALL_ID_OFFSET = 0;
constexpr size_t HALL_DELETED_OFFSET = 4;
// Whether a hall may write its file in this visit: no; yes; yes, once the
// old file (damaged) is kept beside it.
constexpr uint8 HALL_WRITE_NONE = 0, HALL_WRITE = 1, HALL_WRITE_KEEPING_OLD = 2;

// The fonts and colours of the halls' texts.
constexpr int32 HALL_FONT_MAIN = 9050, HALL_FONT_HEADING = 9052, HALL_FONT_SCORE = 9058;
constexpr int32 HALL_TEXTS = 1610;
inline constexpr uint8 HALL_HEADING_COLOURS[7] = {254, 93, 76, 74, 74, 48, 0};
inline constexpr uint8 HALL_LINE_COLOURS[7] = {254, 93, 90, 93, 90, 93, 90};

// Where a text picture stands and how big it is.
struct HallTextPlace {
    int32 x, y, w, h;
};

// How a record looks on the panel.
struct HallPortrait {
    int32 head, face, body, colour;
};

class VRH_Hall : public VRH_Room {
public:
    VRH_Hall();
    explicit VRH_Hall(ReviveTag t) : VRH_Room(t), texts_(t) {}
    ~VRH_Hall() override;
    bool RestoreCheck(RestoreAudit& audit) override;

    // Keys (as the hall's KeyButton gives them; X and F1-F12 are not taken)
    // and the buttons' notices (a reply other than 2 is fatal).
    int HandleMsg(Message& msg) override;
    // The leave step after a failed load (the main menu asked for once),
    // else the slide; then the room's cycle.
    void Cycle() override;
    void Setup() override;
    void Cleanup() override;

    // 0 keeps the shown record, 1 moves to the next, -1 to the previous; the
    // neighbours and the arrow buttons follow.
    virtual void SelectRecord(int32 direction);
    // Draws a record into a panel picture: 0 the shown one into the middle
    // panel, 1 the next into the right panel, -1 the previous into the left.
    virtual void DrawRecord(int32 which);
    // After a slide: the new record selected, the delete button and marker,
    // the texts.
    virtual void ShowRecord();
    // Asks for the room that follows the hall.
    virtual void Leave();

    int32 Count() const { return count_; }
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
    grip TextCel(int i) const { return i >= 0 && i < HALL_MAX_TEXTS ? textCels_[i] : 0; }
    grip MarkerSprite() const { return markerSprite_; }
    grip LeftButton() const { return left_; }
    grip RightButton() const { return right_; }
    grip DeleteButton() const { return del_; }
    grip ExitButton() const { return exit_; }

protected:
    // What a hall gives: the size of its records, its text pictures (at
    // most HALL_MAX_TEXTS; 0 the name, 1 the title), the entries of text
    // 7010 for nothing to show and for a file not written.
    virtual size_t RecordBytes() const = 0;
    virtual int TextCount() const = 0;
    virtual HallTextPlace TextPlace(int i) const = 0;
    virtual int32 NothingToShow() const = 0;
    virtual int32 NotWritten() const = 0;
    // Reads (and with addLegend merges and writes) the file into the record
    // block; false when there is nothing to show (MenuErrorCode says why).
    virtual bool LoadRecords() = 0;
    // Writes the records not marked deleted; false (the old file kept) when
    // the file cannot be written. With keepOld the old file is first kept
    // beside it and *keptAs names the copy.
    virtual bool WriteRecords(bool keepOld, std::string* keptAs) = 0;
    // The portrait and colour of record i.
    virtual HallPortrait Portrait(int32 i) const = 0;
    // Merges the game just played into the records taken (addLegend): the
    // record of its character updated, or a new one appended.
    virtual void Merge() = 0;
    // Sorts the records by the hall's order; `current` follows its record.
    virtual void SortRecords() = 0;
    // The fixed texts, drawn on the background.
    virtual void DrawFixedTexts() = 0;
    // The buttons other than the arrows, delete and exit (made first).
    virtual void AddButtons() {}
    // The shown record's texts, into the text pictures.
    virtual void DrawTexts() = 0;
    // The room that follows the hall, prepared for (a cinematic chosen).
    virtual int32 PrepareLeave() = 0;
    // A key of the hall: true when taken, *button the button it clicks (0
    // none).
    virtual bool KeyButton(int32 key, grip* button) const = 0;
    // The controls of the hall's own (AddButtons), and a click of one.
    virtual bool IsOwnControl(grip /*source*/) const { return false; }
    virtual void OwnControlClicked(grip /*source*/) {}

    uint8* RecordBytesAt(int32 i) const;
    bool Deleted(int32 i) const;
    int32 RecordId(int32 i) const;
    // The record block as the hall's records, and record i (null out of
    // range).
    template <class Record>
    Record* RecordsAs() const {
        return records_ ? static_cast<Record*>(ADeref(records_)) : nullptr;
    }
    template <class Record>
    const Record* RecordAt(int32 i) const {
        return i >= 0 && i < count_ ? &RecordsAs<Record>()[i] : nullptr;
    }
    // The portrait of a record (none for null).
    template <class Record>
    static HallPortrait PortraitOf(const Record* r) {
        return r ? HallPortrait{r->head, r->face, r->body, r->colour} : HallPortrait{};
    }
    // A load begins: no records, a header naming none, nothing to write.
    void StartLoad();
    // Takes the records read (or none) with their header and `current`, and
    // whether the file was cut (it is then never written) or damaged (kept
    // beside it before it is written); with addLegend merges the game,
    // writes the file when it may (a failed write or a copy told later) and
    // shows the current record; else sorts them and shows `current`, the
    // first record when it names none. False when there is nothing to show.
    bool TakeFile(const CampaignHeader& header, const void* records, int32 count, int32 current, bool cut,
                  bool damaged);
    // After a merge: the records sorted, `current` the first record of the
    // character id (-1 for none), and that record shown.
    void SettleMerge(int32 id);
    // The button a key clicks, from a table of scan codes and buttons.
    template <size_t N>
    static bool KeyOfTable(int32 key, const grip (&keys)[N][2], grip* button) {
        for (const auto& k : keys)
            if (key == int32(k[0])) {
                *button = k[1];
                return true;
            }
        return false;
    }
    // Takes the records into the room's block (room for one more); count_.
    void TakeRecords(const void* records, int32 count);
    // The index among the records kept (not deleted) of the current record
    // (of the next one kept when it was deleted; 0 when none is kept).
    int32 CurrentAmongKept() const;
    // A slide runs or its redraw is still to come: the buttons wait.
    bool Busy() const { return sliding_ || redrawPending_; }
    // The name and title pictures (texts 0 and 1): the name centred; the
    // game's alignment text, a blank and the experience level of the score.
    void DrawNameTitle(const char* name, int32 score);
    // A text of the hall's group (1610), "" for none.
    const char* Text(int32 entry);
    const char* Text(int32 group, int32 entry);
    void SetButton(grip button, bool on);

    SquibRes texts_;
    grip records_;      // capacity_ records of RecordBytes()
    int32 capacity_;
    int32 count_;
    CampaignHeader header_;  // `current` an index of the records in memory
    int32 shown_, previous_, next_;
    uint8 addLegend_;
    uint8 leaving_;     // nothing to show: the main menu at the first cycle
    uint8 canWrite_;    // the file may be written in this visit (HALL_WRITE_...)
    uint8 writeFailed_; // told once the screen stands: 1 the merge could not be
                        // written, 2 the damaged file was kept beside it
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
    grip textCels_[HALL_MAX_TEXTS];
    int32 textNumbers_[HALL_MAX_TEXTS];
    grip textSprites_[HALL_MAX_TEXTS];
    grip markerCel_, markerSprite_;
    int32 markerNumber_;
    grip left_, right_, del_, exit_;

private:
    void ClearTexts();
    void SwapPanels();
    void UpdateDeleteButton();
    void StartSlide(int32 direction);
    void SlideStep();
    void Delete();
    void Exit();
    // The message popup saying the file could not be written; room asked
    // for when it is closed (0 none).
    void TellWriteFailed(int32 room);
    // The message popup naming the copy of the damaged file; room likewise.
    void TellKept(const std::string& copy, int32 room);
    // Writes the records after deletions (with disk files on); true when the
    // hall may leave at once, false when a popup tells the player what
    // became of the file and its button leaves.
    bool WriteDeletions();
    void ShowMarker(bool on);
};
