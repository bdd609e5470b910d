// The room both halls are built on (VRHHALL.HPP).
#include "VRHHALL.HPP"

#include <cstring>
#include <string>

#include "GRAPHMGR.HPP"
#include "MAKECHAR.HPP"
#include "MEMMGR.HPP"
#include "MOUSE.HPP"
#include "ROOMART.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "VRHPOPUP.HPP"

namespace {

constexpr int32 kBackgroundAnim = 8050, kPalette = 8050, kPanelAnim = 8052, kButtonAnim = 8054;
constexpr int32 kLeftAnim = 8055, kRightAnim = 8056, kBannerAnim = 9004;
constexpr int32 kMenuTexts = 7010, kKeptText = 104;
constexpr int32 kPanelY = 94, kPanelW = 320, kPanelH = 142;
constexpr int32 kPortraitX = 140, kPortraitY = 24, kBannerY = 102;
constexpr int32 kBackgroundPriority = 100, kPanelPriority = 200, kTextPriority = 300, kMarkerPriority = 310;
enum { kName, kTitle };

constexpr uint8 kScanX = 45, kScanF1 = 59, kScanF10 = 68, kScanF11 = 87, kScanF12 = 88;

void FreeData(grip& g) {
    if (g) AFree(g);
    g = 0;
}

bool IsKeyDown(const Message& msg) {
    return msg.msgClass == MSG_EVENT && msg.EvType() == EV_KEY_DOWN;
}

// The name of the copy the merge of the hall being set up made of its
// damaged file, told once the screen stands (in the same set-up).
std::string& MergeKeptAs() {
    static std::string name;
    return name;
}

}  // namespace

VRH_Hall::VRH_Hall()
    : records_(0), capacity_(0), count_(0), header_{}, shown_(-1), previous_(-1), next_(-1), addLegend_(0),
      leaving_(0), canWrite_(0), writeFailed_(0), sliding_(0), slideDone_(1), redrawPending_(0), steps_(0),
      slideDirection_(0), deletions_(0), columnMode_(1), paletteToggle_(0), remap_{}, background_(0),
      backgroundCel_(0), backgroundNumber_(0), panelCels_{}, panelNumbers_{}, panelOf_{0, 1, 2}, panelSprites_{},
      textCels_{}, textNumbers_{}, textSprites_{}, markerCel_(0), markerSprite_(0), markerNumber_(0), left_(0),
      right_(0), del_(0), exit_(0) {
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
}

VRH_Hall::~VRH_Hall() { VRH_Hall::Cleanup(); }

bool VRH_Hall::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Room::RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    if (capacity_ < 0 || capacity_ > HALL_FILE_MAX_RECORDS + 1 || count_ < 0 || count_ > capacity_ ||
        (count_ > 0 && !records_))
        return audit.Fail("%s g%d: %d records in room for %d", Name(), OwnGrip(), int(count_), int(capacity_));
    if (records_ && !audit.ClaimData(records_, uint32(capacity_) * uint32(RecordBytes()), this)) return false;
    auto index = [&](int32 v) { return v >= -1 && v < count_; };
    if (!index(shown_) || !index(previous_) || !index(next_) || !index(header_.current))
        return audit.Fail("%s g%d: record %d of %d", Name(), OwnGrip(), int(shown_), int(count_));
    if (addLegend_ > 1 || leaving_ > 2 || canWrite_ > HALL_WRITE_KEEPING_OLD || writeFailed_ > 2 || sliding_ > 1 ||
        slideDone_ > 1 || redrawPending_ > 1 || steps_ < 0 || steps_ > HALL_SLIDE_STEPS || slideDirection_ < -1 ||
        slideDirection_ > 1 || deletions_ < 0 || columnMode_ != 1 || paletteToggle_ < 0 || paletteToggle_ > 1)
        return audit.Fail("%s g%d: slide state", Name(), OwnGrip());
    int seen = 0;
    for (int32 p : panelOf_) {
        if (p < 0 || p >= HALL_PANELS || (seen & (1 << p))) return audit.Fail("%s g%d: panels", Name(), OwnGrip());
        seen |= 1 << p;
    }
    for (grip g : remap_)
        if (g && !audit.ClaimData(g, 8, this)) return false;
    for (grip g : {left_, right_, del_, exit_})
        if (!audit.Names<VRH_Button>(g, "hall button")) return false;
    return true;
}

