// Saving and loading games. A save is built whole in memory, written under a
// temporary name in the savegame directory and only then renamed over the
// slot, so a failed write never costs the previous savegame. A load checks
// the whole file, against the shape of the level it names read from that
// level's lumps, before the running game is touched: a damaged file is
// refused with its fault named and the game goes on.
#include "g_saveg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "d_main.h"
#include "d_mode.h"
#include "d_player.h"
#include "deh_str.h"
#include "g_game.h"
#include "i_system.h"
#include "m_menu.h"
#include "m_misc.h"
#include "p_inter.h"
#include "p_saveg.h"
#include "qel_limits.h"
#include "r_draw.h"
#include "r_main.h"
#include "v_video.h"
#include "z_zone.h"

// Settings bound to the configuration file.
int vanilla_savegame_limit = 1;

// Larger files are not savegames of any level this program can load.
constexpr int32_t MAX_SAVEGAME_BYTES = 64 << 20;

const char *G_TempSavePath()
{
    static char       *path;
    static std::string builtFor;
    const char *directory = savegameDir != nullptr ? savegameDir : "";
    // the directory is settled at start-up; a later change (tests) rebuilds it
    if (path == nullptr || builtFor != directory) {
        free(path);
        path = M_StringJoin(directory, "temp.dsg", nullptr);
        builtFor = directory;
    }
    return path;
}

// The save did not reach its slot.
static void SaveFailed()
{
    gameFlow.gameAction = GA_NONE;
    gameFlow.saveDescription[0] = '\0';
    P_SetPlayerMessage(&players[gameFlow.consolePlayer], DEH_LookupString("game not saved: could not write the file."),
                       1, nullptr);
}

void G_DoSaveGame()
{
    const std::string temp = G_TempSavePath();
    const std::string slot = G_SaveSlotPath(gameFlow.saveSlot);

    P_BeginSaveBuffer();
    P_WriteSaveHeader(gameFlow.saveDescription);
    P_ArchivePlayers();
    P_ArchiveWorld();
    P_ArchiveThinkers();
    P_ArchiveSpecials();
    P_WriteSaveEndMarker();
    P_WriteTotalTime();

    if (vanilla_savegame_limit && P_SaveBufferPosition() > uint32_t(SAVEGAME_VANILLA_LIMIT)) {
        QEL_PrintWarning("Savegame overflow (vanilla crashes here)", 1);
        P_SetCriticalMessage("G_DoSaveGame:", "Savegame overflow (vanilla crashes here)", 140);
    }

    const uint8_t *data;
    size_t length;
    P_SaveBufferContents(&data, &length);
    // A write that fails keeps the slot's old file and says so; the game
    // goes on, with a copy in the recovery file when that can be written.
    // A rename replaces the slot file in one step.
    const int32_t result = M_ReplaceFile(slot.c_str(), temp.c_str(), data, length);
    if (result == M_REPLACE_NOT_CREATED || result == M_REPLACE_NOT_WRITTEN) {
        if (result == M_REPLACE_NOT_WRITTEN)   // opened but not written: a full disk
            fprintf(stderr, "saveg_write8: Error while writing save game\n");
        // In a folder of its own, kept for the player: no file of anyone
        // else's is replaced.
        char *recovery = M_PrivateTempFilePath("recovery.dsg");
        const bool saved = recovery != nullptr && M_SaveBufferToFile(recovery, data, length);
        P_EndSaveBuffer();
        if (saved)
            printf("G_DoSaveGame: could not write '%s'; the game is saved in '%s' for recovery\n", temp.c_str(),
                   recovery);
        else
            printf("G_DoSaveGame: could not write '%s' nor a copy for recovery\n", temp.c_str());
        if (recovery != nullptr && !saved)
            M_RemovePrivateTempFile(recovery);
        else
            free(recovery);
        SaveFailed();
        return;
    }
    P_EndSaveBuffer();
    if (result == M_REPLACE_NOT_MOVED) {
        printf("G_DoSaveGame: could not move '%s' to '%s'\n", temp.c_str(), slot.c_str());
        SaveFailed();
        return;
    }

    gameFlow.gameAction = GA_NONE;
    gameFlow.saveDescription[0] = '\0';
    P_SetPlayerMessage(&players[gameFlow.consolePlayer], DEH_LookupString("game saved."), 0, nullptr);
    R_PaintBorderBackdrop();
}

// The whole file in a zone block, or nullptr (with *length 0) when it cannot be read.
static uint8_t *ReadWholeFile(const char *path, size_t *length)
{
    *length = 0;
    FILE *file = M_OpenFileUtf8(path, "rb");
    if (file == nullptr)
        return nullptr;
    const int32_t size = M_GetFileLength(file);
    if (size < 0 || size > MAX_SAVEGAME_BYTES) {
        fclose(file);
        printf("G_LoadSavedGame: '%s' is not a savegame (%d bytes)\n", path, size);
        return nullptr;
    }
    uint8_t *data = static_cast<uint8_t *>(Z_Malloc(size > 0 ? size : 1, ZONE_STATIC, nullptr));
    const size_t got = size > 0 ? fread(data, 1, size_t(size), file) : 0;
    fclose(file);
    if (got != size_t(size)) {
        Z_Free(data);
        printf("G_LoadSavedGame: '%s' could not be read\n", path);
        return nullptr;
    }
    *length = got;
    return data;
}

// Everything after the player records up to the end marker, checked (apply
// false) or applied, against the level's shape.
static bool ReadLevelSections(const LevelShape &shape, bool apply)
{
    if (!P_UnarchivePlayers(apply) || !P_UnarchiveWorld(shape, apply) || !P_UnarchiveThinkers(apply) ||
        !P_UnarchiveSpecials(shape, apply))
        return false;
    return true;
}

