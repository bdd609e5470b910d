// The victory and defeat panel; see VICTORY.HPP.
#include "VICTORY.HPP"

#include <cstdlib>
#include <cstring>

#include "APIRES.HPP"
#include "BYTES.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MOUSEINT.HPP"
#include "RESOURCE.HPP"
#include "ROOMART.HPP"
#include "SOUNDMGR.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "VRHPOPUP.HPP"

VRH_SAVABLE_CLASS(VictoryDefeat);

namespace {

constexpr int32 kCanvasPriority = 20010;
constexpr int32 kBannerPriority = 19990, kNotePriority = 19991, kTintPriority = 20000;
constexpr int32 kButtonPriority = 20011;
constexpr int32 kDoneX = 86, kDoneY = 253;
constexpr int32 kTextX = 85, kTextY = 90, kTextWidth = 102, kLineHeight = 14;
constexpr int32 kPortraitX = 37, kPortraitY = 80;
constexpr int32 kDoneLabel = 22;  // of table 1910
constexpr uint16 kShiftAlt = 0x08;
constexpr int32 kEsc = 1, kQ = 16, kX = 45, kC = 46;

bool LinkRunning() { return gGlobals.gameMode == GM_LINK && !gGlobals.linkDown; }

VRH_Application* App() { return AFindObject<VRH_Application>(gGlobals.appGrip); }

// Appends a name, cut to a character name's length, to out.
void AppendName(char* out, size_t size, size_t& n, const char* name) {
    const size_t len = strnlen(name, CHAR_NAME_MAX - 1);
    for (size_t i = 0; i < len && n + 1 < size; ++i) out[n++] = name[i];
    out[n] = 0;
}

}  // namespace

VictoryDefeat::VictoryDefeat()
    : fade_(), panel_(0), picture116_(0), picture118_(0), texts_(), panelRect_(0, 0, 0, 0),
      savedLimits_(0, 0, 0, 0), done_(0), canvas_(0), canvasNumber_(0), picture_(0), savedFont_(0),
      savedCursorType_(0), savedCursorNumber_(0), savedCursorCel_(0), won_(0), opened_(0), tinted_(0) {
    SetName("VictoryDefeat");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
    std::memset(text_, 0, sizeof text_);
}

VictoryDefeat::~VictoryDefeat() {
    AFlushNotices(OwnGrip());
    RoomArt::FreeControl(done_);
    for (grip* g : {&panel_, &picture116_, &picture118_}) RoomArt::Free(*g);
    if (tinted_) fade_.Restore();
    tinted_ = 0;
    if (!opened_) return;
    opened_ = 0;
    if (gFontMgr && savedFont_ && savedFont_ != FONT_MAIN) gFontMgr->SetFont(savedFont_);
    GiveCursorBack(savedCursorType_, savedCursorNumber_, savedCursorCel_, savedLimits_);
    RoomArt::FreeCanvas(canvas_);
}

int VictoryDefeat::Archive(uint16 mode, FILE* file) {
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        w.u32(0);
        w.u32(uint32(canvas_));
        w.i32(canvasNumber_);
        w.u32(uint32(picture_));
        w.u32(0);
        w.i32(savedFont_);
        w.u32(0);  // the last text fetched: a run-time address
        w.u8(savedCursorType_);
        w.zeros(3);
        w.i32(savedCursorNumber_);
        w.i32(savedCursorCel_);
        w.u32(0);
        w.u8(won_);
        if (file) std::fwrite(w.data().data(), 1, w.size(), file);
    } else if (mode == RESTORE_READ) {
        uint8 b[VICTORY_ARCHIVE_BYTES];
        if (file && std::fread(b, 1, sizeof b, file) == sizeof b) {
            ByteReader in(b, sizeof b);
            in.u32();
            canvas_ = grip(in.u32());
            canvasNumber_ = in.i32();
            picture_ = grip(in.u32());
            in.u32();
            savedFont_ = in.i32();
            in.u32();
            savedCursorType_ = in.u8();
            in.skip(3);
            savedCursorNumber_ = in.i32();
            savedCursorCel_ = in.i32();
            in.u32();
            won_ = in.u8() ? 1 : 0;
        }
    }
    return 1;
}

