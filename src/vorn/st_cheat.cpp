// Cheat input and the cheats' effects.
#include "st_cheat.h"

#include <cstring>

#include "d_mode.h"
#include "d_player.h"
#include "deh_main.h"
#include "deh_str.h"
#include "g_game.h"
#include "info.h"
#include "m_misc.h"
#include "p_actions.h"
#include "p_inter.h"
#include "p_mobj.h"
#include "p_tick.h"
#include "qel_playmodes.h"
#include "s_sound.h"
#include "st_bar.h"
#include "am_map.h"

// Settings bound to the configuration file.
KeyCode key_qel_kowun = KEY_NONE;
// KEY_NONE leaves a cheat without a key; ByKey refuses it, so an event carrying KEY_NONE fires
// nothing.
KeyCode key_qel_kozep = KEY_NONE;
KeyCode key_qel_kotr = KEY_NONE;
KeyCode key_qel_kobemy = KEY_NONE;
KeyCode key_qel_kopi = KEY_NONE;

// sequence, built length, parameter count
#define CHEAT(text, params) {text, sizeof(text) - 1, params, 0, 0, {}}

// The order must match the CHEAT_ indices, and the six power-up entries must stand together in the
// order of the power numbers, because ST_HandleCheatInput reaches them as CHEAT_POWERUP_FIRST + i.
static const CheatSequence builtInCheats[NUM_CHEATS] = {
    CHEAT("ko", 0),           // shared prefix
    CHEAT("kowun", 0),        // god mode
    CHEAT("kotr", 0),         // weapons, no keys
    CHEAT("kozep", 0),        // weapons and keys
    CHEAT("kobaj", 2),        // change music
    CHEAT("koravultex", 0),   // no clipping, first form
    CHEAT("kobemy", 0),       // no clipping, second form
    CHEAT("kosnarefv", 0),    // invulnerability
    CHEAT("kosnarefs", 0),    // berserk strength
    CHEAT("kosnarefi", 0),    // invisibility
    CHEAT("kosnarefr", 0),    // radiation suit
    CHEAT("kosnarefa", 0),    // computer map
    CHEAT("kosnarefl", 0),    // light amplification
    CHEAT("kosnaref", 0),     // power-up prompt
    CHEAT("kovyltamir", 0),   // chainsaw
    CHEAT("kolenuv", 0),      // player position
    CHEAT("kopi", 0),         // automap reveal
    CHEAT("kogaxu", 2),       // level warp
    CHEAT("vasqu", 0),        // kill all, first form
    CHEAT("grutzy", 0),       // kill all, second form
    CHEAT("plavok", 0),       // freeze mode
    CHEAT("zimbrask", 0),     // no-target mode
    CHEAT("melqor", 0),       // buddha mode
};

#undef CHEAT

// The working copies that keys are fed to and arguments are read from. A new cheat needs an entry
// here as well as in the table above.
CheatSequence cheatSequences[NUM_CHEATS] = {
    builtInCheats[0],  builtInCheats[1],  builtInCheats[2],  builtInCheats[3],  builtInCheats[4],
    builtInCheats[5],  builtInCheats[6],  builtInCheats[7],  builtInCheats[8],  builtInCheats[9],
    builtInCheats[10], builtInCheats[11], builtInCheats[12], builtInCheats[13], builtInCheats[14],
    builtInCheats[15], builtInCheats[16], builtInCheats[17], builtInCheats[18], builtInCheats[19],
    builtInCheats[20], builtInCheats[21], builtInCheats[22],
};

// The messages keep pointing into these.
static char positionText[52];
static char killText[52];

void ST_ResetCheatsForTest()
{
    memcpy(cheatSequences, builtInCheats, sizeof(cheatSequences));
}

// The cheats act on the player the status bar shows.
static PlayerRecord *Player()
{
    return statusBarPlayer;
}

static void Say(const char *text)
{
    P_SetPlayerMessage(Player(), text, 0, nullptr);
}

static void SayReplaced(const char *text)
{
    Say(DEH_LookupString(text));
}

// Replaces the 70 set when the prefix was typed, so a finished cheat leaves a hold of 1.
static void Hold()
{
    Player()->cheatInputHold = 1;
}