// The reason a file is refused, as the console and the player are told it.
static char refusal[200];

static const char ANOTHER_GAME[] = "it belongs to another game or IWAD";

static int32_t Refuse(const std::string &path, uint8_t *data, const char *reason, bool elsewhere = false)
{
    if (elsewhere) {
        printf("G_LoadSavedGame: '%s' belongs to another game or IWAD: %s\n", path.c_str(), reason);
        M_FormatBounded(refusal, sizeof(refusal), "Savegame refused: %s", ANOTHER_GAME);
    } else {
        printf("G_LoadSavedGame: '%s' is damaged: %s\n", path.c_str(), reason);
        M_FormatBounded(refusal, sizeof(refusal), "Savegame refused: %s", reason);
    }
    // the message line is one screen wide
    M_WrapSmallText(refusal, SCREENWIDTH);
    P_SetPlayerMessage(&players[gameFlow.consolePlayer], refusal, 0, nullptr);
    P_EndSaveRead();
    Z_Free(data);
    return 0;
}

// The header names, with a skill this game knows, a level it never plays:
// episode or map out of its range, or an episode other than 1 in a game of
// maps only. The faults found in such a file follow from that.
static bool HeaderNamesAnotherGame(const SaveHeaderInfo &header)
{
    int32_t skill = header.skill, episode = header.episode, map = header.map;
    G_ClampGameStart(&skill, &episode, &map);
    if (skill != header.skill)
        return false;
    return episode != header.episode || map != header.map || (gameMode == MODE_COMMERCIAL && header.episode != 1);
}

// Checks the whole file against the level it names while the running game
// is left as it is; the reason in `why` when it is damaged.
static bool CheckWholeFile(const SaveHeaderInfo &header, uint32_t playersAt, std::string *why)
{
    int32_t skill = header.skill, episode = header.episode, map = header.map;
    G_ClampGameStart(&skill, &episode, &map);
    if (skill != header.skill || episode != header.episode || map != header.map) {
        *why = "skill " + std::to_string(header.skill) + ", episode " + std::to_string(header.episode) + ", map " +
               std::to_string(header.map) + " do not exist in this game";
        return false;
    }
    LevelShape shape;
    if (!P_ReadLevelShape(header.episode, header.map, &shape)) {
        *why = "its level (episode " + std::to_string(header.episode) + ", map " + std::to_string(header.map) +
               ") is not in the loaded WADs";
        return false;
    }
    P_SaveReadSeek(playersAt);
    if (!ReadLevelSections(shape, false)) {
        *why = P_SaveReadError();
        return false;
    }
    if (!P_ReadSaveEndMarker()) {
        *why = "Bad savegame";
        return false;
    }
    return true;
}

int32_t G_LoadSavedGame()
{
    gameFlow.gameAction = GA_NONE;
    const std::string path = gameFlow.pendingLoadPath;
    size_t length;
    uint8_t *data = ReadWholeFile(path.c_str(), &length);
    if (data == nullptr)
        return 0;
    P_BeginSaveRead(data, length);

    SaveHeaderInfo header{};
    if (!P_ReadSaveHeader(&header)) {
        // another version's savegame is refused without a word
        if (length < size_t(SAVEGAME_HEADER_SIZE))
            return Refuse(path, data, P_SaveReadError());
        P_EndSaveRead();
        Z_Free(data);
        return 0;
    }
    const uint32_t playersAt = P_SaveReadPosition();

    // Everything is checked before anything of the running game changes; the
    // player records and objects are checked against the file's in-game flags.
    if (!header.playerInGame[0] && !header.playerInGame[1] && !header.playerInGame[2] && !header.playerInGame[3])
        return Refuse(path, data, "no player is in the game");
    int32_t inGame[MAXPLAYERS];
    memcpy(inGame, gameFlow.playerInGame, sizeof(inGame));
    memcpy(gameFlow.playerInGame, header.playerInGame, sizeof(inGame));
    std::string why;
    const bool whole = CheckWholeFile(header, playersAt, &why);
    memcpy(gameFlow.playerInGame, inGame, sizeof(inGame));
    if (!whole)
        return Refuse(path, data, why.c_str(), HeaderNamesAnotherGame(header));

    // A game loaded from the menu is a single-player game.
    if (startloadgame < 0) {
        gameFlow.netDemo = 0;
        gameFlow.netGame = 0;
        gameFlow.deathmatch = 0;
    }
    memcpy(gameFlow.playerInGame, header.playerInGame, sizeof(inGame));
    gameFlow.skill = header.skill;
    gameFlow.episode = header.episode;
    gameFlow.map = header.map;
    G_StartNewGame(header.skill, header.episode, header.map);
    gameFlow.levelTime = header.levelTime;

    // The level as set up is the one checked; should it differ all the same,
    // the game it replaced is gone and only stopping is left.
    LevelShape loaded;
    P_LoadedLevelShape(&loaded);
    P_SaveReadSeek(playersAt);
    if (!ReadLevelSections(loaded, false) || !P_ReadSaveEndMarker()) {
        P_EndSaveRead();
        Z_Free(data);
        I_Error("G_LoadSavedGame: '%s' does not fit the level it names", path.c_str());
    }
    P_SaveReadSeek(playersAt);
    ReadLevelSections(loaded, true);
    P_ReadSaveEndMarker();
    P_ReadTotalTime();
    P_RestoreTargets();
    P_EndSaveRead();
    Z_Free(data);

    if (renderView.sizeChanged)
        R_ApplyViewSize();
    R_PaintBorderBackdrop();
    return 1;
}
