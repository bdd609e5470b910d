// The net hall (NETHALL.HPP).
#include "NETHALL.HPP"

#include <algorithm>
#include <cstdio>

#include "MEMMGR.HPP"
#include "ROOMART.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"

namespace {

constexpr int32 kNothingToShow = 16, kNotWritten = 101, kDamaged = 103;
constexpr int32 kListRows = 8, kListTop = 30, kListRowHeight = 12;

constexpr uint8 kScanEsc = 1, kScanE = 18, kScanLeft = 75, kScanRight = 77;

constexpr HallTextPlace kTextPlaces[4] = {
    {40, 43, 240, 22}, {40, 66, 240, 22}, {173, 244, 50, 22}, {26, 272, 292, 124}};
enum { kName, kTitle, kScore, kLists };

// The two halves of the lists picture: the opponents beaten and those lost
// to, with their headings and columns.
struct ListColumns {
    int32 caption, totalX, totalW, nameHeading, nameX, gamesHeading, gamesHeadingX, gamesX;
};
constexpr ListColumns kBeaten = {11, 78, 69, 14, 0, 16, 101, 97};
constexpr ListColumns kLostTo = {12, 233, 59, 13, 147, 17, 243, 246};
constexpr int32 kNameWidth = 97, kGamesWidth = 15;

}  // namespace

static_assert(offsetof(NetCampRecord, id) == HALL_ID_OFFSET && sizeof(NetCampRecord::id) == sizeof(int32));
static_assert(offsetof(NetCampRecord, deleted) == HALL_DELETED_OFFSET);
static_assert(size_t(NETCAMP_MAX_RECORDS + 1) * NETCAMP_RECORD_BYTES <= MAX_GRIP_ALLOC);

NetHall::NetHall() { SetName("NetHall"); }

NetHall::~NetHall() = default;

bool NetHall::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Hall::RestoreCheck(audit)) return false;
    for (int32 i = 0; i < count_; ++i)
        if (const char* fault = NetCampRecordFault(Records()[i], true))
            return audit.Fail("NetHall g%d: record %d has %s", OwnGrip(), int(i), fault);
    return true;
}

NetCampRecord* NetHall::Records() const { return RecordsAs<NetCampRecord>(); }

const NetCampRecord* NetHall::Record(int32 i) const { return RecordAt<NetCampRecord>(i); }

HallTextPlace NetHall::TextPlace(int i) const { return kTextPlaces[std::clamp(i, 0, 3)]; }
int32 NetHall::NothingToShow() const { return kNothingToShow; }
int32 NetHall::NotWritten() const { return kNotWritten; }

HallPortrait NetHall::Portrait(int32 i) const { return PortraitOf(Record(i)); }

int NetHall::CompareRecords(const NetCampRecord& a, const NetCampRecord& b) { return CompareNetCampRecords(a, b); }

int NetHall::CompareOpponents(const NetOpponentEntry& a, const NetOpponentEntry& b) {
    return CompareNetOpponents(a, b);
}

int32 NetHall::NextRoom(int32 previousRoom, bool linkDown) {
    if (previousRoom == ROOM_MAINMENU || linkDown) return ROOM_MAINMENU;
    if (previousRoom == ROOM_ASSESS) return ROOM_NETCHAR;
    ReportFatalError("NetHall: Bad previous room!", __FILE__, __LINE__);
}

// ---------------------------------------------------------------------------
// The file

void NetHall::Merge() {
    const int32 id = gGlobals.playerChar.id;
    bool merged = false;
    for (int32 i = 0; i < count_; ++i)
        if (Records()[i].id == id) {
            MergeNetGame(Records()[i], gGlobals);
            merged = true;
        }
    if (!merged) Records()[count_++] = NetCampRecordOfGame(gGlobals);
    SettleMerge(id);
}

void NetHall::SortRecords() { SortNetCampRecords(Records(), count_, &header_.current); }

bool NetHall::ReadNetCamp() {
    StartLoad();
    NetCampContents read{};
    read.current = -1;
    RoomMgrFields& f = gGlobals.roomMgr;
    if (!gGlobals.diskFiles) {
        // Nothing is read or written: after a link game its record stands
        // alone.
        if (!addLegend_) return false;
    } else {
        switch (ReadNetCampFile(read)) {
            case HALL_FILE_READ: canWrite_ = 1; break;
            case HALL_FILE_MISSING:
                // From the main menu no file is made; after a game the merge
                // writes the first one.
                if (!addLegend_) return false;
                canWrite_ = 1;
                break;
            case HALL_FILE_NO_HEADER:
                // Too short to hold a record: after a game it is written anew.
                if (!addLegend_) {
                    f.menuErrorCode = kDamaged;
                    return false;
                }
                canWrite_ = 1;
                break;
            case HALL_FILE_UNREADABLE:
                // Never written over: what it holds may still be read later.
                if (!addLegend_) {
                    f.menuErrorCode = kDamaged;
                    return false;
                }
                writeFailed_ = 1;
                break;
        }
    }
    return TakeFile(read.header, read.records.data(), int32(read.records.size()), read.current, read.cut,
                    read.damaged);
}

