// Set-up shared by the level and renderer tests.
#include "level_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "am_map.h"
#include "d_loop.h"
#include "d_mode.h"
#include "d_player.h"
#include "deh_str.h"
#include "g_game.h"
#include "i_system.h"
#include "info.h"
#include "m_argv.h"
#include "m_menu.h"
#include "m_random.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_tick.h"
#include "qel_diagnostics.h"
#include "qel_limits.h"
#include "r_data.h"
#include "r_draw.h"
#include "r_main.h"
#include "r_things.h"
#include "s_sound.h"
#include "st_bar.h"
#include "v_video.h"
#include "w_merge.h"
#include "w_wad.h"
#include "z_zone.h"

// Engine globals that point into the zone are dropped, not freed, because Z_InitForTest replaces
// the memory under them. A new global that keeps a zone pointer between tests needs a line here
// too. The mode, mission and version are set last, so a test wanting others sets them after this
// call.
void LF_ResetGame(int32_t zone_bytes, const std::vector<const char *> &args)
{
    std::vector<const char *> argv = {"qel-vorn"};
    argv.insert(argv.end(), args.begin(), args.end());
    M_SetCommandLine(int32_t(argv.size()), argv.data());
    W_ResetForTest();
    P_FlushThingTypeLookup();   // its cache block goes with the old zone
    Z_InitForTest(zone_bytes);
    backScreen = nullptr;   // so does the border's back screen
    S_channels = nullptr;   // and the sound channels
    numSpriteDefs = 0;   // the sprite tables went with the old zone
    spriteDefs = nullptr;
    sprite_frames = SpriteFrameTable{nullptr, 0, 0};   // the merge's frame table too
    DEH_ResetForTest();
    I_ResetEmulatedDosMemory();
    P_ResetDummyBackSector();
    gameMode = MODE_COMMERCIAL;
    gameMission = MISSION_VORN2;
    gameVersion = VERSION_1_9;
}

int32_t LF_PressMenuKey(int32_t key, int32_t ch, int32_t typed)
{
    // Only a negative ch asks for the default: key 121 then gives character 121, key 200 gives 0.
    // An explicit ch of 0 is handed on as 0.
    InputEvent ev{EV_KEYDOWN, key, ch >= 0 ? ch : (key <= 127 ? key : 0), typed, 0};
    return M_HandleEvent(&ev);
}

void LF_ShowMenuPage(MenuRecord *page, int32_t row)
{
    menuActive = 1;
    M_SetupNextMenu(page);
    // Written after M_SetupNextMenu, so this row stands whatever row that call chose.
    currentRow = int16_t(row);
}

void LF_StartSinglePlayer()
{
    // The whole record is replaced, so fields not named below go back to their defaults.
    gameFlow = GameFlowState{};
    gameFlow.playerInGame[0] = 1;
    gameFlow.skill = 2;
    gameFlow.episode = 1;
    gameFlow.map = 1;
    for (PlayerRecord &p : players)
        p = PlayerRecord{};
    for (int32_t &present : playerStartPresent)
        present = 0;
    precacheGraphics = 0;
}

void LF_ResetGameFlow()
{
    gameFlow = GameFlowState{};
    gameFlow.playerInGame[0] = 1;
    for (PlayerRecord &p : players)
        p = PlayerRecord{};
    for (int32_t &present : playerStartPresent)
        present = 0;
    precacheGraphics = 0;
    gametic = 0;
    ticdup = 1;
    // Tic commands may live in a caller's local array, as in LF_WalkAndUse, so no pointer to an
    // earlier one is kept.
    current_tic_commands = nullptr;
    menuActive = 0;
    automapActive = 0;
    worldTickCount = 0;
    RNG_ClearRandom();
}

std::string LF_WriteProjectIwad(const std::string &dir, const IwadOptions &opt)
{
    WadWriter iwad;
    std::string error;
    if (!IWAD_Build(opt, iwad, &error)) {
        fprintf(stderr, "LF_WriteProjectIwad: %s\n", error.c_str());
        return "";
    }
    std::string path = dir + "/qel.wad";
    return WADW_WriteFile(iwad, path) ? path : "";
}

std::string LF_BuiltIwadPath(const char *binary_dir)
{
    return std::string(binary_dir) + "/qel.wad";
}

