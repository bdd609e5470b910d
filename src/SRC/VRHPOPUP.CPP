// Popups; see VRHPOPUP.HPP.
#include "VRHPOPUP.HPP"

#include <algorithm>
#include <cstring>

#include "APIGRAPH.HPP"
#include "APIRES.HPP"
#include "BYTES.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MONO.HPP"
#include "MOUSEINT.HPP"
#include "VGABUF.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "WORLD.HPP"

VRH_SAVABLE_CLASS(VRH_Popup);
VRH_SAVABLE_CLASS(VRH_DefaultPopup);
VRH_SAVABLE_CLASS(VRH_ErrorPopup);
VRH_SAVABLE_CLASS(VRH_WorldEnderPopup);

namespace {

PopupBattleHooks gBattle;

void Debug(const char* text) {
    if (gMono) gMono->Out("%s", text);
}

// Whether the object at g is still the one that was there (serial taken
// before a call that may delete it).
bool Alive(grip g, uint32 serial) { return ObjectMgr::Serial(g) == serial; }

[[noreturn]] void BadSquib(int line) { ReportFatalError("Bad sqb info passed to popup", __FILE__, line); }

}  // namespace

void ASetPopupBattleHooks(const PopupBattleHooks& hooks) { gBattle = hooks; }

// ---------------------------------------------------------------------------
// VRH_Popup

VRH_Popup::VRH_Popup()
    : modeOverride_(0), window_(), canvas_(0), canvasNumber_(0), backdrop_(0), savedFont_(0),
      tint_(), tintOn_(0), texts_(), textGroup_(0), textEntry_(0), layoutFlag_(1),
      windowRect_(0, 0, 0, 0), savedLimits_(0, 0, 0, 0), savedCursorType_(0), savedCursorNumber_(0),
      savedCursorCel_(0), savedHideCount_(0), backdropNumber_(POPUP_BACKDROP), windowX_(POPUP_X),
      windowY_(POPUP_Y), windowPriority_(POPUP_PRIORITY), pausedBeneath_(0), bandLocked_(0), pauseOverride_(-1),
      linkWatchOverride_(-1) {
    SetName("VRH_Popup");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_UP | EV_KEY_DOWN);
}

void KeepCursor(uint8* type, int32* number, int32* cel, Rectangle* limits) {
    MouseInt* mouse = AMouseInt();
    if (!mouse) return;
    *type = mouse->GetResType();
    *number = int32(mouse->GetResNumber());
    *cel = int32(mouse->GetCel());
    mouse->SetCursor(RES_ANIM, CURSOR_ANIM, CURSOR_ARROW, 256);
    const Rectangle& l = mouse->Limits();
    limits->Set(l.x1, l.y1, l.x2, l.y2);
}

void GiveCursorBack(uint8 type, int32 number, int32 cel, const Rectangle& limits) {
    MouseInt* mouse = AMouseInt();
    if (!mouse) return;
    mouse->SetLimits(limits);
    if (type != MOUSE_NO_CURSOR_TYPE && number) mouse->SetCursor(type, uint32(number), uint32(cel), 256);
}

bool KeptCursorCheck(uint8 type, int32 number, int32 cel) {
    if (type == MOUSE_NO_CURSOR_TYPE || !number) return true;
    uint32 cels = 0;
    return AResUsable(type, number) && AResStoredCels(type, number, &cels) && cel >= 1 &&
           uint32(cel) <= cels;
}

VRH_Popup::~VRH_Popup() {
    // The rubber-band lock it took, however the popup goes.
    if (bandLocked_)
        if (World* world = CurrentWorld()) world->EnableRubberBand(true, false);
    bandLocked_ = 0;
    if (!Opened()) return;
    if (gFontMgr && savedFont_ && savedFont_ != POPUP_FONT) gFontMgr->SetFont(savedFont_);
    GiveCursorBack(savedCursorType_, savedCursorNumber_, savedCursorCel_, savedLimits_);
    if (MouseInt* mouse = AMouseInt()) mouse->ForceShowCount(savedHideCount_);
}

