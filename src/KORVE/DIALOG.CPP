// The engine's dialogs; see DIALOG.HPP.
#include "DIALOG.HPP"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "APIRES.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MONO.HPP"
#include "MOUSEINT.HPP"
#include "file_linux.hpp"
#include "input_linux.hpp"

VRH_SAVABLE_CLASS(Label);
VRH_SAVABLE_CLASS(TButton);
VRH_SAVABLE_CLASS(TTextBox);
VRH_SAVABLE_CLASS(Window);
VRH_SAVABLE_CLASS(Dialog);

namespace {

constexpr uint8 kCursorGlyph = 17;
constexpr int kPressEventsMax = 10000;

// The drawing functions of the dialogs, by the dialog's grip: a code address
// never lies in an object's bytes (they travel in saved games).
std::map<grip, DialogDrawFn>& DrawFunctions() {
    static std::map<grip, DialogDrawFn> m;
    return m;
}

bool Alive(grip g, uint32 serial) { return ObjectMgr::Serial(g) == serial; }

// The step function of the innermost Run, which a text box's edit loop runs
// too (a code address, so it is kept here and not in the dialog's bytes).
void (*gRunStep)() = nullptr;

// A copy of text in a grip of its own (at least one byte).
grip CopyText(const char* text, size_t limit) {
    const size_t n = text ? std::min(std::strlen(text), limit) : 0;
    const grip g = AAlloc(n + 1);
    char* p = static_cast<char*>(ADeref(g));
    if (n) std::memcpy(p, text, n);
    p[n] = 0;
    return g;
}

// The text of a grip made by CopyText, never read past its block.
const char* GripText(grip g) {
    if (!g) return "";
    const char* p = static_cast<const char*>(ADeref(g));
    const uint32 size = AGetGripSize(g);
    return size && std::memchr(p, 0, size) ? p : "";
}

void ReleaseCel(int32 number) {
    if (!number || !AResMgrReady()) return;
    if (grip g = AFindRes(RES_CEL, number, false)) AReleaseRes(g, true);
}

uint16 Side(int64_t v) { return uint16(std::clamp<int64_t>(v, 1, 0xFFFF)); }

}  // namespace

// ---------------------------------------------------------------------------
// TControl

TControl::TControl()
    : x_(0), y_(0), id_(0), hotKey_(0), picType_(0), picNumber_(0), cel_(1), ctlFlags_(0), dialog_(0),
      next_(0), prev_(0), shownNumber_(0) {
    SetName("TControl");
}

Dialog* TControl::Owner() const { return dialog_ ? AFindObject<Dialog>(dialog_) : nullptr; }

void TControl::SetPos(int32 x, int32 y) {
    x_ = x;
    y_ = y;
    const Dialog* d = Owner();
    Guy::SetPos(int32(int64_t(x) + (d ? d->X() : 0)), int32(int64_t(y) + (d ? d->Y() : 0)));
}

int32 TControl::Right() const {
    return int32(int64_t(x_) + std::max<int64_t>(int64_t(scrim_.screenRect.x2) - scrim_.screenRect.x1, 0));
}

int32 TControl::Bottom() const {
    return int32(int64_t(y_) + std::max<int64_t>(int64_t(scrim_.screenRect.y2) - scrim_.screenRect.y1, 0));
}

void TControl::SetFocus(bool on) { SetControlFlag(CTL_FOCUSED, on); }

void TControl::Activate() {
    if (Dialog* d = Owner()) d->SetFocusTo(OwnGrip());
}

void TControl::SetControlFlag(uint8 mask, bool on) {
    ctlFlags_ = on ? uint8(ctlFlags_ | mask) : uint8(ctlFlags_ & ~mask);
}

