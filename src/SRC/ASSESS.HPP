// Room 4, the assessment: after every won battle and every link game. It
// scores the battle that just ended from the battle's statistics, adds the
// score to the campaign's totals (keeping them as they were, for a replay),
// keeps the experience, research and alignment for a replay, feeds the
// alignment tallies and shows an eight-row table that two pens (Pen_Guy)
// write digit by digit onto the parchment while the music plays. A key or a
// click completes the writing at once; the next one leaves: to the net hall
// (a link game), the hall of legends (the legend campaign) or the cinematic
// of the story's next scenario.
//
// THE TABLE, left figure the local side's, right figure the other side's:
//   row 0 victory bonus, 1 units fielded, 2 units lost, 3 units killed,
//   4 structures razed, 5 buildings held (four positions each), 6 score and
//   maximum, 7 experience gained (five positions; no row 7 in a link game).
// A figure is printed right-aligned in its positions; a value below 0 or
// wider than its positions is shown clamped to 0 or to all nines.
//
// THE WRITING. Rows 0 to 5 are written by both pens at once, left and right
// figure, position by position; rows 6 and 7 by the left pen alone, the
// score, the maximum, then the experience. A blank position passes without
// a stroke. Each digit is a pen animation 8060 + d (one cel every 2 ticks);
// at its end the pen draws the digit (cel 5 of its animation) into the
// canvas in its side's colours.
#pragma once

#include "TEXT.HPP"
#include "VRHGUY.HPP"
#include "VRHROOM.HPP"

constexpr int32 ASSESS_ROWS = 8;
constexpr int32 ASSESS_POSITIONS = 5;
constexpr int32 ASSESS_DIGIT_BASE = 8060;  // "0" .. "9": 8060 .. 8069
constexpr int32 ASSESS_BACKGROUND = 8000;  // the parchment and its palette
constexpr int32 ASSESS_TEXTS = 1510;
constexpr int32 ASSESS_MUSIC = 7002;

class Assess;

// One of the two pens.
class Pen_Guy : public VRH_Guy {
public:
    Pen_Guy();
    explicit Pen_Guy(ReviveTag t) : VRH_Guy(t) {}
    bool RestoreCheck(RestoreAudit& audit) override;
    // The pen's animation runs unless the room has finished its table.
    void Cycle() override;
    // The end of its animation (a notice of type 1): the digit goes into the
    // canvas and the pen is done. Other messages are not taken.
    int HandleMsg(Message& msg) override;

    int32 Index() const { return index_; }
    void SetIndex(int32 index) { index_ = index; }
    bool Done() const { return done_ != 0; }
    void SetDone(bool on) { done_ = on ? 1 : 0; }

private:
    Assess* Room();

    int32 index_;  // 0 the left pen, 1 the right; alone, the column it writes
    int32 done_;
};

class Assess : public VRH_Room {
public:
    // Row count 7 in a link game else 8, four positions, the pair phase; the
    // sides from the local side.
    Assess();
    explicit Assess(ReviveTag t) : VRH_Room(t), texts_(t) {}
    // The remap tables, the digits' copies, the pens, the button, the canvas.
    ~Assess() override;
    bool RestoreCheck(RestoreAudit& audit) override;

    // The screen, the score and the pens' first digits; then the level is
    // raised.
    void Setup() override;
    // The writing (see above); the first pass starts the music.
    void Cycle() override;
    // The first key or click completes the table, the next leaves; X and F1
    // to F12 are not taken; the disk button opens the options.
    int HandleMsg(Message& msg) override;
    // The music stops.
    void Cleanup() override;

    // The score of the battle and the campaign's totals (see the code).
    void ComputeScore();
    // The digits of the table from the figures.
    void FormatTallies();
    // Starts a pen on the digit at (row, its column, position).
    void StartPen(Pen_Guy& pen);
    // A pen's digit is written: its picture into the canvas at (x, y).
    void DigitDone(Pen_Guy& pen, int32 digitAnim, int32 x, int32 y);

    // The figure shown for a value in `width` positions: 0 .. 10^width - 1.
    static int32 ClampFigure(int32 value, int32 width);

    bool Finished() const { return finished_ != 0; }
    bool SkipRequested() const { return skip_ != 0; }
    int32 Row() const { return row_; }
    int32 RowCount() const { return rowCount_; }
    int32 Position() const { return position_; }
    int32 Column() const { return column_; }
    int32 Width() const { return width_; }
    bool PairPhase() const { return pairPhase_ != 0; }
    int32 VictoryBonus(int side) const { return side >= 0 && side < 5 ? victoryBonus_[side] : 0; }
    int32 Score() const { return score_; }
    int32 Maximum() const { return maximum_; }
    int32 ExperienceGain() const { return experienceGain_; }
    int32 Digit(int row, int column, int position) const;
    int32 LocalSide() const { return localSide_; }
    int32 OtherSide() const { return otherSide_; }
    grip Pen(int i) const { return i == 0 || i == 1 ? pens_[i] : 0; }
    grip DiskButton() const { return disk_; }
    grip CanvasCel() const { return canvas_; }
    bool MusicStarted() const { return musicStarted_ != 0; }
    // Where digit (row, column, position) is written.
    static int32 DigitX(int row, int column, int position);
    static int32 DigitY(int row);

private:
    // The digit picture of (row, column, position) drawn into the canvas.
    void DrawDigit(int32 row, int32 column, int32 position);
    void Leave();

    SquibRes texts_;
    grip background_;
    grip pens_[2];
    grip disk_;
    grip canvas_;
    int32 canvasNumber_;
    grip music_;
    uint8 musicStarted_;
    int32 victoryBonus_[5];
    int32 score_;
    int32 maximum_;
    int32 experienceGain_;
    int32 stages_[16];
    uint8 finished_;
    uint8 skip_;
    uint8 pairPhase_;
    int32 row_;
    int32 rowCount_;
    int32 column_;
    int32 position_;
    int32 width_;
    int32 singleStarted_;
    int32 digits_[ASSESS_ROWS][2][ASSESS_POSITIONS];
    grip remapA_;
    grip remapB_;
    int32 localSide_;
    int32 otherSide_;
    grip clones_[10];
    int32 cloneNumbers_[10];
};
