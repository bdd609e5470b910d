// Room 11, the starting-point agreement of a link game (gameMode 7): it
// follows the character exchange. Both players see the campaign map with its
// fifteen regions (region i belongs to story line i / 3 + 1), their own
// cursor and the other player's, the region each hovers and the region each
// has chosen. A click on a region chooses it (a click on another moves the
// choice), the right button withdraws it; a chosen region's marker blinks in
// its player's colour. When both have chosen the same region, both machines
// seed the synchronised generator with the seed they agreed on, set the game
// clock to 1001 and start that region's battle, scenario 9112 + 20 x region.
//
// THE LOCK STEP: every room cycle each machine waits for the other's frame
// (up to 120 ticks of the game clock), takes at most three messages, then
// sends its own frame and waits for its acknowledgement. Node 1 draws the
// battle's seed (1 to 32767, from the local generator) for its first frame
// and sends it in every frame; node 0 adopts the seed it receives and echoes
// it. A machine counts the seed as agreed when node 1 gets its seed back, or
// node 0 gets again the seed it holds; a seed that changes is not agreed
// until it comes round again.
//
// THE FRAME (NetStoryFrame), the 20 data bytes of every message of the room,
// five little-endian int32:
//   0  frame    the sender's frame number (0 for its first frame)
//   4  seed     node 1 its seed; node 0 the seed it holds (0: none yet)
//   8  mouse x  the sender's cursor, 0-319
//   12 mouse y  0-399
//   16 point    the sender's region 0-14, -1 none; read only in NS_DONE
// The message type (the packet's arg): NS_FRAME (16) nothing happened,
// NS_DONE (17) the sender chose the region of its point, NS_CANCEL (18) it
// withdrew its choice, VMSG_DISCONNECT (6) it leaves the link.
//
// The peer is outside input: a message is a frame only with the type 16, 17
// or 18 and exactly 20 bytes, else it is ignored (what the character
// exchange left in the ring among it); an NS_DONE whose point is no region
// chooses nothing; the peer's cursor is kept on the screen.
//
// THE START: both machines judge the same thing, the two frames of one
// number (each machine's own frame of that number as it sent it, and the
// peer's as it came): the battle starts when both frames carry a choice of
// the same region and the same seed, and the own frame was acknowledged.
// Each machine judges the numbers in order as both frames of a number are
// in hand, and starts at the first that meets, on that seed; so both start
// at the same number, or neither does. A withdrawal made after the own frame
// of that number went out comes too late: once the battle is asked for, the
// choice stands. A machine whose peer has left for the battle without it
// (the peer's acknowledgement lost three times over) waits out the 120
// ticks and ends the link game (1910/48).
//
// Failures end the link game: the link is cut, linkDown set, the game mode
// 0, and a modal popup with an entry of text 1910 (46 a message that cannot
// be received, 47 too many failed sends: 12 for the first frame, 4 in a row
// later, 48 no frame from the peer for 120 ticks, 49 a link error while
// waiting) leads to the two-player menu (room 9, MenuReturnMode 2). The
// peer's VMSG_DISCONNECT shows 1910/40 the same way. Esc (or Alt+X) sends
// VMSG_DISCONNECT and goes to the two-player menu.
//
// Main thread only.
#pragma once

#include "TEXT.HPP"
#include "VRHROOM.HPP"

// The room's message types.
constexpr int32 NS_FRAME = 16;
constexpr int32 NS_DONE = 17;
constexpr int32 NS_CANCEL = 18;
constexpr int32 NETSTORY_FRAME_BYTES = 20;
constexpr int32 NETSTORY_REGIONS = 15;
// The battle of region r.
constexpr int32 NetStoryScenario(int32 region) { return 9112 + 20 * region; }
// The entries of text 1910 that the failure popups show.
constexpr int32 NS_TEXT_PEER_LEFT = 40;
constexpr int32 NS_ERROR_RECEIVE = 46;
constexpr int32 NS_ERROR_SENDS = 47;
constexpr int32 NS_ERROR_TIMEOUT = 48;
constexpr int32 NS_ERROR_LINK = 49;
// The seeds node 1 draws: 1 to 32767.
constexpr int32 NETSTORY_SEED_MAX = 0x7FFF;
// Ticks of the game clock the room waits for the peer's frame.
constexpr uint32 NETSTORY_WAIT_TICKS = 120;

