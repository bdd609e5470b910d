// The main menu's link set-up pages and connect box through the program's
// own main loop: the settings' steps, the pages' buttons and Esc,
// modemdef.dat, the connect box with the program's own drivers (nothing
// opens), with a fake serial line and a scripted modem (the waits run the
// program on, so the cancel button and Esc work inside them), the side each
// node plays, and two games on this machine that connect through the
// network button.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "COMMMGR.HPP"
#include "CONTEXT.HPP"
#include "MAINMENU.HPP"
#include "TMODEM.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"
#include "TRANDOM.HPP"
#include "VRHGUY.HPP"
#include "NETCHAR.HPP"
#include "VRH_DG.HPP"
#include "battle_fixture.hpp"
#include "cine_fixture.hpp"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "link_pair.hpp"
#include "run_program.hpp"
#include "serial_fake.hpp"
#include "ui_fixture.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

MainMenu* Menu() { return AFindObject<MainMenu>(gGlobals.roomMgr.roomGrip); }

BattleOptions AtTheMenu(const fs::path& data = {}) { return MainMenuOptions(data); }

Rectangle RectOf(grip control) { return AObject<VRH_Guy>(control)->Scrim().screenRect; }

void ClickControl(BattleFixture& b, grip control) {
    const Rectangle r = RectOf(control);
    ClickScreen(b, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
}

// Whether a control is among the room's receivers (it listens).
bool Listening(grip control) { return Menu()->Receivers().FindNode(uint32(control)) != nullptr; }

std::string LabelOf(grip button) { return AObject<VRH_Button>(button)->Label(1); }

// The menu on a page of the link, reached as a player reaches it.
void OpenPage(BattleFixture& b, uint8 page) {
    Menu()->SetMenu(MM_PAGE_DOUBLE);
    b.Step();
    if (page == MM_PAGE_MODEM_SETUP) {
        ClickControl(b, Menu()->Button(MM_PAGE_DOUBLE, 1));
        ClickControl(b, Menu()->Button(MM_PAGE_MODEM, 7));
    } else if (page != MM_PAGE_DOUBLE) {
        ClickControl(b, Menu()->Button(MM_PAGE_DOUBLE, page == MM_PAGE_MODEM ? 1 : 2));
    }
    ASSERT_EQ(Menu()->Page(), page);
}

// Pixels of a colour in rows y1..y2 of a cel made at run time.
int CountInRows(int32 cel, int y1, int y2, uint8 colour) {
    const CelPixels p = ReadCel(RES_CEL, cel);
    int n = 0;
    for (int y = y1; y <= y2 && y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) n += p.At(x, y) == colour;
    return n;
}

// ---------------------------------------------------------------------------
// The settings

TEST(LinkPages, TheSettingsStepAsTheirTablesSayAndEachPageKeepsItsOwn) {
    BattleFixture b(AtTheMenu());
    OpenPage(b, MM_PAGE_MODEM);
    MainMenu* m = Menu();
    // The defaults and their labels.
    const char* const defaults[MM_MODEM_BUTTONS] = {"Dial", "9600", "1", "4", "Tone", "Tel.", "OK", "More", "Back"};
    for (int i = 0; i < MM_MODEM_BUTTONS; ++i) EXPECT_EQ(LabelOf(m->Button(MM_PAGE_MODEM, i)), defaults[i]) << i;
    EXPECT_EQ(m->ModemMode(), MM_MODE_DIAL);
    EXPECT_EQ(m->ModemDial(), 1);

    // Each row: the button clicked, then what the settings read.
    struct Step {
        int button;
        int32 baud, com, irq;
        const char* label;  // the clicked button's
    };
    const Step modem[] = {
        {1, 19200, 1, 4, "19200"}, {1, 38400, 1, 4, "38.4k"}, {1, 2400, 1, 4, "2400"},  {1, 4800, 1, 4, "4800"},
        {1, 9600, 1, 4, "9600"},   {3, 9600, 1, 5, "5"},      {3, 9600, 1, 7, "7"},     {3, 9600, 1, 9, "9"},
        {3, 9600, 1, 2, "2"},      {3, 9600, 1, 3, "3"},      {2, 9600, 2, 3, "2"},     {2, 9600, 3, 4, "3"},
        {3, 9600, 3, 5, "5"},      {2, 9600, 4, 3, "4"},      {2, 9600, 1, 4, "1"},
    };
    for (const Step& s : modem) {
        SCOPED_TRACE(testing::Message() << "modem button " << s.button << " to " << s.label);
        ClickControl(b, m->Button(MM_PAGE_MODEM, s.button));
        EXPECT_EQ(m->Settings(MM_PAGE_MODEM).commBaud, s.baud);
        EXPECT_EQ(m->Settings(MM_PAGE_MODEM).commCom, s.com);
        EXPECT_EQ(m->Settings(MM_PAGE_MODEM).commIrq, s.irq);
        EXPECT_EQ(LabelOf(m->Button(MM_PAGE_MODEM, s.button)), s.label);
        // The interrupt's label follows a port change too.
        EXPECT_EQ(LabelOf(m->Button(MM_PAGE_MODEM, 3)), std::to_string(s.irq));
    }
    for (const char* mode : {"Wait", "Dial", "Wait"}) {
        ClickControl(b, m->Button(MM_PAGE_MODEM, 0));
        EXPECT_EQ(LabelOf(m->Button(MM_PAGE_MODEM, 0)), mode);
    }
    EXPECT_EQ(m->ModemMode(), MM_MODE_ANSWER);
    ClickControl(b, m->Button(MM_PAGE_MODEM, 4));
    EXPECT_EQ(m->ModemDial(), 2);
    EXPECT_EQ(LabelOf(m->Button(MM_PAGE_MODEM, 4)), "Pulse");
    ClickControl(b, m->Button(MM_PAGE_MODEM, 1));  // modem baud 19200

    // The direct page starts from its own defaults.
    ClickControl(b, m->Button(MM_PAGE_MODEM, 8));
    ClickControl(b, m->Button(MM_PAGE_DOUBLE, 2));
    ASSERT_EQ(m->Page(), MM_PAGE_DIRECT);
    EXPECT_EQ(m->Settings(MM_PAGE_DIRECT).commBaud, 9600);
    EXPECT_EQ(m->Settings(MM_PAGE_DIRECT).commCom, 1);
    EXPECT_EQ(m->Settings(MM_PAGE_DIRECT).commIrq, 4);
    const Step direct[] = {{0, 19200, 1, 4, "19200"}, {1, 19200, 2, 3, "2"}, {2, 19200, 2, 4, "4"}};
    for (const Step& s : direct) {
        ClickControl(b, m->Button(MM_PAGE_DIRECT, s.button));
        EXPECT_EQ(m->Settings(MM_PAGE_DIRECT).commBaud, s.baud);
        EXPECT_EQ(m->Settings(MM_PAGE_DIRECT).commCom, s.com);
        EXPECT_EQ(m->Settings(MM_PAGE_DIRECT).commIrq, s.irq);
        EXPECT_EQ(LabelOf(m->Button(MM_PAGE_DIRECT, s.button)), s.label);
    }
    EXPECT_EQ(m->Settings(MM_PAGE_MODEM).commBaud, 19200) << "the modem page kept its own";
    EXPECT_EQ(m->Settings(MM_PAGE_MODEM).commCom, 1);

    // Pages are kept while the room lives: back on the modem page its
    // settings are as they were left.
    ClickControl(b, m->Button(MM_PAGE_DIRECT, 4));
    ClickControl(b, m->Button(MM_PAGE_DOUBLE, 1));
    EXPECT_EQ(LabelOf(m->Button(MM_PAGE_MODEM, 1)), "19200");
    EXPECT_EQ(m->ModemDial(), 2);
}

TEST(LinkPages, ValuesOutsideTheListsAreFatal) {
    struct Row {
        const char* what;
        void (*call)(MainMenu* m);
        const char* message;
    };
    const Row rows[] = {
        {"baud", [](MainMenu* m) { m->CycleBaud(MM_PAGE_MODEM, 1234); }, "MainMenu: Bad commBaud set"},
        {"port", [](MainMenu* m) { m->CycleCom(MM_PAGE_DIRECT, 5); }, "MainMenu: Bad commCom set"},
        {"interrupt", [](MainMenu* m) { m->CycleIrq(MM_PAGE_MODEM, 6); }, "MainMenu: Bad commIrq set"},
        {"mode", [](MainMenu* m) { m->ToggleModemMode(3); }, "MainMenu: Bad modemMode set"},
        {"dial", [](MainMenu* m) { m->ToggleDial(3); }, "MainMenu: Bad modemDial set"},
        {"modem button", [](MainMenu* m) { m->InitModemButton(9); }, "MainMenu: bad init on modem buttons"},
        {"direct button", [](MainMenu* m) { m->InitDirectButton(5); }, "MainMenu: bad init on direct buttons"},
    };
    BattleFixture b(AtTheMenu());
    OpenPage(b, MM_PAGE_MODEM);
    ClickControl(b, Menu()->Button(MM_PAGE_MODEM, 8));
    ClickControl(b, Menu()->Button(MM_PAGE_DOUBLE, 2));
    for (const Row& row : rows) EXPECT_EXIT(row.call(Menu()), testing::ExitedWithCode(1), row.message) << row.what;
    // A value in its list sets it.
    Menu()->CycleBaud(MM_PAGE_DIRECT, 2400);
    Menu()->CycleCom(MM_PAGE_DIRECT, 4);
    EXPECT_EQ(Menu()->Settings(MM_PAGE_DIRECT).commBaud, 2400);
    EXPECT_EQ(Menu()->Settings(MM_PAGE_DIRECT).commIrq, 3);
}

// ---------------------------------------------------------------------------
// The pages' buttons and Esc

TEST(LinkPages, ButtonsAndEscLeadWhereTheyShould) {
    LinkedDataDir data;
    BattleFixture b(AtTheMenu(data.path()));
    constexpr int kEsc = -1;
    struct Row {
        const char* what;
        uint8 page;
        int input;
        uint8 pageAfter;
    };
    const Row rows[] = {
        {"modem's setup", MM_PAGE_MODEM, 7, MM_PAGE_MODEM_SETUP},
        {"modem's cancel", MM_PAGE_MODEM, 8, MM_PAGE_DOUBLE},
        {"Esc on the modem page", MM_PAGE_MODEM, kEsc, MM_PAGE_DOUBLE},
        {"direct's cancel", MM_PAGE_DIRECT, 4, MM_PAGE_DOUBLE},
        {"Esc on the direct page", MM_PAGE_DIRECT, kEsc, MM_PAGE_DOUBLE},
        {"setup's ok", MM_PAGE_MODEM_SETUP, 2, MM_PAGE_MODEM},
        {"setup's cancel", MM_PAGE_MODEM_SETUP, 4, MM_PAGE_MODEM},
        {"Esc on the setup page", MM_PAGE_MODEM_SETUP, kEsc, MM_PAGE_MODEM},
        {"setup's default stays", MM_PAGE_MODEM_SETUP, 3, MM_PAGE_MODEM_SETUP},
        {"the phone button stays", MM_PAGE_MODEM, 5, MM_PAGE_MODEM},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        OpenPage(b, row.page);
        if (row.input == kEsc)
            PressKey(b, SDL_SCANCODE_ESCAPE);
        else
            ClickControl(b, Menu()->Button(row.page, row.input));
        EXPECT_EQ(Menu()->Page(), row.pageAfter);
        EXPECT_EQ(gGlobals.gameMode, GM_LINK);
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
        EXPECT_FALSE(gContextMgr->QuitRequested());
        // Only the page shown listens.
        for (uint8 p : {MM_PAGE_MODEM, MM_PAGE_DIRECT, MM_PAGE_MODEM_SETUP}) {
            if (Menu()->Built(p) && p != Menu()->Page()) {
                EXPECT_FALSE(Listening(Menu()->Button(p, 0))) << int(p);
            }
        }
        if (AObject<VRH_Box>(Menu()->PhoneBox())->HasFocus()) PressKey(b, SDL_SCANCODE_ESCAPE);
    }
}

TEST(LinkPages, EscInAFocusedBoxRevertsItsTextAndThePageStays) {
    LinkedDataDir data;
    BattleFixture b(AtTheMenu(data.path()));
    OpenPage(b, MM_PAGE_MODEM);
    VRH_Box* phone = AObject<VRH_Box>(Menu()->PhoneBox());
    ClickControl(b, Menu()->Button(MM_PAGE_MODEM, 5));
    ASSERT_TRUE(phone->HasFocus()) << "the phone button gives the box the focus";
    PressKey(b, SDL_SCANCODE_5);
    PressKey(b, SDL_SCANCODE_5);
    EXPECT_STREQ(phone->Text(), "55");
    PressKey(b, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Menu()->Page(), MM_PAGE_MODEM);
    EXPECT_STREQ(phone->Text(), "") << "reverted";
    EXPECT_STREQ(Menu()->PhoneText(), "");
    // Typed and committed with Enter, the number is the grip's.
    ClickControl(b, Menu()->Button(MM_PAGE_MODEM, 5));
    for (SDL_Scancode k : {SDL_SCANCODE_5, SDL_SCANCODE_1, SDL_SCANCODE_2}) PressKey(b, k);
    PressKey(b, SDL_SCANCODE_RETURN);
    EXPECT_STREQ(Menu()->PhoneText(), "512");
    PressKey(b, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Menu()->Page(), MM_PAGE_DOUBLE) << "without a focused box Esc leaves the page";

    // The set-up page's boxes the same way.
    OpenPage(b, MM_PAGE_MODEM_SETUP);
    ClickControl(b, Menu()->Button(MM_PAGE_MODEM_SETUP, 1));
    ASSERT_TRUE(AObject<VRH_Box>(Menu()->SetupBox(1))->HasFocus());
    PressKey(b, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Menu()->Page(), MM_PAGE_MODEM_SETUP);
    PressKey(b, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Menu()->Page(), MM_PAGE_MODEM);
}

// ---------------------------------------------------------------------------
// modemdef.dat

TEST(ModemDefFile, ReadsItsTwoLinesByTheRules) {
    ScratchDir dir;
    CwdGuard cwd(dir.path());
    const std::string forty(40, 'A');
    struct Row {
        const char* what;
        const char* content;  // null: no file
        bool opens;
        std::string reset, init;
    };
    const Row rows[] = {
        {"missing", nullptr, false, "Z", "M1 X4 &K1 &D2 &C1"},
        {"empty", "", true, "Z", "M1 X4 &K1 &D2 &C1"},
        {"one line", "ATZ\n", true, "ATZ", "M1 X4 &K1 &D2 &C1"},
        {"two lines", "Z0\nX1 E0\n", true, "Z0", "X1 E0"},
        {"no final line feed", "Z0\nX1 E0", true, "Z0", "X1 E0"},
        {"carriage returns", "Z0\r\nX1\r\n", true, "Z0", "X1"},
        {"a line of 40 characters", nullptr, true, std::string(27, 'A'), "X1"},
        {"an empty first line", "\nX1\n", true, "", "X1"},
        {"more lines", "A\nB\nC\nD\n", true, "A", "B"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::error_code ec;
        fs::remove(dir.path() / "modemdef.dat", ec);
        if (row.content)
            dir.Write("modemdef.dat", row.content);
        else if (row.opens)
            dir.Write("modemdef.dat", forty + "\nX1\n");
        ModemDef def;
        EXPECT_EQ(ReadModemDef(MM_MODEMDEF, &def), row.opens);
        EXPECT_EQ(std::string(def.reset), row.reset);
        EXPECT_EQ(std::string(def.init), row.init) << "the rest of a long line is not the next line";
    }
}

TEST(ModemDefFile, IsWrittenWholeAndReadsBackTheSame) {
    ScratchDir dir;
    CwdGuard cwd(dir.path());
    dir.Write("modemdef.dat", "AN OLDER FIRST LINE LONGER\nAND A SECOND ONE\nAND MORE\n");
    ModemDef def;
    DefaultModemDef(&def);
    std::snprintf(def.reset, sizeof def.reset, "Z1");
    ASSERT_TRUE(WriteModemDef(MM_MODEMDEF, def));
    EXPECT_EQ(ReadWholeFile(dir.path() / "modemdef.dat"), "Z1\nM1 X4 &K1 &D2 &C1\n") << "nothing of the old file stays";
    ModemDef back;
    ASSERT_TRUE(ReadModemDef(MM_MODEMDEF, &back));
    EXPECT_STREQ(back.reset, "Z1");
    EXPECT_STREQ(back.init, def.init);
    // A write that cannot finish leaves the old file as it was.
    OsSetReplaceWriteLimitForTest(3);
    std::snprintf(def.reset, sizeof def.reset, "SOMETHING ELSE");
    EXPECT_FALSE(WriteModemDef(MM_MODEMDEF, def));
    OsSetReplaceWriteLimitForTest(-1);
    EXPECT_EQ(ReadWholeFile(dir.path() / "modemdef.dat"), "Z1\nM1 X4 &K1 &D2 &C1\n");
    EXPECT_FALSE(fs::exists(dir.path() / "modemdef.dat.tmp"));
}

TEST(ModemDefFile, TheSetUpPageReadsWritesAndDefaultsItsLines) {
    LinkedDataDir data;
    const fs::path file = data.path() / "modemdef.dat";
    ASSERT_FALSE(fs::exists(file));
    BattleFixture b(AtTheMenu(data.path()));
    OpenPage(b, MM_PAGE_MODEM);
    EXPECT_EQ(ReadWholeFile(file), "Z\nM1 X4 &K1 &D2 &C1\n") << "made with the defaults at the modem page's first build";

    // Edited, committed with Enter, written by ok.
    ClickControl(b, Menu()->Button(MM_PAGE_MODEM, 7));
    VRH_Box* reset = AObject<VRH_Box>(Menu()->SetupBox(0));
    EXPECT_STREQ(reset->Text(), "Z");
    ClickControl(b, Menu()->Button(MM_PAGE_MODEM_SETUP, 0));
    ASSERT_TRUE(reset->HasFocus());
    PressKey(b, SDL_SCANCODE_1);
    PressKey(b, SDL_SCANCODE_RETURN);
    EXPECT_STREQ(Menu()->ResetText(), "Z1");
    ClickControl(b, Menu()->Button(MM_PAGE_MODEM_SETUP, 2));
    EXPECT_EQ(Menu()->Page(), MM_PAGE_MODEM);
    EXPECT_EQ(ReadWholeFile(file), "Z1\nM1 X4 &K1 &D2 &C1\n");

    // Default changes the boxes, not the file; cancel keeps the grips until
    // the page is shown again, when the file is read anew.
    ClickControl(b, Menu()->Button(MM_PAGE_MODEM, 7));
    EXPECT_STREQ(reset->Text(), "Z1");
    ClickControl(b, Menu()->Button(MM_PAGE_MODEM_SETUP, 3));
    EXPECT_STREQ(reset->Text(), "Z");
    EXPECT_STREQ(Menu()->ResetText(), "Z");
    ClickControl(b, Menu()->Button(MM_PAGE_MODEM_SETUP, 4));
    EXPECT_EQ(ReadWholeFile(file), "Z1\nM1 X4 &K1 &D2 &C1\n");
    EXPECT_STREQ(Menu()->ResetText(), "Z") << "until the page is shown again";
    ClickControl(b, Menu()->Button(MM_PAGE_MODEM, 7));
    EXPECT_STREQ(Menu()->ResetText(), "Z1");
    EXPECT_STREQ(reset->Text(), "Z1");
}

TEST(ModemDefFile, WithoutDiskFilesNothingIsReadOrWritten) {
    LinkedDataDir data;
    const fs::path file = data.path() / "modemdef.dat";
    std::ofstream(file, std::ios::binary) << "ATZ\nATX\n";
    BattleFixture b(AtTheMenu(data.path()));
    gGlobals.diskFiles = 0;
    OpenPage(b, MM_PAGE_MODEM_SETUP);
    EXPECT_STREQ(Menu()->ResetText(), "Z") << "the defaults";
    ClickControl(b, Menu()->Button(MM_PAGE_MODEM_SETUP, 2));
    EXPECT_EQ(ReadWholeFile(file), "ATZ\nATX\n");
}

// ---------------------------------------------------------------------------
// The connect box with the program's own drivers

TEST(ConnectBox, EachLinkKindFailsWithItsTextAndCancelsBackToItsPage) {
    BattleFixture b(AtTheMenu());
    struct Row {
        const char* what;
        uint8 page;
        int ok;           // the button that opens the box
        uint8 state;      // then
        int32 textY;      // where its failure text stands
        uint8 pageAfter;  // after cancel
    };
    // Without settings the network driver starts and never connects.
    const Row rows[] = {
        {"modem", MM_PAGE_MODEM, 6, MM_CONNECT_OPEN_FAILED, 72, MM_PAGE_MODEM},
        {"direct", MM_PAGE_DIRECT, 3, MM_CONNECT_OPEN_FAILED, 72, MM_PAGE_DIRECT},
        {"network", MM_PAGE_DOUBLE, 0, MM_CONNECT_FAILED, 84, MM_PAGE_DOUBLE},
        {"modem again", MM_PAGE_MODEM, 6, MM_CONNECT_OPEN_FAILED, 72, MM_PAGE_MODEM},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        OpenPage(b, row.page);
        ClickControl(b, Menu()->Button(row.page, row.ok));
        MainMenu* m = Menu();
        EXPECT_EQ(m->Page(), MM_PAGE_CONNECT);
        EXPECT_EQ(m->ConnectState(), row.state);
        EXPECT_EQ(m->LinkKind(), row.page == MM_PAGE_DOUBLE ? MM_LINK_NETWORK : row.page);
        ASSERT_TRUE(m->CancelShown());
        ASSERT_NE(m->BoxCel(), 0);
        EXPECT_EQ(m->BoxRect().x1, 90);
        EXPECT_EQ(m->BoxRect().y1, 132);
        EXPECT_GT(CountInRows(m->BoxCel(), 60, 70, 93), 20) << "the heading";
        EXPECT_GT(CountInRows(m->BoxCel(), row.textY, row.textY + 10, 93), 20) << "the failure's text";
        if (row.state == MM_CONNECT_OPEN_FAILED) {
            EXPECT_EQ(CountInRows(m->BoxCel(), 84, 94, 93), 0);
        }
        if (row.state == MM_CONNECT_OPEN_FAILED) {
            EXPECT_EQ(gCommMgr->GetError(), COMM_INIT_FAILED);
        }
        EXPECT_EQ(gCommMgr->Device(), commDevice);
        // Esc only asks a wait to end: the box stays.
        PressKey(b, SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(m->Page(), MM_PAGE_CONNECT);
        ClickControl(b, m->CancelButton());
        b.Step();
        EXPECT_EQ(m->ConnectState(), MM_CONNECT_NONE);
        EXPECT_EQ(m->BoxCel(), 0);
        EXPECT_EQ(m->CancelButton(), 0);
        EXPECT_EQ(m->Page(), row.pageAfter);
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
    }
}

// ---------------------------------------------------------------------------
// The side each node plays

// A link device that connects at once to the nodes it is told.
class StubLink : public TComm {
public:
    StubLink(int32 node, std::vector<int> remotes) : remotes_(std::move(remotes)) { node_ = node; }
    int GetRemoteNodes(int* out) override {
        if (out)
            for (size_t i = 0; i < remotes_.size(); ++i) out[i] = remotes_[i];
        return int(remotes_.size());
    }
    uint8 Init(int) override { return COMM_OK; }
    uint8 Connect() override { return COMM_OK; }
    uint8 Disconnect() override { return COMM_OK; }
    uint8 Send(CommPacket*, bool) override { return COMM_OK; }
    uint8 Receive(CommPacket*) override { return COMM_OK; }
    int PacketAvailable() override { return 0; }
    uint8 DiscardPacket() override { return COMM_OK; }

private:
    std::vector<int> remotes_;
};

// The connect checks the peer's answer and names the sides (the smaller node
// side 2, the other side the remote node's); the battle then draws which
// node plays which side from the seed the two machines share, node 0 taking
// the side the draw does not give, so either node may play either side; the
// other side stays the remote player's (the node's own number marks it).
TEST(ConnectBox, TheBattleDrawsWhichNodePlaysWhichSideAndTheOtherIsTheRemotePlayers) {
    BattleFixture b(AtTheMenu());
    World::SetTurnExchangeForTest([](bool) { return true; });
    // Two seeds whose first draws of two differ.
    std::vector<uint32> seeds;
    int32 firstDraws[2] = {-1, -1};
    for (uint32 seed = 1; seeds.size() < 2; ++seed) {
        TRandom r;
        r.SetSeed(seed);
        const int32 d = r.Next(2);
        if (firstDraws[d] >= 0) continue;
        firstDraws[d] = int32(seed);
        seeds.push_back(seed);
    }
    struct Row {
        int32 self;
        std::vector<int> remotes;
        uint8 state;
        int32 local, controller2, controller4;  // after the connect
    };
    const Row rows[] = {
        {0, {1}, MM_CONNECT_DONE, 2, SIDE_LOCAL, 1},
        {1, {0}, MM_CONNECT_DONE, 4, 0, SIDE_LOCAL},
        {3, {7, 9}, MM_CONNECT_DONE, 2, SIDE_LOCAL, 7},
        {1, {}, MM_CONNECT_FAILED, 2, SIDE_LOCAL, SIDE_COMPUTER},            // no remote node
        {1, {1}, MM_CONNECT_FAILED, 2, SIDE_LOCAL, SIDE_COMPUTER},           // the same node
        {0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, MM_CONNECT_FAILED, 2, SIDE_LOCAL, SIDE_COMPUTER},  // more than it keeps
    };
    std::set<int32> sidesOfNode0;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "node " << row.self << ", " << row.remotes.size() << " remote");
        AppState* s = CurrentAppState();
        s->localSideFlag = 2;
        s->sideControllers[2] = SIDE_LOCAL;
        s->sideControllers[4] = SIDE_COMPUTER;
        commDevice = new (NewSystem) StubLink(row.self, row.remotes);
        gCommMgr->Open(commDevice, 0);
        ASSERT_NE(Menu(), nullptr);
        EXPECT_EQ(Menu()->Connect(MM_LINK_NETWORK), row.state);
        EXPECT_EQ(s->localSideFlag, row.local);
        EXPECT_EQ(s->sideControllers[2], row.controller2);
        EXPECT_EQ(s->sideControllers[4], row.controller4);
        if (row.state != MM_CONNECT_DONE) continue;
        for (const uint32 seed : seeds) {
            SCOPED_TRACE(testing::Message() << "seed " << seed);
            ASeedRandom(seed);
            b.Enter(kOpenField, GM_LINK);
            ASSERT_NE(CurrentWorld(), nullptr);
            TRandom r;
            r.SetSeed(uint32(gGlobals.syncStartSeed));
            const int32 drawn = r.Next(2) == 1 ? 2 : 4;
            const int32 side = row.self == 0 ? 6 - drawn : drawn, other = 6 - side;
            s = CurrentAppState();
            EXPECT_EQ(gGlobals.syncStartSeed, int32(seed)) << "the battle's first draw gives the sides";
            EXPECT_EQ(CurrentWorld()->PlayerSide(), side);
            EXPECT_EQ(s->localSideFlag, side);
            EXPECT_EQ(s->sideControllers[side], SIDE_LOCAL);
            EXPECT_EQ(s->sideControllers[other], row.self);
            if (row.self == 0) sidesOfNode0.insert(side);
            gGlobals.linkDown = 1;  // no goodbye to the stub
            b.Leave();
            gGlobals.linkDown = 0;
            gGlobals.gameMode = GM_LINK;
        }
    }
    EXPECT_EQ(sidesOfNode0, (std::set<int32>{2, 4})) << "node 0 plays either side";
    World::SetTurnExchangeForTest(nullptr);
}

// ---------------------------------------------------------------------------
// Waits over a fake serial line and a scripted modem

// The fake line's idle hook pushes the player's input while the link layer
// waits (the program takes it through CommIdleCallback).
class Waiting : public testing::Test {
protected:
    Waiting() : b(AtTheMenu(data.path())) {}
    // Whether the connect box waits for the link (the main loop pumps an
    // earlier attempt's device on the two-player pages as well).
    static bool Waits() { return Menu()->Page() == MM_PAGE_CONNECT && Menu()->ConnectState() == MM_CONNECT_OPENED; }
    // The cancel button's middle (it stands at 137, 297).
    static void QueueCancel() { QueueClick(157, 305); }

    LinkedDataDir data;
    FakeSerialLine line;
    BattleFixture b;
};

TEST_F(Waiting, TheCancelButtonInsideTheHandshakeEndsItAndClosesTheBoxAfterItsNotice) {
    OpenPage(b, MM_PAGE_DIRECT);
    ClickControl(b, Menu()->Button(MM_PAGE_DIRECT, 1));  // port 2: the line's end 1
    int cycledWith = 0, polls = 0;
    line.onIdle = [&](int) {
        // A few passes of the handshake, the box on screen meanwhile.
        if (Waits() && ++polls == 3) {
            cycledWith = Menu()->CancelShown() && Menu()->BoxCel() ? 1 : 0;
            QueueCancel();
        }
    };
    ClickControl(b, Menu()->Button(MM_PAGE_DIRECT, 3));
    line.onIdle = nullptr;
    MainMenu* m = Menu();
    EXPECT_EQ(cycledWith, 1);
    EXPECT_TRUE(m->Cancelled());
    EXPECT_EQ(commDevice->GetError(), COMM_CONNECTION_FAILED);
    EXPECT_EQ(line.UartPorts(), std::vector<int>({1}));
    EXPECT_FALSE(line.Written(1).empty()) << "CONNECT packets went out";
    // Closed at a cycle after the notice, back on the direct page, no
    // failure text.
    for (int i = 0; i < 3 && m->Page() == MM_PAGE_CONNECT; ++i) b.Step();
    EXPECT_EQ(m->Page(), MM_PAGE_DIRECT);
    EXPECT_EQ(m->BoxCel(), 0);
    EXPECT_EQ(m->ConnectState(), MM_CONNECT_NONE);
    EXPECT_TRUE(Listening(m->Button(MM_PAGE_DIRECT, 3)));

    // A second attempt replaces the first device; Esc inside the wait ends
    // it and leaves the box with its failure text.
    int idles = 0;
    line.onIdle = [&](int) {
        if (Waits() && ++idles == 2) QueueKeyPress(SDL_SCANCODE_ESCAPE);
    };
    ClickControl(b, Menu()->Button(MM_PAGE_DIRECT, 3));
    line.onIdle = nullptr;
    EXPECT_EQ(m->Page(), MM_PAGE_CONNECT);
    EXPECT_EQ(m->ConnectState(), MM_CONNECT_FAILED);
    EXPECT_FALSE(m->Cancelled());
    EXPECT_GT(CountInRows(m->BoxCel(), 84, 94, 93), 20) << "the connection failed";
    EXPECT_EQ(line.Alive(), 2) << "the first device's port is gone: one UART and one port";
    EXPECT_EQ(TSerial::Current(), commDevice);
    ClickControl(b, m->CancelButton());
    b.Step();
    EXPECT_EQ(m->Page(), MM_PAGE_DIRECT);
}

TEST_F(Waiting, TheModemGetsItsLinesAndDialsTheNumberAndCancelDuringTheDialClosesTheBox) {
    OpenPage(b, MM_PAGE_MODEM);
    ClickControl(b, Menu()->Button(MM_PAGE_MODEM, 4));  // pulse dialling
    ClickControl(b, Menu()->Button(MM_PAGE_MODEM, 5));
    for (SDL_Scancode k : {SDL_SCANCODE_5, SDL_SCANCODE_5, SDL_SCANCODE_7}) PressKey(b, k);
    PressKey(b, SDL_SCANCODE_RETURN);
    line.Script({{"OK"}, {"OK"}, {"RINGING"}});
    int reads = 0;
    line.onIdle = [&](int) {
        if (Waits() && ++reads == 6) QueueCancel();  // the dial's third line
    };
    ClickControl(b, Menu()->Button(MM_PAGE_MODEM, 6));
    line.onIdle = nullptr;
    const std::vector<std::string> calls = line.ModemCalls();
    auto has = [&](const std::string& c) { return std::find(calls.begin(), calls.end(), c) != calls.end(); };
    EXPECT_TRUE(has("command Z"));
    EXPECT_TRUE(has("command M1 X4 &K1 &D2 &C1"));
    EXPECT_TRUE(has("method 9"));
    EXPECT_TRUE(has("dial 557"));
    EXPECT_TRUE(has("hangup")) << "the cancel hangs up";
    b.Step();
    EXPECT_EQ(Menu()->Page(), MM_PAGE_MODEM) << "closed without the failure text";
    EXPECT_EQ(Menu()->BoxCel(), 0);
}

TEST_F(Waiting, EscDuringAWaitForACallEndsItAndTheBoxShowsTheFailure) {
    OpenPage(b, MM_PAGE_MODEM);
    ClickControl(b, Menu()->Button(MM_PAGE_MODEM, 0));  // wait for a call
    line.Script({{"OK"}, {"OK"}});
    int reads = 0;
    line.onIdle = [&](int) {
        if (Waits() && ++reads == 5) QueueKeyPress(SDL_SCANCODE_ESCAPE);
    };
    ClickControl(b, Menu()->Button(MM_PAGE_MODEM, 6));
    line.onIdle = nullptr;
    MainMenu* m = Menu();
    EXPECT_EQ(m->Page(), MM_PAGE_CONNECT);
    EXPECT_EQ(m->ConnectState(), MM_CONNECT_FAILED);
    EXPECT_GT(CountInRows(m->BoxCel(), 84, 94, 93), 20);
    const std::vector<std::string> calls = line.ModemCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "dial 557"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "answer"), 0);
    ClickControl(b, m->CancelButton());
    b.Step();
    EXPECT_EQ(m->Page(), MM_PAGE_MODEM);
}