bool LF_StartProjectIwad(const char *binary_dir, int32_t zone_bytes)
{
    const std::string iwad = LF_BuiltIwadPath(binary_dir);
    // Tested first because LF_StartIwad turns a file it can't add into a test failure; here the
    // caller gets false and can decide for itself.
    if (access(iwad.c_str(), R_OK) != 0)
        return false;
    LF_StartIwad(iwad, zone_bytes);
    return true;
}

// The hash is built once, after the last WAD is added and before the start-up calls that look
// lumps up. The adds are checked before the capture begins, so their failure messages still reach
// the test output.
void LF_StartIwad(const std::string &iwad, int32_t zone_bytes, const std::vector<std::string> &pwads)
{
    LF_ResetGame(zone_bytes, {"-nogui"});
    EXPECT_NE(W_AddWadFile(iwad.c_str()), nullptr);
    for (const std::string &pwad : pwads)
        EXPECT_NE(W_AddWadFile(pwad.c_str()), nullptr);
    W_BuildLumpHash();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    R_Init();
    P_Init();
    P_ResolveIwadSpriteNames();
    R_InitSpriteTables(SpriteNameTable);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
}

void LF_StartIwadWithStatusBar(const std::string &iwad, GameMode mode, GameMission mission,
                               const std::vector<std::string> &pwads)
{
    // LF_StartIwad resets the game to the second game's mode and mission, so the ones asked for
    // must be set after it and before ST_Init. The renderer and play tables have by then been
    // started under the defaults. The zone is 64 MiB.
    LF_StartIwad(iwad, 64 << 20, pwads);
    gameMode = mode;
    gameMission = mission;
    testing::internal::CaptureStdout();
    ST_Init();
    R_RequestViewSize(10, 0);
    R_ApplyViewSize();
    testing::internal::GetCapturedStdout();
}

void LF_ExpectDrawnCleanly(void (*draw)())
{
    // Comparing counts from before and after keeps refusals by earlier drawing out of this check.
    const int32_t before = V_LastCriticalMessage().count;
    draw();
    EXPECT_EQ(V_LastCriticalMessage().count, before) << V_LastCriticalMessage().text;
}

bool LF_WriteAndAddWad(const WadWriter &wad, const std::string &path)
{
    if (!WADW_WriteFile(wad, path) || !W_AddWadFile(path.c_str()))
        return false;
    // The hash is rebuilt so that lookups by name take in the lumps just added.
    W_BuildLumpHash();
    return true;
}

void LF_AddPaletteAndTextures(WadWriter &wad)
{
    wad.iwad = true;
    WADW_AddLump(wad, "PLAYPAL", ART_PlayPal());
    WADW_AddLump(wad, "COLORMAP", ART_ColorMap(ART_BasePalette()));
    ART_AddTextures(wad, IwadOptions());
}

MapLevel LF_BuildLevel(MapBuilder &mb)
{
    MapLevel level;
    std::string error;
    // EXPECT and not ASSERT: gtest's ASSERT returns without a value, which this function's return
    // type doesn't allow.
    EXPECT_TRUE(MB_Build(mb, level, &error)) << error;
    return level;
}

MapLevel LF_StripsLevel()
{
    MapSector room;
    room.floor = 0;
    room.ceiling = 128;
    MapBuilder mb;
    MB_AddRect(mb, room, 0, 0, 256, 256);
    // The strips close the gap between the rooms exactly: the first runs from x 256 to 260, the
    // last (i = 19) from 332 to 336, where the second room begins.
    for (int i = 0; i < 20; i++)
        MB_AddRect(mb, room, 256 + 4 * i, 0, 260 + 4 * i, 256);
    MB_AddRect(mb, room, 336, 0, 592, 256);
    MB_AddThing(mb, 32, 32, 0, 1);
    return LF_BuildLevel(mb);
}

bool LF_AddArtLevelWad(const MapLevel &level, const std::string &path)
{
    WadWriter wad;
    wad.iwad = true;
    IwadOptions opt;
    ART_AddTextures(wad, opt);
    ART_AddFlats(wad, opt);
    MB_AddToWad(wad, "MAP01", level);
    if (!LF_WriteAndAddWad(wad, path))
        return false;
    // Textures and flats are loaded only now, when the new WAD's lumps can be found.
    R_InitTextures();
    R_LoadFlatRange();
    return true;
}

