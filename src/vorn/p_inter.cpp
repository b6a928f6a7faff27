// Pickups, damage and player messages.
#include "p_inter.h"

#include "am_map.h"
#include "d_items.h"
#include "d_mode.h"
#include "d_player.h"
#include "deh_main.h"
#include "deh_str.h"
#include "g_game.h"
#include "i_system.h"
#include "info.h"
#include "m_fixed.h"
#include "m_random.h"
#include "p_mobj.h"
#include "p_pspr.h"
#include "r_defs.h"
#include "r_main.h"
#include "s_sound.h"
#include "tables.h"

// Settings bound to the configuration file.
int show_messages = 1;

// Decides what a touched item gives a player, and what a hit does to an object's health, armour,
// motion and state. P_SpecialThing picks a case by sprite and goes through the Touch helpers to
// the P_Give and P_Grant methods, whose result tells whether the item leaves the level.
// P_DamageObject works the amount down and calls P_KillObject when the body's health is gone. A
// player's health is held twice, in the record and in the body, and gains must be written to both.
// The random draws come from the play stream, so their number and order must not change.
static constexpr int32_t MESSAGE_TICS    = 140;
static constexpr int32_t BONUS_ADD       = 6;
static constexpr int32_t BASE_THRESHOLD  = 100;   // tics a hit monster keeps its new target
static constexpr int32_t SFX_ITEMUP      = 32;
static constexpr int32_t SFX_WPNUP       = 33;
static constexpr int32_t SFX_GETPOW      = 93;
static constexpr int32_t SECTOR_NO_DEATH = 11;    // damage never kills a player standing here

// ---- Messages ----

void P_SetPlayerMessage(PlayerRecord *player, const char *text, int32_t forced, const uint8_t *color)
{
    // A forced message gets past both the lock and the player's setting, then sets the lock
    // itself. The lock is shared by all player records, so it holds back unforced messages for
    // each of them.
    if ((PlayerRecord::messageLock || !show_messages) && !forced)
        return;
    player->message = text;
    player->messageTics = MESSAGE_TICS;
    player->messageColor = color;
    if (forced)
        PlayerRecord::messageLock = 1;
}

void P_SetCriticalMessage(const char *prefix, const char *text, int32_t tics)
{
    // Goes to the console player whoever caused it, and asks neither the lock nor show_messages.
    PlayerRecord *player = &players[gameFlow.consolePlayer];
    player->criticalPrefix = prefix;
    player->criticalText = text;
    player->criticalTics = tics;
}

void P_ClearConsoleMessages()
{
    PlayerRecord *player = &players[gameFlow.consolePlayer];
    player->message = nullptr;
    player->messageTics = 1;
    player->criticalPrefix = nullptr;
    player->criticalText = nullptr;
    player->criticalTics = 1;
}

// ---- Giving things ----

static bool IsDisplayPlayer(const PlayerRecord *player)
{
    // The pickup sounds have no origin in the level, so this test limits them to the player whose
    // view is displayed.
    return player == &players[gameFlow.displayPlayer];
}

