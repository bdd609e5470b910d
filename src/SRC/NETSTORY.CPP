// The starting-point agreement of a link game (NETSTORY.HPP).
#include "NETSTORY.HPP"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "APIRES.HPP"
#include "BYTES.HPP"
#include "COMMMGR.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MOUSE.HPP"
#include "MOUSEINT.HPP"
#include "PALETTE.HPP"
#include "ROOMART.HPP"
#include "STORY.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "VRHPOPUP.HPP"
#include "os_linux.hpp"

namespace {

constexpr uint8 kScanEsc = 1, kScanX = 45;
constexpr uint16 kAltFlag = 0x08;
constexpr int32 kRightButton = 2;
constexpr int32 kMapAnim = 190, kMapPalette = 190;
constexpr int32 kPanelAnim = 221, kMarkerAnim = 205, kButtonAnim = 129;
constexpr int32 kOwnMarkerCel = 3, kPeerMarkerCel = 6;
constexpr int32 kPeerCursorCel = 9;
constexpr int32 kFontMain = 9050, kFontHeading = 9052;
constexpr int32 kTextsMap = 1000, kTextsRegions = 1070;
constexpr int32 kCaptionW = 70, kCaptionH = 72;
constexpr int32 kCaptionPriority[2] = {250, 240};
constexpr int32 kOverlayPriority = 100, kMarkerPriority = 300, kCursorPriority = 10000;
constexpr int32 kOnTop = 0x3fffffff;
constexpr int kShown = CTX_CYCLE | CTX_SCRIM;
constexpr uint8 kHeadingColours[7] = {254, 93, 76, 74, 74, 48, 0};
constexpr uint8 kNameColours[7] = {254, 93, 90, 93, 90, 93, 90};
constexpr uint32 kBlinkStep = 25;
constexpr int32 kFirstFrameTries = 12, kLaterFrameTries = 4;
constexpr int kMessagesPerCycle = 3;
constexpr uint32 kLingerTicks = 10;
constexpr uint32 kBattleClock = 1001;

// Where a region's choice markers stand.
constexpr int16 kMarkers[NETSTORY_REGIONS][2] = {
    {108, 128}, {231, 55}, {216, 126}, {250, 295}, {115, 260}, {163, 295}, {19, 155}, {37, 55},
    {111, 45},  {122, 200}, {41, 240}, {31, 295},  {201, 167}, {290, 137}, {275, 238},
};

TClock* Clock() { return gEventMgr ? &gEventMgr->GameClock() : nullptr; }
uint32 UpdateClock() { return Clock() ? Clock()->Update() : 0; }

int32 LocalSide() {
    const AppState* s = CurrentAppState();
    return s && s->localSideFlag == 4 ? 4 : 2;
}

}  // namespace

// ---------------------------------------------------------------------------
// The frame

void WriteNetStoryFrame(const NetStoryFrame& f, uint8 out[NETSTORY_FRAME_BYTES]) {
    const int32 fields[5] = {f.frame, f.seed, f.mouseX, f.mouseY, f.point};
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b) out[4 * i + b] = uint8(uint32(fields[i]) >> (8 * b));
}

bool ReadNetStoryFrame(const uint8* data, int32 len, NetStoryFrame* out) {
    if (!data || !out || len != NETSTORY_FRAME_BYTES) return false;
    ByteReader in(data, size_t(len));
    NetStoryFrame f;
    f.frame = in.i32();
    f.seed = in.i32();
    f.mouseX = in.i32();
    f.mouseY = in.i32();
    f.point = in.i32();
    if (!in.ok()) return false;
    *out = f;
    return true;
}

