// SpendExperience: the popup over the battle in which the player spends the
// local side's experience on the research of a unit type. The battle opens it
// from the panel's experience button.
//
// It lists 11 unit types (13 in story line 5 on path 2, and in the legend
// campaign and link games on scenarios 9350 to 9395) with their research
// costs, each row in the colours of what it is: researched (no cost shown),
// affordable, or beyond the side's experience. A type the scenario's unit
// library lacks is not listed. The row under the pointer is highlighted and
// its type's picture shown (cel 1 for a row that is researched or
// affordable, else cel 2). A press on a row the side cannot buy (too dear,
// or researched) shows the refusal pointer for 8 ticks of the popup's own
// clock; a press on one it can buy orders the research and closes the popup.
//
// The order goes through the battle's action pool (World::AddResearchOrder),
// so that both machines of a link game take the experience and start the
// research on the same tick; the popup itself changes nothing of the battle.
//
// Outside a running link game it is modal and pauses the battle; outside
// link games it tints the screen round its panel. Done, Esc, Q and C close
// it; Alt+X closes it and ends the program.
#pragma once

#include "PANELPOP.HPP"
#include "TCLOCK.HPP"

constexpr int32 SPEND_EXP_PANEL = 8312;
constexpr int32 SPEND_EXP_ROWS_MAX = 13;

class UnitLib;

class SpendExperience : public VRH_PanelPopup {
public:
    SpendExperience();
    explicit SpendExperience(ReviveTag t);
    bool RestoreCheck(RestoreAudit& audit) override;
    void ListHostWords(HostWords& words) const override;

    // Builds and opens the popup over the battle (palette: the battle's).
    void Setup(grip palette);
    // The popup's clock; the refusal pointer's end; the highlight and the
    // picture follow the row under the pointer.
    void Cycle() override;
    int HandleMsg(Message& msg) override;
    // The refusal pointer (ANIM 9000 cel 8) for 8 ticks of the popup's clock.
    void ShowRefusal();

    // The text entry (table 9110) and the picture of a listed type; false,
    // and both left as they were, for any other type.
    static bool TypeTextAndPicture(int32 type, int32* entry, int32* picture);
    // The types the running battle lists, in order, without those the unit
    // library lacks; their number.
    static int32 ListedTypes(UnitLib& units, uint8 out[SPEND_EXP_ROWS_MAX]);
    // Whether the popup lists the type in some battle (what a research order
    // may name).
    static bool Offers(int32 type);

    int32 RowCount() const { return rowCount_; }
    int32 RowType(int32 i) const { return i >= 0 && i < rowCount_ ? rowTypes_[i] : 0; }
    bool RowFlag(int32 i) const { return i >= 0 && i < rowCount_ && rowFlags_[i] != 0; }
    const Rectangle& RowsRect() const { return rowsRect_; }
    int32 RowShown() const { return rowShown_; }
    int32 PictureShown() const { return pictureShown_; }
    bool Refusing() const { return refusing_ != 0; }
    int32 RefusalEnd() const { return refusalEnd_; }
    grip DoneButton() const { return done_.OwnGrip(); }
    grip Highlight() const { return highlight_.OwnGrip(); }
    const TClock& Clock() const { return clock_; }

private:
    using VRH_PanelPopup::Setup;
    // The picture of a row's type at (148, 95) of the canvas.
    void DrawRowPicture(int32 row);

    VRH_Button done_;
    VRH_Guy highlight_;
    KeptRect<Rectangle> rowsRect_;
    KeptRect<Rectangle> pictureRect_;
    int32 rowCount_;
    uint8 rowTypes_[SPEND_EXP_ROWS_MAX];
    uint8 rowFlags_[SPEND_EXP_ROWS_MAX];
    int32 textShown_;
    int32 pictureShown_;
    int32 rowShown_;
    uint8 refusing_;
    int32 refusalEnd_;
    TClock clock_;
};
