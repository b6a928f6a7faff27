// Saving and loading games. A save is built whole in memory, written under a
// temporary name in the savegame directory and only then renamed over the
// slot, so a failed write never costs the previous savegame. A load checks
// the header and the player records before the game is touched, and the rest
// of the file against the freshly set-up level before any of it is applied.
#include "g_saveg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "d_main.h"
#include "d_player.h"
#include "d_settings.h"
#include "deh_str.h"
#include "g_game.h"
#include "i_system.h"
#include "m_misc.h"
#include "p_inter.h"
#include "p_saveg.h"
#include "qel_limits.h"
#include "r_draw.h"
#include "r_main.h"
#include "z_zone.h"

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
    if (!M_SaveBufferToFile(temp.c_str(), data, length)) {
        char *recovery = M_TempFilePath("recovery.dsg");
        const bool saved = M_SaveBufferToFile(recovery, data, length);
        P_EndSaveBuffer();
        if (saved)
            printf("G_DoSaveGame: could not write '%s'; the game is saved in '%s' for recovery\n", temp.c_str(),
                   recovery);
        else
            printf("G_DoSaveGame: could not write '%s' or '%s'\n", temp.c_str(), recovery);
        free(recovery);
        SaveFailed();
        return;
    }
    P_EndSaveBuffer();

    // A rename replaces the slot file in one step.
    if (M_RenameFileUtf8(temp.c_str(), slot.c_str()) != 0) {
        printf("G_DoSaveGame: could not move '%s' to '%s'\n", temp.c_str(), slot.c_str());
        M_RemoveFileUtf8(temp.c_str());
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

// Everything after the player records, checked (apply false) or applied.
static bool ReadLevelSections(bool apply)
{
    if (!P_UnarchivePlayers(apply) || !P_UnarchiveWorld(apply) || !P_UnarchiveThinkers(apply) ||
        !P_UnarchiveSpecials(apply))
        return false;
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
            printf("G_LoadSavedGame: '%s' is damaged: %s\n", path.c_str(), P_SaveReadError());
        P_EndSaveRead();
        Z_Free(data);
        return 0;
    }
    const uint32_t playersAt = P_SaveReadPosition();

    // The player records only need the in-game flags: check them before
    // anything of the running game changes.
    int32_t inGame[MAXPLAYERS];
    memcpy(inGame, gameFlow.playerInGame, sizeof(inGame));
    memcpy(gameFlow.playerInGame, header.playerInGame, sizeof(inGame));
    const bool playersOk = P_UnarchivePlayers(false);
    const bool anyone = header.playerInGame[0] || header.playerInGame[1] || header.playerInGame[2] ||
                        header.playerInGame[3];
    if (!playersOk || !anyone) {
        memcpy(gameFlow.playerInGame, inGame, sizeof(inGame));
        printf("G_LoadSavedGame: '%s' is damaged: %s\n", path.c_str(),
               playersOk ? "no player is in the game" : P_SaveReadError());
        P_EndSaveRead();
        Z_Free(data);
        return 0;
    }

    // A game loaded from the menu is a single-player game.
    if (startloadgame < 0) {
        gameFlow.netDemo = 0;
        gameFlow.netGame = 0;
        gameFlow.deathmatch = 0;
    }
    gameFlow.skill = header.skill;
    gameFlow.episode = header.episode;
    gameFlow.map = header.map;
    G_StartNewGame(header.skill, header.episode, header.map);
    gameFlow.levelTime = header.levelTime;

    // The rest depends on the level's sectors and lines: check it all
    // against the level before the first byte of it is applied.
    P_SaveReadSeek(playersAt);
    bool ok = ReadLevelSections(false);
    if (ok && !P_ReadSaveEndMarker()) {
        P_EndSaveRead();
        Z_Free(data);
        I_Error("Bad savegame");
    }
    if (!ok) {
        std::string message = P_SaveReadError();
        const bool complete = P_SaveReadErrorIsComplete();
        P_EndSaveRead();
        Z_Free(data);
        if (complete)
            I_Error("%s", message.c_str());
        I_Error("G_LoadSavedGame: '%s' is damaged: %s", path.c_str(), message.c_str());
    }

    P_SaveReadSeek(playersAt);
    ReadLevelSections(true);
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