NetStoryMessage ReadNetStoryMessage(const CommPacket& message, NetStoryFrame* out) {
    if (message.arg == VMSG_DISCONNECT) return NetStoryMessage::Disconnect;
    if (message.arg != NS_FRAME && message.arg != NS_DONE && message.arg != NS_CANCEL) return NetStoryMessage::Ignored;
    NetStoryFrame f;
    if (!ReadNetStoryFrame(message.data, message.len, &f)) return NetStoryMessage::Ignored;
    f.mouseX = std::clamp<int32>(f.mouseX, 0, ROOM_MOUSE_MAX_X);
    f.mouseY = std::clamp<int32>(f.mouseY, 0, ROOM_MOUSE_MAX_Y);
    if (out) *out = f;
    if (message.arg == NS_CANCEL) return NetStoryMessage::Cancel;
    if (message.arg == NS_DONE && f.point >= 0 && f.point < NETSTORY_REGIONS) return NetStoryMessage::Done;
    return NetStoryMessage::Frame;
}

// ---------------------------------------------------------------------------
// The seeds

void NetStorySeeds::Draw() {
    if (node_ != 1) return;
    do own_ = Random(NETSTORY_SEED_MAX + 1);
    while (own_ == 0);
    agreed_ = 0;
}

void NetStorySeeds::Receive(int32 seed) {
    peer_ = seed;
    // Only what node 1 draws is a seed; anything else is none.
    if (seed < 1 || seed > NETSTORY_SEED_MAX) return;
    if (seed == own_) {
        agreed_ = 1;
    } else if (node_ == 0) {
        own_ = seed;
        agreed_ = 0;
    }
}

// ---------------------------------------------------------------------------
// The room

NetStory::NetStory()
    : side_{}, background_(0), backgroundCel_(0), backgroundNumber_(0), panel_(0), overlays_{}, lit_{},
      peerCursor_(0), button_(0), remaps_{}, names_{}, frameBuffer_{}, seeds_(0), frame_(0), firstFrame_(1),
      sendFailures_(0), nextType_(NS_FRAME), stopped_(0), errorCode_(0), ownFrames_{}, peerFrames_{}, judged_(-1),
      met_(0), metRegion_(-1), metSeed_(0) {
    SetName("NetStory");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
    for (Player& p : side_) {
        p.region = -1;
        p.x = p.y = -1;
    }
    for (int i = 0; i < 2; ++i) {
        remaps_[i] = AAlloc(8);
        uint8* t = static_cast<uint8*>(ADeref(remaps_[i]));
        for (int k = 0; k < 8; ++k) t[k] = uint8((i ? 200 : 192) + k);
    }
}

NetStory::~NetStory() {
    Cleanup();
    for (grip& g : remaps_) {
        if (g) AFree(g);
        g = 0;
    }
}

bool NetStory::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Room::RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    if (!audit.NamesData(remaps_[0], 8, "NetStory remap") || !audit.NamesData(remaps_[1], 8, "NetStory remap"))
        return false;
    for (const Player& p : side_)
        if (p.region < -1 || p.region >= NETSTORY_REGIONS || p.chosen > 1)
            return audit.Fail("NetStory g%d: region %d", OwnGrip(), int(p.region));
    if (firstFrame_ > 1 || stopped_ > 1 || (nextType_ != NS_FRAME && nextType_ != NS_DONE && nextType_ != NS_CANCEL))
        return audit.Fail("NetStory g%d: frame state", OwnGrip());
    bool framesOk = judged_ >= -1 && met_ <= 1 && (!met_ || (metRegion_ >= 0 && metRegion_ < NETSTORY_REGIONS));
    for (int i = 0; i < kKeptFrames; ++i)
        for (const FrameState* f : {&ownFrames_[i], &peerFrames_[i]})
            framesOk = framesOk && (f->frame == -1 || (f->frame >= 0 && f->frame % kKeptFrames == i));
    if (!framesOk) return audit.Fail("NetStory g%d: the frames kept for the start", OwnGrip());
    for (const char* n : names_)
        if (!std::memchr(n, 0, sizeof names_[0])) return audit.Fail("NetStory g%d: a name without its end", OwnGrip());
    return true;
}

int32 NetStory::HitTestRegion(int32 x, int32 y, int32 region) { return Story::HitTestRegion(x, y, region); }

int32 NetStory::RegionUnder(int32 x, int32 y) {
    for (int32 r = 0; r < NETSTORY_REGIONS; ++r)
        if (Story::RegionHolds(r, x, y)) return r;
    return -1;
}

