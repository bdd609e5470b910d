// The option panel and the confirmation panel; see OPTMENU.HPP.
#include "OPTMENU.HPP"

#include <cstdio>
#include <cstring>

#include "APIGRAPH.HPP"
#include "APIRES.HPP"
#include "COMMMGR.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MOUSE.HPP"
#include "MOUSEINT.HPP"
#include "NOISEMENU.HPP"
#include "RESOURCE.HPP"
#include "VRHPOPUP.HPP"
#include "SAVEMENU.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VGABUF.HPP"
#include "VRH_DG.HPP"
#include "WORLD.HPP"
#include "os_linux.hpp"

VRH_SAVABLE_CLASS(OptionMenu);
VRH_SAVABLE_CLASS(SubOptionMenu);

namespace {

constexpr uint8 kScanEsc = 1;
constexpr uint8 kScanQ = 16;
constexpr uint8 kScanA = 30;
constexpr uint8 kScanX = 45;
constexpr uint8 kScanC = 46;
constexpr uint16 kShiftAlt = 8;
constexpr int32 kFont = OPTION_FONT;
constexpr int32 kPanelPriority = 20000;
constexpr int32 kButtonPriority = 20001;
constexpr int32 kSubPanelPriority = 20010;
constexpr int32 kSubButtonPriority = 20011;
constexpr int32 kFadePriority = 19990;
constexpr int32 kButtonX = 112;
constexpr int32 kFrameX = OPTION_FRAME_X;
constexpr int32 kDoneY = OPTION_DONE_Y;
constexpr int32 kCancelY = OPTION_CANCEL_Y;
constexpr int32 kDoneText = OPTION_TEXT_DONE;
constexpr int32 kCancelText = OPTION_TEXT_CANCEL;
constexpr int32 kLeaveLinkText = 41;
constexpr char kGoodbye[] = "goodbye world";

uint8* CelData(int32 number) { return AGetResData(ALoad(RES_CEL, number, false)); }

bool LinkGameRunning() { return gGlobals.gameMode == GM_LINK && !gGlobals.linkDown; }

template <class T>
void DeleteObject(grip& g) {
    if (T* o = g ? AFindObject<T>(g) : nullptr) delete o;
    g = 0;
}

template <class R>
void SaveMouse(uint8& type, int32& number, int32& cel, int32& showCount, R& limits) {
    KeepCursor(&type, &number, &cel, &limits);
    if (gMouse) showCount = int32(gMouse->ForceShowCount(0));
}

template <class R>
void RestoreMouse(uint8 type, int32 number, int32 cel, int32 showCount, R& limits) {
    GiveCursorBack(type, number, cel, limits);
    if (gMouse && showCount >= 0) gMouse->ForceShowCount(showCount);
}

// The campaign put back to the start of the scenario, from the room the
// confirmation was given in: from the score screen (and, in the legendary
// campaign, the hall) the level has already been raised.
void ReplayScenario(int32 room) {
    GameGlobals& g = gGlobals;
    const bool legend = g.gameMode == GM_LEGEND;
    const bool raised = room == ROOM_ASSESS || (legend && room == ROOM_HALL);
    const int32 side = gApp ? gApp->state.localSideFlag : 0;
    uint8* researchedFrom = g.researchedAtStart;
    int32 experience = g.expAtStart;
    if (raised) {
        if (g.level > 0) --g.level;
        if (gApp)
            MakeScenarioName(gApp->state.scenarioName, legend ? GM_LEGEND : g.gameMode, g.level,
                             legend ? g.assessedPath : g.storyPath);
        experience = g.expAtPrevStart;
        researchedFrom = g.researchedAtPrevStart;
        for (AlignTally& t : g.alignTallies) t.tally = t.atStart;
        // The stage's score comes off the campaign's totals again, so that
        // the replayed stage does not count twice.
        g.assessTotalA = g.scoreBeforeAssess;
        g.assessTotalB = g.possibleBeforeAssess;
        if (g.level >= 0 && g.level < STAGE_SCORES) g.stageScores[g.level] = g.stageBeforeAssess;
    }
    if (side >= 0 && side < SIDES) g.sideExperience[side] = experience;
    std::memcpy(g.researched, researchedFrom, sizeof g.researched);
    if (legend) g.sameSeeds = 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// The panel and its pieces, shared with the volume screen

grip MakeOptionPanel(int32* number, Rectangle& screen, int32 priority) {
    const grip picture = ALoad(RES_ANIM, OPTION_PANEL, false);
    ImageResource image;
    CelLocation first;
    if (!AGetImageResource(picture, &image) || LocateCel(image.image, 1, &first) != CelCheck::Ok)
        APanicF("OptionMenu - bad panel %d", int(OPTION_PANEL));
    const int32 w = first.header.width, h = first.header.height;
    const grip cel = ACreateCel(number, 0, 0, uint16(w), uint16(h), 0, uint16(priority));
    DrawCel(CelData(*number), 0, 0, RES_ANIM, OPTION_PANEL, 1, false, 0, false);
    screen.Set(OPTION_PANEL_X, OPTION_PANEL_Y, OPTION_PANEL_X + w - 1, OPTION_PANEL_Y + h - 1);
    return cel;
}

void PlaceOptionSprite(VRH_Guy& guy, grip owner, uint8 type, int32 number, int32 cel, int32 x, int32 y,
                       int32 priority) {
    guy.SetContext(owner);
    guy.SetRes(type, number, cel);
    guy.SetPos(x, y);
    guy.JoinContext(CTX_SCRIM);
    guy.SetPriority(priority);
}

void ReleaseOptionPanel(grip& cel) {
    if (cel && gResMgr)
        if (Resource* r = AFindObject<Resource>(cel))
            if (r->IsDynamic()) AReleaseRes(cel, true);
    cel = 0;
}

grip MakeOptionButton(grip owner, int32 canvas, int32 y, int32 priority, int32 picture, const char* label) {
    VRH_Button* b = new VRH_Button;
    b->Create(kButtonX, y, priority, RES_ANIM, picture, 1, owner, OPTION_PANEL_X, OPTION_PANEL_Y, kFont);
    b->SetNotify(CTRL_CLICK, 0);
    b->SetCanvas(canvas);
    b->SetLabelStyle(1, 1);
    b->SetLabel(1, label ? label : "");
    b->SetLabel(2, label ? label : "");
    b->SetLabelColors(1, 93, 90, 254);
    b->SetLabelColors(2, 155, 142, 254);
    b->SetState(0);
    b->Draw();
    return b->OwnGrip();
}

void DrawOptionPanelText(int32 canvas, int32 x, int32 y, const char* text, int32 width, int32 justification,
                         uint8 back, uint8 fore, uint8 second) {
    if (!text || !*text) return;
    const uint8 before[3] = {AGetFontColor(0), AGetFontColor(1), AGetFontColor(2)};
    ASetFontColor(1, fore);
    ASetFontColor(2, second);
    ASetFontColor(0, back);
    ASetString(x, y, text, CelData(canvas), width, 0, justification, 0, -1);
    for (int i = 0; i < 3; ++i) ASetFontColor(i, before[i]);
}

void BringPopupToFront(Context& c) {
    c.Activate(true);
    if (gContextMgr) gContextMgr->Contexts().Move(uint32(c.OwnGrip()), L_FRONT);
}

OptionPanelMsg TakeOptionPanelMsg(VRH_Room& panel, Message& msg) {
    const grip self = panel.OwnGrip();
    const uint32 serial = ObjectMgr::Serial(self);
    if (panel.VRH_Room::HandleMsg(msg)) return OptionPanelMsg::TAKEN;
    if (ObjectMgr::Serial(self) != serial) return OptionPanelMsg::TAKEN;
    if (msg.msgClass == MSG_EVENT) {
        if (msg.EvType() == EV_MOUSE_UP) {
            if (Object* guy = panel.ActiveGuy() ? AFindObject<Object>(panel.ActiveGuy()) : nullptr)
                guy->HandleMsg(msg);
        } else if (msg.EvType() == EV_KEY_DOWN) {
            return OptionPanelMsg::KEY;
        }
        return OptionPanelMsg::TAKEN;
    }
    if (msg.msgClass != MSG_NOTICE || (msg.type & 0xFF) != NOTICE_CONTROL) return OptionPanelMsg::TAKEN;
    const int32 value = msg.NoticeValue();
    if (value != CTRL_CLICK) APanicF("Unrecognized button notice reply: %d", int(value));
    return OptionPanelMsg::CLICK;
}

OptionButtonSet ChooseOptionButtons(int32 gameMode, int32 room, int32 previousRoom) {
    OptionButtonSet s{};
    auto fill = [&](std::initializer_list<uint8> codes, int32 firstY, std::initializer_list<int32> frames) {
        int i = 0;
        for (uint8 c : codes) {
            s.codes[i] = c;
            s.y[i] = firstY + 17 * i;
            ++i;
        }
        s.count = i;
        // Continue and Leave stand 12 pixels below the rhythm.
        s.y[i - 2] += 12;
        s.y[i - 1] += 12;
        int f = 0;
        for (int32 y : frames) s.frameY[f++] = y;
    };
    const bool withReplay = room == ROOM_WORLD || room == ROOM_ASSESS ||
                            (room == ROOM_HALL && previousRoom != ROOM_STORY && previousRoom != ROOM_MAINMENU);
    if (gameMode == GM_LINK)
        fill({OPT_SAVE, OPT_SOUND, OPT_MUSIC, OPT_CONTINUE, OPT_LEAVE_LINK}, 148, {145, 199, 208, 245});
    else if (withReplay)
        fill({OPT_SAVE, OPT_LOAD, OPT_REPLAY, OPT_SOUND, OPT_MUSIC, OPT_CONTINUE, OPT_LEAVE}, 131,
             {128, 216, 225, 262});
    else
        fill({OPT_SAVE, OPT_LOAD, OPT_SOUND, OPT_MUSIC, OPT_CONTINUE, OPT_LEAVE}, 140, {137, 208, 217, 254});
    return s;
}

int32 OptionCaption(uint8 code) { return code == OPT_LEAVE_LINK ? kLeaveLinkText : int32(code) + 1; }

void OpenOptionMenu(int32 palette) { (new OptionMenu)->Setup(grip(palette)); }

// Esc in a room: the leave page over the paused room (a running link game
// goes on); closing it resumes the room.
void VRH_Application::OpenGameMenu() {
    SubOptionMenu* menu = new SubOptionMenu;
    menu->Setup(0, OPT_LEAVE);
    menu->PauseRoom();
}

// ---------------------------------------------------------------------------
// OptionMenu

OptionMenu::OptionMenu()
    : fade_(), panel_(), panelCel_(0), panelCelNumber_(0), texts_(), panelRect_(0, 0, 0, 0),
      savedLimits_(0, 0, 0, 0), savedCursorType_(0), savedCursorNumber_(0), savedCursorCel_(0),
      savedShowCount_(-1), count_(0), opened_(0), tinted_(0), paused_(0) {
    SetName("OptionMenu");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
    std::memset(buttons_, 0, sizeof buttons_);
    std::memset(codes_, 0, sizeof codes_);
    std::memset(frameY_, 0, sizeof frameY_);
}

OptionMenu::~OptionMenu() {
    AFlushNotices(OwnGrip());
    for (grip& b : buttons_) DeleteObject<VRH_Button>(b);
    if (tinted_) fade_.Restore();
    tinted_ = 0;
    if (opened_) {
        Cut(panel_.OwnGrip(), CTX_SCRIM);
        ReleaseOptionPanel(panelCel_);
        RestoreMouse(savedCursorType_, savedCursorNumber_, savedCursorCel_, savedShowCount_, savedLimits_);
    }
    opened_ = 0;
}

bool OptionMenu::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_RM_Popup::RestoreCheck(audit)) return false;
    if (!audit.Member(fade_, typeid(FadeTo)) || !fade_.RestoreCheck(audit)) return false;
    if (!audit.Member(panel_, typeid(VRH_Guy)) || !panel_.RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    if (!KeptCursorCheck(savedCursorType_, savedCursorNumber_, savedCursorCel_))
        return audit.Fail("OptionMenu g%d: kept cursor %d of %d, cel %d", OwnGrip(), int(savedCursorNumber_),
                          int(savedCursorType_), int(savedCursorCel_));
    if (count_ < 0 || count_ > OPTION_MAX_BUTTONS || opened_ > 1 || tinted_ > 1 || paused_ > 1)
        return audit.Fail("OptionMenu g%d: %d buttons", OwnGrip(), int(count_));
    for (int i = 0; i < count_; ++i)
        if (codes_[i] > OPT_LEAVE_LINK) return audit.Fail("OptionMenu g%d: code %d", OwnGrip(), int(codes_[i]));
    return true;
}

void OptionMenu::ListHostWords(HostWords& words) const {
    VRH_RM_Popup::ListHostWords(words);
    panelRect_.ListLink(words);
    savedLimits_.ListLink(words);
}

void OptionMenu::Setup(grip palette) {
    // 1. The arrow, the limits and the show count kept for the close.
    SaveMouse(savedCursorType_, savedCursorNumber_, savedCursorCel_, savedShowCount_, savedLimits_);
    opened_ = 1;

    // 2. A room change is on its way: nothing to show.
    if (gGlobals.roomMgr.pendingRoom != ROOM_NONE) {
        delete this;
        return;
    }

    // 3. Modal and pausing, except over a running link game.
    VRH_Room* room = VRH_RoomMgr::GetRoom();
    if (LinkGameRunning()) {
        SetModalMode(1);
    } else {
        SetModalMode(CONTEXT_MODAL);
        if (room) {
            room->Pause(true, false);
            paused_ = 1;
        }
    }

    // 4, 5. The panel, the tint around it outside link games, the mouse kept
    // on it.
    panelCel_ = MakeOptionPanel(&panelCelNumber_, panelRect_, kPanelPriority);
    if (gGlobals.gameMode != GM_LINK) {
        if (!palette && room) palette = room->Palette().OwnGrip();
        if (palette) {
            fade_.Start(SCREEN_WIDTH, SCREEN_HEIGHT, kFadePriority, OwnGrip(), palette, 0, panelRect_, 0, 0, 0);
            tinted_ = 1;
        }
    }
    PlaceOptionSprite(panel_, OwnGrip(), RES_CEL, panelCelNumber_, 1, OPTION_PANEL_X, OPTION_PANEL_Y, kPanelPriority);
    if (MouseInt* mouse = AMouseInt()) mouse->SetLimits(panelRect_);

    // 6, 7. The button set and its frame pieces.
    const OptionButtonSet set =
        ChooseOptionButtons(gGlobals.gameMode, VRH_RoomMgr::CurrentRoom(), gGlobals.roomMgr.previousRoom);
    count_ = set.count;
    std::memcpy(codes_, set.codes, sizeof codes_);
    std::memcpy(frameY_, set.frameY, sizeof frameY_);
    for (int f = 0; f < 4; ++f)
        DrawCel(CelData(panelCelNumber_), kFrameX, frameY_[f] - OPTION_PANEL_Y, RES_ANIM, OPTION_PANEL, 2 + f % 2,
                true, 0, false);

    // 8. The buttons.
    if (gFontMgr) gFontMgr->SetFont(kFont);
    for (int i = 0; i < count_; ++i)
        buttons_[i] = MakeOptionButton(OwnGrip(), panelCelNumber_, set.y[i], kButtonPriority,
                                 i % 2 ? OPTION_BUTTON_ODD : OPTION_BUTTON_EVEN,
                                 texts_.GetSquib(OPTION_TEXTS, uint32(OptionCaption(codes_[i])), false));

    // 9. In front.
    BringPopupToFront(*this);
    activeGuy_ = 0;
}

int OptionMenu::HandleMsg(Message& msg) {
    const grip self = OwnGrip();
    const OptionPanelMsg left = TakeOptionPanelMsg(*this, msg);
    if (left == OptionPanelMsg::TAKEN) return 1;
    if (left == OptionPanelMsg::KEY) {
        const int32 scan = msg.value;
        if (scan == kScanEsc || scan == kScanQ || scan == kScanC) {
            Cleanup();
        } else if (scan == kScanX && (msg.ShiftFlags() & kShiftAlt)) {
            Cleanup();
            if (gContextMgr) gContextMgr->Quit();
        } else if (IsFunctionKey(msg) && gApp) {
            return gApp->HandleMsg(msg);
        }
        return 1;
    }
    int index = -1;
    for (int i = 0; i < count_; ++i)
        if (msg.Source() && msg.Source() == buttons_[i]) index = i;
    if (index < 0) return 1;
    const uint8 code = codes_[index];
    switch (code) {
        case OPT_SAVE:
            if (gGlobals.gameMode == GM_LINK) {
                netSaveRequest = 11;
                Cleanup();
            } else {
                (new SaveMenu)->Setup(self, SAVE_MENU_SAVE);
            }
            break;
        case OPT_LOAD: (new SaveMenu)->Setup(self, SAVE_MENU_RESTORE); break;
        case OPT_REPLAY:
        case OPT_NEW_STORY: (new SubOptionMenu)->Setup(self, code); break;
        case OPT_SOUND:
        case OPT_MUSIC: (new NoiseMenu)->Setup(code); break;
        case OPT_CONTINUE: Cleanup(); break;
        case OPT_LEAVE:
        case OPT_LEAVE_LINK: (new SubOptionMenu)->Setup(self, OPT_LEAVE); break;
        default: APanicF("Unrecognized button type: %d", int(code));
    }
    return 1;
}

void OptionMenu::Cleanup() {
    if (tinted_) fade_.Restore();
    tinted_ = 0;
    // What the opening paused is resumed, a link game whose link went down
    // included.
    if (paused_)
        if (VRH_Room* room = VRH_RoomMgr::GetRoom()) room->Pause(false, false);
    paused_ = 0;
    Activate(false);
    delete this;
}

// ---------------------------------------------------------------------------
// SubOptionMenu

SubOptionMenu::SubOptionMenu()
    : savedLimits_(0, 0, 0, 0), savedCursorType_(0), savedCursorNumber_(0), savedCursorCel_(0),
      savedShowCount_(-1), savedFont_(0), texts_(), parent_(0), kind_(0), panel_(), panelRect_(0, 0, 0, 0),
      panelCel_(0), panelCelNumber_(0), done_(0), cancel_(0), opened_(0), paused_(0) {
    SetName("SubOptionMenu");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
    std::memset(question_, 0, sizeof question_);
}

SubOptionMenu::~SubOptionMenu() {
    AFlushNotices(OwnGrip());
    DeleteObject<VRH_Button>(done_);
    DeleteObject<VRH_Button>(cancel_);
    if (opened_) {
        Cut(panel_.OwnGrip(), CTX_SCRIM);
        ReleaseOptionPanel(panelCel_);
        RestoreMouse(savedCursorType_, savedCursorNumber_, savedCursorCel_, savedShowCount_, savedLimits_);
        if (gFontMgr && savedFont_) gFontMgr->SetFont(savedFont_);
    }
    opened_ = 0;
}

bool SubOptionMenu::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_RM_Popup::RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    if (!KeptCursorCheck(savedCursorType_, savedCursorNumber_, savedCursorCel_))
        return audit.Fail("SubOptionMenu g%d: kept cursor %d of %d, cel %d", OwnGrip(), int(savedCursorNumber_),
                          int(savedCursorType_), int(savedCursorCel_));
    if (!audit.Member(panel_, typeid(VRH_Guy)) || !panel_.RestoreCheck(audit)) return false;
    if (opened_ > 1 || !std::memchr(question_, 0, sizeof question_))
        return audit.Fail("SubOptionMenu g%d: kind %d", OwnGrip(), int(kind_));
    return true;
}

