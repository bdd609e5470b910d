// The engine's small dialog facility: a Dialog is a context that owns a
// framed Window and a ring of controls (Label, TButton, TTextBox, all
// TControls, which are Guys). It opens modally, moves the keyboard focus with
// Tab (Shift+Tab back), ends when a control posts it a notice of type 3 or the
// player presses Esc (result -1) or Enter, and returns the id of the control
// that had the focus. AMessageBox shows a text with an "Ok" button this way.
// A dialog can take its position and window from a description file.
//
// Controls are placed relative to the window: a control's SetPos adds the
// dialog's position. Control flags: 1 exit (activating it ends the dialog),
// 2 tab stop (it can take the focus), 4 focused.
//
// A pressed button takes the focus before it ends the dialog, so the dialog
// returns the id of the button that was pressed.
//
// CLOSING FROM INSIDE: a dialog that deletes itself when closed is closed from
// its own handlers (Esc, a control's notice). While Run or a text box's Edit
// loop is running over it, the deletion waits until the loop ends; otherwise
// the handlers touch nothing of the dialog once it is gone.
//
// DESCRIPTION FILES (Dialog::Load) are text, read line by line; a line keeps
// at most 254 characters (the rest of a longer line is dropped). "/" starts a
// comment line; an empty line or the end of the file ends the description.
// Every other line is "KEYWORD: values", the values separated by blanks;
// keywords (any letter case): POSN x y; WINDOW width height background
// priority frame; BUTTON1, BUTTON2, LABEL1, LABEL2, TEXTBOX1, TEXTBOX2 take
// numbers and a text (one word, or words in double quotes) and build nothing.
// A window is at most 320 x 400 (larger sizes are cut, with a line on the
// debug monitor). Fatal: "Can't open dialog file: %s", "Unknown keyword: %s".
#pragma once

#include <string>
#include <vector>

#include "CONTEXT.HPP"
#include "SCRIMAGE.HPP"

constexpr int32 DIALOG_MARGIN = 5;
constexpr int32 DIALOG_CONTROL_PRIORITY = 0x3fffffff;
constexpr size_t DIALOG_LINE_MAX = 254;
constexpr int32 DIALOG_WINDOW_MAX_W = 320;
constexpr int32 DIALOG_WINDOW_MAX_H = 400;
constexpr int32 DIALOG_TEXT_MAX = 255;  // a text box's longest text

constexpr uint8 CTL_EXIT = 1;
constexpr uint8 CTL_TAB_STOP = 2;
constexpr uint8 CTL_FOCUSED = 4;

constexpr uint8 CTL_KIND_BUTTON = 0;
constexpr uint8 CTL_KIND_TEXTBOX = 1;
constexpr uint8 CTL_KIND_LABEL = 2;

// What a caller fills before adding a control.
struct ControlDesc {
    int32 x = 0, y = 0;          // in the window
    int32 textX = 0, textY = 0;  // in the control's picture
    uint8 picType = 0;
    int32 picNumber = 0;  // 0: the text alone
    int32 cel = 1;        // a button shows cel + 1 focused and cel + 2 pressed
    uint8 exit = 0;
    uint8 tabStop = 0;
    uint8 hotKey = 0;     // scan code that presses a button with Alt
    uint32 id = 0;
    const char* text = nullptr;  // copied
    uint8 colour = 1;            // a label's text colour
    uint8 unused[12] = {};
    uint32 length = 0;  // a text box's longest text
};

// Draws a window of width x height into the pixels of a cel (its header
// first).
using DialogDrawFn = void (*)(uint8* cel, int32 width, int32 height);

class Dialog;

class TControl : public Guy {
public:
    TControl();
    explicit TControl(ReviveTag t) : Guy(t) {}
    // The window's origin is added to the position.
    void SetPos(int32 x, int32 y) override;

    virtual void Draw() = 0;
    virtual bool IsKind(uint8 kind) const = 0;
    virtual void SetFocus(bool on);
    // A label takes the focus, a button is pressed.
    virtual void Activate();
    virtual bool TestControlFlag(uint8 mask) const { return (ctlFlags_ & mask) != 0; }
    virtual void SetControlFlag(uint8 mask, bool on);

    uint32 Id() const { return id_; }
    grip DialogGrip() const { return dialog_; }
    grip Next() const { return next_; }
    grip Prev() const { return prev_; }
    int32 X() const { return x_; }
    int32 Y() const { return y_; }
    // The right and bottom edge of its picture, in the window.
    int32 Right() const;
    int32 Bottom() const;

protected:
    friend class Dialog;
    Dialog* Owner() const;

    int32 x_, y_;
    uint32 id_;
    uint8 hotKey_;
    uint8 picType_;
    int32 picNumber_;
    int32 cel_;
    uint8 ctlFlags_;
    grip dialog_;
    grip next_;
    grip prev_;
    int32 shownNumber_;  // the picture made last (a cel made at run time)
};

class Label : public TControl {
public:
    Label();
    explicit Label(ReviveTag t) : TControl(t) {}
    // Releases the picture it made.
    ~Label() override;
    bool RestoreCheck(RestoreAudit& audit) override;
    // Flags 1 and 2 cleared: a label never takes the focus.
    virtual void Build(const ControlDesc& d, int32 boxWidth, int32 boxHeight);

    void Draw() override;
    bool IsKind(uint8 kind) const override { return kind == kind_; }
    // The label's text (empty without one).
    const char* Text() const;

protected:
    // Shows the picture: a copy of the cel (cel + celOffset), or the text
    // rendered into a new cel of w x h (0: the text's size + 2) on the
    // transparent colour; `text` drawn at the text position in the colour.
    void ShowPicture(int32 celOffset, const char* text, int32 w, int32 h);

