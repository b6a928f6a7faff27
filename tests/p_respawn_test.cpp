// Respawn at cooperative and deathmatch starts, the fog that marks a spawn,
// the body queue and the player record at a level's edges, on a small level
// loaded through the level set-up.
#include <gtest/gtest.h>

#include <string>

#include "level_fixture.h"
#include "map_builder.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "d_items.h"
#include "d_player.h"
#include "deh_main.h"
#include "g_game.h"
#include "info.h"
#include "m_random.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_respawn.h"
#include "p_setup.h"
#include "p_tick.h"
#include "r_data.h"
#include "r_defs.h"
#include "st_bar.h"
#include "tables.h"
#include "w_wad.h"

namespace {

// Objects hold fixed-point coordinates while the spots below are in whole map units, so positions
// are compared as units * U.
constexpr Fixed U = FX_UNIT;

// Coordinates are whole map units and the angle is in degrees, the form in which map things are
// stored.
struct Spot { int x, y, angle; };

// Four player starts along the south wall, deathmatch starts along the north.
constexpr Spot PLAYER_SPOTS[4] = {{64, 64, 0}, {192, 64, 90}, {320, 64, 0}, {448, 64, 0}};
// The order matters: Load adds the spots in this order, and the random draw test uses one index
// for both this table and deathmatchStarts.
constexpr Spot DM_SPOTS[4] = {{128, 448, 0}, {384, 448, 90}, {640, 448, 180}, {896, 448, 270}};

// SetUp leaves the level unloaded, because the tests differ in players, deathmatch starts and
// mode; a test calls Load first and then moves, kills or respawns players in that level.
class RespawnTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        LF_ResetGame(16 << 20);
        LF_StartSinglePlayer();
        dir = TMP_MakeDir("qel-respawn");
    }
    void TearDown() override
    {
        // The level WAD that Load adds lies in dir, so the WAD state is reset before the directory
        // is removed.
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }

    // A 1024 x 512 room (floor 16) with the starts above, dm_count of the
    // deathmatch starts; the given players in game, a network game when more
    // than one.
    void Load(int players_in_game = 1, int dm_count = 4, int32_t deathmatch = 0)
    {
        MapBuilder mb;
        MapSector room;
        room.floor = 16;
        room.ceiling = 160;
        MB_AddRect(mb, room, 0, 0, 1024, 512);
        // Thing types 1 to 4 are the player starts, so playerStarts[i].type is i + 1 after set-up;
        // the tests use this to see that a borrowed number was given back.
        for (int i = 0; i < 4; i++)
            MB_AddThing(mb, PLAYER_SPOTS[i].x, PLAYER_SPOTS[i].y, PLAYER_SPOTS[i].angle, i + 1);
        // Type 11 is a deathmatch start. With dm_count 3 the last spot is left out, which is one
        // fewer than the game requires.
        for (int i = 0; i < dm_count; i++)
            MB_AddThing(mb, DM_SPOTS[i].x, DM_SPOTS[i].y, DM_SPOTS[i].angle, 11);
        MapLevel level;
        std::string error;
        ASSERT_TRUE(MB_Build(mb, level, &error)) << error;

        ASSERT_TRUE(LF_AddArtLevelWad(level, dir + "/levels.wad"));
        // The player flags and the game mode must be in place before the level set-up, which
        // spawns the players by them.
        for (int i = 0; i < players_in_game; i++)
            gameFlow.playerInGame[i] = 1;
        // Deathmatch makes a network game even with one player; without either, a respawn reloads
        // the level instead of using a start.
        gameFlow.netGame = players_in_game > 1 || deathmatch;
        gameFlow.deathmatch = deathmatch;
        LF_SetupLevelQuietly(1, 1);
    }

    // Moves the object there by hand.
    static void Place(MapObject *mo, int x, int y)
    {
        // The links depend on the position, so the object is unlinked at its old place and linked
        // again at the new one. No collision check is made, and z is left as it is.
        P_UnlinkThing(mo);
        mo->x = x * U;
        mo->y = y * U;
        P_LinkThing(mo);
    }

    static int32_t CountOfType(int32_t type)
    {
        // The list is a ring closed by the sentinel. An object marked removed can still be linked
        // in it, so the mark is tested as well as the type; the comparison adds 0 or 1.
        int32_t n = 0;
        for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next) {
            if (t->routine == P_MapObjectThinker)
                n += P_ObjectOfThinker(t)->type == type && !P_ObjectOfThinker(t)->removed;
        }
        return n;
    }

    // The newest live object of the type.
    static MapObject *Newest(int32_t type)
    {
        // A later match replaces an earlier one, so the result is the last in list order, which is
        // the newest because new thinkers join at the end. The result is null when nothing
        // matches.
        MapObject *found = nullptr;
        for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next) {
            if (t->routine == P_MapObjectThinker && P_ObjectOfThinker(t)->type == type &&
                !P_ObjectOfThinker(t)->removed)
                found = P_ObjectOfThinker(t);
        }
        return found;
    }

    // Kills the player in place: a corpse that stands in nobody's way.
    static MapObject *Die(int32_t slot)
    {
        // No damage code runs, so no random numbers are drawn and no death frames are entered. The
        // body stays tied to the player until the respawn, and it is returned because
        // players[slot].mapObject may then point to a new object.
        MapObject *body = players[slot].mapObject;
        body->flags &= ~MF_SOLID;
        body->health = 0;
        players[slot].playerState = PST_REBORN;
        return body;
    }
};

