// The graphics manager; see GRAPHMGR.HPP.
#include "GRAPHMGR.HPP"

#include <algorithm>
#include <climits>
#include <cstring>

#include "ARCHIVE.HPP"
#include "CONTEXT.HPP"
#include "MEMMGR.HPP"
#include "MONO.HPP"
#include "SAVEMGR.HPP"
#include "SCRIMAGE.HPP"
#include "video_linux.hpp"

GraphicsMgr* gGraphicsMgr = nullptr;

namespace {

const TClipRect kScreen(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);

}  // namespace

// ---------------------------------------------------------------------------
// TRectPool

int TRectPool::Store(const TClipRect& r) {
    int slot = 0;
    for (int i = 0; i < kSlots; ++i)
        if (!Used(i)) {
            slot = i;
            break;
        }
    const bool wasUsed = Used(slot);
    TClipRect& s = slots_[slot];
    s.Assign(r);  // corners and owner, area = the area before clipping
    s.Clip(kScreen);
    if (!Used(slot)) {
        // Wholly above the screen: the slot would look free while counted.
        Free(slot);
        if (wasUsed) --count_;
        return count_;
    }
    if (!wasUsed) ++count_;
    if (count_ >= kSlots) ReduceRects();
    return count_;
}

int TRectPool::AddRect(const Rectangle& inclusive) { return Store(TClipRect(inclusive)); }

int TRectPool::AddRect(const TClipRect& halfOpen) { return Store(halfOpen); }

void TRectPool::Free(int i) {
    slots_[i].Clear();
}

int TRectPool::MergeRects() {
    for (int i = 0; i < kSlots - 1; ++i) {
        if (!Used(i)) continue;
        for (int j = i + 1; j < kSlots; ++j) {
            if (!Used(j)) continue;
            const int64_t box = slots_[i].UnionArea(slots_[j]);
            const int64_t sum = int64_t(slots_[i].area) + slots_[j].area;
            if (2 * box > 3 * sum) continue;
            slots_[i].Union(slots_[j]);
            Free(j);
            if (--count_ <= 1) return count_;
            j = i;  // scan again from i + 1
        }
    }
    return count_;
}

void TRectPool::ReduceRects() {
    if (count_ <= 1) return;
    MergeRects();
    if (count_ < kSlots) return;
    if (gMono) gMono->Out("TRectPool::ReduceRects");
    int holder = 1, partner = 0;
    uint32 largest = 0;
    for (int s = 0; s < kSlots; ++s) {
        if (!Used(s)) continue;
        if (uint32(slots_[s].area) > largest) {
            partner = holder;
            holder = s;
            largest = uint32(slots_[s].area);
        }
    }
    slots_[holder].Union(slots_[partner]);
    Free(partner);
    --count_;
}

void TRectPool::Clear() {
    for (TClipRect& s : slots_) s.Clear();
    count_ = 0;
    iter_ = 0;
}

// ---------------------------------------------------------------------------
// ScaleTable

ScaleTable::ScaleTable() { std::fill(std::begin(scales_), std::end(scales_), uint16(256)); }

void ScaleTable::SetScreenRows() {
    for (int r = 0; r < 130; ++r) scales_[r] = 128;
    for (int i = 0; i < 210; ++i) scales_[130 + i] = uint16(256 - (210 - i) * 128 / 210);
    for (int r = 340; r < kRows; ++r) scales_[r] = 256;
}

int32 ScaleTable::ScaleAt(int32 row) const { return scales_[std::clamp(row, 0, kRows - 1)]; }

void ScaleTable::WriteRecord(ByteWriter& out) const {
    out.u16(reserved_);
    for (uint16 s : scales_) out.u16(s);
}

bool ScaleTable::ReadRecord(ByteReader& in) {
    if (!in.need(kRecordSize)) return false;
    reserved_ = in.u16();
    for (uint16& s : scales_) s = in.u16();
    return true;
}