bool NetStory::MarkerShown(int who, int32 region) const {
    return region >= 0 && region < NETSTORY_REGIONS && Side(who).markerOn[region] != 0;
}

grip NetStory::Marker(int who, int32 region) const {
    return region >= 0 && region < NETSTORY_REGIONS ? Side(who).markers[region] : 0;
}

void NetStory::Setup() {
    VRH_Room::Setup();
    // 1. The exchange starts afresh.
    sendFailures_ = 0;
    gGlobals.level = 0;
    seeds_ = NetStorySeeds(gCommMgr ? gCommMgr->GetNodeId() : 0);

    // 2. The map, its palette with the two players' colours.
    backgroundCel_ = RoomArt::Canvas(&backgroundNumber_, SCREEN_WIDTH, SCREEN_HEIGHT, 0);
    DrawCel(RoomArt::Pixels(backgroundCel_), 0, 0, RES_ANIM, kMapAnim, 1, false, 0, false);
    background_ = RoomArt::Sprite(*this, RES_CEL, backgroundNumber_, 1, 0, 0, 5, true);
    palette_.Load(kMapPalette);
    if (const AppState* s = CurrentAppState()) {
        const int32 local = LocalSide();
        SetSideColors(palette_.OwnGrip(), s->sideColours[local], s->sideColours[local == 2 ? 4 : 2]);
    }

    // 3. The captions and the panel's picture.
    for (int who = 0; who < 2; ++who) {
        int32 number = 0;
        Player& p = side_[who];
        p.captionCel = RoomArt::Canvas(&number, kCaptionW, kCaptionH, 254);
        p.caption = RoomArt::Sprite(*this, RES_CEL, number, 1, 0, 0, kCaptionPriority[who], true);
    }
    panel_ = RoomArt::Sprite(*this, RES_ANIM, kPanelAnim, 1, 104, 326, 20, true);

    // 4. The regions' names.
    for (int32 r = 0; r < NETSTORY_REGIONS; ++r)
        CopyBounded(names_[r], sizeof names_[r], texts_.GetSquib(kTextsRegions, uint32(r + 1), true));

    // 5. The overlays, off the screen until highlighted.
    for (int32 r = 0; r < NETSTORY_REGIONS; ++r) {
        const StoryRegion& row = StoryRegionRow(r);
        overlays_[r] = RoomArt::Sprite(*this, RES_ANIM, row.anim, row.cel, row.x, row.y, kOverlayPriority, false);
        lit_[r] = 0;
    }

    // 6. The prompt.
    RoomArt::Text(backgroundCel_, kFontHeading, kHeadingColours, 38, 325, texts_.GetSquib(kTextsMap, 2, false), 62, 1);
    if (gFontMgr) gFontMgr->SetFont(kFontMain);

    // 7. The choice markers, each player's in its colour.
    for (int who = 0; who < 2; ++who)
        for (int32 r = 0; r < NETSTORY_REGIONS; ++r) {
            Player& p = side_[who];
            p.markers[r] = RoomArt::Sprite(*this, RES_ANIM, kMarkerAnim, who ? kPeerMarkerCel : kOwnMarkerCel,
                                           kMarkers[r][0], kMarkers[r][1], kMarkerPriority, false);
            if (Guy* g = AFindObject<Guy>(p.markers[r])) g->SetRemap(192, 8, remaps_[who]);
            p.markerOn[r] = 0;
        }

    // 8. The peer's cursor, where the own one is until the peer's frames
    // tell its place.
    MouseInt::Poll();
    const int32 mx = gMouse ? gMouse->GetX() : 0, my = gMouse ? gMouse->GetY() : 0;
    side_[kOwn].x = mx;
    side_[kOwn].y = my;
    peerCursor_ = RoomArt::Sprite(*this, RES_ANIM, CURSOR_ANIM, kPeerCursorCel, mx, my, kCursorPriority, true);
    if (Guy* g = AFindObject<Guy>(peerCursor_)) g->SetRemap(192, 8, remaps_[kPeer]);

    // 9. The disk button, drawn on the map and disabled: it does nothing here.
    VRH_Button* b = new VRH_Button;
    button_ = b->OwnGrip();
    b->Create(4, 365, 200, RES_ANIM, kButtonAnim, 1, OwnGrip(), 0, 0, kFontMain);
    b->SetNotify(CTRL_CLICK, 0);
    b->SetCanvas(backgroundNumber_);
    b->SetState(BUTTON_DISABLED);
    b->Draw();

    // 10. The blinks' clocks; on the screen.
    const uint32 now = Story::NowMs();
    side_[kOwn].blinkDeadline = side_[kPeer].blinkDeadline = now + kBlinkStep;
    if (gGraphicsMgr) gGraphicsMgr->Update();
    palette_.FadeIn(ROOM_FADE_STEPS);
}

