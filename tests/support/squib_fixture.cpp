/*
 * Builds text tables as bytes, stores them with filler sounds in a scratch resource directory, and
 * opens a resource manager once that directory is finished.
 */
#include "squib_fixture.hpp"

#include "BYTES.HPP"
#include "RESOURCE.HPP"

namespace vrhtest {

// Entries 1 "Hi" and 5 "Yes" give the count 2, the pairs (0, 1) and (3, 5), then both texts with
// their zero bytes. Offsets count from the first text.
std::vector<uint8> TextTableBytes(const std::map<uint32, std::string>& entries) {
    ByteWriter w;
    w.u32(uint32(entries.size()));
    uint32 offset = 0;
    for (const auto& [id, text] : entries) {
        w.u32(offset);
        w.u32(id);
        offset += uint32(text.size() + 1);
    }
    for (const auto& [id, text] : entries) w.bytes(text.c_str(), text.size() + 1);
    return w.data();
}

GameTexts::GameTexts(const std::map<int32, std::map<uint32, std::string>>& tables,
                     const std::vector<int32>& sounds)
    : dir_(std::make_unique<ResDir>()) {
    std::vector<StoredRes> entries;
    for (const auto& [number, table] : tables)
        entries.push_back(Plain(RES_TEXT, uint32(number), TextTableBytes(table)));
    for (int32 n : sounds) entries.push_back(Plain(RES_SOUND, uint32(n), Pattern(64)));
    dir_->Stuff("GAME", entries);
    dir_->Finish();
    mgr_ = std::make_unique<ResMgrHolder>();
}

}  // namespace vrhtest