void Label::ShowPicture(int32 celOffset, const char* text, int32 w, int32 h) {
    const int32 old = shownNumber_;
    int32 number = 0;
    grip cel = 0;
    if (picNumber_) {
        cel = ACloneRes(picType_, picNumber_, &number, RES_CEL, picType_ == RES_CEL ? 1 : cel_ + celOffset);
    } else {
        if (w <= 0 || h <= 0) {
            Rectangle size;
            if (gFontMgr) gFontMgr->MeasureString(size, text, 300, 0, 0);
            w = size.Width() + 2;
            h = size.Height() + 2;
        }
        cel = ACreateCel(&number, 0, 0, Side(w), Side(h), CEL_TRANSPARENT, 0);
    }
    (void)cel;
    if (text && *text && gFontMgr) {
        const uint8 before = AGetFontColor(1);
        ASetFontColor(1, colour_);
        uint8* data = AGetResData(ALoad(RES_CEL, number, false));
        const CelHeader hd = ReadCelHeader(data);
        ASetString(textX_, textY_, text, data, hd.width, 0, 0, 0, -1);
        ASetFontColor(1, before);
    }
    shownNumber_ = number;
    SetRes(RES_CEL, number, 1);
    SetPos(x_, y_);
    ReleaseCel(old);
}

// ---------------------------------------------------------------------------
// Label

Label::Label() : kind_(CTL_KIND_LABEL), text_(0), textX_(0), textY_(0), boxW_(0), boxH_(0), colour_(1) {
    SetName("Label");
}

Label::~Label() {
    // The sprite lets the picture it shows go; one it does not show is freed here.
    if (shownNumber_ != scrim_.resNumber) ReleaseCel(shownNumber_);
    if (text_) AFree(text_);
    text_ = 0;
}

bool Label::RestoreCheck(RestoreAudit& audit) {
    if (!TControl::RestoreCheck(audit)) return false;
    return !text_ || audit.ClaimData(text_, 1, this);
}

void Label::Build(const ControlDesc& d, int32 boxWidth, int32 boxHeight) {
    x_ = d.x;
    y_ = d.y;
    textX_ = d.textX;
    textY_ = d.textY;
    picType_ = d.picType;
    picNumber_ = d.picNumber;
    cel_ = d.cel;
    id_ = d.id;
    hotKey_ = d.hotKey;
    colour_ = d.colour;
    boxW_ = boxWidth;
    boxH_ = boxHeight;
    if (text_) AFree(text_);
    text_ = CopyText(d.text, DIALOG_LINE_MAX);
    kind_ = CTL_KIND_LABEL;
    ctlFlags_ = uint8(ctlFlags_ & ~(CTL_EXIT | CTL_TAB_STOP));
}

const char* Label::Text() const { return GripText(text_); }

void Label::Draw() { ShowPicture(0, Text(), boxW_, boxH_); }

// ---------------------------------------------------------------------------
// TButton

TButton::TButton() : pressed_(0) { SetName("TButton"); }

void TButton::Build(const ControlDesc& d, int32 boxWidth, int32 boxHeight) {
    Label::Build(d, boxWidth, boxHeight);
    kind_ = CTL_KIND_BUTTON;
    SetControlFlag(CTL_EXIT, d.exit != 0);
    SetControlFlag(CTL_TAB_STOP, d.tabStop != 0);
    colour_ = 1;
}

void TButton::Draw() { ShowPicture(pressed_ ? 2 : TestControlFlag(CTL_FOCUSED) ? 1 : 0, Text(), boxW_, boxH_); }

void TButton::SetFocus(bool on) {
    if (TestControlFlag(CTL_FOCUSED) == on) return;
    TControl::SetFocus(on);
    Draw();
}

void TButton::Press() {
    // The pressed button takes the focus, so the dialog it ends returns its id.
    if (Dialog* d = Owner()) d->SetFocusTo(OwnGrip());
    pressed_ = 0;
    Draw();
    if (TestControlFlag(CTL_EXIT) && dialog_) APostNotice(3, dialog_, 0, OwnGrip());
}

void TButton::Activate() {
    pressed_ = 1;
    Draw();
    Press();
}