void NetStory::Cleanup() {
    RoomArt::FreeControl(button_);
    for (Player& p : side_) {
        for (grip& g : p.markers) RoomArt::Free(g);
        RoomArt::Free(p.caption);
        RoomArt::FreeCanvas(p.captionCel);
    }
    for (grip& g : overlays_) RoomArt::Free(g);
    RoomArt::Free(peerCursor_);
    RoomArt::Free(panel_);
    RoomArt::Free(background_);
    RoomArt::FreeCanvas(backgroundCel_);
}

// ---------------------------------------------------------------------------
// What the screen shows

void NetStory::Highlight(int32 region, bool on) {
    if (region < 0 || region >= NETSTORY_REGIONS || (lit_[region] != 0) == on) return;
    if (on)
        Add(overlays_[region], kShown, kOnTop);
    else
        Cut(overlays_[region], kShown);
    lit_[region] = on ? 1 : 0;
}

void NetStory::ShowMarker(int who, int32 region, bool on) {
    Player& p = Side(who);
    p.blinkPhase = on ? 1 : 0;
    if (region < 0 || region >= NETSTORY_REGIONS || (p.markerOn[region] != 0) == on) return;
    if (on)
        Add(p.markers[region], kShown, kMarkerPriority);
    else
        Cut(p.markers[region], kShown);
    p.markerOn[region] = on ? 1 : 0;
}

void NetStory::ClearCaption(int who) {
    Player& p = Side(who);
    RoomArt::Fill(p.captionCel, 254);
    RoomArt::Redraw(p.caption);
}

void NetStory::DrawCaption(int who, int32 region) {
    Player& p = Side(who);
    RoomArt::Fill(p.captionCel, 254);
    if (region < 0 || region >= NETSTORY_REGIONS) return;
    RoomArt::Text(p.captionCel, kFontMain, kNameColours, 0, 0, names_[region], kCaptionW, 1);
    RoomArt::Redraw(p.caption);
    if (Guy* g = AFindObject<Guy>(p.caption)) {
        const StoryRegion& row = StoryRegionRow(region);
        g->SetPos(row.labelX, row.labelY);
    }
    RoomArt::Redraw(p.caption);
}

void NetStory::Hover(int who, int32 x, int32 y) {
    Player& p = Side(who);
    const int32 other = Side(1 - who).region;
    bool under = false;
    for (int32 r = 0; r < NETSTORY_REGIONS; ++r) {
        if (!Story::RegionHolds(r, x, y)) continue;
        under = true;
        // 2. Only the current region under the cursor: nothing changes.
        if (r == p.region) continue;
        // 1. The first other region becomes the side's.
        if (p.region != -1 && p.region != other) Highlight(p.region, false);
        p.region = r;
        if (r != other) Highlight(r, true);
        DrawCaption(who, r);
        return;
    }
    // 3. Off every region: the region goes, unless the other side holds it.
    if (!under && p.region != -1 && p.region != other) {
        Highlight(p.region, false);
        p.region = -1;
        ClearCaption(who);
    }
}

void NetStory::TrackPeerCursor() { Hover(kPeer, side_[kPeer].x, side_[kPeer].y); }