// Returns whether any ammo was taken, which lets the callers leave a useless item lying. It may
// also ask for a weapon change.
bool P_GiveAmmo(PlayerRecord *player, int32_t ammo, int32_t clips)
{
    // A legal value for weapons that use no ammo, so it must be let out before the range check,
    // which is fatal.
    if (ammo == AM_NONE)
        return false;
    if (ammo < 0 || ammo >= NUM_AMMO)
        I_Error("P_GiveAmmo: bad type %i", ammo);
    if (player->ammo[ammo] == player->maxAmmo[ammo])
        return false;

    // With 10 to a clip, clips 5 gives 50 and clips 0 gives 5; the two skills below then double
    // these to 100 and 10. The half is rounded down before the doubling, so a clip of 5 would give
    // 2 and then 4.
    int32_t amount = clips ? clips * ammo_per_clip[ammo] : ammo_per_clip[ammo] / 2;
    if (gameFlow.skill == SK_BABY || gameFlow.skill == SK_NIGHTMARE)
        amount <<= 1;

    const int32_t before = player->ammo[ammo];
    player->ammo[ammo] += amount;
    if (player->ammo[ammo] > player->maxAmmo[ammo])
        player->ammo[ammo] = player->maxAmmo[ammo];
    // A player who still had some of this ammo keeps the weapon in hand.
    if (before)
        return true;

    // The first ammo of a kind brings out a better weapon for it.
    const int32_t ready = player->readyWeapon;
    // Only a fist, or for shells and cells also a pistol, is exchanged. Bullets bring out the
    // pistol when no chaingun is owned.
    switch (ammo) {
    case AM_BULLETS:
        if (ready == WP_FIST)
            player->pendingWeapon = player->weaponOwned[WP_CHAINGUN] ? WP_CHAINGUN : WP_PISTOL;
        break;
    case AM_SHELLS:
        if ((ready == WP_FIST || ready == WP_PISTOL) && player->weaponOwned[WP_SHOTGUN])
            player->pendingWeapon = WP_SHOTGUN;
        break;
    case AM_CELLS:
        if ((ready == WP_FIST || ready == WP_PISTOL) && player->weaponOwned[WP_PLASMA_GUN])
            player->pendingWeapon = WP_PLASMA_GUN;
        break;
    case AM_ROCKETS:
        if (ready == WP_FIST && player->weaponOwned[WP_ROCKET_LAUNCHER])
            player->pendingWeapon = WP_ROCKET_LAUNCHER;
        break;
    }
    return true;
}

// Returns whether the weapon is to leave the level, not whether the player gained something: the
// branch for placed weapons gives everything and still returns false.
bool P_GrantWeapon(PlayerRecord *player, int32_t weapon, bool dropped)
{
    const int32_t ammo = weapon_info[weapon].ammo;

    if (gameFlow.netGame && gameFlow.deathmatch != 2 && !dropped) {
        // Placed weapons stay in the level for the other players.
        if (player->weaponOwned[weapon])
            return false;
        // The false result makes P_SpecialThing return before its common ending, so the bonus
        // count and the sound have to be handled here.
        player->bonusCount += BONUS_ADD;
        player->weaponOwned[weapon] = 1;
        P_GiveAmmo(player, ammo, gameFlow.deathmatch ? 5 : 2);
        player->pendingWeapon = weapon;
        if (IsDisplayPlayer(player))
            S_PlaySound(nullptr, SFX_WPNUP);
        return false;
    }

    bool gaveAmmo = false;
    // A dropped weapon holds one clip and a placed one two. An owned weapon is taken only if its
    // ammo was of use, a new one even when the ammo is full.
    if (ammo != AM_NONE)
        gaveAmmo = P_GiveAmmo(player, ammo, dropped ? 1 : 2);
    if (player->weaponOwned[weapon])
        return gaveAmmo;
    player->weaponOwned[weapon] = 1;
    // Set after P_GiveAmmo, which may have asked for a different weapon, so that the new weapon
    // wins.
    player->pendingWeapon = weapon;
    return true;
}

// Heals up to 100 and refuses from 100 on, so health raised further by bonuses is not cut back. At
// 95, an amount of 10 gives 100.
bool P_GrantHealth(PlayerRecord *player, int32_t amount)
{
    if (player->health >= 100)
        return false;
    player->health += amount;
    if (player->health > 100)
        player->health = 100;
    // P_DamageObject tests and lowers the body's own health, so a gain missing here would not
    // protect the player.
    player->mapObject->health = player->health;
    return true;
}

// Compares points only, not classes. With 120 points of class 2 a class 1 armour is refused; with
// 50 points of class 2 it is taken, and the player then has 100 points of class 1.
bool P_GrantArmour(PlayerRecord *player, int32_t armourClass)
{
    const int32_t points = armourClass * 100;
    if (player->armorPoints >= points)
        return false;
    player->armorType = armourClass;
    player->armorPoints = points;
    return true;
}

