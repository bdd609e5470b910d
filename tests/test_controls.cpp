// Buttons, text boxes and sliders in a probe room driven by injected mouse
// and key events: the type-10 notices with their values, the button states
// and the room's active guy, labels drawn into a canvas, text editing with
// the cursor glyph and its blink, slider dragging and limits, and the
// controls' records.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "APIRES.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MOUSEINT.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "VRH_DG.HPP"
#include "ui_fixture.hpp"

using namespace vrhtest;

namespace {

constexpr int32 kButton = 8810;  // 48 x 16, corners transparent

// Packs the four corners into one array, which gtest can compare and print, so a single assertion
// covers the whole rectangle.
std::array<int32, 4> Corners(const Rectangle& r) { return {r.x1, r.y1, r.x2, r.y2}; }

// Shared ground for all the control tests. The world member is built before SetUp and destroyed
// after TearDown, so the room comes and goes while the world is alive. Tests delete their own
// controls before the room goes.
class Controls : public testing::Test {
protected:
    void SetUp() override { room = new ProbeRoom; }
    void TearDown() override {
        delete room;
        room = nullptr;
    }
    // A push button of the test animation at (x, y), notifying with flags.
    VRH_Button* NewButton(int32 x, int32 y, int32 flags, int32 hotKey = 0) {
        // The caller owns the button, and the room must outlive it. Create comes before
        // JoinContext because it hands over the room's grip, and joining without a context ends
        // the program. Cels 1, 2 and 3 of the animation serve as the FALSE, TRUE and DISABLED
        // images.
        VRH_Button* b = new VRH_Button;
        b->Create(x, y, 100, RES_ANIM, kButton, 1, room->OwnGrip(), 0, 0, FONT_MAIN);
        b->SetNotify(flags, hotKey);
        b->JoinContext(CTX_SCRIM);
        return b;
    }
    // Copies the notices and empties the room's list, so each check sees only what arrived since
    // the last Take.
    std::vector<Notice> Take() {
        std::vector<Notice> n = room->notices;
        room->notices.clear();
        return n;
    }