TEST_F(RespawnTest, SinglePlayerRespawnRestartsTheLevel)
{
    Load();
    MapObject *body = Die(0);
    // An unchanged index at the end shows that the respawn drew no random number, as a player
    // spawn or a deathmatch pick would have done.
    const int32_t index = rng_play_index;
    G_RespawnPlayer(0);
    EXPECT_EQ(gameFlow.gameAction, GA_LOADLEVEL);
    EXPECT_EQ(body->player, &players[0]) << "the body is left alone";
    EXPECT_EQ(players[0].mapObject, body);
    EXPECT_EQ(rng_play_index, index);
    EXPECT_EQ(bodyQueueSlot, 0);
}

TEST_F(RespawnTest, CooperativeRespawnAtAFreeOrABorrowedStart)
{
    Load(2);
    ASSERT_NE(players[1].mapObject, nullptr);

    // Own start free: the player comes back there; the corpse is queued and
    // a fog marks the spot, 20 units ahead along the start's angle.
    MapObject *body = Die(0);
    // The corpse is moved off the start, so the coordinates checked below cannot be those of the
    // old body.
    Place(body, 700, 200);
    int32_t fogs = CountOfType(MT_TELEPORT_FOG);
    G_RespawnPlayer(0);
    ASSERT_NE(players[0].mapObject, body);
    EXPECT_EQ(players[0].mapObject->x, 64 * U);
    EXPECT_EQ(players[0].mapObject->y, 64 * U);
    EXPECT_EQ(players[0].playerState, PST_LIVE);
    EXPECT_EQ(body->player, nullptr) << "the old body is an ordinary corpse";
    EXPECT_FALSE(body->removed);
    EXPECT_EQ(bodyQueue[0], body);
    EXPECT_EQ(bodyQueueSlot, 1);
    EXPECT_EQ(CountOfType(MT_TELEPORT_FOG), fogs + 1);
    MapObject *fog = Newest(MT_TELEPORT_FOG);
    // The cosine for angle 0 is 65535, not 65536, so the fog stands 1310700 fractions ahead, 20
    // short of 20 full units. The sine is 25 there, which shifts y by 500 fractions.
    EXPECT_EQ(fog->x, 64 * U + 20 * TAB_FineCosine[0]);
    EXPECT_EQ(fog->y, 64 * U + 20 * TAB_FineSine[0]);
    EXPECT_EQ(fog->z, 16 * U) << "on the floor of the spot";

    // Own start blocked by player 2: player 1 borrows the first free start,
    // player 2's, whose number is lent only for the spawn.
    Place(players[1].mapObject, 64, 64);
    // This is the object made by the first respawn; it becomes the second corpse and goes into
    // place 1 of the queue.
    Place(players[0].mapObject, 700, 300);
    body = Die(0);
    G_RespawnPlayer(0);
    EXPECT_EQ(players[0].mapObject->x, 192 * U);
    EXPECT_EQ(players[0].mapObject->y, 64 * U);
    EXPECT_EQ(players[0].mapObject->player, &players[0]);
    EXPECT_EQ(playerStarts[1].type, 2);
    EXPECT_EQ(bodyQueue[1], body);
    fog = Newest(MT_TELEPORT_FOG);
    // The full circle has 8192 table steps, 1024 for every 45 degrees, so 90 degrees is index
    // 2048.
    EXPECT_EQ(fog->x, 192 * U + 20 * TAB_FineCosine[2048]) << "the borrowed start's angle, 90";
    EXPECT_EQ(fog->y, 64 * U + 20 * TAB_FineSine[2048]);
}

