// netcamp.dat, the file of the net hall: one record per local character
// that has played link games. It is a hall file (CAMPFILE.HPP): the 48-byte
// CampaignHeader (`count`; `current`, the index of the local character's
// record after the last merge, the one the net hall shows first from the
// main menu and the character exchange offers first; ten reserved words,
// zero in a new file and carried through) followed by `count` records of
// 1820 bytes, little-endian, sorted ascending by summed score.
//
// NetCampRecord (1820 bytes):
//   0    int32        character id (the merge's key)
//   4    uint8        deleted flag: 0 in the file (1 only in memory, after the
//                     delete button; such records are never written)
//   5    3 bytes      padding: written 0, ignored on reading
//   8    int32        games played
//   12   int32        games won
//   16   int32        games lost
//   20   int32        head picture (an ANIM of the portrait heads)
//   24   int32        face picture (an ANIM of the faces of its category)
//   28   int32        body picture (an ANIM of the bodies)
//   32   int32        colour code: colour ramp (0-3) x 2 + variant bit
//   36   int32        category: 1 man, 2 woman, 4 other
//   40   char[40]     name, NUL-terminated
//   80   int32        summed score of its games (the sort key)
//   84   6 x int32    summed alignment tallies of its games
//   108  int32        entries used in the list of opponents beaten (0-16)
//   112  16 x 52      opponents beaten (NetOpponentEntry)
//   944  int32        entries used in the list of opponents lost to (0-16)
//   948  16 x 52      opponents lost to (NetOpponentEntry)
//   1780 40 bytes     zero in a new record, carried through by a merge
//
// NetOpponentEntry (52 bytes): char[40] opponent name (NUL-terminated);
// int32 opponent character id; int32 games against this opponent (in this
// list); 4 bytes, zero in a new entry. The used entries of a list are kept
// sorted ascending by games; the entries after them are zero.
//
// The file is outside input: it is read through the hall files' reader
// (`count` never trusted, the records the bytes hold taken), and a record
// that fails its checks (NetCampRecordFault: the category, the pictures, the
// colour, the list counts, the names' terminators) is dropped with a logged
// line; `current` follows the record it named (-1 when that one was dropped
// or it named none). It is written whole or not at all (WriteHallFile).
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "BYTES.HPP"
#include "CAMPFILE.HPP"
#include "TYPES.HPP"

struct CharacterRecord;
struct GameGlobals;

constexpr const char* NETCAMP_FILE = "netcamp.dat";
constexpr size_t NETCAMP_RECORD_BYTES = 1820;
constexpr size_t NET_OPPONENT_BYTES = 52;
constexpr size_t NETCAMP_NAME_BYTES = 40;
constexpr size_t NETCAMP_SPARE_BYTES = 40;
constexpr int NET_OPPONENTS = 16;  // entries of each list
constexpr int NETCAMP_TALLIES = 6;
// The most records kept from the file: the net hall holds them, and one
// more, in one block (of at most 8 MB).
constexpr int32 NETCAMP_MAX_RECORDS = 4000;

struct NetOpponentEntry {
    char name[NETCAMP_NAME_BYTES];
    int32 id;
    int32 games;
    uint8 spare[4];
};
static_assert(sizeof(NetOpponentEntry) == NET_OPPONENT_BYTES && std::is_trivial_v<NetOpponentEntry>);

// One character's record, in memory as in the file (plain bytes, no
// pointers: the net hall keeps its records in a block of a grip).
struct NetCampRecord {
    int32 id;
    uint8 deleted;
    uint8 padding[3];
    int32 games;
    int32 won;
    int32 lost;
    int32 head;
    int32 face;
    int32 body;
    int32 colour;
    int32 category;
    char name[NETCAMP_NAME_BYTES];
    int32 score;
    int32 tallies[NETCAMP_TALLIES];
    int32 beatenCount;
    NetOpponentEntry beaten[NET_OPPONENTS];
    int32 lostToCount;
    NetOpponentEntry lostTo[NET_OPPONENTS];
    uint8 spare[NETCAMP_SPARE_BYTES];
};
static_assert(sizeof(NetCampRecord) == NETCAMP_RECORD_BYTES && std::is_trivial_v<NetCampRecord>);
static_assert(offsetof(NetCampRecord, games) == 8 && offsetof(NetCampRecord, head) == 20);
static_assert(offsetof(NetCampRecord, category) == 36 && offsetof(NetCampRecord, name) == 40);
static_assert(offsetof(NetCampRecord, score) == 80 && offsetof(NetCampRecord, beatenCount) == 108);
static_assert(offsetof(NetCampRecord, beaten) == 112 && offsetof(NetCampRecord, lostToCount) == 944);
static_assert(offsetof(NetCampRecord, lostTo) == 948 && offsetof(NetCampRecord, spare) == 1780);