uint8* VRH_Hall::RecordBytesAt(int32 i) const {
    if (!records_ || i < 0 || i >= count_) return nullptr;
    return static_cast<uint8*>(ADeref(records_)) + size_t(i) * RecordBytes();
}

bool VRH_Hall::Deleted(int32 i) const {
    const uint8* r = RecordBytesAt(i);
    return r && r[HALL_DELETED_OFFSET] != 0;
}

int32 VRH_Hall::RecordId(int32 i) const {
    const uint8* r = RecordBytesAt(i);
    int32 id = 0;
    if (r) std::memcpy(&id, r + HALL_ID_OFFSET, sizeof id);
    return id;
}

grip VRH_Hall::PanelCel(int place) const {
    return place >= 0 && place < HALL_PANELS ? panelCels_[panelOf_[place]] : 0;
}

void VRH_Hall::TakeRecords(const void* records, int32 count) {
    FreeData(records_);
    const size_t bytes = RecordBytes();
    capacity_ = count + 1;
    records_ = AAlloc(size_t(capacity_) * bytes);
    uint8* to = static_cast<uint8*>(ADeref(records_));
    std::memset(to, 0, size_t(capacity_) * bytes);
    if (count > 0) std::memcpy(to, records, size_t(count) * bytes);
    count_ = count;
}

void VRH_Hall::StartLoad() {
    count_ = 0;
    header_ = CampaignHeader{};
    header_.current = -1;
    canWrite_ = 0;
    writeFailed_ = 0;
}

bool VRH_Hall::TakeFile(const CampaignHeader& header, const void* records, int32 count, int32 current, bool cut,
                        bool damaged) {
    if (cut && canWrite_) {
        // More records than the hall holds: written from those it holds,
        // the file would lose the others.
        canWrite_ = HALL_WRITE_NONE;
        writeFailed_ = addLegend_;
    } else if (damaged && canWrite_) {
        canWrite_ = HALL_WRITE_KEEPING_OLD;
    }
    header_ = header;
    TakeRecords(records, count);
    header_.count = count_;
    header_.current = current;
    if (addLegend_) {
        Merge();
        if (canWrite_) {
            std::string& keptAs = MergeKeptAs();
            if (!WriteRecords(canWrite_ == HALL_WRITE_KEEPING_OLD, &keptAs)) {
                writeFailed_ = 1;
            } else {
                canWrite_ = HALL_WRITE;
                if (!keptAs.empty()) writeFailed_ = 2;
            }
        }
        return true;
    }
    if (count_ == 0) return false;
    SortRecords();
    // A `current` that names no record (deletions do not renumber it in
    // every writer) shows the first.
    shown_ = header_.current >= 0 ? header_.current : 0;
    return true;
}

void VRH_Hall::SettleMerge(int32 id) {
    SortRecords();
    header_.current = -1;
    for (int32 i = 0; i < count_ && header_.current < 0; ++i)
        if (RecordId(i) == id) header_.current = i;
    header_.count = count_;
    shown_ = header_.current;
}

int32 VRH_Hall::CurrentAmongKept() const {
    int32 kept = 0, current = 0;
    for (int32 i = 0; i < count_; ++i) {
        if (i == header_.current) current = kept;
        if (!Deleted(i)) ++kept;
    }
    if (current >= kept) current = kept > 0 ? kept - 1 : 0;
    return current;
}