TEST_F(RespawnTest, NoFreeStartFallsBackToTheOwnOne)
{
    Load(2);
    // Solid blockers on all four starts.
    for (const Spot &s : PLAYER_SPOTS) {
        MapObject *blocker = P_SpawnMapObject(s.x * U, s.y * U, ONFLOORZ, MT_BARREL);
        ASSERT_TRUE(blocker->flags & MF_SOLID);
    }
    MapObject *body = Die(0);
    // The corpse is not solid and lies elsewhere, so the barrels alone are what makes the checks
    // fail.
    Place(body, 700, 200);
    const int32_t fogs = CountOfType(MT_TELEPORT_FOG);
    G_RespawnPlayer(0);
    EXPECT_EQ(players[0].mapObject->x, 64 * U);
    EXPECT_EQ(players[0].mapObject->y, 64 * U);
    EXPECT_EQ(CountOfType(MT_TELEPORT_FOG), fogs) << "no check passed: no fog";
    // The body is queued by a check that passes. The fallback spawns without one, so the corpse
    // stays out of the queue.
    EXPECT_EQ(bodyQueueSlot, 0);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(playerStarts[i].type, i + 1);
}

TEST_F(RespawnTest, FirstSpawnOfALevelAvoidsEarlierPlayersOnly)
{
    Load();
    // A slot without an object marks the first spawn of a level. G_CheckSpot then compares the
    // spot with the objects of lower slots and skips the collision test, the queue and the fog.
    for (PlayerRecord &p : players)
        p.mapObject = nullptr;
    const MapThing same = {100, 100, 0, 1, 7};
    const MapThing other = {300, 100, 0, 1, 7};
    players[0].mapObject = P_SpawnMapObject(100 * U, 100 * U, ONFLOORZ, MT_PLAYER);
    const int32_t fogs = CountOfType(MT_TELEPORT_FOG);
    EXPECT_EQ(G_CheckSpot(1, &same), 0) << "player 1 already stands there";
    EXPECT_EQ(G_CheckSpot(1, &other), 1);
    // The object itself still stands on the spot, but no player record points to it any more, so
    // it does not count.
    players[0].mapObject = nullptr;
    EXPECT_EQ(G_CheckSpot(0, &same), 1) << "slot 0 has no earlier player to avoid";
    EXPECT_EQ(CountOfType(MT_TELEPORT_FOG), fogs) << "first spawns bring no fog";
    EXPECT_EQ(bodyQueueSlot, 0);
}

