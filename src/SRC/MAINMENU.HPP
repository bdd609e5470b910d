// Room 9, the main menu: the front door of the game.
//
// One room shows one of its pages at a time (MainMenuPage); a page is built
// the first time it is shown (its own 320 x 400 cel with the background, the
// headings, the frame pieces and a column of buttons drawing into it) and
// afterwards only hidden (its buttons stop listening) and shown again, so
// the background guy only changes the cel it shows.
//
//   page 0  main: single (page 1), double (page 2), tutorial (the battle on
//           scenario 9430, gameMode 8), credits (room 12), replay intro
//           (cinematic 15, room 8), leave game (the program ends); the
//           version text; left alone for more than 400 ticks it starts the
//           show-off battle (gameMode 9, room 2)
//   page 1  single: load (the save screen, restoring), new story (room 1),
//           the legendary campaign (only once done.dat has story line 5:
//           gameMode 6, cinematic 3805, room 8), hall of legends (room 5,
//           MenuErrorCode 1), cancel (page 0)
//   page 2  double, gameMode 7: network, modem, direct (the link, below),
//           net hall (room 14, MenuErrorCode 2), cancel (page 0)
//   Esc     page 0 ends the program; pages 1 and 2 show page 0
//
// Setup reads MenuReturnMode: 0 the main page, 1 the single-player page, 2
// the two-player page, each time reset to 0; coming back from the hall of
// legends (to page 1) or the net hall (to page 2) with an entry of text 7010
// in MenuErrorCode shows it in a popup once. A mode outside 0 to 2 opens the
// main page.
//
// THE LINK. Network, modem and direct lead to the link set-up pages and the
// connect box, which are not built yet. Until they are, network builds the
// network device and connects it through the link manager at once (the
// connect box's StartLink and Connect): connected, the character exchange
// (room 10) follows in gameMode 7 with the sides chosen by node number;
// otherwise a popup says why (7010 entry 12: the link could not be opened,
// 13: the connection failed) and the two-player page stays. Modem and
// direct have no device in this build: the popup of entry 12.
//
// Main thread only.
#pragma once

#include "TEXT.HPP"
#include "VRHGUY.HPP"
#include "VRHROOM.HPP"

// The pages.
enum MainMenuPage : uint8 {
    MM_PAGE_MAIN = 0,
    MM_PAGE_SINGLE = 1,
    MM_PAGE_DOUBLE = 2,
    MM_PAGE_NETWORK = 3,
    MM_PAGE_MODEM = 4,
    MM_PAGE_DIRECT = 5,
    MM_PAGE_CONNECT = 6,
    MM_PAGE_MODEM_SETUP = 7,
};
constexpr int MM_PAGES = 8;

// The buttons of the first three pages, in their column's order.
constexpr int MM_MAIN_BUTTONS = 6;    // single, double, tutorial, credits, intro, leave
constexpr int MM_SINGLE_BUTTONS = 5;  // load, new story, legendary campaign, hall, cancel
constexpr int MM_DOUBLE_BUTTONS = 5;  // network, modem, direct, net hall, cancel

// Pictures, palette, fonts and texts.
constexpr int32 MM_BACKGROUND = 32;    // ANIM, cel 1: every page's background; also the palette
constexpr int32 MM_FRAME = 34;         // ANIM, cels 1 and 2: the rules above and below buttons
constexpr int32 MM_BUTTON_EVEN = 35;   // ANIM: the buttons of the column's even positions
constexpr int32 MM_BUTTON_ODD = 36;    // and of its odd positions
constexpr int32 MM_BUTTON_LEGEND = 37;  // the legendary campaign's button
constexpr int32 MM_HEADING_FONT = 9052;
constexpr int32 MM_TITLE_FONT = 9060;
constexpr int32 MM_TEXT_MAIN = 7010;    // main page; the title (300), the errors
constexpr int32 MM_TEXT_SINGLE = 7020;
constexpr int32 MM_TEXT_DOUBLE = 7030;
constexpr int32 MM_TEXT_OPEN_FAILED = 12;     // 7010: the link could not be opened
constexpr int32 MM_TEXT_CONNECT_FAILED = 13;  // 7010: the connection failed
constexpr int32 MM_TEXT_TITLE = 300;
constexpr uint32 MM_IDLE_TICKS = 400;
constexpr const char* MM_TUTORIAL_SCENARIO = "9430";
constexpr int32 MM_INTRO_CINEMATIC = 15;  // the introduction's first cinematic
constexpr int32 MM_LEGEND_CINEMATIC = 3805;