    UiWorld world;
    ProbeRoom* room = nullptr;
};

// ---------------------------------------------------------------------------
// Buttons

TEST_F(Controls, APushButtonClickedSendsPressAndClick) {
    // Press and release are drained apart, so the state in between can be checked.
    // CTRL_PRESS_FALSE is set as well, yet the release of this push button sends CTRL_CLICK alone.
    VRH_Button* b = NewButton(100, 100, CTRL_CLICK | CTRL_PRESS_TRUE | CTRL_PRESS_FALSE);
    const grip g = b->OwnGrip();
    world.MoveTo(120, 108);
    world.Press();
    world.Drain();
    EXPECT_EQ(b->State(), BUTTON_TRUE);
    EXPECT_EQ(b->Scrim().cel, 2) << "the TRUE image";
    EXPECT_EQ(room->ActiveGuy(), g);
    EXPECT_EQ(Take(), (std::vector<Notice>{{NOTICE_CONTROL, g, CTRL_PRESS_TRUE}}));
    world.Release();
    world.Drain();
    EXPECT_EQ(b->State(), BUTTON_FALSE);
    EXPECT_EQ(b->Scrim().cel, 1);
    EXPECT_EQ(room->ActiveGuy(), 0);
    EXPECT_EQ(Take(), (std::vector<Notice>{{NOTICE_CONTROL, g, CTRL_CLICK}}));
    EXPECT_FALSE(b->MsgMask() & EV_MOUSE_UP) << "a FALSE button takes no releases";
    delete b;
}

TEST_F(Controls, ReleasedOutsideAPushButtonGoesBackWithoutAClick) {
    VRH_Button* b = NewButton(100, 100, CTRL_CLICK);
    world.MoveTo(110, 105);
    world.Press();
    world.Drain();
    ASSERT_EQ(b->State(), BUTTON_TRUE);
    // The face covers columns 100 to 147 and rows 100 to 115, so (200, 200) is well clear of it.
    // The release still has to reach the button, or it would stay TRUE and remain the active guy.
    world.MoveTo(200, 200);
    world.Release();
    world.Drain();
    EXPECT_EQ(b->State(), BUTTON_FALSE);
    EXPECT_EQ(room->ActiveGuy(), 0);
    EXPECT_TRUE(Take().empty());
    delete b;
}

TEST_F(Controls, AReleaseOnTheUpPictureClicksWhenThePressedOneIsSmaller) {
    // A hero portrait (46 x 76) whose pressed face is the 36 x 30 plate: a
    // press and release low on the portrait is a click, though it lies
    // outside the pressed picture.
    VRH_Button* b = new VRH_Button;
    b->Create(100, 100, 100, RES_ANIM, 2800, 1, room->OwnGrip(), 0, 0, FONT_MAIN);
    b->SetNotify(CTRL_CLICK, 0);
    b->SetStateCel(BUTTON_TRUE, RES_ANIM, 104, 1);
    b->JoinContext(CTX_SCRIM);
    const grip g = b->OwnGrip();
    // With both pictures at (100, 100), the portrait covers rows 100 to 175 and the plate only
    // rows 100 to 129. Row 160 is therefore on the first and below the second.
    world.MoveTo(120, 160);
    world.Press();
    world.Drain();
    ASSERT_EQ(b->State(), BUTTON_TRUE);
    world.Release();
    world.Drain();
    EXPECT_EQ(b->State(), BUTTON_FALSE);
    EXPECT_EQ(Take(), (std::vector<Notice>{{NOTICE_CONTROL, g, CTRL_CLICK}}));
    // Released off both pictures: no click.
    world.Press();
    world.Drain();
    // Row 190 is past the portrait's last row, 175, so neither picture is hit.
    world.MoveTo(120, 190);
    world.Release();
    world.Drain();
    EXPECT_EQ(b->State(), BUTTON_FALSE);
    EXPECT_TRUE(Take().empty());
    delete b;
}

TEST_F(Controls, TransparentPixelsAndOtherButtons) {
    VRH_Button* b = NewButton(100, 100, CTRL_CLICK | CTRL_PRESS_TRUE);
    // The top-left corner pixel of the cel is transparent: the press passes
    // the button by.
    world.MoveTo(100, 100);
    world.Press();
    world.Drain();
    EXPECT_EQ(b->State(), BUTTON_FALSE);
    world.Release();
    world.Drain();
    // A right press inside is taken and changes nothing.
    world.MoveTo(110, 105);
    world.Press(true);
    world.Drain();
    EXPECT_EQ(b->State(), BUTTON_FALSE);
    world.Release(true);
    world.Drain();
    EXPECT_TRUE(Take().empty());

    // Handed straight to the button: what it takes.
    Message m{};
    // Calling HandleMsg directly shows its return value, which the queue would hide: 1 means the
    // message was taken, 0 that it may go on to the next receiver.
    m.msgClass = MSG_EVENT;
    m.type = EV_MOUSE_DOWN;
    m.value = 2;
    m.x = 110;
    m.y = 105;
    EXPECT_EQ(b->HandleMsg(m), 1) << "right button inside: taken";
    m.x = 100;
    m.y = 100;
    m.value = 1;
    EXPECT_EQ(b->HandleMsg(m), 0) << "transparent pixel: not taken";
    // Only x changes; column 300 is past the face's last column, 147.
    m.x = 300;
    EXPECT_EQ(b->HandleMsg(m), 0) << "outside: not taken";
    delete b;
}

TEST_F(Controls, AToggleButtonFlipsOnEveryPressAndIgnoresReleases) {
    VRH_Button* b = NewButton(100, 100, CTRL_CLICK | CTRL_PRESS_TRUE | CTRL_PRESS_FALSE);
    b->SetToggle(true);
    const grip g = b->OwnGrip();
    std::vector<Notice> want;
    for (int i = 0; i < 3; ++i) {
        world.Click(120, 108);
        // The button starts FALSE, so presses 0 and 2 turn it on and press 1 turns it off. The
        // wanted notices are TRUE, FALSE, TRUE, although CTRL_CLICK is among the flags too.
        const bool on = i % 2 == 0;
        EXPECT_EQ(b->State(), on ? BUTTON_TRUE : BUTTON_FALSE) << i;
        want.push_back({NOTICE_CONTROL, g, on ? CTRL_PRESS_TRUE : CTRL_PRESS_FALSE});
    }
    EXPECT_EQ(Take(), want) << "no click notice";
    EXPECT_EQ(room->ActiveGuy(), 0) << "a toggle never becomes the active guy";
    delete b;
}

TEST_F(Controls, APressPostsTheHotKeyWithFlag0x20) {
    VRH_Button* b = NewButton(100, 100, CTRL_POST_HOTKEY, 25);
    world.MoveTo(120, 108);
    world.Press();
    AUpdateScreen();  // the mouse's ring into the event queue
    // The steps are run by hand here, so that the key event posted by the press is still waiting
    // in the queue and its slot can be read.
    AProcessEvents();
    ASSERT_EQ(gEventMgr->QueuedEvents(), 1);
    const Message& m = gEventMgr->EventSlot(gEventMgr->EventReadIndex());
    EXPECT_EQ(m.EvType(), EV_KEY_DOWN);
    EXPECT_EQ(m.value, 25);
    world.Release();
    world.Drain();
    delete b;
}

TEST_F(Controls, DisabledStopsListeningUntilListenedAgain) {
    VRH_Button* b = NewButton(100, 100, CTRL_CLICK);
    b->SetState(BUTTON_DISABLED);
    EXPECT_EQ(b->Scrim().cel, 3);
    // A disabled button is no longer among the room's receivers, which is why the click that
    // follows neither changes its state nor sends a notice.
    EXPECT_FALSE(room->Receivers().FindNode(uint32(b->OwnGrip())));
    world.Click(120, 108);
    EXPECT_EQ(b->State(), BUTTON_DISABLED);
    EXPECT_TRUE(Take().empty());
    // Listening again also brings the button out of DISABLED, with no separate SetState call.
    b->Listen(true);
    EXPECT_EQ(b->State(), BUTTON_FALSE);
    EXPECT_EQ(b->Scrim().cel, 1);
    world.Click(120, 108);
    EXPECT_EQ(Take().size(), 1u);

    // A pushed button disabled goes FALSE first; without a DISABLED image
    // the state still changes.
    b->SetState(BUTTON_TRUE);
    // Takes the DISABLED image away while the button is TRUE. The scrim then keeps cel 2, the
    // picture it already had, instead of going to cel 3.
    b->SetStateCel(BUTTON_DISABLED, RES_ANIM, 0, 0);
    b->SetState(BUTTON_DISABLED);
    EXPECT_EQ(b->State(), BUTTON_DISABLED);
    EXPECT_EQ(b->Scrim().cel, 2) << "no image to show";
    delete b;
}

TEST_F(Controls, TheActiveGuyFollowsTheLastPressedButton) {
    VRH_Button* a = NewButton(20, 20, CTRL_CLICK);
    VRH_Button* b = NewButton(20, 60, CTRL_CLICK);
    world.MoveTo(40, 28);
    world.Press();
    world.Drain();
    EXPECT_EQ(room->ActiveGuy(), a->OwnGrip());
    // The pressed button comes to the front of the receivers.
    EXPECT_EQ(room->Receivers().FirstNode()->value, uint32(a->OwnGrip()));
    world.Release();
    world.Drain();
    world.MoveTo(40, 68);
    world.Press();
    world.Drain();
    EXPECT_EQ(room->ActiveGuy(), b->OwnGrip());
    world.Release();
    world.Drain();
    delete a;
    delete b;
}

TEST_F(Controls, HoveringInTheCycleListTurnsTheButtonOnAndOff) {
    VRH_Button* b = NewButton(100, 100, 0);
    // NewButton joins with CTX_SCRIM only, so the cycle entry is added here. The state then
    // follows the mouse from pass to pass, without any press.
    room->Add(b->OwnGrip(), CTX_CYCLE);
    world.MoveTo(110, 105);
    world.Pass();
    EXPECT_EQ(b->State(), BUTTON_TRUE);
    world.MoveTo(10, 10);
    world.Pass();
    EXPECT_EQ(b->State(), BUTTON_FALSE);
    delete b;
}

TEST_F(Controls, ClickGuyPressesAControlFromCode) {
    VRH_Button* b = NewButton(100, 100, CTRL_CLICK);
    world.MoveTo(5, 7);
    // The mouse is checked before the events are drained: the call has already left it at (5, 7),
    // while the click itself still waits to be handled and gives its notice only after Drain.
    ClickGuy(b->OwnGrip());
    EXPECT_EQ(world.mouse->GetX(), 5);
    EXPECT_EQ(world.mouse->GetY(), 7);
    world.Drain();
    EXPECT_EQ(Take(), (std::vector<Notice>{{NOTICE_CONTROL, b->OwnGrip(), CTRL_CLICK}}));
    delete b;
}

TEST_F(Controls, AReceiverMayDeleteTheButtonInsideItsNotice) {
    // The returned pointer is not kept, because the notice handler deletes the button. The first
    // notice comes in the middle of the press, with the hot key also asked for, so the button's
    // code must not touch its own members once the receiver has run.
    NewButton(100, 100, CTRL_CLICK | CTRL_PRESS_TRUE | CTRL_POST_HOTKEY, 30);
    room->onNotice = [](ProbeRoom&, const Message& m) { delete AObject<VRH_Button>(m.Source()); };
    world.MoveTo(110, 105);
    world.Press();
    world.Drain();
    EXPECT_EQ(Take().size(), 1u);
    // The button's end takes it out of the room's receivers, so the release below finds nobody to
    // handle it.
    EXPECT_EQ(room->Receivers().Count(), 0);
    world.Release();
    world.Drain();
    EXPECT_TRUE(Take().empty());
}

// Labels drawn into a canvas: each alignment puts the text where the rules say.
TEST_F(Controls, LabelsAreDrawnIntoTheCanvasByTheirStyle) {
    int32 canvas = 0;
    const grip cg = ACreateCel(&canvas, 0, 0, 200, 100, 0, 0);
    (void)cg;
    struct Case {
        uint8 h, v;
    } cases[] = {{0, 3}, {2, 3}, {1, 1}, {0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.h) << "," << int(c.v));
        // Pixels start 18 bytes into the cel's data and run in rows of 200. Clearing them in each
        // round keeps the last label out of the scan. The pointer is fetched again after Draw
        // instead of being reused.
        uint8* d = AGetResData(ALoad(RES_CEL, canvas, false));
        std::memset(d + 18, 0, 200 * 100);
        VRH_Button* b = new VRH_Button;
        // On the screen at (150, 120); the canvas's origin is (100, 100).
        b->Create(150, 120, 100, RES_ANIM, kButton, 1, room->OwnGrip(), 100, 100, FONT_MAIN);
        b->SetCanvas(canvas);
        b->SetLabelStyle(c.h, c.v);
        b->SetLabel(1, "Go");
        // The scan below takes every 253 in the canvas for text, so this colour must not occur in
        // the button's face.
        b->SetLabelColors(1, 253, 253, 254);
        b->Draw();
        d = AGetResData(ALoad(RES_CEL, canvas, false));
        // The face at (50, 20) in the canvas, the text in colour 253 on it.
        EXPECT_EQ(d[18 + 20 * 200 + 55], ReadCel(RES_ANIM, kButton, 1).At(5, 0));
        // The limits start inside out, so the first text pixel sets all four. If none is found, x2
        // stays -1 and the assertion after the loop stops the test.
        int x1 = 999, x2 = -1, y1 = 999, y2 = -1;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                if (d[18 + y * 200 + x] == 253) {
                    x1 = std::min(x1, x);
                    x2 = std::max(x2, x);
                    y1 = std::min(y1, y);
                    y2 = std::max(y2, y);
                }
        ASSERT_GE(x2, 0) << "the label is drawn";
        Rectangle size;
        world.fonts->MeasureString(size, "Go", 320, 0, 0);
        const int w = size.Width(), h = AGetFontHeight();
        // The canvas origin (100, 100) turns the screen position (150, 120) into (50, 20). The
        // text cell then starts at column 52 for style 0, at 96 - w for style 2, and at 75 - w / 2
        // for the centred one.
        const int px = 50, py = 20, W = 48, H = 16;
        // The left column and top row of the text cell the rules give (the
        // glyphs' own blank edges lie inside it).
        const int wantX = c.h == 0 ? px + 2 : c.h == 2 ? px + W - w - 2 : px + W / 2 - w / 2 + 1;
        // Row by style: 3 gives 20 + 2 + 3 = 25, 4 gives 37 - h, and the centred one 29 - h / 2.
        // The closing + 3 applies to all three.
        const int wantY = (c.v == 3 ? py + 2 : c.v == 4 ? py + H - h - 2 : py + H / 2 - h / 2 - 2) + 3;
        EXPECT_GE(x1, wantX);
        EXPECT_LE(x2, wantX + w - 1);
        // Allows up to two blank columns at the left edge of the first glyph; more would mean that
        // the label is misplaced.
        EXPECT_LE(x1, wantX + 2);
        // A tall font can push wantY above the canvas, but the scan starts at row 0, so the bound
        // is held at 0.
        EXPECT_GE(y1, std::max(wantY, 0));
        EXPECT_LE(y2, wantY + h - 1);
        delete b;
    }
}