void P_GrantKey(PlayerRecord *player, int32_t card)
{
    if (player->cards[card])
        return;
    // In a network game TouchKey returns false and the common ending is not reached, so this is
    // the only bonus count a key gives there.
    player->bonusCount = BONUS_ADD;
    player->cards[card] = 1;
}

// Timed powers are stored in tics, 35 to the second, so invulnerability gets 1050. Picking one up
// again restarts its full time, while a power that reaches the test at the end is refused if
// already held.
bool P_GivePowerUp(PlayerRecord *player, int32_t power)
{
    switch (power) {
    case PW_INVULNERABILITY:
        player->powers[power] = 30 * 35;
        return true;
    case PW_STRENGTH:
        // The result is ignored, so the power is given at full health as well.
        P_GrantHealth(player, 100);
        player->powers[power] = 1;
        return true;
    case PW_INVISIBILITY:
        player->powers[power] = 60 * 35;
        player->mapObject->flags |= MF_SHADOW;
        return true;
    case PW_IRONFEET:
        player->powers[power] = 60 * 35;
        return true;
    case PW_INFRARED:
        player->powers[power] = 120 * 35;
        return true;
    }
    // The range is tested first, so that a bad number is not used as an index.
    if (power < 0 || power >= NUM_POWERS || player->powers[power])
        return false;
    player->powers[power] = 1;
    return true;
}

// ---- Touch pickups ----

static void Say(PlayerRecord *player, const char *text)
{
    // The English text is what the replacement is looked up by, so rewording a message here would
    // stop patches from matching it.
    P_SetPlayerMessage(player, DEH_LookupString(text), 0, nullptr);
}

// A key card or skull key: in a network game it stays for the other players.
// Returns true when the key is to be picked up.
static bool TouchKey(PlayerRecord *player, int32_t card, const char *text)
{
    // Must come before P_GrantKey, which marks the card as held and would silence the message.
    if (!player->cards[card])
        Say(player, text);
    P_GrantKey(player, card);
    return !gameFlow.netGame;
}

// One ammo pickup; clips 0 is half a clip.
static bool TouchAmmo(PlayerRecord *player, int32_t ammo, int32_t clips, const char *text)
{
    if (!P_GiveAmmo(player, ammo, clips))
        return false;
    Say(player, text);
    return true;
}

static bool TouchWeapon(PlayerRecord *player, int32_t weapon, bool dropped, const char *text)
{
    if (!P_GrantWeapon(player, weapon, dropped))
        return false;
    Say(player, text);
    return true;
}

static bool TouchPower(PlayerRecord *player, int32_t power, const char *text)
{
    if (!P_GivePowerUp(player, power))
        return false;
    Say(player, text);
    return true;
}