//
// Effects
//

// A dead player comes back where the body lies, facing the nearest eighth turn.
static void Revive(PlayerRecord *p)
{
    // The old body is remembered so that the test after the spawn can tell whether a new one took
    // its place; if not, there is no fog or sound.
    const MapObject *body = p->mapObject;
    if (body == nullptr)
        return;
    MapThing mt = {};
    mt.x = int16_t(body->x >> FX_FRACBITS);
    mt.y = int16_t(body->y >> FX_FRACBITS);
    // One eighth of a turn is 2^29, so multiplying by 45 and shifting by 29 gives degrees, with
    // half an eighth added first for rounding. Facing 30 degrees gives 52, inside the eighth that
    // starts at 45, the nearest to 30. The 32-bit sum wraps, so 350 gives 12 and falls in the
    // eighth at 0; the product needs 64 bits.
    mt.angle = int16_t((uint64_t(uint32_t(body->angle + (1u << 28))) * 45) >> 29);
    // Player starts are numbered from 1, while consolePlayer counts from 0.
    mt.type = int16_t(gameFlow.consolePlayer + 1);
    mt.options = 0;
    P_SpawnPlayerObject(&mt);
    MapObject *mo = p->mapObject;
    if (mo == nullptr || mo == body)
        return;
    const uint32_t f = mo->angle >> TAB_ANGLETOFINESHIFT;
    // The fog appears 20 map units in front of the new body, along its facing.
    P_SpawnMapObject(mo->x + 20 * TAB_FineCosine[f], mo->y + 20 * TAB_FineSine[f], mo->z, MT_TELEPORT_FOG);
    S_PlaySound(mo, 31);   // "slop"
}

static void GodMode()
{
    PlayerRecord *p = Player();
    // This comes first so that the health below goes to the new body, read from mapObject after
    // the spawn.
    if (p->playerState == PST_DEAD)
        Revive(p);
    p->cheats ^= CF_GODMODE;
    if (p->cheats & CF_GODMODE) {
        if (p->mapObject)
            p->mapObject->health = 100;
        p->health = miscValues.godModeHealth;
        SayReplaced("Degreelessness Mode On");
    } else {
        SayReplaced("Degreelessness Mode Off");
    }
    Hold();
}

static void GiveWeapons(int32_t armor, int32_t armorClass)
{
    PlayerRecord *p = Player();
    p->armorPoints = armor;
    p->armorType = armorClass;
    // The maximums are doubled only for a player without a backpack, so repeating the cheat does
    // not double them again. It has to come before the ammunition is filled up to those maximums.
    if (!p->backpack) {
        for (int32_t &max : p->maxAmmo)
            max *= 2;
        p->backpack = 1;
    }
    for (int32_t &owned : p->weaponOwned)
        owned = 1;
    for (int32_t i = 0; i < NUM_AMMO; i++)
        p->ammo[i] = p->maxAmmo[i];
}

static void Weapons()
{
    GiveWeapons(miscValues.kotrArmor, miscValues.kotrArmorClass);
    Hold();
    SayReplaced("Ammo (no keys) Added");
}

static void WeaponsAndKeys()
{
    GiveWeapons(miscValues.kozepArmor, miscValues.kozepArmorClass);
    for (int32_t &card : Player()->cards)
        card = 1;
    SayReplaced("Very Happy Ammo Added");
    Hold();
}

static void ChangeMusic()
{
    SayReplaced("Music Change");
    char digits[2];
    CHEAT_CopyArgs(&cheatSequences[CHEAT_MUSIC], digits);
    // Both digits are always read, so "05" gives 5.
    const int32_t number = 10 * (digits[0] - '0') + (digits[1] - '0');
    int32_t track;
    bool refused;
    if (gameMode == MODE_COMMERCIAL) {
        // Here the two digits are one number: "05" gives track 37. Numbers above 35 are refused
        // only from version 1.8 on.
        track = 32 + number;
        refused = number > 35 && gameVersion >= VERSION_1_8;
    } else {
        // Here they are an episode and a map, nine tracks to an episode: "31" gives 27 + 1 - 9 =
        // 19. "45" reaches 32, the last one accepted.
        track = 9 * (digits[0] - '0') + (digits[1] - '0') - 9;
        refused = track > 32;
    }
    if (refused)
        SayReplaced("IMPOSSIBLE SELECTION");
    else
        S_SwitchMusic(track, 1);
    Hold();
}

