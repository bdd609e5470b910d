// Room 12, the credits: 23 pages, one at a time, drawn into one page cel
// from text tables 8010 to 8140 and a few pictures; Left and Right turn the
// pages (Left is disabled on the first, Right on the last), Done goes back to
// the main menu.
//
//   pages 1 to 8    a portrait (ANIM 9029 + page in the frame 9022), the
//                   heading 8010/2, the name 8020/10p and the lines 8020/10p
//                   + 1, + 2, ... under it
//   9, 13 to 20, 22 lists: a heading of 8010, then groups of a table (entry
//                   g = 10, 20, ... the group's title, g + 1, g + 2, ... its
//                   names beside and under it)
//   10, 12, 21      a heading and pairs of names in two columns (8040, 8140)
//   11              a heading and names centred (8040)
//   20              a list, then pairs of 8110 below it
//   23              the closing lines, 8120/100 and on, centred
// A missing entry ends its list, column or page quietly.
//
// KEYS. Esc and D press Done, the arrow keys Left and Right; Alt+X ends the
// program; F1 to F12 go to the application. Letters typed with Alt held make
// a key word: the last six of them spelling TURNIP switch the portraits to
// their other pictures and captions (cel 2, and the single line 8020/10p +
// 9) until the room is left. A key without a character is no letter of it.
#pragma once

#include "TEXT.HPP"
#include "VRHROOM.HPP"

constexpr int32 CREDITS_PAGES = 23;
constexpr int32 CREDITS_PALETTE = 9020;
constexpr int32 CREDITS_TEXTS = 8010;
constexpr int32 CREDITS_PORTRAITS = 9029;  // + page 1 .. 8
constexpr int32 CREDITS_PORTRAIT_PAGES = 8;
constexpr size_t CREDITS_KEYS = 9;
// The key word, typed with Alt held.
constexpr const char* CREDITS_KEY_WORD = "TURNIP";

class Credits : public VRH_Room {
public:
    Credits();
    explicit Credits(ReviveTag t) : VRH_Room(t), texts_(t) {}
    ~Credits() override;
    bool RestoreCheck(RestoreAudit& audit) override;

    void Setup() override;
    int HandleMsg(Message& msg) override;

    // The current page into the page cel, the buttons drawn over it.
    void DrawPage();
    // A list page: the heading (8010 entry), then the table's groups; names
    // at x, a group's title gap pixels below the last name of the one before.
    // The y at which a further title would stand.
    int32 DrawList(int32 heading, int32 table, int32 gap, int32 x);
    // Left disabled on the first page, Right on the last; else they listen.
    void UpdateArrows();

    enum Button { kDone = 0, kLeft = 1, kRight = 2, kButtons = 3 };
    grip ButtonGrip(int i) const { return i >= 0 && i < kButtons ? buttons_[i] : 0; }
    int32 Page() const { return page_; }
    bool Alternate() const { return alternate_ != 0; }
    const char* KeyBuffer() const { return keys_; }
    grip PageCel() const { return canvas_; }

private:
    // A key typed with Alt held, into the key word.
    void TypeKey(const Message& msg);
    // The heading of a page (entry of 8010): font 9056, centred at y 18;
    // then font 9062 in the names' colours.
    void Heading(int32 entry);
    // Text of a table at (x, y): alignment 0 left, 1 centred across the
    // page; nothing for a missing entry. Whether it was there.
    bool Line(int32 table, int32 entry, int32 x, int32 y, uint8 alignment);
    // Pairs of entries first + 2k (at x1) and first + 1 + 2k (at x2) in rows
    // from y every 25 pixels, up to the first missing one.
    void Pairs(int32 table, int32 first, int32 x1, int32 x2, int32 y);
    void PortraitPage();

    SquibRes texts_;
    grip background_;
    grip buttons_[kButtons];
    grip canvas_;
    int32 canvasNumber_;
    int32 page_;
    char keys_[CREDITS_KEYS + 1];
    uint8 alternate_;
};