// ---------------------------------------------------------------------------
// Two games on this machine through the network button

constexpr const char* kReportVar = "VRH_LINK_MENU_REPORT";

TEST(LinkMenuChild, ConnectsThroughTheNetworkButton) {
    const char* report = std::getenv(kReportVar);
    if (!report) GTEST_SKIP() << "run by its parent";
    BattleFixture b(AtTheMenu());
    OpenPage(b, MM_PAGE_DOUBLE);
    ClickControl(b, Menu()->Button(MM_PAGE_DOUBLE, 0));
    for (int i = 0; i < 5 && VRH_RoomMgr::CurrentRoom() != ROOM_NETCHAR; ++i) b.Step();
    const AppState* s = CurrentAppState();
    std::ostringstream seen;
    seen << "node " << (gCommMgr ? gCommMgr->GetNodeId() : -9) << " side " << int(s->localSideFlag) << " c2 "
         << s->sideControllers[2] << " c4 " << s->sideControllers[4] << " room " << VRH_RoomMgr::CurrentRoom()
         << " mode " << int(gGlobals.gameMode) << "\n";
    // The character exchange talks to the other game from its first pass: a
    // game leaves only once neither waits on the other. Node 0 leaves the
    // exchange once the handshake is made (the other is told); each writes
    // its report then, and ends when the other's report is there.
    auto exchange = [] { return AFindObject<NetChar>(gGlobals.roomMgr.roomGrip); };
    for (int i = 0; i < 2000 && exchange() && !exchange()->InitDone(); ++i) b.Step();
    if (gCommMgr && gCommMgr->GetNodeId() == 0 && exchange()) exchange()->Leave();
    for (int i = 0; i < 2000 && exchange() && !exchange()->LinkEnded(); ++i) b.Step();
    std::ofstream(report, std::ios::binary) << seen.str();
    fs::path other = report;
    other.replace_filename(other.filename().string() == "a.log" ? "b.log" : "a.log");
    for (int i = 0; i < 100000 && !fs::exists(other); ++i) b.Step();
}