bool LF_LoadArtLevel(const MapLevel &level, const std::string &path)
{
    if (!LF_AddArtLevelWad(level, path))
        return false;
    LF_SetupLevelQuietly(1, 1);
    return true;
}

void LF_PlaceOnFloor(MapObject *mo, Fixed x, Fixed y)
{
    // Unlinked while the old coordinates still hold and linked again at the new ones, so the
    // subsector read below is that of the new spot. Both heights come from the sector under the
    // object's centre; neighbours its radius reaches into are not considered.
    P_UnlinkThing(mo);
    mo->x = x;
    mo->y = y;
    P_LinkThing(mo);
    mo->z = mo->floorHeight = mo->subsector->sector->floorHeight;
    mo->ceilingHeight = mo->subsector->sector->ceilingHeight;
}

// The zone's ZoneBlock header lies directly before the memory it hands out, and a header without
// ZONEID counts as freed. Works only for objects that came from the zone.
static bool RecordFreed(const MapObject *mo)
{
    return reinterpret_cast<const ZoneBlock *>(reinterpret_cast<const char *>(mo) - sizeof(ZoneBlock))->id != ZONEID;
}

void LF_WalkAndUse(int32_t tics, bool turning)
{
    TicCommand cmds[NET_MAXPLAYERS] = {};
    current_tic_commands = cmds;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int32_t tic = 0; tic < tics; tic++) {
        // The command starts from zero each tic, so use is down for a single tic (0, 35, 70 and so
        // on) and released on the next. With turning set, tics 0 to 9, 70 to 79 and so on turn by
        // 512 each.
        cmds[0] = TicCommand{};
        cmds[0].forward_move = 25;
        cmds[0].turn = turning && tic % 70 < 10 ? 512 : 0;
        cmds[0].buttons = tic % 35 == 0 ? BT_USE : 0;
        G_Tick();
        gametic++;
    }
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    // cmds ends with this function, so the global must not go on pointing at it.
    current_tic_commands = nullptr;
}

// Each walk stops at the first freed record it meets, so a list adds at most one to the count. A
// freed object still linked in both a block cell and a sector can be counted twice. The link to
// follow is passed as a member pointer, so one walker serves both kinds of list.
int32_t LF_FreedRecordsInThingLists()
{
    int32_t freed = 0;
    // A freed record's links are not followed; a cap ends a looping list.
    auto walk = [&](MapObject *mo, MapObject *MapObject::*next) {
        for (int32_t steps = 0; mo && steps < 100000; steps++) {
            if (RecordFreed(mo)) {
                freed++;
                return;
            }
            mo = mo->*next;
        }
    };
    const int32_t cells = P_LoadedBlockCells();
    for (int32_t i = 0; i < cells; i++)
        walk(blockmap.links[i], &MapObject::blockNext);
    for (int32_t i = 0; i < numSectors; i++)
        walk(sectors[i].thingList, &MapObject::sectorNext);
    return freed;
}

void LF_StartRendererQuietly(bool level)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    R_Init();
    R_RequestViewSize(11, 0);
    R_ApplyViewSize();
    // gtest allows one capture per stream at a time, so these must end before LF_SetupLevelQuietly
    // starts its own.
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    if (level)
        LF_SetupLevelQuietly(1, 1);
}

void LF_SetupLevelQuietly(int32_t episode, int32_t map)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    P_SetupLevel(episode, map);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
}

bool LF_PlaceEye(int eye)
{
    if (!players[0].mapObject)
        return false;
    // Heights are fixed point, so whole units are scaled by FX_UNIT: eye 41 over feet at 0 gives
    // 41 * FX_UNIT. Only viewZ changes; the body stays where it is.
    players[0].viewZ = players[0].mapObject->z + eye * FX_UNIT;
    return true;
}

void LF_PutAwayWeapon()
{
    for (WeaponSprite &slot : players[0].weaponSprites)
        slot.state = nullptr;
}

void LF_RecordPixelOwners()
{
    static const uint8_t colors[16] = {16, 176, 216, 231, 112, 195, 202, 251, 26, 183, 232, 164, 122, 198, 240, 254};
    pixelOwners = nullptr;   // the last one went with the old zone
    QEL_InitDiagnostics(colors, 16, 128);
    visplaneDiagScreen = ScreenBuffer;
    pixelOwnersAlways = true;
}