// Each case gives its item and sets used and sound; the common ending then removes the item. A
// case that leaves used at true takes the item even if the player gained nothing.
void P_SpecialThing(MapObject *special, MapObject *toucher)
{
    const Fixed delta = special->z - toucher->z;
    // The item may lie up to 8 units below the toucher's feet or as high as its full height above
    // them: for a height of 56, a delta from -8 to 56 passes.
    if (delta > toucher->height || delta < -8 * FX_UNIT)
        return;
    PlayerRecord *player = toucher->player;
    // Only player bodies pick things up; a patched monster with the pick-up
    // flag has no record to give to.
    if (!player)
        return;
    if (toucher->health <= 0)
        return;

    // Matters twice: a dropped item holds less ammo, and a dropped weapon does not stay in the
    // level in a network game.
    const bool dropped = (special->flags & MF_DROPPED) != 0;
    int32_t sound = SFX_ITEMUP;
    bool used = true;

    // The sprite shown decides the gift, not the object's type, so a patch that changes the sprite
    // changes what is picked up.
    switch (special->sprite) {
    // Armour.
    case SPR_ARM1:
        used = P_GrantArmour(player, miscValues.greenArmorClass);
        if (used)
            Say(player, "Picked up the armor.");
        break;
    case SPR_ARM2:
        used = P_GrantArmour(player, miscValues.blueArmorClass);
        if (used)
            Say(player, "Picked up the MegaArmor!");
        break;

    // Bonus items.
    case SPR_BON1:
        player->health++;   // may go above 100
        if (player->health > miscValues.maxHealth)
            player->health = miscValues.maxHealth;
        player->mapObject->health = player->health;
        Say(player, "Picked up a health bonus.");
        break;
    case SPR_BON2:
        player->armorPoints++;
        if (player->armorPoints > miscValues.maxArmor)
            player->armorPoints = miscValues.maxArmor;
        // Points without a type would absorb nothing, since P_DamageObject looks at armorType
        // first. An existing better type is kept.
        if (!player->armorType)
            player->armorType = 1;
        Say(player, "Picked up an armor bonus.");
        break;
    case SPR_SOUL:
        player->health += miscValues.soulsphereHealth;
        if (player->health > miscValues.maxSoulsphere)
            player->health = miscValues.maxSoulsphere;
        player->mapObject->health = player->health;
        Say(player, "Supercharge!");
        sound = SFX_GETPOW;
        break;
    case SPR_MEGA:
        if (gameMode != MODE_COMMERCIAL) {
            used = false;
            break;
        }
        // Health is set and not added to, while armour of 200 points or more keeps its points and
        // type.
        player->health = miscValues.megasphereHealth;
        player->mapObject->health = player->health;
        if (player->armorPoints < 200) {
            player->armorType = 2;
            player->armorPoints = 200;
        }
        Say(player, "MegaSphere!");
        sound = SFX_GETPOW;
        break;

    // Keys.
    case SPR_BKEY: used = TouchKey(player, CARD_BLUE, "Picked up a blue keycard."); break;
    case SPR_YKEY: used = TouchKey(player, CARD_YELLOW, "Picked up a yellow keycard."); break;
    case SPR_RKEY: used = TouchKey(player, CARD_RED, "Picked up a red keycard."); break;
    case SPR_BSKU: used = TouchKey(player, CARD_BLUE_SKULL, "Picked up a blue skull key."); break;
    case SPR_YSKU: used = TouchKey(player, CARD_YELLOW_SKULL, "Picked up a yellow skull key."); break;
    case SPR_RSKU: used = TouchKey(player, CARD_RED_SKULL, "Picked up a red skull key."); break;

    // Medical.
    case SPR_STIM:
        used = P_GrantHealth(player, 10);
        if (used)
            Say(player, "Picked up a stimpack.");
        break;
    case SPR_MEDI:
        used = P_GrantHealth(player, 25);
        if (used)
            Say(player, player->health < 50 ? "Picked up a medikit that you REALLY need!"
                                            : "Picked up a medikit.");
        break;

    // Power-ups.
    case SPR_PINV:
        used = TouchPower(player, PW_INVULNERABILITY, "Invulnerability!");
        sound = SFX_GETPOW;
        break;
    case SPR_PSTR:
        used = TouchPower(player, PW_STRENGTH, "Berserk!");
        if (used && player->readyWeapon != WP_FIST)
            player->pendingWeapon = WP_FIST;
        sound = SFX_GETPOW;
        break;
    case SPR_PINS:
        used = TouchPower(player, PW_INVISIBILITY, "Partial Invisibility");
        sound = SFX_GETPOW;
        break;
    case SPR_SUIT:
        used = TouchPower(player, PW_IRONFEET, "Radiation Shielding Suit");
        sound = SFX_GETPOW;
        break;
    case SPR_PMAP:
        used = TouchPower(player, PW_ALLMAP, "Computer Area Map");
        sound = SFX_GETPOW;
        break;
    case SPR_PVIS:
        used = TouchPower(player, PW_INFRARED, "Light Amplification Visor");
        sound = SFX_GETPOW;
        break;

    // Ammo.
    case SPR_CLIP: used = TouchAmmo(player, AM_BULLETS, dropped ? 0 : 1, "Picked up a clip."); break;
    case SPR_AMMO: used = TouchAmmo(player, AM_BULLETS, 5, "Picked up a box of bullets."); break;
    case SPR_ROCK: used = TouchAmmo(player, AM_ROCKETS, 1, "Picked up a rocket."); break;
    case SPR_BROK: used = TouchAmmo(player, AM_ROCKETS, 5, "Picked up a box of rockets."); break;
    case SPR_CELL: used = TouchAmmo(player, AM_CELLS, 1, "Picked up an energy cell."); break;
    case SPR_CELP: used = TouchAmmo(player, AM_CELLS, 5, "Picked up an energy cell pack."); break;
    case SPR_SHEL: used = TouchAmmo(player, AM_SHELLS, 1, "Picked up 4 shotgun shells."); break;
    case SPR_SBOX: used = TouchAmmo(player, AM_SHELLS, 5, "Picked up a box of shotgun shells."); break;
    case SPR_BPAK:
        // The limits double once, with the first backpack, and before the ammo is given, so that a
        // player at the old limit has room for it. Later backpacks give only the clip of each
        // kind.
        if (!player->backpack) {
            for (int32_t i = 0; i < NUM_AMMO; i++)
                player->maxAmmo[i] *= 2;
            player->backpack = 1;
        }
        for (int32_t i = 0; i < NUM_AMMO; i++)
            P_GiveAmmo(player, i, 1);
        Say(player, "Picked up a backpack full of ammo!");
        break;

    // Weapons.
    case SPR_BFUG:
        // A fixed false makes the weapon count as a placed one whatever its flags say; the same
        // goes for the other cases that pass it.
        used = TouchWeapon(player, WP_BFG9000, false, "You got the BFG9000!  Oh, yes.");
        sound = SFX_WPNUP;
        break;
    case SPR_MGUN:
        used = TouchWeapon(player, WP_CHAINGUN, dropped, "You got the chaingun!");
        sound = SFX_WPNUP;
        break;
    case SPR_CSAW:
        used = TouchWeapon(player, WP_CHAINSAW, false, "A chainsaw!  Find some meat!");
        sound = SFX_WPNUP;
        break;
    case SPR_LAUN:
        used = TouchWeapon(player, WP_ROCKET_LAUNCHER, false, "You got the rocket launcher!");
        sound = SFX_WPNUP;
        break;
    case SPR_PLAS:
        used = TouchWeapon(player, WP_PLASMA_GUN, false, "You got the plasma gun!");
        sound = SFX_WPNUP;
        break;
    case SPR_SHOT:
        used = TouchWeapon(player, WP_SHOTGUN, dropped, "You got the shotgun!");
        sound = SFX_WPNUP;
        break;
    case SPR_SGN2:
        used = TouchWeapon(player, WP_SUPER_SHOTGUN, dropped, "You got the super shotgun!");
        sound = SFX_WPNUP;
        break;

    default:
        I_Error("P_SpecialThing: Unknown gettable thing");
    }

    if (!used)
        return;
    // The flags are read before P_RemoveMapObject, after which special must not be used.
    if (special->flags & MF_COUNT_ITEM)
        player->itemCount++;
    P_RemoveMapObject(special);
    player->bonusCount += BONUS_ADD;
    if (IsDisplayPlayer(player))
        S_PlaySound(nullptr, sound);
}

