// Demo recording and playback: the header, one command per present player per
// tic, the end marker, and the ends of recordings, playbacks and time demos.
#include "g_demo.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d_loop.h"
#include "d_mode.h"
#include "d_title.h"
#include "deh_str.h"
#include "g_game.h"
#include "g_input.h"
#include "i_system.h"
#include "m_argv.h"
#include "m_misc.h"
#include "p_inter.h"
#include "p_setup.h"
#include "qel_limits.h"
#include "w_wad.h"
#include "z_zone.h"

// Settings bound to the configuration file.
KeyCode key_demo_quit = 'q';
int vanilla_demo_limit = 1;

int32_t longTics;

// The recording: a growable zone buffer written to the file when it ends.
static struct {
    char    *fileName;
    uint8_t *start, *pos, *end;
    int32_t  longTics;
} record;

// The playback: the cached lump, read in place and never past its end.
static struct {
    const char    *lumpName;
    int32_t        lump;        // -1 when no lump is held
    const uint8_t *start, *pos, *end;
    int32_t        longTics;
} play = {nullptr, -1, nullptr, nullptr, nullptr, 0};

static uint32_t timeDemoStart;

static const char *const OverflowText = "Demo overflow (vanilla stops record here)";
static const char *const LongTicsFeature = "Vorn 1.91 demo format";

int32_t G_DemoVersionCode()
{
    switch (gameVersion) {
    case VERSION_1_2:
        I_Error("Vorn 1.2 does not have a version code!");
    case VERSION_1_666:
        return 106;
    case VERSION_1_7:
        return 107;
    case VERSION_1_8:
        return 108;
    default:
        return 109;
    }
}

//
// Commands
//

static int32_t CommandSize(int32_t long_tics)
{
    return long_tics ? 5 : 4;
}

// Reads one command at p (CommandSize bytes must be there); the chat
// character and the consistency byte stay as they were.
static void DecodeCommand(const uint8_t *p, int32_t long_tics, TicCommand *command)
{
    command->forward_move = int8_t(*p++);
    command->side_move = int8_t(*p++);
    if (long_tics) {
        uint16_t turn = *p++;
        turn |= uint16_t(*p++) << 8;
        command->turn = int16_t(turn);
    } else {
        command->turn = int16_t(uint16_t(*p++) << 8);
    }
    command->buttons = *p;
}

static uint8_t *EncodeCommand(uint8_t *p, int32_t long_tics, const TicCommand *command)
{
    *p++ = uint8_t(command->forward_move);
    *p++ = uint8_t(command->side_move);
    if (long_tics)
        *p++ = uint8_t(command->turn & 0xff);
    *p++ = uint8_t((command->turn >> 8) & 0xff);
    *p++ = command->buttons;
    return p;
}

//
// Recording
//

void G_PrepareDemoRecording(const char *name)
{
    gameFlow.userGame = 0;

    const size_t length = strlen(name) + 5;
    record.fileName = (char *)Z_Malloc(int32_t(length), ZONE_STATIC, nullptr);
    DEH_FormatToBuffer(record.fileName, length, "%s.lmp", name);

    int32_t size = DEMO_DEFAULT_BUFFER;
    const int32_t i = M_FindArgWithValues("-maxdemo", 1);
    if (i > 0) {
        // Below 1 KiB the buffer could not hold a tic of four players and
        // the end marker, and doubling nothing never makes room.
        int32_t kib = atoi(command_line.arguments[i + 1]);
        if (kib < 1)
            kib = 1;
        if (kib > 0x100000)   // 1 GiB: doubling beyond that would overflow the size
            kib = 0x100000;
        size = kib * 1024;
    }
    record.start = record.pos = (uint8_t *)Z_Malloc(size, ZONE_STATIC, nullptr);
    record.end = record.start + size;
    gameFlow.demoRecording = 1;
}

