// Lists: the engine's one container.
//
// A List holds 32-bit values (in practice grips) with a signed 32-bit key
// each. Its nodes live in one array held by one grip and are chained by
// 1-based node indices, so the whole list travels through saved games as one
// block and never holds an address. The array is dense: the nodes in use
// occupy indices 1..count, whatever their chain order. SysList keeps its
// array in a system grip (the managers' lists); KeyList adds lookups and a
// sort by key.
//
// Node pointers handed out are valid until the next change of the list (the
// array may move when it grows). There is one iterator per list: the walking
// operations (First/Next, FirstNode/NextNode) cannot nest on one list, but a
// caller may remove the value it has just received and go on.
//
// Every misuse is fatal, quoting the list's name (its Object name).
#pragma once

#include "BYTES.HPP"
#include "OBJECT.HPP"

// One node of the array (32 bytes).
struct ListNode {
    uint32 value;
    uint32 index;  // this node's own index, 1-based
    uint32 next;   // 0 at the tail
    uint32 prev;   // 0 at the head
    int32 key;
    uint8 reserved[12];
};
static_assert(sizeof(ListNode) == 32, "a list node is 32 bytes");

// Position rules of List::Add and List::Move.
constexpr int L_FRONT = 1;
constexpr int L_END = 2;
constexpr int L_AFTER = 3;

class List : public Object {
public:
    // capacity 0: no node array (such a list cannot take a node).
    List(int capacity, bool growable);
    explicit List(ReviveTag t) : Object(t) {}
    // Fatal "<~List> - List not empty: %s\n" while it holds nodes.
    ~List() override;
    // The 29-byte record: 1 unused byte, count (u16), duplicates allowed (u8),
    // growable (u8), node grip, head, tail, iterator (u32 each), capacity
    // (u16), 2 unused bytes, grow step (u32). A read that does not describe a
    // sound list over its node array leaves the list alone and returns 0.
    int Archive(uint16 mode, FILE* file) override;
    // The fields fit the node array, which no other owner holds, and the chain
    // runs from head to tail through every node once.
    bool RestoreCheck(RestoreAudit& audit) override;

    virtual uint32 First();
    virtual uint32 Last();
    virtual uint32 Next();
    virtual ListNode* FirstNode();
    virtual ListNode* LastNode();
    virtual ListNode* NodeAfter(ListNode* node);
    virtual ListNode* NodeAfterValue(uint32 value);
    virtual ListNode* NextNode();
    virtual ListNode* NodeBefore(ListNode* node);
    virtual ListNode* NodeBeforeValue(uint32 value);
    // Adds value by rule (L_FRONT, L_END, or L_AFTER the node holding target);
    // the new count. Any other rule adds at the end.
    virtual int Add(uint32 value, int32 key = 0, int rule = L_END, uint32 target = 0);
    virtual int Delete(ListNode* node);
    virtual int Remove(uint32 value);
    // First node in array order holding value, or null.
    virtual ListNode* FindNode(uint32 value);
    // Takes value out and adds it again by rule, keeping its key. A value
    // that is not in the list is added with key 0. Result 1.
    virtual int Move(uint32 value, int rule, uint32 target = 0);
    // The node at position 1..count in chain order (position 0 gives null).
    virtual ListNode* GetNode(int position);
    // The node at array index 1..capacity; 0 gives null; beyond the array is
    // fatal.
    virtual ListNode* NodeAt(uint32 index);
    // Walks the chain and checks the count; fatal when they differ.
    virtual int Verify(const char* text);
    virtual void Clear();
    virtual uint32 NodeValue(ListNode* node);
    virtual uint32 GetValue(int position);
    virtual int Resize(int capacity);

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    bool Growable() const { return growable_ != 0; }
    grip NodeGrip() const { return nodeGrip_; }
    void SetDuplicates(bool allowed) { duplicates_ = allowed ? 1 : 0; }
    bool DuplicatesAllowed() const { return duplicates_ != 0; }
    uint32 Head() const { return head_; }
    uint32 Tail() const { return tail_; }
    uint32 Iterator() const { return iterator_; }

    // The list fields as one record (what Archive and the context manager's
    // record carry), and the check that such a record describes a sound list
    // over nodes[0..arrayNodes).
    struct Fields {
        uint16 count;
        uint8 duplicates;
        uint8 growable;
        grip nodeGrip;
        uint32 head, tail, iterator;
        uint16 capacity;
        uint32 growStep;
    };
    Fields GetFields() const;
    void SetFields(const Fields& f);
    // Reads the fields as the list's record lays them out after its filler
    // byte: count, duplicates, growable, node grip, head, tail, iterator,
    // capacity, 2 filler bytes, grow step. The reader's flag tells failure.
    static Fields ReadFields(ByteReader& r);
    // Null when sound, else the reason.
    static const char* CheckFields(const Fields& f, const ListNode* nodes, uint32 arrayNodes);

protected:
    uint16 count_;
    uint8 duplicates_;
    uint8 growable_;
    grip nodeGrip_;
    uint32 head_;
    uint32 tail_;
    uint32 iterator_;
    uint16 capacity_;
    uint32 growStep_;
};

class SysList : public List {
public:
    SysList(int capacity, bool growable);
    explicit SysList(ReviveTag t) : List(t) {}
    ~SysList() override;
};

class KeyList : public List {
public:
    KeyList(int capacity, bool growable);
    explicit KeyList(ReviveTag t) : List(t) {}
    ~KeyList() override;
    // Its own 2 bytes: a reserved byte and the needs-sort flag.
    int Archive(uint16 mode, FILE* file) override;

    virtual ListNode* FindKey(int32 key);
    virtual ListNode* FindKeyFromEnd(int32 key);
    virtual ListNode* NextKey(ListNode* node, int32 key);
    virtual ListNode* NextKeyOfValue(uint32 value, int32 key);
    virtual ListNode* PrevKey(ListNode* node, int32 key);
    virtual ListNode* PrevKeyOfValue(uint32 value, int32 key);
    virtual int DeleteKey(int32 key);
    virtual int CountKey(int32 key);
    // Mode 0: larger keys first; mode 1: smaller keys first, equal keys by
    // their own index. The chain is rebuilt in array order. Result the count.
    virtual int Sort(int mode);

    bool NeedsSort() const { return needsSort_ != 0; }
    void SetNeedsSort(bool on) { needsSort_ = on ? 1 : 0; }

protected:
    uint8 reservedByte_;
    uint8 needsSort_;
};