TEST_F(Controls, LabelsKeepFortyBytesAndCountTheirLines) {
    VRH_Button* b = NewButton(10, 10, 0);
    // The flag is cleared before each SetLabel, so its value afterwards tells whether that call
    // marked the scrim as changed.
    b->SetFlag(SCRIM_CHANGED, false);
    b->SetLabel(2, "one\ntwo\nthree");
    EXPECT_EQ(b->LineCount(2), 3);
    EXPECT_TRUE(b->TestFlag(SCRIM_CHANGED));
    b->SetFlag(SCRIM_CHANGED, false);
    b->SetLabel(2, "one\ntwo\nthree");
    EXPECT_FALSE(b->TestFlag(SCRIM_CHANGED)) << "an unchanged label marks nothing";
    const std::string longer(60, 'x');
    // Of the 60 characters 39 are kept, which with the terminator fill the 40 bytes.
    b->SetLabel(1, longer.c_str());
    EXPECT_EQ(std::string(b->Label(1)), std::string(39, 'x'));
    b->SetLabel(4, "ignored");
    const uint8 table[7] = {1, 2, 3, 4, 5, 6, 7};
    // The table's last entry moves to the front and the others shift up by one: 1 to 7 is held as
    // 7, 1, 2, 3, 4, 5, 6.
    b->SetLabelColorTable(3, table);
    const int32* c = b->LabelColors(3);
    EXPECT_EQ(std::vector<int32>(c, c + 7), (std::vector<int32>{7, 1, 2, 3, 4, 5, 6}));
    // The third colour goes to the front, followed by the first two as a pair repeated three
    // times.
    b->SetLabelColors(1, 93, 90, 254);
    c = b->LabelColors(1);
    EXPECT_EQ(std::vector<int32>(c, c + 7), (std::vector<int32>{254, 93, 90, 93, 90, 93, 90}));
    delete b;
}