void G_WriteDemoHeader()
{
    record.pos = record.start;
    longTics = G_RecordExtensionAllowed(M_FindArg("-longtics") > 0, LongTicsFeature);
    record.longTics = longTics;
    lowResTurning = !longTics;

    uint8_t *p = record.pos;
    *p++ = uint8_t(longTics ? DEMO_VERSION_LONGTICS : G_DemoVersionCode());
    *p++ = uint8_t(gameFlow.skill);
    *p++ = uint8_t(gameFlow.episode);
    *p++ = uint8_t(gameFlow.map);
    *p++ = uint8_t(gameFlow.deathmatch);
    *p++ = uint8_t(gameFlow.respawnOption);
    *p++ = uint8_t(gameFlow.fastOption);
    *p++ = uint8_t(gameFlow.noMonstersOption);
    *p++ = uint8_t(gameFlow.consolePlayer);
    for (int32_t i = 0; i < MAXPLAYERS; ++i)
        *p++ = uint8_t(gameFlow.playerInGame[i]);
    record.pos = p;
}

// Doubles the buffer; what was written so far moves along.
static void GrowRecordBuffer()
{
    if (vanilla_demo_limit) {
        QEL_PrintWarning(OverflowText, 1);
        P_SetCriticalMessage("G_WriteDemoTiccmd:", OverflowText, 140);
    }
    const ptrdiff_t used = record.pos - record.start;
    const ptrdiff_t size = record.end - record.start;
    // A fatal error here still writes the file: the exit function finishes
    // the recording from the old buffer, which is kept until the copy.
    if (size > INT32_MAX / 2)
        I_Error("G_WriteDemoTiccmd: the demo cannot grow past %i bytes", int32_t(size));
    uint8_t *bigger = (uint8_t *)Z_Malloc(int32_t(size * 2), ZONE_STATIC, nullptr);
    memcpy(bigger, record.start, size_t(used));
    Z_Free(record.start);
    record.start = bigger;
    record.pos = bigger + used;
    record.end = bigger + size * 2;
}

void G_WriteDemoTiccmd(TicCommand *command)
{
    if (key_demo_quit >= 0 && key_demo_quit < NUM_GAME_KEYS && gameKeyDown[key_demo_quit])
        G_FinishDemo();

    // Grown before the write rather than after it, so that a command never
    // lands past the end; the condition is the same.
    if (record.pos > record.end - 16)
        GrowRecordBuffer();

    uint8_t *const at = record.pos;
    EncodeCommand(at, record.longTics, command);
    // What the game runs is what a playback will read: without long tics
    // the turn loses its low byte.
    DecodeCommand(at, record.longTics, command);
    record.pos = at + CommandSize(record.longTics);
}

//
// Playback
//

void G_RequestDemoPlayback(const char *lump_name)
{
    play.lumpName = lump_name;
    gameFlow.gameAction = GA_PLAYDEMO;
    if (gameFlow.demoRecording || gameFlow.demoWarpMap) {
        gameFlow.noDrawing = 1;
        singletics = 1;
    }
}

void G_RequestTimeDemo(const char *lump_name)
{
    gameFlow.noDrawing = M_FindArg("-nodraw") > 0;
    play.lumpName = lump_name;
    gameFlow.timeDemo = 1;
    singletics = 1;
    gameFlow.gameAction = GA_PLAYDEMO;
}

// The release the version byte stands for.
static const char *VersionName(int32_t code, char *buffer, size_t size)
{
    if (code >= 0 && code <= 4)
        return "v1.0/v1.1/v1.2";
    switch (code) {
    case 104: return "v1.4";
    case 105: return "v1.5";
    case 106: return "v1.6/v1.666";
    case 107: return "v1.7/v1.7a";
    case 108: return "v1.8";
    case 109: return "v1.9";
    case 111: return "v1.91 hack demo?";
    default:
        M_FormatBounded(buffer, size, "%i.%i (unknown)", code / 100, code % 100);
        return buffer;
    }
}

[[noreturn]] static void VersionMismatch(int32_t read)
{
    char unknown[16];
    I_Error("Demo is from a different game version!\n"
            "(read %i, should be %i)\n"
            "\n"
            "*** You may need to upgrade your version of Vorn to v1.9. ***\n"
            "    See: https://qel.example.org/wiki/index.php/Getting_v1.9\n"
            "    This appears to be %s.",
            read, G_DemoVersionCode(), VersionName(read, unknown, sizeof(unknown)));
}