void SubOptionMenu::ListHostWords(HostWords& words) const {
    VRH_RM_Popup::ListHostWords(words);
    savedLimits_.ListLink(words);
    panelRect_.ListLink(words);
}

void SubOptionMenu::Setup(grip parent, uint8 kind) {
    // 1.
    parent_ = parent;
    kind_ = kind;
    SetModalMode(LinkGameRunning() ? 1 : CONTEXT_MODAL);

    // 2.
    if (gFontMgr) {
        savedFont_ = gFontMgr->FontNumber();
        gFontMgr->SetFont(kFont);
    }
    SaveMouse(savedCursorType_, savedCursorNumber_, savedCursorCel_, savedShowCount_, savedLimits_);
    opened_ = 1;

    // 3.
    panelCel_ = MakeOptionPanel(&panelCelNumber_, panelRect_, kSubPanelPriority);
    PlaceOptionSprite(panel_, OwnGrip(), RES_CEL, panelCelNumber_, 1, OPTION_PANEL_X, OPTION_PANEL_Y,
                      kSubPanelPriority);
    if (MouseInt* mouse = AMouseInt()) mouse->SetLimits(panelRect_);

    // 4. The question.
    int32 group = OPTION_TEXTS, entry = 0;
    if (kind == OPT_REPLAY) entry = 34;
    else if (kind == OPT_NEW_STORY) entry = gGlobals.gameMode == GM_LEGEND ? 57 : 35;
    else if (kind == OPT_LEAVE) group = OPTION_LEAVE_TEXTS, entry = 2;
    if (entry) {
        if (const char* text = texts_.GetSquib(group, uint32(entry), false))
            std::snprintf(question_, sizeof question_, "%s", text);
        DrawOptionPanelText(panelCelNumber_, 20, 68, question_, 100, 1, 254, 93, 90);
    }

    // 5. The frame pieces and the two buttons.
    DrawCel(CelData(panelCelNumber_), kFrameX, 127, RES_ANIM, OPTION_PANEL, 2, true, 0, false);
    done_ = MakeOptionButton(OwnGrip(), panelCelNumber_, kDoneY, kSubButtonPriority, OPTION_BUTTON_EVEN,
                       texts_.GetSquib(OPTION_TEXTS, kDoneText, false));
    cancel_ = MakeOptionButton(OwnGrip(), panelCelNumber_, kCancelY, kSubButtonPriority, OPTION_BUTTON_ODD,
                         texts_.GetSquib(OPTION_TEXTS, kCancelText, false));
    DrawCel(CelData(panelCelNumber_), kFrameX, 164, RES_ANIM, OPTION_PANEL, 3, true, 0, false);
    BringPopupToFront(*this);
    activeGuy_ = 0;
}