TEST_F(Controls, JoiningWithoutAContextIsFatal) {
    // This guy was never given a context by Create. EXPECT_EXIT runs the call in a child process,
    // so the fatal exit does not end the test program.
    VRH_Guy g;
    EXPECT_EXIT(g.JoinContext(CTX_SCRIM), testing::ExitedWithCode(1),
                "No context assigned to Object\n\tat line 30, file src/SRC/VRHGUY.CPP");
}

// ---------------------------------------------------------------------------
// Text boxes

class Boxes : public Controls {
protected:
    void SetUp() override {
        Controls::SetUp();
        canvasGrip = ACreateCel(&canvas, 0, 0, 320, 100, 30, 0);
    }
    // A box at (20, 40) on the screen, in a canvas whose origin is (0, 10).
    VRH_Box* NewBox(const char* text, int32 buffer, int32 flags) {
        // Allocates at least one byte and clears it, then copies at most buffer - 1 characters, so
        // the text stays terminated: a buffer of 20 holds 19. The grip is kept in textGrip, which
        // TearDown frees, so a test that makes several boxes must free or move it in between.
        textGrip = AAlloc(size_t(std::max(buffer, 1)));
        std::memset(ADeref(textGrip), 0, size_t(std::max(buffer, 1)));
        std::strncpy(static_cast<char*>(ADeref(textGrip)), text, size_t(std::max(buffer - 1, 0)));
        VRH_Box* b = new VRH_Box;
        const uint8 colours[9] = {254, 5, 6, 5, 6, 5, 6, 5, 6};
        b->SetColors(colours);
        b->Create(20, 40, 120, 12, 50, textGrip, buffer, room->OwnGrip(), canvas, 0, 10);
        b->SetNotify(flags);
        return b;
    }
    std::string Held() const { return static_cast<const char*>(ADeref(textGrip)); }
    // Turns lower-case letters and spaces into key codes by their place in the keyboard row: q is
    // 16, a is 30, z is 44, so c is 46. The loop stops at the terminator, which strchr would
    // otherwise find in every row.
    void Type(const char* keys) {
        for (const char* k = keys; *k; ++k) {
            static const char* const row1 = "qwertyuiop";
            static const char* const row2 = "asdfghjkl";
            static const char* const row3 = "zxcvbnm";
            uint8 code = 0;
            if (const char* p = std::strchr(row1, *k)) code = uint8(16 + (p - row1));
            else if (const char* q = std::strchr(row2, *k)) code = uint8(30 + (q - row2));
            else if (const char* r = std::strchr(row3, *k)) code = uint8(44 + (r - row3));
            else if (*k == ' ') code = 57;
            // An assertion in a helper returns from the helper only: the test itself goes on with
            // the rest of the text untyped.
            ASSERT_NE(code, 0) << *k;
            world.Key(code);
        }
    }
    void TearDown() override {
        Controls::TearDown();
        // Runs after the base class has deleted the room. A grip of 0 means that the test has
        // already freed the text or taken it over.
        if (textGrip) AFree(textGrip);
    }
    grip canvasGrip = 0;
    int32 canvas = 0;
    grip textGrip = 0;
};