// ---- Kills ----

void P_KillObject(MapObject *source, MapObject *target)
{
    // Without MF_SHOOTABLE, P_DamageObject turns further hits away at its first test, so a body
    // cannot be killed twice.
    target->flags &= ~(MF_SHOOTABLE | MF_FLOAT | MF_SKULL_FLY);
    // Other flying monsters fall to the floor when they die, while a lost soul stays in the air.
    if (target->type != MT_LOST_SOUL)
        target->flags &= ~MF_NO_GRAVITY;
    target->flags |= MF_CORPSE | MF_DROP_OFF;
    // The body keeps a quarter of its height: 56 becomes 14.
    target->height >>= 2;

    if (source && source->player) {
        if (target->flags & MF_COUNT_KILL)
            source->player->killCount++;
        // The distance from players is the victim's number. A player killed by his own shot is
        // counted in his own slot here.
        if (target->player)
            source->player->frags[target->player - players]++;
    } else if (!gameFlow.netGame && (target->flags & MF_COUNT_KILL)) {
        // Kills by monsters, crushers and the like still go to player 0.
        players[0].killCount++;
    }

    if (PlayerRecord *player = target->player) {
        // A death without a source goes into the player's own slot. A suicide with a source was
        // counted above, so the two do not add up.
        if (!source)
            player->frags[player - players]++;
        // Only a player's body stops being solid here; a monster's still blocks at this point.
        target->flags &= ~MF_SOLID;
        player->playerState = PST_DEAD;
        P_LowerWeapon(player);
        if (player == &players[gameFlow.consolePlayer] && automapActive && !gameFlow.demoPlayback)
            AMAP_Close();
    }

    const ThingTypeInfo *info = target->info;
    // The comparison is strict: with a spawn health of 100, a final health of -100 gives the
    // normal death and -101 the extreme one, if the type has such a state.
    if (target->health < -info->spawn_health && info->xdeath_state)
        P_SetMobjState(target, info->xdeath_state);
    else
        P_SetMobjState(target, info->death_state);
    // Shortens the first death state by 0 to 3 tics, so that monsters killed together do not fall
    // in step. At least one tic must remain.
    target->tics -= RNG_PlayRandom() & 3;
    if (target->tics < 1)
        target->tics = 1;

    if (gameVersion == VERSION_GLOAM)
        return;
    int32_t item;
    switch (target->type) {
    case MT_ZOMBIEMAN:
    case MT_SOLDIER:      item = MT_CLIP; break;
    case MT_SHOTGUN_GUY:  item = MT_SHOTGUN; break;
    case MT_HEAVY_DUDE:   item = MT_CHAINGUN; break;
    default:              return;
    }
    MapObject *drop = P_SpawnMapObject(target->x, target->y, ONFLOORZ, item);
    // P_SpecialThing reads this flag to give less ammo and to let the weapon be taken away in a
    // network game.
    drop->flags |= MF_DROPPED;
}

