// The cinematic room, its table and its retry-or-quit popup.
#include "CINE.HPP"

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "MOUSEINT.HPP"
#include "SNAP.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"

namespace {

constexpr uint8 kScanEsc = 1;
constexpr uint8 kScanQ = 16;
constexpr uint8 kScanF4 = 62;
constexpr uint16 kAltFlag = 0x08;
constexpr int32 kDoneStoryLines = 0x1F;
constexpr int32 kMissingTextX = 23;
constexpr int32 kMissingTextY = 137;

// The rows: the introduction, then the story cinematics in ascending order
// (a story line's room-6 row, three room-1 rows, a room-0 row, three room-1
// rows, a room-0 row), then the closing row.
constexpr CineRow Intro(uint16 n, uint16 after, uint16 kb, uint16 next) { return {n, after, kb, next}; }
constexpr CineRow ChooseRow(uint16 n) { return {n, uint16(ROOM_CHOOSE), 2000, 0}; }
constexpr CineRow Region(uint16 n) { return {n, uint16(ROOM_STORY), 1000, 0}; }
constexpr CineRow LineEnd(uint16 n) { return {n, 0, 1000, 0}; }

constexpr CineRow kTable[CINE_TABLE_ROWS] = {
    Intro(15, ROOM_CINE, 2500, 20), Intro(20, ROOM_CINE, 1000, 30), Intro(30, ROOM_MAINMENU, 2500, 0),
    ChooseRow(3502), Region(3520), Region(3525), Region(3530), LineEnd(3540),
    Region(3545), Region(3550), Region(3555), LineEnd(3564),
    ChooseRow(3575), Region(3590), Region(3594), Region(3598), LineEnd(3605),
    Region(3610), Region(3614), Region(3618), LineEnd(3625),
    ChooseRow(3635), Region(3645), Region(3650), Region(3655), LineEnd(3662),
    Region(3666), Region(3670), Region(3674), LineEnd(3680),
    ChooseRow(3687), Region(3696), Region(3700), Region(3705), LineEnd(3712),
    Region(3716), Region(3720), Region(3725), LineEnd(3735),
    ChooseRow(3745), Region(3755), Region(3760), Region(3765), LineEnd(3775),
    Region(3780), Region(3785), Region(3790), LineEnd(3800),
    Intro(3805, ROOM_MAKECHAR, 2000, 0), Intro(3815, ROOM_WORLD, 1000, 0),
    {0, 0, 0, 0},
};

}  // namespace

const CineRow* CineTable() { return kTable; }

const CineRow* CineTableRow(int32 number) {
    // The closing row marks the table's end and names no cinematic: a
    // number 0 would match it and then find no movie 0.
    for (int k = 0; k + 1 < CINE_TABLE_ROWS; ++k)
        if (kTable[k].number == number) return &kTable[k];
    return nullptr;
}

// ---------------------------------------------------------------------------
// Cine

Cine::Cine() : backgroundCel_(0), roomAfter_(0), preload_(0), next_(0), found_(0), halted_(0) {
    SetName("Cine");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_UP | EV_KEY_DOWN);
}

Cine::~Cine() = default;

bool Cine::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Room::RestoreCheck(audit)) return false;
    if (!audit.Member(player_, typeid(TFlicSmacker)) || !player_.RestoreCheck(audit)) return false;
    if (!audit.Member(background_, typeid(VRH_Guy)) || !background_.RestoreCheck(audit)) return false;
    if (roomAfter_ < ROOM_NONE || roomAfter_ > ROOM_NUMBER_MAX || preload_ < 0 || found_ > 1 || halted_ > 1)
        return audit.Fail("Cine g%d: room after %d, preload %d", OwnGrip(), roomAfter_, preload_);
    return true;
}