void NetStory::SelectStartPoint(int32 who, int32 region) {
    if (region < 0 || region >= NETSTORY_REGIONS) return;
    Player& p = Side(who);
    const int32 other = Side(1 - who).region;
    if (p.region != -1 && p.region != other) Highlight(p.region, false);
    ShowMarker(who, p.region, false);
    p.region = region;
    if (region != other) Highlight(region, true);
    DrawCaption(who, region);
}

void NetStory::Blink(int who, uint32 now) {
    Player& p = Side(who);
    if (!p.chosen || !Story::BlinkStep(now, &p.blinkDeadline, &p.blinkPhase)) return;
    ShowMarker(who, p.region, p.blinkPhase != 0);
}

// ---------------------------------------------------------------------------
// Input

int NetStory::HandleMsg(Message& msg) {
    if (msg.msgClass == MSG_EVENT && msg.EvType() == EV_MOUSE_UP) {
        // Once the battle is asked for, the choice stands.
        if (stopped_) return 1;
        Player& own = side_[kOwn];
        if (msg.value == kRightButton) {
            if (own.chosen) {
                own.chosen = 0;
                nextType_ = NS_CANCEL;
                ShowMarker(kOwn, own.region, false);
                ClearCaption(kOwn);
            }
            return 1;
        }
        const int32 r = RegionUnder(msg.x, msg.y);
        if (r < 0) return VRH_Room::HandleMsg(msg);
        // The click's region becomes the own one with its highlight and
        // caption (the hover may have left another under a moving cursor).
        if (own.chosen || r != own.region) SelectStartPoint(kOwn, r);
        nextType_ = NS_DONE;
        own.chosen = 1;
        own.blinkDeadline = Story::NowMs() + kBlinkStep;
        return 1;
    }
    if (msg.msgClass == MSG_EVENT && msg.EvType() == EV_KEY_DOWN) {
        if (msg.value == kScanEsc || (msg.value == kScanX && (msg.ShiftFlags() & kAltFlag))) {
            Leave();
            return 1;
        }
        if (msg.value == kScanX) return 1;
    }
    return VRH_Room::HandleMsg(msg);
}

void NetStory::Leave() {
    // Once the battle or the menu is asked for, the room is on its way out.
    if (stopped_ || VRH_RoomMgr::PendingRoom() != ROOM_NONE) return;
    if (!gGlobals.linkDown && gCommMgr) SendFrame(VMSG_DISCONNECT);
    if (gCommMgr) gCommMgr->Disconnect();
    gGlobals.roomMgr.menuReturnMode = 2;
    VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
    // No frame follows the goodbye.
    stopped_ = 1;
}

// ---------------------------------------------------------------------------
// The lock step

void NetStory::SendFrame(int32 type) {
    if (!gCommMgr) return;
    CommPacket p{};
    p.arg = type;
    p.len = NETSTORY_FRAME_BYTES;
    p.dest = gCommMgr->GetNodeId() == 0 ? 1 : 0;
    p.data = frameBuffer_;
    gCommMgr->Send(&p, true);
}

bool NetStory::Fail(int32 code) {
    errorCode_ = code;
    return false;
}

bool NetStory::TakeMessage(const CommPacket& message) {
    NetStoryFrame f;
    const NetStoryMessage kind = ReadNetStoryMessage(message, &f);
    if (kind == NetStoryMessage::Disconnect) {
        if (gCommMgr) gCommMgr->Disconnect();
        gGlobals.linkDown = 1;
        gGlobals.roomMgr.menuReturnMode = 2;
        ShowPopup(NS_TEXT_PEER_LEFT);
        return false;
    }
    if (kind == NetStoryMessage::Ignored) return true;
    // a. The frame number catches up with the peer's.
    if (int64_t(f.frame) - 1 > int64_t(frame_)) frame_ = f.frame - 1;
    // b. The peer's cursor.
    Player& peer = side_[kPeer];
    peer.x = f.mouseX;
    peer.y = f.mouseY;
    if (Guy* g = AFindObject<Guy>(peerCursor_)) {
        RoomArt::Redraw(peerCursor_);
        g->SetPos(peer.x, peer.y);
        RoomArt::Redraw(peerCursor_);
    }
    // c. The seed.
    seeds_.Receive(f.seed);
    // d. The peer's choice.
    if (kind == NetStoryMessage::Done) {
        if (peer.chosen) {
            ShowMarker(kPeer, peer.region, false);
            SelectStartPoint(kPeer, f.point);
        } else if (f.point != peer.region) {
            SelectStartPoint(kPeer, f.point);
        }
        peer.chosen = 1;
        peer.blinkDeadline = side_[kOwn].blinkDeadline;
    } else if (kind == NetStoryMessage::Cancel) {
        peer.chosen = 0;
        ClearCaption(kPeer);
        SelectStartPoint(kPeer, peer.region);
        ShowMarker(kPeer, peer.region, false);
    }
    // e. What the frame said, for the judging of the start.
    FrameState heard;
    heard.frame = f.frame;
    heard.region = peer.region;
    heard.seed = f.seed;
    heard.chosen = peer.chosen;
    KeepFrame(peerFrames_, heard);
    return true;
}