const char* VRH_Hall::Text(int32 group, int32 entry) {
    const char* t = texts_.GetSquib(group, uint32(entry), true);
    return t ? t : "";
}

const char* VRH_Hall::Text(int32 entry) { return Text(HALL_TEXTS, entry); }

// ---------------------------------------------------------------------------
// The screen

void VRH_Hall::Setup() {
    RoomMgrFields& f = gGlobals.roomMgr;
    f.menuReturnMode = f.menuErrorCode;
    f.menuErrorCode = NothingToShow();
    addLegend_ = f.previousRoom == ROOM_ASSESS ? 1 : 0;
    if (!LoadRecords()) {
        VRH_Room::Setup();
        leaving_ = 1;
        return;
    }
    f.menuErrorCode = 0;
    VRH_Room::Setup();

    backgroundCel_ = RoomArt::Canvas(&backgroundNumber_, SCREEN_WIDTH, SCREEN_HEIGHT, 0);
    uint8* canvas = RoomArt::Pixels(backgroundCel_);
    DrawCel(canvas, 0, 0, RES_ANIM, kBackgroundAnim, 1, false, 0, false);
    background_ = RoomArt::Sprite(*this, RES_CEL, backgroundNumber_, 1, 0, 0, kBackgroundPriority, true);
    palette_.Load(kPalette);

    for (int k = 0; k < 2; ++k) {
        remap_[k] = AAlloc(8);
        uint8* table = static_cast<uint8*>(ADeref(remap_[k]));
        for (int i = 0; i < 8; ++i) table[i] = uint8(192 + 8 * k + i);
    }
    for (int p = 0; p < HALL_PANELS; ++p) {
        panelCels_[p] = RoomArt::Canvas(&panelNumbers_[p], kPanelW, kPanelH, 254);
        panelOf_[p] = p;
        panelSprites_[p] = RoomArt::Sprite(*this, RES_CEL, panelNumbers_[p], 1, kPanelW * (p - 1), kPanelY,
                                           kPanelPriority, true);
    }
    DrawRecord(0);

    // The fixed texts, drawn on the background.
    RoomArt::Text(backgroundCel_, HALL_FONT_HEADING, HALL_HEADING_COLOURS, 0, 9, Text(1), SCREEN_WIDTH, 1);
    DrawFixedTexts();

    for (int i = 0; i < TextCount() && i < HALL_MAX_TEXTS; ++i) {
        const HallTextPlace t = TextPlace(i);
        textCels_[i] = RoomArt::Canvas(&textNumbers_[i], uint16(t.w), uint16(t.h), 254);
        textSprites_[i] = RoomArt::Sprite(*this, RES_CEL, textNumbers_[i], 1, t.x, t.y, kTextPriority, true);
    }
    markerCel_ = RoomArt::Canvas(&markerNumber_, 60, 15, 254);
    RoomArt::Text(markerCel_, HALL_FONT_MAIN, HALL_LINE_COLOURS, 0, 2, Text(3), 60, 1);
    markerSprite_ = RoomArt::Sprite(*this, RES_CEL, markerNumber_, 1, 25, 45, kMarkerPriority, true);
    ShowMarker(false);

    AddButtons();
    left_ = RoomArt::Button(*this, 23, 64, kLeftAnim, backgroundNumber_, nullptr);
    right_ = RoomArt::Button(*this, 268, 64, kRightAnim, backgroundNumber_, nullptr);
    del_ = RoomArt::Button(*this, 262, 236, kButtonAnim, backgroundNumber_, Text(8));
    exit_ = RoomArt::Button(*this, 291, 236, kButtonAnim, backgroundNumber_, Text(9));
    // After a game the hall opens on the current record, which stays.
    if (addLegend_) SetButton(del_, false);

    DrawTexts();
    SelectRecord(0);
    UpdateDeleteButton();

    if (gMouse) gMouse->ForceShowCount(0);
    if (gGraphicsMgr) gGraphicsMgr->Update();
    palette_.FadeIn(ROOM_FADE_STEPS);
    if (writeFailed_ == 1) TellWriteFailed(ROOM_NONE);
    if (writeFailed_ == 2) TellKept(MergeKeptAs(), ROOM_NONE);
    MergeKeptAs().clear();
}

