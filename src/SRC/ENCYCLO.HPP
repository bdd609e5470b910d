// Encyclopedia: the reference popup over the battle.
//
// One page at a time of five categories: 0 critters (unit types), 1
// structures, 2 items, 3 terrain and 5 help pictures. PREV and NEXT turn the
// pages of a category, passing over pages about things that do not belong to
// the scenario being played; DONE closes the popup, or first shows the page
// to return to when one was recorded. The category menu (ENCYMENU.HPP) opens
// a catalogue at its first page; the battle view's question pick opens the
// page of whatever lies under the pointer (ENCYHELP.CPP), or a help picture:
// a cut-out of the part of the screen being explained, with its text.
//
// PAGES
//   critter page n (1..33)    texts of group 5000 + 10n: 1 the name, 2..5
//                             the values beside the labels 5000/2..5, 6 the
//                             value beside 5000/6, 7 the text under 5000/7,
//                             8 a heading and 9 its text (10: the text's
//                             width, when given), 11 the right column, 100
//                             a number (not 0: character 29 and text 101)
//   structure, item, terrain  page p: entries 10 (p - 1) + 1 .. + 4 of tables
//   page p                    5400, 5500 and 5600, + 1 being the name
//   terrain kind names        table 1140, entry = the kind
//   help page P (1..34)       entry 10 (P - 1) + 2 of table 5700
//   common labels             table 5000: 2..6 the critters' statistics, 7
//                             and 9 headings, 10 DONE, 11 PREV, 12 NEXT
// Structures and terrain are paged through two lists built from the
// scenario's terrain set: every map feature whose kind has an encyclopedia
// picture there (and that belongs to the scenario), sorted by the name of its
// page. A terrain page shows two list entries side by side.
//
// INPUT: Esc, Q, D, '/' and the down arrow close; P and the left arrow press
// PREV; N and the right arrow press NEXT; Alt+X closes and ends the program;
// F1 to F12 go to the application; a right mouse release closes. Outside a
// running link game the popup is modal and the battle is paused while it is
// open; in one it watches from the side and the battle goes on.
//
// THE EMPTY POPUP: where nothing has a page, the popup opens without a
// window, shows the refusal pointer and closes itself 15 milliseconds later
// (by the platform's clock), taking no input meanwhile.
//
// A popup is never reused: it deletes itself when it closes. Every handler
// touches nothing of it after a call that may have closed it.
#pragma once

#include "FADE.HPP"
#include "RECT.HPP"
#include "TEXT.HPP"
#include "VRHGUY.HPP"
#include "VRHROOM.HPP"

// Categories.
constexpr uint8 ENCY_CRITTERS = 0;
constexpr uint8 ENCY_STRUCTURES = 1;
constexpr uint8 ENCY_ITEMS = 2;
constexpr uint8 ENCY_TERRAIN = 3;
constexpr uint8 ENCY_HELP = 5;

constexpr int32 ENCY_CRITTER_PAGES = 33;
constexpr int32 ENCY_ITEM_PAGES = 24;
constexpr int32 ENCY_HELP_PAGES = 34;
constexpr int32 ENCY_STRUCTURES_MAX = 40;
constexpr int32 ENCY_TERRAIN_MAX = 22;
constexpr int32 ENCY_FEATURE_CODES = 84;  // terrain kind codes 0..83

// Text tables.
constexpr int32 ENCY_TEXTS = 5000;
constexpr int32 ENCY_STRUCTURE_TEXTS = 5400;
constexpr int32 ENCY_ITEM_TEXTS = 5500;
constexpr int32 ENCY_TERRAIN_TEXTS = 5600;
constexpr int32 ENCY_HELP_TEXTS = 5700;
constexpr int32 ENCY_TERRAIN_NAMES = 1140;

// Pictures.
constexpr int32 ENCY_BACKGROUND = 8300;  // critters, structures, items
constexpr int32 ENCY_TERRAIN_BACKGROUND = 8310;
constexpr int32 ENCY_HELP_BACKGROUND = 8312;
constexpr int32 ENCY_PREV_BUTTON = 8302;
constexpr int32 ENCY_NEXT_BUTTON = 8304;
constexpr int32 ENCY_DONE_BUTTON = 8306;
// Fonts.
constexpr int32 ENCY_FONT_SMALL = 9060;
constexpr int32 ENCY_FONT_NAME = 9062;

