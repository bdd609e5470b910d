// Tutorial: the lessons of the tutorial battle (scenario 9430 in game mode
// 8), a panel over the battle with a page of text, pictures, a spoken voice
// and a Done button.
//
// The battle opens it three ways: at its set-up (at once, no chain, event
// 0: lesson 0, the palette fades in with it), from the objectives button
// (delayed, no chain) and for a tutorial event n that comes in order, or
// for event 7 (delayed, chained to n; World::TriggerTutorial). A delayed
// popup waits 40 ticks of the game clock, in front of the battle but taking
// none of its input, then sets itself up; one whose battle has gone by then
// goes quietly. Set up, it is modal and pauses the battle.
//
// LESSONS AND PAGES. Lesson L's pages are text 9310 entries 100L + 5,
// 100L + 10, ... until one is missing; page e speaks sound 93100000 + e (a
// missing voice is silent). The lesson a popup shows is chosen from the
// tutorial event flags of the game globals (k: how many of them, from 0 on,
// are set; 9 when all are):
//   event 7               lesson 7, or 8 when chained
//   not chained           lesson k, but 4 for k = 3
//   chained, k = 2        lesson 4
//   chained, k = 3        lesson 5 when flag 4 is set, else none
//   chained, k = 4        lesson 5 when flag 3 is set, else none
//   chained, other k      lesson k + 1
// never above lesson 8, the last one. With no lesson the popup shows
// nothing: the event's flag is set and the battle goes on. Done turns the
// page; at a lesson's end a chained popup goes on with the next lesson whose
// event has already happened (after 2: 4 when flag 2 is set; after 3 or 4:
// 5 when flags 3 and 4 are set; after 8: the tutorial is over, the main
// menu; after another L: L + 1 when flag L is set), otherwise it closes. A
// chained popup sets its event's flag when it closes.
//
// PICTURES. A page whose entry is in the page table shows the pictures of
// its group (each cel placed by its origin, with a frame round it where the
// row asks for one); any other page shows the frame of a portrait and the
// tutor's portrait (ANIM 2824).
//
// KEYS. C presses Done; Esc closes the popup (the battle goes on, also
// during the last lesson: only Done leaves for the main menu); Alt+X closes
// it and ends the program; F1 to F12 go to the battle.
//
// The popup lives in its grip with the rest of a saved battle (a savable
// class): its fields are plain values and grips, checked on a restore.
#pragma once

#include "PANELPOP.HPP"
#include "VRH.HPP"

constexpr int32 TUTORIAL_SCENARIO = 9430;
constexpr int32 TUTORIAL_TEXTS = 9310;
constexpr uint32 TUTORIAL_VOICES = 93100000;
constexpr int32 TUTORIAL_PANEL = 50;
constexpr int32 TUTORIAL_PRIORITY = 22000;
constexpr int32 TUTORIAL_DELAY = 40;
constexpr int32 TUTORIAL_LAST_LESSON = 8;
constexpr int32 TUTORIAL_FONT = 9066;
constexpr int32 TUTORIAL_PORTRAIT = 2824;

// One picture of a page's group: cel `cel` of ANIM `anim` with its origin
// at (x, y) of the panel; frame 1 adds cel 2 of the panel picture at (35,
// 77) after it, frame 2 its cel 5 there.
struct TutorialPicture {
    int32 group, anim, cel, x, y;
    uint8 frame;
};

class Tutorial : public VRH_PanelPopup {
public:
    Tutorial();
    explicit Tutorial(ReviveTag t);
    bool RestoreCheck(RestoreAudit& audit) override;

    // The opener's call (palette: the battle's): at once, the popup is set
    // up now; otherwise it waits TUTORIAL_DELAY ticks. chain and event: the
    // tutorial event it was opened for.
    void Show(grip palette, bool atOnce, bool chain, int32 event);
    // The room's cycle; a waiting popup sets itself up once its tick has
    // passed (or goes, when the battle has gone).
    void Cycle() override;
    // Chooses the lesson and shows its first page, or (no lesson) sets the
    // event's flag and goes.
    void Setup() override;
    int HandleMsg(Message& msg) override;
    // The event's flag set when chained; the tint away, the battle resumed,
    // the voice stopped; deactivated and deleted.
    void Cleanup() override;

    // The cel 3 frame and Done drawn again, then the page's pictures.
    void DrawPage();
    // The panel drawn clean (its cel 1), the voice stopped.
    void ClearPage();

    // The lesson for the event flags (TUTORIAL_FLAGS bytes), the chain flag
    // and the event; -1 when none is shown.
    static int32 ChooseLesson(const uint8* flags, bool chain, int32 event);
    // After the last page of a lesson of a chained popup: the next lesson,
    // -1 for none, or kFinished after the last lesson.
    static constexpr int32 kFinished = -2;
    static int32 NextLesson(const uint8* flags, int32 lesson);
    // The page table: the picture group of a page's entry, 0 for a page
    // with the portrait.
    static int32 PageGroup(int32 entry);
    // The picture rows of a group and their count (none for group 0).
    static int32 GroupPictures(int32 group, const TutorialPicture** rows);

    int32 Lesson() const { return lesson_; }
    int32 Entry() const { return entry_; }
    int32 Event() const { return event_; }
    bool Chained() const { return chain_ != 0; }
    bool AtOnce() const { return atOnce_ != 0; }
    bool Waiting() const { return shown_ == 0; }
    uint32 StartTick() const { return startTick_; }
    grip DoneButton() const { return done_.OwnGrip(); }
    // The voice the page asked for (0 before the first page).
    uint32 Voice() const { return voice_; }
    // Whether a chained popup for the event waits or is open.
    static bool Pending(int32 event);

private:
    // Done: the next page, the next lesson, or the end.
    void Turn();
    // The current entry's text, drawn with the page's pictures, and spoken.
    void ShowPage(bool clear);
    const char* PageText(bool quiet);

    VRH_Button done_;
    grip givenPalette_;
    uint8 atOnce_;
    uint8 chain_;
    uint8 event_;
    uint8 lesson_;
    uint8 setUpDone_;
    uint8 shown_;
    int32 entry_;
    uint32 startTick_;
    uint32 voice_;
};
