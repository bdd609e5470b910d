// A scratch data directory with text tables and sounds, and a resource
// manager over it, for tests of the game's routines that look up squibs.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "res_fixture.hpp"

namespace vrhtest {

// The bytes of a text table holding entries (id -> text).
std::vector<uint8> TextTableBytes(const std::map<uint32, std::string>& entries);

class GameTexts {
public:
    // tables: table number -> entries; sounds: numbers of sound resources.
    GameTexts(const std::map<int32, std::map<uint32, std::string>>& tables,
              const std::vector<int32>& sounds = {});
    ResDir& dir() { return *dir_; }

private:
    std::unique_ptr<ResDir> dir_;
    std::unique_ptr<ResMgrHolder> mgr_;
};

}  // namespace vrhtest