TEST_F(Boxes, EnterWritesTheEditIntoTheGripAndNotifies) {
    VRH_Box* b = NewBox("ab", 20, CTRL_CLICK);
    // BoxRect counts in the canvas and ScreenRect on the screen. Corners are inclusive: 20 + 120 -
    // 1 = 139 and 40 + 12 - 1 = 51. The canvas origin (0, 10) takes 10 off both rows, giving 30 to
    // 41.
    EXPECT_EQ(Corners(b->BoxRect()), Corners(Rectangle(20, 30, 139, 41)));
    EXPECT_EQ(Corners(b->ScreenRect()), Corners(Rectangle(20, 40, 139, 51)));
    world.Key(30);  // not focused yet: the key goes past
    EXPECT_STREQ(b->Text(), "ab");
    world.Click(30, 45);
    ASSERT_TRUE(b->HasFocus());
    Type("cd");
    world.Key(30, KMOD_LSHIFT);  // A
    EXPECT_STREQ(b->Text(), "abcdA");
    EXPECT_EQ(Held(), "ab") << "the grip keeps its text until Enter";
    world.Key(14);  // Backspace
    // Editing happens at the end of the text only: from "abcdA", Backspace leaves "abcd" and
    // Delete leaves "abc".
    world.Key(83);  // Delete: also the last character
    EXPECT_STREQ(b->Text(), "abc");
    world.Key(28);
    EXPECT_FALSE(b->HasFocus());
    EXPECT_EQ(Held(), "abc");
    EXPECT_EQ(Take(), (std::vector<Notice>{{NOTICE_CONTROL, b->OwnGrip(), CTRL_CLICK}}));
    delete b;
}

TEST_F(Boxes, EscThrowsTheEditAwayAndNotifiesAsItsFlagsSay) {
    struct Case {
        int32 flags;
        std::vector<int32> values;
    } cases[] = {{CTRL_CLICK | CTRL_CANCEL, {CTRL_CANCEL}}, {CTRL_CLICK, {CTRL_CLICK}}, {0, {}}};
    // With CTRL_CANCEL set, Esc sends that value alone, even beside CTRL_CLICK. With only
    // CTRL_CLICK it sends the click value, and without flags nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        VRH_Box* b = NewBox("keep", 20, c.flags);
        world.Click(30, 45);
        Type("xy");
        EXPECT_STREQ(b->Text(), "keepxy");
        world.Key(1);
        EXPECT_STREQ(b->Text(), "keep");
        EXPECT_EQ(Held(), "keep");
        EXPECT_FALSE(b->HasFocus());
        std::vector<Notice> want;
        for (int32 v : c.values) want.push_back({NOTICE_CONTROL, b->OwnGrip(), v});
        EXPECT_EQ(Take(), want);
        delete b;
        AFree(textGrip);
        // Zeroed so that TearDown does not free the same grip again after the last round.
        textGrip = 0;
    }
}