bool NetHall::WriteNetCamp(bool keepOld, std::string* keptAs) {
    return WriteNetCampFile(header_, Records(), count_, CurrentAmongKept(), keepOld, keptAs);
}

// ---------------------------------------------------------------------------
// The screen

void NetHall::Setup() {
    VRH_Hall::Setup();
    // The peer's leaving is noticed while the link is up.
    if (!leaving_ && !gGlobals.linkDown) SetLinkWatch(true);
}

void NetHall::DrawFixedTexts() {
    RoomArt::Text(backgroundCel_, HALL_FONT_HEADING, HALL_HEADING_COLOURS, 91, 244, Text(18),
                  kTextPlaces[kScore].x - 91, 0);
}

void NetHall::DrawTexts() {
    const NetCampRecord* r = Record(shown_);
    DrawNameTitle(r ? r->name : nullptr, r ? r->score : 0);
    DrawScore();
    DrawLists();
}

void NetHall::DrawScore() {
    RoomArt::Fill(textCels_[kScore], 254);
    if (const NetCampRecord* r = Record(shown_)) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", int(r->score));
        RoomArt::Text(textCels_[kScore], HALL_FONT_SCORE, HALL_HEADING_COLOURS, 0, 0, text, kTextPlaces[kScore].w, 0,
                      0);
    }
    RoomArt::Redraw(textSprites_[kScore]);
}

void NetHall::DrawLists() {
    const grip cel = textCels_[kLists];
    RoomArt::Fill(cel, 254);
    if (const NetCampRecord* r = Record(shown_)) {
        const int32 width = kTextPlaces[kLists].w;
        const struct {
            const ListColumns& at;
            int32 total, used;
            const NetOpponentEntry* entries;
        } lists[] = {{kBeaten, r->won, r->beatenCount, r->beaten}, {kLostTo, r->lost, r->lostToCount, r->lostTo}};
        for (const auto& list : lists) {
            const ListColumns& c = list.at;
            char text[16];
            RoomArt::Text(cel, HALL_FONT_MAIN, HALL_LINE_COLOURS, c.nameX, 0, Text(c.caption), c.totalX - c.nameX, 0, 0);
            std::snprintf(text, sizeof text, "%d", int(list.total));
            RoomArt::Text(cel, HALL_FONT_MAIN, HALL_LINE_COLOURS, c.totalX, 0, text, c.totalW, 0, 0);
            RoomArt::Text(cel, HALL_FONT_MAIN, HALL_LINE_COLOURS, c.nameX, 14, Text(c.nameHeading),
                          c.gamesHeadingX - c.nameX, 0, 0);
            RoomArt::Text(cel, HALL_FONT_MAIN, HALL_LINE_COLOURS, c.gamesHeadingX, 14, Text(c.gamesHeading),
                          std::min(width - c.gamesHeadingX, 46), 0, 0);
            // The first eight (those played least); the rest stay in the
            // file unseen.
            const int32 shown = std::clamp(list.used, 0, kListRows);
            for (int32 i = 0; i < shown; ++i) {
                const NetOpponentEntry& e = list.entries[i];
                const int32 y = kListTop + kListRowHeight * i;
                RoomArt::Text(cel, HALL_FONT_MAIN, HALL_LINE_COLOURS, c.nameX, y, e.name, kNameWidth, 0, 0);
                std::snprintf(text, sizeof text, "%d", int(e.games));
                RoomArt::Text(cel, HALL_FONT_MAIN, HALL_LINE_COLOURS, c.gamesX, y, text, kGamesWidth, 2, 0);
            }
        }
    }
    RoomArt::Redraw(textSprites_[kLists]);
}

// ---------------------------------------------------------------------------
// Keys and leaving

bool NetHall::KeyButton(int32 key, grip* button) const {
    const grip keys[][2] = {{kScanEsc, exit_}, {kScanE, exit_}, {kScanLeft, left_}, {kScanRight, right_}};
    return KeyOfTable(key, keys, button);
}

int32 NetHall::PrepareLeave() { return NextRoom(gGlobals.roomMgr.previousRoom, gGlobals.linkDown != 0); }

VRH_SAVABLE_CLASS(NetHall);
