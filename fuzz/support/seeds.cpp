#include "seeds.hpp"

#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <utility>

#include "APIRES.HPP"
#include "COMMMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "RESMGR.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "WORLD.HPP"
#include "fuzz_support.hpp"
#include "mkdata_scenario.hpp"
#include "mkdata_terrain.hpp"
#include "saved_game.hpp"

namespace vrhfuzz {

namespace {

FileSet::File DataFile(const std::string& name) { return {name, GetFile(DataDir() + "/" + name)}; }

std::vector<uint8> WithFlags(uint8 flags, const FileSet& set) {
    std::vector<uint8> out{flags};
    const std::vector<uint8> files = set.Write();
    out.insert(out.end(), files.begin(), files.end());
    return out;
}

void ResFileSeeds(std::vector<Seed>& out) {
    FileSet all;
    for (const char* n : {"map.idx", "MAIN.MAP", "MAIN.STF", "TEXT.MAP", "TEXT.STF", "PATCH.MAP", "PATCH.STF",
                          "text/6000.txt", "pal/3.pal", "sound/7268.wav"})
        all.files.push_back(DataFile(n));
    out.push_back({"fuzz_resfiles", "sample", WithFlags(0, all)});
    out.push_back({"fuzz_resfiles", "sample_loose_first", WithFlags(1, all)});
    // The text stuff file alone: map.idx's second record.
    FileSet text;
    FileSet::File index = DataFile("map.idx");
    index.bytes.erase(index.bytes.begin(), index.bytes.begin() + 18);
    index.bytes.resize(18);
    text.files = {index, DataFile("TEXT.MAP"), DataFile("TEXT.STF")};
    out.push_back({"fuzz_resfiles", "text_stuff", WithFlags(0, text)});
    FileSet loose;
    loose.files = {DataFile("text/6000.txt"), DataFile("pal/3.pal"), DataFile("sound/7268.wav")};
    out.push_back({"fuzz_resfiles", "loose_files", WithFlags(0, loose)});
}

void PutU16(std::vector<uint8>& b, uint32 v) {
    b.push_back(uint8(v));
    b.push_back(uint8(v >> 8));
}
void PutU32(std::vector<uint8>& b, uint32 v) {
    PutU16(b, v & 0xFFFF);
    PutU16(b, v >> 16);
}

// The data of a resource of the sample data, as loaded (T12 expanded).
std::vector<uint8> ResourceData(uint8 type, int32 number, uint16* cels = nullptr, uint16* packing = nullptr) {
    const grip g = ALoad(type, number, true);
    if (!g) return {};
    Resource* r = static_cast<Resource*>(ADeref(g));
    if (cels) *cels = uint16(r->CelCount());
    if (packing) *packing = r->Packing();
    return std::vector<uint8>(r->Data(), r->Data() + r->Size());
}

// Seeds read through a resource manager on the sample data itself.
void ResourceSeeds(std::vector<Seed>& out) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return;
    if (chdir(DataDir().c_str()) != 0) return;
    ResourceMgr* mgr = new (NewSystem) ResourceMgr;

    // Every text table of the sample data, in each of its language bases.
    for (uint16 s = 0; s < mgr->StuffCount(); ++s) {
        for (uint16 k = 0; k < mgr->StuffEntry(s).recordCount; ++k) {
            MapRecord m;
            if (!mgr->ReadMapRecord(s, k, &m) || m.type != RES_TEXT) continue;
            std::vector<uint8> seed{uint8(m.number % 10 % 3), 0};
            const std::vector<uint8> table = ResourceData(RES_TEXT, int32(m.number));
            seed.insert(seed.end(), table.begin(), table.end());
            out.push_back({"fuzz_texttable", "table_" + std::to_string(m.number), seed});
        }
    }