TEST_F(Boxes, TheBufferSizeLimitsTheTextAndUnderscoresAreRefused) {
    struct Case {
        int32 buffer;
        int32 max;
    } cases[] = {{10, 9}, {200, 79}, {80, 79}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer);
        VRH_Box* b = NewBox("", c.buffer, 0);
        // The maximum is the smaller of buffer - 1, which leaves room for the terminator, and 79:
        // 10 gives 9, 200 gives 79 and 1 gives 0.
        EXPECT_EQ(b->MaxLength(), c.max);
        b->Activate(true);
        for (int i = 0; i < 12; ++i) world.Key(16);  // q
        if (c.max >= 12) {
            // Twelve keys cannot fill the larger boxes. These 80 go straight to the box, making 92
            // tries against a maximum of 79.
            for (int i = 0; i < 80; ++i) {
                Message m{};
                m.msgClass = MSG_EVENT;
                m.type = EV_KEY_DOWN;
                m.value = 17;  // w
                b->HandleMsg(m);
            }
        }
        EXPECT_EQ(b->Length(), c.max);
        world.Key(12, KMOD_LSHIFT);  // "_"
        EXPECT_EQ(std::string(b->Text()).find('_'), std::string::npos);
        delete b;
        AFree(textGrip);
        textGrip = 0;
    }
}

TEST_F(Boxes, TheCursorGlyphShowsWithTheFocusAndBlinks) {
    VRH_Box* b = NewBox("hi", 20, 0);
    auto canvasPixels = [&]() {
        const uint8* d = AGetResData(ALoad(RES_CEL, canvas, false));
        // Skips the 18 header bytes and takes canvas rows 30 to 41, the 12 rows that the box
        // covers.
        return std::vector<uint8>(d + 18 + 30 * 320, d + 18 + 42 * 320);
    };
    auto image = [&](int32 number) { return ReadCel(RES_CEL, number).pixels; };
    // The cursor image is the text image with the glyph after the text.
    const std::vector<uint8> text = image(b->TextImage());
    const std::vector<uint8> cursor = image(b->CursorImage());
    EXPECT_NE(text, cursor);
    // The backdrop (colour 30) lies behind the text.
    EXPECT_EQ(text[0], 30);
    auto shown = [&]() {
        const std::vector<uint8> page = canvasPixels();
        std::vector<uint8> box;
        // Cuts columns 20 to 139 out of each row, which leaves 120 x 12 pixels laid out like the
        // box's own images, so the two can be compared directly.
        for (int y = 0; y < 12; ++y)
            box.insert(box.end(), page.begin() + y * 320 + 20, page.begin() + y * 320 + 140);
        return box;
    };
    EXPECT_EQ(shown(), text) << "without the focus the text alone";
    world.Click(30, 45);
    EXPECT_EQ(shown(), cursor);
    EXPECT_TRUE(b->Blink());
    // 10 units of the box clock (18.2 a second) later the cursor goes off,
    // and then on again.
    world.managers->clock.AdvanceNanos(int64_t(300) * 1000000);
    world.Pass();
    EXPECT_EQ(shown(), cursor) << "not yet";
    // Ten units at 18.2 a second are about 549 ms. The first 300 ms make 5.5 units, too few; 600
    // ms make 10.9, so the cursor goes off now.
    world.managers->clock.AdvanceNanos(int64_t(300) * 1000000);
    world.Pass();
    EXPECT_EQ(shown(), text);
    EXPECT_FALSE(b->Blink());
    world.managers->clock.AdvanceNanos(int64_t(600) * 1000000);
    world.Pass();
    EXPECT_EQ(shown(), cursor);
    // Without the focus nothing blinks.
    world.Key(28);
    const std::vector<uint8> still = shown();
    EXPECT_EQ(still, text);
    world.managers->clock.AdvanceNanos(int64_t(600) * 1000000);
    world.Pass();
    EXPECT_EQ(shown(), still);
    delete b;
}