bool VictoryDefeat::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Room::RestoreCheck(audit)) return false;
    if (!audit.Member(fade_, typeid(FadeTo)) || !fade_.RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    if (!KeptCursorCheck(savedCursorType_, savedCursorNumber_, savedCursorCel_))
        return audit.Fail("VictoryDefeat g%d: kept cursor %d of %d, cel %d", OwnGrip(), int(savedCursorNumber_),
                          int(savedCursorType_), int(savedCursorCel_));
    if (!audit.Names<VRH_Button>(done_, "VictoryDefeat done") || !audit.Names<Guy>(panel_, "VictoryDefeat panel") ||
        !audit.Names<Guy>(picture116_, "VictoryDefeat 116") || !audit.Names<Guy>(picture118_, "VictoryDefeat 118"))
        return false;
    if (won_ > 1 || opened_ > 1 || tinted_ > 1 || !std::memchr(text_, 0, sizeof text_))
        return audit.Fail("VictoryDefeat g%d: flags %d %d %d", OwnGrip(), won_, opened_, tinted_);
    return true;
}

void VictoryDefeat::ListHostWords(HostWords& words) const {
    VRH_Room::ListHostWords(words);
    panelRect_.ListLink(words);
    savedLimits_.ListLink(words);
}

void VictoryDefeat::SubstituteNames(char* out, size_t size, const char* text, bool playerFirst) {
    if (!out || size == 0) return;
    out[0] = 0;
    if (!text) return;
    size_t n = 0;
    int counter = playerFirst ? 1 : 0;
    for (const char* p = text; *p;) {
        if (*p != '(') {
            if (n + 1 < size) out[n++] = *p;
            ++p;
            continue;
        }
        // A placeholder, whatever it says, becomes the next name; one that
        // is never closed runs to the text's end.
        AppendName(out, size, n, counter % 2 ? gGlobals.playerChar.name : gGlobals.opponentChar.name);
        ++counter;
        const char* close = std::strchr(p, ')');
        if (!close) break;
        p = close + 1;
    }
    out[n] = 0;
}

int32 VictoryDefeat::TextEntry(bool won) {
    if (gGlobals.gameMode == GM_LINK) return won ? 101 : 102;
    if (gGlobals.gameMode == GM_LEGEND) return 2 * gGlobals.level + (won ? 1 : 2);
    const AppState* s = CurrentAppState();
    char name[sizeof s->scenarioName + 1] = {};
    if (s) std::memcpy(name, s->scenarioName, sizeof s->scenarioName);
    const int32 scenario = int32(std::strtol(name, nullptr, 10));
    return scenario + (won ? 0 : 1);
}