// Where the popup's window and the tint's decorations lie.
constexpr int32 ENCY_PANEL_X = 20;
constexpr int32 ENCY_PANEL_Y = 38;

// The kind of a map feature in the feature table.
constexpr uint8 FEATURE_NONE = 0;
constexpr uint8 FEATURE_STRUCTURE = 1;
constexpr uint8 FEATURE_TERRAIN = 3;

// Target kinds of Encyclopedia::OpenTarget.
constexpr int32 ENCY_TARGET_FEATURE = 1;
constexpr int32 ENCY_TARGET_UNIT = 2;
constexpr int32 ENCY_TARGET_ITEM = 4;

// ---------------------------------------------------------------------------
// The fixed tables and what a scenario shows (no popup needed).

struct FeatureEntry {
    uint8 kind;  // FEATURE_NONE, FEATURE_STRUCTURE or FEATURE_TERRAIN
    int32 page;
};
// The feature table's entry of a terrain kind code (none outside 0..83).
FeatureEntry EncyFeature(int32 code);
// The critter picture of a critter page (0 for none), the item picture of an
// item page (0 for none).
int32 EncyCritterPicture(int32 page);
int32 EncyItemPicture(int32 page);
// Whether a list may take the code in scenario s (codes reserved to some
// scenarios are taken only there).
bool EncyFeatureInScenario(uint8 kind, int32 code, int32 scenario);
// Whether a critter page may be shown in scenario s; type17 tells whether a
// unit of type 17 is in the battle (it is shown in two scenarios only then).
bool EncyCritterShown(int32 page, int32 scenario, bool type17);
bool EncyItemShown(int32 page, int32 scenario);
// Text in the current font into a cel, every line one pixel further down
// than the font's line height (the pages' small print); align 0 left, 1
// centred, 2 right in the width.
void EncySpacedText(uint8* canvas, int32 x, int32 y, const char* text, int32 width, uint8 align);

// ---------------------------------------------------------------------------

class Encyclopedia : public VRH_RM_Popup {
public:
    struct ListEntry {
        int32 code;  // terrain kind code
        int32 page;
    };

    Encyclopedia();
    explicit Encyclopedia(ReviveTag t);
    // A popup deleted without its clean-up (its room gone) gives back the
    // pictures it made.
    ~Encyclopedia() override;
    bool RestoreCheck(RestoreAudit& audit) override;
    void ListHostWords(HostWords& words) const override;

    int HandleMsg(Message& msg) override;
    // The empty popup's clock; nothing else cycles.
    void Cycle() override;
    // Closes the opened popup: the help picture, the tint, the pause, the
    // command mode of the view, the font, the mouse limits and the cursor as
    // they were; then it is deleted.
    void Cleanup() override;

    // Opens on a page: page 0 is the category's first (1 for critters and
    // items, list index 0 otherwise; an empty list gives the empty popup).
    void ShowPage(uint8 category, int32 page);
    // Background, buttons and the current page drawn again.
    void DrawPage();
    // Turns by step (+1 or -1; doubled on terrain pages), passing over the
    // pages that may not be shown; stops where it started when none may.
    void TurnPage(int32 step);
    // Opens empty: the refusal pointer, closed by the clock.
    void NoEntry();
    // The empty popup's end: deactivated, the cursor back, deleted.
    void Close();

    // The battle's ways in (ENCYHELP.CPP). OpenTarget's kinds: 1 a map
    // feature (terrain kind code), 2 a unit type, 4 an item type; any other
    // is the fatal error "Encyclo: Bad TargetType". OpenAtPoint opens the
    // page of what lies under a point of the map view, or the help picture
    // of a point elsewhere on the screen.
    void OpenTarget(grip palette, int32 kind, int32 value);
    void OpenAtPoint(grip palette, int32 x, int32 y);
    // The help page of a screen point (0 for none), by the control panel's
    // mode; the region and its table are kept for the cut-out.
    int32 SpecialPageAt(int32 x, int32 y);
    void DrawSpecialPage();

    void DrawCritterPage();
    void DrawStructurePage();
    void DrawItemPage();
    void DrawTerrainPage();