TEST(LinkMenu, TwoGamesConnectThroughTheNetworkButtonAndEnterTheCharacterExchange) {
    ScratchDir dir;
    const uint16_t portA = FreeLoopbackUdpPort(), portB = FreeLoopbackUdpPort();
    ASSERT_NE(portA, 0);
    ASSERT_NE(portB, 0);
    ASSERT_NE(portA, portB);
    auto run = [&](uint16_t own, uint16_t peer, const char* name) {
        return LoopbackGame("LinkMenuChild.ConnectsThroughTheNetworkButton", kReportVar, (dir.path() / name).string(),
                            own, peer);
    };
    const auto results = RunProgramsTogether({run(portA, portB, "a.log"), run(portB, portA, "b.log")});
    for (const ProgramResult& r : results)
        EXPECT_EQ(r.exitCode, 0) << "signal " << r.signal << "\n" << r.out.substr(0, 4000) << r.err.substr(0, 4000);
    struct Seen {
        int node = -1, side = 0, c2 = 0, c4 = 0, room = 0, mode = 0;
    };
    auto parse = [](const std::string& text) {
        Seen s;
        std::string w;
        std::istringstream in(text);
        in >> w >> s.node >> w >> s.side >> w >> s.c2 >> w >> s.c4 >> w >> s.room >> w >> s.mode;
        return s;
    };
    const Seen a = parse(ReadWholeFile(dir.path() / "a.log").value_or("")),
               c = parse(ReadWholeFile(dir.path() / "b.log").value_or(""));
    for (const Seen* s : {&a, &c}) {
        const Seen& other = s == &a ? c : a;
        SCOPED_TRACE(testing::Message() << "node " << s->node);
        EXPECT_EQ(s->room, ROOM_NETCHAR);
        EXPECT_EQ(s->mode, GM_LINK);
        EXPECT_EQ(s->side, s->node == 0 ? 2 : 4) << "the smaller node plays side 2";
        const int32 remoteSide = s->side == 2 ? s->c4 : s->c2, ownSide = s->side == 2 ? s->c2 : s->c4;
        EXPECT_EQ(ownSide, SIDE_LOCAL);
        EXPECT_EQ(remoteSide, other.node) << "the other side is the remote node's";
    }
    EXPECT_NE(a.node, c.node);
    EXPECT_NE(a.side, c.side);
}

}  // namespace