void Cine::Setup() {
    VRH_Room::Setup();
    // The base room's set-up leaves the palette black; the room's error
    // popups are drawn in the room palette, which goes to the screen as each
    // opens (a movie brings its own palette).
    palette_.Load(ROOM_PALETTE);
    if (gMouse) gMouse->Hide();

    int32 number = 0;
    ACreateCel(&number, 0, 0, uint16(CINE_FRAME_WIDTH), uint16(CINE_FRAME_HEIGHT), 0, 0);
    backgroundCel_ = number;
    background_.SetContext(OwnGrip());
    background_.SetRes(RES_CEL, number, 1);
    background_.SetPos(0, 0);
    background_.JoinContext(CTX_SCRIM);
    background_.SetPriority(CINE_BACKGROUND_PRIORITY);

    const CineRow* row = CineTableRow(gGlobals.cinematicNumber);
    if (!row) {
        palette_.Apply();
        (new VRH_ErrorPopup)->Show(SQUIB_LINK, CINE_TEXT_UNKNOWN, ROOM_MAINMENU);
        halted_ = 1;
        return;
    }
    preload_ = row->preloadKB;
    if (gGlobals.roomMgr.menuReturnMode == 1) {
        gGlobals.roomMgr.menuReturnMode = 0;
        roomAfter_ = ROOM_MAINMENU;
        next_ = 0;
    } else {
        roomAfter_ = row->roomAfter;
        next_ = row->next;
        if (roomAfter_ == ROOM_NONE) {
            if (ReadDoneFlags() & kDoneStoryLines) {
                gGlobals.roomMgr.menuReturnMode = 1;
                roomAfter_ = ROOM_MAINMENU;
            } else {
                roomAfter_ = ROOM_STORY;
            }
        }
    }
    if (gGlobals.cinematicNumber == CINE_INTRO_LAST && (GetShiftFlags() & kAltFlag) &&
        AResExists(RES_MOVIE, CINE_INTRO_ALTERNATIVE))
        gGlobals.cinematicNumber = CINE_INTRO_ALTERNATIVE;
}

void Cine::Cycle() {
    VRH_Room::Cycle();
    MouseInt::Poll();
    if (halted_) return;
    if (!found_) {
        if (AResExists(RES_MOVIE, gGlobals.cinematicNumber)) {
            found_ = 1;
            return;
        }
        palette_.Apply();
        (new CineErrorPopup)->Setup();
        halted_ = 1;
        return;
    }
    const int result = player_.Play(gGlobals.cinematicNumber, preload_);
    gGlobals.cinematicNumber = next_;
    halted_ = 1;
    if (result == 0) {
        VRH_RoomMgr::NewRoom(roomAfter_);
        return;
    }
    palette_.Apply();
    (new VRH_ErrorPopup)->Show(SQUIB_LINK, CINE_TEXT_NOT_A_MOVIE, roomAfter_);
}

int Cine::HandleMsg(Message& msg) {
    if (msg.msgClass != MSG_EVENT) {
        VRH_Room::HandleMsg(msg);
        return 1;
    }
    if (msg.EvType() == EV_MOUSE_UP) {
        player_.RequestStop();
    } else if (msg.EvType() == EV_KEY_DOWN) {
        if (msg.value == kScanF4) {
            Snap* snap = Snap::Current(true);
            if (!snap->AutoOn()) snap->TakeSnapshot();
        } else {
            const int32 n = gGlobals.cinematicNumber;
            if (msg.value == kScanEsc && (n == CINE_INTRO_FIRST || n == CINE_INTRO_SECOND)) {
                roomAfter_ = ROOM_MAINMENU;
                next_ = 0;
            }
            player_.RequestStop();
        }
    }
    return 1;
}

VRH_SAVABLE_CLASS(Cine);

// ---------------------------------------------------------------------------
// CineErrorPopup

namespace {

// The popup's choice: retry lets the room look for its movie again, quit
// ends the program. Then the popup closes.
void Answer(CineErrorPopup& popup, bool retry) {
    if (retry) {
        if (Cine* cine = AFindObject<Cine>(gGlobals.roomMgr.roomGrip)) cine->Resume();
    } else if (gContextMgr) {
        gContextMgr->Quit();
    }
    popup.Cleanup();
}

}  // namespace

CineErrorPopup::CineErrorPopup() : VRH_DefaultPopup(2) { SetName("CineErrorPopup"); }

CineErrorPopup::~CineErrorPopup() = default;

void CineErrorPopup::Setup() {
    SetText(SQUIB_BUTTONS, CINE_TEXT_MISSING, 1);
    SetButtonText(0, SQUIB_BUTTONS, CINE_TEXT_RETRY);
    SetButtonText(1, SQUIB_BUTTONS, CINE_TEXT_QUIT);
    SetTextPos(kMissingTextX, kMissingTextY);
    Open(0, nullptr);
    BringToFront();
}

int CineErrorPopup::HandleNotice(Message& msg) {
    if ((msg.type & 0xFF) != NOTICE_CONTROL || msg.NoticeValue() != CTRL_CLICK) return 1;
    if (msg.Source() == Button(0))
        Answer(*this, true);
    else if (msg.Source() == Button(1))
        Answer(*this, false);
    return 1;
}

int CineErrorPopup::HandleEvent(Message& msg) {
    if (msg.EvType() == EV_KEY_DOWN && (msg.value == kScanEsc || msg.value == kScanQ)) {
        Answer(*this, false);
        return 1;
    }
    return VRH_DefaultPopup::HandleEvent(msg);
}

VRH_SAVABLE_CLASS(CineErrorPopup);
