// The save and load screen; see SAVEMENU.HPP.
#include "SAVEMENU.HPP"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "APIGRAPH.HPP"
#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MOUSEINT.HPP"
#include "RESOURCE.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VGABUF.HPP"
#include "VRHPOPUP.HPP"
#include "VRH_DG.HPP"
#include "os_linux.hpp"

VRH_SAVABLE_CLASS(SaveMenu);

namespace {

constexpr uint8 kScanEsc = 1;
constexpr int32 kFont = 9050;
constexpr int32 kTitleFont = 9052;
constexpr int32 kButtonTexts = 1910;
constexpr int32 kTitleSave = 1;
constexpr int32 kTitleRestore = 2;
constexpr int32 kFirstSlotText = 11;
constexpr int32 kCancelText = 21;
constexpr int32 kMenuTexts = 7010;
constexpr int32 kSlotFrameCel = 9;
constexpr int32 kFieldCel = 8;
constexpr int32 kCancelFrameCel = 7;
constexpr int32 kSlotButtonX = 42;
constexpr int32 kCancelX = 42;
constexpr int32 kCancelY = 331;
constexpr int32 kCancelFrameX = 40;
constexpr int32 kCancelFrameY = 328;
constexpr int32 kTextX = 80;
constexpr int32 kTextDy = 4;
constexpr int32 kBoxWidth = 233;
constexpr int32 kBoxHeight = 14;
constexpr int32 kTitleY = 330;
constexpr int32 kStoryY = 372;
constexpr int32 kBoxNotify = CTRL_CLICK | CTRL_CANCEL;  // 18
constexpr uint8 kTextColours[9] = {254, 64, 74, 64, 74, 64, 74, 155, 142};

uint8* CelData(int32 number) { return AGetResData(ALoad(RES_CEL, number, false)); }

void SetFont(int32 font) {
    if (gFontMgr) gFontMgr->SetFont(font);
}

// The highest drawing priority on the screen (0 for nothing drawn).
int32 HighestShownPriority() {
    if (!gGraphicsMgr) return 0;
    ScrimList& list = gGraphicsMgr->DisplayList();
    int32 top = 0;
    for (ListNode* n = list.FirstNode(); n; n = list.NodeAfter(n))
        if (const Scrimage* s = AFindObject<Scrimage>(grip(n->value))) top = std::max(top, s->priority);
    return top;
}

template <class T>
void DeleteObject(grip& g) {
    if (T* o = g ? AFindObject<T>(g) : nullptr) delete o;
    g = 0;
}

}  // namespace

int SaveSlotOfName(const char* name) {
    if (!name) return -1;
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/') base = p + 1;
    const char* dot = std::strchr(base, '.');
    if (!dot || std::strchr(dot + 1, '.')) return -1;
    const size_t digits = size_t(dot - base);
    if (digits < 1 || digits > 2 || base[0] == '0') return -1;
    int n = 0;
    for (size_t i = 0; i < digits; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(base[i]))) return -1;
        n = n * 10 + (base[i] - '0');
    }
    return n >= 1 && n <= SAVE_MENU_SLOTS ? n - 1 : -1;
}

// ---------------------------------------------------------------------------
// SaveMenu

SaveMenu::SaveMenu()
    : panel_(), panelRect_(0, 0, 0, 0), savedLimits_(0, 0, 0, 0), texts_(), cancelButton_(0), panelCel_(0),
      panelCelNumber_(0), panelPicture_(0), parent_(0), mode_(SAVE_MENU_SAVE), opened_(0), savedCursorType_(0),
      savedCursorNumber_(0), savedCursorCel_(0), slots_(SAVE_MENU_SLOTS), unreadable_(0), stamp1_(0), stamp2_(0) {
    SetName("SaveMenu");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
    std::memset(slotButtons_, 0, sizeof slotButtons_);
    std::memset(descriptions_, 0, sizeof descriptions_);
    std::memset(boxes_, 0, sizeof boxes_);
    std::memset(hasBox_, 0, sizeof hasBox_);
    std::memset(hasFile_, 0, sizeof hasFile_);
    std::memset(fileName_, 0, sizeof fileName_);
    std::memset(description_, 0, sizeof description_);
}