int VRH_Popup::Archive(uint16 mode, FILE* file) {
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        w.u8(modeOverride_);
        w.zeros(3);
        for (int32 v : {canvas_, canvasNumber_, backdrop_, savedFont_}) w.i32(v);
        w.u8(tintOn_);
        w.zeros(3);
        w.i32(textGroup_);
        w.i32(textEntry_);
        w.u8(layoutFlag_);
        w.zeros(3);
        windowRect_.WriteRecord(w);
        savedLimits_.WriteRecord(w);
        w.u8(savedCursorType_);
        w.zeros(3);
        w.i32(savedCursorNumber_);
        w.i32(savedCursorCel_);
        w.u16(savedHideCount_);
        w.zeros(2);
        for (int32 v : {backdropNumber_, windowX_, windowY_, windowPriority_}) w.i32(v);
        w.u8(pausedBeneath_);
        w.u8(bandLocked_);
        w.zeros(2);
        w.i32(pauseOverride_);
        w.i32(linkWatchOverride_);
        return ArchiveWrite(file, w) ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 b[kRecordSize];
        if (!ArchiveRead(file, b, sizeof b)) return 0;
        ByteReader in(b, sizeof b);
        modeOverride_ = in.u8();
        in.skip(3);
        for (int32* v : {&canvas_, &canvasNumber_, &backdrop_, &savedFont_}) *v = in.i32();
        tintOn_ = in.u8();
        in.skip(3);
        textGroup_ = in.i32();
        textEntry_ = in.i32();
        layoutFlag_ = in.u8();
        in.skip(3);
        windowRect_.ReadRecord(in);
        savedLimits_.ReadRecord(in);
        savedCursorType_ = in.u8();
        in.skip(3);
        savedCursorNumber_ = in.i32();
        savedCursorCel_ = in.i32();
        savedHideCount_ = in.u16();
        in.skip(2);
        for (int32* v : {&backdropNumber_, &windowX_, &windowY_, &windowPriority_}) *v = in.i32();
        pausedBeneath_ = in.u8();
        bandLocked_ = in.u8() != 0 ? 1 : 0;
        in.skip(2);
        pauseOverride_ = in.i32();
        linkWatchOverride_ = in.i32();
        return 1;
    }
    return VRH_Room::Archive(mode, file);
}

bool VRH_Popup::RestoreCheck(RestoreAudit& audit) {
    return VRH_Room::RestoreCheck(audit) && audit.Member(window_, typeid(VRH_Guy)) &&
           window_.RestoreCheck(audit) && audit.Member(tint_, typeid(FadeTo)) &&
           tint_.RestoreCheck(audit) && audit.Member(texts_, typeid(SquibRes)) &&
           texts_.RestoreCheck(audit) &&
           (KeptCursorCheck(savedCursorType_, savedCursorNumber_, savedCursorCel_) ||
            audit.Fail("VRH_Popup g%d: kept cursor %d of %d, cel %d", OwnGrip(), int(savedCursorNumber_),
                       int(savedCursorType_), int(savedCursorCel_)));
}

void VRH_Popup::ListHostWords(HostWords& words) const {
    VRH_Room::ListHostWords(words);
    windowRect_.ListLink(words);
    savedLimits_.ListLink(words);
}

uint8* VRH_Popup::CanvasData() { return AGetResData(ALoad(RES_CEL, canvasNumber_, false)); }

int VRH_Popup::HandleMsg(Message& msg) {
    const grip self = OwnGrip();
    const uint32 serial = ObjectMgr::Serial(self);
    if (VRH_Room::HandleMsg(msg)) return 1;
    if (!Alive(self, serial)) return 1;  // closed by one of its controls
    if (msg.msgClass == MSG_EVENT)
        HandleEvent(msg);
    else if (msg.msgClass == MSG_NOTICE)
        HandleNotice(msg);
    return 1;
}

