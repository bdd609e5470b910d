// The scenario text as the battle's set-up reads it, and the helpers of its
// section readers (World::ReadPaletteSections, ReadScenarioSections,
// SetupRandUnits, SetupUnits and SetupItems in WORLDSCN.CPP).
//
// THE TEXT
//   ScenarioLines is a copy of the scenario text of the map resource: at
//   most 130 lines, each cut at 79 characters and ended. The readers split
//   and upper-case copies of these lines, never the map's own bytes.
//
// TOKENS
//   ScenarioTokens splits one line at blanks, carriage returns, line feeds
//   and tabs (the scenario tokenizer); every '_' of a token is a blank. A
//   number is a decimal integer with an optional sign, trailing text ignored
//   (a token without digits reads as 0).
#pragma once

#include <string>
#include <vector>

#include "TYPES.HPP"
#include "UNITGRP.HPP"

class ScenarioTextView;

class ScenarioLines {
public:
    ScenarioLines() = default;
    explicit ScenarioLines(const ScenarioTextView& text);
    // From the 10408 bytes at the start of a map resource (fewer bytes give
    // the lines they hold; a count outside 0..130 is brought into it).
    static ScenarioLines FromBytes(const uint8* data, size_t size);

    int32 Count() const { return count_; }
    // Line i as stored (ended at byte 79 at the latest); "" outside.
    const char* Line(int32 i) const { return i >= 0 && i < count_ ? lines_[i] : ""; }

private:
    int32 count_ = 0;
    char lines_[SCENARIO_LINES_MAX][SCENARIO_LINE_BYTES] = {};
};

class ScenarioTokens {
public:
    // The tokens of a copy of the line; upper-cased (a..z) when asked.
    explicit ScenarioTokens(const char* line, bool upper = false);
    size_t Count() const { return tokens_.size(); }
    bool Has(size_t i) const { return i < tokens_.size(); }
    // Token i, "" when the line has fewer.
    const std::string& operator[](size_t i) const;
    // Token i as a number; 0 when absent.
    int32 Number(size_t i) const;

private:
    std::vector<std::string> tokens_;
};

// A decimal integer with an optional sign from the text, trailing text
// ignored; 0 without digits; kept within the int32 range.
int32 ScenarioNumber(const char* text);

// The side of a "#WIN" token by its fifth character ('0' side 1, '1' side 2,
// '2' side 4, '3' side 0); -1 for any other character and for a shorter
// token.
int32 WinTokenSide(const std::string& token);
// The side of a unit line's token by its first character ('1' side 2, '2'
// side 4, '3' side 0, anything else side 1).
int32 UnitTokenSide(const std::string& token);

// The function code of the structure that units of the type start beside
// (the computer opponent asks it too); alt picks the second choice of types
// 20 and 22.
int32 HomeSpaceFunc(int32 unitType, bool alt);
