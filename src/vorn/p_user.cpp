// The player think.
#include "p_user.h"

#include "d_items.h"
#include "d_mode.h"
#include "g_game.h"
#include "g_input.h"
#include "info.h"
#include "p_attack.h"
#include "p_mobj.h"
#include "p_pspr.h"
#include "p_spec.h"
#include "p_tick.h"
#include "qel_playmodes.h"
#include "r_defs.h"
#include "r_main.h"

// Runs one tic of a player from its command. P_RunPlayerTic saves the old position for
// interpolation and hands a dead player to P_DeadPlayerTic; a live one goes through movement, view
// height, sector effects, buttons, weapon sprites and timers in that order. The ground test is
// shared state: P_ApplyMovement or P_DeadPlayerTic computes it and P_UpdateViewHeight reads it
// afterwards.
constexpr BinaryAngle ANG_5 = ANG_90 / 18;   // 0x038E38E3

// The on-ground test as last computed, for any player: a player whose movement
// is skipped this tic gets the value the previous computation left.
static int32_t onGround;

// Splits the thrust into x and y by the angle and adds it to the momentum; the position is left
// alone.
void P_PushPlayer(PlayerRecord *player, BinaryAngle angle, Fixed move)
{
    MapObject *mo = player->mapObject;
    const int32_t fine = TAB_FineAngle(angle);
    mo->momentumX += FX_Multiply(move, TAB_FineCosine[fine]);
    mo->momentumY += FX_Multiply(move, TAB_FineSine[fine]);
}

void P_ApplyMovement(PlayerRecord *player)
{
    MapObject *mo = player->mapObject;
    const TicCommand *cmd = &player->command;
    // The turn fills the upper 16 bits of the angle. Its sign survives through the wrap: -16384
    // becomes 0xC0000000, a quarter turn to the right.
    mo->angle += static_cast<BinaryAngle>(static_cast<int32_t>(cmd->turn)) << 16;
    onGround = mo->z <= mo->floorHeight;
    // Off the ground the thrust is dropped, though the turn above still counts. A factor of 2048
    // is 1/32 unit, so a forward command of 50 adds 1.5625 units per tic.
    if (onGround && cmd->forward_move)
        P_PushPlayer(player, mo->angle, cmd->forward_move * 2048);
    if (onGround && cmd->side_move)
        P_PushPlayer(player, mo->angle - ANG_90, cmd->side_move * 2048);
    // Starts the run animation from the standing state alone, so another state, such as an attack,
    // is not cut short.
    if ((cmd->forward_move || cmd->side_move) && mo->state == &state_table[S_PLAYER_STAND])
        P_SetMobjState(mo, S_PLAYER_RUN1);
}

void P_UpdateViewHeight(PlayerRecord *player)
{
    MapObject *mo = player->mapObject;
    // A quarter of the squared speed: at 8 units per tic 64 / 4 = 16, which is just the cap.
    player->bob = (FX_Multiply(mo->momentumX, mo->momentumX) + FX_Multiply(mo->momentumY, mo->momentumY)) >> 2;
    if (player->bob > MAX_BOB)
        player->bob = MAX_BOB;
    if (!onGround) {
        player->viewZ = mo->z + player->viewHeight;
        return;
    }
    // One bob cycle takes about 20 world tics. With half the bob as amplitude the eye sways by up
    // to 8 units.
    const int32_t angle = (TAB_FINEANGLES / 20 * worldTickCount) & TAB_FINEMASK;
    const Fixed b = FX_Multiply(player->bob / 2, TAB_FineSine[angle]);

    if (player->playerState == PST_LIVE) {
        player->viewHeight += player->deltaViewHeight;
        if (player->viewHeight > VIEWHEIGHT) {
            player->viewHeight = VIEWHEIGHT;
            player->deltaViewHeight = 0;
        }
        // A hard landing stops here, and a speed that is not yet upward is replaced by the
        // smallest one so that the eye starts to rise.
        if (player->viewHeight < VIEW_HEIGHT_LOW) {
            player->viewHeight = VIEW_HEIGHT_LOW;
            if (player->deltaViewHeight <= 0)
                player->deltaViewHeight = 1;
        }
        if (player->deltaViewHeight) {
            // The spring gains a quarter unit per tic, which turns a downward speed into an upward
            // one. Zero means at rest, so a speed that passes through exactly 0 becomes 1;
            // otherwise the eye would stay below VIEWHEIGHT.
            player->deltaViewHeight += FX_UNIT / 4;
            if (!player->deltaViewHeight)
                player->deltaViewHeight = 1;
        }
    }
    player->viewZ = mo->z + player->viewHeight + b;
    if (player->viewZ > mo->ceilingHeight - 4 * FX_UNIT)
        player->viewZ = mo->ceilingHeight - 4 * FX_UNIT;
}