struct NetStoryFrame {
    int32 frame = 0;
    int32 seed = 0;
    int32 mouseX = 0;
    int32 mouseY = 0;
    int32 point = -1;
};
void WriteNetStoryFrame(const NetStoryFrame& f, uint8 out[NETSTORY_FRAME_BYTES]);
// The five fields of exactly 20 bytes; false (out unchanged) for any other
// length.
bool ReadNetStoryFrame(const uint8* data, int32 len, NetStoryFrame* out);

// What a received message is to the room.
enum class NetStoryMessage : uint8 {
    Ignored,     // not a message of this room, or a damaged one
    Frame,       // NS_FRAME, or an NS_DONE whose point is no region
    Done,        // NS_DONE with a region in its point
    Cancel,      // NS_CANCEL
    Disconnect,  // VMSG_DISCONNECT (of any length)
};
// Reads a message (its arg, len and data) as the room takes it; for a
// frame, out gets its fields with the cursor put inside the screen.
NetStoryMessage ReadNetStoryMessage(const CommPacket& message, NetStoryFrame* out);

// The seeds of the agreement on one machine.
class NetStorySeeds {
public:
    explicit NetStorySeeds(int32 node = 0) : node_(node == 1 ? 1 : 0) {}
    // Node 1, for every attempt at its first frame: a new seed from the
    // local generator (Random (0x8000), drawn again while it gives 0, which
    // the synchronised generator would not take); not agreed.
    void Draw();
    // The seed of a frame from the peer (0: the peer holds none yet; a
    // value outside 1 to 32767 counts as none: the synchronised generator
    // takes no 0 and no negative seed, so two machines would part there).
    void Receive(int32 seed);
    // The seed the own frames carry.
    int32 Outgoing() const { return own_; }
    int32 Own() const { return own_; }
    int32 Peer() const { return peer_; }
    bool Agreed() const { return agreed_ != 0; }
    int32 Node() const { return node_; }

private:
    int32 node_;
    int32 own_ = 0;
    int32 peer_ = 0;
    uint8 agreed_ = 0;
};

class NetStory : public VRH_Room {
public:
    static constexpr int kOwn = 0;
    static constexpr int kPeer = 1;

    // Event mask 22 (mouse up and down, key down); nothing made yet.
    NetStory();
    explicit NetStory(ReviveTag t) : VRH_Room(t), texts_(t) {}
    ~NetStory() override;
    bool RestoreCheck(RestoreAudit& audit) override;

    void Setup() override;
    void Cleanup() override;
    int HandleMsg(Message& msg) override;
    void Cycle() override;

    // One lock-step exchange: the peer's frames in, the own frame out; false
    // on a failure (the error code set) or once the link is down.
    bool SyncWithRemote();
    // who kOwn moves the own choice to the region, kPeer the peer's.
    void SelectStartPoint(int32 who, int32 region);
    // The peer's hover: highlight and caption of the region under its cursor.
    void TrackPeerCursor();
    // The colour of pixel (x, y) of region r's overlay (254 outside it).
    static int32 HitTestRegion(int32 x, int32 y, int32 region);
    // The first region (0-14) under the screen point; -1 none.
    static int32 RegionUnder(int32 x, int32 y);