    // Palettes: whole, and a range of each.
    for (int32 n : {1, 9100, 9101}) {
        std::vector<uint8> seed{0};
        PutU16(seed, 0);
        PutU16(seed, 0);
        for (uint32 v : {n == 1 ? 0u : 10u, n == 1 ? 256u : 8u, n == 1 ? 0u : 192u}) PutU32(seed, v);
        const std::vector<uint8> pal = ResourceData(RES_PALETTE, n);
        seed.insert(seed.end(), pal.begin(), pal.end());
        out.push_back({"fuzz_picture", "palette_" + std::to_string(n), seed});
    }
    // Cursors: the arrow and pictures with packed cels, at two scales.
    for (int32 n : {9000, 9002, 8802}) {
        uint16 cels = 0, packing = 0;
        const std::vector<uint8> pic = ResourceData(RES_ANIM, n, &cels, &packing);
        for (uint32 scale : {256u, 128u}) {
            std::vector<uint8> seed{1};
            PutU16(seed, packing);
            PutU16(seed, cels);
            PutU16(seed, 1);
            PutU16(seed, scale);
            PutU16(seed, 160);
            PutU16(seed, 200);
            seed.insert(seed.end(), pic.begin(), pic.end());
            out.push_back({"fuzz_picture", "cursor_" + std::to_string(n) + "_" + std::to_string(scale), seed});
        }
    }
    delete mgr;
    if (chdir(cwd) != 0) return;
}

void DialogSeeds(std::vector<Seed>& out) {
    out.push_back({"fuzz_dialog_load", "test_dlg", GetFile(DataDir() + "/TEST.DLG")});
    const std::string two = "POSN: 10 20\nWINDOW: 100 50 1 2 3\nPOSN: 300 390\nWINDOW: 400 500 4 5 6\n\n";
    out.push_back({"fuzz_dialog_load", "two_windows", std::vector<uint8>(two.begin(), two.end())});
}

// The managers' records of the saved scene, and each of its saved objects
// unchanged.
void SavedGameSeeds(std::vector<Seed>& out) {
    const SavedGame& game = TheSavedGame();
    const ArchiveCallback records[] = {&ResourceMgr::SaveCallback, &GraphicsMgr::SaveCallback,
                                       &FontMgr::SaveCallback};
    const char* names[] = {"resources", "graphics", "fonts"};
    for (uint8 i = 0; i < 3; ++i) {
        const SavedGame::Part* part = game.Find(records[i]);
        if (!part) continue;
        std::vector<uint8> seed{i};
        seed.insert(seed.end(), game.file.begin() + long(part->at), game.file.begin() + long(part->at + part->size));
        out.push_back({"fuzz_mgr_records", names[i], seed});
    }
    // Each object with 32 of its bytes written back as they are, spread over
    // it: pairs to mutate.
    for (size_t k = 0; k < game.objects.size() && k < 256; ++k) {
        const SavedGame::Object& o = game.objects[k];
        std::vector<uint8> seed{uint8(k)};
        for (size_t i = 0; i < 32 && o.size; ++i) {
            const size_t at = i * o.size / 32;
            PutU16(seed, uint32(at));
            seed.push_back(game.file[o.at + at]);
        }
        out.push_back({"fuzz_game_records", "object_" + std::to_string(k), seed});
    }
}

// Link packets: a message header and its body, as the peer sends them.
std::vector<uint8> LinkPacket(int32 type, int32 message, int32 len, size_t bodyBytes, int32 wSeq = 0) {
    CommPacket p{};
    p.wSeq = wSeq;
    p.type = type;
    p.arg = message;
    p.len = len;
    p.src = 1;
    uint8 header[COMM_WIRE_HEADER_BYTES];
    CommWriteHeader(p, header);
    std::vector<uint8> out(header, header + sizeof header);
    PutU16(out, uint32(bodyBytes));
    for (size_t i = 0; i < bodyBytes; ++i) out.push_back(uint8(i * 37 + 11));
    return out;
}

// A block's header packet: its chunk count and total length.
std::vector<uint8> LinkBlockHeader(int32 chunks, int32 total, int32 wSeq) {
    std::vector<uint8> out = LinkPacket(COMM_BLOCK_HEADER, 0, 12, 0, wSeq);
    out.resize(out.size() - 2);
    PutU16(out, 12);
    for (int32 v : {chunks, total, 0})
        for (int i = 0; i < 4; ++i) out.push_back(uint8(uint32(v) >> (8 * i)));
    return out;
}

void LinkSeeds(std::vector<Seed>& out) {
    auto cat = [](std::initializer_list<std::vector<uint8>> parts) {
        std::vector<uint8> b;
        for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
        return b;
    };
    out.push_back({"fuzz_link", "turns", cat({LinkPacket(COMM_XFER_BLOCK_DATA, VMSG_TURN, 40, 40),
                                              LinkPacket(COMM_XFER_BLOCK_DATA, VMSG_TURN, 468, 468)})});
    out.push_back({"fuzz_link", "start_over", cat({LinkPacket(COMM_XFER_BLOCK_DATA, 13, 8, 8),
                                                   LinkPacket(COMM_XFER_BLOCK_DATA, VMSG_INIT, 0, 0)})});
    out.push_back({"fuzz_link", "disconnect", cat({LinkPacket(COMM_XFER_BLOCK_ID, 0, 4, 4),
                                                   LinkPacket(COMM_XFER_BLOCK_DATA, VMSG_DISCONNECT, 0, 0),
                                                   LinkPacket(COMM_XFER_BLOCK_DATA, VMSG_TURN, 16, 16)})});
    out.push_back({"fuzz_link", "lengths_that_lie",
                   cat({LinkPacket(COMM_XFER_BLOCK_DATA, VMSG_TURN, 100000, 20),
                        LinkPacket(COMM_XFER_BLOCK_DATA, VMSG_TURN, -5, 20),
                        LinkPacket(COMM_XFER_BLOCK_DATA, VMSG_TURN, 600, 0)})});
    // A turn of 40 actions as a block, in order, out of order, with repeats
    // (a chunk under a new number, a packet under its own) and cut short.
    out.push_back({"fuzz_link", "block_turn",
                   cat({LinkBlockHeader(2, 824, 1), LinkPacket(COMM_BLOCK_DATA, 0, 452, 452, 2),
                        LinkPacket(COMM_BLOCK_DATA, 1, 372, 372, 3)})});
    out.push_back({"fuzz_link", "block_out_of_order",
                   cat({LinkBlockHeader(3, 905, 1), LinkPacket(COMM_BLOCK_DATA, 2, 1, 1, 2),
                        LinkPacket(COMM_BLOCK_DATA, 0, 452, 452, 3), LinkPacket(COMM_BLOCK_DATA, 1, 452, 452, 4)})});
    out.push_back({"fuzz_link", "block_repeats",
                   cat({LinkBlockHeader(2, 500, 1), LinkBlockHeader(2, 500, 1),
                        LinkPacket(COMM_BLOCK_DATA, 0, 452, 452, 2), LinkPacket(COMM_BLOCK_DATA, 0, 452, 452, 3),
                        LinkPacket(COMM_BLOCK_DATA, 1, 48, 48, 4), LinkPacket(COMM_XFER_BLOCK_DATA, 2, 3, 3, 5)})});
    out.push_back({"fuzz_link", "block_cut",
                   cat({LinkBlockHeader(2, 824, 1), LinkPacket(COMM_BLOCK_DATA, 0, 452, 452, 2),
                        LinkPacket(COMM_XFER_BLOCK_DATA, VMSG_INIT, 0, 0, 3), LinkBlockHeader(23, 10240, 4)})});
}

// The battle built from a scenario, the saved battle, the peer's turn and
// the type table: each input form once.
void BattleSeeds(std::vector<Seed>& out) {
    for (uint8 field = 0; field < 10; ++field) out.push_back({"fuzz_battle_setup", "field" + std::to_string(field), {field}});
    // A unit line off the map, and a kind's attack at the end of its range.
    std::vector<uint8> line = {0, 2, 40};
    const char text[] = "# GREY_ACOLYTE 1 2147483647,2147483647 3";
    line.insert(line.end(), text, text + sizeof text);
    out.push_back({"fuzz_battle_setup", "far_unit", line});
    std::vector<uint8> attack = {0, 5};
    PutU16(attack, uint32(TERRAIN_KINDS_AT + TERRAIN_KIND_BYTES * 4 + TK_ATTACK));
    attack.push_back(0);
    PutU32(attack, 0x7FFFFFFF);
    out.push_back({"fuzz_battle_setup", "attack", attack});

    out.push_back({"fuzz_battle_save", "as_saved", {0, 0}});
    for (uint8 pick : {1, 7, 20, 60}) {
        std::vector<uint8> s = {pick, 1};
        PutU16(s, 16);
        PutU32(s, 0x5C);
        out.push_back({"fuzz_battle_save", "word_" + std::to_string(pick), s});
    }

    // The rooms' saves: each scene as saved, and a word of a few of its
    // objects changed.
    for (uint8 scene = 0; scene < 12; ++scene) {
        out.push_back({"fuzz_room_save", "scene" + std::to_string(scene), {scene, 0, 0}});
        for (uint8 object : {0, 2, 5, 9}) {
            std::vector<uint8> s = {scene, object, 1};
            PutU16(s, 40);
            PutU32(s, 0x5C);
            out.push_back({"fuzz_room_save", "scene" + std::to_string(scene) + "_word_" + std::to_string(object), s});
        }
    }

    // The peer: its actions (a move of its first unit, an acolyte summoned
    // at its portal, type 17 summoned anywhere, raw; then an order of each
    // other kind its player gives, for its units in turn), chat, a save
    // number, pause and resume, a message of no known type. No seed ends the
    // link (a goodbye, a wrong mana): what is made of such a seed mostly
    // ends it too, and every such input costs a fresh battle; the fuzzer
    // comes to those by itself.
    std::vector<uint8> turn = {0, 0, UA_MOVE_TO, 5, 6, 0, 0, 0, 0, 0, 0, UA_SUMMON, 255, 0, 1, 0, 0, 0};
    turn.insert(turn.end(), {1, 0, 0, 0, 0, UA_SUMMON, 0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 17, 0, 0, 0});
    out.push_back({"fuzz_peer_turn", "actions", turn});
    std::vector<uint8> orders;
    const std::pair<uint8, int32> kinds[] = {{UA_ATTACK, 0}, {UA_GUARD, 0},    {UA_SKILL, 0},
                                             {UA_TRANSFORM, 0}, {UA_DROP, 0},  {UA_USE_ITEM, 0},
                                             {UA_BUILD, 1},  {UA_ABORT, 0},    {UA_ADD_ANI, 358}};
    uint8 unit = 1;
    for (const auto& [code, value] : kinds) {
        orders.insert(orders.end(), {0, unit, code, uint8(4 + unit), 8});
        PutU32(orders, uint32(value));
        ++unit;
    }
    out.push_back({"fuzz_peer_turn", "orders", orders});
    out.push_back({"fuzz_peer_turn", "chat", {2, 3, 'H', 'I', 0}});
    out.push_back({"fuzz_peer_turn", "save_number", {3, 0x39, 0x30, 0, 0}});
    out.push_back({"fuzz_peer_turn", "pause_resume", {4, 5}});
    out.push_back({"fuzz_peer_turn", "unknown_message", {7, 200, 3, 1, 2, 3}});

    out.push_back({"fuzz_restypes", "sample", GetFile(DataDir() + "/RES_CFG.HPP")});
}

}  // namespace

