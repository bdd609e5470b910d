// Room 14, the net hall: the characters the local player has taken into link
// games, one at a time on the sliding panel of the halls (VRHHALL.HPP), each
// with its name, title, portrait, colour, summed score, games won and lost
// and the opponents it beat and lost to with the games against each. Every
// character is one record of netcamp.dat (NETCAMP.HPP); the character
// exchange (room 10) offers the same records.
//
// Entered from the main menu's two-player page (previous room 9) to browse
// and delete; from the assessment (previous room 4) after every link game,
// when the game's result is first merged into the local character's record
// (or a new record made for it), the records sorted by summed score and the
// file written; the hall then opens on that record, the current one, which
// cannot be deleted.
//
// The file is read (and checked) on every entry; a record that fails its
// checks is left out, with a line in the log. From the main menu with no
// file, nothing to show (no file is made); a file too short for its header
// or that cannot be read: text 7010 entry 103 in the main menu. After a link
// game the record is shown even when the file cannot be written: the old
// file is kept, the player told (7010/101), and the hall goes on. A damaged
// file is kept beside it before it is first written (the popup names the
// copy), and a file of more records than the hall holds is never written.
//
// While the link is up the room watches it, so that the peer's leaving is
// noticed. Leaving: to the main menu from the main menu or when the link has
// dropped; to the character exchange for the next link game after one.
#pragma once

#include "NETCAMP.HPP"
#include "VRHHALL.HPP"

class NetHall : public VRH_Hall {
public:
    NetHall();
    explicit NetHall(ReviveTag t) : VRH_Hall(t) {}
    ~NetHall() override;
    bool RestoreCheck(RestoreAudit& audit) override;
    void Setup() override;

    // Reads (and after a link game merges and writes) netcamp.dat; false
    // when there is nothing to show (MenuErrorCode says why: 16, or 103 for
    // a damaged file).
    virtual bool ReadNetCamp();
    // Writes the records not marked deleted, `current` renumbered to the
    // same record among them; false (told, the old file kept) when the file
    // cannot be written. With keepOld the old file is first kept beside it
    // (*keptAs, when given, names the copy).
    virtual bool WriteNetCamp(bool keepOld = false, std::string* keptAs = nullptr);

    // -1, 0 or 1 by summed score; by games against the opponent.
    static int CompareRecords(const NetCampRecord& a, const NetCampRecord& b);
    static int CompareOpponents(const NetOpponentEntry& a, const NetOpponentEntry& b);
    // The room that follows the hall; a previous room other than 4 or 9
    // (with the link up) is the fatal error "NetHall: Bad previous room!".
    static int32 NextRoom(int32 previousRoom, bool linkDown);

    const NetCampRecord* Record(int32 i) const;

protected:
    size_t RecordBytes() const override { return NETCAMP_RECORD_BYTES; }
    int TextCount() const override { return 4; }
    HallTextPlace TextPlace(int i) const override;
    int32 NothingToShow() const override;
    int32 NotWritten() const override;
    bool LoadRecords() override { return ReadNetCamp(); }
    bool WriteRecords(bool keepOld, std::string* keptAs) override { return WriteNetCamp(keepOld, keptAs); }
    HallPortrait Portrait(int32 i) const override;
    void DrawFixedTexts() override;
    void DrawTexts() override;
    int32 PrepareLeave() override;
    bool KeyButton(int32 key, grip* button) const override;
    // Merges the link game of the globals into the records read.
    void Merge() override;
    void SortRecords() override;

private:
    NetCampRecord* Records() const;
    void DrawScore();
    void DrawLists();
};