void VRH_Hall::Cleanup() {
    for (grip* g : {&left_, &right_, &del_, &exit_}) RoomArt::FreeControl(*g);
    for (grip& g : textSprites_) RoomArt::Free(g);
    for (grip& g : panelSprites_) RoomArt::Free(g);
    RoomArt::Free(markerSprite_);
    RoomArt::Free(background_);
    for (grip& g : textCels_) RoomArt::FreeCanvas(g);
    for (grip& g : panelCels_) RoomArt::FreeCanvas(g);
    RoomArt::FreeCanvas(markerCel_);
    RoomArt::FreeCanvas(backgroundCel_);
    for (grip& g : remap_) FreeData(g);
    FreeData(records_);
    capacity_ = 0;
    count_ = 0;
}

void VRH_Hall::DrawRecord(int32 which) {
    const int place = which < 0 ? 0 : which > 0 ? 2 : 1;
    const grip cel = panelCels_[panelOf_[place]];
    RoomArt::Fill(cel, 254);
    const int32 index = which == 0 ? shown_ : which > 0 ? next_ : previous_;
    if (RecordBytesAt(index)) {
        const HallPortrait look = Portrait(index);
        uint8* px = RoomArt::Pixels(cel);
        DrawCel(px, 0, 0, RES_ANIM, kPanelAnim, 1, true, 0, false);
        DrawCel(px, 160, 0, RES_ANIM, kPanelAnim, 2, true, 0, false);
        // The edge pieces of the one column mode there is.
        const int32 edges[][2] = {{3, 12}, {4, 254}, {5, 0}, {6, 242}};
        for (const auto& e : edges) DrawCel(px, e[1], 0, RES_ANIM, kPanelAnim, e[0], true, 0, false);

        // The middle panel takes 192-199 while the toggle is 0, a side panel
        // the other eight.
        const bool low = (which == 0) == (paletteToggle_ == 0);
        const int32 first = low ? 192 : 200;
        const grip remap = remap_[low ? 0 : 1];
        const int32 colour = look.colour >= 0 && look.colour < LEGEND_COLOURS ? look.colour : 0;
        palette_.CopyFromRes(SIDE_SCHEME_PALETTE, 192 + 8 * (colour / 2), 8, first);
        palette_.ApplyRange(first, first + 8);
        MakeChar::DrawPortrait(px, kPortraitX, kPortraitY, look.body, look.face, look.head, remap);
        DrawCel(px, kPortraitX, kBannerY, RES_ANIM, kBannerAnim, (colour & 1) ? 3 : 2, true, remap, false);
    }
    RoomArt::Redraw(panelSprites_[place]);
}

void VRH_Hall::ClearTexts() {
    for (int i = 0; i < TextCount() && i < HALL_MAX_TEXTS; ++i) {
        RoomArt::Fill(textCels_[i], 254);
        RoomArt::Redraw(textSprites_[i]);
    }
}

void VRH_Hall::DrawNameTitle(const char* name, int32 score) {
    for (int i : {kName, kTitle}) RoomArt::Fill(textCels_[i], 254);
    if (name) {
        RoomArt::Text(textCels_[kName], HALL_FONT_HEADING, HALL_HEADING_COLOURS, 0, 0, name, TextPlace(kName).w, 1);
        int32 group = 0, entry = 0;
        GetAlignmentText(&group, &entry);
        std::string title = Text(group, entry);
        GetExperienceLevel(&group, &entry, score);
        title += " ";
        title += Text(group, entry);
        RoomArt::Text(textCels_[kTitle], HALL_FONT_HEADING, HALL_HEADING_COLOURS, 0, 0, title.c_str(),
                      TextPlace(kTitle).w, 1);
    }
    for (int i : {kName, kTitle}) RoomArt::Redraw(textSprites_[i]);
}