// Every scenario map and terrain set the builder makes, each behind the byte
// that chooses its reader (0 map resource, 1 terrain set).
void MapSeeds(std::vector<Seed>& out) {
    for (int32 n : mkdata::ScenarioNumbers()) {
        std::vector<uint8> b{0};
        const std::vector<uint8> map = mkdata::MapResourceBytes(mkdata::MakeScenarioMap(n));
        b.insert(b.end(), map.begin(), map.end());
        out.push_back({"fuzz_maps", "map" + std::to_string(n), b});
        out.push_back({"fuzz_scenario_text", "text" + std::to_string(n), mkdata::MakeScenarioMap(n).text.Bytes()});
    }
    for (int32 g : mkdata::TerrainGroups()) {
        std::vector<uint8> b{1};
        const std::vector<uint8> set = mkdata::TerrainSetBytes(g);
        b.insert(b.end(), set.begin(), set.end());
        out.push_back({"fuzz_maps", "terrain" + std::to_string(g), b});
    }
}

// The battle's records as a battle holds them: a world record in play, the
// view's record and a map object's in the middle of a move.
void BattleRecordSeeds(std::vector<Seed>& out) {
    StartEngine();
    WorldRecord r;
    std::memset(&r, 0, sizeof r);
    r.playerSide = 2;
    r.computerSidesRun = 1;
    r.mana[2] = r.mana[4] = 40;
    r.pools[0].count[2] = 3;
    r.serials.Clear();
    r.scenario = 9110;
    r.terrainSetNumber = 9100;
    std::vector<uint8> world{0};
    const uint8* bytes = reinterpret_cast<const uint8*>(&r);
    world.insert(world.end(), bytes, bytes + sizeof r);
    out.push_back({"fuzz_battle_records", "world", world});

    ViewPort* view = new ViewPort;
    ByteWriter v;
    v.u8(1);
    view->WriteRecord(v);
    out.push_back({"fuzz_battle_records", "view", v.data()});
    delete view;

    VRH_Ani* a = new VRH_Ani;
    a->SetTilePos(4, 6, 9, 18);
    a->StartMove(9, 8, 3, 30, 2, 2, 1);
    a->QueueStep(AniStep{2, 1, 0, 1, 0, {}, 304, 3});
    ByteWriter o;
    o.u8(2);
    a->WriteRecord(o);
    out.push_back({"fuzz_battle_records", "object", o.data()});
    delete a;
}

