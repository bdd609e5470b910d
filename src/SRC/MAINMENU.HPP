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
// THE LINK (MAINLINK.CPP, MAINCONN.CPP). Network on the two-player page
// opens the connect box at once; modem and direct lead to their settings
// pages:
//   page 4  modem: mode (dial out, wait for a call), baud, port, interrupt,
//           dial method, each stepped by its button; the phone number's box
//           (the phone button gives it the focus); ok (the connect box),
//           setup (page 7), cancel (page 2)
//   page 5  direct cable: baud, port, interrupt; ok, cancel (page 2)
//   page 7  modem setup: the reset command and the initialisation line,
//           kept in modemdef.dat; reset and init give their boxes the focus,
//           ok writes the file (page 4), default puts the default lines in
//           the boxes, cancel (page 4)
//   Esc     page 4 and 5 show page 2, page 7 page 4; a box with the focus
//           takes the key first (its text comes back)
// Baud steps 2400, 4800, 9600, 19200, 38400; the port 1 to 4, each setting
// the interrupt (4 for ports 1 and 3, 3 for 2 and 4); the interrupt 2, 3, 4,
// 5, 7, 9 (shown only). The modem and the direct page keep settings of
// their own while the room lives.
//
// modemdef.dat (in the data directory, only while disk files are on): two
// lines, the reset command ("Z") and the initialisation line ("M1 X4 &K1
// &D2 &C1"), each of at most 27 characters and a line feed. A line's
// trailing line feed or carriage return is taken away; a longer line is cut
// and the rest of it dropped; a line the file lacks is its default. A
// missing file is written with the defaults when the modem page is first
// built; the file is always written whole (a temporary file renamed over
// it), and a failure to write it is logged, never the end of the program.
//
// The connect box (page 6, over the page that opened it: 3 network, 4
// modem, 5 direct) makes the link device, opens it through the link
// manager, sends a modem its two lines and dials or waits for a call, and
// connects: its heading and "connecting" (7010 entries 14 and 11), or the
// failure to open (12) or to connect (13), which stay until cancel. The link layer's waits run the program on through
// CommIdleCallback (the sound, the rooms' cycle, the input, the screen), so
// the box's cancel button and Esc work meanwhile: Esc ends the wait (the box
// then shows 13), the cancel button ends it and closes the box. The box
// closes at the next cycle after the cancel, never inside the button's own
// notice. Connected, the node with the smaller number plays side 2, the
// other side 4; the other side's controller is the remote node's number;
// the character exchange (room 10) follows in gameMode 7. A remote node
// count below 1, or a remote node that is this machine's own number, is a
// failed connection.
//
// Main thread only.
#pragma once

#include "RECT.HPP"
#include "SCRIMAGE.HPP"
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
constexpr int MM_MODEM_BUTTONS = 9;   // mode, baud, com, irq, dial, phone, ok, setup, cancel
constexpr int MM_DIRECT_BUTTONS = 5;  // baud, com, irq, ok, cancel
constexpr int MM_SETUP_BUTTONS = 5;   // reset, init, ok, default, cancel
constexpr int MM_SETUP_BOXES = 2;     // the reset command, the init string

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
constexpr int32 MM_TEXT_CONNECTING = 11;      // 7010: connecting
constexpr int32 MM_TEXT_OPEN_FAILED = 12;     // 7010: the link could not be opened
constexpr int32 MM_TEXT_CONNECT_FAILED = 13;  // 7010: the connection failed
constexpr int32 MM_TEXT_LINKING = 14;         // 7010: the connect box's heading
constexpr int32 MM_TEXT_LINK = 7040;          // the modem and direct pages
constexpr int32 MM_TEXT_MODEM_SETUP = 7050;
constexpr int32 MM_TEXT_LINK_CANCEL = 100;    // 7040: cancel (the pages and the connect box)
constexpr int32 MM_LINK_BACKGROUND = 33;      // ANIM, cel 1: the modem and modem set-up pages
constexpr int32 MM_LINK_BUTTON = 8158;        // ANIM: the set-up pages' buttons
constexpr int32 MM_DEFAULT_BUTTON = 117;      // ANIM: the modem set-up page's default button
constexpr int32 MM_CONNECT_BOX = 40;          // ANIM, cel 1: the connect box
// The link kinds are the pages that open the connect box.
constexpr uint8 MM_LINK_NETWORK = MM_PAGE_NETWORK;
constexpr uint8 MM_LINK_MODEM = MM_PAGE_MODEM;
constexpr uint8 MM_LINK_DIRECT = MM_PAGE_DIRECT;
// ConnectState.
constexpr uint8 MM_CONNECT_NONE = 0;
constexpr uint8 MM_CONNECT_OPENED = 1;
constexpr uint8 MM_CONNECT_OPEN_FAILED = 2;
constexpr uint8 MM_CONNECT_DONE = 3;
constexpr uint8 MM_CONNECT_FAILED = 4;
// modemMode and modemDial.
constexpr uint8 MM_MODE_DIAL = 1;
constexpr uint8 MM_MODE_ANSWER = 2;
// The text grips of the phone number and the two command lines, and how
// much of them a box edits.
constexpr int MM_LINE_BYTES = 30;
constexpr int MM_LINE_MAX = 27;
constexpr const char* MM_MODEMDEF = "modemdef.dat";
constexpr const char* MM_DEFAULT_RESET = "Z";
constexpr const char* MM_DEFAULT_INIT = "M1 X4 &K1 &D2 &C1";
constexpr int32 MM_TEXT_TITLE = 300;
constexpr uint32 MM_IDLE_TICKS = 400;
constexpr const char* MM_TUTORIAL_SCENARIO = "9430";
constexpr int32 MM_INTRO_CINEMATIC = 15;  // the introduction's first cinematic
constexpr int32 MM_LEGEND_CINEMATIC = 3805;