SaveMenu::~SaveMenu() {
    // A box's notice still queued for this screen would find it gone.
    AFlushNotices(OwnGrip());
    for (int i = 0; i < SAVE_MENU_SLOTS; ++i) {
        DeleteObject<VRH_Button>(slotButtons_[i]);
        DeleteObject<VRH_Box>(boxes_[i]);
        if (descriptions_[i]) AFree(descriptions_[i]);
        descriptions_[i] = 0;
    }
    DeleteObject<VRH_Button>(cancelButton_);
    if (opened_) {
        Cut(panel_.OwnGrip(), CTX_SCRIM);
        if (panelCel_ && gResMgr)
            if (Resource* r = AFindObject<Resource>(panelCel_))
                if (r->IsDynamic()) AReleaseRes(panelCel_, true);
        GiveCursorBack(savedCursorType_, savedCursorNumber_, savedCursorCel_, savedLimits_);
    }
    panelCel_ = 0;
    opened_ = 0;
}

bool SaveMenu::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Room::RestoreCheck(audit)) return false;
    if (!audit.Member(panel_, typeid(VRH_Guy)) || !panel_.RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    if (!KeptCursorCheck(savedCursorType_, savedCursorNumber_, savedCursorCel_))
        return audit.Fail("SaveMenu g%d: kept cursor %d of %d, cel %d", OwnGrip(), int(savedCursorNumber_),
                          int(savedCursorType_), int(savedCursorCel_));
    if (mode_ > SAVE_MENU_RESTORE || opened_ > 1 || slots_ != SAVE_MENU_SLOTS || unreadable_ < 0)
        return audit.Fail("SaveMenu g%d: mode %d, %d slots", OwnGrip(), int(mode_), int(slots_));
    for (int i = 0; i < SAVE_MENU_SLOTS; ++i)
        if (hasBox_[i] > 1 || hasFile_[i] > 1) return audit.Fail("SaveMenu g%d: slot %d's flags", OwnGrip(), i);
    if (!std::memchr(fileName_, 0, sizeof fileName_) || !std::memchr(description_, 0, sizeof description_))
        return audit.Fail("SaveMenu g%d: a text is not terminated", OwnGrip());
    for (int i = 0; i < SAVE_MENU_SLOTS; ++i)
        if (descriptions_[i] && !audit.ClaimData(descriptions_[i], SAVE_MENU_GRIP_BYTES, this)) return false;
    return true;
}

void SaveMenu::ListHostWords(HostWords& words) const {
    VRH_Room::ListHostWords(words);
    panelRect_.ListLink(words);
    savedLimits_.ListLink(words);
}

void SaveMenu::MakeBox(int slot, const char* text) {
    const grip g = AAlloc(SAVE_MENU_GRIP_BYTES);
    char* to = static_cast<char*>(ADeref(g));
    std::memset(to, 0, SAVE_MENU_GRIP_BYTES);
    std::snprintf(to, SAVE_MENU_TEXT_BYTES, "%s", text ? text : "");
    descriptions_[slot] = g;
    VRH_Box* box = new VRH_Box;
    boxes_[slot] = box->OwnGrip();
    box->SetColors(kTextColours);
    box->SetFont(kFont);
    box->SetNotify(kBoxNotify);
    box->Create(kTextX, RowY(slot) + kTextDy, kBoxWidth, kBoxHeight, ControlPriority(), g,
                SAVE_MENU_TEXT_BYTES, OwnGrip(), panelCelNumber_, 0, 0);
    hasBox_[slot] = 1;
}

