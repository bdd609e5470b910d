// LegendOpponent: the window over the battle at the start of every stage of
// the legend campaign but the last. It rolls the legend the player faces in
// this stage, keeps it in the opponent fields of the game globals, gives the
// enemy side its colours and introduces the opponent in a few spoken pages.
//
// THE OPPONENT
//   The stage's region is entry `level` of the legend stage row; its tier is
//   1 for levels 0-4, 2 for 5-9 and 3 from 10. The category (man 1, woman 2,
//   other 4) comes from the table of regions and tiers; the head, the face,
//   the body, the colour ramp and the name are drawn from the parts of
//   character creation (MAKECHAR.HPP) with the local generator (Random: the
//   window is this machine's show, the battle draws nothing for it):
//     head   Random(17) until the head is allowed for the category (a mask
//            table of its own: heads 11-16 never) and is not the player's;
//     face   Random(the category's count) until it is neither a face of an
//            earlier stage of the campaign nor the player's;
//     body   Random(10) as the head;
//     ramp   Random(4) until it is not the player's ramp, drawn again from
//            the start while it is the previous opponent's;
//     name   Random(count) + 2 of the category's name list (1420, 1430,
//            1440; entry 1 the count) until it is no name of an earlier
//            opponent of the category and not the player's name.
//   A face or a name drawn again gives up after LEGEND_REDRAW_TRIES draws and
//   takes the first free one in list order (data with too few faces or names
//   for a campaign: the loop would have no end); data with enough is drawn
//   exactly as without the limit. With no free one at all a face other than
//   the player's (a name other than the player's) is taken again.
//   Replaying a stage (sameSeeds set) clears the flag and keeps the opponent.
//
// THE PAGES
//   Text 9210, entries 100 x region + 10 x tier + 1 upwards until one is
//   missing; each is spoken (sound 9210 x 10000 + entry). The first is shown
//   as it stands; in the ones after it every "(...)" gives way to the
//   opponent's name (the page cut to 249 characters). Done (or C) turns the
//   page, and after the last closes the window; Esc and Q close it; Alt+X
//   ends the program. While it is open it is modal, the battle beneath is
//   paused and takes no input.
#pragma once

#include "PANELPOP.HPP"

constexpr int32 LEGEND_PAGES = 9210;
constexpr int32 LEGEND_REDRAW_TRIES = 256;
constexpr size_t LEGEND_PAGE_BYTES = 250;  // 249 characters and the NUL

class LegendOpponent : public VRH_Room {
public:
    LegendOpponent();
    explicit LegendOpponent(ReviveTag t);
    // Gives back the font, the mouse's limits and the cursor of an opened
    // window; frees its canvas and remap table.
    ~LegendOpponent() override;
    bool RestoreCheck(RestoreAudit& audit) override;
    void ListHostWords(HostWords& words) const override;

    // Builds and opens the window (palette: the battle's; fadeIn: the
    // palette fades in over 64 steps). At level 15, and at a level outside
    // the campaign, there is no opponent: the palette fades in (with fadeIn)
    // and the object deletes itself.
    void Setup(grip palette, bool fadeIn);
    int HandleMsg(Message& msg) override;
    // The font, the mouse's limits and the cursor back, the battle resumed,
    // deactivated and deleted.
    void Cleanup() override;

    void PickHead();
    void PickFace();
    void PickBody();
    void PickColour();
    // The name's text group.
    int32 PickName();
    bool IsNameUsed(int32 entry, int32 group);
    bool IsFaceUsed(int32 anim) const;
    // Text 9210 entry with every "(...)" replaced by the opponent's name,
    // into destination (LEGEND_PAGE_BYTES); false when the entry is missing.
    bool SubstituteName(char* destination, int32 group, int32 entry);
    void ClearTextArea();
    // Random(n) drawn again until it differs from value (-1 allows any).
    static int32 RandomOtherThan(int32 n, int32 value);

    // The category table (region 0..14, tier 1..3) and the masks.
    static int32 Category(int32 region, int32 tier);
    static bool HeadAllowed(int32 head, int32 category);
    static bool BodyAllowed(int32 body, int32 category);
    static int32 Tier(int32 level);

    int32 TextEntry() const { return textEntry_; }
    int32 NameEntry() const { return nameEntry_; }
    int32 Region() const { return region_; }
    const char* PageText() const { return page_; }
    grip DoneButton() const { return done_.OwnGrip(); }
    int32 CanvasNumber() const { return canvasNumber_; }
    bool Opened() const { return canvas_ != 0; }
    const Rectangle& WindowRect() const { return windowRect_; }

private:
    using VRH_Room::Setup;
    // The page's text on the canvas, and its voice.
    void ShowPage(const char* text);
    int32 NameCount(int32 group);
    uint8* CanvasData();

    grip worldPalette_;
    VRH_Guy window_;
    VRH_Button done_;
    SquibRes texts_;
    KeptRect<Rectangle> windowRect_;
    ScreenKeep kept_;
    grip canvas_;
    int32 canvasNumber_;
    grip remap_;
    int32 nameCounts_[3];
    int32 stages_[16];
    int32 region_;
    int32 textEntry_;
    int32 nameEntry_;
    int32 face_;
    int32 head_;
    uint8 pausedBeneath_;
    char page_[LEGEND_PAGE_BYTES];
};