int SubOptionMenu::HandleMsg(Message& msg) {
    const OptionPanelMsg left = TakeOptionPanelMsg(*this, msg);
    if (left == OptionPanelMsg::TAKEN) return 1;
    if (left == OptionPanelMsg::KEY) {
        if (msg.value == kScanEsc || msg.value == kScanC) Cleanup();
        else if (msg.value == kScanA) ClickGuy(done_);
        return 1;
    }
    if (msg.Source() == cancel_) Cleanup();
    else if (msg.Source() == done_) Done();
    return 1;
}

void SubOptionMenu::PauseRoom() {
    if (LinkGameRunning() || paused_) return;
    if (VRH_Room* room = VRH_RoomMgr::GetRoom()) {
        room->Pause(true, false);
        paused_ = 1;
    }
}

void SubOptionMenu::Cleanup() {
    if (paused_)
        if (VRH_Room* room = VRH_RoomMgr::GetRoom()) room->Pause(false, false);
    paused_ = 0;
    Activate(false);
    delete this;
}

void SubOptionMenu::Done() {
    const grip parent = parent_;
    const uint8 kind = kind_;
    const int32 modeAtDone = gGlobals.gameMode;
    Cleanup();
    if (VRH_Room* p = parent ? AFindObject<VRH_Room>(parent) : nullptr) p->Cleanup();
    if (kind == OPT_NEW_STORY) {
        ResetCampaign();
        if (modeAtDone == GM_LEGEND) {
            ResetCampaign();
            gGlobals.roomMgr.menuErrorCode = 0;  // a new legend's road begins
            gGlobals.gameMode = GM_LEGEND;
            VRH_RoomMgr::NewRoom(ROOM_MAKECHAR);
        } else if (ReadDoneFlags() & 0x1F) {
            gGlobals.roomMgr.menuReturnMode = 1;
            VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
        } else {
            VRH_RoomMgr::NewRoom(ROOM_STORY);
        }
    } else if (kind == OPT_LEAVE) {
        if (LinkGameRunning()) LeaveLinkGame();
        else VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
    } else if (kind == OPT_REPLAY) {
        ReplayScenario(VRH_RoomMgr::CurrentRoom());
        VRH_RoomMgr::NewRoom(ROOM_WORLD);
    }
}

void LeaveLinkGame() {
    if (gCommMgr) {
        CommPacket p{};
        p.arg = VMSG_GOODBYE;
        p.len = int32(sizeof kGoodbye - 1);
        p.dest = gCommMgr->GetNodeId() == 0 ? 1 : 0;
        uint8 data[sizeof kGoodbye];
        std::memcpy(data, kGoodbye, sizeof kGoodbye);
        p.data = data;
        gCommMgr->Send(&p, true);
    }
    gGlobals.linkDown = 1;
    const int32 winner = gApp && gApp->state.localSideFlag == 2 ? 4 : 2;
    if (World* w = CurrentWorld()) w->EndBattleNow(winner);
}