int VRH_Popup::HandleNotice(Message&) {
    Debug("You need to overload this popup HandleNotice");
    return 1;
}

int VRH_Popup::PassFunctionKey(Message& msg) {
    VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip);
    return app ? app->HandleMsg(msg) : 0;
}

int VRH_Popup::HandleEvent(Message& msg) {
    if (IsFunctionKey(msg)) return PassFunctionKey(msg);
    if (msg.EvType() == EV_MOUSE_UP) {
        if (Object* guy = activeGuy_ ? AFindObject<Object>(activeGuy_) : nullptr) guy->HandleMsg(msg);
        return 1;
    }
    if (msg.EvType() == EV_KEY_DOWN && (msg.value == 1 || msg.value == 16)) Cleanup();
    return 1;
}

void VRH_Popup::Open(grip tintPalette, const char* text) {
    // 1. The popup's font.
    savedFont_ = gFontMgr ? gFontMgr->FontNumber() : 0;
    if (gFontMgr && savedFont_ != POPUP_FONT) gFontMgr->SetFont(POPUP_FONT);

    // 2. Modal mode and link watch.
    uint8 mode;
    if (gGlobals.gameMode == GM_LINK && !gGlobals.linkDown) {
        mode = 1;
        SetLinkWatch(true);
    } else {
        mode = CONTEXT_MODAL;
        pausedBeneath_ = 1;
    }
    if (modeOverride_) {
        mode = modeOverride_;
        if (modeOverride_ == 1) SetLinkWatch(true);
    }
    if (linkWatchOverride_ != -1) SetLinkWatch(linkWatchOverride_ != 0);
    SetModalMode(mode);

    // 3. The room beneath; over a battle, its rubber band stays off while
    // the popup is open.
    if (pauseOverride_ != -1) pausedBeneath_ = pauseOverride_ != 0 ? 1 : 0;
    if (pausedBeneath_) {
        VRH_Room* beneath = VRH_RoomMgr::GetRoom();
        if (beneath && beneath != this) beneath->Pause(true, false);
    }
    if (World* world = CurrentWorld(); world && !bandLocked_) {
        world->EnableRubberBand(false, false);
        bandLocked_ = 1;
    }

    // 4. The cursor, shown whatever the hide count was.
    KeepCursor(&savedCursorType_, &savedCursorNumber_, &savedCursorCel_, &savedLimits_);
    if (MouseInt* mouse = AMouseInt()) savedHideCount_ = mouse->ForceShowCount(0);

    // 5. The backdrop and the window's place.
    backdrop_ = ALoad(RES_ANIM, backdropNumber_, false);
    ImageResource image;
    CelLocation first;
    if (!AGetImageResource(backdrop_, &image) || LocateCel(image.image, 1, &first) != CelCheck::Ok)
        APanicF("VRH_Popup::Open() - bad backdrop %d", backdropNumber_);
    const int32 w = first.header.width, h = first.header.height;
    windowRect_.Set(windowX_, windowY_, windowX_ + w - 1, windowY_ + h - 1);

    // 6. The tint outside the window.
    if (tintOn_)
        tint_.Start(SCREEN_WIDTH, SCREEN_HEIGHT, windowPriority_ - 1, OwnGrip(), tintPalette, 0,
                    windowRect_, 0, 0, 0);

    // 7. The canvas with the backdrop in it.
    canvas_ = ACreateCel(&canvasNumber_, 0, 0, uint16(std::clamp(w, 1, 0xFFFF)),
                         uint16(std::clamp(h, 1, 0xFFFF)), 0, uint16(windowPriority_));
    DrawCel(CanvasData(), 0, 0, RES_ANIM, backdropNumber_, 1, true, 0, false);

    // 8. The window sprite.
    window_.SetContext(OwnGrip());
    window_.SetRes(RES_CEL, canvasNumber_, 1);
    window_.SetPos(windowX_, windowY_);
    window_.JoinContext(CTX_SCRIM);
    window_.SetPriority(windowPriority_);

    // 9. The mouse stays in the window.
    if (MouseInt* mouse = AMouseInt()) mouse->SetLimits(windowRect_);

    // 10, 11. The text.
    SetFontColors(254, 93, 90, 93, 90, 93, 90);
    if (!text) {
        if (!textGroup_ || !textEntry_) BadSquib(159);
        text = texts_.GetSquib(textGroup_, uint32(textEntry_), false);
    }
    ASetString(20, 60, text, CanvasData(), w - 40, 0, layoutFlag_, 0, -1);
}