TEST_F(RespawnTest, FogDirectionByStartAngle)
{
    Load();
    MapObject *body = players[0].mapObject;
    // The player needs an object here, since a first spawn brings no fog. It is made passable and
    // moved away so that it cannot block the start used below.
    body->flags &= ~MF_SOLID;
    Place(body, 900, 100);
    // Angles from 180 degrees on take what the old executables read at a
    // negative table index.
    struct Case { int16_t angle; Fixed xa, ya; } cases[] = {
        {0,   65535,  25},
        {-44, 65535,  25},
        {44,  65535,  25},
        {45,  46323,  46358},
        {90,  -25,    65535},
        {179, -46358, 46323},
        {180, 25,     -170910304},
        {224, 25,     -170910304},
        {225, 65586,  -65485},
        {270, 25,     25},
        {315, 46358,  65586},
        {359, 46358,  65586},
    };
    // Degrees are cut to whole steps of 45 towards zero, so -44 and 44 both give step 0, and 224
    // gives the same step as 180. The twelve passes queue the same body twelve times, which stays
    // below the 32 places, so it is not removed on the way.
    for (const Case &c : cases) {
        const MapThing start = {500, 250, c.angle, 1, 7};
        ASSERT_EQ(G_CheckSpot(0, &start), 1) << c.angle;
        // No tic runs between the passes, so the earlier fogs are still in the level and the
        // newest one has to be picked.
        const MapObject *fog = Newest(MT_TELEPORT_FOG);
        // The sum is made in unsigned numbers, because 20 x -170910304 does not fit in 32 signed
        // bits. It wraps from -3418206080 to 876761216, which puts the fog for angle 180 at a y of
        // about 13628 units.
        EXPECT_EQ(fog->x, Fixed(uint32_t(500 * U) + 20u * uint32_t(c.xa))) << c.angle;
        EXPECT_EQ(fog->y, Fixed(uint32_t(250 * U) + 20u * uint32_t(c.ya))) << c.angle;
        EXPECT_EQ(fog->z, 16 * U) << c.angle;
    }
    // Angle 180 sends the fog far away in y; 270 only 20 x 25 fractions off.
    EXPECT_EQ(Fixed(uint32_t(250 * U) + 20u * uint32_t(-170910304)), 250 * U - 3418206080u);
}

TEST_F(RespawnTest, StartAnglesOutsideTheTableAreFatal)
{
    Load();
    // The angle is divided by 45 and multiplied by 1024: 360 gives 8192, and 1000 gives 22 x 1024
    // = 22528. Whole degrees from -44 to 359 stay inside the accepted range.
    struct Case { int16_t angle; const char *message; } cases[] = {
        {-45, "G_CheckSpot: unexpected angle -1024"},
        {360, "G_CheckSpot: unexpected angle 8192"},
        {1000, "G_CheckSpot: unexpected angle 22528"},
    };
    for (const Case &c : cases) {
        const MapThing start = {500, 250, c.angle, 1, 7};
        // The exit happens in a child process, so the loop goes on to the next angle.
        EXPECT_EXIT(G_CheckSpot(0, &start), testing::ExitedWithCode(255), c.message) << c.angle;
    }
}

TEST_F(RespawnTest, BodyQueueWrapsAndRemovesTheOldest)
{
    Load();
    const MapThing start = {500, 250, 0, 1, 7};
    // Two more than the 32 places of the queue, so that the first two places are used again.
    MapObject *bodies[34];
    for (int i = 0; i < 34; i++) {
        // The first 32 bodies lie in a row at y 100, and the last two at y 300. Body 33 has x 40 +
        // 24 x 1 = 64.
        bodies[i] = P_SpawnMapObject((40 + 24 * (i % 32)) * U, (100 + 200 * (i / 32)) * U, ONFLOORZ, MT_PLAYER);
        bodies[i]->flags &= ~MF_SOLID;
        // The check queues whatever object the player has at that moment, so every pass hands it a
        // new body.
        players[0].mapObject = bodies[i];
        ASSERT_EQ(G_CheckSpot(0, &start), 1) << i;
        // The counter keeps growing past 32; the place used is the counter modulo 32, so body 32
        // goes into place 0.
        EXPECT_EQ(bodyQueueSlot, i + 1);
        EXPECT_EQ(bodyQueue[i % 32], bodies[i]);
        if (i < 32) {
            EXPECT_FALSE(bodies[0]->removed) << i;
        }
    }
    EXPECT_TRUE(bodies[0]->removed) << "the 33rd body removes the first";
    EXPECT_TRUE(bodies[1]->removed) << "the 34th the second";
    EXPECT_FALSE(bodies[2]->removed);
    EXPECT_FALSE(bodies[33]->removed);

    // A queued body removed by something else stays readable while queued,
    // and its turn in the queue removes nothing twice.
    P_RemoveMapObject(bodies[5]);
    // The tics give the thinker list time to drop the removed body, so the reads below test that
    // its memory is kept while the queue points to it.
    for (int i = 0; i < 3; i++)
        P_RunWorldTic();
    EXPECT_EQ(bodyQueue[5], bodies[5]);
    EXPECT_EQ(bodies[5]->type, MT_PLAYER);
    EXPECT_EQ(bodies[5]->x, (40 + 24 * 5) * U);

    // A new level starts an empty queue.
    LF_SetupLevelQuietly(1, 1);
    EXPECT_EQ(bodyQueueSlot, 0);
    for (MapObject *b : bodyQueue)
        EXPECT_EQ(b, nullptr);
}

