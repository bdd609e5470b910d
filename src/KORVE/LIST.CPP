// Lists: List, SysList and KeyList over one node array each.
#include "LIST.HPP"

#include <cstdlib>
#include <cstring>

#include "BYTES.HPP"
#include "DEBUGLOG.HPP"

namespace {

constexpr uint32 kNodeBytes = sizeof(ListNode);
constexpr int kMaxCapacity = 0xFFFF;

int CompareLargerFirst(const void* a, const void* b) {
    int32 ka = static_cast<const ListNode*>(a)->key;
    int32 kb = static_cast<const ListNode*>(b)->key;
    return (ka < kb) - (ka > kb);
}

int CompareSmallerFirst(const void* a, const void* b) {
    const ListNode* na = static_cast<const ListNode*>(a);
    const ListNode* nb = static_cast<const ListNode*>(b);
    if (na->key != nb->key) return na->key < nb->key ? -1 : 1;
    return (na->index > nb->index) - (na->index < nb->index);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

List::List(int capacity, bool growable)
    : count_(0), duplicates_(1), growable_(growable ? 1 : 0), nodeGrip_(0), head_(0), tail_(0),
      iterator_(0), capacity_(0), growStep_(0) {
    if (capacity > kMaxCapacity) APanicF("<List> - List is full: %s\n", name_);
    if (capacity > 0) {
        nodeGrip_ = AAlloc(size_t(capacity) * kNodeBytes);
        std::memset(ADeref(nodeGrip_), 0, size_t(capacity) * kNodeBytes);
        capacity_ = uint16(capacity);
        growStep_ = uint32(capacity);
    }
}

List::~List() {
    if (count_ != 0) APanicF("<~List> - List not empty: %s\n", name_);
    if (nodeGrip_) {
        AFree(nodeGrip_);
        nodeGrip_ = 0;
    }
}

SysList::SysList(int capacity, bool growable) : List(0, false) {
    if (capacity > kMaxCapacity) APanicF("<List> - List is full: %s\n", name_);
    if (capacity > 0) {
        nodeGrip_ = AAllocSystem(size_t(capacity) * kNodeBytes);
        std::memset(ADeref(nodeGrip_), 0, size_t(capacity) * kNodeBytes);
        capacity_ = uint16(capacity);
        growStep_ = uint32(capacity);
    }
    growable_ = growable ? 1 : 0;
}

SysList::~SysList() = default;

KeyList::KeyList(int capacity, bool growable)
    : List(capacity, growable), reservedByte_(0), needsSort_(0) {}

KeyList::~KeyList() = default;

// ---------------------------------------------------------------------------
// Node access and walking

ListNode* List::NodeAt(uint32 index) {
    if (index == 0) return nullptr;
    if (index > capacity_)
        APanicF("<List::NodeAt, %s> Index %u beyond the array (%u)", name_, index,
                unsigned(capacity_));
    return static_cast<ListNode*>(ADeref(nodeGrip_)) + (index - 1);
}

uint32 List::NodeValue(ListNode* node) { return node ? node->value : 0; }

uint32 List::First() {
    ListNode* n = NodeAt(head_);
    iterator_ = n ? n->next : 0;
    return n ? n->value : 0;
}

uint32 List::Last() { return NodeValue(NodeAt(tail_)); }

uint32 List::Next() {
    ListNode* n = NextNode();
    return n ? n->value : 0;
}

ListNode* List::FirstNode() {
    ListNode* n = NodeAt(head_);
    iterator_ = n ? n->next : 0;
    return n;
}

ListNode* List::LastNode() { return NodeAt(tail_); }

ListNode* List::NextNode() {
    ListNode* n = NodeAt(iterator_);
    if (n) iterator_ = n->next;
    return n;
}

ListNode* List::NodeAfter(ListNode* node) { return node ? NodeAt(node->next) : nullptr; }
ListNode* List::NodeBefore(ListNode* node) { return node ? NodeAt(node->prev) : nullptr; }
ListNode* List::NodeAfterValue(uint32 value) { return NodeAfter(FindNode(value)); }
ListNode* List::NodeBeforeValue(uint32 value) { return NodeBefore(FindNode(value)); }

ListNode* List::FindNode(uint32 value) {
    for (uint32 i = 1; i <= count_; ++i) {
        ListNode* n = NodeAt(i);
        if (n->value == value) return n;
    }
    return nullptr;
}

ListNode* List::GetNode(int position) {
    if (position > int(count_))
        APanicF("<List::GetNode> Index out of range (%d:1-%d)", position, int(count_));
    if (position <= 0) return nullptr;
    ListNode* n = NodeAt(head_);
    for (int i = 1; i < position && n; ++i) n = NodeAt(n->next);
    if (!n) APanicF("<List::GetNode, %s> Index missing: %d", name_, position + 1);
    return n;
}

uint32 List::GetValue(int position) { return NodeValue(GetNode(position)); }

// ---------------------------------------------------------------------------
// Changes

int List::Add(uint32 value, int32 key, int rule, uint32 target) {
    if (!duplicates_ && FindNode(value)) return count_;
    uint32 after = 0;
    if (rule == L_AFTER) {
        if (target == 0) APanic("<List::Add> No target specified for L_AFTER");
        ListNode* t = FindNode(target);
        if (!t) APanic("<List::Add> Specified target not found");
        after = t->index;
    }
    if (count_ >= capacity_) {
        if (!growable_) APanicF("<List> - List is full: %s\n", name_);
        Resize(int(capacity_) + int(growStep_));
        // A grow step of 0 cannot make room.
        if (count_ >= capacity_) APanicF("<List> - List is full: %s\n", name_);
    }
    uint32 idx = ++count_;
    ListNode* n = NodeAt(idx);
    n->value = value;
    n->index = idx;
    n->key = key;
    if (rule == L_FRONT) {
        n->prev = 0;
        n->next = head_;
        if (ListNode* h = NodeAt(head_)) h->prev = idx;
        head_ = idx;
    } else if (rule == L_AFTER) {
        ListNode* t = NodeAt(after);
        n->next = t->next;
        n->prev = after;
        t->next = idx;
        if (ListNode* f = NodeAt(n->next))
            f->prev = idx;
        else
            tail_ = idx;
    } else {
        n->next = 0;
        n->prev = tail_;
        if (ListNode* t = NodeAt(tail_)) t->next = idx;
        tail_ = idx;
    }
    if (head_ == 0) head_ = idx;
    if (tail_ == 0) tail_ = idx;
    return count_;
}

int List::Delete(ListNode* node) {
    if (!node) APanic("<List::Delete> Specified node is NULL");
    uint32 idx = node->index;
    uint32 next = node->next;
    uint32 prev = node->prev;
    if (ListNode* p = NodeAt(prev)) p->next = next;
    if (ListNode* f = NodeAt(next)) f->prev = prev;
    if (head_ == idx) head_ = next;
    if (tail_ == idx) tail_ = prev;
    if (iterator_ == idx) iterator_ = next;
    uint32 last = count_;
    --count_;
    if (idx != last) {
        // Keep the array dense: the last entry takes the freed index.
        ListNode* src = NodeAt(last);
        ListNode* dst = NodeAt(idx);
        std::memcpy(dst, src, kNodeBytes);
        dst->index = idx;
        if (ListNode* p = NodeAt(dst->prev)) p->next = idx;
        if (ListNode* f = NodeAt(dst->next)) f->prev = idx;
        if (head_ == last) head_ = idx;
        if (tail_ == last) tail_ = idx;
        if (iterator_ == last) iterator_ = idx;
    }
    return count_;
}

int List::Remove(uint32 value) {
    if (ListNode* n = FindNode(value)) Delete(n);
    return count_;
}

int List::Move(uint32 value, int rule, uint32 target) {
    ListNode* n = FindNode(value);
    int32 key = n ? n->key : 0;
    Remove(value);
    if (rule == L_AFTER && target == 0) APanic("<List::Move> No target specified for L_AFTER");
    Add(value, key, rule, target);
    return 1;
}

int List::Verify(const char* text) {
    if (head_ == 0) return count_;
    int found = 0;
    for (ListNode* n = NodeAt(head_); n && found <= int(capacity_); n = NodeAt(n->next)) ++found;
    if (found != int(count_)) {
        if (text && *text) {
            std::fputs(text, stdout);
            std::fflush(stdout);
        }
        APanicF("<List::Verify> Verify failed.  Found %d nodes of %d\n", found, int(count_));
    }
    return count_;
}

void List::Clear() {
    while (count_ != 0) {
        uint16 before = count_;
        Remove(NodeAt(1)->value);
        if (count_ == before) Delete(NodeAt(1));
    }
}

int List::Resize(int capacity) {
    if (capacity < int(count_)) APanic("<List::Resize> List cannot be shrunk");
    if (capacity > kMaxCapacity) APanicF("<List> - List is full: %s\n", name_);
    DebugTrace("Resizing list\n");
    ARealloc(nodeGrip_, size_t(capacity) * kNodeBytes);
    // The added part is cleared, so saved games carry no stale heap bytes.
    if (capacity > int(capacity_))
        std::memset(static_cast<ListNode*>(ADeref(nodeGrip_)) + capacity_, 0,
                    size_t(capacity - capacity_) * kNodeBytes);
    capacity_ = uint16(capacity);
    return 1;
}

// ---------------------------------------------------------------------------
// Records and restore checks

List::Fields List::ReadFields(ByteReader& r) {
    Fields f{};
    f.count = r.u16();
    f.duplicates = r.u8();
    f.growable = r.u8();
    f.nodeGrip = grip(r.u32());
    f.head = r.u32();
    f.tail = r.u32();
    f.iterator = r.u32();
    f.capacity = r.u16();
    r.u16();
    f.growStep = r.u32();
    return f;
}

List::Fields List::GetFields() const {
    return Fields{count_, duplicates_, growable_, nodeGrip_, head_, tail_, iterator_, capacity_,
                  growStep_};
}

void List::SetFields(const Fields& f) {
    count_ = f.count;
    duplicates_ = f.duplicates;
    growable_ = f.growable;
    nodeGrip_ = f.nodeGrip;
    head_ = f.head;
    tail_ = f.tail;
    iterator_ = f.iterator;
    capacity_ = f.capacity;
    growStep_ = f.growStep;
}

const char* List::CheckFields(const Fields& f, const ListNode* nodes, uint32 arrayNodes) {
    if (f.capacity > arrayNodes) return "its capacity exceeds its node array";
    if (f.count > f.capacity) return "it counts more nodes than it can hold";
    if (f.head > f.count || f.tail > f.count || f.iterator > f.count)
        return "it points past its nodes";
    if ((f.count == 0) != (f.head == 0) || (f.count == 0) != (f.tail == 0))
        return "its ends do not match its count";
    uint32 prev = 0;
    uint32 steps = 0;
    for (uint32 i = f.head; i != 0;) {
        if (i > f.count) return "its chain leaves its nodes";
        const ListNode& n = nodes[i - 1];
        if (n.index != i || n.prev != prev) return "its chain is broken";
        if (++steps > f.count) return "its chain runs in a circle";
        prev = i;
        i = n.next;
    }
    if (steps != f.count || prev != f.tail) return "its chain does not reach every node";
    return nullptr;
}

bool List::RestoreCheck(RestoreAudit& audit) {
    if (!Object::RestoreCheck(audit)) return false;
    if (capacity_ == 0) {
        // No array: nothing may point into it either.
        if (count_ != 0 || nodeGrip_ != 0 || head_ != 0 || tail_ != 0 || iterator_ != 0)
            return audit.Fail("list %s: nodes without an array", name_);
        return true;
    }
    if (!audit.ClaimData(nodeGrip_, uint32(capacity_) * kNodeBytes, this)) return false;
    const ListNode* nodes = static_cast<const ListNode*>(ADeref(nodeGrip_));
    if (const char* why = CheckFields(GetFields(), nodes, AGetGripSize(nodeGrip_) / kNodeBytes))
        return audit.Fail("list %s: %s", name_, why);
    return true;
}

int List::Archive(uint16 mode, FILE* file) {
    if (!file) return 0;
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        w.u8(0);
        w.u16(count_);
        w.u8(duplicates_);
        w.u8(growable_);
        w.u32(uint32(nodeGrip_));
        w.u32(head_);
        w.u32(tail_);
        w.u32(iterator_);
        w.u16(capacity_);
        w.zeros(2);
        w.u32(growStep_);
        return ArchiveWrite(file, w.data().data(), w.size()) ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 b[29];
        if (!ArchiveRead(file, b, sizeof b)) return 0;
        ByteReader r(b, sizeof b);
        r.u8();
        Fields f = ReadFields(r);
        if (!r.ok()) return 0;
        // The record takes effect only when it describes a sound list over a
        // raw data grip that holds no object.
        if (f.capacity == 0) {
            if (f.count != 0 || f.head != 0 || f.tail != 0 || f.iterator != 0) return 0;
        } else {
            uint16 flags = gMemMgr->GetFlags(f.nodeGrip);
            if ((flags & (GRIP_DATA | GRIP_POINTER)) != GRIP_DATA || ObjectMgr::Live(f.nodeGrip))
                return 0;
            const ListNode* nodes = static_cast<const ListNode*>(ADeref(f.nodeGrip));
            if (CheckFields(f, nodes, AGetGripSize(f.nodeGrip) / kNodeBytes)) return 0;
        }
        SetFields(f);
        return 1;
    }
    return 1;
}

int KeyList::Archive(uint16 mode, FILE* file) {
    if (!file) return 0;
    if (mode == SAVE_WRITE) {
        uint8 b[2] = {reservedByte_, needsSort_};
        return ArchiveWrite(file, b, 2) ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 b[2];
        if (!ArchiveRead(file, b, 2)) return 0;
        reservedByte_ = b[0];
        needsSort_ = b[1];
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// KeyList

ListNode* KeyList::FindKey(int32 key) {
    for (ListNode* n = NodeAt(head_); n; n = NodeAt(n->next))
        if (n->key == key) return n;
    return nullptr;
}

ListNode* KeyList::FindKeyFromEnd(int32 key) {
    for (ListNode* n = NodeAt(tail_); n; n = NodeAt(n->prev))
        if (n->key == key) return n;
    return nullptr;
}

ListNode* KeyList::NextKey(ListNode* node, int32 key) {
    for (ListNode* n = node ? NodeAt(node->next) : nullptr; n; n = NodeAt(n->next))
        if (n->key == key) return n;
    return nullptr;
}

ListNode* KeyList::PrevKey(ListNode* node, int32 key) {
    for (ListNode* n = node ? NodeAt(node->prev) : nullptr; n; n = NodeAt(n->prev))
        if (n->key == key) return n;
    return nullptr;
}

ListNode* KeyList::NextKeyOfValue(uint32 value, int32 key) { return NextKey(FindNode(value), key); }
ListNode* KeyList::PrevKeyOfValue(uint32 value, int32 key) { return PrevKey(FindNode(value), key); }

int KeyList::DeleteKey(int32 key) {
    uint32 i = 1;
    while (i <= count_) {
        ListNode* n = NodeAt(i);
        // The node itself goes, not the first node holding its value: one
        // value may sit in the list under several keys.
        if (n->key == key)
            Delete(n);  // the last entry moves into i
        else
            ++i;
    }
    return count_;
}

int KeyList::CountKey(int32 key) {
    int c = 0;
    for (uint32 i = 1; i <= count_; ++i)
        if (NodeAt(i)->key == key) ++c;
    return c;
}

int KeyList::Sort(int mode) {
    Verify("list is broke");
    if (count_ < 2) return count_;
    ListNode* nodes = NodeAt(1);
    if (mode == 0)
        std::qsort(nodes, count_, kNodeBytes, CompareLargerFirst);
    else if (mode == 1)
        std::qsort(nodes, count_, kNodeBytes, CompareSmallerFirst);
    for (uint32 i = 1; i <= count_; ++i) {
        ListNode& n = nodes[i - 1];
        n.index = i;
        n.prev = i - 1;
        n.next = i < count_ ? i + 1 : 0;
    }
    head_ = 1;
    tail_ = count_;
    needsSort_ = 0;
    return count_;
}

VRH_SAVABLE_CLASS(List);
VRH_SAVABLE_CLASS(KeyList);
