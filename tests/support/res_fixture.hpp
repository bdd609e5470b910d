// Scratch data directories for resource tests: a stuff file written entry by
// entry (so a test can damage any byte), its map and map.idx, loose files,
// and the builder's type table.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RESMGR.HPP"
#include "file_fixture.hpp"

namespace vrhtest {

// One stored resource: the header fields and the bytes behind the fluff.
struct StoredRes {
    uint8 type = 0;
    uint32 number = 0;
    uint16 flags = 0;         // header packing flags
    uint32 dataSize = 0;      // header data size (unpacked)
    uint16 cels = 0;
    std::vector<uint8> fluff;
    std::vector<uint8> stored;  // as it lies in the file
    uint16 mark = RES_GENERATION;
    uint16 headerType = 0xFFFF;  // 0xFFFF: the same as type
    uint16 user[3] = {0, 0, 0};
};

// A plain resource (stored as it is).
StoredRes Plain(uint8 type, uint32 number, std::vector<uint8> data);
// A T12-packed resource.
StoredRes Packed(uint8 type, uint32 number, const std::vector<uint8>& data);
// Bytes of n, with a pattern that packs well.
std::vector<uint8> Pattern(size_t n, uint8 seed = 1);

// The bytes of a header and the entry or loose file built from it.
std::vector<uint8> HeaderBytes(const StoredRes& r);
std::vector<uint8> LooseBytes(const StoredRes& r);

// A data directory made in a scratch directory, which becomes the current
// directory while the object lives.
class ResDir {
public:
    ResDir();
    ~ResDir();
    const std::filesystem::path& path() const { return dir_.path(); }

    // A stuff file NAME.stf with its map NAME.map and an entry in map.idx
    // (written by Finish). Entries are stored in the order given; the map is
    // sorted by key.
    void Stuff(const std::string& name, const std::vector<StoredRes>& entries, bool patch = false);
    // A loose file at the type's first directory (or the name given).
    void Loose(const StoredRes& r, const std::string& name = "");
    void Raw(const std::string& relative, const std::vector<uint8>& bytes);
    // Replaces RES_CFG.HPP with the builder's table changed by edits
    // (row -> the whole line after "#define").
    void TypeRow(int type, const std::string& line);
    // Writes map.idx and RES_CFG.HPP.
    void Finish();

    // Bytes at offset of a file of the directory, overwritten.
    void Poke(const std::string& relative, size_t offset, const std::vector<uint8>& bytes);
    void Truncate(const std::string& relative, size_t length);
    // Offset of entry i of the last stuff file written.
    size_t EntryOffset(const std::string& name, size_t i) const;

private:
    struct Index {
        std::string name;
        uint16 count;
        bool patch;
        std::vector<size_t> offsets;
    };
    ScratchDir dir_;
    std::unique_ptr<CwdGuard> cwd_;
    std::vector<Index> index_;
    std::vector<std::string> rows_;
};

// A resource manager for the current directory, deleted with the object.
class ResMgrHolder {
public:
    ResMgrHolder();
    ~ResMgrHolder();
    ResourceMgr* operator->() const { return mgr_; }
    ResourceMgr& operator*() const { return *mgr_; }

private:
    ResourceMgr* mgr_;
};

// Every loaded resource is what a look-up by its type and number finds: the
// first listed one of that type and number (a failure names it otherwise).
void ExpectFoundAsListed();

// The first channel of one of the builder's sounds (mkdata::SampleSounds),
// as 16-bit samples; empty (and a failure) when there is no such sound.
std::vector<int16> BuilderSoundSamples(uint32 number);

// The whole data area (fluff and data) of a loaded resource.
std::vector<uint8> ResBytes(grip g);

}  // namespace vrhtest