void VRH_Popup::BringToFront() {
    Context::Activate(true);
    if (gContextMgr) gContextMgr->Contexts().Move(uint32(OwnGrip()), L_FRONT);
    activeGuy_ = 0;
}

void VRH_Popup::Cleanup() {
    if (tintOn_) tint_.Restore();
    if (pausedBeneath_) {
        VRH_Room* beneath = VRH_RoomMgr::GetRoom();
        if (beneath && beneath != this) beneath->Pause(false, false);
    }
    Activate(false);
    delete this;
}

void VRH_Popup::SetBackground(int32 number) { backdropNumber_ = number; }
void VRH_Popup::SetWindowPriority(int32 priority) { windowPriority_ = priority; }
void VRH_Popup::SetFade(bool on) { tintOn_ = on ? 1 : 0; }
void VRH_Popup::SetLinkWatchOnOpen(int32 on) { linkWatchOverride_ = on ? 1 : 0; }
void VRH_Popup::SetPauseOnOpen(int32 on) { pauseOverride_ = on ? 1 : 0; }

void VRH_Popup::SetWindowPos(int32 x, int32 y) {
    windowX_ = x;
    windowY_ = y;
}

void VRH_Popup::SetText(int32 group, int32 entry, uint8 layout) {
    textGroup_ = group;
    textEntry_ = entry;
    layoutFlag_ = layout;
}

void VRH_Popup::SetModeOnOpen(uint8 mode) { modeOverride_ = mode; }

// ---------------------------------------------------------------------------
// VRH_DefaultPopup

VRH_DefaultPopup::VRH_DefaultPopup(int n)
    : count_(std::clamp(n, 0, POPUP_BUTTONS_MAX)), buttons_(0), labels_(0), textX_(23), textY_(127) {
    SetName("VRH_DefaultPopup");
    if (count_ == 0) return;
    buttons_ = AAlloc(size_t(count_) * sizeof(grip));
    labels_ = AAlloc(size_t(count_) * 2 * sizeof(int32));
    std::memset(ADeref(labels_), 0, size_t(count_) * 2 * sizeof(int32));
    for (int i = 0; i < count_; ++i) {
        const grip b = (new VRH_Button)->OwnGrip();
        static_cast<grip*>(ADeref(buttons_))[i] = b;
    }
}

VRH_DefaultPopup::~VRH_DefaultPopup() {
    for (int i = 0; i < count_ && buttons_; ++i)
        if (VRH_Button* b = AFindObject<VRH_Button>(Button(i))) delete b;
    if (buttons_) AFree(buttons_);
    if (labels_) AFree(labels_);
    buttons_ = labels_ = 0;
}

int VRH_DefaultPopup::Archive(uint16 mode, FILE* file) {
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        for (int32 v : {count_, buttons_, labels_, textX_, textY_}) w.i32(v);
        return ArchiveWrite(file, w) ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 b[kRecordSize];
        if (!ArchiveRead(file, b, sizeof b)) return 0;
        ByteReader in(b, sizeof b);
        for (int32* v : {&count_, &buttons_, &labels_, &textX_, &textY_}) *v = in.i32();
        return 1;
    }
    return VRH_Popup::Archive(mode, file);
}