static void NoClip()
{
    PlayerRecord *p = Player();
    p->cheats ^= CF_NOCLIP;
    if (p->cheats & CF_NOCLIP) {
        // The player's cheat bit decides and the body's flag follows it, so the two agree after
        // the toggle even if the flag had been changed elsewhere.
        if (p->mapObject)
            p->mapObject->flags |= MF_NO_CLIP;
        SayReplaced("No Clipping Mode ON");
    } else {
        if (p->mapObject)
            p->mapObject->flags &= ~MF_NO_CLIP;
        SayReplaced("No Clipping Mode OFF");
    }
    Hold();
}

static void TogglePower(int32_t power)
{
    PlayerRecord *p = Player();
    // A power in force is ended rather than given again. Strength is set straight to 0, since its
    // counter grows with time instead of running down.
    if (p->powers[power] == 0)
        P_GivePowerUp(p, power);
    else
        p->powers[power] = power == PW_STRENGTH ? 0 : 1;   // runs out at the next tic
    Hold();
    SayReplaced("Power-up Toggled");
}

static void Chainsaw()
{
    PlayerRecord *p = Player();
    p->weaponOwned[WP_CHAINSAW] = 1;
    // Overwrites any invulnerability count with 1, the value TogglePower uses for a power about to
    // run out.
    p->powers[PW_INVULNERABILITY] = 1;
    Hold();
    SayReplaced("... doesn't suck - ZB");
}

static void Position()
{
    const MapObject *mo = P_ObjectOrDummy(players[gameFlow.displayPlayer].mapObject);
    // The values are raw: an angle of 90 degrees prints as 0x40000000 and 64 map units as
    // 0x400000. At full width the text takes 43 bytes with its terminator, which fits the buffer.
    M_FormatBounded(positionText, sizeof(positionText), "ang=0x%x;x,y=(0x%x,0x%x)", unsigned(mo->angle),
                    unsigned(mo->x), unsigned(mo->y));
    Hold();
    Say(positionText);
}

static void KillAll()
{
    int32_t killed = 0;
    // objects these calls spawn join the end of the ring and are met later
    for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next) {
        if (t->routine != P_MapObjectThinker)
            continue;
        MapObject *mo = P_ObjectOfThinker(t);
        if (mo->flags & MF_COUNT_KILL) {
            // Corpses stay in the thinker ring, so the health test keeps them out of the count.
            if (mo->health > 0) {
                P_DamageObject(mo, nullptr, nullptr, 10000);
                killed++;
            }
            // This stands outside the health test, so a pain elemental already dead goes through
            // it too. Calling the action here makes the lost souls appear during this walk, which
            // then reaches them at the end of the ring and counts them as kills.
            if (mo->type == MT_PAIN_ELEMENTAL) {
                A_PainElementalDie(mo);
                P_SetMobjState(mo, S_PAIN_ELEMENTAL_END);
            }
        } else if (mo->type == MT_LOST_SOUL && mo->health > 0) {
            P_DamageObject(mo, nullptr, nullptr, 10000);
            killed++;
        }
    }
    M_FormatBounded(killText, sizeof(killText), "Monsters killed: %d", killed);
    Hold();
    Say(killText);
}

static void LevelWarp()
{
    char digits[2];
    CHEAT_CopyArgs(&cheatSequences[CHEAT_LEVEL_WARP], digits);
    int32_t episode, map;
    if (gameMode == MODE_COMMERCIAL) {
        episode = 0;
        // The two digits are one map number: "07" is map 7. A number out of range returns before
        // the hold and the message, so nothing happens.
        map = 10 * (digits[0] - '0') + (digits[1] - '0');
        if (map < 1 || map > 40)
            return;
    } else if (gameVersion == VERSION_GLOAM) {
        if (digits[0] <= '0')
            return;
        // The episode is 1 whatever the first digit, as long as it is above 0, and a map above 5
        // becomes 5: "29" goes to map 5 of episode 1.
        episode = 1;
        map = digits[1] - '0';
        if (map > 5)
            map = 5;
        if (map < 1)
            return;
    } else {
        episode = digits[0] - '0';
        // The fourth episode is accepted only from VERSION_ULTIMATE on.
        if (episode < 1 || episode > 4 || (episode == 4 && gameVersion < VERSION_ULTIMATE))
            return;
        map = digits[1] - '0';
        if (map < 1 || map > 9)
            return;
    }
    Hold();
    SayReplaced("Changing Level...");
    G_RequestNewGame(gameFlow.skill, episode, map);
}

