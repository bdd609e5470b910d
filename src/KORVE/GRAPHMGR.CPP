// The graphics manager; see GRAPHMGR.HPP.
#include "GRAPHMGR.HPP"

#include <algorithm>

#include "ARCHIVE.HPP"
#include "MONO.HPP"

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
