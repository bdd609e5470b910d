// The engine's dialogs run with injected keys and mouse presses: AMessageBox,
// focus moves with Tab, Esc and Enter, buttons pressed by mouse and hot key,
// text box editing, a dialog whose window comes from a description file,
// dialogs that delete themselves while they run, and the description reader.
#include <gtest/gtest.h>

#include <SDL.h>

#include <csignal>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

#include "APIRES.HPP"
#include "DIALOG.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MOUSEINT.HPP"
#include "file_fixture.hpp"
#include "input_linux.hpp"
#include "key_event.hpp"
#include "ui_fixture.hpp"

using namespace vrhtest;

namespace {

int SdlKeyFor(uint8 pc) {
    for (int i = 0; i < INPUT_SCANCODES; ++i)
        if (ScancodeToPcKey[size_t(i)] == pc) return i;
    return -1;
}

// A key press and release queued in SDL's queue, as the keyboard makes them.
void QueueKey(uint8 pc) {
    const int sdl = SdlKeyFor(pc);
    ASSERT_GE(sdl, 0) << int(pc);
    SDL_Event e = KeyEvent(SDL_Scancode(sdl), true);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    e = KeyEvent(SDL_Scancode(sdl), false);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// The dialog's loop driven by a script: each step does the next action, then
// one pass of the loop. A dialog still open long after the script ran out is
// closed (and the test fails).
std::deque<std::function<void()>> gScript;
Dialog* gRunning = nullptr;
int gIdle = 0;

void Step() {
    if (!gScript.empty()) {
        auto action = gScript.front();
        gScript.pop_front();
        action();
    } else if (++gIdle > 200) {
        ADD_FAILURE() << "the dialog did not end";
        gIdle = 0;
        if (gRunning) gRunning->Close();
        return;
    }
    Dialog::LoopPass();
}

void Key(uint8 pc, int mods = 0) {
    gScript.push_back([pc, mods] {
        SDL_SetModState(SDL_Keymod(mods));
        QueueKey(pc);
    });
    gScript.push_back([] {});  // the key's release
    gScript.push_back([] { SDL_SetModState(KMOD_NONE); });
}

class Dialogs : public testing::Test {
protected:
    void SetUp() override {
        alarm(60);  // a dialog that never ends stops the program, not the run
        gScript.clear();
        gIdle = 0;
        SDL_SetModState(KMOD_NONE);
    }
    void TearDown() override {
        SDL_SetModState(KMOD_NONE);
        gRunning = nullptr;
        alarm(0);
    }
    int32 RunScript(Dialog* d) {
        gRunning = d;
        return d->Run(Step);
    }
    // A dialog with a label, two exit buttons (ids 10 and 11, tab stops) and
    // a text box (id 20, 8 characters), at (40, 50).
    Dialog* Form(bool exitButtons = true) {
        Dialog* d = new Dialog;
        d->SetWindow(40, 50, 0, 2, 255);
        ControlDesc l;
        l.x = 5;
        l.y = 5;
        l.text = "Name:";
        d->AddLabel(l, 0, 0);
        ControlDesc t;
        t.x = 50;
        t.y = 5;
        t.text = "Tey";
        t.length = 8;
        t.id = 20;
        box = d->AddTextBox(t);
        ControlDesc b;
        b.x = 5;
        b.y = 30;
        b.text = "Yes";
        b.exit = exitButtons;
        b.tabStop = 1;
        b.id = 10;
        b.hotKey = 21;  // Y
        yes = d->AddButton(b);
        b.x = 60;
        b.text = "No";
        b.id = 11;
        b.hotKey = 49;  // N
        no = d->AddButton(b);
        return d;
    }
    TTextBox* Box() { return AObject<TTextBox>(box); }
    std::pair<int32, int32> Centre(grip g) {
        const Rectangle& r = AObject<Guy>(g)->Scrim().screenRect;
        return {(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2};
    }

    UiWorld world;
    grip box = 0, yes = 0, no = 0;
};

TEST_F(Dialogs, AMessageBoxEndsWithItsButton) {
    QueueKey(28);  // Enter presses the focused Ok
    EXPECT_TRUE(AMessageBox("Saved."));
    QueueKey(1);  // Esc
    EXPECT_FALSE(AMessageBox("Saved."));
    // Tab changes nothing: its controls are no tab stops.
    QueueKey(15);
    QueueKey(28);
    EXPECT_TRUE(AMessageBox("Saved."));
    // Alt+Y, the button's hot key.
    SDL_SetModState(KMOD_LALT);
    QueueKey(21);
    EXPECT_TRUE(AMessageBox("Saved."));
    SDL_SetModState(KMOD_NONE);
}

TEST_F(Dialogs, AMessageBoxIsCentredAndItsButtonTakesAClick) {
    // The button of a centred message box: find it, then click it.
    Dialog* d = new Dialog;
    d->SetWindow(0, 0, 0, 0, 255);
    ControlDesc label;
    label.x = label.y = 5;
    label.text = "Saved.";
    d->AddLabel(label, 0, 0);
    d->Open(CONTEXT_MODAL, 1000);
    d->Align(1, 1);
    Rectangle r;
    d->GetWindowRect(&r);
    EXPECT_EQ(r.x1, (319 - r.Width()) / 2);
    EXPECT_EQ(r.y1, (399 - r.Height()) / 2);
    d->Align(2, 4);
    d->GetWindowRect(&r);
    EXPECT_EQ(r.x2, 318);
    EXPECT_EQ(r.y2, 398);
    d->Close();
    delete d;

    // The real one: its button lies at (5, 25) in the centred window.
    int32 x = 0, y = 0;
    {
        Dialog* probe = new Dialog;
        probe->SetWindow(0, 0, 0, 0, 255);
        probe->AddLabel(label, 0, 0);
        ControlDesc ok;
        ok.x = 5;
        ok.y = 25;
        ok.text = "Ok";
        const grip b = probe->AddButton(ok);
        probe->Open(CONTEXT_MODAL, 1000);
        probe->Align(1, 1);
        std::tie(x, y) = Centre(b);
        probe->Close();
        delete probe;
    }
    world.MoveTo(x, y);
    MouseInt::PushButtons(MOUSE_LEFT_DOWN);
    MouseInt::PushButtons(MOUSE_LEFT_UP);
    EXPECT_TRUE(AMessageBox("Saved."));
}

TEST_F(Dialogs, TabMovesTheFocusThroughTheTabStopsInTheOrderOfAdding) {
    Dialog* d = Form();
    d->Open(CONTEXT_MODAL, 1000);
    EXPECT_EQ(d->Focused(), no) << "the control added last has the focus";
    d->FocusNext();
    EXPECT_EQ(d->Focused(), yes) << "the label and the box are no tab stops";
    EXPECT_TRUE(AObject<TControl>(yes)->TestControlFlag(CTL_FOCUSED));
    EXPECT_FALSE(AObject<TControl>(no)->TestControlFlag(CTL_FOCUSED));
    Key(15);             // Tab: to No
    Key(15, KMOD_LSHIFT);  // Shift+Tab: back to Yes
    Key(28);             // Enter presses it
    EXPECT_EQ(RunScript(d), 10);
    delete d;
}

TEST_F(Dialogs, EscReturnsMinusOneAndEnterWithoutAnExitControlTheFocusedId) {
    Dialog* d = Form();
    d->Open(CONTEXT_MODAL, 1000);
    Key(1);
    EXPECT_EQ(RunScript(d), -1);
    delete d;

    Dialog* e = Form(false);
    EXPECT_FALSE(e->HasExitControl());
    e->Open(CONTEXT_MODAL, 1000);
    Key(15);
    Key(28);
    EXPECT_EQ(RunScript(e), 10);
    delete e;

    // With one tab stop Tab keeps the focus on it.
    Dialog* f = new Dialog;
    ControlDesc b;
    b.text = "Only";
    b.tabStop = 1;
    b.id = 7;
    const grip only = f->AddButton(b);
    f->Open(CONTEXT_MODAL, 1000);
    f->FocusNext();
    EXPECT_EQ(f->Focused(), only);
    Key(15);
    Key(28);
    EXPECT_EQ(RunScript(f), 7);
    delete f;
}

TEST_F(Dialogs, AButtonCountsOnlyWhenReleasedInsideAndReturnsItsOwnId) {
    Dialog* d = Form();
    d->Open(CONTEXT_MODAL, 1000);
    ASSERT_EQ(d->Focused(), no);
    const auto [yx, yy] = Centre(yes);
    // Pressed on Yes, released outside: nothing.
    gScript.push_back([&, yx = yx, yy = yy] {
        world.MoveTo(yx, yy);
        MouseInt::PushButtons(MOUSE_LEFT_DOWN);
        world.MoveTo(300, 390);
        MouseInt::PushButtons(MOUSE_LEFT_UP);
    });
    gScript.push_back([&] { EXPECT_TRUE(d->Active()); });
    // Pressed and released on Yes: the dialog ends with Yes, not with the
    // button that had the focus before.
    gScript.push_back([&, yx = yx, yy = yy] {
        world.MoveTo(yx, yy);
        MouseInt::PushButtons(MOUSE_LEFT_DOWN);
        MouseInt::PushButtons(MOUSE_LEFT_UP);
    });
    EXPECT_EQ(RunScript(d), 10);
    delete d;
}

TEST_F(Dialogs, APressOutsideEveryControlClosesOnlyWithoutAnExitControl) {
    Dialog* d = Form(false);
    d->Open(CONTEXT_MODAL, 1000);
    gScript.push_back([&] {
        world.MoveTo(300, 390);
        MouseInt::PushButtons(MOUSE_LEFT_DOWN);
        MouseInt::PushButtons(MOUSE_LEFT_UP);
    });
    EXPECT_EQ(RunScript(d), 11) << "the focused control's id";
    delete d;
    Dialog* e = Form(true);
    e->Open(CONTEXT_MODAL, 1000);
    gScript.push_back([&] {
        world.MoveTo(300, 390);
        MouseInt::PushButtons(MOUSE_LEFT_DOWN);
        MouseInt::PushButtons(MOUSE_LEFT_UP);
    });
    gScript.push_back([&] { EXPECT_TRUE(e->Active()); });
    Key(1);
    EXPECT_EQ(RunScript(e), -1);
    delete e;
}

TEST_F(Dialogs, TextBoxEditing) {
    Dialog* d = Form();
    d->Open(CONTEXT_MODAL, 1000);
    EXPECT_EQ(Box()->MaxLength(), 8);
    EXPECT_EQ(Box()->FieldWidth(), 8 * (ACharWidth('M') + 1));
    const auto [bx, by] = Centre(box);
    // A press in the box starts its edit loop; the script goes on inside it.
    gScript.push_back([&, bx = bx, by = by] {
        world.MoveTo(bx, by);
        MouseInt::PushButtons(MOUSE_LEFT_DOWN);
        MouseInt::PushButtons(MOUSE_LEFT_UP);
    });
    gScript.push_back([] {});  // the press reaches the box
    gScript.push_back([&] {
        EXPECT_EQ(d->Focused(), box);
        EXPECT_EQ(Box()->Cursor(), 3);
    });
    Key(18);  // e
    Key(21);  // y
    Key(30);  // a
    gScript.push_back([&] { EXPECT_STREQ(Box()->Edited(), "Teyeya"); });
    Key(71);  // Home
    Key(77);  // Right
    Key(83);  // Delete: the "e"
    gScript.push_back([&] {
        EXPECT_STREQ(Box()->Edited(), "Tyeya");
        EXPECT_EQ(Box()->Cursor(), 1);
    });
    Key(30);  // a at the cursor
    Key(30);
    Key(30);
    Key(30);  // one too many: 8 is the longest
    gScript.push_back([&] { EXPECT_STREQ(Box()->Edited(), "Taaayeya"); });
    Key(79);  // End: the cursor keys still work at the longest text
    gScript.push_back([&] { EXPECT_EQ(Box()->Cursor(), 8); });
    Key(14);  // Backspace: the last character
    gScript.push_back([&] {
        EXPECT_STREQ(Box()->Edited(), "Taaayey");
        EXPECT_EQ(Box()->Cursor(), 7);
    });
    Key(46, KMOD_LCTRL);  // Ctrl+C empties it
    gScript.push_back([&] { EXPECT_STREQ(Box()->Edited(), ""); });
    Key(31);  // s
    Key(15);  // Tab: the box loses the focus, its loop ends
    gScript.push_back([&] {
        EXPECT_EQ(d->Focused(), yes);
        EXPECT_STREQ(Box()->Edited(), "s");
    });
    Key(28);
    EXPECT_EQ(RunScript(d), 10);
    delete d;
}

TEST_F(Dialogs, EscInATextBoxPutsBackItsTextAndEndsTheDialog) {
    Dialog* d = Form();
    d->Open(CONTEXT_MODAL, 1000);
    d->SetFocusTo(box);
    Key(18);
    gScript.push_back([&] { EXPECT_STREQ(Box()->Edited(), "Teye"); });
    Key(1);
    EXPECT_EQ(RunScript(d), -1);
    EXPECT_STREQ(Box()->Edited(), "Tey");
    delete d;
}

TEST_F(Dialogs, ADialogFromADescriptionFileRunsWithInjectedKeys) {
    // TEST.DLG of the sample data: a position, a window in lower-case
    // letters, control lines that build nothing, then an empty line.
    Dialog* d = Form();
    d->Load("TEST.DLG");
    EXPECT_TRUE(d->Active());
    EXPECT_EQ(d->X(), 60);
    EXPECT_EQ(d->Y(), 100);
    Rectangle r;
    d->GetWindowRect(&r);
    EXPECT_EQ(std::vector<int32>({r.x1, r.y1, r.x2, r.y2}), (std::vector<int32>{60, 100, 259, 219}));
    EXPECT_EQ(d->WindowPriority(), 1000);
    EXPECT_EQ(AObject<Guy>(d->WindowGrip())->Scrim().priority, 1000);
    // The controls sit in the window.
    EXPECT_EQ(AObject<Guy>(yes)->Scrim().screenRect.x1, 65);
    EXPECT_EQ(AObject<Guy>(yes)->Scrim().screenRect.y1, 130);
    Key(15);
    Key(28);
    EXPECT_EQ(RunScript(d), 10);
    delete d;
}

// Found by the fuzz target of Dialog::Load: the window a description makes
// was left behind, with its cel, by every dialog loaded from a file, until
// the grips ran out.
TEST_F(Dialogs, ADialogLoadedFromAFileTakesItsWindowsAlongWhenDeleted) {
    ScratchDir dir;
    CwdGuard cwd(dir.path());
    {
        std::ofstream f(dir.path() / "TWO.DLG");
        f << "POSN: 10 20\nWINDOW: 100 50 1 2 3\nWINDOW: 80 40 4 5 6\n\n";
    }
    auto live = [] {
        int n = 0;
        for (grip g = 1; g < GRIPS_MAX; ++g) n += gMemMgr->GripState(g) == 3;
        return n;
    };
    // The first dialog shown also makes the display's lists; it is not counted.
    for (int round = 0; round < 3; ++round) {
        const bool close = round == 2;
        SCOPED_TRACE(close ? "closed, then deleted" : "deleted open");
        const int before = live();
        Dialog* d = new Dialog;
        d->Load("TWO.DLG");
        Rectangle r;
        d->GetWindowRect(&r);
        EXPECT_EQ(std::vector<int32>({r.x1, r.y1, r.x2, r.y2}), (std::vector<int32>{10, 20, 89, 59}));
        world.Pass();
        if (close) d->Close();
        delete d;
        world.Pass();
        if (round > 0) { EXPECT_EQ(live(), before); }
    }
}

TEST_F(Dialogs, DescriptionFileErrorsAreFatal) {
    ScratchDir dir;
    CwdGuard cwd(dir.path());
    {
        std::ofstream f(dir.path() / "BAD.DLG");
        f << "POSN: 1 2\nBUTTON3: 1 2 3 Go\n";
    }
    EXPECT_EXIT(
        {
            Dialog* d = new Dialog;
            d->Load("BAD.DLG");
        },
        testing::ExitedWithCode(1), "Unknown keyword: BUTTON3");
    EXPECT_EXIT(
        {
            Dialog* d = new Dialog;
            d->Load("NONE.DLG");
        },
        testing::ExitedWithCode(1), "Can't open dialog file: NONE.DLG");
}

TEST(DialogFile, LinesKeywordsAndTexts) {
    const std::string text =
        "/ a comment\r\n"
        "posn: -3 +4\n"
        "Window: 400 900 1 2 3\n"
        "LABEL1: 1 2 \"two words\" 5\n"
        "textbox2: 7 Single 9 more\n"
        "button1:\n"
        "\n"
        "BUTTON3: after the end\n";
    std::vector<DialogLine> lines;
    std::string error;
    ASSERT_TRUE(ParseDialogDescription(text.data(), text.size(), &lines, &error)) << error;
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].keyword, "POSN");
    EXPECT_EQ(lines[0].numbers, (std::vector<int32>{-3, 4}));
    EXPECT_EQ(lines[1].keyword, "WINDOW");
    EXPECT_EQ(lines[1].numbers, (std::vector<int32>{400, 900, 1, 2, 3}));
    EXPECT_EQ(lines[2].text, "two words");
    EXPECT_EQ(lines[2].numbers, (std::vector<int32>{1, 2, 5}));
    EXPECT_EQ(lines[3].text, "Single");
    EXPECT_EQ(lines[3].numbers, (std::vector<int32>{7, 9}));
    EXPECT_EQ(lines[4].keyword, "BUTTON1");

    // A line keeps 254 characters: a keyword past them is not read.
    const std::string longer = "POSN: 1 2" + std::string(300, ' ') + "BUTTON3\n";
    lines.clear();
    EXPECT_TRUE(ParseDialogDescription(longer.data(), longer.size(), &lines, &error));
    ASSERT_EQ(lines.size(), 1u);
    const std::string bad = "WINDOWS: 1\n";
    EXPECT_FALSE(ParseDialogDescription(bad.data(), bad.size(), &lines, &error));
    EXPECT_EQ(error, "Unknown keyword: WINDOWS");
}

TEST_F(Dialogs, ADialogThatDeletesItselfWhenClosedDoesSoSafely) {
    // Inside Run: the deletion waits for the loop's end.
    Dialog* d = Form();
    const grip g = d->OwnGrip();
    d->SetDeleteWhenClosed(true);
    d->Open(CONTEXT_MODAL, 1000);
    Key(1);
    EXPECT_EQ(RunScript(d), -1);
    EXPECT_EQ(ObjectMgr::Live(g), nullptr);
    EXPECT_EQ(ObjectMgr::Live(yes), nullptr) << "its controls went with it";

    // Without Run, driven by the program's own loop: closed by its button's
    // notice and by Esc from inside its handlers.
    for (bool byButton : {true, false}) {
        Dialog* e = Form();
        const grip h = e->OwnGrip();
        e->SetDeleteWhenClosed(true);
        e->Open(CONTEXT_MODAL, 1000);
        if (byButton) {
            SDL_SetModState(KMOD_LALT);
            QueueKey(49);  // Alt+N
        } else {
            QueueKey(1);
        }
        for (int i = 0; i < 10 && ObjectMgr::Live(h); ++i) Dialog::LoopPass();
        SDL_SetModState(KMOD_NONE);
        EXPECT_EQ(ObjectMgr::Live(h), nullptr) << byButton;
    }
    // A text box's edit loop over a dialog that closes inside it.
    Dialog* f = Form();
    const grip k = f->OwnGrip();
    f->SetDeleteWhenClosed(true);
    f->Open(CONTEXT_MODAL, 1000);
    const auto [bx, by] = Centre(box);
    world.MoveTo(bx, by);
    MouseInt::PushButtons(MOUSE_LEFT_DOWN);
    MouseInt::PushButtons(MOUSE_LEFT_UP);
    QueueKey(1);
    for (int i = 0; i < 10 && ObjectMgr::Live(k); ++i) Dialog::LoopPass();
    EXPECT_EQ(ObjectMgr::Live(k), nullptr);
}

}  // namespace
