// vrh-mkdata DIR: writes the sample data set into DIR.
//
// Each resource family adds its resources to one DataSet (see mkdata.hpp),
// which then lays them out as the engine reads them. A new family is a new
// tools/mkdata_<family>.cpp with its Add<Family> function, called below.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "mkdata.hpp"
#include "mkdata_movies.hpp"
#include "mkdata_scenario.hpp"
#include "mkdata_terrain.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vrh-mkdata DIR\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(argv[1], ec);
    if (ec) {
        std::fprintf(stderr, "vrh-mkdata: cannot create %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }

    mkdata::DataSet set;
    mkdata::AddPalettes(set);
    mkdata::AddTextTables(set);
    mkdata::AddTestCards(set);
    mkdata::AddSpeech(set);
    mkdata::AddImages(set);
    mkdata::AddMousePictures(set);
    mkdata::AddSounds(set);
    mkdata::AddFonts(set);
    mkdata::AddFadePalettes(set);
    mkdata::AddControlPictures(set);
    mkdata::AddStartTexts(set);
    mkdata::AddTerrain(set);
    mkdata::AddItemPictures(set);
    mkdata::AddBattleScreen(set);
    mkdata::AddScenarioMaps(set);
    mkdata::AddUnits(set);
    mkdata::AddCinematics(set);
    mkdata::AddMenus(set);
    mkdata::AddLinkSetup(set);
    mkdata::AddEncyclopedia(set);
    mkdata::AddStoryRooms(set);
    mkdata::AddStartingPoints(set);
    mkdata::AddHall(set);
    mkdata::AddCharacterExchange(set);
    mkdata::AddAfterBattle(set);
    mkdata::AddBattlePopups(set);
    mkdata::AddTutorial(set);
    mkdata::AddCredits(set);
    mkdata::AddMessageSpeech(set);

    if (!set.Write(argv[1])) {
        std::fprintf(stderr, "vrh-mkdata: cannot write into %s\n", argv[1]);
        return 1;
    }
    // Movies are headerless loose files, written whole beside the stuff files.
    if (!MkWriteMovies(argv[1])) {
        std::fprintf(stderr, "vrh-mkdata: cannot write the movies into %s\n", argv[1]);
        return 1;
    }
    if (!mkdata::MkWriteModemDef(argv[1])) {
        std::fprintf(stderr, "vrh-mkdata: cannot write modemdef.dat into %s\n", argv[1]);
        return 1;
    }
    if (!mkdata::MkWriteDialogs(argv[1])) {
        std::fprintf(stderr, "vrh-mkdata: cannot write the dialog files into %s\n", argv[1]);
        return 1;
    }
    if (!mkdata::MkWriteSoundConfig(argv[1])) {
        std::fprintf(stderr, "vrh-mkdata: cannot write sound.cfg into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
