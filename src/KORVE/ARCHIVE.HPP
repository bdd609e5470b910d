// Archive modes: the steps of a save and of a restore, passed to every
// archive callback of the save service and to every object's Archive slot.
#pragma once

#include "TYPES.HPP"

inline constexpr uint16 SAVE_BEGIN = 1;
inline constexpr uint16 SAVE_WRITE = 2;
inline constexpr uint16 SAVE_END = 3;
inline constexpr uint16 RESTORE_BEGIN = 4;
inline constexpr uint16 RESTORE_READ = 5;
inline constexpr uint16 RESTORE_END = 6;