    // What the room shows and holds, for its tests.
    int32 Region(int who) const { return Side(who).region; }
    bool Chosen(int who) const { return Side(who).chosen != 0; }
    int32 CursorX(int who) const { return Side(who).x; }
    int32 CursorY(int who) const { return Side(who).y; }
    bool Lit(int32 region) const { return region >= 0 && region < NETSTORY_REGIONS && lit_[region] != 0; }
    bool MarkerShown(int who, int32 region) const;
    grip Overlay(int32 region) const { return region >= 0 && region < NETSTORY_REGIONS ? overlays_[region] : 0; }
    grip Marker(int who, int32 region) const;
    grip Caption(int who) const { return Side(who).caption; }
    grip CaptionCel(int who) const { return Side(who).captionCel; }
    grip PeerCursor() const { return peerCursor_; }
    grip Button() const { return button_; }
    const NetStorySeeds& Seeds() const { return seeds_; }
    int32 FrameNumber() const { return frame_; }
    bool FirstFrame() const { return firstFrame_ != 0; }
    int32 SendFailures() const { return sendFailures_; }
    int32 NextType() const { return nextType_; }
    int32 ErrorCode() const { return errorCode_; }
    bool Stopped() const { return stopped_ != 0; }
    // The two frames the battle starts on: their number, region and seed
    // (-1, -1 and 0 until two frames meet).
    int32 MetFrame() const { return met_ ? judged_ : -1; }
    int32 MetRegion() const { return met_ ? metRegion_ : -1; }
    int32 MetSeed() const { return met_ ? metSeed_ : 0; }
    const char* RegionName(int32 region) const {
        return region >= 0 && region < NETSTORY_REGIONS ? names_[region] : "";
    }

private:
    struct Player {
        int32 region;
        uint8 chosen;
        uint32 blinkDeadline;
        int32 blinkPhase;
        int32 x, y;
        grip captionCel;
        grip caption;
        grip markers[NETSTORY_REGIONS];
        uint8 markerOn[NETSTORY_REGIONS];
    };
    const Player& Side(int who) const { return side_[who == kPeer ? 1 : 0]; }
    Player& Side(int who) { return side_[who == kPeer ? 1 : 0]; }

    void Highlight(int32 region, bool on);
    void ShowMarker(int who, int32 region, bool on);
    void ClearCaption(int who);
    void DrawCaption(int who, int32 region);
    // The three steps of a hover, for either side.
    void Hover(int who, int32 x, int32 y);
    void Blink(int who, uint32 now);
    // One message of the peer taken in; false when it ended the exchange.
    bool TakeMessage(const CommPacket& message);
    bool Fail(int32 code);
    void SendFrame(int32 type);
    // A frame of either machine as the judging of the start reads it.
    struct FrameState {
        int32 frame = -1;  // -1: none kept
        int32 region = -1;
        int32 seed = 0;
        uint8 chosen = 0;
        uint8 acked = 0;  // the own frame's acknowledgement came
    };
    static constexpr int kKeptFrames = 8;
    void KeepFrame(FrameState* kept, const FrameState& f);
    // Judges, in order, every number whose two frames are in hand and not
    // judged yet; true at the first whose frames meet (its region and seed
    // kept for the start).
    bool JudgeFrames();
    // The battle of the region the frames met on, on their seed.
    void StartBattle();
    void ShowPopup(int32 entry);
    void Leave();

    SquibRes texts_;
    Player side_[2];
    grip background_, backgroundCel_;
    int32 backgroundNumber_;
    grip panel_;
    grip overlays_[NETSTORY_REGIONS];
    uint8 lit_[NETSTORY_REGIONS];
    grip peerCursor_;
    grip button_;
    grip remaps_[2];  // 192 + i (the own colour), 200 + i (the other side's)
    char names_[NETSTORY_REGIONS][22];
    uint8 frameBuffer_[NETSTORY_FRAME_BYTES];
    NetStorySeeds seeds_;
    int32 frame_;
    uint8 firstFrame_;
    int32 sendFailures_;
    int32 nextType_;
    uint8 stopped_;
    int32 errorCode_;
    FrameState ownFrames_[kKeptFrames];   // by frame number modulo the count
    FrameState peerFrames_[kKeptFrames];
    int32 judged_;  // the last frame number judged (-1 none)
    uint8 met_;     // the frames met: the battle starts this cycle
    int32 metRegion_, metSeed_;
};