    void BuildStructureList();
    void BuildTerrainList();
    void EnsureStructureList();
    void EnsureTerrainList();

    static int32 CritterPageOfType(int32 type);
    static int32 ItemPageOfType(int32 type);
    static int32 TypeOfCritterPage(int32 page);
    static int32 TypeOfItemPage(int32 page);
    // The category (terrain or structures) and list index of a terrain kind
    // code; -1 for a code without a page or one that is not in its list.
    int32 FindFeatureEntry(int32 code, uint8* category);
    // The index of the first entry whose page (mode 1) or code (other modes)
    // is the value; 0 when the value is 0 or absent.
    int32 FindTerrainEntry(int32 mode, int32 value);
    int32 FindStructureEntry(int32 mode, int32 value);

    // What the popup holds, for its tests.
    uint8 Category() const { return category_; }
    int32 Page() const { return page_; }
    int32 PageCount() const { return pageCount_; }
    bool Opened() const { return canvas_ != 0; }
    bool AutoCloseArmed() const { return autoClose_ != 0; }
    bool Tinted() const { return fade_.Started(); }
    bool ReturnPresent() const { return returnPresent_ != 0; }
    uint8 ReturnCategory() const { return returnCategory_; }
    int32 ReturnPage() const { return returnPage_; }
    int32 HelpRegion() const { return helpRegion_; }
    bool HelpFromSecondTable() const { return regionTable_ != 0; }
    int32 StructureCount() const { return structureCount_; }
    int32 TerrainCount() const { return terrainCount_; }
    ListEntry StructureEntry(int32 i) const;
    ListEntry TerrainEntry(int32 i) const;
    grip HelpPicture() const { return helpPicture_; }
    int32 CanvasNumber() const { return canvasNumber_; }
    const Rectangle& PanelRect() const { return panelRect_; }
    grip PrevButton() const { return prev_.OwnGrip(); }
    grip NextButton() const { return next_.OwnGrip(); }
    grip DoneButton() const { return done_.OwnGrip(); }
    bool ButtonsMade(int i) const { return made_[i] != 0; }

private:
    uint8* CanvasData();
    void RecordReturn(uint8 category, int32 page);
    void ReleaseHelpPicture();
    void PrepareHelpPicture();
    void MakeButton(VRH_Button& b, int index, int32 x, int32 picture, int32 label, uint8 style,
                    int32 labelX, int32 labelY);
    bool ListShown(uint8 category) const;
    int32 ScenarioNumber() const;
    void RecordHelpReturn(int32 page);
    void BuildList(uint8 kind);

    FadeTo fade_;
    uint8 tint_;
    grip palette_;
    grip helpPicture_;
    int32 helpPictureNumber_;
    uint8 helpPictureOwned_;  // a cut-out made here (freed), not a loaded picture
    KeptRect<Rectangle> highlight_;
    KeptRect<Rectangle> savedLimits_;
    uint8 savedCursorType_;
    int32 savedCursorNumber_;
    int32 savedCursorCel_;
    int32 savedFont_;
    SquibRes texts_;
    int32 textGroup_;
    int32 textBase_;
    uint8 category_;
    int32 page_;
    int32 pageCount_;
    int32 helpRegion_;
    uint8 regionTable_;
    int32 background_;
    VRH_Guy panel_;
    grip canvas_;
    int32 canvasNumber_;
    grip backgroundGrip_;
    KeptRect<Rectangle> panelRect_;
    VRH_Guy picture116_;
    VRH_Guy picture118_;
    VRH_Button done_;
    VRH_Button prev_;
    VRH_Button next_;
    uint8 made_[3];  // DONE, PREV, NEXT created
    ListEntry structures_[ENCY_STRUCTURES_MAX];
    int32 structureCount_;
    uint8 structuresBuilt_;
    ListEntry terrain_[ENCY_TERRAIN_MAX];
    int32 terrainCount_;
    uint8 terrainBuilt_;
    uint8 restoreMode_;
    uint8 autoClose_;
    uint32 deadline_;
    uint32 lastClock_;
    uint8 returnCategory_;
    uint8 returnPresent_;
    int32 returnPage_;
    uint8 pausedBeneath_;
    uint8 modeOnOpen_;  // the context mode ShowPage or NoEntry chose
};
