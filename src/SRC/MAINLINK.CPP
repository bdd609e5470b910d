// The main menu's link set-up pages (modem, direct cable, modem set-up) and
// modemdef.dat; see MAINMENU.HPP.
#include <cstdio>
#include <cstring>

#include "APIRES.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MAINMENU.HPP"
#include "RESOURCE.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRH_DG.HPP"
#include "file_linux.hpp"
#include "os_linux.hpp"

namespace {

constexpr int32 kFont = 9050;
constexpr int32 kPriority = 200;

// The modem page.
constexpr int32 kModemColumnX = 149;
constexpr int32 kModemFirstY = 162;
constexpr int32 kModemPitch = 17;
constexpr int32 kCaptionX = 50;
constexpr int32 kCaptionWidth = 95;
constexpr int32 kCaptionFirstY = 166;
constexpr int32 kLinkHeadingY = 115;
enum { kMode, kBaud, kCom, kIrq, kDial, kPhone, kModemOk, kSetup, kModemCancel };
// The direct page.
constexpr int32 kDirectX = 155;
constexpr int32 kDirectY[MM_DIRECT_BUTTONS] = {188, 205, 222, 251, 268};
constexpr int32 kDirectCaptionX = 110;
constexpr int32 kDirectCaptionWidth = 37;
constexpr int32 kDirectCaptionY[3] = {192, 209, 226};
enum { kDirectBaud, kDirectCom, kDirectIrq, kDirectOk, kDirectCancel };
// The modem set-up page.
enum { kClear, kInit, kSetupOk, kDefault, kSetupCancel };
struct Place {
    int32 x, y;
};
constexpr Place kSetupPlaces[MM_SETUP_BUTTONS] = {{73, 196}, {73, 241}, {82, 343}, {133, 343}, {196, 343}};
constexpr Place kSetupBoxPlaces[MM_SETUP_BOXES] = {{74, 219}, {74, 264}};
constexpr int32 kBoxWidth = 174, kBoxHeight = 12, kBoxBuffer = MM_LINE_MAX + 1;
constexpr int32 kBoxNotify = CTRL_CANCEL | CTRL_CLICK;  // 18

// The labels of table 7040.
constexpr int32 kModeLabel = 10;  // + modemMode
constexpr int32 kDialLabel = 50;  // + modemDial
constexpr int32 kDigitLabel = 200;  // + the port or interrupt
constexpr int32 kBauds[] = {2400, 4800, 9600, 19200, 38400};
constexpr int32 kIrqs[] = {2, 3, 4, 5, 7, 9};

template <size_t N>
int IndexOf(const int32 (&list)[N], int32 v) {
    for (size_t i = 0; i < N; ++i)
        if (list[i] == v) return int(i);
    return -1;
}

// One line of the file into out (at most MM_LINE_MAX characters): the line
// feed that ends it, and a carriage return before it, are not kept; what a
// longer line holds past the limit is read and dropped. False at the end of
// the file, before any character.
bool ReadLine(FILE* f, char out[MM_LINE_BYTES]) {
    int n = 0, c = 0;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (n < MM_LINE_MAX) out[n++] = char(c);
    }
    out[n] = 0;
    // (A carriage return dropped by the limit leaves nothing to take away.)
    while (n > 0 && (out[n - 1] == '\r' || out[n - 1] == '\n')) out[--n] = 0;
    return any;
}

void CopyLine(char* out, const char* text) { std::snprintf(out, MM_LINE_BYTES, "%.*s", MM_LINE_MAX, text ? text : ""); }

}  // namespace

// ---------------------------------------------------------------------------
// modemdef.dat

void DefaultModemDef(ModemDef* def) {
    std::memset(def, 0, sizeof *def);
    CopyLine(def->reset, MM_DEFAULT_RESET);
    CopyLine(def->init, MM_DEFAULT_INIT);
}

bool ReadModemDef(const char* name, ModemDef* def) {
    DefaultModemDef(def);
    FILE* f = OsFileOpen(name, "rb");
    if (!f) return false;
    char line[MM_LINE_BYTES];
    if (ReadLine(f, line)) {
        CopyLine(def->reset, line);
        if (ReadLine(f, line)) CopyLine(def->init, line);
    }
    std::fclose(f);
    return true;
}