void VRH_Hall::SetButton(grip button, bool on) {
    VRH_Button* b = AFindObject<VRH_Button>(button);
    if (!b) return;
    const bool deaf = b->State() == BUTTON_DISABLED;
    if (on && deaf) {
        b->Listen(true);
    } else if (!on && !deaf) {
        b->Listen(false);
        b->SetState(BUTTON_DISABLED);
    }
    b->Draw();
    RoomArt::Redraw(background_);
}

void VRH_Hall::ShowMarker(bool on) {
    Guy* g = AFindObject<Guy>(markerSprite_);
    if (!g || g->TestFlag(SCRIM_HIDDEN) == !on) return;
    RoomArt::Redraw(markerSprite_);
    if (on)
        g->Show();
    else
        g->Hide();
    RoomArt::Redraw(markerSprite_);
}

void VRH_Hall::SelectRecord(int32 direction) {
    if (direction > 0 && next_ >= 0) shown_ = next_;
    if (direction < 0 && previous_ >= 0) shown_ = previous_;
    previous_ = next_ = -1;
    for (int32 i = shown_ - 1; i >= 0 && previous_ < 0; --i)
        if (!Deleted(i)) previous_ = i;
    for (int32 i = shown_ + 1; i < count_ && next_ < 0; ++i)
        if (!Deleted(i)) next_ = i;
    SetButton(left_, previous_ >= 0);
    SetButton(right_, next_ >= 0);
}

void VRH_Hall::UpdateDeleteButton() {
    if (!addLegend_) return;
    const bool current = shown_ == header_.current;
    ShowMarker(current);
    SetButton(del_, !current);
}

void VRH_Hall::ShowRecord() {
    SelectRecord(slideDirection_);
    UpdateDeleteButton();
    DrawTexts();
}

void VRH_Hall::StartSlide(int32 direction) {
    if (Busy() || (direction > 0 ? next_ : previous_) < 0) return;
    sliding_ = 1;
    ClearTexts();
    slideDone_ = 0;
    slideDirection_ = direction;
    steps_ = 0;
    DrawRecord(direction);
}

void VRH_Hall::SlideStep() {
    const int32 dx = -HALL_SLIDE_STEP * slideDirection_;
    for (int place : {1, 1 + slideDirection_}) {
        RoomArt::Redraw(panelSprites_[place]);
        if (Guy* g = AFindObject<Guy>(panelSprites_[place])) g->MoveBy(dx, 0);
        RoomArt::Redraw(panelSprites_[place]);
    }
    if (++steps_ >= HALL_SLIDE_STEPS) {
        sliding_ = 0;
        slideDone_ = 1;
        redrawPending_ = 1;
    }
}

// The pictures move on one place against the slide: the middle sprite
// shows the record that came in, the side it came from the far side's
// picture, the other side the record shown before.
void VRH_Hall::SwapPanels() {
    const int32 old[HALL_PANELS] = {panelOf_[0], panelOf_[1], panelOf_[2]};
    if (slideDirection_ > 0) {
        panelOf_[1] = old[2];
        panelOf_[2] = old[0];
        panelOf_[0] = old[1];
    } else {
        panelOf_[1] = old[0];
        panelOf_[0] = old[2];
        panelOf_[2] = old[1];
    }
    for (int p = 0; p < HALL_PANELS; ++p)
        if (Guy* g = AFindObject<Guy>(panelSprites_[p])) {
            RoomArt::Redraw(panelSprites_[p]);
            g->SetRes(RES_CEL, panelNumbers_[panelOf_[p]], 1);
            g->SetPos(kPanelW * (p - 1), kPanelY);
            RoomArt::Redraw(panelSprites_[p]);
        }
    paletteToggle_ ^= 1;
}