// ---- Damage ----

// amount x 12.5 units / mass, in wrapping 32-bit arithmetic. A patched mass
// of 0 gives no thrust instead of a division fault, and -1 cannot overflow
// the division.
static Fixed ThrustOf(int32_t amount, int32_t mass)
{
    // The factor is 12.5 x 65536. An amount of 20 gives 16384000, which over a mass of 100 is
    // 163840, or 2.5 units.
    const int32_t push = static_cast<int32_t>(static_cast<uint32_t>(amount) * 819200u);
    if (mass == 0)
        return 0;
    if (mass == -1)
        return static_cast<int32_t>(0u - static_cast<uint32_t>(push));
    return push / mass;
}

// The inflictor gives the direction of the push and the source gets the blame; either may be null.
// The order is fixed: thrust, the player's reductions, health, then death, or pain and a new
// target.
void P_DamageObject(MapObject *target, MapObject *inflictor, MapObject *source, int32_t amount)
{
    if (!(target->flags & MF_SHOOTABLE) || target->health <= 0)
        return;
    // Stops a charging object; done before the thrust is added, which would otherwise be wiped out
    // too.
    if (target->flags & MF_SKULL_FLY)
        target->momentumX = target->momentumY = target->momentumZ = 0;

    PlayerRecord *player = target->player;
    // Halved before the thrust, so the push shrinks as well; 15 becomes 7.
    if (player && gameFlow.skill == SK_BABY)
        amount >>= 1;

    // Hits from a player holding the chainsaw do not push, which keeps the victim within reach.
    const bool sawing = source && source->player && source->player->readyWeapon == WP_CHAINSAW;
    if (inflictor && !(target->flags & MF_NO_CLIP) && !sawing) {
        BinaryAngle angle = R_AngleBetweenPoints(inflictor->x, inflictor->y, target->x, target->y);
        // Uses the amount before armour, and comes before the invulnerability test, so a player
        // who takes no damage is still pushed.
        Fixed thrust = ThrustOf(amount, target->info->mass);
        // A low blow that kills from below may throw the body forward, off a ledge.
        if (amount < 40 && amount > target->health && target->z - inflictor->z > 64 * FX_UNIT
            && (RNG_PlayRandom() & 1)) {
            // The draw stands last in the condition, so it is made only when all else holds. The
            // half turn sends the body toward the inflictor, at four times the thrust.
            angle += ANG_180;
            thrust *= 4;
        }
        const int32_t fine = TAB_FineAngle(angle);
        target->momentumX += FX_Multiply(thrust, TAB_FineCosine[fine]);
        target->momentumY += FX_Multiply(thrust, TAB_FineSine[fine]);
    }

    if (!player) {
        target->health -= amount;
    } else {
        // At least 1 health is left: with 20 health a hit of 50 becomes 19. This runs before the
        // test for 1000, so a telefrag cut down here counts as an ordinary hit there.
        if (target->subsector->sector->special == SECTOR_NO_DEATH && amount >= target->health)
            amount = target->health - 1;
        // Telefrags (1000 and more) go through god mode and invulnerability.
        if (amount < 1000 && ((player->cheats & CF_GODMODE) || player->powers[PW_INVULNERABILITY]))
            return;
        // Against type 1 a hit of 60 costs 20 points and lets 40 through. With only 15 points left
        // it saves 15 and lets 45 through, and the type is cleared.
        if (player->armorType) {
            // Any armour type other than green saves half (patched classes included).
            int32_t saved = player->armorType == 1 ? amount / 3 : amount / 2;
            if (player->armorPoints <= saved) {
                saved = player->armorPoints;
                player->armorType = 0;
            }
            player->armorPoints -= saved;
            amount -= saved;
        }
        player->health -= amount;
        // The record is held at 1 here and the body further down; it is the body's value that
        // keeps P_KillObject from being called.
        if (player->cheats & CF_BUDDHA) {
            if (player->health <= 0)
                player->health = 1;
        } else if (player->health < 0) {
            player->health = 0;
        }
        player->attacker = source;
        // Counts what came through the armour.
        player->damageCount += amount;
        if (player->damageCount > 100)
            player->damageCount = 100;
        // Unlike the record, the body may go below 0, because P_KillObject needs the overshoot to
        // choose the extreme death.
        target->health -= amount;
        if ((player->cheats & CF_BUDDHA) && target->health < 1)
            target->health = 1;
    }

    if (target->health <= 0) {
        P_KillObject(source, target);
        return;
    }

    const ThingTypeInfo *info = target->info;
    // The draw stands on the left, so it is made for each hit that gets this far, even on a
    // charging object. Swapping the tests would shift the random stream.
    if (RNG_PlayRandom() < info->pain_chance && !(target->flags & MF_SKULL_FLY)) {
        target->flags |= MF_JUST_HIT;
        P_SetMobjState(target, info->pain_state);
    }
    target->reactionTime = 0;

    // A monster with a running threshold keeps its present target, except the arch-vile, which
    // turns at any time. Hits by an arch-vile, or by the object itself, change no target.
    if ((!target->threshold || target->type == MT_ARCHVILE) && source && source != target
        && source->type != MT_ARCHVILE) {
        target->target = source;
        target->threshold = BASE_THRESHOLD;
        // Wakes a monster that still stands in its spawn state. One put into its pain state above
        // no longer matches, so the pain is not cut short.
        if (target->state == &state_table[info->spawn_state] && info->see_state != S_NULL)
            P_SetMobjState(target, info->see_state);
    }
}