bool WriteModemDef(const char* name, const ModemDef& def) {
    FILE* f = OsFileBeginReplace(name, "wb");
    if (!f) return false;
    std::fprintf(f, "%.*s\n%.*s\n", MM_LINE_MAX, def.reset, MM_LINE_MAX, def.init);
    return OsFileEndReplace(f, true);
}

void MainMenu::LoadModemDef() {
    ModemDef def;
    ::DefaultModemDef(&def);
    if (gGlobals.diskFiles && !ReadModemDef(MM_MODEMDEF, &def)) {
        // No file yet: it is made with the defaults.
        if (!WriteModemDef(MM_MODEMDEF, def)) OsLog("MainMenu: Error, couldn't open modemdef.dat");
    }
    SetText(resetText_, def.reset);
    SetText(initText_, def.init);
    ReloadBoxes();
}

void MainMenu::SaveModemDef() {
    if (!gGlobals.diskFiles) return;
    ModemDef def;
    CopyLine(def.reset, ResetText());
    CopyLine(def.init, InitText());
    if (!WriteModemDef(MM_MODEMDEF, def)) OsLog("MainMenu: Error, couldn't open modemdef.dat");
}

void MainMenu::DefaultModemDef() {
    SetText(resetText_, MM_DEFAULT_RESET);
    SetText(initText_, MM_DEFAULT_INIT);
    ReloadBoxes();
}

// ---------------------------------------------------------------------------
// Text grips and boxes

grip MainMenu::MakeText(const char* text) {
    const grip g = AAlloc(MM_LINE_BYTES);
    std::memset(ADeref(g), 0, MM_LINE_BYTES);
    SetText(g, text);
    return g;
}

void MainMenu::SetText(grip g, const char* text) {
    if (!g) return;
    char* to = static_cast<char*>(ADeref(g));
    std::memset(to, 0, MM_LINE_BYTES);
    std::snprintf(to, MM_LINE_BYTES, "%s", text ? text : "");
}

namespace {
const char* TextOf(grip g) { return g ? static_cast<const char*>(ADeref(g)) : ""; }
}  // namespace

const char* MainMenu::PhoneText() const { return TextOf(phoneText_); }
const char* MainMenu::ResetText() const { return TextOf(resetText_); }
const char* MainMenu::InitText() const { return TextOf(initText_); }

grip MainMenu::MakeBox(uint8 page, int32 x, int32 y, grip text) {
    static constexpr uint8 kColours[9] = {254, 93, 90, 93, 90, 93, 90, 155, 142};
    VRH_Box* box = new VRH_Box;
    box->SetColors(kColours);
    box->SetFont(kFont);
    box->SetFillColor(-1);
    box->SetNotify(kBoxNotify);
    box->Create(x, y, kBoxWidth, kBoxHeight, kPriority, text, kBoxBuffer, OwnGrip(), pageCelNumber_[page], 0, 0);
    return box->OwnGrip();
}

void MainMenu::ReloadBoxes() {
    for (int i = 0; i < MM_SETUP_BOXES; ++i)
        if (VRH_Box* b = setupBoxes_[i] ? AFindObject<VRH_Box>(setupBoxes_[i]) : nullptr)
            b->Attach(i == 0 ? resetText_ : initText_);
}

bool MainMenu::BoxHasFocus(grip box) const {
    const VRH_Box* b = box ? AFindObject<VRH_Box>(box) : nullptr;
    return b && b->HasFocus();
}

// ---------------------------------------------------------------------------
// Building the pages

void MainMenu::Relabel(grip button, int32 table, int32 entry) {
    VRH_Button* b = button ? AFindObject<VRH_Button>(button) : nullptr;
    if (!b) return;
    const char* label = texts_.GetSquib(table, uint32(entry), false);
    b->SetLabel(1, label);
    b->SetLabel(2, label);
    b->Draw();
}