// Whether the legendary campaign may be offered: disk files on and done.dat
// (opened for reading only, so a read-only data directory still shows it)
// holds at least 4 bytes with bit 4 of its first (story line 5 finished).
bool IsLegendCampaignOpen();

class MainMenu : public VRH_Room {
public:
    // Message mask 22 (mouse up and down, key down); nothing built yet.
    MainMenu();
    explicit MainMenu(ReviveTag t) : VRH_Room(t), texts_(t), background_(t) {}
    // Frees what Cleanup frees.
    ~MainMenu() override;
    bool RestoreCheck(RestoreAudit& audit) override;

    int HandleMsg(Message& msg) override;
    void Cycle() override;
    // Sides 2 local and 4 computer, the room voice stopped, the campaign
    // reset, the page of MenuReturnMode built and shown, the palette faded
    // in.
    void Setup() override;
    // The buttons, the background guy's picture and the page cels go.
    void Cleanup() override;

    // Hides the current page and shows the page asked for (built on first
    // use); the main page restarts the idle count.
    void SetMenu(uint8 page);
    void BuildMainMenu();
    void BuildSingleMenu();
    void BuildDoubleMenu();
    // The common heading line (7010 entry 300) into a page cel.
    void DrawTitle(int32 celNumber);

    // The link of a kind (3 network, 4 modem, 5 direct): the device made and
    // opened (1) or not (2); then connected (3) or not (4).
    uint8 StartLink(uint8 kind);
    uint8 Connect(uint8 kind);

    uint8 Page() const { return page_; }
    bool Built(uint8 page) const { return page < MM_PAGES && built_[page] != 0; }
    uint32 IdleStart() const { return idleStart_; }
    int32 PageCel(uint8 page) const { return page < MM_PAGES ? pageCelNumber_[page] : 0; }
    // Button i of a page's column (0 when the page has none there).
    grip Button(uint8 page, int i) const;
    int ButtonCount(uint8 page) const;

private:
    // The page's cel made, its background, headings and frame pieces drawn,
    // the background guy showing it; its number.
    int32 BeginPage(uint8 page, int32 table, const int32* frameY);
    // One button of a page's column, drawing into the page's cel.
    grip MakeButton(uint8 page, int32 y, int32 picture, int32 table, int32 entry);
    // Each button of the page listens (or stops).
    void ListenPage(uint8 page, bool on);
    // Handles a click of button i of the current page; whether it was taken.
    bool Clicked(int i);
    // The link of a two-player page's button; the page stays when it fails.
    void TryLink(uint8 kind);
    // A popup with entry `entry` of text 7010 over the menu (nothing when the
    // text does not exist).
    void ShowError(int32 entry);
    void RestartIdle();

    SquibRes texts_;
    VRH_Guy background_;
    uint8 backgroundJoined_;
    grip pageCel_[MM_PAGES];
    int32 pageCelNumber_[MM_PAGES];
    grip mainButtons_[MM_MAIN_BUTTONS];
    grip singleButtons_[MM_SINGLE_BUTTONS];
    grip doubleButtons_[MM_DOUBLE_BUTTONS];
    uint8 page_;
    uint8 built_[MM_PAGES];
    uint32 idleStart_;
};
