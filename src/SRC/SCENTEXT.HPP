// The scenario text at the start of a scenario map resource (type 19): lines
// of 80 bytes from byte 4, room for 130, and the number of lines as an int32
// at byte 10404. The terrain map and the unit library both read it.
#pragma once

#include <cstddef>

#include "TYPES.HPP"

constexpr size_t SCENARIO_TEXT_OFFSET = 4;
constexpr size_t SCENARIO_LINE_BYTES = 80;
constexpr int32 SCENARIO_LINES = 130;
constexpr int32 SCENARIO_LINES_MAX = SCENARIO_LINES;
constexpr size_t SCENARIO_LINE_COUNT_OFFSET = 10404;