int32 MainMenu::InitModemButton(int i) {
    switch (i) {
        case kMode: modemMode_ = MM_MODE_DIAL; return kModeLabel + 1;
        case kBaud: modem_.commBaud = 9600; return 23;
        case kCom: modem_.commCom = 1; return kDigitLabel + 1;
        case kIrq: modem_.commIrq = 4; return kDigitLabel + 4;
        case kDial: modemDial_ = 1; return kDialLabel + 1;
        case kPhone: return 70;
        case kModemOk: return 80;
        case kSetup: return 90;
        case kModemCancel: return MM_TEXT_LINK_CANCEL;
    }
    APanic("MainMenu: bad init on modem buttons");
}

int32 MainMenu::InitDirectButton(int i) {
    switch (i) {
        case kDirectBaud: direct_.commBaud = 9600; return 23;
        case kDirectCom: direct_.commCom = 1; return kDigitLabel + 1;
        case kDirectIrq: direct_.commIrq = 4; return kDigitLabel + 4;
        case kDirectOk: return 80;
        case kDirectCancel: return MM_TEXT_LINK_CANCEL;
    }
    APanic("MainMenu: bad init on direct buttons");
}

void MainMenu::BuildModemMenu() {
    const int32 cel = MakePageCel(MM_PAGE_MODEM, MM_LINK_BACKGROUND);
    uint8* data = PageData(cel);
    DrawCel(data, 147, 159, RES_ANIM, MM_FRAME, 3, true, 0, false);
    DrawCel(data, 71, 271, RES_ANIM, MM_FRAME, 7, true, 0, false);
    DrawCel(data, 71, 293, RES_ANIM, MM_FRAME, 8, true, 0, false);
    DrawCel(data, 147, 316, RES_ANIM, MM_FRAME, 4, true, 0, false);

    UseFont(MM_HEADING_FONT);
    SetFontColors(254, 45, 46, 47, 49, 50, 0);
    ASetString(0, kLinkHeadingY, texts_.GetSquib(MM_TEXT_LINK, 4, false), data, SCREEN_WIDTH, 0, 1, 0, -1);
    UseFont(kFont);
    SetFontColors(254, 93, 90, 93, 90, 93, 90);
    for (int row = 0; row < 5; ++row)
        ASetString(kCaptionX, kCaptionFirstY + kModemPitch * row,
                   texts_.GetSquib(MM_TEXT_LINK, uint32(10 * (row + 1)), false), PageData(cel), kCaptionWidth, 0, 2,
                   0, -1);

    // The command lines come from the file (made when there is none).
    if (!resetText_) resetText_ = MakeText(MM_DEFAULT_RESET);
    if (!initText_) initText_ = MakeText(MM_DEFAULT_INIT);
    LoadModemDef();

    static constexpr Place kPlaces[MM_MODEM_BUTTONS] = {
        {kModemColumnX, kModemFirstY},     {kModemColumnX, kModemFirstY + 17}, {kModemColumnX, kModemFirstY + 34},
        {kModemColumnX, kModemFirstY + 51}, {kModemColumnX, kModemFirstY + 68}, {73, 274},
        {149, 319},                        {149, 336},                         {149, 353},
    };
    for (int i = 0; i < MM_MODEM_BUTTONS; ++i)
        modemButtons_[i] = MakeButtonAt(MM_PAGE_MODEM, kPlaces[i].x, kPlaces[i].y, MM_LINK_BUTTON, MM_TEXT_LINK,
                                        InitModemButton(i));

    if (!phoneText_) phoneText_ = MakeText("");
    phoneBox_ = MakeBox(MM_PAGE_MODEM, 74, 297, phoneText_);
    DrawTitle(cel);
    built_[MM_PAGE_MODEM] = 1;
}