void P_DeadPlayerTic(PlayerRecord *player)
{
    MapObject *mo = player->mapObject;
    P_TickWeaponSprites(player);

    if (player->viewHeight > VIEW_HEIGHT_DEAD)
        player->viewHeight -= FX_UNIT;
    if (player->viewHeight < VIEW_HEIGHT_DEAD)
        player->viewHeight = VIEW_HEIGHT_DEAD;
    player->deltaViewHeight = 0;
    // P_ApplyMovement does not run for the dead, so the ground test is made here, before the view
    // height needs it.
    onGround = mo->z <= mo->floorHeight;
    P_UpdateViewHeight(player);

    MapObject *attacker = player->attacker;
    if (attacker && attacker != mo) {
        const BinaryAngle a = R_AngleBetweenPoints(mo->x, mo->y, attacker->x, attacker->y);
        const BinaryAngle d = a - mo->angle;
        // Angles are unsigned and wrap, so 3 degrees to the right is a value just below the top of
        // the range. The two comparisons together cover 5 degrees either way; outside that the
        // body turns 5 degrees per tic by the shorter way, and the flash does not fade meanwhile.
        if (d < ANG_5 || d > static_cast<BinaryAngle>(-ANG_5)) {
            // facing the killer: the red flash fades
            mo->angle = a;
            if (player->damageCount)
                player->damageCount--;
        } else if (d < ANG_180) {
            mo->angle += ANG_5;
        } else {
            mo->angle -= ANG_5;
        }
    } else if (player->damageCount) {
        player->damageCount--;
    }

    if (player->command.buttons & BT_USE)
        player->playerState = PST_REBORN;
}

// The weapon the change button asks for, written into the pending weapon.
static void RequestWeapon(PlayerRecord *player, int32_t n)
{
    const int32_t *own = player->weaponOwned;
    const int32_t ready = player->readyWeapon;
    if (n == WP_FIST) {
        // With a chainsaw this button picks the saw first. Pressed again with the saw ready, it
        // gives the fist, provided the strength power is active.
        if (own[WP_CHAINSAW]) {
            if (ready != WP_CHAINSAW)
                player->pendingWeapon = WP_CHAINSAW;
            else if (player->powers[PW_STRENGTH] && own[WP_FIST])
                player->pendingWeapon = WP_FIST;
        } else if (own[WP_FIST] && ready != WP_FIST) {
            player->pendingWeapon = WP_FIST;
        }
        return;
    }
    // In commercial mode the super shotgun comes first, and the same button then alternates with
    // the shotgun if that is owned too.
    if (n == WP_SHOTGUN && gameMode == MODE_COMMERCIAL && own[WP_SUPER_SHOTGUN]) {
        if (ready != WP_SUPER_SHOTGUN)
            player->pendingWeapon = WP_SUPER_SHOTGUN;
        else if (own[WP_SHOTGUN])
            player->pendingWeapon = WP_SHOTGUN;
        return;
    }
    if (own[n] && n != ready &&
        !((n == WP_PLASMA_GUN || n == WP_BFG9000) && gameMode == MODE_SHAREWARE))
        player->pendingWeapon = n;
}

// Counts a power down and posts its seconds for the timer widgets.
static void CountDown(PlayerRecord *player, int32_t power)
{
    if (player->powers[power]) {
        player->powers[power]--;
        // Whole seconds left at 35 tics per second, rounded down: 70 tics become 69 and post 1.
        // The last tic posts 0.
        powerupSeconds[power] = player->powers[power] / 35;
    }
}

