// The tutorial's steps by the player's hands; see tutorial_steps.hpp.
#include "tutorial_steps.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "ITEMS.HPP"
#include "MAPSBASE.HPP"
#include "TEXT.HPP"
#include "UNIT.HPP"
#include "VRH.HPP"
#include "ui_fixture.hpp"

namespace vrhtest {

namespace {

std::string Squib(int32 table, int32 entry) {
    SquibRes s;
    // A missing entry becomes an empty string, the mark that ends the walk in PagesOf.
    const char* t = s.GetSquib(table, uint32(entry), true);
    return t ? t : "";
}

}  // namespace

std::vector<int32> PagesOf(int32 lesson) {
    std::vector<int32> pages;
    // Entries go up in fives from 100 * lesson + 5, so lesson 2 gives 205, 210, 215. The first
    // missing or empty entry ends the list, and pages after a gap are not found.
    for (int32 e = 100 * lesson + 5; !Squib(TUTORIAL_TEXTS, e).empty(); e += 5) pages.push_back(e);
    return pages;
}

Tutorial* Lesson() { return FrontPopup<Tutorial>(); }

void ClickDone(BattleFixture& b) {
    Tutorial* t = Lesson();
    ASSERT_NE(t, nullptr);
    ClickButton(b, t->DoneButton());
}

void ReadLesson(BattleFixture& b, int32 lesson) {
    Tutorial* t = Lesson();
    ASSERT_NE(t, nullptr) << "lesson " << lesson;
    ASSERT_FALSE(t->Waiting());
    ASSERT_EQ(t->Lesson(), lesson);
    PersonShot(("tutorial_lesson_" + std::to_string(lesson)).c_str());
    const std::vector<int32> pages = PagesOf(lesson);
    for (size_t i = 0; i < pages.size(); ++i) {
        // Turning a page moves the entry on within the same popup, so another pointer here means
        // that the lesson closed early or was replaced.
        ASSERT_EQ(Lesson(), t);
        ASSERT_EQ(t->Entry(), pages[i]);
        if (i + 1 < pages.size()) PressKey(b, SDL_SCANCODE_C); else ClickDone(b);
    }
}

bool LessonOpens(BattleFixture& b) {
    return StepUntil(b, TUTORIAL_DELAY + 20, [] { return Lesson() && !Lesson()->Waiting(); });
}

bool Walk(BattleFixture& b, Unit* u, int32 x, int32 y, int ticks) {
    // Each try gives the whole order again with its own limit, so the default of 1500 allows up to
    // 6000 before false.
    for (int tries = 0; tries < 4; ++tries) {
        SelectUnit(b, u);
        PressKey(b, SDL_SCANCODE_M);
        ClickMapCell(b, x, y);
        if (StepUntil(b, ticks, [&] { return u->TileX() == x && u->TileY() == y; })) return true;
    }
    return false;
}

Unit* IdleAcolyte(BattleFixture& b, int32 x, int32 y, const std::vector<Unit*>& busy) {
    Unit* best = nullptr;
    // Only the busy list rules an acolyte out; its current action is not read, so the caller names
    // those already at work. On equal distances the earlier unit stays.
    for (Unit* u : SideUnits(b, 2))
        if (u->type == 1 && std::find(busy.begin(), busy.end(), u) == busy.end() &&
            (!best || u->DistanceTo(x, y) < best->DistanceTo(x, y)))
            best = u;
    return best;
}

void Summon(BattleFixture& b) {
    MapSpace* portal = b.map().FindSpaceByFunc(SF_PORTAL, 2);
    ASSERT_TRUE(portal);
    int32 px = -1, py = -1;
    for (uint32 k = 0; k < portal->CellCount() && px < 0; ++k)
        if (!b.world().Units().GetUnitAt(portal->Cell(k).x, portal->Cell(k).y))
            px = portal->Cell(k).x, py = portal->Cell(k).y;
    ASSERT_GE(px, 0) << "the portal is full";
    ClickMapCell(b, px, py);
    ASSERT_EQ(b.view().SelectionKind(), SEL_STRUCTURE);
    ClickPanelButton(b, 6);
    b.Step(3);
}

bool FindItem(BattleFixture& b, int32 type, int32* x, int32* y) {
    // x and y give the centre and take the result. Writing them does not disturb the loop bounds,
    // as the return follows at once; without a match they keep the centre.
    for (int32 cy = *y - 2; cy <= *y + 2; ++cy)
        for (int32 cx = *x - 2; cx <= *x + 2; ++cx)
            if (const VRHItem* i = OnMap(cx, cy) ? b.world().Items().GetItem(cx, cy) : nullptr;
                i && i->ItemType() == type) {
                *x = cx;
                *y = cy;
                return true;
            }
    return false;
}

std::vector<std::pair<int32, int32>> Beside(BattleFixture& b, const MapSpace* s, int32 fromX, int32 fromY) {
    std::vector<std::pair<int32, int32>> out;
    for (uint32 i = 0; i < s->CellCount(); ++i)
        for (int32 dy = -1; dy <= 1; ++dy)
            for (int32 dx = -1; dx <= 1; ++dx) {
                // The blocks round neighbouring cells overlap, so the search of out keeps each
                // cell once; GetSpace rules out the structure's own cells.
                const int32 x = s->Cell(i).x + dx, y = s->Cell(i).y + dy;
                if (OnMap(x, y) && !b.map().GetSpace(x, y) && b.map().GetTerrainType(x, y) == 4 &&
                    !b.world().Units().GetUnitAt(x, y) &&
                    std::find(out.begin(), out.end(), std::make_pair(x, y)) == out.end())
                    out.push_back({x, y});
            }
    // Distance is the larger offset: from (10, 10), (13, 12) counts 3 and comes before (10, 14)
    // with 4. Ties keep the order found.
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& c) {
        return std::max(std::abs(a.first - fromX), std::abs(a.second - fromY)) <
               std::max(std::abs(c.first - fromX), std::abs(c.second - fromY));
    });
    return out;
}

int32 ShopRowOfType(SpendExperience* shop, int32 type) {
    int32 row = -1;
    // No early exit: if two rows offer the type, the later one is returned.
    for (int32 i = 0; i < shop->RowCount(); ++i)
        if (shop->RowType(i) == type) row = i;
    return row;
}

}  // namespace vrhtest