void LF_RestoreRenderDefaults()
{
    pixelOwners = nullptr;
    pixelOwnersAlways = false;
    visplaneDiagScreen = nullptr;
    qel_vanilla_limits = 1;
    QEL_SetEngineLimits("VORN+");
}

// The first row sets the width, so there must be at least one row and none longer than it. A
// character's value is its code minus 48: '9' gives 9, 'A' gives 17.
ArtImage LF_Picture(const std::vector<std::string> &rows, int32_t left, int32_t top)
{
    ArtImage img = ART_NewImage(int32_t(rows[0].size()), int32_t(rows.size()));
    img.left = left;
    img.top = top;
    for (size_t y = 0; y < rows.size(); y++)
        for (size_t x = 0; x < rows[y].size(); x++)
            if (rows[y][x] != '.')
                ART_Put(img, int32_t(x), int32_t(y), int16_t(rows[y][x] - '0'));
    return img;
}

// Points the engine's level globals into this object, so it must stay in place, uncopied, for as
// long as they are used. The memset leaves sec[1] with floor and ceiling both 0, which makes it
// the closed sector. It also empties the block links, so Build has to come before anything is
// spawned.
void TinyLevel::Build(Wall wall, Fixed wall_x)
{
    memset(this, 0, sizeof(*this));
    sec[0].ceilingHeight = 128 * FX_UNIT;
    ss[0].sector = &sec[0];
    ss[1].sector = &sec[1];
    sectors = sec;
    numSectors = wall == NONE ? 1 : 2;
    subsectors = ss;
    numSubsectors = numSectors;
    node.x = wall_x;
    // With dx 0 and dy positive the partition runs north through wall_x.
    node.dy = FX_UNIT;
    // child 0 holds x > wall_x, child 1 x <= wall_x
    node.children[0] = NF_SUBSECTOR | (wall == EAST ? 1 : 0);
    node.children[1] = NF_SUBSECTOR | (wall == WEST ? 1 : 0);
    nodes = &node;
    // Without a wall there is one subsector and nothing to split, so the node is not counted.
    numNodes = wall == NONE ? 0 : 1;
    blockmap = {};
    blockmap.originX = blockmap.originY = -1024 * FX_UNIT;
    // 16 blocks of 128 units span -1024 to 1024, and 16 * 16 cells match the size of links.
    blockmap.columns = blockmap.rows = 16;
    blockmap.links = links;
    blockmap.cells = blockmap.columns * blockmap.rows;
}

void LF_EmptyLumpTable(int32_t zone_bytes)
{
    // The flag outlives the call, so zone_bytes matters only the first time; later calls just
    // empty the lump table.
    static bool zone_ready = false;
    if (!zone_ready) {
        Z_InitForTest(zone_bytes);
        zone_ready = true;
    }
    W_ResetForTest();
}

void LF_StartTinyWorld(TinyLevel &level)
{
    P_FlushThingTypeLookup();
    Z_InitForTest(4 << 20);
    P_InitThinkerList();
    // Built without a wall. A test that wants one calls Build again after this and before it
    // spawns anything.
    level.Build();
    memset(players, 0, sizeof(players));
    gameFlow = GameFlowState{};
    gameFlow.skill = 2;
}

MapObject *LF_StartTinyWorldWithPlayer(TinyLevel &level)
{
    LF_StartTinyWorld(level);
    // Set after LF_StartTinyWorld, which clears gameFlow, and before the spawn, which gives a body
    // only to a player in game.
    gameFlow.playerInGame[0] = 1;
    menuActive = 0;
    worldTickCount = 0;
    gameVersion = VERSION_1_9;
    gameMode = MODE_COMMERCIAL;
    RNG_ClearRandom();
    MapThing start{0, 0, 0, 1, 7};
    P_SpawnMapThing(&start);
    MapObject *mo = players[0].mapObject;
    if (!mo)
        return nullptr;
    // Health is kept in both the player and his body, so the two are set together.
    players[0].health = mo->health = 100;
    players[0].readyWeapon = WP_PISTOL;
    return mo;
}
