// Lists (add, find, walk, sort) and message dispatch through contexts.
#include <benchmark/benchmark.h>

#include <vector>

#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "LIST.HPP"

namespace {

// Times the list operations at several sizes, then delivery of events and notices. The list
// benchmarks store the values 1 to n, because a walk takes 0 from First or Next as its end. The
// delivery benchmarks build a Managers pair, post to the queue and let EventMgr::Process hand each
// message to Taker objects, whose return value decides whether a click goes further. Posting is
// timed together with processing.
void BM_ListAddAndClear(benchmark::State& state) {
    int n = int(state.range(0));
    List* l = new List(n, false);
    for (auto _ : state) {
        // Odd values go to the end and even ones to the front, so n = 4 leaves 4, 2, 1, 3.
        for (int i = 1; i <= n; ++i) l->Add(uint32(i), 0, (i & 1) ? L_END : L_FRONT);
        l->Clear();
    }
    state.SetItemsProcessed(state.iterations() * n);
    delete l;
}
BENCHMARK(BM_ListAddAndClear)->Arg(10)->Arg(100)->Arg(1000);

void BM_ListFind(benchmark::State& state) {
    int n = int(state.range(0));
    List* l = new List(n, false);
    for (int i = 1; i <= n; ++i) l->Add(uint32(i));
    uint32 v = 0;
    for (auto _ : state) {
        // Cycles through 1 to n and back to 1, so hits are spread evenly over the whole list
        // rather than favouring one end.
        v = v % uint32(n) + 1;
        benchmark::DoNotOptimize(l->FindNode(v));
    }
    l->Clear();
    delete l;
}
BENCHMARK(BM_ListFind)->Arg(10)->Arg(100)->Arg(1000);

void BM_ListWalk(benchmark::State& state) {
    int n = int(state.range(0));
    List* l = new List(n, false);
    for (int i = 1; i <= n; ++i) l->Add(uint32(i), 0, L_FRONT);
    for (auto _ : state) {
        uint32 sum = 0;
        for (uint32 v = l->First(); v; v = l->Next()) sum += v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
    l->Clear();
    delete l;
}
BENCHMARK(BM_ListWalk)->Arg(10)->Arg(100)->Arg(1000);

void BM_KeyListSort(benchmark::State& state) {
    int n = int(state.range(0));
    KeyList* k = new KeyList(n, false);
    // 101 is prime and does not divide 7919, so up to n = 100 all keys differ and the sort meets
    // no ties; the first three are 41, 82 and 22.
    for (int i = 1; i <= n; ++i) k->Add(uint32(i), int32((i * 7919) % 101), L_FRONT);
    for (auto _ : state) {
        // Setting the keys is inside the timed loop, so the result covers n node lookups as well
        // as the sort.
        for (int i = 1; i <= n; ++i) k->NodeAt(uint32(i))->key = int32((i * 7919 + int(state.iterations())) % 101);
        k->Sort(0);
    }
    k->Clear();
    delete k;
}
BENCHMARK(BM_KeyListSort)->Arg(10)->Arg(100);

// A room with receivers; the one of lowest priority takes every click.
class Taker : public Object {
public:
    explicit Taker(int result) : result_(result) {}
    int HandleMsg(Message&) override { return result_; }

private:
    int result_;
};

// Creates the event manager before the context manager and deletes them in reverse, so the event
// manager is there for the context manager's whole life.
struct Managers {
    Managers() {
        events = new (NewSystem) EventMgr(64, 64);
        contexts = new (NewSystem) ContextMgr();
        contexts->SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
        events->SetClockUpdate(false);
    }
    ~Managers() {
        delete contexts;
        delete events;
    }
    EventMgr* events;
    ContextMgr* contexts;
};

void BM_EventDispatch(benchmark::State& state) {
    Managers m;
    int receivers = int(state.range(0));
    Context* room = new Context();
    room->Activate(true);
    std::vector<Taker*> takers;
    for (int i = 0; i < receivers; ++i) {
        // Only the last receiver returns 1. With 50 receivers the priorities run from 100 down to
        // 51, and the click passes 49 refusals before it is taken.
        takers.push_back(new Taker(i == receivers - 1 ? 1 : 0));
        room->Add(takers.back()->OwnGrip(), CTX_RECEIVER, 100 - i);
    }
    for (auto _ : state) {
        APostEvent(EV_MOUSE_DOWN, 1);
        m.events->Process();
    }
    // The room was given grips, not the objects themselves; this function deletes the takers, and
    // does so before the room.
    for (Taker* t : takers) delete t;
    delete room;
}
BENCHMARK(BM_EventDispatch)->Arg(1)->Arg(10)->Arg(50);

void BM_NoticeDelivery(benchmark::State& state) {
    Managers m;
    Taker* t = new Taker(1);
    for (auto _ : state) {
        // Eight notices to one receiver share a single Process call, hence the factor of 8 in the
        // item count.
        for (int i = 0; i < 8; ++i) APostNotice(5, t->OwnGrip(), i, 0);
        m.events->Process();
    }
    state.SetItemsProcessed(state.iterations() * 8);
    delete t;
}
BENCHMARK(BM_NoticeDelivery);

}  // namespace
