// The character exchange's messages: the 76-byte message, the exchange of a
// frame, the handshake, the restore agreement and the hand-over (NETCHAR.HPP).
#include "NETCHAR.HPP"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "BYTES.HPP"
#include "COMMMGR.HPP"
#include "EVENTMGR.HPP"
#include "MAKECHAR.HPP"
#include "ROOMART.HPP"
#include "SAVEMGR.HPP"
#include "VRH.HPP"
#include "VRHPOPUP.HPP"
#include "os_linux.hpp"

namespace {

constexpr int32 kMenuTwoPlayer = 2;

bool Reached(uint32 now, uint32 when) { return int32(now - when) >= 0; }

uint32 Now() {
    if (!gEventMgr) return 0;
    TClock& clock = gEventMgr->GameClock();
    clock.Update();
    return clock.GetTicks();
}

void ClearDeviceError() {
    if (gCommMgr && gCommMgr->Device()) gCommMgr->Device()->ClearError();
}

// The decimal number at the start of text, as atoi reads it, kept within
// 32 bits.
int32 LeadingNumber(const char* text) {
    if (!text) return 0;
    errno = 0;
    const long long n = std::strtoll(text, nullptr, 10);
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return int32(n);
}

// A popup of this room: its window keeps off the side ramps this room's
// palette holds in 192..223.
VRH_ErrorPopup* NewPopup() {
    VRH_ErrorPopup* popup = new VRH_ErrorPopup;
    popup->SetBackground(NETCHAR_POPUP_BACKDROP);
    return popup;
}

// The colour ramp of a colour code, 0 .. 3 (a code out of range counts as
// ramp 0).
int32 RampOf(int32 colour) {
    const int32 ramp = colour / 2;
    return colour >= 0 && ramp < NETCHAR_RAMPS ? ramp : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The message

void WriteNetCharData(const NetCharData& d, uint8 out[NETCHAR_DATA_BYTES]) {
    ByteWriter w;
    for (int32 v : {d.room, d.saveNumber, d.saveDate, d.saveTime, d.frame, d.id, d.body, d.face, d.head}) w.i32(v);
    w.bytes(d.name, NETCHAR_NAME_BYTES);
    std::memcpy(out, w.data().data(), NETCHAR_DATA_BYTES);
}

bool ReadNetCharData(const uint8* data, int32 len, NetCharData* out) {
    if (!out) return false;
    std::memset(out, 0, sizeof *out);
    if (!data || len != int32(NETCHAR_DATA_BYTES)) return false;
    ByteReader r(data, size_t(len));
    NetCharData d{};
    for (int32* v : {&d.room, &d.saveNumber, &d.saveDate, &d.saveTime, &d.frame, &d.id, &d.body, &d.face, &d.head})
        *v = r.i32();
    r.bytes(d.name, NETCHAR_NAME_BYTES);
    if (!r.ok()) return false;
    d.name[NETCHAR_NAME_BYTES - 1] = '\0';
    *out = d;
    return true;
}

bool ReadPeerMessage(int32 type, const uint8* data, int32 len, int32 room, NetCharData* out) {
    if (!ReadNetCharData(data, len, out)) {
        OsLog("NetChar: a message of type %d and %d bytes is not this room's; dropped", int(type), int(len));
        return false;
    }
    if (out->room != room) {
        OsLog("NetChar: a message of type %d sent from room %d; dropped", int(type), int(out->room));
        return false;
    }
    return true;
}

const char* PeerCharacterFault(const NetCharData& d) {
    if (!MakeChar::IsBodyPicture(d.body)) return "a body that is no portrait part";
    if (!MakeChar::IsFacePicture(d.face)) return "a face that is no portrait part";
    if (!MakeChar::IsHeadPicture(d.head)) return "a head that is no portrait part";
    return nullptr;
}

bool TakePeerCharacter(const NetCharData& d, CharacterRecord* opponent) {
    if (!opponent) return false;
    if (const char* fault = PeerCharacterFault(d)) {
        OsLog("NetChar: the other player's character has %s (%d, %d, %d); not taken", fault, int(d.body),
              int(d.face), int(d.head));
        return false;
    }
    char name[NETCHAR_NAME_BYTES];
    CopyBounded(name, sizeof name, d.name);
    opponent->id = d.id;
    opponent->body = d.body;
    opponent->face = d.face;
    opponent->head = d.head;
    opponent->SetName(name);
    return true;
}

int32 SaveFileNumber(const char* fileName) {
    if (!fileName) return 0;
    const char* base = fileName;
    for (const char* p = fileName; *p; ++p)
        if (*p == '\\' || *p == '/') base = p + 1;
    char digits[15];
    size_t n = 0;
    while (n < sizeof digits - 1 && base[n] && base[n] != '.') {
        digits[n] = base[n];
        ++n;
    }
    digits[n] = '\0';
    return LeadingNumber(digits);
}

int32 SaveDescriptionNumber(const char* description) { return LeadingNumber(description); }

void ResetNetGameGlobals() {
    GameGlobals& g = gGlobals;
    g.level = 0;
    g.sameSeeds = 0;
    g.lastBattleWon = 0;
    g.linkDown = 0;
    std::fill(std::begin(g.stageScores), std::end(g.stageScores), 0);
    std::fill(std::begin(g.sideExperience), std::end(g.sideExperience), 0);
    g.expAtStart = 0;
    g.expAtPrevStart = 0;
    g.assessTotalA = 0;
    g.assessTotalB = 0;
    for (AlignTally& t : g.alignTallies) t = AlignTally{};
    g.storyPath = 0;
    for (uint8* flags : {g.researched, g.researchedAtStart, g.researchedAtPrevStart})
        std::fill(flags, flags + RESEARCH_FLAGS, uint8(0));
}

// ---------------------------------------------------------------------------
// The own character

void NetChar::CheckCharChanged() {
    const CharacterRecord& c = gGlobals.playerChar;
    char name[NETCHAR_NAME_BYTES];
    CopyBounded(name, sizeof name, c.name);
    if (sentOnce_ && c.body == sentBody_ && c.face == sentFace_ && c.head == sentHead_ &&
        std::strcmp(name, sentName_) == 0)
        return;
    sentOnce_ = 1;
    sentBody_ = c.body;
    sentFace_ = c.face;
    sentHead_ = c.head;
    std::memcpy(sentName_, name, sizeof sentName_);
    nextType_ = VMSG_DATA;
}

void NetChar::StoreCharForSend(NetCharData* d) {
    const CharacterRecord& c = gGlobals.playerChar;
    d->id = c.id;
    d->body = c.body;
    d->face = c.face;
    d->head = c.head;
    std::memset(d->name, 0, sizeof d->name);
    CopyBounded(d->name, sizeof d->name, c.name);
}

int32 NetChar::MakeCharId() {
    const CharacterRecord& c = gGlobals.playerChar;
    char padded[CHAR_NAME_MAX + 4] = {};
    size_t n = std::strlen(CopyBounded(padded, CHAR_NAME_MAX, c.name));
    while (n % 4) padded[n++] = ' ';
    uint32 sum = 0;
    for (size_t i = 0; i < n; i += 4) {
        uint32 word = 0;
        for (size_t k = 0; k < 4; ++k)
            word |= uint32(uint8(std::toupper(static_cast<unsigned char>(padded[i + k])))) << (8 * k);
        sum += word;
    }
    char pictures[48] = {};
    std::snprintf(pictures, sizeof pictures, "%4d%4d%4d", int(c.body), int(c.face), int(c.head));
    for (size_t i = 0; i < 12; i += 4) {
        uint32 word = 0;
        for (size_t k = 0; k < 4; ++k) word |= uint32(uint8(pictures[i + k])) << (8 * k);
        sum += word;
    }
    return int32(sum);
}

void NetChar::PickPeerColour() {
    // The partner of ramp r + 1, for r + 1 = 1 .. 5.
    static constexpr int32 kPartner[6] = {0, 2, 1, 4, 3, 4};
    const int32 colour = gGlobals.playerChar.colour;
    int32 r = colour >= 0 ? colour / 2 : 0;
    if (r > 4) r = 0;
    gGlobals.opponentChar.colour = 2 * (kPartner[r + 1] - 1);
}

// ---------------------------------------------------------------------------
// The exchange

void NetChar::Cycle() {
    const grip self = OwnGrip();
    const uint32 serial = ObjectMgr::Serial(self);
    VRH_Room::Cycle();
    if (ObjectMgr::Serial(self) != serial) return;
    if (finished_ || ended_) return;
    Exchange();
    if (finished_ || ended_) return;
    if (enemyDone_ && meDone_) HandOver();
}

void NetChar::Exchange() {
    if (!gCommMgr) return;
    // The message of the frame: leaving before everything; the handshake's
    // until it is done; then a proposed restore; else what is pending, or
    // the character when it changed. A message that is not sent this frame
    // stays pending.
    int32 type = nextType_;
    if (type != VMSG_DISCONNECT) {
        if (!initDone_) {
            type = VMSG_INIT;
        } else if (restoreRequested_) {
            type = VMSG_RESTORE;
        } else if (type == VMSG_NULL) {
            CheckCharChanged();
            type = nextType_;
        }
    }

    const uint32 now = Now();
    const bool periodic = type == VMSG_NULL || type == VMSG_INIT;
    // The first frame's message goes at once, wherever the clock stands (a
    // keep-alive tick of 0 lies ahead of a clock past half its range).
    if (!periodic || frame_ == 0 || Reached(now, keepAliveTick_)) {
        const uint8 error = SendMessage(type);
        keepAliveTick_ = now + NETCHAR_KEEPALIVE_TICKS;
        if (error != COMM_OK) {
            OsLog("NetChar: message %d not sent (error %d)", int(type), int(error));
            if (++sendFailures_ >= NETCHAR_SEND_TRIES) {
                LinkFailed(NETCHAR_SEND_FAILED);
                return;
            }
        } else {
            sendFailures_ = 0;
            if (type == nextType_) nextType_ = VMSG_NULL;
        }
    }
    ClearDeviceError();

    if (type == VMSG_DISCONNECT) {
        ended_ = 1;
        gCommMgr->Disconnect();
        gGlobals.roomMgr.menuReturnMode = kMenuTwoPlayer;
        if (VRH_RoomMgr::PendingRoom() == ROOM_NONE) VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
        return;
    }

    if (gCommMgr->PacketAvailable(nullptr)) {
        uint8 data[COMM_MESSAGE_DATA_MAX];
        CommPacket in{};
        in.data = data;
        if (gCommMgr->Receive(&in) != 0) {
            LinkFailed(NETCHAR_RECEIVE_FAILED);
            return;
        }
        NetCharData d;
        if (ReadPeerMessage(in.arg, data, in.len, VRH_RoomMgr::CurrentRoom(), &d)) {
            keepAliveTick_ = Now() + NETCHAR_KEEPALIVE_TICKS;
            TakeMessage(in.arg, d);
            if (ended_) return;
        }
    }
    ++frame_;
}

uint8 NetChar::SendMessage(int32 type) {
    if (!gCommMgr) return COMM_NULL_CLASS;
    ClearDeviceError();
    NetCharData d{};
    d.room = VRH_RoomMgr::CurrentRoom();
    d.frame = frame_;
    if (type == VMSG_DATA) StoreCharForSend(&d);
    if (type == VMSG_RESTORE) {
        d.saveNumber = netSaveNum;
        d.saveDate = restoreStamp1_;
        d.saveTime = restoreStamp2_;
    }
    uint8 bytes[NETCHAR_DATA_BYTES];
    WriteNetCharData(d, bytes);
    CommPacket p{};
    p.arg = type;
    p.len = int32(NETCHAR_DATA_BYTES);
    p.dest = gCommMgr->GetNodeId() == 0 ? 1 : 0;
    p.data = bytes;
    gCommMgr->Send(&p, true);
    return gCommMgr->GetError();
}

void NetChar::TakeMessage(int32 type, const NetCharData& d) {
    switch (type) {
        case VMSG_INIT:
            // Each side answers the first one once; the answer to its own
            // finds the peer's handshake done.
            if (initDone_) return;
            if (SendMessage(VMSG_INIT) != COMM_OK) {
                LinkFailed(NETCHAR_ANSWER_FAILED);
                return;
            }
            ClearDeviceError();
            initDone_ = 1;
            EnableDone();
            return;
        case VMSG_DONE:
            enemyDone_ = 1;
            DrawStatus(7, 195);
            return;
        case VMSG_DISCONNECT: {
            ended_ = 1;
            gGlobals.gameMode = GM_NONE;
            gGlobals.linkDown = 1;
            VRH_ErrorPopup* popup = NewPopup();
            popup->SetModeOnOpen(CONTEXT_MODAL);
            popup->SetLinkWatchOnOpen(0);
            popup->Show(SQUIB_BUTTONS, NETCHAR_PEER_LEFT, ROOM_MAINMENU);
            return;
        }
        case VMSG_DATA:
            if (!TakePeerCharacter(d, &gGlobals.opponentChar)) return;
            if (!peerShown_) DrawStatus(0, 0);
            peerShown_ = 1;
            DrawPeerChar();
            return;
        case VMSG_RESTORE:
            AnswerRestore(d);
            return;
        case VMSG_RESTORE_ACK:
            if (!restoreRequested_) {
                OsLog("NetChar: a restore was agreed that this machine did not propose; ignored");
                return;
            }
            restoreRequested_ = 0;
            netRestoreRequest = uint16(NETCHAR_LINK_SLOT);
            return;
        case VMSG_RESTORE_NAK:
            if (!restoreRequested_) return;
            restoreRequested_ = 0;
            InfoPopup(SQUIB_BUTTONS, NETCHAR_RESTORE_REFUSED);
            return;
        default:
            return;  // the keep-alive, and types this room does not use
    }
}

bool NetChar::FindLinkSave(bool* found, int32* number, uint16* stamp1, uint16* stamp2) {
    *found = false;
    *number = 0;
    *stamp1 = *stamp2 = 0;
    char name[SAVE_NAME_MAX];
    for (int r = gSaveMgr.FindFirst(name, sizeof name); r == SAVE_OK; r = gSaveMgr.FindNext(name, sizeof name))
        if (SaveFileNumber(name) == NETCHAR_LINK_SLOT) {
            *found = true;
            break;
        }
    if (!*found) return false;
    char description[NETCHAR_SAVE_INFO_BYTES];
    const int info = GetSaveInfo(name, description, sizeof description, stamp1, stamp2);
    // A description longer than the bytes read still begins with its number.
    if (info != SAVE_OK && info != SAVE_ERR_CUT) {
        OsLog("NetChar: the link save %s cannot be read (error %d)", name, info);
        *stamp1 = *stamp2 = 0;
        return false;
    }
    *number = SaveDescriptionNumber(description);
    return true;
}

void NetChar::AnswerRestore(const NetCharData& d) {
    bool found = false;
    int32 number = 0;
    uint16 stamp1 = 0, stamp2 = 0;
    const bool readable = FindLinkSave(&found, &number, &stamp1, &stamp2);
    int32 answer = VMSG_RESTORE_NAK;
    if (found) {
        if (!readable) InfoPopup(SQUIB_BUTTONS, NETCHAR_SAVE_UNREADABLE);
        netSaveNum = number;
        // A save that cannot be read is never agreed to, whatever numbers the
        // proposal names.
        if (readable && number == d.saveNumber && int32(stamp1) == d.saveDate && int32(stamp2) == d.saveTime)
            answer = VMSG_RESTORE_ACK;
    }
    const uint8 error = SendMessage(answer);
    if (answer == VMSG_RESTORE_ACK && error == COMM_OK) netRestoreRequest = uint16(NETCHAR_LINK_SLOT);
    ClearDeviceError();
}

void NetChar::ProposeRestore() {
    bool found = false;
    int32 number = 0;
    uint16 stamp1 = 0, stamp2 = 0;
    const bool readable = FindLinkSave(&found, &number, &stamp1, &stamp2);
    if (!found) {
        InfoPopup(SQUIB_BUTTONS, NETCHAR_NO_SAVE);
        return;
    }
    if (!readable) {
        InfoPopup(SQUIB_BUTTONS, NETCHAR_SAVE_UNREADABLE);
        return;
    }
    netSaveNum = number;
    restoreStamp1_ = stamp1;
    restoreStamp2_ = stamp2;
    restoreRequested_ = 1;
}

void NetChar::Done() {
    meDone_ = 1;
    nextType_ = VMSG_DONE;
    SetScreenMode(NETCHAR_WAITING);
}

void NetChar::Leave() { nextType_ = VMSG_DISCONNECT; }

void NetChar::LinkFailed(int32 entry) {
    ended_ = 1;
    if (gCommMgr) gCommMgr->Disconnect();
    ClearDeviceError();
    gGlobals.roomMgr.menuReturnMode = kMenuTwoPlayer;
    if (entry == NETCHAR_SEND_FAILED) {
        if (failureShown_) return;
        failureShown_ = 1;
    }
    VRH_ErrorPopup* popup = NewPopup();
    popup->SetModeOnOpen(CONTEXT_MODAL);
    popup->SetLinkWatchOnOpen(0);
    popup->Show(SQUIB_BUTTONS, entry, ROOM_MAINMENU);
}

void NetChar::InfoPopup(int32 group, int32 entry) {
    VRH_ErrorPopup* popup = NewPopup();
    popup->SetLinkWatchOnOpen(0);
    popup->Show(group, entry, ROOM_NONE);
}

void NetChar::HandOver() {
    finished_ = 1;
    gGlobals.level = 0;
    gGlobals.assessTotalA = 0;
    if (AppState* s = CurrentAppState()) {
        const int32 local = s->localSideFlag;
        const int32 other = local == 2 ? 4 : 2;
        if (local >= 0 && local < SIDES) s->sideColours[local] = uint8(RampOf(gGlobals.playerChar.colour) + 1);
        s->sideColours[other] = uint8(RampOf(gGlobals.opponentChar.colour) + 1);
    }
    if (VRH_RoomMgr::PendingRoom() == ROOM_NONE) VRH_RoomMgr::NewRoom(ROOM_NETSTORY);
}
