// Basic types shared by the engine, the game and the platform layer.
#pragma once

#include <cstddef>
#include <cstdint>

using uint8 = std::uint8_t;
using uint16 = std::uint16_t;
using uint32 = std::uint32_t;
using int8 = std::int8_t;
using int16 = std::int16_t;
using int32 = std::int32_t;
using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;

// A grip is a handle into the memory manager's table: 0 is none, 1 to 34 are
// system grips, 35 to 2999 regular grips.
using grip = int32;
constexpr grip NULL_GRIP = 0;

// The one fatal-error routine; reports "message at line, file" and exits 1.
[[noreturn]] void ReportFatalError(const char* message, const char* file, int line);
// printf-style form of the same, for messages that carry values.
[[noreturn]] void ReportFatalErrorF(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// __FILE__ is mapped to the tree-relative name ("src/KORVE/MEMMGR.CPP") by the build.
#define APanic(msg) ReportFatalError((msg), __FILE__, __LINE__)
#define APanicF(...) ReportFatalErrorF(__FILE__, __LINE__, __VA_ARGS__)