TEST_F(RespawnTest, DeathmatchSpotFromTheRandomDraws)
{
    Load(2, 4, 1);
    // The level set-up spawned both players at deathmatch spots.
    for (int slot = 0; slot < 2; slot++) {
        ASSERT_NE(players[slot].mapObject, nullptr);
        bool at_spot = false;
        for (const Spot &s : DM_SPOTS)
            at_spot |= players[slot].mapObject->x == s.x * U && players[slot].mapObject->y == s.y * U;
        EXPECT_TRUE(at_spot) << slot;
    }

    // Find a stream position whose first draw names a spot blocked by player 2
    // and whose second names a free one.
    MapObject *other = players[1].mapObject;
    // Player 2 was placed at random, so its spot is looked up; the index also fits
    // deathmatchStarts.
    int blocked = -1;
    for (int i = 0; i < 4; i++) {
        if (other->x == DM_SPOTS[i].x * U && other->y == DM_SPOTS[i].y * U)
            blocked = i;
    }
    ASSERT_GE(blocked, 0);
    int32_t start_index = -1;
    // A draw steps the index first and then reads the table, so from position k the first two
    // draws are entries k + 1 and k + 2. The remainder by 4 picks one of the four spots.
    for (int32_t k = 0; k < 255 && start_index < 0; k++) {
        if (RNG_Table[(k + 1) & 0xff] % 4 == blocked && RNG_Table[(k + 2) & 0xff] % 4 != blocked)
            start_index = k;
    }
    ASSERT_GE(start_index, 0);
    const int chosen = RNG_Table[(start_index + 2) & 0xff] % 4;

    MapObject *body = Die(0);
    Place(body, 512, 200);
    // Set last, right before the respawn, so that nothing else can take a draw in between.
    rng_play_index = start_index;
    G_RespawnPlayer(0);
    MapObject *mo = players[0].mapObject;
    ASSERT_NE(mo, body);
    EXPECT_EQ(mo->x, DM_SPOTS[chosen].x * U);
    EXPECT_EQ(mo->y, DM_SPOTS[chosen].y * U);
    EXPECT_EQ(deathmatchStarts[chosen].type, 1) << "the spot keeps the player's number";
    EXPECT_EQ(bodyQueue[0], body);
}

TEST_F(RespawnTest, DeathmatchFallsBackAfterTwentyTries)
{
    Load(2, 4, 1);
    for (const Spot &s : DM_SPOTS)
        P_SpawnMapObject(s.x * U, s.y * U, ONFLOORZ, MT_BARREL);

    // The draws a player spawn itself takes, measured once.
    MapObject *body = Die(0);
    Place(body, 512, 200);
    int32_t index = rng_play_index;
    P_SpawnPlayerObject(&playerStarts[0]);
    // The index runs from 0 to 255 and wraps, so the difference is taken modulo 256: from 250 to
    // 14 is 20 draws.
    const int32_t spawn_draws = (rng_play_index - index + 256) % 256;
    // The measuring spawn is undone: its object goes, and the old body and the reborn state come
    // back, so that the respawn below starts as after a death.
    P_RemoveMapObject(players[0].mapObject);
    players[0].mapObject = body;
    players[0].playerState = PST_REBORN;

    index = rng_play_index;
    G_RespawnPlayer(0);
    EXPECT_EQ(players[0].mapObject->x, 64 * U) << "the cooperative start";
    EXPECT_EQ(players[0].mapObject->y, 64 * U);
    // Twenty refused tries take one draw apiece, and the rest are those of the spawn itself.
    EXPECT_EQ((rng_play_index - index + 256) % 256, 20 + spawn_draws);
    EXPECT_EQ(bodyQueueSlot, 0);
}