void NetStory::KeepFrame(FrameState* kept, const FrameState& f) {
    if (f.frame < 0) return;
    kept[f.frame % kKeptFrames] = f;
}

bool NetStory::JudgeFrames() {
    for (;;) {
        // The lowest number above the last judged whose two frames are kept.
        int32 next = -1;
        for (const FrameState& own : ownFrames_) {
            if (own.frame <= judged_ || (next >= 0 && own.frame >= next)) continue;
            if (peerFrames_[own.frame % kKeptFrames].frame == own.frame) next = own.frame;
        }
        if (next < 0) return false;
        judged_ = next;
        const FrameState& own = ownFrames_[next % kKeptFrames];
        const FrameState& peer = peerFrames_[next % kKeptFrames];
        if (own.chosen && peer.chosen && own.acked && own.region == peer.region && own.region >= 0 &&
            own.region < NETSTORY_REGIONS && own.seed == peer.seed && own.seed >= 1 &&
            own.seed <= NETSTORY_SEED_MAX) {
            met_ = 1;
            metRegion_ = own.region;
            metSeed_ = own.seed;
            return true;
        }
    }
}

bool NetStory::SyncWithRemote() {
    // 1. Nothing more once the battle is asked for, or the link is down.
    if (stopped_ || met_) return true;
    if (gGlobals.linkDown) return false;
    if (!gCommMgr) return Fail(NS_ERROR_LINK);
    TComm* device = gCommMgr->Device();
    device->ClearError();

    // 2. Unless this is the first frame, the peer's frame is awaited.
    if (!firstFrame_) {
        device->ClearError();
        const uint32 start = UpdateClock();
        for (;;) {
            const uint32 now = UpdateClock();
            if (now - start > NETSTORY_WAIT_TICKS) return Fail(NS_ERROR_TIMEOUT);
            if (gCommMgr->GetError() != COMM_OK) return Fail(NS_ERROR_LINK);
            if (gCommMgr->PacketAvailable(nullptr)) break;
            if (gCommMgr->GetError() != COMM_OK) return Fail(NS_ERROR_LINK);
            OsDelay(1);
        }
    }

    // 3. At most three messages.
    uint8 buffer[COMM_MESSAGE_DATA_MAX];
    for (int i = 0; i < kMessagesPerCycle && gCommMgr->PacketAvailable(nullptr); ++i) {
        CommPacket in{};
        in.data = buffer;
        if (gCommMgr->Receive(&in) != 0) return Fail(NS_ERROR_RECEIVE);
        // The peer that left ends the exchange here: nothing goes out to it.
        if (!TakeMessage(in)) return false;
    }
    // The frames met: no frame more goes out, the battle starts.
    if (JudgeFrames()) return true;
    if (!firstFrame_ && frame_ < INT32_MAX) ++frame_;

    // 4. The own frame; node 1's seed is drawn for every attempt at the first.
    if (firstFrame_) seeds_.Draw();
    NetStoryFrame f;
    f.frame = frame_;
    f.seed = seeds_.Outgoing();
    f.mouseX = side_[kOwn].x;
    f.mouseY = side_[kOwn].y;
    f.point = side_[kOwn].region;
    WriteNetStoryFrame(f, frameBuffer_);

    // 5. Sent, with its acknowledgement awaited. What it says is kept as
    // sent, whether or not the acknowledgement comes (the frame may have
    // got through all the same).
    UpdateClock();
    device->ClearError();
    SendFrame(nextType_);
    FrameState told;
    told.frame = f.frame;
    told.region = side_[kOwn].region;
    told.seed = f.seed;
    told.chosen = side_[kOwn].chosen;
    told.acked = gCommMgr->GetError() == COMM_OK ? 1 : 0;
    KeepFrame(ownFrames_, told);

    // 6. Through.
    if (gCommMgr->GetError() == COMM_OK) {
        // A choice or its withdrawal is told until a frame carrying it got
        // through.
        nextType_ = NS_FRAME;
        firstFrame_ = 0;
        sendFailures_ = 0;
        JudgeFrames();
        return true;
    }
    // 7. Failed: tried again next cycle, up to a limit.
    device->ClearError();
    ++sendFailures_;
    if (sendFailures_ >= (firstFrame_ ? kFirstFrameTries : kLaterFrameTries)) return Fail(NS_ERROR_SENDS);
    return true;
}