void VRH_Hall::Cycle() {
    if (leaving_) {
        // Nothing to show: the main menu, asked for once.
        if (leaving_ == 1 && gGlobals.roomMgr.pendingRoom == ROOM_NONE) VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
        leaving_ = 2;
        return;
    }
    if (redrawPending_) {
        redrawPending_ = 0;
        ShowRecord();
        SwapPanels();
    } else if (sliding_ && !slideDone_) {
        SlideStep();
    }
    VRH_Room::Cycle();
}

// ---------------------------------------------------------------------------
// Deleting and leaving

void VRH_Hall::TellWriteFailed(int32 room) {
    VRH_ErrorPopup* popup = new VRH_ErrorPopup;
    popup->Show(kMenuTexts, NotWritten(), room);
}

void VRH_Hall::TellKept(const std::string& copy, int32 room) {
    VRH_ErrorPopup* popup = new VRH_ErrorPopup;
    popup->SetText(kMenuTexts, kKeptText, 1);
    const std::string text = std::string(Text(kMenuTexts, kKeptText)) + "\n" + copy;
    popup->ShowText(text.c_str(), room);
}

bool VRH_Hall::WriteDeletions() {
    // Without disk files nothing is kept, by design.
    if (!gGlobals.diskFiles) return true;
    std::string keptAs;
    if (!canWrite_ || !WriteRecords(canWrite_ == HALL_WRITE_KEEPING_OLD, &keptAs)) {
        TellWriteFailed(PrepareLeave());
        return false;
    }
    canWrite_ = HALL_WRITE;
    if (keptAs.empty()) return true;
    TellKept(keptAs, PrepareLeave());
    return false;
}

void VRH_Hall::Leave() {
    const int32 room = PrepareLeave();
    if (gGlobals.roomMgr.pendingRoom == ROOM_NONE) VRH_RoomMgr::NewRoom(room);
}

void VRH_Hall::Delete() {
    uint8* r = RecordBytesAt(shown_);
    if (Busy() || !r || r[HALL_DELETED_OFFSET] || (addLegend_ && shown_ == header_.current)) return;
    ++deletions_;
    r[HALL_DELETED_OFFSET] = 1;
    if (previous_ >= 0) {
        StartSlide(-1);
    } else if (next_ >= 0) {
        StartSlide(1);
    } else if (WriteDeletions()) {
        Leave();
    }
}

void VRH_Hall::Exit() {
    if (Busy()) return;
    if (deletions_ && !WriteDeletions()) return;
    Leave();
}

int VRH_Hall::HandleMsg(Message& msg) {
    if (IsKeyDown(msg)) {
        const int32 k = msg.value;
        grip button = 0;
        if (KeyButton(k, &button)) {
            if (button) ClickGuy(button);
            return 1;
        }
        if (k == kScanX || (k >= kScanF1 && k <= kScanF10) || k == kScanF11 || k == kScanF12) return 0;
        return VRH_Room::HandleMsg(msg);
    }
    if (msg.msgClass == MSG_NOTICE && (msg.type & 0xFF) == NOTICE_CONTROL) {
        const grip source = msg.Source();
        const bool own = IsOwnControl(source);
        if (source && (own || source == left_ || source == right_ || source == del_ || source == exit_)) {
            if (msg.NoticeValue() != CTRL_CLICK) APanicF("Unrecognized button notice reply: %d", int(msg.NoticeValue()));
            if (own)
                OwnControlClicked(source);
            else if (source == left_)
                StartSlide(-1);
            else if (source == right_)
                StartSlide(1);
            else if (source == del_)
                Delete();
            else
                Exit();
            return 1;
        }
    }
    const int taken = VRH_Room::HandleMsg(msg);
    if (!taken && msg.msgClass == MSG_EVENT && msg.EvType() == EV_MOUSE_UP && activeGuy_)
        if (Object* active = AFindObject<Object>(activeGuy_)) return active->HandleMsg(msg);
    return taken;
}