int ScaleTable::Archive(uint16 mode, FILE* file) {
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        WriteRecord(w);
        std::fwrite(w.data().data(), 1, w.size(), file);
        return 1;
    }
    if (mode == RESTORE_READ) {
        uint8 buf[kRecordSize];
        if (std::fread(buf, 1, kRecordSize, file) != kRecordSize) return 0;
        ByteReader in(buf, kRecordSize);
        ReadRecord(in);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// GList and ScrimList

GList::GList(int capacity, bool growable) : SysList(capacity, growable), reservedByte_(0), needsSort_(0) {
    SetName("GList");
}

GList::~GList() {}

int GList::Archive(uint16 mode, FILE* file) {
    if (mode == SAVE_WRITE) {
        const uint8 b[2] = {reservedByte_, needsSort_};
        return file && std::fwrite(b, 1, 2, file) == 2 ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 b[2];
        if (!file || std::fread(b, 1, 2, file) != 2) return 0;
        reservedByte_ = b[0];
        needsSort_ = b[1];
        return 1;
    }
    return 0;
}

int GList::Add(uint32 value, int32 key, int rule, uint32 target) {
    if (!DuplicatesAllowed() && FindNode(value)) return Count();
    if (Count() >= Capacity()) {
        if (!Growable()) APanicF("<List> - List is full: %s\n", Name());
        Resize(Capacity() + 10);
    }
    if (rule == L_AFTER) {
        if (!target) ReportFatalError("<GList::Add> No target specified for L_AFTER", __FILE__, 977);
        if (!FindNode(target)) ReportFatalError("<GList::Add> Specified target not found", __FILE__, 982);
    }
    const int n = SysList::Add(value, key, rule, target);
    needsSort_ = 1;
    return n;
}

int GList::AddObject(const TMovable& object, int32 key, int rule, const TMovable* target) {
    return Add(uint32(object.OwnGrip()), key, rule, target ? uint32(target->OwnGrip()) : 0);
}

int GList::Move(uint32 value, int rule, uint32 target) {
    ListNode* n = FindNode(value);
    if (!n) return 0;
    const int32 key = n->key;
    Remove(value);
    if (rule == L_AFTER && !target)
        ReportFatalError("<GList::Move> No target specified for L_AFTER", __FILE__, 1063);
    Add(value, key, rule, target);
    return 1;
}

void GList::Clear() {
    while (Count() > 0) Delete(FirstNode());
}

Scrimage* ScrimList::ScrimAt(uint32 n) {
    ListNode* node = NodeAt(n);
    return node ? AObject<Scrimage>(grip(node->value)) : nullptr;
}

bool ScrimList::Holds(const Scrimage& s) { return FindNode(uint32(s.OwnGrip())) != nullptr; }

void ScrimList::SortByPriority() {
    const int n = Count();
    if (n < 2) return;
    // A list already in order, its nodes in their slots one after another,
    // is what the sort below would make of it: nothing to do (the list is
    // sorted before every update, and most updates change no priority).
    if (head_ == 1 && tail_ == uint32(n)) {
        bool inPlace = true;
        int32 last = INT32_MIN;
        for (int k = 0; k < n && inPlace; ++k) {
            const ListNode* node = NodeAt(uint32(k + 1));
            const int32 priority = AObject<Scrimage>(grip(node->value))->priority;
            inPlace = node->index == uint32(k + 1) && node->prev == uint32(k) &&
                      node->next == (k + 1 < n ? uint32(k + 2) : 0u) && priority >= last;
            last = priority;
        }
        if (inPlace) return;
    }
    struct Entry {
        int32 priority;
        ListNode node;
    };
    std::vector<Entry> order;
    order.reserve(size_t(n));
    uint32 at = Head();
    for (int k = 0; k < n && at; ++k) {
        const ListNode* node = NodeAt(at);
        order.push_back(Entry{AObject<Scrimage>(grip(node->value))->priority, *node});
        at = node->next;
    }
    if (int(order.size()) != n) Verify("display list");  // a broken chain is fatal there
    std::stable_sort(order.begin(), order.end(),
                     [](const Entry& a, const Entry& b) { return a.priority < b.priority; });
    for (int i = 0; i < n; ++i) {
        ListNode* node = NodeAt(uint32(i + 1));
        *node = order[size_t(i)].node;
        node->index = uint32(i + 1);
        node->prev = uint32(i);
        node->next = i + 1 < n ? uint32(i + 2) : 0;
    }
    head_ = 1;
    tail_ = uint32(n);
}

// ---------------------------------------------------------------------------
// The mouse hooks

namespace {

GraphicsMouseHooks gMouse;

void MousePoll() {
    if (gMouse.poll) gMouse.poll();
}

}  // namespace

void ASetGraphicsMouseHooks(const GraphicsMouseHooks& hooks) { gMouse = hooks; }

// ---------------------------------------------------------------------------
// The palette

void GraphicsPalette::SetDefault() {
    std::memset(table, 119, sizeof table);
    const uint8 fixed[][4] = {{0, 0, 0, 0}, {253, 255, 255, 0}, {254, 0, 255, 255}, {255, 255, 255, 255}};
    for (const auto& f : fixed) std::memcpy(table + 3 * f[0], f + 1, 3);
    reserved = 0;
}

void GraphicsPalette::ReadScreen() { VideoGetPalette(table, 0, 255); }

void GraphicsPalette::FadeOut(int steps) {
    uint8 screen[768];
    VideoGetPalette(screen, 0, 255);
    if (steps <= 1) {
        std::memset(table, 0, sizeof table);
        VideoSetPalette(table, 0, 255);
        return;
    }
    for (int i = steps; i >= 0; --i) {
        for (int k = 0; k < 768; ++k) table[k] = uint8(screen[k] * i / steps);
        VideoSetPalette(table, 0, 255);
    }
}

void GraphicsPalette::FadeIn(int steps) const {
    if (steps <= 1) {
        VideoSetPalette(table, 0, 255);
        return;
    }
    uint8 now[768];
    for (int i = 1; i <= steps; ++i) {
        for (int k = 0; k < 768; ++k) now[k] = uint8(table[k] * i / steps);
        VideoSetPalette(now, 0, 255);
    }
}

void GraphicsPalette::WriteRecord(ByteWriter& out) const {
    out.u8(reserved);
    out.bytes(table, sizeof table);
}

bool GraphicsPalette::ReadRecord(ByteReader& in) {
    if (!in.need(kRecordSize)) return false;
    reserved = in.u8();
    in.bytes(table, sizeof table);
    return true;
}

// ---------------------------------------------------------------------------
// GraphicsMgr

namespace {

// Reads n bytes and throws them away; false when fewer are there.
bool Skip(FILE* file, uint64_t n) {
    uint8 buf[4096];
    while (n > 0) {
        const size_t k = size_t(std::min<uint64_t>(n, sizeof buf));
        if (!ArchiveRead(file, buf, k)) return false;
        n -= k;
    }
    return true;
}

// Reads past one grip as ASaveGrip writes it (u32 grip number, then the
// record: u8 1, the 44-byte header, the 16-byte entry, a data grip's bytes),
// checking its form; false when it is cut short or malformed.
bool SkipGripRecord(FILE* file) {
    uint8 head[4 + 1];
    if (!ArchiveRead(file, head, sizeof head)) return false;
    const uint32 number = ByteReader(head, 4).u32();
    if (number == 0 || number >= uint32(GRIPS_MAX)) return false;
    if (head[4] != 0 && !Skip(file, 44)) return false;
    uint8 entry[16];
    if (!ArchiveRead(file, entry, sizeof entry)) return false;
    ByteReader e(entry, sizeof entry);
    e.u32();
    const uint16 flags = e.u16();
    e.u16();
    const uint32 size = e.u32();
    if ((flags & (GRIP_DATA | GRIP_POINTER)) != GRIP_DATA) return (flags & GRIP_POINTER) != 0;
    if (size > MAX_GRIP_ALLOC) return false;
    return Skip(file, size);
}

const TClipRect kScreenArea(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);

// The contexts put their images on the screen and take them off by grip.
void ContextShowsScrim(grip g) { AAddScrim(AObject<Scrimage>(g)); }
void ContextHidesScrim(grip g) { ACutScrim(AObject<Scrimage>(g)); }

}  // namespace

GraphicsMgr::GraphicsMgr(int32 mode)
    : list_(60, true), screenMaxX_(0), screenMaxY_(0), videoMode_(mode), pageWord_(0) {
    SetName("GraphicsMgr");
    palette_.SetDefault();
    pool_.Clear();
    if (!gGraphicsMgr) {
        gGraphicsMgr = this;
        gSaveMgr.Register(&GraphicsMgr::SaveCallback, "GraphicsMgr 3228+grip+1282+2+769 v1");
        ASetScrimHooks(&ContextShowsScrim, &ContextHidesScrim);
        static bool abortHandler = false;
        if (!abortHandler) {
            ObjectMgr::AddRestoreAbortHandler(&GraphicsMgr::AbortRestore);
            abortHandler = true;
        }
    }
    VideoInitGraphicsMgr(&screenMaxX_, &screenMaxY_, &videoMode_, mode);
    scales_.SetScreenRows();
    ready_ = true;
}

GraphicsMgr::~GraphicsMgr() {
    if (gGraphicsMgr == this) {
        list_.Clear();
        pool_.Clear();
        gGraphicsMgr = nullptr;
        ASetScrimHooks(nullptr, nullptr);
    } else {
        list_.Clear();
    }
    VideoShutdown();
}

int GraphicsMgr::SaveCallback(uint16 mode, FILE* file) {
    return gGraphicsMgr ? gGraphicsMgr->Archive(mode, file) : 0;
}

int GraphicsMgr::Archive(uint16 mode, FILE* file) {
    switch (mode) {
        case SAVE_BEGIN:
            buffer_.ReleasePixels();
            return 0;
        case SAVE_WRITE: {
            palette_.ReadScreen();
            // The manager's own image: nothing reads it back but its length.
            const std::vector<uint8> image(kImageBytes, 0);
            if (!ArchiveWrite(file, image.data(), image.size())) return 1;
            if (ASaveGrip(list_.NodeGrip(), file) != 0) return 1;
            ByteWriter w;
            scales_.WriteRecord(w);
            w.u8(list_.ReservedByte());
            w.u8(list_.NeedsSort() ? 1 : 0);
            palette_.WriteRecord(w);
            ArchiveWrite(file, w.data().data(), w.size());
            return 0;
        }
        case RESTORE_BEGIN: {
            snapshot_.taken = true;
            snapshot_.listed.clear();
            for (uint32 at = list_.Head(), k = 0; at && k < uint32(list_.Count()); ++k) {
                const ListNode* n = list_.NodeAt(at);
                snapshot_.listed.push_back(grip(n->value));
                at = n->next;
            }
            ByteWriter w;
            scales_.WriteRecord(w);
            snapshot_.scales = w.data();
            snapshot_.reservedByte = list_.ReservedByte();
            snapshot_.needsSort = list_.NeedsSort() ? 1 : 0;
            snapshot_.palette = palette_;
            pool_.Clear();
            list_.Clear();
            buffer_.ReleasePixels();
            return 0;
        }
        case RESTORE_READ: {
            // Everything is read and checked first, then taken.
            if (!Skip(file, kImageBytes)) return 1;
            // The saved node block: the list is empty after a restore, so its
            // nodes are never used; the live block stays the list's.
            if (!SkipGripRecord(file)) return 1;
            constexpr size_t kRest = ScaleTable::kRecordSize + 2 + GraphicsPalette::kRecordSize;
            uint8 rest[kRest];
            if (!ArchiveRead(file, rest, kRest)) return 1;
            ByteReader in(rest, kRest);
            ScaleTable scales;
            scales.ReadRecord(in);
            const uint8 reservedByte = in.u8();
            const uint8 needsSort = in.u8();
            GraphicsPalette palette;
            palette.ReadRecord(in);
            if (!in.ok()) return 1;
            scales_ = scales;
            list_.SetReservedByte(reservedByte);
            list_.SetNeedsSort(needsSort != 0);
            palette_ = palette;
            return 0;
        }
        case RESTORE_END: {
            snapshot_.taken = false;
            for (uint32 at = list_.Head(), k = 0; at && k < uint32(list_.Count()); ++k) {
                const ListNode* n = list_.NodeAt(at);
                at = n->next;
                Scrimage* s = AObject<Scrimage>(grip(n->value));
                s->SetFlag(SCRIM_CHANGED, true);
                s->Archive(RESTORE_END, file);
            }
            GraphicsPalette black = palette_;
            black.FadeOut(64);
            Update();
            palette_.FadeIn(64);
            return 0;
        }
        default:
            return 0;
    }
}

void GraphicsMgr::RestoreSnapshot() {
    if (!snapshot_.taken) return;
    snapshot_.taken = false;
    ByteReader in(snapshot_.scales);
    scales_.ReadRecord(in);
    palette_ = snapshot_.palette;
    list_.Clear();
    pool_.Clear();
    for (grip g : snapshot_.listed) {
        // The grips the restore put aside are back; each image repaints.
        if (Scrimage* s = AFindObject<Scrimage>(g)) {
            list_.Add(uint32(g));
            s->SetFlag(SCRIM_CHANGED, true);
        }
    }
    list_.SetReservedByte(snapshot_.reservedByte);
    list_.SetNeedsSort(true);
}

void GraphicsMgr::AbortRestore() {
    if (gGraphicsMgr) gGraphicsMgr->RestoreSnapshot();
}

void GraphicsMgr::NewBuffer(int32, int32, int32 x, int32 y, Rectangle& r) {
    const int64_t w = r.Width(), h = r.Height();
    const int64_t x2 = int64_t(x) + w - 1, y2 = int64_t(y) + h - 1;
    const int64_t cx1 = std::max<int64_t>(x, 0), cy1 = std::max<int64_t>(y, 0);
    const int64_t cx2 = std::max(std::min<int64_t>(x2, screenMaxX_), cx1);
    const int64_t cy2 = std::max(std::min<int64_t>(y2, screenMaxY_), cy1);
    r.x2 = int32(r.x2 - (x2 - cx2));
    r.y2 = int32(r.y2 - (y2 - cy2));
    VGABuffer* b = new VGABuffer(uint32(cx2 - cx1 + 1), uint32(cy2 - cy1 + 1), x, y);
    delete b;
}

void GraphicsMgr::AddScrim(Scrimage* s) {
    if (!s || list_.Holds(*s)) return;
    s->SetFlag(SCRIM_NEW, true);
    s->SetFlag(SCRIM_CHANGED, false);
    list_.AddObject(*s, 0, L_END, nullptr);
}

void GraphicsMgr::UpdateScrim(Scrimage* s) {
    if (!s) return;
    if (list_.Holds(*s))
        s->SetFlag(SCRIM_CHANGED, true);
    else
        AddScrim(s);
}

int GraphicsMgr::CutScrim(Scrimage* s) {
    if (!s || !list_.Holds(*s)) return 0;
    list_.Remove(uint32(s->OwnGrip()));
    if (!s->prevArea.IsEmpty()) pool_.AddRect(static_cast<const TClipRect&>(s->prevArea));
    return 1;
}

Rectangle GraphicsMgr::GetCelRect(uint8 type, int32 number, int32 cel) {
    ImageResource ir;
    const grip g = ALoadImageResource(type, number);
    if (!AGetImageResource(g, &ir)) APanicF("GraphicsMgr::GetCelRect() - g%d is not an image resource", g);
    CelLocation loc;
    const CelCheck check = LocateCel(ir.image, cel, &loc);
    if (check != CelCheck::Ok)
        APanicF("GraphicsMgr::GetCelRect() - bad cel %d of resource %d.%d: %s", cel, number, type,
                CelCheckText(check));
    return Rectangle(0, 0, int32(loc.header.width) - 1, int32(loc.header.height) - 1);
}

void GraphicsMgr::Collect() {
    for (uint32 at = list_.Head(), k = 0; at && k < uint32(list_.Count()); ++k) {
        const ListNode* n = list_.NodeAt(at);
        at = n->next;
        Scrimage* s = AObject<Scrimage>(grip(n->value));
        if ((s->flags & (SCRIM_NEW | SCRIM_CHANGED)) && !s->clipArea.IsEmpty())
            pool_.AddRect(static_cast<const TClipRect&>(s->clipArea));
        if ((s->flags & SCRIM_CHANGED) && !s->prevArea.IsEmpty())
            pool_.AddRect(static_cast<const TClipRect&>(s->prevArea));
    }
}

void GraphicsMgr::Compose(int i) {
    TClipRect& slot = pool_.Slot(i);
    slot.Clip(kScreenArea);
    if (slot.Width() <= 0 || slot.Height() <= 0) return;
    buffer_.Reset(uint32(slot.Width()), uint32(slot.Height()), slot.x1, slot.y1);

    bool first = true;
    for (uint32 at = list_.Head(), k = 0; at && k < uint32(list_.Count()); ++k) {
        const ListNode* n = list_.NodeAt(at);
        at = n->next;
        Scrimage* s = AObject<Scrimage>(grip(n->value));
        spriteClip_.Assign(static_cast<const TClipRect&>(s->clipArea));
        int64_t left = std::max(slot.x1, spriteClip_.x1);
        int64_t right = std::min(slot.x2, spriteClip_.x2);
        int64_t top = std::max(slot.y1, spriteClip_.y1);
        int64_t bottom = std::min(slot.y2, spriteClip_.y2);
        if (left >= right || top >= bottom) continue;
        // Nothing is drawn outside the image itself, whatever its clip area.
        int64_t sx1 = s->screenRect.x1, sy1 = s->screenRect.y1, sx2 = s->screenRect.x2, sy2 = s->screenRect.y2;
        left = std::max<int64_t>(left, sx1);
        right = std::min<int64_t>(right, sx2 + 1);
        top = std::max<int64_t>(top, sy1);
        bottom = std::min<int64_t>(bottom, sy2 + 1);
        if (left >= right || top >= bottom) continue;
        // Nor beyond its cel drawn at its scale, whatever screen area a saved
        // game gave it.
        const grip res = ALoadImageResource(s->resType, s->resNumber);
        ImageResource ir;
        CelLocation loc;
        if (AGetImageResource(res, &ir) &&
            LocateCel(ir.image, s->resType == RES_CEL ? 1 : s->cel, &loc) == CelCheck::Ok) {
            const int64_t scale = std::max<int64_t>(s->Scale(), 0);
            sx2 = std::min(sx2, sx1 + ((int64_t(loc.header.width) * scale) >> 8) - 1);
            sy2 = std::min(sy2, sy1 + ((int64_t(loc.header.height) * scale) >> 8) - 1);
            right = std::min<int64_t>(right, sx2 + 1);
            bottom = std::min<int64_t>(bottom, sy2 + 1);
            if (left >= right || top >= bottom) continue;
        }
        drawArea_.Set(int32(left), int32(top), int32(right - 1), int32(bottom - 1));
        int64_t sx = drawArea_.x1 - sx1;
        int64_t sy = drawArea_.y1 - sy1;
        if (s->flags & (SCRIM_MIRROR_MODE | SCRIM_FLIP_MODE)) {
            if (s->flags & SCRIM_MIRROR) sx = sx2 - drawArea_.x2;
            if (s->flags & SCRIM_FLIP) sy = sy2 - drawArea_.y2;
        }
        drawArea_.Set(drawArea_.x1 - slot.x1, drawArea_.y1 - slot.y1, drawArea_.x2 - slot.x1,
                      drawArea_.y2 - slot.y1);
        buffer_.Draw(drawArea_, int32(sx), int32(sy), res, s->cel, s, s->flags & SCRIM_ORIENTATION,
                     first, 256);
        first = false;
        MousePoll();
    }

    const Rectangle inclusive(slot.x1, slot.y1, slot.x2 - 1, slot.y2 - 1);
    if (gMouse.holdPos) gMouse.holdPos(true);
    const bool hidden = gMouse.hideIfOverlaps && gMouse.hideIfOverlaps(true, inclusive);
    buffer_.Blit();
    if (hidden) gMouse.hideIfOverlaps(false, inclusive);
    if (gMouse.holdPos) gMouse.holdPos(false);
}

void GraphicsMgr::Update() {
    if (list_.Count() == 0) {
        pool_.Clear();
        return;
    }
    if (list_.NeedsSort() && list_.Count() > 1) list_.SortByPriority();
    Collect();
    MousePoll();
    if (pool_.Count() > 1) pool_.MergeRects();
    for (int i = 0; i < TRectPool::kSlots; ++i)
        if (pool_.Used(i)) Compose(i);
    pool_.Clear();
    for (uint32 at = list_.Head(), k = 0; at && k < uint32(list_.Count()); ++k) {
        const ListNode* n = list_.NodeAt(at);
        at = n->next;
        Scrimage* s = AObject<Scrimage>(grip(n->value));
        s->flags &= ~(SCRIM_NEW | SCRIM_CHANGED);
        s->prevArea.Assign(static_cast<const TClipRect&>(s->clipArea));
    }
}

// ---------------------------------------------------------------------------
// Free functions

void AAddScrim(Scrimage* s) {
    if (gGraphicsMgr) gGraphicsMgr->AddScrim(s);
}

int ACutScrim(Scrimage* s) { return gGraphicsMgr ? gGraphicsMgr->CutScrim(s) : 0; }

void AUpdateScreen() {
    if (gGraphicsMgr) gGraphicsMgr->Update();
}

void AAddDirtyRect(const Rectangle& inclusive) {
    if (gGraphicsMgr) gGraphicsMgr->Pool().AddRect(inclusive);
}

int32 AScreenMaxX() { return gGraphicsMgr ? gGraphicsMgr->ScreenMaxX() : 319; }
int32 AScreenMaxY() { return gGraphicsMgr ? gGraphicsMgr->ScreenMaxY() : 399; }

void AKillGraphics() {
    GraphicsMgr* g = gGraphicsMgr;
    if (!g) return;
    // A manager whose video could not start is still being built: it is
    // forgotten, not deleted.
    if (!g->Ready()) {
        gGraphicsMgr = nullptr;
        return;
    }
    delete g;
}
