#include "saved_game.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <typeinfo>

#include "AI.HPP"
#include "APIRES.HPP"
#include "BYTES.HPP"
#include "CONTEXT.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MEMMGR.HPP"
#include "OBJECT.HPP"
#include "RESMGR.HPP"
#include "RESOURCE.HPP"
#include "SCRIMAGE.HPP"
#include "SAVEMGR.HPP"
#include "VRH.HPP"
#include "VRHPOPUP.HPP"
#include "VRHROOM.HPP"
#include "fuzz_support.hpp"

namespace vrhfuzz {

const SavedGame::Part* SavedGame::Find(ArchiveCallback cb) const {
    for (const Part& p : parts)
        if (p.callback == cb) return &p;
    return nullptr;
}

namespace {

void BuildScene() {
    gSaveMgr.Register(&SaveRestoreGlobals, GAME_GLOBALS_LAYOUT);
    const grip pal = ALoad(RES_PALETTE, 1, false);
    gResMgr->Lock(pal);
    gResMgr->Lock(pal);
    gResMgr->Lock(ALoad(RES_CEL, 8805, false));
    ACreateCel(nullptr, 3, 4, 5, 6, 77, 0);
    gFontMgr->SetFont(9060);
    ASetFontColor(1, 7);

    gGlobals.roomMgr = RoomMgrFields{};
    VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
    VRH_RoomMgr::SwitchRoom();
    VRH_Room* room = VRH_RoomMgr::GetRoom();
    Check(room != nullptr, "no room");
    VRH_DefaultPopup* two = new VRH_DefaultPopup(2);
    two->SetButtonText(0, SQUIB_LINK, 5);
    two->SetButtonText(1, SQUIB_LINK, 6);
    two->SetText(SQUIB_LINK, 4, 1);
    two->SetFade(true);
    two->Open(room->Palette().OwnGrip(), nullptr);
    (new VRH_ErrorPopup)->Show(SQUIB_LINK, 1, ROOM_MAINMENU);
    // The computer opponent's state as a battle leaves it: hot spots, a
    // portal cell, a unit on its available list.
    AI* ai = new AI;
    ai->cycleInterval = 160;
    ai->hotSpotCount = 2;
    ai->hotSpots[0].x = 4, ai->hotSpots[0].y = 30;
    ai->hotSpots[1].x = 27, ai->hotSpots[1].y = 9;
    ai->sideState[4].portalX = 15, ai->sideState[4].portalY = 1;
    ai->sideState[2].portalX = -1, ai->sideState[2].portalY = -1;
    ai->availableCount = 1;
    ai->available[0].x = 16, ai->available[0].y = 3;
    if (gContextMgr) gContextMgr->Cycle();
    AUpdateScreen();
}

uint32 U32(const std::vector<uint8>& b, size_t at) {
    return at + 4 <= b.size() ? ByteReader(b.data() + at, 4).u32() : 0;
}

// The object grips' data in the object manager's record: the object table
// (u32 count, 12 bytes an object), then grip records until 0xFFFF.
void FindObjects(SavedGame& s) {
    const SavedGame::Part* mem = s.Find(&ObjectMgr::SaveCallback);
    if (!mem) return;
    const std::vector<uint8>& b = s.file;
    size_t at = mem->at;
    const uint32 count = U32(b, at);
    std::vector<grip> table;
    for (uint32 i = 0; i < count; ++i) table.push_back(grip(U32(b, at + 4 + 12 * size_t(i))));
    at += 4 + 12 * size_t(count);
    while (at + 4 <= mem->at + mem->size) {
        const uint32 number = U32(b, at);
        if (number == 0xFFFF) break;
        const size_t entry = at + 4 + 1 + 44;
        const uint16 flags = uint16(b[entry + 4] | (b[entry + 5] << 8));
        const uint32 size = U32(b, entry + 8);
        at = entry + 16;
        if (flags & GRIP_DATA) {
            for (grip g : table)
                if (g == grip(number)) s.objects.push_back({g, at, size});
            at += size;
        }
    }
}

}  // namespace

SavedGame CaptureSavedGame() {
    // The file as the save service writes it, each record measured.
    SavedGame out;
    FILE* f = std::tmpfile();
    Check(f != nullptr, "no temporary file");
    const char desc[] = "fuzz";
    ByteWriter w;
    w.u16(1);
    w.u16(2);
    w.u16(3);
    w.u32(sizeof desc);
    w.bytes(desc, sizeof desc);
    w.u32(gSaveMgr.LayoutHash());
    std::fwrite(w.data().data(), 1, w.size(), f);
    for (int i = gSaveMgr.Count() - 1; i >= 0; --i) gSaveMgr.Callback(i)(SAVE_BEGIN, f);
    for (int i = gSaveMgr.Count() - 1; i >= 0; --i) {
        const long at = std::ftell(f);
        Check(gSaveMgr.Callback(i)(SAVE_WRITE, f) == 0, "a record of the running game was not written");
        out.parts.push_back({gSaveMgr.Callback(i), size_t(at), size_t(std::ftell(f) - at)});
    }
    for (int i = gSaveMgr.Count() - 1; i >= 0; --i) gSaveMgr.Callback(i)(SAVE_END, f);
    out.file.resize(size_t(std::ftell(f)));
    std::rewind(f);
    Check(std::fread(out.file.data(), 1, out.file.size(), f) == out.file.size(), "the save cannot be read");
    std::fclose(f);
    FindObjects(out);
    return out;
}

const SavedGame& TheSavedGame() {
    static SavedGame s = [] {
        EnterDataCopy("savedgame");
        setenv("APPDATA", std::filesystem::current_path().c_str(), 1);
        StartEngine();
        BuildScene();
        SavedGame out = CaptureSavedGame();
        Check(RestoreBytes(out.file) == SAVE_OK, "the scene's own save does not restore");
        return out;
    }();
    return s;
}

int RestoreBytes(const std::vector<uint8>& bytes) {
    // Read from memory: no file is written for an input.
    static const uint8 kNothing = 0;
    FILE* f = fmemopen(const_cast<uint8*>(bytes.empty() ? &kNothing : bytes.data()), bytes.size(), "rb");
    if (!f) f = std::tmpfile();
    Check(f != nullptr, "no file to restore from");
    const int r = gSaveMgr.Restore(f, "fuzz.sav");
    std::fclose(f);
    return r;
}

namespace {

uint64_t Fnv(uint64_t h, const void* p, size_t n) {
    const uint8* b = static_cast<const uint8*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
    return h;
}

// Bytes of the objects in a grip that are bookkeeping, not game: a failed
// restore repaints the screen, so the images' repaint marks and the
// resources' use stamps move on.
struct Bookkeeping {
    size_t at;
    size_t width;  // bytes of the field
    uint32 keep;   // the bits of the field that count
};

std::vector<std::vector<Bookkeeping>> BookkeepingByGrip() {
    std::vector<std::vector<Bookkeeping>> out(GRIPS_MAX);
    for (grip g = 1; g < GRIPS_MAX; ++g) {
        TMovable* m = ObjectMgr::Live(g);
        if (!m) continue;
        const GripEntry* e = gMemMgr->Entry(g);
        const grip block = (e->flags & GRIP_DATA) ? g : grip(e->owner);
        if (block <= 0 || block >= GRIPS_MAX) continue;
        const uint8* base = static_cast<const uint8*>(gMemMgr->Entry(block)->address);
        if (const Scrimage* s = dynamic_cast<const Scrimage*>(m))
            out[size_t(block)].push_back({size_t(reinterpret_cast<const uint8*>(&s->flags) - base), sizeof s->flags,
                                          ~(SCRIM_NEW | SCRIM_CHANGED)});
        if (const Resource* r = dynamic_cast<const Resource*>(m))
            out[size_t(block)].push_back(
                {size_t(reinterpret_cast<const uint8*>(&r->Info().stamp) - base), sizeof r->Info().stamp, 0});
    }
    return out;
}

}  // namespace

GameImage TakeImage() {
    GameImage image;
    image.grips.assign(GRIPS_MAX, 0);
    const std::vector<std::vector<Bookkeeping>> bookkeeping = BookkeepingByGrip();
    // The graphics manager's scratch block for composing the screen (given
    // back by every restore) holds no game either: it counts as free.
    const grip scratch = gGraphicsMgr ? gGraphicsMgr->Buffer().Pixels() : 0;
    std::vector<uint8> bytes;
    for (grip g = 1; g < GRIPS_MAX; ++g) {
        const int state = g == scratch ? 2 : gMemMgr->GripState(g);
        if (state == 0) continue;
        uint64_t h = Fnv(0xcbf29ce484222325ull, &state, sizeof state);
        // The managers' system grips keep bookkeeping that a restore may
        // move on without changing the game (use stamps, the stuff file
        // searched first, the pixels under the cursor): they are compared
        // by their entries, the game's grips by their bytes too.
        if (state == 3) {
            const GripEntry* e = gMemMgr->Entry(g);
            h = Fnv(h, &e->flags, sizeof e->flags);
            h = Fnv(h, &e->size, sizeof e->size);
            if (g >= FIRST_REGULAR_GRIP) {
                h = Fnv(h, &e->owner, sizeof e->owner);
                if (e->flags & GRIP_DATA) {
                    const uint8* p = static_cast<const uint8*>(e->address);
                    bytes.assign(p, p + e->size);
                    for (const Bookkeeping& b : bookkeeping[size_t(g)])
                        for (size_t k = 0; k < b.width && b.at + k < bytes.size(); ++k)
                            bytes[b.at + k] &= uint8(b.keep >> (8 * k));
                    h = Fnv(h, bytes.data(), bytes.size());
                }
            }
        }
        image.grips[size_t(g)] = h | 1;  // never 0 for a grip in use
    }
    return image;
}

void CheckUnchanged(const GameImage& before) {
    const GameImage after = TakeImage();
    if (after.grips == before.grips) return;
    for (grip g = 1; g < GRIPS_MAX; ++g) {
        const uint64_t was = before.grips[size_t(g)], is = after.grips[size_t(g)];
        if (was == is) continue;
        const TMovable* o = ObjectMgr::Live(g);
        std::fprintf(stderr, "g%d (%s) %s\n", int(g), o ? typeid(*o).name() : "no object",
                     !is ? "is gone" : !was ? "is new" : "differs");
    }
    Fail("a refused save changed the running game");
}

void PlayAndPutBack() {
    if (gContextMgr) gContextMgr->Cycle();
    AUpdateScreen();
    Check(RestoreBytes(TheSavedGame().file) == SAVE_OK, "the scene could not be put back");
}

void RestoreAndCheck(const std::vector<uint8>& file) {
    // A refused restore leaves the game as it was, so the picture of the game
    // taken before stays good until a restore is taken.
    static GameImage clean;
    static bool cleanValid = false;
    if (!cleanValid) {
        clean = TakeImage();
        cleanValid = true;
    }
    const int r = RestoreBytes(file);
    Check(r == SAVE_OK || r == SAVE_ERR_READ || r == SAVE_ERR_LEFTOVER || r == SAVE_ERR_GRIPS,
          "a restore gave an unknown result");
    if (r == SAVE_OK || r == SAVE_ERR_LEFTOVER) {
        PlayAndPutBack();
        cleanValid = false;
    } else {
        CheckUnchanged(clean);
    }
}

}  // namespace vrhfuzz