//
// Input
//

static bool Fed(int32_t index, int32_t key)
{
    // Feeding a key also moves the sequence along, so this has a side effect even when it returns
    // false. A sequence skipped by a short-circuit or an earlier branch does not see that key.
    return CHEAT_FeedKey(&cheatSequences[index], key) != 0;
}

// A cheat key fires its cheat; unbound keys fire nothing.
static bool ByKey(KeyCode bound, KeyCode key)
{
    return bound != KEY_NONE && bound == key;
}

int32_t ST_HandleCheatInput(const InputEvent *event)
{
    // Key releases and network games are turned away before any sequence is fed.
    if (event->type != EV_KEYDOWN || gameFlow.netGame)
        return 0;
    const int32_t c = event->data2;
    const KeyCode key = event->data1;

    // Comes before the effects, so that a cheat completed by the same key can still replace the 70
    // through Hold.
    if (Fed(CHEAT_PREFIX, c))
        Player()->cheatInputHold = 70;

    // Typed sequences are tested before the bound keys, so the key is fed even when it is also a
    // binding. Once a branch fires, the sequences below it in this chain miss the key.
    if (Fed(CHEAT_GOD_MODE, c) || ByKey(key_qel_kowun, key))
        GodMode();
    else if (Fed(CHEAT_WEAPONS, c) || ByKey(key_qel_kotr, key))
        Weapons();
    else if (Fed(CHEAT_WEAPONS_KEYS, c) || ByKey(key_qel_kozep, key))
        WeaponsAndKeys();
    else if (Fed(CHEAT_MUSIC, c))
        ChangeMusic();
    else if (Fed(CHEAT_NOCLIP_FIRST, c) || Fed(CHEAT_NOCLIP_SECOND, c) || ByKey(key_qel_kobemy, key))
        NoClip();

    // Outside both chains, so the power-up sequences see each key whatever else has fired. The
    // prompt is the same text without its last letter, so it completes one key earlier.
    for (int32_t i = 0; i < NUM_POWERS; i++)
        if (Fed(CHEAT_POWERUP_FIRST + i, c))
            TogglePower(i);

    // in deathmatch the later executables do not feed the reveal sequence
    const bool revealFed = !(gameFlow.deathmatch && gameVersion > VERSION_1_8);
    if (Fed(CHEAT_POWERUP_PROMPT, c))
        Say(DEH_LookupString("inVuln, Str, Inviso, Rad, Allmap, or Lite-amp"));
    else if (Fed(CHEAT_CHAINSAW, c))
        Chainsaw();
    else if (Fed(CHEAT_POSITION, c))
        Position();
    else if ((revealFed && Fed(CHEAT_MAP_REVEAL, c)) || ByKey(key_qel_kopi, key)) {
        // Steps through 0, 1, 2 and back to 0.
        automap.revealLevel = (automap.revealLevel + 1) % 3;
        Hold();
    } else if (Fed(CHEAT_KILL_ALL_FIRST, c) || Fed(CHEAT_KILL_ALL_SECOND, c))
        KillAll();
    // the product's modes keep the rules of their menu rows: no demos, no network games
    else if (Fed(CHEAT_FREEZE, c))
        QEL_ToggleFreeze();
    else if (Fed(CHEAT_NO_TARGET, c))
        QEL_ToggleNoTarget();
    else if (Fed(CHEAT_BUDDHA, c))
        QEL_ToggleBuddha();

    // Fed on its own for each key, so no branch above can make it miss one of its letters or
    // digits.
    if (Fed(CHEAT_LEVEL_WARP, c))
        LevelWarp();
    // The result is 0 on every path, so the caller cannot tell from it that a cheat has fired.
    return 0;
}