int TButton::HandleMsg(Message& msg) {
    if (msg.msgClass != MSG_EVENT) return 0;
    if (msg.EvType() == EV_MOUSE_DOWN && scrim_.screenRect.Contains(msg.x, msg.y)) {
        pressed_ = 1;
        Draw();
        Message up{};
        bool released = false;
        for (int i = 0; i < kPressEventsMax && gEventMgr; ++i) {
            gEventMgr->WaitEvent(&up);
            if (up.msgClass == MSG_EVENT && up.EvType() == EV_MOUSE_UP) {
                released = true;
                break;
            }
        }
        if (released && scrim_.screenRect.Contains(up.x, up.y)) {
            Press();
        } else {
            pressed_ = 0;
            Draw();
        }
        return 1;
    }
    if (msg.EvType() == EV_KEY_DOWN && hotKey_ && msg.value == hotKey_ && (msg.ShiftFlags() & 0x08)) {
        Activate();
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// TTextBox

TTextBox::TTextBox() : edited_(0), original_(0), cursor_(0), maxLength_(0), fieldWidth_(0) {
    SetName("TTextBox");
}

TTextBox::~TTextBox() {
    if (edited_) AFree(edited_);
    if (original_) AFree(original_);
    edited_ = original_ = 0;
}

bool TTextBox::RestoreCheck(RestoreAudit& audit) {
    if (!Label::RestoreCheck(audit)) return false;
    if (maxLength_ < 0 || maxLength_ > DIALOG_TEXT_MAX)
        return audit.Fail("TTextBox g%d: longest text %d", OwnGrip(), maxLength_);
    if (!audit.ClaimData(edited_, uint32(maxLength_) + 1, this) ||
        !audit.ClaimData(original_, uint32(maxLength_) + 1, this))
        return false;
    return cursor_ >= 0 && cursor_ <= maxLength_ ? true : audit.Fail("TTextBox g%d: cursor %d", OwnGrip(), cursor_);
}

void TTextBox::Build(const ControlDesc& d, int32 boxWidth, int32 boxHeight) {
    Label::Build(d, boxWidth, boxHeight);
    kind_ = CTL_KIND_TEXTBOX;
    maxLength_ = int32(std::min<uint32>(d.length, DIALOG_TEXT_MAX));
    for (grip* g : {&edited_, &original_}) {
        if (*g) AFree(*g);
        *g = AAlloc(size_t(maxLength_) + 1);
        std::memset(ADeref(*g), 0, size_t(maxLength_) + 1);
        if (d.text) std::strncpy(static_cast<char*>(ADeref(*g)), d.text, size_t(maxLength_));
    }
    cursor_ = int32(std::strlen(Edited()));
    fieldWidth_ = maxLength_ * (ACharWidth('M') + 1);
}

const char* TTextBox::Edited() const { return GripText(edited_); }

void TTextBox::Draw() {
    char shown[DIALOG_TEXT_MAX + 2];
    const char* text = Edited();
    const size_t n = std::strlen(text);
    const size_t at = std::min<size_t>(size_t(std::max(cursor_, 0)), n);
    if (TestControlFlag(CTL_FOCUSED)) {
        std::memcpy(shown, text, at);
        shown[at] = char(kCursorGlyph);
        std::memcpy(shown + at + 1, text + at, n - at);
        shown[n + 1] = 0;
    } else {
        std::memcpy(shown, text, n + 1);
    }
    const int32 h = boxH_ > 0 ? boxH_ : AGetFontHeight() + 2;
    const int32 w = boxW_ > 0 ? boxW_ : std::max(fieldWidth_, 2);
    ShowPicture(0, shown, w, h);
}

void TTextBox::Activate() { Edit(); }

void TTextBox::Edit() {
    Dialog* d = Owner();
    if (!d) return;
    d->SetFocusTo(OwnGrip());
    const grip self = OwnGrip(), dg = dialog_;
    const uint32 selfSerial = ObjectMgr::Serial(self), dialogSerial = ObjectMgr::Serial(dg);
    d->EnterLoop();
    while (Alive(self, selfSerial) && Alive(dg, dialogSerial) && TestControlFlag(CTL_FOCUSED) &&
           AObject<Dialog>(dg)->Active()) {
        if (gRunStep)
            gRunStep();
        else
            Dialog::LoopPass();
    }
    if (Alive(dg, dialogSerial)) AObject<Dialog>(dg)->LeaveLoop();
}

int TTextBox::HandleMsg(Message& msg) {
    if (msg.msgClass != MSG_EVENT) return 0;
    if (msg.EvType() == EV_MOUSE_DOWN) {
        if (!scrim_.screenRect.Contains(msg.x, msg.y)) return 0;
        Edit();
        return 1;
    }
    if (msg.EvType() != EV_KEY_DOWN || !TestControlFlag(CTL_FOCUSED)) return 0;
    char* text = static_cast<char*>(ADeref(edited_));
    int32 n = int32(std::strlen(text));
    cursor_ = std::clamp(cursor_, 0, n);
    const bool ctrl = msg.ShiftFlags() & 0x04;
    switch (msg.value) {
        case 71: cursor_ = 0; break;                       // Home
        case 75: if (cursor_ > 0) --cursor_; break;        // Left
        case 77: if (cursor_ < n) ++cursor_; break;        // Right
        case 79: cursor_ = n; break;                       // End
        case 83:                                           // Delete
            if (cursor_ < n) std::memmove(text + cursor_, text + cursor_ + 1, size_t(n - cursor_));
            break;
        case 14:  // Backspace: the last character
            if (n > 0) {
                text[n - 1] = 0;
                if (cursor_ > 0) --cursor_;
                cursor_ = std::min(cursor_, n - 1);
            }
            break;
        case 28:  // Enter
            if (!TestControlFlag(CTL_EXIT)) return 0;  // the dialog's Enter
            APostNotice(3, dialog_, 0, OwnGrip());
            return 1;
        case 1:  // Esc: the text as it was; the dialog's Esc follows
            std::memcpy(text, GripText(original_), size_t(maxLength_) + 1);
            text[maxLength_] = 0;
            cursor_ = int32(std::strlen(text));
            Draw();
            return 0;
        case 15:  // Tab moves the focus
            return 0;
        default:
            if (ctrl) {
                if (msg.value != 46) return 0;
                text[0] = 0;  // Ctrl+C empties the text
                cursor_ = 0;
                break;
            }
            {
                const int c = InputKeyToAscii(0, msg.value, 0, msg.ShiftFlags(), 0, 0);
                if (c < 32 || c > 126) return 0;
                if (n < maxLength_) {
                    std::memmove(text + cursor_ + 1, text + cursor_, size_t(n - cursor_) + 1);
                    text[cursor_++] = char(c);
                }
            }
            break;
    }
    Draw();
    return 1;
}

// ---------------------------------------------------------------------------
// Window

Window::Window() : w_(0), h_(0) { SetName("Window"); }

void Window::Make(int32 x, int32 y, int32 w, int32 h, uint8 background, uint8 frame, int32 priority,
                  DialogDrawFn draw) {
    w_ = std::clamp(w, 1, DIALOG_WINDOW_MAX_W);
    h_ = std::clamp(h, 1, DIALOG_WINDOW_MAX_H);
    int32 number = 0;
    const grip cel = ACreateCel(&number, 0, 0, uint16(w_), uint16(h_), background, uint16(priority));
    uint8* p = AGetResData(cel);
    if (draw) {
        draw(p, w_, h_);
    } else {
        uint8* px = p + CEL_HEADER_BYTES;
        for (int32 i = 0; i < w_; ++i) px[i] = px[size_t(h_ - 1) * w_ + i] = frame;
        for (int32 j = 0; j < h_; ++j) px[size_t(j) * w_] = px[size_t(j) * w_ + w_ - 1] = frame;
    }
    const int32 old = scrim_.resNumber;
    SetRes(RES_CEL, number, 1);
    SetPos(x, y);
    SetPriority(priority);
    if (old && old != number) ReleaseCel(old);
}

// ---------------------------------------------------------------------------
// Description files

namespace {

bool Known(const std::string& k) {
    for (const char* w : {"POSN", "WINDOW", "BUTTON1", "BUTTON2", "LABEL1", "LABEL2", "TEXTBOX1", "TEXTBOX2"})
        if (k == w) return true;
    return false;
}

// A number as strtol reads it, cut to 32 bits; 0 for a word that is none.
int32 Number(const std::string& word) {
    const long long v = std::strtoll(word.c_str(), nullptr, 10);
    return int32(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

bool ParseDialogDescription(const char* data, size_t size, std::vector<DialogLine>* lines,
                            std::string* error) {
    size_t at = 0;
    while (at < size) {
        // One line, at most 254 characters of it kept.
        const size_t start = at;
        while (at < size && data[at] != '\n') ++at;
        size_t end = std::min(at, start + DIALOG_LINE_MAX);
        if (at < size) ++at;  // the newline
        std::string line(data + start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.pop_back();
        const size_t nul = line.find('\0');
        if (nul != std::string::npos) line.resize(nul);
        if (line.empty()) break;
        if (line[0] == '/') continue;

        size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const size_t k0 = i;
        while (i < line.size() && line[i] != ':' && line[i] != ' ' && line[i] != '\t') ++i;
        DialogLine out;
        out.keyword = line.substr(k0, i - k0);
        for (char& c : out.keyword) c = char(std::toupper(uint8(c)));
        if (!Known(out.keyword)) {
            if (error) *error = "Unknown keyword: " + out.keyword;
            return false;
        }
        if (i < line.size() && line[i] == ':') ++i;
        // The values: words, a quoted text.
        bool textTaken = false;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            if (i >= line.size()) break;
            std::string word;
            if (line[i] == '"') {
                const size_t close = line.find('"', i + 1);
                const size_t stop = close == std::string::npos ? line.size() : close;
                word = line.substr(i + 1, stop - i - 1);
                i = close == std::string::npos ? line.size() : close + 1;
                out.text = word;
                textTaken = true;
                continue;
            }
            const size_t w0 = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
            word = line.substr(w0, i - w0);
            const char c = word[0];
            if ((c >= '0' && c <= '9') || ((c == '-' || c == '+') && word.size() > 1 && std::isdigit(uint8(word[1]))))
                out.numbers.push_back(Number(word));
            else if (!textTaken) {
                out.text = word;
                textTaken = true;
            }
        }
        if (lines) lines->push_back(std::move(out));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Dialog

Dialog::Dialog()
    : x_(0), y_(0), window_(0), background_(0), frame_(0), made_(0), loaded_(0), priority_(1000),
      margin_(DIALOG_MARGIN), first_(0), last_(0), focused_(0), hasExit_(0), deleteWhenClosed_(0),
      result_(0), loops_(0), deletePending_(0) {
    SetName("Dialog");
    SetMsgMask(EV_MOUSE_DOWN | EV_KEY_DOWN);
}

Dialog::~Dialog() {
    DrawFunctions().erase(OwnGrip());
    if (made_)
        if (Window* w = AFindObject<Window>(made_)) delete w;
    made_ = 0;
    if (loaded_)
        if (Window* w = AFindObject<Window>(loaded_)) delete w;
    loaded_ = 0;
    // The controls of the ring, each once.
    std::vector<grip> ring;
    for (grip g = first_; g && ring.size() < 4096;) {
        TControl* c = AFindObject<TControl>(g);
        if (!c || std::find(ring.begin(), ring.end(), g) != ring.end()) break;
        ring.push_back(g);
        g = c->Next();
    }
    for (grip g : ring)
        if (TControl* c = AFindObject<TControl>(g)) delete c;
}

bool Dialog::RestoreCheck(RestoreAudit& audit) {
    if (!Context::RestoreCheck(audit)) return false;
    return loops_ == 0 ? true : audit.Fail("Dialog g%d saved inside its loop", OwnGrip());
}

void Dialog::SetWindow(int32 x, int32 y, grip window, uint8 background, uint8 frame) {
    x_ = x;
    y_ = y;
    window_ = window;
    background_ = background;
    frame_ = frame;
}

void Dialog::Reset(DialogDrawFn draw) {
    window_ = 0;
    background_ = frame_ = 0;
    x_ = y_ = 0;
    if (draw)
        DrawFunctions()[OwnGrip()] = draw;
    else
        DrawFunctions().erase(OwnGrip());
}

void Dialog::SetWindowPriority(int32 priority) { priority_ = priority; }

void Dialog::AddControl(grip g) {
    TControl* c = AObject<TControl>(g);
    focused_ = g;
    c->dialog_ = OwnGrip();
    if (c->TestControlFlag(CTL_EXIT)) hasExit_ = 1;
    c->SetPriority(WindowGrip() ? priority_ + 1 : 1000);
    c->Draw();
    if (!first_) {
        first_ = last_ = g;
        c->next_ = c->prev_ = g;
    } else {
        TControl* last = AObject<TControl>(last_);
        TControl* first = AObject<TControl>(first_);
        c->prev_ = last_;
        c->next_ = first_;
        last->next_ = g;
        first->prev_ = g;
        last_ = g;
    }
    Add(g, CTX_RECEIVER | CTX_SCRIM, DIALOG_CONTROL_PRIORITY);
}

grip Dialog::AddButton(const ControlDesc& d) {
    TButton* b = new TButton;
    b->dialog_ = OwnGrip();
    b->Build(d, 0, 0);
    AddControl(b->OwnGrip());
    return b->OwnGrip();
}

grip Dialog::AddLabel(const ControlDesc& d, int32 boxWidth, int32 boxHeight) {
    Label* l = new Label;
    l->dialog_ = OwnGrip();
    l->Build(d, boxWidth, boxHeight);
    AddControl(l->OwnGrip());
    return l->OwnGrip();
}

grip Dialog::AddTextBox(const ControlDesc& d) {
    TTextBox* t = new TTextBox;
    t->dialog_ = OwnGrip();
    t->Build(d, 0, 0);
    AddControl(t->OwnGrip());
    return t->OwnGrip();
}

void Dialog::Open(uint8 modalMode, int32 priority) {
    if (Active()) return;
    priority_ = priority;
    result_ = 0;
    SetModalMode(modalMode);
    Activate(true);
    if (window_ == 0) {
        int32 right = 0, bottom = 0;
        for (grip g = first_; g;) {
            TControl* c = AObject<TControl>(g);
            right = std::max(right, c->Right());
            bottom = std::max(bottom, c->Bottom());
            g = c->Next();
            if (g == first_) break;
        }
        Window* w = new Window;
        char name[16];
        std::snprintf(name, sizeof name, "DWin: %d,%d", int(x_), int(y_));
        w->SetName(name);
        const auto fn = DrawFunctions().find(OwnGrip());
        w->Make(x_, y_, right + 1 + 2 * margin_, bottom + 1 + 2 * margin_, background_, frame_, priority,
                fn == DrawFunctions().end() ? nullptr : fn->second);
        made_ = w->OwnGrip();
        Add(made_, CTX_SCRIM);
    }
    for (grip g = first_; g;) {
        TControl* c = AObject<TControl>(g);
        c->SetPriority(priority + 1);
        c->Draw();
        g = c->Next();
        if (g == first_) break;
    }
    if (grip w = WindowGrip()) AObject<Guy>(w)->SetPriority(priority);
    if (focused_) AObject<TControl>(focused_)->SetFocus(true);
}

void Dialog::Load(const char* fileName) {
    FILE* f = OsFileOpen(fileName, "rb");
    if (!f) APanicF("Can't open dialog file: %s", fileName);
    std::string bytes;
    char buffer[4096];
    size_t n;
    // Reading stops at the first empty line, which a description never
    // passes; 1 MB is far more than any holds.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && bytes.size() < (1u << 20))
        bytes.append(buffer, n);
    std::fclose(f);
    std::vector<DialogLine> lines;
    std::string error;
    if (!ParseDialogDescription(bytes.data(), bytes.size(), &lines, &error)) APanic(error.c_str());
    for (const DialogLine& l : lines) {
        auto num = [&](size_t i) { return i < l.numbers.size() ? l.numbers[i] : 0; };
        if (l.keyword == "POSN") {
            x_ = num(0);
            y_ = num(1);
        } else if (l.keyword == "WINDOW") {
            const int32 w = num(0), h = num(1);
            if ((w < 1 || w > DIALOG_WINDOW_MAX_W || h < 1 || h > DIALOG_WINDOW_MAX_H) && gMono)
                gMono->Out("Dialog::Load(%s) - window %d x %d cut to the screen\n", fileName, w, h);
            Window* win = new Window;
            win->Make(0, 0, w, h, uint8(num(2)), uint8(num(4)), num(3), nullptr);
            if (made_)
                if (Window* old = AFindObject<Window>(made_)) delete old;
            made_ = 0;
            if (window_ > 0)
                if (Window* old = AFindObject<Window>(window_)) delete old;
            SetWindow(x_, y_, win->OwnGrip(), uint8(num(2)), uint8(num(4)));
            loaded_ = win->OwnGrip();
            win->SetPos(x_, y_);
            Add(win->OwnGrip(), CTX_SCRIM);
            win->Show();
        }
        // The control lines build nothing.
    }
    Open(CONTEXT_MODAL, 1000);
}

int32 Dialog::Close() {
    if (!Active()) return 0;
    return CloseWith(focused_ ? int32(AObject<TControl>(focused_)->Id()) : -1);
}

int32 Dialog::CloseWith(int32 result) {
    if (!Active()) return 0;
    result_ = result;
    if (made_) {
        if (Window* w = AFindObject<Window>(made_)) delete w;
        made_ = 0;
    } else if (window_ > 0) {
        if (Guy* w = AFindObject<Guy>(window_)) {
            Cut(window_, CTX_SCRIM);
            w->Hide();
        }
    }
    Activate(false);
    if (deleteWhenClosed_) {
        if (loops_ > 0)
            deletePending_ = 1;
        else
            delete this;
    }
    return result;
}

void Dialog::LeaveLoop() {
    if (loops_ > 0) --loops_;
    if (loops_ == 0 && deletePending_) delete this;
}

void Dialog::MoveTo(int32 x, int32 y) {
    x_ = x;
    y_ = y;
    if (grip w = WindowGrip()) AObject<Guy>(w)->SetPos(x, y);
    for (grip g = first_; g;) {
        TControl* c = AObject<TControl>(g);
        c->SetPos(c->X(), c->Y());
        g = c->Next();
        if (g == first_) break;
    }
}

void Dialog::GetWindowRect(Rectangle* out) {
    if (!out) return;
    if (grip w = WindowGrip()) {
        const Rectangle& r = AObject<Guy>(w)->Scrim().screenRect;
        out->Set(r.x1, r.y1, r.x2, r.y2);
    } else {
        out->Set(0, 0, 0, 0);
    }
}

void Dialog::Align(int32 horizontal, int32 vertical) {
    Rectangle r;
    GetWindowRect(&r);
    const int32 w = WindowGrip() ? r.Width() : 0, h = WindowGrip() ? r.Height() : 0;
    const int32 maxX = AScreenMaxX(), maxY = AScreenMaxY();
    const int32 x = horizontal == 0 ? 0 : horizontal == 2 ? maxX - w : (maxX - w) / 2;
    const int32 y = vertical == 3 ? 0 : vertical == 4 ? maxY - h : (maxY - h) / 2;
    MoveTo(x, y);
}

void Dialog::LoopPass() {
    if (gContextMgr) gContextMgr->Cycle();
    AProcessEvents();
    MouseInt::Poll();
    AUpdateScreen();
}

int32 Dialog::Run(void (*step)()) {
    const grip self = OwnGrip();
    const uint32 serial = ObjectMgr::Serial(self);
    EnterLoop();
    void (*outer)() = gRunStep;
    gRunStep = step;
    while (Alive(self, serial) && Active()) {
        if (step)
            step();
        else
            LoopPass();
    }
    gRunStep = outer;
    if (!Alive(self, serial)) return -1;  // deleted by someone else meanwhile
    const int32 r = result_;
    LeaveLoop();
    return r;
}

void Dialog::SetFocusTo(grip control) {
    if (control == focused_) {
        if (TControl* c = control ? AFindObject<TControl>(control) : nullptr) c->SetFocus(true);
        return;
    }
    if (TControl* old = focused_ ? AFindObject<TControl>(focused_) : nullptr) old->SetFocus(false);
    focused_ = control;
    if (TControl* c = control ? AFindObject<TControl>(control) : nullptr) c->SetFocus(true);
}

void Dialog::Focus(grip from, bool forward) {
    if (!from) return;
    grip g = from;
    for (int i = 0; i < 4096; ++i) {
        TControl* c = AFindObject<TControl>(g);
        if (!c) return;
        g = forward ? c->Next() : c->Prev();
        TControl* n = g ? AFindObject<TControl>(g) : nullptr;
        if (!n) return;
        if (n->TestControlFlag(CTL_TAB_STOP)) {
            SetFocusTo(g);
            return;
        }
        if (g == from) return;  // round the ring: no tab stop
    }
}

void Dialog::FocusNext() { Focus(focused_, true); }
void Dialog::FocusPrev() { Focus(focused_, false); }

bool Dialog::InsideAControl(int32 x, int32 y) {
    for (grip g = first_; g;) {
        TControl* c = AObject<TControl>(g);
        if (c->Scrim().screenRect.Contains(x, y)) return true;
        g = c->Next();
        if (g == first_) break;
    }
    return false;
}

int Dialog::HandleMsg(Message& msg) {
    const bool modal = ModalMode() == CONTEXT_MODAL;
    if (msg.msgClass == MSG_NOTICE) {
        if ((msg.type & 0xFF) != 3) return 0;
        Close();
        return modal ? 1 : 0;
    }
    if (msg.msgClass != MSG_EVENT) return 0;
    if (msg.EvType() != EV_KEY_DOWN && msg.EvType() != EV_MOUSE_DOWN) return 0;
    const grip self = OwnGrip();
    const uint32 serial = ObjectMgr::Serial(self);
    const int taken = Context::HandleMsg(msg);
    if (!Alive(self, serial) || taken) return modal ? 1 : 0;
    if (msg.EvType() == EV_KEY_DOWN) {
        switch (msg.value) {
            case 15:  // Tab
                if (msg.ShiftFlags() & 0x03)
                    FocusPrev();
                else
                    FocusNext();
                break;
            case 1:  // Esc
                CloseWith(-1);
                break;
            case 28:  // Enter
                if (hasExit_) {
                    if (TControl* c = focused_ ? AFindObject<TControl>(focused_) : nullptr) c->Activate();
                } else {
                    Close();
                }
                break;
            default:
                break;
        }
    } else if (!hasExit_ && !InsideAControl(msg.x, msg.y)) {
        Close();
    }
    return modal ? 1 : 0;
}

// ---------------------------------------------------------------------------

bool AMessageBox(const char* text) {
    Dialog* d = new Dialog;
    d->SetWindow(0, 0, 0, 0, 255);
    ControlDesc label;
    label.x = 5;
    label.y = 5;
    label.text = text;
    label.colour = 1;
    d->AddLabel(label, 0, 0);
    ControlDesc ok;
    ok.x = 5;
    ok.y = 25;
    ok.text = "Ok";
    ok.exit = 1;
    ok.id = 1;
    ok.hotKey = 21;
    d->AddButton(ok);
    d->Open(CONTEXT_MODAL, 1000);
    d->Align(1, 1);
    const int32 result = d->Run(nullptr);
    delete d;
    return result == 1;
}
