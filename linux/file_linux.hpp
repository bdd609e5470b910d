// Platform layer: the data and save directories and DOS file names.
//
// The engine and the game open files by DOS names ("res_cfg.hpp", "MAPS\X.MAP",
// "C:\VRH\3.SAV") in any letter case. OsFileOpen maps such names onto the host
// file system: bare ".sav" names go to the per-user save directory, other names
// are taken relative to the game-data directory (the current directory) and
// found whatever the letter case of their components on disk.
//
// Names reach OsFileOpen from data files (directories and base names of the
// resource configuration) as well as from the program, so it never lets one
// climb out of those two directories: a name with a ".." component is refused,
// and the directory part of an absolute name is never used on the host.
// OsOpenFileUtf8 is the plain host open for paths the program itself made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// Chooses the game-data directory and makes it the current directory.
void OsFindDataDir();

// Computes the save directory and creates it (errors are ignored).
std::string OsComputeSaveDir();
// The save directory, computed on the first call.
std::string OsSaveDir();

// Opens a host path given as UTF-8. Directories are not opened.
FILE* OsOpenFileUtf8(const char* path, const char* mode);

// Drops a drive prefix ("C:") and turns backslashes into '/'.
std::string OsNormalizeDosPath(size_t length, const char* text);

// Finds an existing file whatever the letter case of its components, looked up
// from the current directory. The result begins with ".".
std::optional<std::string> OsResolveNoCase(const char* name);

// The engine's and the game's file open, for DOS names. Null on failure.
FILE* OsFileOpen(const char* name, const char* mode);

// The DOS directory listing, for saved games.
void OsFindReset();
// Lists the regular files of a directory (the save directory for null, "" or
// ".") whose extension is ext (default "sav"), in byte order.
void OsFindFirst(const char* dir, const char* ext);
// Copies the next listed name into buf (cut to size - 1); 1, or 0 at the end.
int OsFindNext(char* buf, int size);

// Test seams, never reached from a player setting.
// Replaces the program's directory (SDL's base path) for OsFindDataDir; null
// restores the real one.
void OsSetProgramDirForTest(const char* dir);
// Forgets the computed save directory, so the next OsSaveDir computes it again.
void OsForgetSaveDir();
// The resolved-name cache: its size, and emptying it.
size_t OsNameCacheSize();
void OsClearNameCache();
// How many directories the case-insensitive search has read so far.
uint32_t OsNoCaseScanCount();
// How many times the file layer has gone to the host's file system for the
// engine and the game so far: each OsFileOpen, each directory the
// case-insensitive search reads, each listing and each replaced file begun.
uint32_t OsFileSystemCallCount();
// A hook told the name of each OsFileOpen (null: none).
using OsFileOpenHook = void (*)(const char* name, const char* mode);
void OsSetFileOpenHookForTest(OsFileOpenHook hook);

// Replacing a file only once its new content is complete. OsFileBeginReplace
// opens a new, empty temporary file (name + ".tmp") beside the file that
// OsFileOpen (name, mode) would write; null when it cannot be created.
// OsFileEndReplace closes that stream; when keep is set and every byte reached
// the disk it renames the temporary file over the old one and returns true.
// Otherwise (or when the rename fails) the temporary file is removed, the old
// file stays as it was, and the result is false.
FILE* OsFileBeginReplace(const char* name, const char* mode);
bool OsFileEndReplace(FILE* file, bool keep);
// Test seam: while bytes is 0 or more, streams from OsFileBeginReplace take
// that many bytes and then fail every write (a full disk). -1 turns it off.
void OsSetReplaceWriteLimitForTest(long bytes);
