// The game's interface to the resource manager: free functions that go to
// the one ResourceMgr (see RESMGR.HPP).
#pragma once

#include "RESMGR.HPP"
#include "TYPES.HPP"

bool AResMgrReady();
// ResourceMgr::Purge; true when anything was freed, false without a manager.
bool APurge(uint32 kb);
void AReleaseRes(grip g, bool destroy);
// A dynamic CEL of width x height pixels of one colour; its grip (the
// dynamic number goes to *numberOut when given).
grip ACreateCel(int32* numberOut, int32 x, int32 y, uint16 width, uint16 height, uint8 fill,
                uint16 lastWord);
grip AMakeCel(CelDesc& desc, int32* numberOut);
grip AMakeAnim(int count, CelDesc* descs, int32* numberOut);
grip ACloneRes(uint8 srcType, int32 srcNumber, int32* numberOut, uint8 newType, int celIndex);
// ResourceMgr::Load with no locator; the caller's place is not used.
grip ALoadDebug(const char* file, int line, uint8 type, int32 number, bool quiet);
grip ALoad(uint8 type, int32 number, bool quiet);
grip AFindRes(uint8 type, int32 number, bool load);
uint8* AGetResData(grip g);
bool AResExists(uint8 type, int32 number);
// Whether a resource that a saved record names can be loaded after the
// restore (ResourceMgr::Holds): the restore checks of the records that name
// resources by number ask it, so that no later load is fatal.
bool AResUsable(uint8 type, int32 number);
// The cel count of a resource a saved record names, without loading it
// (ResourceMgr::StoredCels); false when it cannot be told.
bool AResStoredCels(uint8 type, int32 number, uint32* cels);