void VictoryDefeat::Setup(grip palette, bool won) {
    // 1, 2. The outcome; the panel's font.
    won_ = won ? 1 : 0;
    gGlobals.lastBattleWon = won_;
    savedFont_ = gFontMgr ? gFontMgr->FontNumber() : 0;
    if (gFontMgr && savedFont_ != FONT_MAIN) gFontMgr->SetFont(FONT_MAIN);

    // 3, 4. The link watched while it is up; modal; the arrow and the
    // mouse's limits kept for the close.
    if (LinkRunning()) SetLinkWatch(true);
    SetModalMode(CONTEXT_MODAL);
    KeepCursor(&savedCursorType_, &savedCursorNumber_, &savedCursorCel_, &savedLimits_);
    opened_ = 1;

    // 5. The panel's picture in a canvas of its size.
    picture_ = ALoad(RES_ANIM, VICTORY_PANEL, false);
    int32 w = 0, h = 0;
    if (!CelSize(RES_ANIM, VICTORY_PANEL, 1, &w, &h))
        APanicF("VictoryDefeat::Setup() - bad panel %d", int(VICTORY_PANEL));
    panelRect_.Set(VICTORY_PANEL_X, VICTORY_PANEL_Y, VICTORY_PANEL_X - 1 + w, VICTORY_PANEL_Y - 1 + h);
    canvas_ = ACreateCel(&canvasNumber_, 0, 0, uint16(w), uint16(h), 0, uint16(kCanvasPriority));
    uint8* canvas = RoomArt::Pixels(canvas_);
    DrawCel(canvas, 0, 0, RES_ANIM, VICTORY_PANEL, 1, false, 0, false);

    // 6, 7. The sprites; the mouse kept on the panel.
    panel_ = RoomArt::Sprite(*this, RES_CEL, canvasNumber_, 1, VICTORY_PANEL_X, VICTORY_PANEL_Y, kCanvasPriority, true);
    picture116_ = RoomArt::Sprite(*this, RES_ANIM, 116, 5, 0, 0, kBannerPriority, true);
    picture118_ = RoomArt::Sprite(*this, RES_ANIM, 118, 1, 0, 25, kNotePriority, true);
    if (MouseInt* mouse = AMouseInt()) mouse->SetLimits(panelRect_);
    AUpdateScreen();

    // 8. The tint outside the panel.
    if (palette && AFindObject<TPalette>(palette)) {
        fade_.Start(SCREEN_WIDTH, SCREEN_HEIGHT, kTintPriority, OwnGrip(), palette, 0, panelRect_, 0, 0, 0);
        tinted_ = 1;
    }

    // 9, 10. The frames, the text and the portrait.
    DrawCel(canvas, 35, 77, RES_ANIM, VICTORY_PANEL, 2, true, 0, false);
    DrawCel(canvas, 64, 212, RES_ANIM, VICTORY_PANEL, 3, true, 0, false);
    const int32 entry = TextEntry(won);
    // A text that is not there is fatal in the lookup.
    const char* squib = texts_.GetSquib(VICTORY_TEXTS, uint32(entry), false);
    if (gGlobals.gameMode == GM_LINK)
        SubstituteNames(text_, sizeof text_, squib, won);
    else
        CopyBounded(text_, sizeof text_, squib);
    if (gGlobals.gameMode == GM_LINK || gGlobals.gameMode == GM_LEGEND) {
        const CharacterRecord& me = gGlobals.playerChar;
        for (int32 part : {me.head, me.face, me.body})
            if (part > 0 && AResExists(RES_ANIM, part)) DrawCel(canvas, kPortraitX, kPortraitY, RES_ANIM, part, 1, true, 0, false);
    } else if (const int32 hero = GetPortraitAnim(gGlobals.storyPath, 1); hero && AResExists(RES_ANIM, hero)) {
        DrawCel(canvas, kPortraitX, kPortraitY, RES_ANIM, hero, won ? 3 : 2, true, 0, false);
    }

    // 11. The narration of the text, outside link games.
    if (VRH_Application* app = App()) {
        app->roomSound.Stop();
        if (gGlobals.gameMode != GM_LINK)
            app->roomSound.Play(uint32(VICTORY_TEXTS) * 10000u + uint32(entry), 127, int32(MakePan(100, 100)), 0, 1);
    }

    // 12. Done.
    done_ = RoomArt::Button(OwnGrip(), kDoneX, kDoneY, kButtonPriority, VICTORY_DONE_ANIM, canvasNumber_,
                            VICTORY_PANEL_X, VICTORY_PANEL_Y, texts_.GetSquib(1910, kDoneLabel, false));

    // 13. The text, 14 pixels a line.
    SetFontColors(254, 94, 102, 94, 102, 156, 144);
    DrawSpacedText(canvas, kTextX, kTextY, text_, kTextWidth, 0, kLineHeight);

    // 14. Shown and in front: it takes the events first and, modal, keeps
    // them and the cycles from the battle.
    AAddDirtyRect(panelRect_);
    Context::Activate(true);
    if (gContextMgr) gContextMgr->Contexts().Move(uint32(OwnGrip()), L_FRONT);
    activeGuy_ = 0;
}

int VictoryDefeat::HandleMsg(Message& msg) {
    const grip self = OwnGrip();
    const uint32 serial = ObjectMgr::Serial(self);
    if (VRH_Room::HandleMsg(msg)) return 1;
    if (ObjectMgr::Serial(self) != serial) return 1;
    if (msg.msgClass == MSG_EVENT) {
        const uint16 ev = msg.EvType();
        if (ev == EV_MOUSE_UP) {
            if (Object* guy = activeGuy_ ? AFindObject<Object>(activeGuy_) : nullptr) guy->HandleMsg(msg);
            return 1;
        }
        if (ev != EV_KEY_DOWN) return 1;
        if (IsFunctionKey(msg)) {
            VRH_Application* app = App();
            return app ? app->HandleMsg(msg) : 1;
        }
        if (msg.value == kEsc || msg.value == kQ || msg.value == kC) {
            Leave();
        } else if (msg.value == kX && (msg.ShiftFlags() & kShiftAlt)) {
            Cleanup();
            if (gContextMgr) gContextMgr->Quit();
        }
        return 1;
    }
    if (msg.msgClass != MSG_NOTICE || (msg.type & 0xFF) != NOTICE_CONTROL) return 1;
    const int32 value = msg.NoticeValue();
    if (value != CTRL_CLICK) APanicF("Unrecognized button notice reply: %d", int(value));
    if (msg.Source() != done_) APanicF("Unrecognized button type: %d", int(value));
    Leave();
    return 1;
}

void VictoryDefeat::Leave() {
    const int32 room = won_ || gGlobals.gameMode == GM_LINK ? ROOM_ASSESS : ROOM_DEATH;
    Cleanup();
    VRH_RoomMgr::NewRoom(room);
}

void VictoryDefeat::Cleanup() {
    if (tinted_) fade_.Restore();
    tinted_ = 0;
    Context::Activate(false);
    if (VRH_Application* app = App()) app->roomSound.Stop();
    delete this;
}
