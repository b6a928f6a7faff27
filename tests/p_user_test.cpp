/*
 * Drives the player's per-tic logic in a tiny world and checks what it leaves behind: momentum,
 * angle, eye height, pending weapon, powers and death state. A test writes a command into the
 * player record, sets the fields it needs, runs a tic and compares exact fixed-point results. Most
 * tests call P_RunPlayerTic, which thinks without moving the body, so friction stays out of the
 * sums; the running test uses P_RunWorldTic, where the body moves as well. The fixture sets up the
 * world anew for each test, but within a test the command and all fields carry over from tic to
 * tic.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "d_mode.h"
#include "d_player.h"
#include "g_game.h"
#include "g_input.h"
#include "info.h"
#include "level_fixture.h"
#include "m_menu.h"
#include "m_random.h"
#include "p_mobj.h"
#include "p_pspr.h"
#include "p_tick.h"
#include "p_user.h"
#include "r_defs.h"
#include "r_main.h"
#include "tables.h"
#include "z_zone.h"

namespace {

constexpr Fixed U = FX_UNIT;

class PlayerThinkTest : public ::testing::Test {
protected:
    TinyLevel    level;
    // Points into the global player array, so the fixture owns neither the record nor the body
    // hanging off it.
    PlayerRecord *p = &players[0];
    MapObject   *mo = nullptr;

    void SetUp() override
    {
        // The key state is a global and would otherwise leak in from an earlier test.
        vileBombKeyDown = 0;
        mo = LF_StartTinyWorldWithPlayer(level);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use mo
        // without checking it.
        ASSERT_NE(mo, nullptr);
        P_ResetWeaponSprites(p);
    }
    void TearDown() override { P_FlushThingTypeLookup(); }

    // Starts from an empty command, so nothing of the previous one survives. The command then
    // stays in the player record, and repeated tics without a new call run it again.
    void Command(int8_t forward, int8_t side, int16_t turn, uint8_t buttons = 0)
    {
        p->command = TicCommand{};
        p->command.forward_move = forward;
        p->command.side_move = side;
        p->command.turn = turn;
        p->command.buttons = buttons;
    }
};

TEST_F(PlayerThinkTest, ThrustAndTurnFromTheCommand)
{
    // forward 50 at angle 0: 50 x 2048 along the cosine (65535) and sine (25)
    Command(50, 0, 0);
    // 50 x 2048 = 102400; times 65535 / 65536 this truncates to 102398, and times 25 / 65536 to
    // 39. The products are fixed-point, so the tiny sine at angle 0 still leaves a trace in y.
    P_RunPlayerTic(p);
    EXPECT_EQ(mo->momentumX, 102398);
    EXPECT_EQ(mo->momentumY, 39);
    EXPECT_EQ(mo->state, &state_table[S_PLAYER_RUN1]);

    // a quarter turn; the side step to the right of the new angle points along +x
    mo->momentumX = mo->momentumY = 0;
    // The turn is the upper 16 bits of a binary angle: 0x4000 becomes 0x40000000, a quarter
    // circle. It is applied before the thrust, which is why the side step already follows the new
    // angle.
    Command(0, 50, 0x4000);
    P_RunPlayerTic(p);
    EXPECT_EQ(mo->angle, ANG_90);
    EXPECT_EQ(mo->momentumX, 102398);   // angle - 90 degrees = 0
    EXPECT_EQ(mo->momentumY, 39);

    // in the air the turn still applies, the thrust does not
    mo->momentumX = mo->momentumY = 0;
    mo->z = 10 * U;
    Command(50, 50, -0x4000);
    P_RunPlayerTic(p);
    EXPECT_EQ(mo->angle, 0u);
    EXPECT_EQ(mo->momentumX, 0);
    EXPECT_EQ(mo->momentumY, 0);
    EXPECT_EQ(p->viewZ, 10 * U + VIEWHEIGHT);   // no bob off the ground

    // a reaction time holds the player for that many tics
    mo->z = 0;
    mo->reactionTime = 2;
    Command(50, 0, 0x100);
    P_RunPlayerTic(p);
    // These two tics use up the reaction time without turning; the third is the first to apply
    // 0x100, which shows as 0x1000000 in the full angle.
    P_RunPlayerTic(p);
    EXPECT_EQ(mo->angle, 0u);
    P_RunPlayerTic(p);
    EXPECT_EQ(mo->angle, 0x1000000u);
}

TEST_F(PlayerThinkTest, RunningOverAFewTicsBobsTheView)
{
    // The world ticker thinks, then moves the body with friction; each tic's
    // bob comes from the momentum after that tic's thrust.
    for (int tic = 0; tic < 6; tic++) {
        // Both the momentum and the tick counter have to be read before the world tic, since
        // friction and the ticker change them before the checks run. From rest, mx is 102398 and
        // the bob (159993 + 0) >> 2 = 39998, about 0.6 units.
        const Fixed mx = mo->momentumX + 102398, my = mo->momentumY + 39;
        const int32_t counter = worldTickCount;
        Command(50, 0, 0);
        P_RunWorldTic();
        Fixed bob = (FX_Multiply(mx, mx) + FX_Multiply(my, my)) >> 2;
        if (bob > 16 * U)
            bob = 16 * U;
        EXPECT_EQ(p->bob, bob) << tic;
        EXPECT_EQ(p->viewZ, VIEWHEIGHT + FX_Multiply(bob / 2, TAB_FineSine[(counter * 409) & 8191])) << tic;
        // The bob is nonzero from tic 0 on, so the right side is false and the check asks for an
        // eye height that differs from the old one after every tic.
        EXPECT_EQ(p->oldViewZ == p->viewZ, tic == 0 && bob == 0) << tic;
    }
    EXPECT_GT(mo->x, 0);
    EXPECT_EQ(mo->interpolate, 1);
}

TEST_F(PlayerThinkTest, ViewHeightSpringAndLimits)
{
    struct Case {
        const char *name;
        Fixed height, delta;
        Fixed want_height, want_delta;
    } cases[] = {
        {"standing stays",          VIEWHEIGHT, 0,        VIEWHEIGHT,     0},
        {"rising spring speeds up", 30 * U,     U,        31 * U,         U + 0x4000},
        {"top stops the spring",    40 * U,     2 * U,    VIEWHEIGHT,     0},
        {"bottom reverses a fall",  19 * U,     -U,       0x148000,       1 + 0x4000},
        {"spring crossing zero",    30 * U,     -0x4000,  30 * U - 0x4000, 1},
    };
    // The height moves by the delta first, then the delta grows by 0x4000. At the top both stop:
    // 40 + 2 units is cut to VIEWHEIGHT with delta 0. At the bottom, 19 - 1 = 18 units is raised
    // to 0x148000 (20.5 units) and the falling delta becomes 1 before the 0x4000 is added. A delta
    // that lands on exactly 0, as -0x4000 + 0x4000 does, becomes 1, because 0 would mean the
    // spring is at rest.
    for (const Case &c : cases) {
        p->viewHeight = c.height;
        p->deltaViewHeight = c.delta;
        // Without momentum there is no bob, so viewZ has to equal the view height itself.
        mo->momentumX = mo->momentumY = 0;
        Command(0, 0, 0);
        P_RunPlayerTic(p);
        EXPECT_EQ(p->viewHeight, c.want_height) << c.name;
        EXPECT_EQ(p->deltaViewHeight, c.want_delta) << c.name;
        EXPECT_EQ(p->viewZ, c.want_height) << c.name;
    }

    // The bob: a quarter of the squared speed, at most 16 units; the eye stays
    // 4 units below the ceiling.
    p->viewHeight = VIEWHEIGHT;
    p->deltaViewHeight = 0;
    // Pins the phase of the bob: 5 x 409 = 2045 is the sine index used below, close to the peak of
    // the 8192-step table.
    worldTickCount = 5;
    mo->momentumX = 4 * U;
    mo->momentumY = 3 * U;
    P_RunPlayerTic(p);
    // (4 x 4 + 3 x 3) / 4 = 6.25 units, or 0x64000; half of that, 0x32000, swings with the sine.
    EXPECT_EQ(p->bob, 0x64000);
    EXPECT_EQ(p->viewZ, VIEWHEIGHT + FX_Multiply(0x32000, TAB_FineSine[2045]));
    // (400 + 9) / 4 is far above the limit, so the bob is cut to 16 units. The eye would then rise
    // well past the lowered ceiling and is held at 40 - 4 = 36.
    mo->momentumX = 20 * U;
    mo->ceilingHeight = 40 * U;
    P_RunPlayerTic(p);
    EXPECT_EQ(p->bob, 16 * U);
    EXPECT_EQ(p->viewZ, 36 * U);
}

TEST_F(PlayerThinkTest, WeaponChangeRequests)
{
    struct Case {
        const char *name;
        GameMode mode;
        int32_t ready, slot;
        std::vector<int32_t> owned;
        bool strength;
        int32_t want;   // pending weapon
    } cases[] = {
        {"fist key gives the chainsaw",        MODE_COMMERCIAL, WP_PISTOL,   0, {WP_CHAINSAW}, false, WP_CHAINSAW},
        {"chainsaw with strength: the fist",   MODE_COMMERCIAL, WP_CHAINSAW, 0, {WP_CHAINSAW}, true,  WP_FIST},
        {"chainsaw without strength: nothing", MODE_COMMERCIAL, WP_CHAINSAW, 0, {WP_CHAINSAW}, false, WP_NO_CHANGE},
        {"fist without chainsaw",              MODE_COMMERCIAL, WP_PISTOL,   0, {},            false, WP_FIST},
        {"fist already in hand",               MODE_COMMERCIAL, WP_FIST,     0, {},            false, WP_NO_CHANGE},
        {"slot 3 takes the super shotgun",     MODE_COMMERCIAL, WP_PISTOL,   2, {WP_SHOTGUN, WP_SUPER_SHOTGUN}, false, WP_SUPER_SHOTGUN},
        {"again: back to the shotgun",         MODE_COMMERCIAL, WP_SUPER_SHOTGUN, 2, {WP_SHOTGUN, WP_SUPER_SHOTGUN}, false, WP_SHOTGUN},
        {"no super shotgun outside commercial", MODE_RETAIL,    WP_PISTOL,   2, {WP_SHOTGUN, WP_SUPER_SHOTGUN}, false, WP_SHOTGUN},
        {"plasma in shareware: never",         MODE_SHAREWARE,  WP_PISTOL,   5, {WP_PLASMA_GUN}, false, WP_NO_CHANGE},
        {"BFG in shareware: never",            MODE_SHAREWARE,  WP_PISTOL,   6, {WP_BFG9000},  false, WP_NO_CHANGE},
        {"plasma when registered",             MODE_REGISTERED, WP_PISTOL,   5, {WP_PLASMA_GUN}, false, WP_PLASMA_GUN},
        {"not owned",                          MODE_COMMERCIAL, WP_PISTOL,   3, {},            false, WP_NO_CHANGE},
    };
    // The slot in the buttons counts from 0, so slot 2 is the shotgun pair. A request resolves to
    // a weapon first, and is then dropped if that weapon is already in hand, not owned, or barred
    // by the game mode.
    for (const Case &c : cases) {
        gameMode = c.mode;
        for (int32_t &w : p->weaponOwned)
            w = 0;
        // Ownership is rebuilt for every case, as weapons from the row before would change the
        // choice.
        p->weaponOwned[WP_FIST] = p->weaponOwned[WP_PISTOL] = 1;
        for (int32_t w : c.owned)
            p->weaponOwned[w] = 1;
        p->readyWeapon = c.ready;
        p->pendingWeapon = WP_NO_CHANGE;
        p->powers[PW_STRENGTH] = c.strength;
        p->weaponSprites[PS_WEAPON].state = nullptr;   // keep the sprite machine out of it
        Command(0, 0, 0, BT_CHANGE | (c.slot << BT_WEAPONSHIFT));
        P_RunPlayerTic(p);
        EXPECT_EQ(p->pendingWeapon, c.want) << c.name;
    }

    // A special command (pause, save) carries no weapon change or use.
    p->readyWeapon = WP_PISTOL;
    p->pendingWeapon = WP_NO_CHANGE;
    // Marks use as held, so the 0 checked below shows that the tic saw no use button although
    // BT_USE was sent.
    p->useDown = 1;
    Command(0, 0, 0, BT_SPECIAL | BT_CHANGE | BT_USE);
    P_RunPlayerTic(p);
    EXPECT_EQ(p->pendingWeapon, WP_NO_CHANGE);
    EXPECT_EQ(p->useDown, 0);
    EXPECT_EQ(p->command.buttons, 0);
}

TEST_F(PlayerThinkTest, PowerCountersAndBlinking)
{
    p->powers[PW_STRENGTH] = 1;
    p->powers[PW_INVISIBILITY] = 1;
    p->powers[PW_IRONFEET] = 71;
    mo->flags |= MF_SHADOW;
    // Timed powers lose one tic here: invisibility runs from 1 to 0 and takes the shadow flag with
    // it, while 70 tics left on the iron feet read as 2 seconds, at 35 tics a second.
    P_RunPlayerTic(p);
    EXPECT_EQ(p->powers[PW_STRENGTH], 2);   // runs up, never out
    EXPECT_EQ(p->powers[PW_INVISIBILITY], 0);
    EXPECT_EQ(mo->flags & MF_SHADOW, 0);
    EXPECT_EQ(p->powers[PW_IRONFEET], 70);
    EXPECT_EQ(powerupSeconds[PW_IRONFEET], 2);

    // The last 128 tics blink every 8 tics; invulnerability wins over the goggles.
    struct Case { int32_t invuln, goggles, want; } cases[] = {
        {200, 0, 32}, {130, 0, 32}, {129, 0, 0}, {137, 0, 32}, {9, 0, 32},
        {0, 200, 1}, {0, 129, 0}, {0, 9, 1}, {129, 500, 0}, {0, 0, 0},
    };
    // The counter drops before the colormap is chosen; the map shows while the rest is above 128
    // or has bit 8 set. 130 leaves 129 and is lit, 129 leaves 128 and is dark, 9 leaves 8 and is
    // lit. In the row {129, 500} the invulnerability is in a dark phase, and the goggles still do
    // not show through.
    for (const Case &c : cases) {
        p->powers[PW_INVULNERABILITY] = c.invuln;
        p->powers[PW_INFRARED] = c.goggles;
        P_RunPlayerTic(p);
        EXPECT_EQ(p->fixedColormap, c.want) << c.invuln << " " << c.goggles;
    }

    p->damageCount = 3;
    p->bonusCount = 1;
    P_RunPlayerTic(p);
    EXPECT_EQ(p->damageCount, 2);
    EXPECT_EQ(p->bonusCount, 0);
}

TEST_F(PlayerThinkTest, ChainsawPullForcesTheNextCommand)
{
    // The flag replaces the command for one tic: full forward 100, no side step, no turn. The
    // player's own input, turn included, is lost, and the flag is cleared so that the next command
    // counts again.
    mo->flags |= MF_JUST_ATTACKED;
    Command(-20, 30, 0x800);
    P_RunPlayerTic(p);
    EXPECT_EQ(p->command.forward_move, 100);
    EXPECT_EQ(p->command.side_move, 0);
    EXPECT_EQ(p->command.turn, 0);
    EXPECT_EQ(mo->angle, 0u);
    // The 64-bit factor is needed because 204800 x 65535 does not fit in 32 bits.
    EXPECT_EQ(mo->momentumX, (100 * 2048 * int64_t(65535)) >> 16);
    EXPECT_EQ(mo->flags & MF_JUST_ATTACKED, 0);
}

TEST_F(PlayerThinkTest, VileBombLiftOncePerPress)
{
    vileBombKeyDown = 1;
    P_RunPlayerTic(p);
    EXPECT_EQ(mo->momentumZ, 65536000 / mo->info->mass);
    EXPECT_EQ(mo->info->mass, 100);
    EXPECT_EQ(mo->momentumZ, 10 * U);
    mo->momentumZ = 0;
    // The key is still down, so this tic must not lift again; a tic with the key up has to pass
    // before another press counts.
    P_RunPlayerTic(p);
    EXPECT_EQ(mo->momentumZ, 0);
    vileBombKeyDown = 0;
    P_RunPlayerTic(p);
    vileBombKeyDown = 1;
    P_RunPlayerTic(p);
    EXPECT_EQ(mo->momentumZ, 10 * U);

    // a type patched to no mass gives no lift instead of dividing by zero
    const int32_t mass = mo->info->mass;
    // The mass belongs to the info record rather than to this body, so it is saved and put back
    // before the last check.
    mo->info->mass = 0;
    mo->momentumZ = 0;
    vileBombKeyDown = 0;
    P_RunPlayerTic(p);
    vileBombKeyDown = 1;
    P_RunPlayerTic(p);
    mo->info->mass = mass;
    vileBombKeyDown = 0;
    EXPECT_EQ(mo->momentumZ, 0);
}

TEST_F(PlayerThinkTest, DeadPlayerSinksTurnsToTheKillerAndWaitsForUse)
{
    MapObject *killer = P_SpawnMapObject(-500 * U, 0, ONFLOORZ, MT_IMP);
    p->playerState = PST_DEAD;
    p->attacker = killer;
    p->damageCount = 10;
    p->health = 0;
    const BinaryAngle toward = R_AngleBetweenPoints(0, 0, killer->x, killer->y);
    // A half circle is the longest possible turn and also the tie between both directions.
    mo->angle = toward + ANG_180;   // exactly away from the killer
    constexpr BinaryAngle ANG5 = 0x038E38E3;

    Command(50, 0, 0x1000);
    P_RunPlayerTic(p);
    EXPECT_EQ(p->viewHeight, 40 * U);
    EXPECT_EQ(p->deltaViewHeight, 0);
    EXPECT_EQ(mo->angle, toward + ANG_180 - ANG5);   // d = 180 degrees turns the minus way
    // The red flash holds its value while the body is still turning and starts to fade in the tic
    // that faces the killer.
    EXPECT_EQ(p->damageCount, 10);
    EXPECT_EQ(mo->momentumX, 0);   // no movement while dead

    int tics = 1;
    // One tic has already run, hence the count from 1; the bound of 100 ends the loop if the angle
    // never arrives. 36 steps of ANG5 fall just 20 angle units short of ANG_180, so tic 37 closes
    // the gap.
    while (mo->angle != toward && tics < 100) {
        P_RunPlayerTic(p);
        tics++;
    }
    // 36 turns of 5 degrees leave less than 5 degrees, and the next tic snaps
    EXPECT_EQ(tics, 37);
    EXPECT_EQ(p->damageCount, 9);
    EXPECT_EQ(p->viewHeight, VIEW_HEIGHT_DEAD);
    EXPECT_EQ(p->viewZ, VIEW_HEIGHT_DEAD);
    EXPECT_EQ(p->playerState, PST_DEAD);

    // without an attacker the red flash fades anyway
    p->attacker = mo;
    P_RunPlayerTic(p);
    EXPECT_EQ(p->damageCount, 8);

    Command(0, 0, 0, BT_USE);
    P_RunPlayerTic(p);
    EXPECT_EQ(p->playerState, PST_REBORN);
}

}  // namespace