// A unit's record and the unit library's as a battle holds them.
void UnitRecordSeeds(std::vector<Seed>& out) {
    StartEngine();
    Unit* u = new Unit;
    u->type = 17;
    u->side = 4;
    u->SetTilePos(12, 14, 9, 18);
    u->SetPrimaryTarget(TARGET_TILE, nullptr, 20, 20);
    u->pathLength = 2;
    u->path[0][0] = 12;
    u->path[0][1] = 15;
    ByteWriter w;
    w.u8(0);
    u->WriteRecord(w);
    out.push_back({"fuzz_unit_records", "unit", w.data()});
    delete u;
    UnitLib* lib = new UnitLib;
    lib->SetUnitGripAt(3, 4, 100);
    ByteWriter l;
    l.u8(1);
    lib->WriteRecord(l);
    out.push_back({"fuzz_unit_records", "library", l.data()});
    lib->SetUnitGripAt(3, 4, 0);
    delete lib;
}

std::vector<Seed> AllSeeds() {
    std::vector<Seed> out;
    ResFileSeeds(out);
    ResourceSeeds(out);
    DialogSeeds(out);
    LinkSeeds(out);
    SavedGameSeeds(out);
    MapSeeds(out);
    BattleRecordSeeds(out);
    UnitRecordSeeds(out);
    CineSeeds(out);
    BattleSeeds(out);
    return out;
}

}  // namespace vrhfuzz