// Appends the 1820 bytes (the padding as 0).
void WriteNetCampRecord(const NetCampRecord& r, ByteWriter& w);
// Reads 1820 bytes field by field (the padding as 0); a short read leaves
// the reader failed and out zeroed.
bool ReadNetCampRecord(ByteReader& r, NetCampRecord& out);
// Why a record cannot be shown, offered or merged into (null when it can):
// the deleted flag, which a file never holds set (allowDeleted lets it
// through, for records in memory), the category, the colour code, the head,
// a face of the record's category and the body, the name's terminator, the
// list counts and the terminators of the used entries' names.
const char* NetCampRecordFault(const NetCampRecord& r, bool allowDeleted = false);

// -1, 0 or 1 by summed score (ascending): the order of the file.
int CompareNetCampRecords(const NetCampRecord& a, const NetCampRecord& b);
// -1, 0 or 1 by games against the opponent (ascending): the order of a list.
int CompareNetOpponents(const NetOpponentEntry& a, const NetOpponentEntry& b);
// Sorts records by CompareNetCampRecords (records of equal scores keep their
// order); *current (an index, or -1) follows its record.
void SortNetCampRecords(NetCampRecord* records, int32 count, int32* current);

// netcamp.dat as read: the usable records in file order (at most
// NETCAMP_MAX_RECORDS), the header as the file had it, `current` turned into
// an index of records (-1 for none), whether records were left unread past
// the most kept (such a file must not be written from them), and whether its
// reading left something out (it is kept beside it before it is written
// from them).
struct NetCampContents {
    CampaignHeader header;
    std::vector<NetCampRecord> records;
    int32 current;
    bool cut;
    bool damaged;
};
// The records of a hall file image, checked (see the top of this file).
NetCampContents ParseNetCamp(const HallFileImage& image);
// Reads netcamp.dat; out is filled when the result is HALL_FILE_READ. The
// records stay in file order (SortNetCampRecords sorts them).
HallFileState ReadNetCampFile(NetCampContents& out);
// The bytes of netcamp.dat holding the records not marked deleted, with a
// header of their count, `current` and the header's reserved words.
std::vector<uint8> NetCampBytes(const CampaignHeader& header, const NetCampRecord* records, int32 count,
                                int32 current);
// Writes those bytes as netcamp.dat (whole or not at all); false, the old
// file kept and the failure logged, when it cannot. keepOld and keptAs as
// for WriteHallFile.
bool WriteNetCampFile(const CampaignHeader& header, const NetCampRecord* records, int32 count, int32 current,
                      bool keepOld = false, std::string* keptAs = nullptr);

// ---------------------------------------------------------------------------
// A link game's result for the local character.

// Enters an opponent into one list of a record (won: the opponents beaten,
// else those lost to): its entry's games + 1 when its id is there; else a
// new entry (games 1) after the used ones, or over the last entry when all
// 16 are used; then the used entries sorted by games.
void EnterNetOpponent(NetCampRecord& r, bool won, const CharacterRecord& opponent);
// The game of the globals merged into the local character's record: games
// + 1, a win or a loss with the opponent entered, the game's score and
// alignment tallies added to the sums. Sums wrap rather than overflow.
void MergeNetGame(NetCampRecord& r, const GameGlobals& g);
// A new record of the globals' character and game (zero where nothing is
// set): games played `level`, one win or one loss with the opponent entered,
// the score and tallies of the game.
NetCampRecord NetCampRecordOfGame(const GameGlobals& g);
// A record's character into a character block (id, pictures, colour,
// category, name), as the character exchange loads it.
void TakeNetCampCharacter(const NetCampRecord& r, CharacterRecord& out);
// The id a character made anew takes: `id` (made from its name and
// pictures), unless a record of netcamp.dat holds it for another character
// (another name, in any letter case, or other pictures), whose games the
// merge would add it to; then the next id on that no other character's
// record holds. The same character keeps the id of its record.
int32 NetCampIdFor(int32 id, const CharacterRecord& c);
