// Lists: List, SysList and KeyList.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "LIST.HPP"

namespace {

// Reads the values in link order through the list's own FirstNode/NextNode position, so a call in
// the middle of another walk over the same list would disturb that walk.
std::vector<uint32> Chain(List& l) {
    std::vector<uint32> v;
    for (ListNode* n = l.FirstNode(); n; n = l.NextNode()) v.push_back(n->value);
    return v;
}

// Follows the previous links from the tail, passing the current node to NodeBefore. Compared with
// the reverse of Chain's result, it shows a link that was mended in one direction only.
std::vector<uint32> Backwards(List& l) {
    std::vector<uint32> v;
    for (ListNode* n = l.LastNode(); n; n = l.NodeBefore(n)) v.push_back(n->value);
    return v;
}

// Reads the slots 1 to Count() by index, ignoring the links. It relies on the nodes in use filling
// the front of the array without gaps; slots are numbered from 1, and index 0 gives no node.
std::vector<uint32> ArrayOrder(List& l) {
    std::vector<uint32> v;
    for (int i = 1; i <= l.Count(); ++i) v.push_back(l.NodeAt(uint32(i))->value);
    return v;
}

// One change to a list: add at the front, the end, after a target; remove a
// value; move a value; resize.
struct Op {
    enum Kind { Front, End, After, Remove, MoveEnd, MoveFront, MoveAfter, Resize } kind;
    // The value to add, remove or move; for Resize it is the new capacity instead.
    uint32 value;
    // Read for After and MoveAfter only, as the value behind which the node goes; the other kinds
    // leave it at 0.
    uint32 target = 0;
};

// One table row: how to build the list, the changes to make, and the state expected afterwards.
// Rows are filled by position, so a new field must go in the same place in each row.
struct ListCase {
    const char* name;
    int capacity;
    bool growable;
    bool duplicates;
    std::vector<Op> ops;
    // Expected values in link order, which also gives the expected First(), Last(), Count() and
    // GetValue() results.
    std::vector<uint32> chain;
    // Expected values in slot order. Adding 1 and 2 at the end and then 3 at the front links 3, 1,
    // 2, but the slots hold 1, 2, 3, because a new node takes the next free slot wherever it is
    // linked.
    std::vector<uint32> array;
    int capacityAfter;
};

class ListCases : public testing::TestWithParam<ListCase> {};

TEST_P(ListCases, ChainArrayAndCapacity) {
    const ListCase& c = GetParam();
    List* l = new List(c.capacity, c.growable);
    l->SetDuplicates(c.duplicates);
    // Taken before any change, so that the comparison at the end covers growth and resizing during
    // the operations.
    grip nodes = l->NodeGrip();
    for (const Op& op : c.ops) {
        switch (op.kind) {
        case Op::Front: l->Add(op.value, 0, L_FRONT); break;
        case Op::End: l->Add(op.value, 0, L_END); break;
        case Op::After: l->Add(op.value, 0, L_AFTER, op.target); break;
        case Op::Remove: l->Remove(op.value); break;
        case Op::MoveEnd: l->Move(op.value, L_END); break;
        case Op::MoveFront: l->Move(op.value, L_FRONT); break;
        case Op::MoveAfter: l->Move(op.value, L_AFTER, op.target); break;
        case Op::Resize: l->Resize(int(op.value)); break;
        }
        // Checked after each step rather than once at the end, so a miscounted chain stops the run
        // at the operation that caused it, before a later one can hide it.
        l->Verify("");
    }
    EXPECT_EQ(Chain(*l), c.chain);
    std::vector<uint32> back(c.chain.rbegin(), c.chain.rend());
    EXPECT_EQ(Backwards(*l), back) << "the previous links mirror the next links";
    EXPECT_EQ(ArrayOrder(*l), c.array) << "the array stays dense";
    EXPECT_EQ(l->Count(), int(c.chain.size()));
    EXPECT_EQ(l->Capacity(), c.capacityAfter);
    EXPECT_EQ(l->NodeGrip(), nodes) << "growing keeps the node grip";
    // An empty list answers 0 for First() and Last(), so the table uses nonzero values to keep a
    // real entry distinct from "none".
    EXPECT_EQ(l->First(), c.chain.empty() ? 0u : c.chain.front());
    EXPECT_EQ(l->Last(), c.chain.empty() ? 0u : c.chain.back());
    // GetValue counts positions from 1 along the chain, not along the array.
    for (size_t i = 0; i < c.chain.size(); ++i) EXPECT_EQ(l->GetValue(int(i + 1)), c.chain[i]);
    // The list must be emptied before the delete: destroying one that still holds nodes ends the
    // process, as the DestroyNotEmpty case shows.
    l->Clear();
    EXPECT_EQ(l->Count(), 0);
    EXPECT_EQ(l->First(), 0u);
    delete l;
}

// Both ends are included: Iota(1, 21) gives 21 values, and a start above the end gives none.
std::vector<uint32> Iota(uint32 from, uint32 to) {
    std::vector<uint32> v;
    for (uint32 i = from; i <= to; ++i) v.push_back(i);
    return v;
}

std::vector<Op> AddEnds(uint32 from, uint32 to) {
    std::vector<Op> v;
    for (uint32 i = from; i <= to; ++i) v.push_back({Op::End, i});
    return v;
}

// Removal fills the freed slot with the last one: with 1, 2, 3, 4 in the array, removing 2 leaves
// the slots 1, 4, 3 while the chain stays 1, 3, 4. Moves change links only, so the array order
// stays. Growth goes by the starting capacity: from 10, the 11th add makes 20 and the 21st makes
// 30.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListCases,
    testing::Values(
        ListCase{"End", 4, false, true, {{Op::End, 1}, {Op::End, 2}, {Op::End, 3}}, {1, 2, 3}, {1, 2, 3}, 4},
        ListCase{"Front", 4, false, true, {{Op::End, 1}, {Op::End, 2}, {Op::Front, 3}}, {3, 1, 2}, {1, 2, 3}, 4},
        ListCase{"FrontIntoEmpty", 4, false, true, {{Op::Front, 7}, {Op::Front, 8}}, {8, 7}, {7, 8}, 4},
        ListCase{"AfterMiddle", 4, false, true, {{Op::End, 1}, {Op::End, 2}, {Op::After, 5, 1}}, {1, 5, 2}, {1, 2, 5}, 4},
        ListCase{"AfterTailMovesTail", 4, false, true,
                 {{Op::End, 1}, {Op::After, 2, 1}, {Op::After, 3, 2}, {Op::End, 4}}, {1, 2, 3, 4}, {1, 2, 3, 4}, 4},
        ListCase{"DeleteMiddleOfArray", 4, false, true,
                 {{Op::End, 1}, {Op::End, 2}, {Op::End, 3}, {Op::End, 4}, {Op::Remove, 2}}, {1, 3, 4}, {1, 4, 3}, 4},
        ListCase{"DeleteHeadAndTail", 4, false, true,
                 {{Op::End, 1}, {Op::End, 2}, {Op::End, 3}, {Op::Remove, 1}, {Op::Remove, 3}}, {2}, {2}, 4},
        ListCase{"RemoveMissingChangesNothing", 4, false, true, {{Op::End, 1}, {Op::Remove, 9}}, {1}, {1}, 4},
        ListCase{"DuplicatesRefused", 4, false, false, {{Op::End, 1}, {Op::End, 1}, {Op::Front, 1}}, {1}, {1}, 4},
        ListCase{"DuplicatesAllowed", 4, false, true, {{Op::End, 1}, {Op::End, 1}}, {1, 1}, {1, 1}, 4},
        ListCase{"GrowsTenThenTwenty", 10, true, true, AddEnds(1, 21), Iota(1, 21), Iota(1, 21), 30},
        ListCase{"MoveToEndAndFront", 4, false, true,
                 {{Op::End, 1}, {Op::End, 2}, {Op::End, 3}, {Op::MoveEnd, 1}, {Op::MoveFront, 3}}, {3, 2, 1}, {1, 2, 3}, 4},
        ListCase{"MoveAfter", 4, false, true,
                 {{Op::End, 1}, {Op::End, 2}, {Op::End, 3}, {Op::MoveAfter, 3, 1}}, {1, 3, 2}, {1, 2, 3}, 4},
        ListCase{"ResizeUpKeepsNodes", 2, false, true,
                 {{Op::End, 1}, {Op::End, 2}, {Op::Resize, 6}, {Op::Front, 3}, {Op::End, 4}}, {3, 1, 2, 4}, {1, 2, 3, 4}, 6},
        ListCase{"ResizeDownToCount", 6, false, true, {{Op::End, 1}, {Op::End, 2}, {Op::Resize, 2}}, {1, 2}, {1, 2}, 2}),
    [](const testing::TestParamInfo<ListCase>& i) { return std::string(i.param.name); });