// Whether the legendary campaign may be offered: disk files on and done.dat
// (opened for reading only, so a read-only data directory still shows it)
// holds at least 4 bytes with bit 4 of its first (story line 5 finished).
bool IsLegendCampaignOpen();

// The two command lines of modemdef.dat.
struct ModemDef {
    char reset[MM_LINE_BYTES];
    char init[MM_LINE_BYTES];
};
void DefaultModemDef(ModemDef* def);
// Reads the file by the rules above; false (and the defaults) when it does
// not open.
bool ReadModemDef(const char* name, ModemDef* def);
// Writes the file whole; false when it could not be written (the old file
// then stays).
bool WriteModemDef(const char* name, const ModemDef& def);

// One set of line settings: the modem page's or the direct page's.
struct LinkSettings {
    int32 commBaud;
    int32 commCom;
    int32 commIrq;
};

// The link layer's wait procedure of the connect box: phase 0 a wait
// begins, 1 it goes on (the program runs a step); non-zero when the player
// cancelled. commCancel is set by the cancel, commWaiting while the link
// layer polls.
int CommIdleCallback(int phase);
extern uint8 commCancel;
extern uint8 commWaiting;

class MainMenu : public VRH_Room {
public:
    // Message mask 22 (mouse up and down, key down); nothing built yet.
    MainMenu();
    explicit MainMenu(ReviveTag t) : VRH_Room(t), texts_(t), background_(t), boxRect_(t) {}
    // Frees what Cleanup frees.
    ~MainMenu() override;
    bool RestoreCheck(RestoreAudit& audit) override;
    void ListHostWords(HostWords& words) const override;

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

    void BuildModemMenu();
    void BuildDirectMenu();
    void BuildModemSetupMenu();
    // The setting that button i shows back to its default; its label entry.
    int32 InitModemButton(int i);
    int32 InitDirectButton(int i);
    // kind 4 the modem set, 5 the direct set; value 0 steps to the next,
    // another sets it; the button's label follows. A value outside its list
    // is fatal.
    void CycleBaud(uint8 kind, int32 value);
    void CycleCom(uint8 kind, int32 value);
    void CycleIrq(uint8 kind, int32 value);
    // value 0 toggles between 1 and 2, 1 or 2 sets it.
    void ToggleModemMode(uint8 value);
    void ToggleDial(uint8 value);
    // The command lines from the file (into both boxes), to the file, back
    // to the defaults (both boxes, nothing written).
    void LoadModemDef();
    void SaveModemDef();
    void DefaultModemDef();

    // The connect box of a link kind (3 network, 4 modem, 5 direct).
    void ConnectDialog(uint8 kind);
    // The link of a kind: the device made and opened (1) or not (2); then
    // connected (3) or not (4).
    uint8 StartLink(uint8 kind);
    uint8 Connect(uint8 kind);
    void ShowCancelButton();
    void ShowCancelButtonOnce();
    void CloseConnectDialog();