TEST_F(Boxes, TheNextBoxTakesTheFocusAndAFocusedBoxTakesEveryPress) {
    VRH_Box* a = NewBox("one", 20, CTRL_CLICK);
    const grip first = textGrip;
    // The test takes over both text grips and frees them itself, after the boxes that use them are
    // gone.
    textGrip = 0;
    VRH_Box* b = new VRH_Box;
    const grip second = AAlloc(20);
    std::strcpy(static_cast<char*>(ADeref(second)), "two");
    b->Create(20, 60, 120, 12, 50, second, 20, room->OwnGrip(), canvas, 0, 10);
    a->SetNextBox(b->OwnGrip());
    world.Click(30, 45);
    ASSERT_TRUE(a->HasFocus());
    // The highest possible priority puts the focused box ahead of the other receivers. That is how
    // it gets the press at (30, 65), although this point lies on the second box.
    EXPECT_EQ(room->Receivers().FindNode(uint32(a->OwnGrip()))->key, INT32_MAX);
    // A press elsewhere is taken by the focused box and changes nothing.
    world.Click(30, 65);
    EXPECT_TRUE(a->HasFocus());
    EXPECT_FALSE(b->HasFocus());
    world.Key(28);
    EXPECT_FALSE(a->HasFocus());
    EXPECT_TRUE(b->HasFocus());
    // Giving up the focus must put the normal priority back, or the first box would go on getting
    // messages ahead of the second.
    EXPECT_EQ(room->Receivers().FindNode(uint32(a->OwnGrip()))->key, CONTROL_PRIORITY);
    Type("s");
    world.Key(28);
    EXPECT_STREQ(static_cast<const char*>(ADeref(second)), "twos");
    delete a;
    delete b;
    AFree(first);
    AFree(second);
}

TEST_F(Boxes, LosingTheReceiverEntryIsFatal) {
    VRH_Box* b = NewBox("x", 10, 0);
    // Taking the focus raises the priority of the box's receiver entry. With the entry gone there
    // is nothing to raise, and Activate ends the program.
    b->Listen(false);
    EXPECT_EXIT(b->Activate(true), testing::ExitedWithCode(1),
                "Bogus reset of priority\n\tat line 859, file src/SRC/VRH_DG.CPP");
    delete b;
}

// ---------------------------------------------------------------------------
// Sliders

class Sliders : public Controls {
protected:
    // A horizontal slider on row 200 from 100 to 200, levels 0 to 50.
    Slider* NewSlider(int16 level, bool vertical = false) {
        // The coordinate across the track is given, row 200 or column 150; the one along it is
        // passed as 0, since the knob's place there comes from the level. The caller deletes the
        // slider.
        Slider* s = new Slider;
        if (vertical)
            s->Setup(room->OwnGrip(), RES_CEL, 8811, 1, 150, 0, 100, 100, 200, 6, true, level, 50);
        else
            s->Setup(room->OwnGrip(), RES_CEL, 8811, 1, 0, 200, 100, 100, 200, 6, false, level, 50);
        return s;
    }
};

TEST_F(Sliders, TheKnobStartsAtItsLevel) {
    struct Case {
        int16 level;
        bool vertical;
        int32 x, y;
    } cases[] = {{0, false, 100, 200}, {25, false, 150, 200}, {50, false, 200, 200},
                 {10, true, 150, 180}, {50, true, 150, 100}};
    // The track is 100 pixels for 50 levels, so a level is 2 pixels. A horizontal knob at 25
    // stands at 100 + 50 = 150. A vertical one counts up from the bottom: level 10 is at 200 - 20
    // = 180.
    for (const Case& c : cases) {
        Slider* s = NewSlider(c.level, c.vertical);
        EXPECT_EQ(s->Scrim().x, c.x) << c.level;
        EXPECT_EQ(s->Scrim().y, c.y) << c.level;
        EXPECT_EQ(s->Level(), c.level);
        delete s;
    }
}

TEST_F(Sliders, DraggingConfinesTheMouseToTheTrackAndSetsTheLevel) {
    Slider* s = NewSlider(10);
    // Kept for the end of the test: the drag narrows the mouse's limits, and the release must put
    // these back.
    const Rectangle before = world.mouse->Limits();
    world.MoveTo(122, 203);
    world.Press();
    world.Drain();
    ASSERT_TRUE(s->Dragging());
    EXPECT_EQ(Corners(world.mouse->Limits()), Corners(Rectangle(100, 200, 200, 200)));
    EXPECT_EQ(world.mouse->GetY(), 200) << "the cursor is held on the track";
    // The knob follows while dragging.
    world.MoveTo(170, 250);
    world.Pass();
    EXPECT_EQ(s->Scrim().x, 170);
    EXPECT_EQ(s->Scrim().y, 200);
    // Column 170 is 70 of 100 pixels along the track, so the level is 70 * 50 / 100 = 35.
    EXPECT_EQ(s->Level(), 35);
    // Released 2 pixels inside the maximum end: the maximum.
    world.MoveTo(198, 200);
    world.Release();
    world.Drain();
    EXPECT_FALSE(s->Dragging());
    EXPECT_EQ(s->Scrim().x, 200);
    EXPECT_EQ(s->Level(), 50);
    EXPECT_EQ(Corners(world.mouse->Limits()), Corners(before));
    EXPECT_FALSE(room->CycleList().FindNode(uint32(s->OwnGrip())));
    delete s;
}