// The last 128 tics blink every 8 tics.
static bool PowerShows(int32_t tics)
{
    // Bit 3 does the blinking: 127 to 120 shows, 119 to 112 does not, and the final 7 tics do not
    // show.
    return tics > 128 || (tics & 8);
}

void P_RunPlayerTic(PlayerRecord *player)
{
    MapObject *mo = player->mapObject;
    if (mo == nullptr)
        return;
    // Saved before anything moves or turns the player, since these are the values to interpolate
    // from.
    mo->interpolate = 1;
    mo->oldX = mo->x;
    mo->oldY = mo->y;
    mo->oldZ = mo->z;
    mo->oldAngle = mo->angle;
    player->oldViewZ = player->viewZ;
    QEL_FollowWithSpectator(mo);

    TicCommand *cmd = &player->command;
    // Replaces the player's own command before movement reads it. Clearing the flag limits the
    // pull to one tic per attack.
    if (mo->flags & MF_JUST_ATTACKED) {
        // the chainsaw pulls the player into what it cuts
        cmd->forward_move = 100;
        cmd->side_move = 0;
        cmd->turn = 0;
        mo->flags &= ~MF_JUST_ATTACKED;
    }

    if (player->playerState == PST_DEAD) {
        P_DeadPlayerTic(player);
        return;
    }

    // While reactionTime runs, turning is blocked along with thrust.
    if (mo->reactionTime)
        mo->reactionTime--;
    else
        P_ApplyMovement(player);
    P_UpdateViewHeight(player);

    if (mo->subsector && mo->subsector->sector && mo->subsector->sector->special)
        P_PlayerInSpecialSector(player);

    // Clearing the buttons also drops a weapon change and counts as releasing the use key below.
    if (cmd->buttons & BT_SPECIAL)
        cmd->buttons = 0;
    else if (cmd->buttons & BT_CHANGE)
        RequestWeapon(player, (cmd->buttons & BT_WEAPONMASK) >> BT_WEAPONSHIFT);

    if (cmd->buttons & BT_USE) {
        // useDown makes a held key act once; it must be released before the next use.
        if (!player->useDown) {
            P_PlayerUse(player);
            player->useDown = 1;
        }
    } else {
        player->useDown = 0;
    }

    // Latched like the use key: one lift per press. Mass 100 gives 655360, an upward speed of 10
    // units per tic.
    if (!vileBombKeyDown) {
        player->vileBombLatch = 0;
    } else if (!player->vileBombLatch) {
        // a type patched to mass 0 gets no lift rather than a division by zero
        if (mo->info->mass != 0)
            mo->momentumZ = 65536000 / mo->info->mass;
        player->vileBombLatch = 1;
    }

    P_TickWeaponSprites(player);

    // Strength counts up while held, unlike the other powers, which hold the tics left.
    if (player->powers[PW_STRENGTH])
        player->powers[PW_STRENGTH]++;
    CountDown(player, PW_INVULNERABILITY);
    if (player->powers[PW_INVISIBILITY]) {
        CountDown(player, PW_INVISIBILITY);
        // Tested after the countdown, so the shadow flag goes in the very tic the power runs out.
        if (!player->powers[PW_INVISIBILITY])
            mo->flags &= ~MF_SHADOW;
    }
    CountDown(player, PW_INFRARED);
    CountDown(player, PW_IRONFEET);

    if (player->damageCount)
        player->damageCount--;
    if (player->bonusCount)
        player->bonusCount--;

    // Invulnerability takes precedence over infrared. Coming after the countdowns, this sees a
    // power that has just ended as 0.
    if (player->powers[PW_INVULNERABILITY])
        player->fixedColormap = PowerShows(player->powers[PW_INVULNERABILITY]) ? 32 : 0;
    else if (player->powers[PW_INFRARED])
        player->fixedColormap = PowerShows(player->powers[PW_INFRARED]) ? 1 : 0;
    else
        player->fixedColormap = 0;
}
