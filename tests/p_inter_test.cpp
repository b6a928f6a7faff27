/*
 * Checks what a player gains by touching items, what damage and kills do to players and monsters,
 * and which messages reach a player's record. The fixture builds a small level with player 0
 * standing in it; a test then adjusts the player, a thing or a global, calls the game function
 * directly and reads the records and objects back. Nearly all state is global, so table-driven
 * tests call SetUp() by hand at the top of a row, and a row's own settings have to follow that
 * call or they are overwritten. Tests that count random draws need the generator reset after their
 * last spawn, just before the call they measure.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "am_map.h"
#include "d_items.h"
#include "d_mode.h"
#include "d_player.h"
#include "deh_main.h"
#include "deh_str.h"
#include "g_game.h"
#include "info.h"
#include "level_fixture.h"
#include "m_random.h"
#include "p_inter.h"
#include "p_mobj.h"
#include "p_tick.h"
#include "r_defs.h"
#include "tables.h"
#include "z_zone.h"

namespace {

// One map unit in fixed point, so 56 * U is 56 whole units and 8 * U + 1 is the smallest step
// above 8 units. The thrust figures further down show its size: 1.25 units is 81920, which makes
// one unit 65536.
constexpr Fixed U = FX_UNIT;

// Copies the whole thing table when the fixture is constructed and puts it back when the fixture
// is destroyed, so a test may patch a row such as pain_chance or mass without affecting the next
// test. Calling SetUp() again inside a test does not undo such a patch.
struct ThingTableBackup {
    std::vector<ThingTypeInfo> saved{thing_types, thing_types + NUM_THING_TYPES};
    ~ThingTableBackup()
    {
        std::copy(saved.begin(), saved.end(), thing_types);
        // The flush follows the copy, so a lookup built afterwards reads the restored rows and not
        // the patched ones.
        P_FlushThingTypeLookup();
    }
};

// The thing type whose spawn state shows the sprite (the pickup rule follows the sprite).
int32_t ItemTypeOfSprite(int32_t sprite)
{
    // The first row that matches wins, so the result depends on table order when several pickups
    // share a spawn sprite. The MF_SPECIAL test leaves out things that show the sprite but cannot
    // be picked up.
    for (int32_t t = 0; t < NUM_THING_TYPES; t++) {
        if ((thing_types[t].flags & MF_SPECIAL) && state_table[thing_types[t].spawn_state].sprite == sprite)
            return t;
    }
    // Not a valid table index: a caller has to test for it before using the result as a type.
    return -1;
}

// Turns the state pointer back into a row number by pointer subtraction, so it can be compared
// with the state numbers in a thing's table row. It holds only while mo->state points into
// state_table.
int32_t StateRow(const MapObject *mo) { return static_cast<int32_t>(mo->state - state_table); }

// GoogleTest constructs a new fixture for each test, then runs SetUp, the test body and TearDown.
// The member initialisers therefore run once per test, while SetUp may run many times.
class InterTest : public ::testing::Test {
protected:
    TinyLevel      level;
    ThingTableBackup backup;
    // Taken at construction and not in SetUp, so repeated SetUp() calls cannot replace the saved
    // values with patched ones.
    MiscValues     savedMisc = miscValues;
    // Points at slot 0 of the global array, so it stays valid when SetUp clears the records. The
    // body pointer below is different: SetUp spawns a new object and assigns it again.
    PlayerRecord  *player = &players[0];
    MapObject     *body = nullptr;

    // Rebuilds the world in dependency order: memory and the thinker list first, then the level,
    // then cleared player and game records, and the player's body once all of these exist. Map
    // objects obtained before a call must not be used after it.
    void SetUp() override
    {
        P_FlushThingTypeLookup();
        Z_InitForTest(4 << 20);
        P_InitThinkerList();
        level.Build();
        DEH_ResetForTest();
        memset(players, 0, sizeof(players));
        // The lock is a static member shared by all records, so the memset above does not reach it
        // and it has to be cleared by name.
        PlayerRecord::messageLock = 0;
        gameFlow = GameFlowState{};
        gameFlow.skill = SK_MEDIUM;
        gameFlow.playerInGame[0] = 1;
        gameMode = MODE_COMMERCIAL;
        gameVersion = VERSION_1_9;
        show_messages = 1;
        automapActive = 0;
        body = SpawnPlayer(0, 0, 0);
        // Comes last, so draws made while spawning the player are not counted and a test starts
        // from the first number of the sequence.
        RNG_ClearRandom();
    }

    // Restores the patched misc values and the message lock. The thing table comes back a little
    // later, when the backup member is destroyed.
    void TearDown() override
    {
        miscValues = savedMisc;
        PlayerRecord::messageLock = 0;
        P_FlushThingTypeLookup();
    }

    // Puts a player into the game the way a map start does and returns his new body. It needs a
    // built level and may be called for further slots, as the frag test does with slot 1.
    MapObject *SpawnPlayer(int32_t slot, int16_t x, int16_t y)
    {
        gameFlow.playerInGame[slot] = 1;
        players[slot].playerState = PST_REBORN;   // a fresh record: pistol, 50 bullets
        // The fourth field is the start number, which counts from 1: slot 0 uses start 1 and slot
        // 1 uses start 2.
        MapThing start{x, y, 0, static_cast<int16_t>(slot + 1), 7};
        P_SpawnPlayerObject(&start);
        return players[slot].mapObject;
    }

    // Spawns the pickup that shows a sprite at the body's x and y, but on the floor whatever the
    // body's height. Reach tests can therefore raise or lower the body and leave the item where it
    // is.
    MapObject *Item(int32_t sprite, int32_t extra_flags = 0)
    {
        const int32_t type = ItemTypeOfSprite(sprite);
        EXPECT_GE(type, 0) << SpriteNameTable[sprite];
        // EXPECT_GE records a failure but lets the test go on, so a missing type is replaced by
        // MT_CLIP here to keep -1 from being used as a table index.
        MapObject *mo = P_SpawnMapObject(body->x, body->y, ONFLOORZ, type < 0 ? MT_CLIP : type);
        // Extra flags are added after spawning, on this one object, so the thing table stays as it
        // was.
        mo->flags |= extra_flags;
        return mo;
    }

    // A null message reads as an empty string, which std::string could not be built from directly.
    // Tests that must tell the two apart compare player->message with nullptr.
    std::string Message() const { return player->message ? player->message : ""; }
};

// ---- Pickups ----

TEST_F(InterTest, EachPickupGivesItsThingAndMessage)
{
    using Prep = void (*)(PlayerRecord &);
    using Check = void (*)(const PlayerRecord &);
    // One row is one touch: prep changes the fresh record, then check reads the result. The
    // lambdas capture nothing, since they have to convert to plain function pointers, so they
    // reach the body through the record's mapObject.
    struct Case {
        int32_t     sprite;
        Prep        prep;
        Check       check;
        const char *message;
    } cases[] = {
        {SPR_ARM1, [](PlayerRecord &) {},
         [](const PlayerRecord &p) { EXPECT_EQ(p.armorPoints, 100); EXPECT_EQ(p.armorType, 1); },
         "Picked up the armor."},
        {SPR_ARM2, [](PlayerRecord &p) { p.armorPoints = 150; p.armorType = 1; },
         [](const PlayerRecord &p) { EXPECT_EQ(p.armorPoints, 200); EXPECT_EQ(p.armorType, 2); },
         "Picked up the MegaArmor!"},
        {SPR_BON1, [](PlayerRecord &p) { p.health = p.mapObject->health = 100; },
         [](const PlayerRecord &p) { EXPECT_EQ(p.health, 101); EXPECT_EQ(p.mapObject->health, 101); },
         "Picked up a health bonus."},
        {SPR_BON1, [](PlayerRecord &p) { p.health = 200; },
         [](const PlayerRecord &p) { EXPECT_EQ(p.health, 200); }, "Picked up a health bonus."},
        {SPR_BON2, [](PlayerRecord &) {},
         [](const PlayerRecord &p) { EXPECT_EQ(p.armorPoints, 1); EXPECT_EQ(p.armorType, 1); },
         "Picked up an armor bonus."},
        {SPR_BON2, [](PlayerRecord &p) { p.armorPoints = 200; p.armorType = 2; },
         [](const PlayerRecord &p) { EXPECT_EQ(p.armorPoints, 200); EXPECT_EQ(p.armorType, 2); },
         "Picked up an armor bonus."},
        {SPR_BKEY, [](PlayerRecord &) {}, [](const PlayerRecord &p) { EXPECT_EQ(p.cards[CARD_BLUE], 1); },
         "Picked up a blue keycard."},
        {SPR_YKEY, [](PlayerRecord &) {}, [](const PlayerRecord &p) { EXPECT_EQ(p.cards[CARD_YELLOW], 1); },
         "Picked up a yellow keycard."},
        {SPR_RKEY, [](PlayerRecord &) {}, [](const PlayerRecord &p) { EXPECT_EQ(p.cards[CARD_RED], 1); },
         "Picked up a red keycard."},
        {SPR_BSKU, [](PlayerRecord &) {}, [](const PlayerRecord &p) { EXPECT_EQ(p.cards[CARD_BLUE_SKULL], 1); },
         "Picked up a blue skull key."},
        {SPR_YSKU, [](PlayerRecord &) {}, [](const PlayerRecord &p) { EXPECT_EQ(p.cards[CARD_YELLOW_SKULL], 1); },
         "Picked up a yellow skull key."},
        {SPR_RSKU, [](PlayerRecord &) {}, [](const PlayerRecord &p) { EXPECT_EQ(p.cards[CARD_RED_SKULL], 1); },
         "Picked up a red skull key."},
        {SPR_STIM, [](PlayerRecord &p) { p.health = 95; },
         [](const PlayerRecord &p) { EXPECT_EQ(p.health, 100); EXPECT_EQ(p.mapObject->health, 100); },
         "Picked up a stimpack."},
        {SPR_MEDI, [](PlayerRecord &p) { p.health = 99; }, [](const PlayerRecord &p) { EXPECT_EQ(p.health, 100); },
         "Picked up a medikit."},
        {SPR_MEDI, [](PlayerRecord &p) { p.health = 24; }, [](const PlayerRecord &p) { EXPECT_EQ(p.health, 49); },
         "Picked up a medikit that you REALLY need!"},
        {SPR_MEDI, [](PlayerRecord &p) { p.health = 25; }, [](const PlayerRecord &p) { EXPECT_EQ(p.health, 50); },
         "Picked up a medikit."},
        {SPR_SOUL, [](PlayerRecord &p) { p.health = 190; },
         [](const PlayerRecord &p) { EXPECT_EQ(p.health, 200); EXPECT_EQ(p.mapObject->health, 200); },
         "Supercharge!"},
        {SPR_SOUL, [](PlayerRecord &p) { p.health = 30; }, [](const PlayerRecord &p) { EXPECT_EQ(p.health, 130); },
         "Supercharge!"},
        {SPR_PINV, [](PlayerRecord &) {},
         [](const PlayerRecord &p) { EXPECT_EQ(p.powers[PW_INVULNERABILITY], 1050); }, "Invulnerability!"},
        {SPR_PSTR, [](PlayerRecord &p) { p.health = 40; },
         [](const PlayerRecord &p) {
             // Berserk lifts health from 40 to 100, marks the power with 1 instead of a long
             // timer, and asks for the fist.
             EXPECT_EQ(p.health, 100);
             EXPECT_EQ(p.powers[PW_STRENGTH], 1);
             EXPECT_EQ(p.pendingWeapon, WP_FIST);
         },
         "Berserk!"},
        {SPR_PINS, [](PlayerRecord &) {},
         [](const PlayerRecord &p) {
             EXPECT_EQ(p.powers[PW_INVISIBILITY], 2100);
             // Invisibility lives in two places: the timer in the player's record and the shadow
             // flag on his body.
             EXPECT_TRUE(p.mapObject->flags & MF_SHADOW);
         },
         "Partial Invisibility"},
        {SPR_MEGA, [](PlayerRecord &p) { p.health = 20; p.armorPoints = 50; p.armorType = 1; },
         [](const PlayerRecord &p) {
             // The megasphere sets values and does not add to them: health 20 becomes 200, and 50
             // points of class 1 armour become 200 points of class 2.
             EXPECT_EQ(p.health, 200);
             EXPECT_EQ(p.mapObject->health, 200);
             EXPECT_EQ(p.armorPoints, 200);
             EXPECT_EQ(p.armorType, 2);
         },
         "MegaSphere!"},
        {SPR_SUIT, [](PlayerRecord &) {}, [](const PlayerRecord &p) { EXPECT_EQ(p.powers[PW_IRONFEET], 2100); },
         "Radiation Shielding Suit"},
        {SPR_PMAP, [](PlayerRecord &) {}, [](const PlayerRecord &p) { EXPECT_EQ(p.powers[PW_ALLMAP], 1); },
         "Computer Area Map"},
        {SPR_PVIS, [](PlayerRecord &) {}, [](const PlayerRecord &p) { EXPECT_EQ(p.powers[PW_INFRARED], 4200); },
         "Light Amplification Visor"},
        {SPR_CLIP, [](PlayerRecord &) {}, [](const PlayerRecord &p) { EXPECT_EQ(p.ammo[AM_BULLETS], 60); },
         "Picked up a clip."},
        {SPR_AMMO, [](PlayerRecord &) {}, [](const PlayerRecord &p) { EXPECT_EQ(p.ammo[AM_BULLETS], 100); },
         "Picked up a box of bullets."},
        {SPR_AMMO, [](PlayerRecord &p) { p.ammo[AM_BULLETS] = 180; },
         [](const PlayerRecord &p) { EXPECT_EQ(p.ammo[AM_BULLETS], 200); }, "Picked up a box of bullets."},
        {SPR_ROCK, [](PlayerRecord &) {}, [](const PlayerRecord &p) { EXPECT_EQ(p.ammo[AM_ROCKETS], 1); },
         "Picked up a rocket."},
        {SPR_BROK, [](PlayerRecord &) {}, [](const PlayerRecord &p) { EXPECT_EQ(p.ammo[AM_ROCKETS], 5); },
         "Picked up a box of rockets."},
        {SPR_CELL, [](PlayerRecord &) {}, [](const PlayerRecord &p) { EXPECT_EQ(p.ammo[AM_CELLS], 20); },
         "Picked up an energy cell."},
        {SPR_CELP, [](PlayerRecord &) {}, [](const PlayerRecord &p) { EXPECT_EQ(p.ammo[AM_CELLS], 100); },
         "Picked up an energy cell pack."},
        {SPR_SHEL, [](PlayerRecord &) {}, [](const PlayerRecord &p) { EXPECT_EQ(p.ammo[AM_SHELLS], 4); },
         "Picked up 4 shotgun shells."},
        {SPR_SBOX, [](PlayerRecord &) {}, [](const PlayerRecord &p) { EXPECT_EQ(p.ammo[AM_SHELLS], 20); },
         "Picked up a box of shotgun shells."},
        {SPR_BPAK, [](PlayerRecord &) {},
         [](const PlayerRecord &p) {
             EXPECT_EQ(p.backpack, 1);
             EXPECT_EQ(p.maxAmmo[AM_BULLETS], 400);
             EXPECT_EQ(p.maxAmmo[AM_SHELLS], 100);
             EXPECT_EQ(p.maxAmmo[AM_CELLS], 600);
             EXPECT_EQ(p.maxAmmo[AM_ROCKETS], 100);
             // Besides raising the limits, the backpack gives one small pickup of each kind: 50 +
             // 10 bullets, 4 shells, 20 cells and 1 rocket.
             EXPECT_EQ(p.ammo[AM_BULLETS], 60);
             EXPECT_EQ(p.ammo[AM_SHELLS], 4);
             EXPECT_EQ(p.ammo[AM_CELLS], 20);
             EXPECT_EQ(p.ammo[AM_ROCKETS], 1);
         },
         "Picked up a backpack full of ammo!"},
        {SPR_BPAK, [](PlayerRecord &p) { p.backpack = 1; p.maxAmmo[AM_BULLETS] = 400; },
         [](const PlayerRecord &p) {
             EXPECT_EQ(p.maxAmmo[AM_BULLETS], 400);   // the second backpack doubles nothing
             // The prep left the shell limit at its usual 50, so a second doubling would show up
             // here as 100. The ammo is still given: 50 + 10 bullets.
             EXPECT_EQ(p.maxAmmo[AM_SHELLS], 50);
             EXPECT_EQ(p.ammo[AM_BULLETS], 60);
         },
         "Picked up a backpack full of ammo!"},
        {SPR_BFUG, [](PlayerRecord &) {},
         [](const PlayerRecord &p) {
             EXPECT_EQ(p.weaponOwned[WP_BFG9000], 1);
             EXPECT_EQ(p.pendingWeapon, WP_BFG9000);
             EXPECT_EQ(p.ammo[AM_CELLS], 40);
         },
         "You got the BFG9000!  Oh, yes."},
        {SPR_MGUN, [](PlayerRecord &) {},
         [](const PlayerRecord &p) {
             EXPECT_EQ(p.weaponOwned[WP_CHAINGUN], 1);
             EXPECT_EQ(p.pendingWeapon, WP_CHAINGUN);
             // A new weapon brings two small pickups' worth of its ammo: 50 + 2 x 10 bullets here,
             // 2 x 20 cells with the BFG, 2 x 4 shells with the shotgun.
             EXPECT_EQ(p.ammo[AM_BULLETS], 70);
         },
         "You got the chaingun!"},
        {SPR_CSAW, [](PlayerRecord &) {},
         [](const PlayerRecord &p) {
             // The chainsaw uses no ammo, so ownership and the weapon switch are the whole gain.
             // That is also why a second one is refused in the test of refused pickups.
             EXPECT_EQ(p.weaponOwned[WP_CHAINSAW], 1);
             EXPECT_EQ(p.pendingWeapon, WP_CHAINSAW);
         },
         "A chainsaw!  Find some meat!"},
        {SPR_LAUN, [](PlayerRecord &) {},
         [](const PlayerRecord &p) {
             EXPECT_EQ(p.weaponOwned[WP_ROCKET_LAUNCHER], 1);
             EXPECT_EQ(p.ammo[AM_ROCKETS], 2);
         },
         "You got the rocket launcher!"},
        {SPR_PLAS, [](PlayerRecord &) {},
         [](const PlayerRecord &p) {
             EXPECT_EQ(p.weaponOwned[WP_PLASMA_GUN], 1);
             EXPECT_EQ(p.ammo[AM_CELLS], 40);
         },
         "You got the plasma gun!"},
        {SPR_SHOT, [](PlayerRecord &) {},
         [](const PlayerRecord &p) {
             EXPECT_EQ(p.weaponOwned[WP_SHOTGUN], 1);
             EXPECT_EQ(p.ammo[AM_SHELLS], 8);
         },
         "You got the shotgun!"},
        {SPR_SHOT, [](PlayerRecord &p) { p.weaponOwned[WP_SHOTGUN] = 1; },   // owned: the ammo is enough
         [](const PlayerRecord &p) { EXPECT_EQ(p.ammo[AM_SHELLS], 8); }, "You got the shotgun!"},
        {SPR_SGN2, [](PlayerRecord &) {},
         [](const PlayerRecord &p) {
             EXPECT_EQ(p.weaponOwned[WP_SUPER_SHOTGUN], 1);
             EXPECT_EQ(p.pendingWeapon, WP_SUPER_SHOTGUN);
             EXPECT_EQ(p.ammo[AM_SHELLS], 8);
         },
         "You got the super shotgun!"},
    };
    for (auto &c : cases) {
        // Each row starts from a fresh world, so health, ammo or messages from the row before
        // cannot leak in. For the first row this repeats the framework's own call.
        SetUp();
        // The checks sit in lambdas, where a failure reports only the lambda's place; the trace
        // adds which sprite and message were being tried.
        SCOPED_TRACE(std::string(SpriteNameTable[c.sprite]) + " / " + c.message);
        c.prep(*player);
        // The flag makes the item count towards the item total, whatever its type's own flags say,
        // so one itemCount expectation serves all rows.
        MapObject *item = Item(c.sprite, MF_COUNT_ITEM);
        P_SpecialThing(item, body);
        c.check(*player);
        EXPECT_EQ(Message(), c.message);
        EXPECT_EQ(player->messageTics, 140);
        EXPECT_EQ(player->messageColor, nullptr);
        EXPECT_EQ(PlayerRecord::messageLock, 0);   // pickups are ordinary messages
        EXPECT_EQ(item->removed, 1);
        EXPECT_EQ(player->itemCount, 1);
        // A key's own 6 is topped up by the pickup's.
        const bool key = c.sprite >= SPR_BKEY && c.sprite <= SPR_YSKU;
        // The key test is a range of sprite numbers, so it relies on the key sprites lying
        // together from SPR_BKEY to SPR_YSKU. Another table sprite placed in that range would
        // wrongly be expected to give 12.
        EXPECT_EQ(player->bonusCount, key ? 12 : 6);
    }
}

// A map's things are chosen by editor number and their pickups by sprite: each editor number
// gives what the game's own data places there.
TEST_F(InterTest, MapThingsGiveWhatTheirEditorNumberPlaces)
{
    struct Case {
        int16_t     editor_number;
        const char *message;
    } cases[] = {
        {39, "Picked up a yellow skull key."}, {38, "Picked up a red skull key."}, {40, "Picked up a blue skull key."},
        {2025, "Radiation Shielding Suit"},    {2026, "Computer Area Map"},        {2045, "Light Amplification Visor"},
        {83, "MegaSphere!"},                   {2022, "Invulnerability!"},         {2024, "Partial Invisibility"},
    };
    for (const Case &c : cases) {
        SetUp();
        SCOPED_TRACE(c.editor_number);
        int32_t type = P_ThingTypeForEditorNumber(c.editor_number);
        // A fatal assertion, because the number is used as a table index straight afterwards.
        ASSERT_LT(type, NUM_THING_TYPES);
        // Spawns by the looked-up type and not through Item(), which would choose the type from
        // the sprite and so hide a wrong editor number.
        MapObject *item = P_SpawnMapObject(body->x, body->y, ONFLOORZ, type);
        P_SpecialThing(item, body);
        EXPECT_EQ(Message(), c.message);
    }
}

// A refused item has to stay in the world and leave the player untouched: no message, no flash
// count, no item credit, and no change in health, armour, ammo, powers or chosen weapon.
TEST_F(InterTest, RefusedPickupsStayWithoutMessage)
{
    using Prep = void (*)(PlayerRecord &, MapObject *body);
    // The prep also receives the body, since some rows move it or kill it. With the item on the
    // floor at 0, a body at -57 has it 57 units above and a body at 9 has it 9 units below, each
    // one unit out of reach.
    struct Case {
        const char *what;
        int32_t     sprite;
        Prep        prep;
    } cases[] = {
        {"green armour at 100", SPR_ARM1, [](PlayerRecord &p, MapObject *) { p.armorPoints = 100; p.armorType = 2; }},
        {"blue armour at 200", SPR_ARM2, [](PlayerRecord &p, MapObject *) { p.armorPoints = 200; }},
        {"stimpack at 100", SPR_STIM, [](PlayerRecord &, MapObject *) {}},
        {"medikit at 150", SPR_MEDI, [](PlayerRecord &p, MapObject *) { p.health = 150; }},
        {"computer map owned", SPR_PMAP, [](PlayerRecord &p, MapObject *) { p.powers[PW_ALLMAP] = 1; }},
        {"bullets full", SPR_CLIP, [](PlayerRecord &p, MapObject *) { p.ammo[AM_BULLETS] = 200; }},
        {"shells full", SPR_SBOX, [](PlayerRecord &p, MapObject *) { p.ammo[AM_SHELLS] = 50; }},
        {"owned shotgun, shells full", SPR_SHOT,
         [](PlayerRecord &p, MapObject *) { p.weaponOwned[WP_SHOTGUN] = 1; p.ammo[AM_SHELLS] = 50; }},
        {"owned chainsaw", SPR_CSAW, [](PlayerRecord &p, MapObject *) { p.weaponOwned[WP_CHAINSAW] = 1; }},
        {"owned BFG, cells full", SPR_BFUG,
         [](PlayerRecord &p, MapObject *) { p.weaponOwned[WP_BFG9000] = 1; p.ammo[AM_CELLS] = 300; }},
        {"item above the head", SPR_SOUL, [](PlayerRecord &, MapObject *b) { b->z = -57 * U; }},
        {"item too far below", SPR_SOUL, [](PlayerRecord &, MapObject *b) { b->z = 9 * U; }},
        {"dead toucher", SPR_SOUL, [](PlayerRecord &, MapObject *b) { b->health = 0; }},
    };
    for (auto &c : cases) {
        SetUp();
        SCOPED_TRACE(c.what);
        c.prep(*player, body);
        // Copied after the prep, so the comparisons below are with the row's own starting values
        // and not with a fresh player.
        const PlayerRecord before = *player;
        MapObject *item = Item(c.sprite, MF_COUNT_ITEM);
        P_SpecialThing(item, body);
        EXPECT_EQ(item->removed, 0);
        // Compared with nullptr and not through Message(), which would also accept an empty text.
        EXPECT_EQ(player->message, nullptr);
        EXPECT_EQ(player->bonusCount, 0);
        EXPECT_EQ(player->itemCount, 0);
        EXPECT_EQ(player->health, before.health);
        EXPECT_EQ(player->armorPoints, before.armorPoints);
        EXPECT_EQ(player->pendingWeapon, before.pendingWeapon);
        for (int32_t i = 0; i < NUM_AMMO; i++)
            EXPECT_EQ(player->ammo[i], before.ammo[i]);
        for (int32_t i = 0; i < NUM_POWERS; i++)
            EXPECT_EQ(player->powers[i], before.powers[i]);
    }
}

// Fixes both ends of the vertical reach, which are inclusive: an item may be up to 56 units above
// the toucher's feet or up to 8 below them.
TEST_F(InterTest, ReachIsTheTouchersHeightUpAndEightUnitsDown)
{
    // The item lies at height 0, so the difference is minus bodyZ. A body at 8 * U sees it exactly
    // 8 units below and takes it; one fixed-point step higher is already too far.
    struct Case { Fixed bodyZ; bool taken; } cases[] = {
        {-56 * U, true}, {-57 * U, false}, {8 * U, true}, {8 * U + 1, false},
    };
    for (auto &c : cases) {
        SetUp();
        body->z = c.bodyZ;
        MapObject *item = Item(SPR_SOUL);
        P_SpecialThing(item, body);
        // Prints whole units, so both rows around 8 print 8; the expected value tells them apart.
        EXPECT_EQ(item->removed, c.taken ? 1 : 0) << c.bodyZ / U;
    }
}

TEST_F(InterTest, MegasphereOnlyInTheCommercialGame)
{
    // Set after the fixture's SetUp, which chooses the commercial game. The health of 100 below
    // would be 200 had the sphere worked.
    gameMode = MODE_RETAIL;
    MapObject *item = Item(SPR_MEGA);
    P_SpecialThing(item, body);
    EXPECT_EQ(item->removed, 0);
    EXPECT_EQ(player->health, 100);
}

TEST_F(InterTest, DroppedClipGivesHalfAClipDoubledOnEasiestAndHardest)
{
    // A clip on the ground is 10 bullets and a dropped one 5, and the easiest and hardest skills
    // double both. From 50 bullets: 50 + 5 = 55, 50 + 5 x 2 = 60, and 50 + 10 x 2 = 70.
    struct Case { int32_t skill; int32_t dropped; int32_t bullets; } cases[] = {
        {SK_MEDIUM, MF_DROPPED, 55}, {SK_BABY, MF_DROPPED, 60}, {SK_NIGHTMARE, MF_DROPPED, 60},
        {SK_MEDIUM, 0, 60},          {SK_BABY, 0, 70},
    };
    for (auto &c : cases) {
        SetUp();
        gameFlow.skill = c.skill;
        P_SpecialThing(Item(SPR_CLIP, c.dropped), body);
        EXPECT_EQ(player->ammo[AM_BULLETS], c.bullets) << c.skill << " " << c.dropped;
    }
}

// Picking up ammo may change weapon, but only when the player had none of that kind and holds a
// weak weapon. The fist gives way in the rows for bullets, cells and rockets; the pistol gives way
// for shells and cells, but not for rockets.
TEST_F(InterTest, FirstAmmoOfAKindChoosesABetterWeapon)
{
    struct Case {
        const char *what;
        // The value -1 in owned means no weapon beyond those of a fresh record, and WP_NO_CHANGE
        // in pending means the player keeps what he holds.
        int32_t ammo, ready, owned, had, pending;
    } cases[] = {
        {"shells, pistol, shotgun owned", AM_SHELLS, WP_PISTOL, WP_SHOTGUN, 0, WP_SHOTGUN},
        {"shells, pistol, no shotgun", AM_SHELLS, WP_PISTOL, -1, 0, WP_NO_CHANGE},
        {"shells, chaingun in hand", AM_SHELLS, WP_CHAINGUN, WP_SHOTGUN, 0, WP_NO_CHANGE},
        {"shells, had some already", AM_SHELLS, WP_PISTOL, WP_SHOTGUN, 1, WP_NO_CHANGE},
        {"bullets, fist, chaingun owned", AM_BULLETS, WP_FIST, WP_CHAINGUN, 0, WP_CHAINGUN},
        {"bullets, fist only", AM_BULLETS, WP_FIST, -1, 0, WP_PISTOL},
        {"bullets, pistol in hand", AM_BULLETS, WP_PISTOL, WP_CHAINGUN, 0, WP_NO_CHANGE},
        {"cells, fist, plasma owned", AM_CELLS, WP_FIST, WP_PLASMA_GUN, 0, WP_PLASMA_GUN},
        {"cells, pistol, plasma owned", AM_CELLS, WP_PISTOL, WP_PLASMA_GUN, 0, WP_PLASMA_GUN},
        {"cells, pistol, only the BFG", AM_CELLS, WP_PISTOL, WP_BFG9000, 0, WP_NO_CHANGE},
        {"rockets, fist, launcher owned", AM_ROCKETS, WP_FIST, WP_ROCKET_LAUNCHER, 0, WP_ROCKET_LAUNCHER},
        {"rockets, pistol, launcher owned", AM_ROCKETS, WP_PISTOL, WP_ROCKET_LAUNCHER, 0, WP_NO_CHANGE},
    };
    for (auto &c : cases) {
        SetUp();
        // A fresh player has 50 bullets, which would stop the bullet rows from being a first
        // pickup. Clearing them comes before the row's own count, so that count stands.
        player->ammo[AM_BULLETS] = 0;
        player->ammo[c.ammo] = c.had;
        player->readyWeapon = c.ready;
        // Cleared so that the value read below can come only from P_GiveAmmo, not from the spawn.
        player->pendingWeapon = WP_NO_CHANGE;
        if (c.owned >= 0)
            player->weaponOwned[c.owned] = 1;
        EXPECT_TRUE(P_GiveAmmo(player, c.ammo, 1)) << c.what;
        EXPECT_EQ(player->pendingWeapon, c.pending) << c.what;
    }
}

TEST_F(InterTest, AmmoTypeNoneAndBadTypes)
{
    // AM_NONE is a proper value for weapons without ammo and is turned down quietly, unlike the
    // bad numbers below.
    EXPECT_FALSE(P_GiveAmmo(player, AM_NONE, 1));
    // An exit test runs the statement in a child process, so the fatal error ends the child and
    // the test goes on. Both the exit code and the error text must match.
    EXPECT_EXIT(P_GiveAmmo(player, 4, 1), ::testing::ExitedWithCode(255), "P_GiveAmmo: bad type 4");
    EXPECT_EXIT(P_GiveAmmo(player, -1, 1), ::testing::ExitedWithCode(255), "P_GiveAmmo: bad type -1");
}

TEST_F(InterTest, UnknownGettableThingIsFatal)
{
    MapObject *item = Item(SPR_SOUL);
    // The pickup rule looks at the sprite, so changing it on this one object is enough to reach
    // the unknown case while the type and flags remain those of a real pickup.
    item->sprite = SPR_TROO;
    EXPECT_EXIT(P_SpecialThing(item, body), ::testing::ExitedWithCode(255), "P_SpecialThing: Unknown gettable thing");
}

TEST_F(InterTest, NetworkWeaponsStayForTheOthers)
{
    // Shells show how the weapon was given: 8 is the usual two loads of 4, 20 is the five loads of
    // deathmatch 1, and 4 is the single load of a dropped gun. A weapon that stays gives an owner
    // nothing, so nobody can draw ammo from it again and again.
    struct Case {
        const char *what;
        int32_t deathmatch, owned, dropped;
        int32_t removed, shells, bonus;
    } cases[] = {
        {"cooperative, new", 0, 0, 0, 0, 8, 6},
        {"cooperative, owned", 0, 1, 0, 0, 0, 0},
        {"deathmatch 1, new", 1, 0, 0, 0, 20, 6},
        {"deathmatch 2, new: taken", 2, 0, 0, 1, 8, 6},
        {"cooperative, dropped: taken", 0, 0, MF_DROPPED, 1, 4, 6},
    };
    for (auto &c : cases) {
        SetUp();
        gameFlow.netGame = 1;
        gameFlow.deathmatch = c.deathmatch;
        // Set after SetUp has cleared the record. Ownership ends up as 1 in every row, whether it
        // was given now or held before.
        player->weaponOwned[WP_SHOTGUN] = c.owned;
        MapObject *item = Item(SPR_SHOT, c.dropped);
        P_SpecialThing(item, body);
        EXPECT_EQ(item->removed, c.removed) << c.what;
        EXPECT_EQ(player->ammo[AM_SHELLS], c.shells) << c.what;
        EXPECT_EQ(player->weaponOwned[WP_SHOTGUN], 1) << c.what;
        EXPECT_EQ(player->bonusCount, c.bonus) << c.what;
        // Only a taken item says so.
        EXPECT_EQ(Message(), c.removed ? "You got the shotgun!" : "") << c.what;
    }
}

// In a network game a key stays for the other players, and the same key object is touched three
// times here to follow what later touches do.
TEST_F(InterTest, KeysStayInNetworkGamesAndSpeakOnce)
{
    gameFlow.netGame = 1;
    MapObject *key = Item(SPR_RKEY, MF_COUNT_ITEM);
    P_SpecialThing(key, body);
    EXPECT_EQ(key->removed, 0);
    EXPECT_EQ(player->cards[CARD_RED], 1);
    // Only the 6 from receiving the card. The further 6 belongs to an item that is removed, and
    // this one stays.
    EXPECT_EQ(player->bonusCount, 6);
    EXPECT_EQ(player->itemCount, 0);
    EXPECT_EQ(Message(), "Picked up a red keycard.");

    // Message and count are cleared so that a second touch which does nothing can be told from
    // leftovers of the first.
    player->message = nullptr;
    player->bonusCount = 0;
    P_SpecialThing(key, body);
    EXPECT_EQ(player->message, nullptr);
    EXPECT_EQ(player->bonusCount, 0);

    // Single player: an owned key is still picked up, silently.
    gameFlow.netGame = 0;
    P_SpecialThing(key, body);
    EXPECT_EQ(key->removed, 1);
    EXPECT_EQ(player->message, nullptr);
    // The card is already owned, so this 6 comes from the removal of the item alone; a new key in
    // single player gives 12.
    EXPECT_EQ(player->bonusCount, 6);
}

// Runs the bonus items with changed limits to show that amounts come from miscValues and not from
// fixed numbers. TearDown puts the values back.
TEST_F(InterTest, PatchedMiscValuesRuleTheBonusItems)
{
    miscValues.maxHealth = 150;
    miscValues.soulsphereHealth = 50;
    miscValues.maxSoulsphere = 120;
    miscValues.megasphereHealth = 180;
    miscValues.greenArmorClass = 3;
    player->health = 149;
    P_SpecialThing(Item(SPR_BON1), body);
    // The first bonus takes 149 to 150 and the second meets the patched limit, so health stays at
    // 150.
    P_SpecialThing(Item(SPR_BON1), body);
    EXPECT_EQ(player->health, 150);
    player->health = 100;
    P_SpecialThing(Item(SPR_SOUL), body);
    // 100 + 50 would be 150, but the patched soulsphere limit cuts it to 120.
    EXPECT_EQ(player->health, 120);
    P_SpecialThing(Item(SPR_MEGA), body);
    EXPECT_EQ(player->health, 180);
    // The megasphere has just given armour; clearing it leaves the points below to the green
    // armour alone: class 3 x 100 = 300.
    player->armorPoints = 0;
    P_SpecialThing(Item(SPR_ARM1), body);
    EXPECT_EQ(player->armorPoints, 300);
    EXPECT_EQ(player->armorType, 3);
}

TEST_F(InterTest, PickupMessagesGoThroughTheReplacementTableAndTheLock)
{
    // The replacement is looked up by the original English text, so the key has to match that text
    // exactly.
    DEH_SetStringReplacement("Picked up a clip.", "Clip!");
    P_SpecialThing(Item(SPR_CLIP), body);
    EXPECT_EQ(Message(), "Clip!");

    // Locked or switched off: the item is taken but says nothing.
    player->message = nullptr;
    PlayerRecord::messageLock = 1;
    MapObject *item = Item(SPR_CLIP);
    P_SpecialThing(item, body);
    EXPECT_EQ(item->removed, 1);
    EXPECT_EQ(player->message, nullptr);

    // The lock is released first, so the silence that follows can be due only to show_messages.
    PlayerRecord::messageLock = 0;
    show_messages = 0;
    P_SpecialThing(Item(SPR_CLIP), body);
    EXPECT_EQ(player->message, nullptr);
}

TEST_F(InterTest, PowerUpsThroughTheCheatEntry)
{
    EXPECT_TRUE(P_GivePowerUp(player, PW_INVULNERABILITY));
    EXPECT_TRUE(P_GivePowerUp(player, PW_INVULNERABILITY));   // timers are renewed, never refused
    EXPECT_TRUE(P_GivePowerUp(player, PW_ALLMAP));
    // The map is owned or not owned and has no timer to renew, so a second one is refused.
    EXPECT_FALSE(P_GivePowerUp(player, PW_ALLMAP));
    player->health = 150;
    EXPECT_TRUE(P_GivePowerUp(player, PW_STRENGTH));
    EXPECT_EQ(player->health, 150);   // never lowered
    // One past the last power: the call has to refuse it and not use it as an index.
    EXPECT_FALSE(P_GivePowerUp(player, NUM_POWERS));
}

TEST_F(InterTest, OnlyPlayersPickThingsUp)
{
    // A patched table may give a monster the pick-up flag: it takes nothing.
    MapObject *imp = P_SpawnMapObject(0, 0, ONFLOORZ, MT_IMP);
    imp->flags |= MF_PICK_UP;
    MapObject *item = Item(SPR_SOUL);
    // The item lies on the floor where the imp stands, so distance is not what stops the pickup.
    // The imp simply has no player record behind it.
    P_SpecialThing(item, imp);
    EXPECT_EQ(item->removed, 0);
    EXPECT_EQ(imp->health, thing_types[MT_IMP].spawn_health);
}

// A second body of the player (a second start for him) touching health
// items: the health goes to his own body, as every health pickup gives it.
TEST_F(InterTest, HealthItemsTouchedByASecondBodyGoToThePlayersOwn)
{
    // There is no SetUp() between the passes: the body that was the player's own in one pass
    // becomes the doll in the next.
    for (int32_t sprite : {SPR_BON1, SPR_SOUL, SPR_MEGA, SPR_STIM}) {
        MapObject *doll = players[0].mapObject;
        MapThing start{64, 0, 0, 1, 7};
        P_SpawnPlayerObject(&start);
        MapObject *own = players[0].mapObject;
        // If the spawn had reused the body, the two health checks below would be about one object,
        // so the test stops here.
        ASSERT_NE(own, doll);
        player->health = own->health = 50;
        // 77 differs from the 50 given to the player and his body, so a copy written to the wrong
        // body would show.
        doll->health = 77;
        P_SpecialThing(Item(sprite), doll);
        EXPECT_GT(player->health, 50) << SpriteNameTable[sprite];
        EXPECT_EQ(own->health, player->health) << SpriteNameTable[sprite];
        EXPECT_EQ(doll->health, 77) << SpriteNameTable[sprite];
    }
}

// ---- Damage ----

TEST_F(InterTest, ArmourAbsorbsByClass)
{
    // Class 1 saves a third and class 2 half, in whole numbers. For 20 damage on green, 20 / 3 = 6
    // is saved, leaving health 86 and 94 points. With 10 blue points left, only 10 of the 15 can
    // be saved, so health drops by 20 and the armour class returns to 0.
    struct Case {
        const char *what;
        int32_t type, points, amount;
        int32_t health, pointsAfter, typeAfter;
    } cases[] = {
        {"none", 0, 0, 30, 70, 0, 0},
        {"green saves a third", 1, 100, 30, 80, 90, 1},
        {"green, rounding down", 1, 100, 20, 86, 94, 1},
        {"blue saves half", 2, 200, 30, 85, 185, 2},
        {"blue with 10 points left", 2, 10, 30, 80, 0, 0},
        {"green exactly used up", 1, 10, 30, 80, 0, 0},
    };
    for (auto &c : cases) {
        SetUp();
        player->armorType = c.type;
        player->armorPoints = c.points;
        P_DamageObject(body, nullptr, nullptr, c.amount);
        EXPECT_EQ(player->health, c.health) << c.what;
        EXPECT_EQ(body->health, c.health) << c.what;
        EXPECT_EQ(player->armorPoints, c.pointsAfter) << c.what;
        EXPECT_EQ(player->armorType, c.typeAfter) << c.what;
        // The damage count holds what got through the armour, not the amount of the hit.
        EXPECT_EQ(player->damageCount, 100 - c.health) << c.what;
    }
}

TEST_F(InterTest, GodModeInvulnerabilityAndTheNoDeathSector)
{
    // Damage of 1000 or more passes god mode and invulnerability. A special of 11 cuts a killing
    // hit to health - 1 before that check, which is why god mode there survives even 10000: the
    // hit is already down to 99. On skill 0, 31 is halved to 15, leaving 85.
    struct Case {
        const char *what;
        int32_t cheats, invulnerable, special, amount;
        int32_t health, state;
    } cases[] = {
        {"god, 999", CF_GODMODE, 0, 0, 999, 100, PST_LIVE},
        {"god, telefrag", CF_GODMODE, 0, 0, 1000, 0, PST_DEAD},
        {"invulnerable, 999", 0, 1, 0, 999, 100, PST_LIVE},
        {"invulnerable, telefrag", 0, 1, 0, 10000, 0, PST_DEAD},
        {"no-death sector", 0, 0, 11, 1000, 1, PST_LIVE},
        {"no-death sector, small hit", 0, 0, 11, 30, 70, PST_LIVE},
        {"no-death sector, god", CF_GODMODE, 0, 11, 10000, 100, PST_LIVE},
        {"skill 0 halves", 0, 0, 0, -31, 85, PST_LIVE},   // negative: on skill 0
    };
    for (auto &c : cases) {
        SetUp();
        int32_t amount = c.amount;
        if (amount < 0) {
            // A negative amount is the row's mark for skill 0. It is turned positive before use,
            // so the damage call is never given a negative number.
            gameFlow.skill = SK_BABY;
            amount = -amount;
        }
        player->cheats = c.cheats;
        player->powers[PW_INVULNERABILITY] = c.invulnerable;
        level.sec[0].special = static_cast<int16_t>(c.special);
        const int32_t draws = rng_play_index;
        P_DamageObject(body, nullptr, nullptr, amount);
        EXPECT_EQ(player->health, c.health) << c.what;
        EXPECT_EQ(player->playerState, c.state) << c.what;
        // Health is still 100 only in the rows where the hit was blocked, so this picks out those
        // rows.
        if (c.health == 100) {
            EXPECT_EQ(rng_play_index, draws) << c.what;   // a blocked hit draws nothing
        }
    }
}

TEST_F(InterTest, BuddhaKeepsOneHealthButStillHurts)
{
    MapObject *imp = P_SpawnMapObject(-100 * U, 0, ONFLOORZ, MT_IMP);
    player->cheats = CF_BUDDHA;
    P_DamageObject(body, imp, imp, 200);
    EXPECT_EQ(player->health, 1);
    EXPECT_EQ(body->health, 1);
    EXPECT_EQ(player->playerState, PST_LIVE);
    // The hit was 200 and health could lose only 99, yet the count reads 100: it follows the
    // damage dealt, up to a limit of 100.
    EXPECT_EQ(player->damageCount, 100);
    EXPECT_EQ(player->attacker, imp);
    EXPECT_GT(body->momentumX, 0);   // pushed away from the imp
    // A kill clears this flag, so its presence shows that the death code did not run.
    EXPECT_TRUE(body->flags & MF_SHOOTABLE);
    P_DamageObject(body, imp, imp, 50);
    EXPECT_EQ(player->health, 1);
}

TEST_F(InterTest, ThrustFollowsMassAndSkipsChainsawAndNoClip)
{
    MapObject *zombie = P_SpawnMapObject(-200 * U, 0, ONFLOORZ, MT_ZOMBIEMAN);
    MapObject *imp = P_SpawnMapObject(0, 0, ONFLOORZ, MT_IMP);
    thing_types[MT_IMP].pain_chance = 0;
    // 10 x 12.5 units / mass 100, straight east.
    P_DamageObject(imp, zombie, zombie, 10);
    // 10 x 12.5 / 100 is 1.25 units, or 81920. The expected value goes through the same sine and
    // cosine tables as the game, because a table entry need not be exactly 1 or 0.
    EXPECT_EQ(imp->momentumX, FX_Multiply(81920, TAB_FineCosine[0]));
    EXPECT_EQ(imp->momentumY, FX_Multiply(81920, TAB_FineSine[0]));

    // Thrust adds to the momentum already there, so it is zeroed to let the next hit be judged
    // alone.
    imp->momentumX = imp->momentumY = 0;
    player->readyWeapon = WP_CHAINSAW;
    P_DamageObject(imp, body, body, 10);
    EXPECT_EQ(imp->momentumX, 0);

    // Back to a weapon that does push, so the missing thrust below is due to MF_NO_CLIP alone.
    player->readyWeapon = WP_PISTOL;
    imp->flags |= MF_NO_CLIP;
    P_DamageObject(imp, body, body, 10);
    EXPECT_EQ(imp->momentumX, 0);

    imp->flags &= ~MF_NO_CLIP;
    P_DamageObject(imp, nullptr, zombie, 10);   // no inflictor: no push
    EXPECT_EQ(imp->momentumX, 0);

    thing_types[MT_IMP].mass = 0;   // a patched table must not fault
    // Mass divides the thrust, so 0 has to be caught before the division. The five hits add up to
    // 45 of the imp's 60 health, so it is still alive and no kill code mixes in.
    P_DamageObject(imp, zombie, zombie, 5);
    EXPECT_EQ(imp->momentumX, 0);
}

TEST_F(InterTest, RandomDrawsOfADamageCall)
{
    // The first play draws after a clear are 8, 109, 220, 222, 241, 149 ...
    struct Case {
        const char *what;
        int32_t type;
        int32_t health;   // target's health before
        Fixed   z;        // target above the inflictor
        int32_t amount;
        int32_t draws;    // play draws the call makes
        bool    thrown;   // the body flies towards the attacker
    } cases[] = {
        {"pain check only", MT_IMP, 60, 0, 10, 1, false},
        {"high and killing: throw check", MT_IMP, 20, 65 * U, 30, 1 + 1 + 0, false},
        {"not high enough", MT_IMP, 20, 64 * U, 30, 1, false},
        {"too strong to throw", MT_IMP, 20, 65 * U, 40, 1, false},
        {"kill: tics trim", MT_IMP, 20, 0, 30, 1, false},
        {"kill with a drop", MT_ZOMBIEMAN, 20, 0, 30, 2, false},
    };
    for (auto &c : cases) {
        SetUp();
        MapObject *shooter = P_SpawnMapObject(-100 * U, 0, ONFLOORZ, MT_SHOTGUN_GUY);
        MapObject *target = P_SpawnMapObject(0, 0, c.z, c.type);
        target->health = c.health;
        // Placed after both spawns, so that draws made by spawning are not counted against the
        // damage call.
        RNG_ClearRandom();
        P_DamageObject(target, shooter, shooter, c.amount);
        EXPECT_EQ(rng_play_index, c.draws) << c.what;
        // The shooter stands to the west, so an ordinary push gives positive momentum and a throw
        // towards him negative.
        EXPECT_EQ(target->momentumX < 0, c.thrown) << c.what;
    }
}

TEST_F(InterTest, OddDrawThrowsTheBodyForwardFourTimesHarder)
{
    MapObject *shooter = P_SpawnMapObject(-100 * U, 0, ONFLOORZ, MT_SHOTGUN_GUY);
    MapObject *target = P_SpawnMapObject(0, 0, 100 * U, MT_IMP);
    target->health = 20;
    // The second draw after a clear (109) is odd.
    rng_play_index = 1;
    P_DamageObject(target, shooter, shooter, 30);
    EXPECT_EQ(rng_play_index, 3);   // throw, then the tics trim of the kill
    // 819200 is 12.5 units. 30 x 819200 / 100 is 245760, or 3.75 units, and four times that is
    // 983040, or 15 units.
    const Fixed thrust = 30 * 819200 / 100 * 4;
    // The direction is turned round, from due east to due west, so the cosine is negative and the
    // body flies at the shooter.
    EXPECT_EQ(target->momentumX, FX_Multiply(thrust, TAB_FineCosine[TAB_FineAngle(ANG_180)]));
    EXPECT_LT(target->momentumX, 0);
}

TEST_F(InterTest, PainChanceAndRetaliation)
{
    MapObject *zombie = P_SpawnMapObject(-100 * U, 0, ONFLOORZ, MT_ZOMBIEMAN);
    MapObject *imp = P_SpawnMapObject(0, 0, ONFLOORZ, MT_IMP);
    // A reference to the live row, so it shows the patched pain_chance values set below.
    const ThingTypeInfo &info = thing_types[MT_IMP];

    thing_types[MT_IMP].pain_chance = 0;
    P_DamageObject(imp, zombie, zombie, 1);
    EXPECT_FALSE(imp->flags & MF_JUST_HIT);
    EXPECT_EQ(imp->target, zombie);
    // Woken from its spawn state: the see state's chase runs at once, counting
    // the threshold of 100 down by one.
    EXPECT_EQ(imp->threshold, 99);
    EXPECT_NE(StateRow(imp), info.spawn_state);

    // A held target is kept while the threshold lasts.
    MapObject *other = P_SpawnMapObject(100 * U, 0, ONFLOORZ, MT_ZOMBIEMAN);
    // Given a value other than 0, so the reset by the hit can be seen even though the target does
    // not change.
    imp->reactionTime = 5;
    P_DamageObject(imp, other, other, 1);
    EXPECT_EQ(imp->target, zombie);
    EXPECT_EQ(imp->reactionTime, 0);

    // At 256 the pain check passes whatever is drawn, just as 0 above makes it fail whatever is
    // drawn.
    thing_types[MT_IMP].pain_chance = 256;
    P_DamageObject(imp, other, other, 1);
    EXPECT_TRUE(imp->flags & MF_JUST_HIT);
    EXPECT_EQ(StateRow(imp), info.pain_state);

    // The arch-vile always turns on its attacker but nobody turns on it.
    MapObject *vile = P_SpawnMapObject(0, 300 * U, ONFLOORZ, MT_ARCHVILE);
    // A threshold of 50 would make another monster keep its course, so taking the new target shows
    // that the arch-vile ignores it.
    vile->threshold = 50;
    P_DamageObject(vile, other, other, 1);
    EXPECT_EQ(vile->target, other);
    // With the threshold at 0 the imp is free to change target, so keeping the zombie can only be
    // due to who hit it.
    imp->threshold = 0;
    P_DamageObject(imp, vile, vile, 1);
    EXPECT_EQ(imp->target, zombie);

    // Nor does a monster turn on itself or on nobody.
    imp->threshold = 0;
    P_DamageObject(imp, imp, imp, 1);
    P_DamageObject(imp, nullptr, nullptr, 1);
    EXPECT_EQ(imp->target, zombie);
}

TEST_F(InterTest, SkullFlyStopsAndFeelsNoPain)
{
    MapObject *soul = P_SpawnMapObject(0, 0, 20 * U, MT_LOST_SOUL);
    soul->flags |= MF_SKULL_FLY;
    soul->momentumX = soul->momentumY = soul->momentumZ = 5 * U;
    MapObject *lamp = P_SpawnMapObject(0, 0, ONFLOORZ, MT_CLIP);
    RNG_ClearRandom();
    P_DamageObject(soul, nullptr, nullptr, 1);   // pain chance 256, yet no pain
    // No inflictor was given, so no thrust is added and the zero is the stop itself.
    EXPECT_EQ(soul->momentumX, 0);
    EXPECT_EQ(soul->momentumZ, 0);
    EXPECT_FALSE(soul->flags & MF_JUST_HIT);
    EXPECT_EQ(rng_play_index, 1);   // the draw is made all the same

    P_DamageObject(lamp, nullptr, nullptr, 100);   // not shootable
    EXPECT_EQ(lamp->health, thing_types[MT_CLIP].spawn_health);
    // Unchanged since the hit on the soul: a thing that is not shootable is turned away before any
    // draw.
    EXPECT_EQ(rng_play_index, 1);
}

// ---- Kills ----

TEST_F(InterTest, KillsDropTheirWeaponsAndCount)
{
    // A drop of -1 means that the monster leaves nothing behind.
    struct Case { int32_t type; int32_t drop; } cases[] = {
        {MT_ZOMBIEMAN, MT_CLIP}, {MT_SOLDIER, MT_CLIP}, {MT_SHOTGUN_GUY, MT_SHOTGUN},
        {MT_HEAVY_DUDE, MT_CHAINGUN}, {MT_IMP, -1},
    };
    for (auto &c : cases) {
        // The same kill runs under both versions: the flags, height and death state must agree,
        // but VERSION_GLOAM leaves no drop.
        for (GameVersion version : {VERSION_1_9, VERSION_GLOAM}) {
            SetUp();
            gameVersion = version;
            // Placed off the origin and 24 units up, so the drop's position can be traced: x and y
            // come from the monster, the height from the floor.
            MapObject *monster = P_SpawnMapObject(64 * U, 32 * U, 24 * U, c.type);
            // Read before the kill, which cuts the height to a quarter.
            const Fixed height = monster->height;
            P_DamageObject(monster, body, body, 1000);
            SCOPED_TRACE(std::to_string(c.type) + (version == VERSION_GLOAM ? " gloam" : ""));
            EXPECT_EQ(player->killCount, 1);
            // Three flags are checked in one comparison: the corpse can no longer be shot and
            // gravity applies to it, but it is still solid at this moment.
            EXPECT_EQ(monster->flags & (MF_SHOOTABLE | MF_NO_GRAVITY | MF_SOLID), MF_SOLID);
            EXPECT_TRUE(monster->flags & MF_CORPSE);
            EXPECT_TRUE(monster->flags & MF_DROP_OFF);
            EXPECT_EQ(monster->height, height >> 2);
            // 1000 damage is far past the limit for an exploding death, so that state is expected
            // wherever the type has one; 0 means it has none.
            const int32_t death = thing_types[c.type].xdeath_state ? thing_types[c.type].xdeath_state
                                                                   : thing_types[c.type].death_state;
            EXPECT_EQ(StateRow(monster), death);
            EXPECT_GE(monster->tics, 1);

            MapObject *drop = nullptr;
            // The thinker list is a ring closed by a sentinel, so the walk ends on returning to
            // it. Other kinds of thinker may be on the list, so the routine is checked before the
            // object counts as the drop.
            for (Thinker *th = thinkerList.sentinel.next; th != &thinkerList.sentinel; th = th->next) {
                MapObject *mo = P_ObjectOfThinker(th);
                if (th->routine == P_MapObjectThinker && mo != monster && mo != body)
                    drop = mo;
            }
            if (c.drop < 0 || version == VERSION_GLOAM) {
                EXPECT_EQ(drop, nullptr);
                continue;
            }
            ASSERT_NE(drop, nullptr);
            EXPECT_EQ(drop->type, c.drop);
            EXPECT_TRUE(drop->flags & MF_DROPPED);
            EXPECT_EQ(drop->x, 64 * U);
            EXPECT_EQ(drop->y, 32 * U);
            EXPECT_EQ(drop->z, 0);   // on the floor
        }
    }
}

TEST_F(InterTest, DeathStateByOverkillAndTicsTrim)
{
    // From 60 health the hits leave 0, -60 and -61. Exactly -60 is still an ordinary death; the
    // exploding one needs less than that.
    struct Case { int32_t damage; bool exploding; } cases[] = {
        {60, false}, {120, false}, {121, true},   // imp: 60 health, exploding below -60
    };
    for (auto &c : cases) {
        SetUp();
        MapObject *imp = P_SpawnMapObject(0, 0, ONFLOORZ, MT_IMP);
        RNG_ClearRandom();
        P_DamageObject(imp, nullptr, nullptr, c.damage);
        const ThingTypeInfo &info = thing_types[MT_IMP];
        EXPECT_EQ(StateRow(imp), c.exploding ? info.xdeath_state : info.death_state) << c.damage;
        // The first draw after a clear is 8, and 8 & 3 is 0, so nothing is trimmed here. The lower
        // limit of 1 in the next check covers states whose table tics are below 1.
        const int32_t tics = state_table[StateRow(imp)].tics - (8 & 3);
        EXPECT_EQ(imp->tics, tics < 1 ? 1 : tics) << c.damage;
    }
}

TEST_F(InterTest, KillCreditAndFrags)
{
    // Monsters, crushers and the like credit player 0 outside network games.
    MapObject *imp = P_SpawnMapObject(0, 0, ONFLOORZ, MT_IMP);
    P_DamageObject(imp, nullptr, nullptr, 100);
    EXPECT_EQ(player->killCount, 1);
    gameFlow.netGame = 1;
    MapObject *imp2 = P_SpawnMapObject(0, 0, ONFLOORZ, MT_IMP);
    MapObject *killer = P_SpawnMapObject(0, 0, ONFLOORZ, MT_ZOMBIEMAN);
    // In a network game a monster's kill goes to no player, so the count stays at 1 from the kill
    // before.
    P_DamageObject(imp2, killer, killer, 100);
    EXPECT_EQ(player->killCount, 1);

    // One player kills another; a death without a source counts against oneself.
    MapObject *second = SpawnPlayer(1, 100, 0);
    P_DamageObject(second, body, body, 1000);
    // Frags are indexed by the victim: slot 1 for the other player, and slot 0 further down for
    // the death that counts against himself.
    EXPECT_EQ(player->frags[1], 1);
    EXPECT_EQ(player->killCount, 1);   // players do not count as kills
    EXPECT_EQ(players[1].playerState, PST_DEAD);
    EXPECT_FALSE(second->flags & MF_SOLID);
    P_DamageObject(body, nullptr, nullptr, 1000);
    EXPECT_EQ(player->frags[0], 1);
    EXPECT_EQ(player->health, 0);
    // The player's record stops at 0, but the body keeps the full result: 100 - 1000 = -900. The
    // two health values agree only while the player lives.
    EXPECT_EQ(body->health, -900);
}

TEST_F(InterTest, LostSoulCorpseKeepsFloating)
{
    MapObject *soul = P_SpawnMapObject(0, 0, 20 * U, MT_LOST_SOUL);
    // Called directly, so the soul's flags change through the kill alone, with no thrust or pain
    // handling before it. The cacodemon below is the contrast: it loses both floating flags and
    // falls.
    P_KillObject(nullptr, soul);
    EXPECT_TRUE(soul->flags & MF_NO_GRAVITY);
    MapObject *caco = P_SpawnMapObject(0, 0, 20 * U, MT_CACODEMON);
    P_KillObject(nullptr, caco);
    EXPECT_FALSE(caco->flags & (MF_NO_GRAVITY | MF_FLOAT));
}

TEST_F(InterTest, ConsolePlayersDeathClosesTheAutomapUnlessADemoPlays)
{
    // The map closes only if the dead player is the console player and no demo is playing; the
    // other two rows break one condition each.
    struct Case { int32_t console, demo, open; } cases[] = {
        {0, 0, 0}, {0, 1, 1}, {1, 0, 1},
    };
    for (auto &c : cases) {
        SetUp();
        gameFlow.consolePlayer = c.console;
        gameFlow.demoPlayback = c.demo;
        automapActive = 1;
        P_KillObject(nullptr, body);
        EXPECT_EQ(player->playerState, PST_DEAD);
        EXPECT_EQ(automapActive, c.open) << c.console << " " << c.demo;
    }
}

// ---- Messages ----

TEST_F(InterTest, MessageLockIsOneFlagForAllPlayers)
{
    // Only the address matters: the record keeps the pointer and does not copy the table. Being
    // static, the table outlives this test, as the record does.
    static const uint8_t red[256] = {};
    P_SetPlayerMessage(&players[0], "first", 0, red);
    EXPECT_EQ(Message(), "first");
    EXPECT_EQ(player->messageColor, red);
    EXPECT_EQ(player->messageTics, 140);
    EXPECT_EQ(PlayerRecord::messageLock, 0);

    // The third argument marks a forced message, which sets the shared lock. Player 1 needs no
    // body for this, just his record.
    P_SetPlayerMessage(&players[1], "forced", 1, nullptr);
    EXPECT_STREQ(players[1].message, "forced");
    EXPECT_EQ(PlayerRecord::messageLock, 1);

    // The lock that player 1's forced message set holds player 0's slot too.
    P_SetPlayerMessage(&players[0], "dropped", 0, nullptr);
    EXPECT_EQ(Message(), "first");
    // A forced message passes the lock that stopped the ordinary one above.
    P_SetPlayerMessage(&players[0], "forced again", 1, nullptr);
    EXPECT_EQ(Message(), "forced again");

    // The world ticker frees it once the display player's message runs out.
    player->messageTics = 1;
    P_RunWorldTic();
    EXPECT_EQ(PlayerRecord::messageLock, 0);
    P_SetPlayerMessage(&players[0], "free", 0, nullptr);
    EXPECT_EQ(Message(), "free");
}

TEST_F(InterTest, MessagesOffTakeOnlyForcedOnes)
{
    show_messages = 0;
    P_SetPlayerMessage(player, "ordinary", 0, nullptr);
    EXPECT_EQ(player->message, nullptr);
    // A refused message leaves the timer alone as well, so no time is counted for a text that was
    // not set.
    EXPECT_EQ(player->messageTics, 0);
    P_SetPlayerMessage(player, "forced", 1, nullptr);
    EXPECT_EQ(Message(), "forced");
    EXPECT_EQ(player->messageTics, 140);
    EXPECT_EQ(PlayerRecord::messageLock, 1);
}

TEST_F(InterTest, CriticalMessageGoesToTheConsolePlayer)
{
    // Slot 2 has no body and is not in the game, which shows that the text goes by console player
    // number alone.
    gameFlow.consolePlayer = 2;
    P_SetCriticalMessage("QEL: ", "visplane overflow", 140);
    EXPECT_STREQ(players[2].criticalPrefix, "QEL: ");
    EXPECT_STREQ(players[2].criticalText, "visplane overflow");
    EXPECT_EQ(players[2].criticalTics, 140);
    // Critical text has its own fields beside the ordinary message, and slot 0 stays empty because
    // it is not the console player here.
    EXPECT_EQ(players[0].criticalText, nullptr);
}

}  // namespace