    uint8 kind_;
    grip text_;
    int32 textX_, textY_;
    int32 boxW_, boxH_;
    uint8 colour_;
};

class TButton : public Label {
public:
    TButton();
    explicit TButton(ReviveTag t) : Label(t) {}
    // The exit and tab-stop flags from the descriptor; the colour 1.
    void Build(const ControlDesc& d, int32 boxWidth, int32 boxHeight) override;

    int HandleMsg(Message& msg) override;
    void Draw() override;
    void SetFocus(bool on) override;
    // Pressed: the pressed picture, then the focus; an exit button ends the
    // dialog.
    void Activate() override;
    bool Pressed() const { return pressed_ != 0; }

private:
    void Press();
    uint8 pressed_;
};

class TTextBox : public Label {
public:
    TTextBox();
    explicit TTextBox(ReviveTag t) : Label(t) {}
    ~TTextBox() override;
    bool RestoreCheck(RestoreAudit& audit) override;
    // Built as a label (flags cleared); the text, a copy of it as it was, the
    // cursor at its end, the longest text (descriptor's length, at most 255)
    // and the field's width (that many widths of "M" + 1).
    void Build(const ControlDesc& d, int32 boxWidth, int32 boxHeight) override;

    int HandleMsg(Message& msg) override;
    // The text with the cursor glyph while it has the focus.
    void Draw() override;
    // Takes the focus and runs the dialog's loop until the box loses it.
    virtual void Edit();
    void Activate() override;

    const char* Edited() const;
    int32 Cursor() const { return cursor_; }
    int32 MaxLength() const { return maxLength_; }
    int32 FieldWidth() const { return fieldWidth_; }

private:
    grip edited_;    // maxLength_ + 1 bytes
    grip original_;  // maxLength_ + 1 bytes
    int32 cursor_;
    int32 maxLength_;
    int32 fieldWidth_;
};

class Window : public Guy {
public:
    Window();
    explicit Window(ReviveTag t) : Guy(t) {}
    // A w x h cel filled with the background and framed in the frame
    // colour, or drawn by draw, shown at (x, y) at the priority.
    void Make(int32 x, int32 y, int32 w, int32 h, uint8 background, uint8 frame, int32 priority,
              DialogDrawFn draw);
    int32 Width() const { return w_; }
    int32 Height() const { return h_; }

private:
    int32 w_, h_;
};

// One line of a description file, as read.
struct DialogLine {
    std::string keyword;  // upper case
    std::vector<int32> numbers;
    std::string text;
};
// Reads a description (see above) from bytes; false with the reason (the
// fatal message) when a keyword is unknown. Reading stops at an empty line or
// the end.
bool ParseDialogDescription(const char* data, size_t size, std::vector<DialogLine>* lines,
                            std::string* error);

class Dialog : public Context {
public:
    Dialog();
    explicit Dialog(ReviveTag t) : Context(t) {}
    // Deletes its controls and the window it made (or Load made).
    ~Dialog() override;
    bool RestoreCheck(RestoreAudit& audit) override;

    int HandleMsg(Message& msg) override;

    virtual void SetWindow(int32 x, int32 y, grip window, uint8 background, uint8 frame);
    virtual void Reset(DialogDrawFn draw);
    virtual void Open(uint8 modalMode, int32 priority);
    // Reads the file, then Open (3, 1000).
    virtual void Load(const char* fileName);
    virtual int32 Close();
    virtual void MoveTo(int32 x, int32 y);
    virtual void SetWindowPriority(int32 priority);
    virtual void Spare() {}
    // Horizontal 0 left, 2 right, else centred; vertical 3 top, 4 bottom,
    // else centred.
    virtual void Align(int32 horizontal, int32 vertical);
    virtual void GetWindowRect(Rectangle* out);
    // Until closed: the step function again and again, or one pass of the
    // program's loop. The result.
    virtual int32 Run(void (*step)());
    virtual void FocusNext();
    virtual void FocusPrev();
    virtual grip AddButton(const ControlDesc& d);
    virtual grip AddLabel(const ControlDesc& d, int32 boxWidth, int32 boxHeight);
    virtual grip AddTextBox(const ControlDesc& d);
    virtual void AddControl(grip control);
    // Moves the focus to a control of the dialog (flag 4 off on the old one).
    void SetFocusTo(grip control);

    void SetDeleteWhenClosed(bool on) { deleteWhenClosed_ = on ? 1 : 0; }
    int32 Result() const { return result_; }
    int32 X() const { return x_; }
    int32 Y() const { return y_; }
    grip Focused() const { return focused_; }
    grip First() const { return first_; }
    bool HasExitControl() const { return hasExit_ != 0; }
    int32 WindowPriority() const { return priority_; }
    // The window shown: the one made at Open, or the one supplied.
    grip WindowGrip() const { return made_ ? made_ : (window_ > 0 ? window_ : 0); }
    // One pass of the loop Run runs without a step function.
    static void LoopPass();
    // Keeps the running loops' count (Run, TTextBox::Edit); the deletion of
    // a closed dialog waits until it is 0.
    void EnterLoop() { ++loops_; }
    void LeaveLoop();

private:
    int32 CloseWith(int32 result);
    void Focus(grip from, bool forward);
    bool InsideAControl(int32 x, int32 y);

    int32 x_, y_;
    grip window_;  // supplied; -1 none at all
    uint8 background_, frame_;
    grip made_;
    grip loaded_;  // the window Load made and supplied; deleted with the dialog
    int32 priority_;
    int32 margin_;
    grip first_, last_, focused_;
    uint8 hasExit_;
    uint8 deleteWhenClosed_;
    int32 result_;
    int32 loops_;
    uint8 deletePending_;
};

// A dialog with the text and an "Ok" button; true when it ended with the
// button.
bool AMessageBox(const char* text);
