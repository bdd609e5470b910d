// The player's hands in the tutorial's battle: a lesson's pages read, a
// unit walked, an acolyte summoned, the cells round a structure; shared by
// the tutorial's course and the road that reaches its last lesson from the
// main menu.
#pragma once

#include <utility>
#include <vector>

#include "SPENDEXP.HPP"
#include "TUTORIAL.HPP"
#include "battle_fixture.hpp"

namespace vrhtest {

// The entries of a lesson's pages, as the text table holds them.
std::vector<int32> PagesOf(int32 lesson);
// The lesson in front, or null.
Tutorial* Lesson();
// The Done of the lesson in front clicked.
void ClickDone(BattleFixture& b);
// Turns every page of the lesson in front with C (the last with a click on
// Done), checking that it is the lesson and page expected; the lesson is
// then closed. Its first page is a person's picture (tutorial_lesson_<n>)
// when asked.
void ReadLesson(BattleFixture& b, int32 lesson);
// Steps until a lesson stands open (the event's lesson opens 40 ticks after
// it); false when none does.
bool LessonOpens(BattleFixture& b);
// A unit sent to a cell with the move button; told again when another
// stands in its way. Whether it got there.
bool Walk(BattleFixture& b, Unit* u, int32 x, int32 y, int ticks = 1500);
// An acolyte of the side standing still (not walking, not building), the
// one nearest the cell.
Unit* IdleAcolyte(BattleFixture& b, int32 x, int32 y, const std::vector<Unit*>& busy = {});
// An acolyte summoned with a click on a free cell of the player's portal and
// the summon button.
void Summon(BattleFixture& b);
// Where an item of the type lies within two cells of (x, y), the one the
// tutorial's event placed there.
bool FindItem(BattleFixture& b, int32 type, int32* x, int32* y);
// Free cells round a structure that a walker may stand on, nearest the
// cell first.
std::vector<std::pair<int32, int32>> Beside(BattleFixture& b, const MapSpace* s, int32 fromX, int32 fromY);

// The row of the experience shop that offers the given type, or -1.
int32 ShopRowOfType(SpendExperience* shop, int32 type);

}  // namespace vrhtest
