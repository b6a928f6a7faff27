/*
 * Steps the player's weapon sprites through their state table and checks what each tic does to the
 * weapon's row and height, the ammo and the play random index. The fixture starts a tiny world
 * with a player and saves weapon_info, which some tests patch. A test puts a weapon in hand with
 * Ready, sets ammo and buttons, then calls P_TickWeaponSprites, or enters a row directly with
 * P_SetWeaponSprite. The world itself is not ticked, so changes to the player's object come from
 * the weapon code. Row numbers in the expectations are indexes into state_table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "d_items.h"
#include "d_mode.h"
#include "d_player.h"
#include "deh_main.h"
#include "g_game.h"
#include "info.h"
#include "level_fixture.h"
#include "m_menu.h"
#include "m_random.h"
#include "p_mobj.h"
#include "p_pspr.h"
#include "p_tick.h"
#include "z_zone.h"

namespace {

constexpr Fixed U = FX_UNIT;

class WeaponTest : public ::testing::Test {
protected:
    TinyLevel     level;
    PlayerRecord *p = &players[0];
    MapObject    *mo = nullptr;
    // weapon_info is a global table, so TearDown copies this back and a patched ammo type does not
    // reach the next test.
    WeaponInfo    saved_info[NUM_WEAPONS];

    void SetUp() override
    {
        memcpy(saved_info, weapon_info, sizeof(saved_info));
        mo = LF_StartTinyWorldWithPlayer(level);
        ASSERT_NE(mo, nullptr);
        p->weaponOwned[WP_FIST] = p->weaponOwned[WP_PISTOL] = 1;
        P_ResetWeaponSprites(p);
    }
    void TearDown() override
    {
        memcpy(weapon_info, saved_info, sizeof(saved_info));
        P_FlushThingTypeLookup();
    }

    // The weapon in hand at the top, in its ready state.
    void Ready(int32_t weapon)
    {
        p->weaponOwned[weapon] = 1;
        p->readyWeapon = weapon;
        // A pending change would make the ready state lower the weapon at once, so it is cleared
        // before that state is entered.
        p->pendingWeapon = WP_NO_CHANGE;
        P_SetWeaponSprite(p, PS_WEAPON, weapon_info[weapon].ready_state);
        p->weaponSprites[PS_WEAPON].sy = WEAPON_TOP;
    }
    int32_t Row(int32_t slot) const
    {
        // An empty slot has a null state and is reported as row 0.
        const StateRecord *st = p->weaponSprites[slot].state;
        return st ? int32_t(st - state_table) : 0;
    }
};

TEST_F(WeaponTest, RaiseAndLowerRunSixUnitsATic)
{
    // The spawn raise took its first step at once.
    EXPECT_EQ(Row(PS_WEAPON), weapon_info[WP_PISTOL].raise_state);
    // The first step of 6 has already taken the sprite from 128 to 122. A smaller sy is higher on
    // the screen, and 15 more steps reach the top.
    EXPECT_EQ(p->weaponSprites[PS_WEAPON].sy, 122 * U);
    EXPECT_EQ(p->pendingWeapon, WP_NO_CHANGE);
    int tics = 0;
    while (Row(PS_WEAPON) != weapon_info[WP_PISTOL].ready_state && tics < 100) {
        P_TickWeaponSprites(p);
        tics++;
    }
    EXPECT_EQ(tics, 15);
    EXPECT_EQ(p->weaponSprites[PS_WEAPON].sx, U);
    EXPECT_EQ(p->weaponSprites[PS_WEAPON].sy, WEAPON_TOP);

    // A change lowers to the bottom, swaps and raises the new weapon.
    p->weaponOwned[WP_SHOTGUN] = 1;
    p->pendingWeapon = WP_SHOTGUN;
    std::vector<int32_t> rows;
    // One entry is stored per tic, so rows[14] belongs to tic 15 and rows[15] to tic 16, in which
    // the weapons are swapped.
    for (tics = 0; tics < 40 && Row(PS_WEAPON) != weapon_info[WP_SHOTGUN].ready_state; tics++) {
        P_TickWeaponSprites(p);
        rows.push_back(Row(PS_WEAPON));
    }
    EXPECT_EQ(p->readyWeapon, WP_SHOTGUN);
    EXPECT_EQ(p->pendingWeapon, WP_NO_CHANGE);
    // 16 steps down (the last one swaps and takes the first step up), 15 more up
    EXPECT_EQ(tics, 31);
    EXPECT_EQ(rows[14], weapon_info[WP_PISTOL].lower_state);
    EXPECT_EQ(rows[15], weapon_info[WP_SHOTGUN].raise_state);

    // The weapon bobs with the player in the ready state.
    p->bob = 16 * U;
    // The swing angle advances by 128 table entries a tic, so tic 10 reads the sine and cosine
    // tables at 1280.
    worldTickCount = 10;
    P_TickWeaponSprites(p);
    EXPECT_EQ(p->weaponSprites[PS_WEAPON].sx, U + FX_Multiply(16 * U, TAB_FineCosine[1280]));
    EXPECT_EQ(p->weaponSprites[PS_WEAPON].sy, WEAPON_TOP + FX_Multiply(16 * U, TAB_FineSine[1280]));
    EXPECT_EQ(p->weaponSprites[PS_FLASH].sy, p->weaponSprites[PS_WEAPON].sy);
}

TEST_F(WeaponTest, HeldPistolFiresAccuratelyThenSpreads)
{
    Ready(WP_PISTOL);
    p->ammo[AM_BULLETS] = 50;
    p->command.buttons = BT_ATTACK;
    std::vector<std::pair<int, int32_t>> changes;   // tic, row entered
    std::vector<int32_t> draws_at_shot, ammo_at_shot;
    int32_t last = Row(PS_WEAPON);
    for (int tic = 1; tic <= 25; tic++) {
        const int32_t before = rng_play_index;
        P_TickWeaponSprites(p);
        if (Row(PS_WEAPON) != last) {
            last = Row(PS_WEAPON);
            changes.push_back({tic, last});
            // Row 14 is the one that fires. The first shot draws once, for the damage; a shot
            // during a refire draws twice more for its spread. before was read at the start of the
            // tic, so the difference belongs to this shot.
            if (last == 14) {
                draws_at_shot.push_back(rng_play_index - before);
                ammo_at_shot.push_back(p->ammo[AM_BULLETS]);
                EXPECT_EQ(Row(PS_FLASH), 17);
                EXPECT_EQ(p->extraLight, 1);
                EXPECT_EQ(mo->state, &state_table[S_PLAYER_FLASH]);
            }
        }
        if (tic == 1) {
            EXPECT_EQ(mo->state, &state_table[S_PLAYER_ATTACK]);
        }
        if (tic == 12) {
            EXPECT_EQ(Row(PS_FLASH), 0);   // the flash ran out through the light-off row
            EXPECT_EQ(p->extraLight, 0);
        }
    }
    // the hold-fire row (16) refires as it is entered, so it is never seen
    const std::vector<std::pair<int, int32_t>> want = {{1, 13}, {5, 14}, {11, 15}, {15, 13}, {19, 14}, {25, 15}};
    EXPECT_EQ(changes, want);
    EXPECT_EQ(draws_at_shot, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(ammo_at_shot, (std::vector<int32_t>{49, 48}));
    EXPECT_EQ(p->refire, 1);

    // Letting go ends the refire and returns to the ready frame.
    p->command.buttons = 0;
    for (int tic = 0; tic < 20; tic++)
        P_TickWeaponSprites(p);
    EXPECT_EQ(p->refire, 0);
    EXPECT_EQ(Row(PS_WEAPON), 10);
    EXPECT_EQ(p->attackDown, 0);
    // With no world tics the player's object stays in its flash state until the ready action sets
    // it to standing.
    P_TickWeaponSprites(p);
    EXPECT_EQ(mo->state, &state_table[S_PLAYER_STAND]);
}

TEST_F(WeaponTest, AttackHeldIntoTheReadyFrameBlocksOnlyRocketsAndTheBfg)
{
    struct Case { int32_t weapon; bool fires; } cases[] = {
        {WP_ROCKET_LAUNCHER, false}, {WP_BFG9000, false}, {WP_PISTOL, true}, {WP_SHOTGUN, true},
    };
    for (const Case &c : cases) {
        Ready(c.weapon);
        p->ammo[AM_BULLETS] = p->ammo[AM_SHELLS] = p->ammo[AM_ROCKETS] = 10;
        p->ammo[AM_CELLS] = 100;
        // Makes the button look held since before the weapon was ready. The launcher and the BFG
        // then wait for a new press.
        p->attackDown = 1;
        p->command.buttons = BT_ATTACK;
        P_TickWeaponSprites(p);
        EXPECT_EQ(Row(PS_WEAPON) == weapon_info[c.weapon].attack_state, c.fires) << c.weapon;
    }
    // Released and pressed again, the launcher fires.
    Ready(WP_ROCKET_LAUNCHER);
    p->command.buttons = 0;
    // A tic in the ready state without the button clears attackDown, so the next press counts as
    // new.
    P_TickWeaponSprites(p);
    p->command.buttons = BT_ATTACK;
    P_TickWeaponSprites(p);
    EXPECT_EQ(Row(PS_WEAPON), 60);
    EXPECT_EQ(Row(PS_FLASH), 63);
    for (int tic = 0; tic < 8; tic++)
        P_TickWeaponSprites(p);
    EXPECT_EQ(Row(PS_WEAPON), 61);
    EXPECT_EQ(p->ammo[AM_ROCKETS], 9);
}

TEST_F(WeaponTest, ChaingunShowsOneFlashFramePerShot)
{
    Ready(WP_CHAINGUN);
    p->ammo[AM_BULLETS] = 2;
    p->command.buttons = BT_ATTACK;
    P_TickWeaponSprites(p);
    EXPECT_EQ(Row(PS_WEAPON), 52);
    EXPECT_EQ(Row(PS_FLASH), 55);
    for (int tic = 0; tic < 4; tic++)
        P_TickWeaponSprites(p);
    EXPECT_EQ(Row(PS_WEAPON), 53);
    // The flash row follows the weapon row: 52 goes with 55, 53 with 56.
    EXPECT_EQ(Row(PS_FLASH), 56);
    EXPECT_EQ(p->ammo[AM_BULLETS], 0);

    // Out of bullets mid-burst: the frame only clicks.
    p->weaponSprites[PS_FLASH].state = nullptr;
    const int32_t index = rng_play_index;
    // Entering a row runs its action at once, so the attempt to fire happens here without a tic.
    P_SetWeaponSprite(p, PS_WEAPON, 52);
    EXPECT_EQ(Row(PS_FLASH), 0);
    EXPECT_EQ(p->ammo[AM_BULLETS], 0);
    EXPECT_EQ(rng_play_index, index);
}

TEST_F(WeaponTest, PlayRandomDrawsPerShot)
{
    // Each pellet has its own draws: the shotgun's 21 are 7 pellets at 3 draws, the super
    // shotgun's 100 are 20 pellets at 5, with two more for the slope.
    struct Case { int32_t weapon, row, refire, draws, ammo_used; AmmoType ammo; } cases[] = {
        {WP_PISTOL,        14, 0, 1,   1, AM_BULLETS},
        {WP_PISTOL,        14, 2, 3,   1, AM_BULLETS},
        {WP_SHOTGUN,       22, 0, 21,  1, AM_SHELLS},
        {WP_SUPER_SHOTGUN, 36, 0, 100, 2, AM_SHELLS},
        {WP_FIST,          6,  0, 3,   0, AM_BULLETS},
        {WP_CHAINSAW,      71, 0, 3,   0, AM_BULLETS},
        {WP_PLASMA_GUN,    77, 0, 3,   1, AM_CELLS},   // the flash pick, then the missile's spawn and first tics
    };
    for (const Case &c : cases) {
        Ready(c.weapon);
        p->refire = c.refire;
        p->ammo[c.ammo] = 20;
        // Starts the index at 0, so its value after the shot is the number of draws.
        RNG_ClearRandom();
        P_SetWeaponSprite(p, PS_WEAPON, c.row);
        EXPECT_EQ(rng_play_index, c.draws) << c.row;
        EXPECT_EQ(p->ammo[c.ammo], 20 - c.ammo_used) << c.row;
    }
}

TEST_F(WeaponTest, OutOfAmmoPicksTheNextWeapon)
{
    // Firing and being chosen have different thresholds: the BFG fires with 40 cells but is picked
    // with more than 40, and the super shotgun fires with 2 shells but is picked with more than 2.
    // Where can_fire holds, no change may be pending.
    struct Case {
        const char *name;
        GameMode mode;
        int32_t ready;
        std::vector<int32_t> owned;
        int32_t bullets, shells, cells, rockets;
        bool can_fire;
        int32_t want;
    } cases[] = {
        {"rockets out: the chainsaw", MODE_COMMERCIAL, WP_ROCKET_LAUNCHER, {WP_ROCKET_LAUNCHER, WP_CHAINSAW}, 0, 0, 0, 0, false, WP_CHAINSAW},
        {"BFG with 39 cells",         MODE_COMMERCIAL, WP_BFG9000, {WP_BFG9000}, 0, 0, 39, 0, false, WP_FIST},
        {"BFG with 40 cells fires",   MODE_COMMERCIAL, WP_BFG9000, {WP_BFG9000}, 0, 0, 40, 0, true, WP_NO_CHANGE},
        {"41 cells choose the BFG",   MODE_COMMERCIAL, WP_PISTOL, {WP_BFG9000}, 0, 0, 41, 0, false, WP_BFG9000},
        {"40 cells do not",           MODE_COMMERCIAL, WP_PISTOL, {WP_BFG9000}, 0, 0, 40, 0, false, WP_FIST},
        {"plasma first",              MODE_COMMERCIAL, WP_PISTOL, {WP_PLASMA_GUN, WP_CHAINGUN}, 0, 0, 1, 0, false, WP_PLASMA_GUN},
        {"no plasma in shareware",    MODE_SHAREWARE,  WP_PISTOL, {WP_PLASMA_GUN, WP_SHOTGUN}, 0, 1, 1, 0, false, WP_SHOTGUN},
        {"super shotgun needs 3",     MODE_COMMERCIAL, WP_PISTOL, {WP_SUPER_SHOTGUN, WP_SHOTGUN}, 0, 2, 0, 0, false, WP_SHOTGUN},
        {"super shotgun with 3",      MODE_COMMERCIAL, WP_PISTOL, {WP_SUPER_SHOTGUN, WP_SHOTGUN}, 0, 3, 0, 0, false, WP_SUPER_SHOTGUN},
        {"super shotgun with 1 shell", MODE_COMMERCIAL, WP_SUPER_SHOTGUN, {WP_SUPER_SHOTGUN}, 0, 1, 0, 0, false, WP_FIST},
        {"chaingun before pistol",    MODE_COMMERCIAL, WP_SHOTGUN, {WP_SHOTGUN, WP_CHAINGUN}, 5, 0, 0, 0, false, WP_CHAINGUN},
        {"fist never runs out",       MODE_COMMERCIAL, WP_FIST, {}, 0, 0, 0, 0, true, WP_NO_CHANGE},
    };
    for (const Case &c : cases) {
        gameMode = c.mode;
        for (int32_t &w : p->weaponOwned)
            w = 0;
        p->weaponOwned[WP_FIST] = p->weaponOwned[WP_PISTOL] = 1;
        for (int32_t w : c.owned)
            p->weaponOwned[w] = 1;
        // Also marks the weapon in hand as owned, so a case need not list it.
        Ready(c.ready);
        p->ammo[AM_BULLETS] = c.bullets;
        p->ammo[AM_SHELLS] = c.shells;
        p->ammo[AM_CELLS] = c.cells;
        p->ammo[AM_ROCKETS] = c.rockets;
        EXPECT_EQ(P_EnsureAmmo(p), c.can_fire) << c.name;
        EXPECT_EQ(p->pendingWeapon, c.want) << c.name;
        if (!c.can_fire) {
            EXPECT_EQ(Row(PS_WEAPON), weapon_info[c.ready].lower_state) << c.name;
        }
    }
}

TEST_F(WeaponTest, PatchedAmmoTypesReachTheMaximumSlots)
{
    // Ammo type 5 (none) through a routine that uses ammo lowers the maximum shells.
    Ready(WP_PISTOL);
    // The maximums lie directly behind the four ammo counts, so type 5 lands on maximum slot 5 - 4
    // = 1, the shells. The shot takes its one round from there: 50 becomes 49.
    weapon_info[WP_PISTOL].ammo = AM_NONE;
    p->maxAmmo[AM_SHELLS] = 50;
    P_SetWeaponSprite(p, PS_WEAPON, 14);
    EXPECT_EQ(p->maxAmmo[AM_SHELLS], 49);

    // Beyond the maximum slots nothing is written and the weapon counts as empty.
    weapon_info[WP_PISTOL].ammo = 99;
    PlayerRecord before = *p;
    P_SetWeaponSprite(p, PS_WEAPON, 14);
    // Compares both arrays in one go, which relies on maxAmmo following ammo without padding.
    EXPECT_EQ(memcmp(p->ammo, before.ammo, sizeof(p->ammo) + sizeof(p->maxAmmo)), 0);
    p->ammo[AM_BULLETS] = 0;
    EXPECT_FALSE(P_EnsureAmmo(p));
}

TEST_F(WeaponTest, DyingLowersTheWeaponForGood)
{
    Ready(WP_SHOTGUN);
    p->playerState = PST_DEAD;
    p->health = 0;
    P_LowerWeapon(p);
    // Far more than the 16 steps to the bottom, which shows that a dead player's weapon stays
    // there and is not raised again.
    for (int tic = 0; tic < 40; tic++)
        P_TickWeaponSprites(p);
    EXPECT_EQ(Row(PS_WEAPON), weapon_info[WP_SHOTGUN].lower_state);
    EXPECT_EQ(p->weaponSprites[PS_WEAPON].sy, WEAPON_BOTTOM);
    EXPECT_EQ(p->readyWeapon, WP_SHOTGUN);

    // A live record with no health (between death and the state change) empties the slot.
    Ready(WP_SHOTGUN);
    // The health is still 0 from above, so just the player state differs from the first half.
    p->playerState = PST_LIVE;
    P_LowerWeapon(p);
    for (int tic = 0; tic < 40; tic++)
        P_TickWeaponSprites(p);
    EXPECT_EQ(Row(PS_WEAPON), 0);
}

TEST_F(WeaponTest, EndlessZeroTicCycleIsFatal)
{
    // A row with zero tics is left in the moment it is entered, so one that leads to itself would
    // never end. The rows are changed inside the child process that EXPECT_EXIT starts, and this
    // copy restores the table at the end in any case.
    std::vector<StateRecord> saved(state_table, state_table + NUM_STATES);
    EXPECT_EXIT(
        {
            state_table[5].tics = 0;
            state_table[5].next_state = 5;
            state_table[5].action = ACT_NONE;
            P_SetWeaponSprite(p, PS_WEAPON, 5);
        },
        ::testing::ExitedWithCode(255), "Infinite state cycle");
    EXPECT_EXIT(P_SetWeaponSprite(p, PS_WEAPON, NUM_STATES), ::testing::ExitedWithCode(255),
                "outside the state table");
    std::copy(saved.begin(), saved.end(), state_table);
}

}  // namespace