TEST_F(RespawnTest, TooFewDeathmatchSpotsIsFatal)
{
    // Deathmatch is left off, so the level set-up does not look for deathmatch spots itself; the
    // call below is the one that exits.
    Load(1, 3);
    EXPECT_EXIT(G_SpawnAtDeathmatchStart(0), testing::ExitedWithCode(255), "Only 3 deathmatch spots, 4 required");
}

TEST_F(RespawnTest, NewLifeAndLevelEnd)
{
    Load();
    PlayerRecord *p = &players[0];
    p->frags[2] = 5;
    p->killCount = 7;
    p->itemCount = 3;
    p->secretCount = 1;
    p->health = 12;
    p->armorPoints = 100;
    p->cheats = CF_BUDDHA;
    p->ammo[AM_SHELLS] = 20;
    p->weaponOwned[WP_SHOTGUN] = 1;
    p->powers[PW_STRENGTH] = 1;
    // These settings are global and outlive the test, so they are put back right after the reset.
    // Unusual values show that the reset reads them and not fixed numbers.
    const int32_t health = miscValues.initialHealth, bullets = miscValues.initialBullets;
    miscValues.initialHealth = 150;
    miscValues.initialBullets = 77;
    G_ResetPlayerRecord(0);
    miscValues.initialHealth = health;
    miscValues.initialBullets = bullets;
    // Frags and the level's counts are carried over the reset, while the rest of the record starts
    // anew.
    EXPECT_EQ(p->frags[2], 5);
    EXPECT_EQ(p->killCount, 7);
    EXPECT_EQ(p->itemCount, 3);
    EXPECT_EQ(p->secretCount, 1);
    EXPECT_EQ(p->mapObject, nullptr);
    EXPECT_EQ(p->health, 150);
    EXPECT_EQ(p->ammo[AM_BULLETS], 77);
    EXPECT_EQ(p->ammo[AM_SHELLS], 0);
    EXPECT_EQ(p->armorPoints, 0);
    EXPECT_EQ(p->cheats, 0) << "the cheat bits go with the old life";
    EXPECT_EQ(p->powers[PW_STRENGTH], 0);
    EXPECT_EQ(p->weaponOwned[WP_SHOTGUN], 0);
    EXPECT_EQ(p->weaponOwned[WP_FIST] + p->weaponOwned[WP_PISTOL], 2);
    EXPECT_EQ(p->readyWeapon, WP_PISTOL);
    EXPECT_EQ(p->pendingWeapon, WP_PISTOL);
    // Both buttons count as held, so one that is still down from the old life does not act at
    // once.
    EXPECT_EQ(p->attackDown, 1);
    EXPECT_EQ(p->useDown, 1);
    EXPECT_EQ(p->playerState, PST_LIVE);
    for (int i = 0; i < NUM_AMMO; i++)
        EXPECT_EQ(p->maxAmmo[i], max_ammo[i]);

    // Level end.
    P_SpawnPlayerObject(&playerStarts[0]);
    // The reset left the player without an object, and the level end clears a flag on it, so a new
    // one is spawned first.
    ASSERT_NE(p->mapObject, nullptr);
    // The flag is set by hand along with the power, since both belong to invisibility and must go
    // together.
    p->mapObject->flags |= MF_SHADOW;
    p->powers[PW_INVISIBILITY] = 100;
    p->cards[0] = 1;
    p->messageTics = p->criticalTics = p->targetTics = 30;
    p->damageCount = p->bonusCount = p->extraLight = 4;
    p->health = 44;
    statusBarPalette = 3;
    gameFlow.spectating = 1;
    G_EndLevelForPlayer(0);
    EXPECT_FALSE(p->mapObject->flags & MF_SHADOW);
    EXPECT_EQ(p->powers[PW_INVISIBILITY], 0);
    EXPECT_EQ(p->cards[0], 0);
    EXPECT_EQ(p->messageTics + p->criticalTics + p->targetTics, 0);
    EXPECT_EQ(p->damageCount + p->bonusCount + p->extraLight, 0);
    EXPECT_EQ(p->health, 44) << "health stays for the next level";
    EXPECT_EQ(statusBarPalette, 0);
    EXPECT_EQ(gameFlow.spectating, 0);
}

}  // namespace