// Refuses header bytes that would make the game index past its four
// players or play a demo without anyone in it.
static void CheckDemoPlayers(const uint8_t *header)
{
    const int32_t console = header[8];
    if (console >= MAXPLAYERS)
        I_Error("G_StartDemoPlayback: demo %s is damaged (console player %i)", M_EscapedText(play.lumpName).c_str(),
                console);
    int32_t present = 0;
    for (int32_t i = 0; i < MAXPLAYERS; ++i)
        present += header[9 + i] != 0;
    if (present == 0)
        I_Error("G_StartDemoPlayback: demo %s is damaged (no player in the game)", M_EscapedText(play.lumpName).c_str());
    if (header[9 + console] == 0)
        I_Error("G_StartDemoPlayback: demo %s is damaged (console player %i is not in the game)",
                play.lumpName, console);
}

void G_StartDemoPlayback()
{
    // A demo asked for on the command line must exist; a title demo that
    // the IWAD lacks is passed over, as a demo too short to hold a header is.
    int32_t lump;
    if (gameFlow.singleDemo || gameFlow.timeDemo)
        lump = W_GetNumForName(play.lumpName);
    else
        lump = W_LookupLump(play.lumpName);
    gameFlow.gameAction = GA_NONE;

    play.lump = lump;
    int32_t length = 0;
    if (lump >= 0) {
        play.start = (const uint8_t *)W_CacheLumpNum(lump, ZONE_STATIC);
        length = W_LumpLength(lump);
    } else {
        play.start = nullptr;
    }
    play.pos = play.start;
    play.end = play.start + length;

    if (length < DEMO_HEADER_SIZE) {
        gameFlow.demoPlayback = 1;
        G_FinishDemo();
        return;
    }

    const uint8_t *p = play.start;
    const int32_t version = *p++;
    if (version == DEMO_VERSION_LONGTICS && G_PlaybackExtensionAllowed(true, lump, LongTicsFeature)) {
        longTics = 1;
    } else {
        longTics = 0;
        if (version != G_DemoVersionCode())
            VersionMismatch(version);
    }
    play.longTics = longTics;
    CheckDemoPlayers(play.start);

    const int32_t skill = *p++;
    const int32_t episode = *p++;
    const int32_t map = *p++;
    gameFlow.deathmatch = *p++;
    gameFlow.respawnOption = *p++;
    gameFlow.fastOption = *p++;
    gameFlow.noMonstersOption = *p++;
    gameFlow.consolePlayer = *p++;
    int32_t players_in_game = 0;
    for (int32_t i = 0; i < MAXPLAYERS; ++i) {
        gameFlow.playerInGame[i] = *p++ != 0;
        players_in_game += gameFlow.playerInGame[i];
    }
    play.pos = p;

    if (gameFlow.playerInGame[1] || M_FindArg("-solo-net") > 0 || M_FindArg("-netdemo") > 0) {
        gameFlow.netGame = 1;
        gameFlow.netDemo = 1;
    }

    precacheGraphics = 0;
    G_StartNewGame(skill, episode, map);
    precacheGraphics = 1;

    gameFlow.userGame = 0;
    timeDemoStart = I_TicsSinceStart();
    gameFlow.demoPlayback = 1;
    gameFlow.demoPlayedTics = 0;
    gameFlow.demoTotalTics = 0;
    gameFlow.gameStartTic = gametic;

    // Whole records only: a cut-off last record is never played.
    const ptrdiff_t step = ptrdiff_t(CommandSize(longTics)) * players_in_game;
    for (const uint8_t *q = play.pos; q < play.end && *q != DEMO_END_MARKER && play.end - q >= step; q += step)
        ++gameFlow.demoTotalTics;
}

void G_ReadDemoTicCommand(TicCommand *command)
{
    if (!gameFlow.demoPlayback || play.pos == nullptr)
        return;   // no demo loaded: the command stays as it came
    if (play.pos >= play.end || *play.pos == DEMO_END_MARKER) {
        // A demo that simply stops where its marker should be ends as if
        // the marker were there.
        G_FinishDemo();
        return;
    }
    const int32_t size = CommandSize(play.longTics);
    if (play.end - play.pos < size) {
        printf("G_ReadDemoTicCommand: demo %s is cut off in the middle of a command\n",
               M_EscapedText(play.lumpName).c_str());
        G_FinishDemo();
        return;
    }
    DecodeCommand(play.pos, play.longTics, command);
    play.pos += size;
}