// The hard case is removing 4: its successor 5 sits in the last slot and is moved into the hole,
// so the walk must find 5 at its new place. The same would go wrong for any iterator that kept a
// stale slot number.
TEST(List, RemovingTheValueJustReturnedLetsTheWalkGoOn) {
    List l(8, false);
    for (uint32 v = 1; v <= 6; ++v) l.Add(v);
    std::vector<uint32> seen;
    for (uint32 v = l.First(); v; v = l.Next()) {
        seen.push_back(v);
        if (v % 2 == 0) l.Remove(v);  // the last entry moves into the hole
    }
    EXPECT_EQ(seen, (std::vector<uint32>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Chain(l), (std::vector<uint32>{1, 3, 5}));
    // Removing the value before the iterator, too.
    l.First();
    EXPECT_EQ(l.Next(), 3u);
    // By now the slots hold 1, 5, 3. Removing 1 moves 3, the entry the iterator stands on, into
    // slot 1, and Next() must still go on to 5.
    l.Remove(1);
    EXPECT_EQ(l.Next(), 5u);
    EXPECT_EQ(l.Next(), 0u);
    l.Clear();
}

TEST(List, NeighboursAndLookups) {
    List l(8, false);
    // The third argument of Add is the key, here 1, 2 and 3 for the values 10, 20 and 30.
    for (uint32 v : {10u, 20u, 30u}) l.Add(v, int32(v / 10));
    EXPECT_EQ(l.NodeValue(l.NodeAfterValue(10)), 20u);
    EXPECT_EQ(l.NodeValue(l.NodeBeforeValue(30)), 20u);
    EXPECT_EQ(l.NodeAfterValue(30), nullptr);
    EXPECT_EQ(l.NodeBeforeValue(10), nullptr);
    EXPECT_EQ(l.FindNode(99), nullptr);
    // Index 0 quietly gives no node, unlike an index past the end, which stops the process in the
    // fatal cases below. NodeValue turns a null node into 0, so lookups can be nested without a
    // check.
    EXPECT_EQ(l.GetNode(0), nullptr);
    EXPECT_EQ(l.NodeValue(nullptr), 0u);
    EXPECT_EQ(l.NodeAt(0), nullptr);
    l.Move(20, L_FRONT);
    EXPECT_EQ(l.FindNode(20)->key, 2) << "a moved value keeps its key";
    l.Clear();
}

TEST(List, SysListTakesItsArrayFromASystemGrip) {
    SysList s(5, true);
    EXPECT_GE(s.NodeGrip(), 1);
    EXPECT_LE(s.NodeGrip(), LAST_SYSTEM_GRIP);
    EXPECT_EQ(s.Capacity(), 5);
    // The sixth add exceeds the capacity of 5 and grows the array by another 5; the grip must
    // still lie in the system range afterwards.
    for (uint32 v = 1; v <= 6; ++v) s.Add(v);
    EXPECT_EQ(s.Capacity(), 10);
    EXPECT_LE(s.NodeGrip(), LAST_SYSTEM_GRIP);
    s.Clear();
    // With capacity 0 there is no node array, which shows as grip 0.
    List empty(0, false);
    EXPECT_EQ(empty.NodeGrip(), 0);
}

// ---------------------------------------------------------------------------
// KeyList

TEST(KeyList, SortByKey) {
    // Mode 0 sorts by falling key and mode 1 by rising key; another mode, such as 7, skips the
    // sort but still relinks the chain in slot order. Keys 5, 9, 1 belong to the values 1, 2, 3,
    // so mode 0 gives 2, 1, 3.
    struct SortCase {
        int mode;
        std::vector<int32> keys;  // added at the end in this order, value = position
        std::vector<uint32> chain;
    };
    for (const SortCase& c : std::vector<SortCase>{
             {0, {5, 9, 1}, {2, 1, 3}},
             {1, {5, 9, 1}, {3, 1, 2}},
             {1, {4, 2, 4, 2}, {2, 4, 1, 3}},  // equal keys by own index
             {0, {-3, 7, -1}, {2, 3, 1}},      // signed keys
             {7, {5, 9, 1}, {1, 2, 3}},        // no sort, the chain follows the array
         }) {
        KeyList k(8, false);
        // Adding at the front links the nodes in reverse, 3, 2, 1 for three keys, while the slots
        // hold 1, 2, 3. The mode 7 row therefore proves that the chain was rebuilt and not just
        // left alone.
        for (size_t i = 0; i < c.keys.size(); ++i) k.Add(uint32(i + 1), c.keys[i], L_FRONT);
        k.SetNeedsSort(true);
        EXPECT_EQ(k.Sort(c.mode), int(c.keys.size()));
        EXPECT_EQ(Chain(k), c.chain) << "mode " << c.mode;
        EXPECT_FALSE(k.NeedsSort());
        // Head and Tail are slot numbers, not values. Even when the chain starts with value 2 or 3
        // the head is slot 1, since sorting reorders the nodes in the array and links them from
        // first slot to last.
        EXPECT_EQ(k.Head(), 1u);
        EXPECT_EQ(k.Tail(), uint32(c.keys.size()));
        k.Verify("");
        k.Clear();
    }
    KeyList one(4, false);
    one.Add(1, 1);
    one.SetNeedsSort(true);
    one.Sort(0);
    // The early return leaves the flag set as well, so a caller cannot take a cleared flag for
    // granted after sorting a list this short.
    EXPECT_TRUE(one.NeedsSort()) << "fewer than 2 nodes: nothing happens";
    one.Clear();
}

TEST(KeyList, KeyLookupsWalkTheChain) {
    KeyList k(10, false);
    // chain: a(1) b(2) c(1) d(3) e(1)
    const uint32 a = 101, b = 102, c = 103, d = 104, e = 105;
    k.Add(a, 1);
    k.Add(b, 2);
    k.Add(c, 1);
    k.Add(d, 3);
    k.Add(e, 1);
    EXPECT_EQ(k.NodeValue(k.FindKey(1)), a);
    EXPECT_EQ(k.NodeValue(k.FindKeyFromEnd(1)), e);
    // The search starts behind the given node: from a, which has key 1 itself, the answer is c.
    // PrevKey mirrors this towards the head.
    EXPECT_EQ(k.NodeValue(k.NextKey(k.FindNode(a), 1)), c);
    EXPECT_EQ(k.NodeValue(k.NextKeyOfValue(c, 1)), e);
    EXPECT_EQ(k.NextKeyOfValue(e, 1), nullptr);
    EXPECT_EQ(k.NodeValue(k.PrevKey(k.FindNode(e), 1)), c);
    EXPECT_EQ(k.NodeValue(k.PrevKeyOfValue(c, 1)), a);
    EXPECT_EQ(k.FindKey(9), nullptr);
    EXPECT_EQ(k.CountKey(1), 3);
    EXPECT_EQ(k.DeleteKey(1), 2);
    EXPECT_EQ(Chain(k), (std::vector<uint32>{b, d}));
    EXPECT_EQ(k.CountKey(1), 0);
    k.Clear();
}

// One value held under two keys: deleting one key leaves the value's node
// under the other key in place.
TEST(KeyList, DeleteKeyRemovesTheNodesOfThatKeyOnly) {
    KeyList k(10, false);
    // Needed for the second Add of v; with duplicates off it would be refused and leave the list
    // unchanged.
    k.SetDuplicates(true);
    const uint32 v = 500, w = 501;
    k.Add(v, 7);  // the first node holding v has key 7
    k.Add(w, 3);
    // Deletion has to go by node here. Looking v up by value would reach the node with key 7 first
    // and remove the wrong one.
    k.Add(v, 3);
    EXPECT_EQ(k.DeleteKey(3), 1);
    EXPECT_EQ(Chain(k), (std::vector<uint32>{v}));
    EXPECT_EQ(k.CountKey(7), 1);
    EXPECT_EQ(k.CountKey(3), 0);
    EXPECT_EQ(k.NodeValue(k.FindKey(7)), v);
    k.Clear();
}

// ---------------------------------------------------------------------------
// Archive records

TEST(List, ArchiveRecordsAreFixedAndRefuseUnsoundLists) {
    List a(4, false);
    a.Add(7);
    // Linking the second node in front makes the head slot 2 and the tail slot 1, so swapped head
    // and tail fields would show in the record.
    a.Add(8, 0, L_FRONT);
    FILE* f = std::tmpfile();
    ASSERT_EQ(a.Archive(SAVE_WRITE, f), 1);
    // The record holds the list's fields only. The nodes stay in their array, which the record
    // names by its grip.
    EXPECT_EQ(std::ftell(f), 29);
    // Moving the file position is also what allows a read to follow a write on the same stream.
    std::rewind(f);
    uint8 b[29];
    ASSERT_EQ(std::fread(b, 1, 29, f), 29u);
    // Numbers are stored low byte first. Two bytes are enough for the small values compared here,
    // including the grip.
    EXPECT_EQ(b[1] | b[2] << 8, 2);                 // count
    EXPECT_EQ(b[3], 1);                             // duplicates allowed
    EXPECT_EQ(uint32(b[5] | b[6] << 8), uint32(a.NodeGrip()));
    EXPECT_EQ(b[9], 2);                             // head: the node added second
    EXPECT_EQ(b[13], 1);                            // tail
    EXPECT_EQ(b[21] | b[22] << 8, 4);               // capacity
    EXPECT_EQ(b[25], 4);                            // grow step

    // Another list reads it back: it then walks a's array.
    List other(0, false);
    std::rewind(f);
    EXPECT_EQ(other.Archive(RESTORE_READ, f), 1);
    EXPECT_EQ(Chain(other), (std::vector<uint32>{8, 7}));
    // Zeroed fields also make the list count as empty; otherwise its destructor would find two
    // nodes and end the process.
    List::Fields none{};
    other.SetFields(none);  // give a's array back to a alone

    // A record whose count exceeds its capacity, or whose chain is cut, is
    // refused and changes nothing.
    for (auto damage : std::vector<std::function<void(uint8*)>>{
             [](uint8* r) { r[1] = 9; },    // count 9 of 4
             [](uint8* r) { r[9] = 3; },    // head at an unused node
             [](uint8* r) { r[21] = 200; },  // capacity beyond the array
             [](uint8* r) { r[5] = 0; r[6] = 0; },  // no node array
         }) {
        uint8 bad[29];
        // Each round damages a fresh copy, so a refusal comes from that one change. The list a
        // must keep its nodes until the loop is done, because the records still refer to its
        // array.
        std::memcpy(bad, b, 29);
        damage(bad);
        std::rewind(f);
        std::fwrite(bad, 1, 29, f);
        std::rewind(f);
        // Starting with capacity 0 gives count 0 and grip 0, so any field taken over from a
        // refused record would be noticed.
        List l(0, false);
        EXPECT_EQ(l.Archive(RESTORE_READ, f), 0);
        EXPECT_EQ(l.Count(), 0);
        EXPECT_EQ(l.NodeGrip(), 0);
    }
    std::fclose(f);

    KeyList k(2, false);
    k.SetNeedsSort(true);
    FILE* g = std::tmpfile();
    EXPECT_EQ(k.Archive(SAVE_WRITE, g), 1);
    // KeyList writes a two-byte record of its own, without the 29 bytes of List; the sort flag is
    // in it, as the read into k2 shows.
    EXPECT_EQ(std::ftell(g), 2);
    EXPECT_EQ(k.Archive(SAVE_BEGIN, g), 0);
    std::rewind(g);
    KeyList k2(2, false);
    EXPECT_EQ(k2.Archive(RESTORE_READ, g), 1);
    EXPECT_TRUE(k2.NeedsSort());
    std::fclose(g);
    a.Clear();
}

// ---------------------------------------------------------------------------
// Fatal misuse

struct FatalCase {
    const char* name;
    std::function<void()> run;
    // A regular expression, not plain text, so literal brackets need escaping.
    const char* message;
};

class ListFatal : public testing::TestWithParam<FatalCase> {};

// The call runs in a child process and must end it with exit code 1 and matching text on standard
// error. If run() simply returns, the test fails.
TEST_P(ListFatal, StopsWithTheMessage) {
    EXPECT_EXIT(GetParam().run(), testing::ExitedWithCode(1), GetParam().message);
}

// Allocated on the heap so that no destructor runs at the end of a case, where its check for
// leftover nodes could end the process with a different message. The name lets the cases check
// which list a message reports.
List* Named(int capacity, bool growable) {
    List* l = new List(capacity, growable);
    l->SetName("Roster");
    return l;
}

// A list of capacity 0 fails at its first add in two ways: fixed, it is already full; growable, it
// tries to grow an array it does not have and stops on the null grip. In "2:1-1" the first number
// is the index asked for, followed by the valid range for one node.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListFatal,
    testing::Values(
        FatalCase{"Full", [] { List* l = Named(2, false); l->Add(1); l->Add(2); l->Add(3); },
                  "<List> - List is full: Roster\n"},
        FatalCase{"ZeroCapacityNotGrowable", [] { Named(0, false)->Add(1); }, "List is full: Roster"},
        FatalCase{"ZeroCapacityGrowsGripZero", [] { Named(0, true)->Add(1); }, "null grip"},
        FatalCase{"AfterWithoutTarget", [] { List* l = Named(4, false); l->Add(1); l->Add(2, 0, L_AFTER, 0); },
                  "<List::Add> No target specified for L_AFTER"},
        FatalCase{"AfterMissingTarget", [] { List* l = Named(4, false); l->Add(1); l->Add(2, 0, L_AFTER, 9); },
                  "<List::Add> Specified target not found"},
        FatalCase{"DeleteNull", [] { Named(4, false)->Delete(nullptr); }, "<List::Delete> Specified node is NULL"},
        FatalCase{"MoveAfterWithoutTarget", [] { List* l = Named(4, false); l->Add(1); l->Move(1, L_AFTER, 0); },
                  "<List::Move> No target specified for L_AFTER"},
        FatalCase{"GetNodePastCount", [] { List* l = Named(4, false); l->Add(1); l->GetNode(2); },
                  "<List::GetNode> Index out of range \\(2:1-1\\)"},
        FatalCase{"GetNodeChainCut",
                  [] {
                      List* l = Named(4, false);
                      l->Add(1);
                      l->Add(2);
                      List::Fields f = l->GetFields();
                      // The count still says 2, so index 2 passes the range check and the failure
                      // comes from running out of links.
                      l->NodeAt(1)->next = 0;  // the chain ends after one node
                      l->SetFields(f);
                      l->GetNode(2);
                  },
                  "<List::GetNode, Roster> Index missing: 3"},
        FatalCase{"VerifyCountsTheChain",
                  [] {
                      List* l = Named(4, false);
                      l->Add(1);
                      l->Add(2);
                      l->NodeAt(1)->next = 0;
                      // Text still buffered must go to the old standard output before the switch,
                      // or it would land in the output being matched.
                      std::fflush(stdout);
                      // The matcher sees standard error only, so standard output is pointed there.
                      // The change stays inside the child process.
                      dup2(2, 1);  // the text goes to the standard output first
                      l->Verify("list is broke");
                  },
                  "list is broke.*<List::Verify> Verify failed.  Found 1 nodes of 2\n"},
        FatalCase{"ResizeBelowCount", [] { List* l = Named(4, false); l->Add(1); l->Add(2); l->Resize(1); },
                  "<List::Resize> List cannot be shrunk"},
        FatalCase{"DestroyNotEmpty", [] { List* l = Named(4, false); l->Add(1); delete l; },
                  "<~List> - List not empty: Roster\n"},
        FatalCase{"NodeBeyondArray", [] { Named(4, false)->NodeAt(5); }, "<List::NodeAt, Roster> Index 5 beyond"}),
    [](const testing::TestParamInfo<FatalCase>& i) { return std::string(i.param.name); });

}  // namespace