void NetStory::ShowPopup(int32 entry) {
    VRH_ErrorPopup* popup = new VRH_ErrorPopup;
    popup->SetModeOnOpen(CONTEXT_MODAL);
    popup->Show(SQUIB_BUTTONS, entry, ROOM_MAINMENU);
}

void NetStory::StartBattle() {
    // Both machines start on the seed both frames carried.
    ASeedRandom(uint32(metSeed_));
    // The draws are counted from the shared seed on both machines.
    gGlobals.randGenCalls = 0;
    // The link layer goes on acknowledging the peer's last frame.
    if (TClock* clock = Clock()) {
        const uint32 start = clock->Update();
        while (clock->Update() - start < kLingerTicks && clock->PauseCount() <= 0) {
            if (gCommMgr) gCommMgr->PacketAvailable(nullptr);
            OsDelay(1);
        }
        clock->SetTicks(kBattleClock);
    }
    if (AppState* s = CurrentAppState()) {
        char name[12];
        std::snprintf(name, sizeof name, "%d", int(NetStoryScenario(metRegion_)));
        CopyBounded(s->scenarioName, sizeof s->scenarioName, name);
    }
    if (VRH_RoomMgr::PendingRoom() == ROOM_NONE) VRH_RoomMgr::NewRoom(ROOM_WORLD);
    stopped_ = 1;
}

void NetStory::Cycle() {
    // 1, 2. The own cursor; its hover, or its marker's blink.
    MouseInt::Poll();
    Player& own = side_[kOwn];
    if (gMouse) {
        own.x = gMouse->GetX();
        own.y = gMouse->GetY();
    }
    const uint32 now = Story::NowMs();
    if (!own.chosen)
        Hover(kOwn, own.x, own.y);
    else
        Blink(kOwn, now);

    // 3. The room's members.
    const grip self = OwnGrip();
    const uint32 serial = ObjectMgr::Serial(self);
    VRH_Room::Cycle();
    if (ObjectMgr::Serial(self) != serial || stopped_) return;

    // 4. The exchange; a failure ends the link game once.
    if (!SyncWithRemote()) {
        if (gGlobals.linkDown) return;
        gGlobals.gameMode = GM_NONE;
        if (gCommMgr) gCommMgr->Disconnect();
        gGlobals.linkDown = 1;
        gGlobals.roomMgr.menuReturnMode = 2;
        ShowPopup(errorCode_);
        return;
    }
    if (stopped_) return;

    // 6. The frames met: their battle.
    if (met_) {
        StartBattle();
        return;
    }

    // 5. The peer's hover, or its marker's blink.
    Player& peer = side_[kPeer];
    if (!peer.chosen) {
        TrackPeerCursor();
        return;
    }
    Blink(kPeer, now);
}

VRH_SAVABLE_CLASS(NetStory);