//
// The end of a demo
//

// A demo that ends the program does so cleanly, unless the program is already
// on its way out (the demo is finished by an exit function then).
static void EndProgramAfterDemo()
{
    if (!I_ProgramIsExiting())
        I_ExitProgram();
}

int32_t G_FinishDemo()
{
    if (gameFlow.timeDemo) {
        gameFlow.timeDemo = 0;
        gameFlow.demoPlayback = 0;
        // cut short by a quit or an error: no figures to report
        if (I_ProgramIsExiting())
            return 1;
        const int32_t realtics = int32_t(I_TicsSinceStart() - timeDemoStart);
        // No real tic at all would divide by zero.
        const float fps = realtics > 0 ? float(gametic) * 35.0f / float(realtics) : 0.0f;
        // a finished time demo is a result, not a failure: no box, exit code 0
        printf("Timed %i gametics in %i realtics.\nAverage fps: %f\n", gametic, realtics, double(fps));
        I_ExitProgram();
    }

    if (gameFlow.demoPlayback) {
        if (play.lump >= 0)
            W_ReleaseLumpNum(play.lump);
        play.lump = -1;
        play.start = play.pos = play.end = nullptr;
        gameFlow.demoPlayback = 0;
        gameFlow.netDemo = 0;
        gameFlow.respawnOption = gameFlow.fastOption = gameFlow.noMonstersOption = 0;
        gameFlow.netGame = 0;
        gameFlow.deathmatch = 0;
        for (int32_t i = 1; i < MAXPLAYERS; ++i)
            gameFlow.playerInGame[i] = 0;
        gameFlow.consolePlayer = 0;
        if (gameFlow.singleDemo) {
            EndProgramAfterDemo();
            return 1;
        }
        D_RequestTitleAdvance();
        return 1;
    }

    if (gameFlow.demoRecording) {
        // The growth check always leaves room for the marker.
        *record.pos++ = DEMO_END_MARKER;
        const bool saved = M_SaveBufferToFile(record.fileName, record.start, size_t(record.pos - record.start));
        Z_Free(record.start);
        record.start = record.pos = record.end = nullptr;
        gameFlow.demoRecording = 0;
        if (!saved)
            I_Error("G_FinishDemo: could not write the demo %s", record.fileName);
        printf("Demo %s recorded\n", record.fileName);
        EndProgramAfterDemo();
        return 1;
    }
    return 0;
}

//
// Formats the old executables cannot read
//

int32_t G_RecordExtensionAllowed(bool wanted, const char *feature)
{
    if (!wanted || M_FindArg("-strictdemos") > 0)
        return 0;
    printf("Warning: Recording a demo file with a non-vanilla extension (%s). "
           "Use -strictdemos to disable this extension.\n",
           feature);
    return 1;
}

int32_t G_PlaybackExtensionAllowed(bool wanted, int32_t lump, const char *feature)
{
    if (!wanted || M_FindArg("-strictdemos") > 0)
        return 0;
    const char *path = "";
    if (lump >= 0 && lump < numlumps && lump_table[lump]->wad != nullptr && lump_table[lump]->wad->path != nullptr)
        path = lump_table[lump]->wad->path;
    char *lower = strdup(path);
    if (lower == nullptr)
        I_Error("Failed to duplicate string (length %llu)\n", (unsigned long long)strlen(path));
    for (char *c = lower; *c != '\0'; ++c)
        *c = char(tolower((unsigned char)*c));
    const bool file = M_EndsWith(lower, ".lmp");
    free(lower);
    if (!file) {
        printf("Warning: WAD contains demo with a non-vanilla extension (%s)\n", feature);
        return 0;
    }
    printf("Warning: Playing back a demo file with a non-vanilla extension (%s). "
           "Use -strictdemos to disable this extension.\n",
           feature);
    return 1;
}