void SaveMenu::Setup(grip parent, uint8 mode) {
    // 1. The mode; the cursor and the mouse limits as they were. Over a
    // running link game the battle goes on beneath, so the two machines stay
    // in step.
    parent_ = parent;
    mode_ = mode == SAVE_MENU_RESTORE ? SAVE_MENU_RESTORE : SAVE_MENU_SAVE;
    SetModalMode(gGlobals.gameMode == GM_LINK && !gGlobals.linkDown ? 1 : CONTEXT_MODAL);
    KeepCursor(&savedCursorType_, &savedCursorNumber_, &savedCursorCel_, &savedLimits_);
    opened_ = 1;

    // 2. The panel, and the mouse kept on it. The screen is drawn in front
    // of whatever it opens over: a popup beneath it (one that handed on the
    // key that opened it) is drawn above the screen's own priority.
    const int32 priority = std::max(SAVE_MENU_PRIORITY, HighestShownPriority() + 1);
    panelPicture_ = ALoad(RES_ANIM, SAVE_MENU_PANEL, false);
    ImageResource image;
    CelLocation first;
    if (!AGetImageResource(panelPicture_, &image) || LocateCel(image.image, 1, &first) != CelCheck::Ok)
        APanicF("SaveMenu::Setup() - bad panel %d", int(SAVE_MENU_PANEL));
    const CelHeader h = first.header;
    panelCel_ = ACreateCel(&panelCelNumber_, 0, 0, h.width, h.height, 0, uint16(SAVE_MENU_PRIORITY));
    DrawCel(CelData(panelCelNumber_), 0, 0, RES_ANIM, SAVE_MENU_PANEL, 1, false, 0, false);
    panel_.SetContext(OwnGrip());
    panel_.SetRes(RES_CEL, panelCelNumber_, 1);
    panel_.SetPos(0, 0);
    panel_.JoinContext(CTX_SCRIM);
    panel_.SetPriority(priority);
    panelRect_.Set(0, 0, int32(h.width) - 1, int32(h.height) - 1);
    if (MouseInt* mouse = AMouseInt()) mouse->SetLimits(panelRect_);

    // 3. The frames of the rows and of Cancel.
    for (int i = 0; i < SAVE_MENU_SLOTS; ++i)
        DrawCel(CelData(panelCelNumber_), kButtonX, RowY(i) - 3, RES_ANIM, SAVE_MENU_FRAMES, kSlotFrameCel, true, 0,
                false);
    for (int i = 0; i < SAVE_MENU_SLOTS; ++i)
        DrawCel(CelData(panelCelNumber_), kDescriptionX, RowY(i), RES_ANIM, SAVE_MENU_FRAMES, kFieldCel, true, 0,
                false);
    DrawCel(CelData(panelCelNumber_), kCancelFrameX, kCancelFrameY, RES_ANIM, SAVE_MENU_FRAMES, kCancelFrameCel,
            true, 0, false);

    // 4. The buttons.
    SetFont(kFont);
    auto button = [&](int32 x, int32 y, int32 picture, int32 entry) {
        VRH_Button* b = new VRH_Button;
        b->Create(x, y, ControlPriority(), RES_ANIM, picture, 1, OwnGrip(), 0, 0, kFont);
        b->SetNotify(CTRL_CLICK, 0);
        b->SetCanvas(panelCelNumber_);
        b->SetLabelStyle(1, 1);
        b->SetLabelOffset(0, 0);
        const char* label = texts_.GetSquib(kButtonTexts, uint32(entry), false);
        b->SetLabel(1, label);
        b->SetLabel(2, label);
        b->SetLabelColors(1, 93, 90, 254);
        b->SetLabelColors(2, 155, 142, 254);
        b->Draw();
        return b->OwnGrip();
    };
    for (int i = 0; i < SAVE_MENU_SLOTS; ++i)
        slotButtons_[i] = button(kSlotButtonX, RowY(i), SAVE_MENU_SLOT, kFirstSlotText + i);
    cancelButton_ = button(kCancelX, kCancelY, SAVE_MENU_CANCEL, kCancelText);

    // 5. The save files. One that cannot be read leaves its slot empty (and
    // is overwritten by a save into it): the screen stays, and with it the
    // running game.
    for (int r = gSaveMgr.FindFirst(fileName_, sizeof fileName_); r == SAVE_OK;
         r = gSaveMgr.FindNext(fileName_, sizeof fileName_)) {
        const int slot = SaveFileNumber();
        if (slot < 0) continue;
        if (hasFile_[slot]) {
            OsLog("SaveMenu: %s names slot %d again; left out", fileName_, slot + 1);
            continue;
        }
        const int info = GetSaveInfo(fileName_, description_, sizeof description_, &stamp1_, &stamp2_);
        if (info != SAVE_OK) {
            OsLog("SaveMenu: %s cannot be read (error %d); slot %d is shown empty", fileName_, info, slot + 1);
            ++unreadable_;
            continue;
        }
        hasFile_[slot] = 1;
        if (mode_ == SAVE_MENU_RESTORE) {
            SetFontColors(254, 64, 74, 64, 74, 64, 74);
            ASetString(kTextX, RowY(slot) + kTextDy, description_, CelData(panelCelNumber_), kBoxWidth, 0, 0, 0, 1);
        } else {
            MakeBox(slot, description_);
        }
    }

    // 6. The empty slots' boxes.
    AddEmptySlots();

    // 7. The title and the story line.
    const int32 width = int32(h.width);
    SetFont(kTitleFont);
    SetFontColors(254, 93, 76, 74, 74, 48, 0);
    ASetString(0, kTitleY,
               texts_.GetSquib(kButtonTexts, uint32(mode_ == SAVE_MENU_SAVE ? kTitleSave : kTitleRestore), false),
               CelData(panelCelNumber_), width, 0, 1, 0, -1);
    int32 group = 0, entry = 0;
    GetStoryLineName(&group, &entry, gGlobals.gameMode);
    SetFontColors(254, 45, 46, 47, 49, 50, 0);
    if (const char* story = texts_.GetSquib(group, uint32(entry), true))
        ASetString(0, kStoryY, story, CelData(panelCelNumber_), width, 0, 1, 0, -1);
    SetFont(kFont);

    // 8. In front of every other context.
    Context::Activate(true);
    if (gContextMgr) gContextMgr->Contexts().Move(uint32(OwnGrip()), L_FRONT);
    activeGuy_ = 0;

    if (unreadable_) {
        VRH_ErrorPopup* popup = new VRH_ErrorPopup;
        popup->SetWindowPriority(std::max(POPUP_PRIORITY, ControlPriority() + 10));
        popup->Show(kMenuTexts, SAVE_MENU_TEXT_UNREADABLE, ROOM_NONE);
    }
}