bool VRH_DefaultPopup::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Popup::RestoreCheck(audit)) return false;
    if (count_ < 0 || count_ > POPUP_BUTTONS_MAX)
        return audit.Fail("VRH_DefaultPopup g%d: %d buttons", OwnGrip(), count_);
    if (count_ == 0) return buttons_ == 0 && labels_ == 0 ? true : audit.Fail("VRH_DefaultPopup g%d: arrays without buttons", OwnGrip());
    return audit.ClaimData(buttons_, uint32(count_) * sizeof(grip), this) &&
           audit.ClaimData(labels_, uint32(count_) * 2 * sizeof(int32), this);
}

grip VRH_DefaultPopup::Button(int i) const {
    if (i < 0 || i >= count_ || !buttons_) return 0;
    return static_cast<const grip*>(ADeref(buttons_))[i];
}

void VRH_DefaultPopup::SetTextPos(int32 x, int32 y) {
    textX_ = x;
    textY_ = y;
}

void VRH_DefaultPopup::SetButtonText(int index, int32 group, int32 entry) {
    if (index < 0 || index >= count_) return;
    int32* l = static_cast<int32*>(ADeref(labels_));
    l[2 * index] = group;
    l[2 * index + 1] = entry;
}

void VRH_DefaultPopup::Open(grip tintPalette, const char* text) {
    VRH_Popup::Open(tintPalette, text);
    DrawCel(CanvasData(), textX_, textY_, RES_ANIM, POPUP_BACKDROP, 2, true, 0, false);

    int64_t y = int64_t(windowY_) + textY_ + 3;
    for (int i = 0; i < count_; ++i) {
        VRH_Button* b = AObject<VRH_Button>(Button(i));
        b->Create(windowX_ + textX_, int32(y), windowPriority_ + 1, RES_ANIM, POPUP_BUTTON, 1,
                  OwnGrip(), windowX_, windowY_, POPUP_FONT);
        b->SetNotify(CTRL_CLICK, 0);
        b->SetCanvas(canvasNumber_);
        b->SetLabelStyle(1, 1);
        const int32* l = static_cast<const int32*>(ADeref(labels_));
        const int32 group = l[2 * i], entry = l[2 * i + 1];
        if (!group || !entry) BadSquib(395);
        const char* label = texts_.GetSquib(group, uint32(entry), false);
        b->SetLabel(1, label);
        b->SetLabel(2, label);
        b->SetLabelColors(1, 93, 90, 254);
        b->SetLabelColors(2, 155, 142, 254);
        b->Draw();
        y += 17;
    }
    DrawCel(CanvasData(), textX_, int32(y - windowY_), RES_ANIM, POPUP_BACKDROP, 3, true, 0, false);
}

// ---------------------------------------------------------------------------
// VRH_ErrorPopup

VRH_ErrorPopup::VRH_ErrorPopup() : VRH_DefaultPopup(1), room_(0) { SetName("VRH_ErrorPopup"); }

int VRH_ErrorPopup::Archive(uint16 mode, FILE* file) {
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        w.i32(room_);
        return ArchiveWrite(file, w) ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 b[kRecordSize];
        if (!ArchiveRead(file, b, sizeof b)) return 0;
        ByteReader in(b, sizeof b);
        room_ = in.i32();
        return 1;
    }
    return VRH_DefaultPopup::Archive(mode, file);
}

void VRH_ErrorPopup::Cycle() {
    const grip self = OwnGrip();
    const uint32 serial = ObjectMgr::Serial(self);
    Context::Cycle();
    if (!Alive(self, serial)) return;
    if (!linkWatch_ || gGlobals.linkDown) return;
    linkPacket_.data = nullptr;
    const bool handled = PollLink(&linkPacket_, room_);
    if (handled && Alive(self, serial)) Cleanup();
}