TEST_F(Sliders, PositionsSnapNearTheEndsAndTheLevelFollows) {
    struct Case {
        int32 x;
        int32 knob;
        int16 level;
    } cases[] = {{50, 100, 0}, {102, 100, 0}, {103, 103, 1}, {197, 197, 48}, {198, 200, 50}, {260, 200, 50}};
    Slider* s = NewSlider(0);
    for (const Case& c : cases) {
        // Positions are first held to the track, then those within 2 pixels of an end snap to it.
        // Elsewhere the level is rounded down: 103 gives 1.5, so 1, and 197 gives 48.5, so 48.
        s->SetPos(c.x, 999);
        EXPECT_EQ(s->Scrim().x, c.knob) << c.x;
        EXPECT_EQ(s->Scrim().y, 200) << "the row stays";
        EXPECT_EQ(s->Level(), c.level) << c.x;
    }
    delete s;
    Slider* v = NewSlider(0, true);
    // On the vertical slider x is the ignored coordinate. Row 120 is 80 pixels above the bottom
    // end, which is level 40.
    v->SetPos(3, 120);
    EXPECT_EQ(v->Scrim().x, 150);
    EXPECT_EQ(v->Level(), 40);
    delete v;
}

TEST_F(Sliders, AReleaseWithoutAPressKeepsTheMouseLimits) {
    Slider* s = NewSlider(0);
    const Rectangle before = world.mouse->Limits();
    world.MoveTo(150, 200);
    world.Release();
    world.Drain();
    EXPECT_EQ(Corners(world.mouse->Limits()), Corners(before));
    // The release on the track still moves the knob to column 150, hence level 25. Only the limits
    // must stay, because no press had saved any to put back.
    EXPECT_EQ(s->Level(), 25);
    // Outside the hit rectangle nothing happens.
    world.MoveTo(150, 220);
    world.Press();
    world.Drain();
    EXPECT_FALSE(s->Dragging());
    world.Release();
    world.Drain();
    delete s;
}

// ---------------------------------------------------------------------------
// Records

template <class T>
std::vector<uint8> Record(T& object) {
    FILE* f = std::tmpfile();
    // Naming the class in the call bypasses virtual dispatch, so only T's own record is written,
    // even when the object is of a derived class.
    EXPECT_EQ(object.T::Archive(SAVE_WRITE, f), 1);
    std::vector<uint8> bytes(size_t(std::ftell(f)));
    // A stream open for both needs repositioning between writing and reading; this also goes back
    // to the first byte.
    std::rewind(f);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    return bytes;
}

// The counterpart of Record: puts the bytes into a fresh temporary file and lets T's own Archive
// read them. A derived object therefore needs one call for each class that keeps a record.
template <class T>
void ReadBack(T& object, const std::vector<uint8>& bytes) {
    FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    EXPECT_EQ(object.T::Archive(RESTORE_READ, f), 1);
    std::fclose(f);
}

TEST_F(Controls, RecordsHaveTheirSizesAndComeBack) {
    VRH_Button* b = NewButton(10, 10, CTRL_CLICK | CTRL_POST_HOTKEY, 31);
    b->SetLabel(2, "Two\nlines");
    b->SetLabelStyle(1, 4);
    const std::vector<uint8> control = Record<VRH_Control>(*b);
    const std::vector<uint8> button = Record<VRH_Button>(*b);
    EXPECT_EQ(control.size(), VRH_Control::kRecordSize);
    EXPECT_EQ(button.size(), VRH_Button::kRecordSize);
    // This button never went through Create, so the values checked below can only come from the
    // two records.
    VRH_Button* c = new VRH_Button;
    ReadBack<VRH_Control>(*c, control);
    ReadBack<VRH_Button>(*c, button);
    EXPECT_EQ(c->NotifyFlags(), CTRL_CLICK | CTRL_POST_HOTKEY);
    EXPECT_EQ(c->HotKey(), 31);
    EXPECT_STREQ(c->Label(2), "Two\nlines");
    EXPECT_EQ(c->LineCount(2), 2);
    EXPECT_EQ(c->Image(BUTTON_DISABLED).cel, 3);
    // Writing the restored button again must give the same bytes, which also covers fields that
    // are not checked one by one.
    EXPECT_EQ(Record<VRH_Button>(*c), button);

    Slider* s = new Slider;
    s->Setup(room->OwnGrip(), RES_CEL, 8811, 1, 0, 200, 100, 100, 200, 6, false, 5, 50);
    EXPECT_EQ(Record<Slider>(*s).size(), Slider::kRecordSize);
    delete s;
    delete c;
    delete b;
}

TEST_F(Boxes, ABoxRecordKeepsOnlyASoundEdit) {
    VRH_Box* b = NewBox("hero", 20, CTRL_CLICK);
    std::vector<uint8> rec = Record<VRH_Box>(*b);
    ASSERT_EQ(rec.size(), VRH_Box::kRecordSize);
    // The text at offset 68 without its terminator, a length past the maximum.
    std::memset(rec.data() + 68, 'z', 80);
    // The length is stored right behind the 80 text bytes, at 68 + 80 = 148.
    rec[148] = 200;
    ReadBack<VRH_Box>(*b, rec);
    // The buffer of 20 still sets the limit: the stored 200 is cut to 19, and the text is ended
    // there although the record holds no terminator.
    EXPECT_EQ(b->Length(), 19);
    EXPECT_EQ(std::string(b->Text()), std::string(19, 'z'));
    delete b;
}

}  // namespace