int32 SaveMenu::ControlPriority() {
    return panel_.Scrim().priority + (SAVE_MENU_CONTROL_PRIORITY - SAVE_MENU_PRIORITY);
}

void SaveMenu::AddEmptySlots() {
    if (mode_ != SAVE_MENU_SAVE) return;
    for (int i = 0; i < SAVE_MENU_SLOTS; ++i)
        if (!hasBox_[i]) MakeBox(i, "");
}

void SaveMenu::Choose() {
    const grip parent = parent_;
    Cleanup();
    if (VRH_Room* p = parent ? AFindObject<VRH_Room>(parent) : nullptr) p->Cleanup();
}

int SaveMenu::HandleMsg(Message& msg) {
    const grip self = OwnGrip();
    const uint32 serial = ObjectMgr::Serial(self);
    if (VRH_Room::HandleMsg(msg)) return 1;
    if (ObjectMgr::Serial(self) != serial) return 1;  // closed by one of its controls

    if (msg.msgClass == MSG_EVENT) {
        if (msg.EvType() == EV_MOUSE_UP) {
            if (Object* guy = activeGuy_ ? AFindObject<Object>(activeGuy_) : nullptr) return guy->HandleMsg(msg);
        } else if (msg.EvType() == EV_KEY_DOWN && msg.value == kScanEsc) {
            Cleanup();
        }
        return 1;
    }
    if (msg.msgClass != MSG_NOTICE || (msg.type & 0xFF) != NOTICE_CONTROL) return 0;
    const int32 value = msg.NoticeValue();
    if (value == CTRL_CANCEL) return 1;
    if (value != CTRL_CLICK) APanicF("Unrecognized button notice reply: %d", int(value));
    const grip from = msg.Source();
    if (from && from == cancelButton_) {
        Cleanup();
        return 1;
    }
    for (int i = 0; i < SAVE_MENU_SLOTS; ++i) {
        if (mode_ == SAVE_MENU_SAVE && from && from == boxes_[i]) {
            saveSlot = uint16(i + 1);
            const char* text = descriptions_[i] ? static_cast<const char*>(ADeref(descriptions_[i])) : "";
            std::memset(saveDescription, 0, sizeof saveDescription);
            std::snprintf(saveDescription, SAVE_MENU_TEXT_BYTES, "%.*s", SAVE_MENU_TEXT_BYTES - 1, text);
            Choose();
            return 1;
        }
        if (from && from == slotButtons_[i]) {
            if (mode_ == SAVE_MENU_SAVE) {
                if (VRH_Box* box = AFindObject<VRH_Box>(boxes_[i])) box->Activate(true);
            } else if (hasFile_[i]) {
                restoreNum = uint16(i + 1);
                Choose();
            }
            return 1;
        }
    }
    return 1;
}

void SaveMenu::Cleanup() {
    Activate(false);
    delete this;
}