int VRH_ErrorPopup::HandleNotice(Message& msg) {
    if ((msg.type & 0xFF) == NOTICE_CONTROL && msg.NoticeValue() == CTRL_CLICK && msg.Source() == Button(0)) {
        Debug("ok button was hit\n");
        if (room_) VRH_RoomMgr::NewRoom(room_);
        Cleanup();
    }
    return 1;
}

void VRH_ErrorPopup::Show(int32 group, int32 entry, int32 room) {
    SetText(group, entry, 1);
    ShowText(nullptr, room);
}

void VRH_ErrorPopup::ShowText(const char* text, int32 room) {
    room_ = room;
    SetFade(false);
    SetButtonText(0, SQUIB_BUTTONS, 23);
    SetTextPos(23, 145);
    Open(0, text);
    Context::Activate(true);
    BringToFront();
}

// ---------------------------------------------------------------------------
// VRH_WorldEnderPopup

VRH_WorldEnderPopup::VRH_WorldEnderPopup() : VRH_DefaultPopup(2), linkWasDown_(0) {
    SetName("VRH_WorldEnderPopup");
}

int VRH_WorldEnderPopup::Archive(uint16 mode, FILE* file) {
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        w.u8(linkWasDown_);
        return ArchiveWrite(file, w) ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 b[kRecordSize];
        if (!ArchiveRead(file, b, sizeof b)) return 0;
        linkWasDown_ = b[0];
        return 1;
    }
    return VRH_DefaultPopup::Archive(mode, file);
}

void VRH_WorldEnderPopup::Setup() {
    SetFade(false);
    SetPauseOnOpen(1);
    SetLinkWatchOnOpen(0);
    SetModeOnOpen(CONTEXT_MODAL);
    if (gGlobals.linkDown) {
        linkWasDown_ = 1;
        SetText(SQUIB_LINK, 3, 1);
        SetButtonText(0, SQUIB_LINK, 5);
        SetButtonText(1, SQUIB_BUTTONS, 36);
    } else {
        linkWasDown_ = 0;
        SetText(SQUIB_LINK, 4, 1);
        SetButtonText(0, SQUIB_LINK, 5);
        SetButtonText(1, SQUIB_LINK, 6);
    }
    gGlobals.linkDown = 1;
    SetTextPos(23, 145);
    Open(0, nullptr);
    Context::Activate(true);
    BringToFront();
}

int VRH_WorldEnderPopup::HandleEvent(Message& msg) {
    if (msg.EvType() == EV_MOUSE_UP || IsFunctionKey(msg)) return VRH_Popup::HandleEvent(msg);
    if (msg.EvType() != EV_KEY_DOWN) return 1;
    if (msg.value == 25)
        ClickGuy(Button(0));
    else if (msg.value == 1 || msg.value == 16 || msg.value == 32)
        ClickGuy(Button(1));
    return 1;
}

int VRH_WorldEnderPopup::HandleNotice(Message& msg) {
    if ((msg.type & 0xFF) != NOTICE_CONTROL || msg.NoticeValue() != CTRL_CLICK) return 1;
    if (msg.Source() == Button(0)) {
        Debug("Play Computer button was hit\n");
        if (gBattle.givePeerSideToAI)
            gBattle.givePeerSideToAI();
        else
            Debug("VRH_WorldEnderPopup: no battle to give the peer's side to\n");
    } else if (msg.Source() == Button(1)) {
        Debug("Quit Game button was hit\n");
        if (linkWasDown_)
            VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
        else if (gBattle.endWithLocalWinner)
            gBattle.endWithLocalWinner();
        else
            Debug("VRH_WorldEnderPopup: no battle to end\n");
    } else {
        return 1;
    }
    Cleanup();
    return 1;
}

// However it closes, by one of its buttons or with the battle a room switch
// leaves under it, the lost link has been told: the next one shows it again.
void VRH_WorldEnderPopup::Cleanup() {
    if (AppState* s = CurrentAppState()) s->linkEnderShown = 0;
    VRH_DefaultPopup::Cleanup();
}