void MainMenu::BuildDirectMenu() {
    const int32 cel = MakePageCel(MM_PAGE_DIRECT, MM_BACKGROUND);
    uint8* data = PageData(cel);
    DrawCel(data, 153, 185, RES_ANIM, MM_FRAME, 4, true, 0, false);
    DrawCel(data, 153, 248, RES_ANIM, MM_FRAME, 5, true, 0, false);
    DrawHeadings(cel, MM_TEXT_LINK, 5);
    SetFontColors(254, 93, 90, 93, 90, 93, 90);
    for (int row = 0; row < 3; ++row)
        ASetString(kDirectCaptionX, kDirectCaptionY[row], texts_.GetSquib(MM_TEXT_LINK, uint32(10 * (row + 2)), false),
                   PageData(cel), kDirectCaptionWidth, 0, 2, 0, -1);
    for (int i = 0; i < MM_DIRECT_BUTTONS; ++i)
        directButtons_[i] =
            MakeButtonAt(MM_PAGE_DIRECT, kDirectX, kDirectY[i], MM_LINK_BUTTON, MM_TEXT_LINK, InitDirectButton(i));
    DrawTitle(cel);
    built_[MM_PAGE_DIRECT] = 1;
}

void MainMenu::BuildModemSetupMenu() {
    const int32 cel = MakePageCel(MM_PAGE_MODEM_SETUP, MM_LINK_BACKGROUND);
    uint8* data = PageData(cel);
    static constexpr struct {
        int32 cel, x, y;
    } kFrames[] = {{7, 71, 193}, {8, 71, 215}, {7, 71, 238}, {8, 71, 260}, {7, 80, 340}, {6, 131, 340}, {7, 194, 340}};
    for (const auto& f : kFrames) DrawCel(data, f.x, f.y, RES_ANIM, MM_FRAME, f.cel, true, 0, false);
    UseFont(MM_HEADING_FONT);
    SetFontColors(254, 45, 46, 47, 49, 50, 0);
    ASetString(0, kLinkHeadingY, texts_.GetSquib(MM_TEXT_MODEM_SETUP, 10, false), data, SCREEN_WIDTH, 0, 1, 0, -1);
    UseFont(kFont);
    for (int i = 0; i < MM_SETUP_BUTTONS; ++i)
        setupButtons_[i] = MakeButtonAt(MM_PAGE_MODEM_SETUP, kSetupPlaces[i].x, kSetupPlaces[i].y,
                                        i == kDefault ? MM_DEFAULT_BUTTON : MM_LINK_BUTTON, MM_TEXT_MODEM_SETUP, i + 1);
    if (!resetText_) resetText_ = MakeText(MM_DEFAULT_RESET);
    if (!initText_) initText_ = MakeText(MM_DEFAULT_INIT);
    for (int i = 0; i < MM_SETUP_BOXES; ++i)
        setupBoxes_[i] =
            MakeBox(MM_PAGE_MODEM_SETUP, kSetupBoxPlaces[i].x, kSetupBoxPlaces[i].y, i == 0 ? resetText_ : initText_);
    LoadModemDef();
    DrawTitle(cel);
    built_[MM_PAGE_MODEM_SETUP] = 1;
}

// ---------------------------------------------------------------------------
// The settings

LinkSettings& MainMenu::SettingsOf(uint8 kind, const char* what) {
    if (kind == MM_PAGE_MODEM) return modem_;
    if (kind == MM_PAGE_DIRECT) return direct_;
    APanicF("MainMenu: Bad %s set", what);
}

grip MainMenu::SettingButton(uint8 kind, int setting) const {
    // setting 0 baud, 1 com, 2 irq
    return kind == MM_PAGE_MODEM ? modemButtons_[kBaud + setting] : directButtons_[kDirectBaud + setting];
}

void MainMenu::CycleBaud(uint8 kind, int32 value) {
    LinkSettings& s = SettingsOf(kind, "commBaud");
    const int at = IndexOf(kBauds, value == 0 ? s.commBaud : value);
    if (at < 0) APanic("MainMenu: Bad commBaud set");
    const int next = value == 0 ? (at + 1) % int(std::size(kBauds)) : at;
    s.commBaud = kBauds[next];
    Relabel(SettingButton(kind, 0), MM_TEXT_LINK, 21 + next);
}

void MainMenu::CycleCom(uint8 kind, int32 value) {
    LinkSettings& s = SettingsOf(kind, "commCom");
    if (value == 0) {
        s.commCom = s.commCom > 3 || s.commCom < 1 ? 1 : s.commCom + 1;
    } else {
        if (value < 1 || value > 4) APanic("MainMenu: Bad commCom set");
        s.commCom = value;
    }
    Relabel(SettingButton(kind, 1), MM_TEXT_LINK, kDigitLabel + s.commCom);
    // Ports 1 and 3 use interrupt 4, ports 2 and 4 interrupt 3.
    CycleIrq(kind, s.commCom % 2 == 1 ? 4 : 3);
}