    uint8 Page() const { return page_; }
    bool Built(uint8 page) const { return page < MM_PAGES && built_[page] != 0; }
    uint32 IdleStart() const { return idleStart_; }
    int32 PageCel(uint8 page) const { return page < MM_PAGES ? pageCelNumber_[page] : 0; }
    // Button i of a page's column (0 when the page has none there).
    grip Button(uint8 page, int i) const;
    int ButtonCount(uint8 page) const;
    const LinkSettings& Settings(uint8 kind) const { return kind == MM_PAGE_DIRECT ? direct_ : modem_; }
    uint8 ModemMode() const { return modemMode_; }
    uint8 ModemDial() const { return modemDial_; }
    // The phone box and the set-up page's boxes (0 the reset command, 1 the
    // init string), and the texts of their grips.
    grip PhoneBox() const { return phoneBox_; }
    grip SetupBox(int i) const { return i >= 0 && i < MM_SETUP_BOXES ? setupBoxes_[i] : 0; }
    const char* PhoneText() const;
    const char* ResetText() const;
    const char* InitText() const;
    uint8 ConnectState() const { return connectState_; }
    uint8 LinkKind() const { return linkKind_; }
    bool CancelShown() const { return cancelShown_ != 0; }
    bool Cancelled() const { return cancelled_ != 0; }
    grip CancelButton() const { return cancelButton_; }
    int32 BoxCel() const { return boxCelNumber_; }
    const Rectangle& BoxRect() const { return boxRect_; }

private:
    static uint8* PageData(int32 celNumber);
    static void UseFont(int32 font);
    // Releases a cel this room made at run time.
    static void FreeCel(grip g);
    // The page's cel made with cel 1 of the picture, the background guy
    // showing it, the room palette loaded; its number.
    int32 MakePageCel(uint8 page, int32 picture);
    // The two page headings of the first pages (entry 10 of the table, or
    // the entry given).
    void DrawHeadings(int32 cel, int32 table, int32 entry);
    // The page's cel made, its background, headings and frame pieces drawn,
    // the background guy showing it; its number.
    int32 BeginPage(uint8 page, int32 table, const int32* frameY);
    // One button of a page's column, drawing into the page's cel.
    grip MakeButton(uint8 page, int32 y, int32 picture, int32 table, int32 entry);
    grip MakeButtonAt(uint8 page, int32 x, int32 y, int32 picture, int32 table, int32 entry);
    // A button of the menu's style drawing into a canvas whose screen
    // origin is (canvasX, canvasY), labelled with the entry of the table.
    grip MakeLabelButton(int32 x, int32 y, int32 priority, int32 picture, int32 canvas, int32 canvasX, int32 canvasY,
                         int32 table, int32 entry);
    // Every button grip of every page to none.
    void ForgetButtons();
    // Each button (and box) of the page listens (or stops).
    void ListenPage(uint8 page, bool on);
    // Handles a click of button i of the current page; whether it was taken.
    bool Clicked(int i);
    bool ClickedLink(int i);
    // A button's two labels to entry `entry` of the table, and a redraw.
    void Relabel(grip button, int32 table, int32 entry);
    // A text box of the page over a text grip.
    grip MakeBox(uint8 page, int32 x, int32 y, grip text);
    // A 30-byte text grip holding the text.
    grip MakeText(const char* text);
    void SetText(grip g, const char* text);
    void ReloadBoxes();
    bool BoxHasFocus(grip box) const;
    LinkSettings& SettingsOf(uint8 kind, const char* what);
    grip SettingButton(uint8 kind, int setting) const;
    // Text of 7010 into the connect box at (21, y).
    void BoxText(int32 entry, int32 y);
    void MarkBox();
    // The deferred close of a cancelled connect box, at the next cycle.
    void FinishCancel();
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
    grip modemButtons_[MM_MODEM_BUTTONS];
    grip directButtons_[MM_DIRECT_BUTTONS];
    grip setupButtons_[MM_SETUP_BUTTONS];
    uint8 page_;
    uint8 built_[MM_PAGES];
    uint32 idleStart_;

    // The link settings and the command lines.
    uint8 modemMode_;
    LinkSettings modem_;
    uint8 modemDial_;
    LinkSettings direct_;
    grip phoneText_;
    grip resetText_;
    grip initText_;
    grip phoneBox_;
    grip setupBoxes_[MM_SETUP_BOXES];

    // The connect box.
    grip boxCel_;
    int32 boxCelNumber_;
    // The guy that shows the box and the tint round it, made when the box
    // opens (a menu that never opens it holds no grips for them).
    grip boxGuy_;
    grip fade_;
    KeptRect<Rectangle> boxRect_;
    grip cancelButton_;
    uint8 cancelShown_;
    uint8 cancelled_;
    uint8 connectState_;
    uint8 linkKind_;
    uint8 closeAsked_;  // a cancel to carry out at the next cycle
    uint8 boxJoined_;
    uint8 fadeOn_;
    uint8 cursorSaved_;
    uint8 savedCursorType_;
    int32 savedCursorNumber_;
    int32 savedCursorCel_;
    int32 remoteCount_;
    int32 remoteNodes_[8];
};
