// The world digest (see world_hash.h).
#include "world_hash.h"

#include <initializer_list>

#include "d_player.h"
#include "g_game.h"
#include "info.h"
#include "m_random.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_tick.h"
#include "r_defs.h"

// Folds the state of the running level into one 64-bit number, an xor and a multiply for each
// byte, so the order of the values counts as much as the values. It reads the clock and random
// index, then the thinker list, the sectors, sides and lines, and last the players in game, and
// changes none of them. Digests can be compared only when both were made with this same sequence
// of fields.
uint64_t WH_WorldHash()
{
    uint64_t h = 1469598103934665603ull;
    // Every value goes in as 64 bits, low byte first, so neither the field's width nor the host's
    // byte order matters: -1 is eight 0xFF bytes.
    auto mix = [&h](int64_t v) {
        for (int i = 0; i < 8; i++) {
            h ^= static_cast<uint8_t>(v >> (8 * i));
            h *= 1099511628211ull;
        }
    };
    mix(gameFlow.levelTime);
    mix(rng_play_index);
    for (Thinker *th = thinkerList.sentinel.next; th != &thinkerList.sentinel; th = th->next) {
        if (th->routine != P_MapObjectThinker) {
            // Other thinkers add only a small code, since a routine's address may differ from
            // build to build.
            mix(th->routine == THINKER_REMOVED ? -1 : th->routine ? 1 : 0);
            continue;
        }
        const MapObject *mo = P_ObjectOfThinker(th);
        // Pointers are replaced by something repeatable: the state by its index in state_table,
        // the target by whether there is one.
        for (int64_t v : {int64_t(mo->type), int64_t(mo->x), int64_t(mo->y), int64_t(mo->z), int64_t(mo->angle),
                          int64_t(mo->momentumX), int64_t(mo->momentumY), int64_t(mo->momentumZ), int64_t(mo->health),
                          int64_t(mo->flags), int64_t(mo->tics), int64_t(mo->state ? mo->state - state_table : -1),
                          int64_t(mo->movedir), int64_t(mo->moveCount), int64_t(mo->reactionTime),
                          int64_t(mo->threshold), int64_t(mo->lastLook), int64_t(mo->target != nullptr)})
            mix(v);
    }
    for (int32_t i = 0; i < numSectors; i++) {
        const Sector &s = sectors[i];
        for (int64_t v : {int64_t(s.floorHeight), int64_t(s.ceilingHeight), int64_t(s.lightLevel), int64_t(s.special),
                          int64_t(s.floorFlat), int64_t(s.ceilingFlat)})
            mix(v);
    }
    for (int32_t i = 0; i < numSides; i++) {
        const Side &s = sides[i];
        for (int64_t v : {int64_t(s.xOffset), int64_t(s.yOffset), int64_t(s.topTexture), int64_t(s.midTexture),
                          int64_t(s.bottomTexture)})
            mix(v);
    }
    for (int32_t i = 0; i < numLines; i++)
        mix(lines[i].special);
    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        if (!gameFlow.playerInGame[i])
            continue;
        const PlayerRecord &p = players[i];
        for (int64_t v : {int64_t(p.playerState), int64_t(p.health), int64_t(p.armorPoints), int64_t(p.armorType),
                          int64_t(p.viewZ), int64_t(p.readyWeapon), int64_t(p.pendingWeapon), int64_t(p.killCount),
                          int64_t(p.itemCount), int64_t(p.secretCount), int64_t(p.damageCount), int64_t(p.bonusCount)})
            mix(v);
        for (int32_t a : p.ammo)
            mix(a);
        for (int32_t w : p.powers)
            mix(w);
    }
    return h;
}