void MainMenu::CycleIrq(uint8 kind, int32 value) {
    LinkSettings& s = SettingsOf(kind, "commIrq");
    const int at = IndexOf(kIrqs, value == 0 ? s.commIrq : value);
    if (at < 0) APanic("MainMenu: Bad commIrq set");
    const int next = value == 0 ? (at + 1) % int(std::size(kIrqs)) : at;
    s.commIrq = kIrqs[next];
    Relabel(SettingButton(kind, 2), MM_TEXT_LINK, kDigitLabel + s.commIrq);
}

void MainMenu::ToggleModemMode(uint8 value) {
    if (value == 0) {
        if (modemMode_ != MM_MODE_DIAL && modemMode_ != MM_MODE_ANSWER) APanic("MainMenu: Bad modemMode set");
        modemMode_ = modemMode_ == MM_MODE_DIAL ? MM_MODE_ANSWER : MM_MODE_DIAL;
    } else {
        if (value != MM_MODE_DIAL && value != MM_MODE_ANSWER) APanic("MainMenu: Bad modemMode set");
        modemMode_ = value;
    }
    Relabel(modemButtons_[kMode], MM_TEXT_LINK, kModeLabel + modemMode_);
}

void MainMenu::ToggleDial(uint8 value) {
    if (value == 0) {
        if (modemDial_ != 1 && modemDial_ != 2) APanic("MainMenu: Bad modemDial set");
        modemDial_ = modemDial_ == 1 ? 2 : 1;
    } else {
        if (value != 1 && value != 2) APanic("MainMenu: Bad modemDial set");
        modemDial_ = value;
    }
    Relabel(modemButtons_[kDial], MM_TEXT_LINK, kDialLabel + modemDial_);
}

// ---------------------------------------------------------------------------
// The set-up pages' buttons

bool MainMenu::ClickedLink(int i) {
    auto focus = [](grip box) {
        if (VRH_Box* b = box ? AFindObject<VRH_Box>(box) : nullptr) b->Activate(true);
    };
    switch (page_) {
        case MM_PAGE_MODEM:
            switch (i) {
                case kMode: ToggleModemMode(0); return true;
                case kBaud: CycleBaud(MM_PAGE_MODEM, 0); return true;
                case kCom: CycleCom(MM_PAGE_MODEM, 0); return true;
                case kIrq: CycleIrq(MM_PAGE_MODEM, 0); return true;
                case kDial: ToggleDial(0); return true;
                case kPhone: focus(phoneBox_); return true;
                case kModemOk: SetMenu(MM_PAGE_CONNECT); return true;
                case kSetup: SetMenu(MM_PAGE_MODEM_SETUP); return true;
                case kModemCancel: SetMenu(MM_PAGE_DOUBLE); return true;
            }
            return false;
        case MM_PAGE_DIRECT:
            switch (i) {
                case kDirectBaud: CycleBaud(MM_PAGE_DIRECT, 0); return true;
                case kDirectCom: CycleCom(MM_PAGE_DIRECT, 0); return true;
                case kDirectIrq: CycleIrq(MM_PAGE_DIRECT, 0); return true;
                case kDirectOk: SetMenu(MM_PAGE_CONNECT); return true;
                case kDirectCancel: SetMenu(MM_PAGE_DOUBLE); return true;
            }
            return false;
        case MM_PAGE_MODEM_SETUP:
            switch (i) {
                case kClear: focus(setupBoxes_[0]); return true;
                case kInit: focus(setupBoxes_[1]); return true;
                case kSetupOk:
                    SaveModemDef();
                    SetMenu(MM_PAGE_MODEM);
                    return true;
                case kDefault: DefaultModemDef(); return true;
                case kSetupCancel: SetMenu(MM_PAGE_MODEM); return true;
            }
            return false;
    }
    return false;
}
