// Teleporters.
#include "p_telept.h"

#include "d_mode.h"
#include "d_player.h"
#include "info.h"
#include "p_map.h"
#include "p_mobj.h"
#include "p_tick.h"
#include "r_defs.h"
#include "tables.h"
#include "s_sound.h"

constexpr SoundEffectId SFX_TELEPT = 35;
constexpr int32_t TELEPORT_FREEZE_TICS = 18;

// The first destination thing, oldest first, standing in the sector.
static MapObject *DestinationIn(const Sector *sector)
{
    // Removing a thinker replaces its routine, so the routine test also skips objects marked for
    // removal but still linked. It must come before the conversion, because other thinkers share
    // this list.
    for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next) {
        if (t->routine != P_MapObjectThinker)
            continue;
        MapObject *mo = P_ObjectOfThinker(t);
        if (mo->type == MT_TELEPORT_DEST && mo->subsector && mo->subsector->sector == sector)
            return mo;
    }
    return nullptr;
}

int32_t EV_TeleportThing(Line *line, int32_t side, MapObject *object)
{
    if (object->flags & MF_MISSILE)
        return 0;
    // Leaving through the back of a teleporter lets the object step off it.
    if (side == 1)
        return 0;

    MapObject *dest = nullptr;
    // Sectors are tried in number order, and a tagged one without a destination is passed over for
    // the next.
    for (int32_t i = 0; i < numSectors && !dest; i++) {
        if (sectors[i].tag == line->tag)
            dest = DestinationIn(&sectors[i]);
    }
    if (!dest)
        return 0;

    // Saved before the move changes them, for the fog left at the departure point. A refused move
    // returns before any fog, sound or turn.
    const Fixed oldX = object->x, oldY = object->y, oldZ = object->z;
    if (!P_TelefragMove(object, dest->x, dest->y))
        return 0;

    // The final executable left the z where it was.
    if (gameVersion != VERSION_FINAL)
        object->z = object->floorHeight;
    // Follows the z change so that the eye height is based on the final z.
    if (object->player)
        object->player->viewZ = object->z + object->player->viewHeight;

    MapObject *fog = P_SpawnMapObject(oldX, oldY, oldZ, MT_TELEPORT_FOG);
    S_PlaySound(fog, SFX_TELEPT);
    const int32_t an = TAB_FineAngle(dest->angle);
    // The cosine and sine are 16.16 fractions, so the factor 20 means 20 map units ahead of the
    // destination: at angle 0, x grows by about 20 and y hardly changes.
    fog = P_SpawnMapObject(dest->x + 20 * TAB_FineCosine[an], dest->y + 20 * TAB_FineSine[an],
                           object->z, MT_TELEPORT_FOG);
    S_PlaySound(fog, SFX_TELEPT);

    if (object->player)
        object->reactionTime = TELEPORT_FREEZE_TICS;
    object->angle = dest->angle;
    object->momentumX = object->momentumY = object->momentumZ = 0;
    return 1;
}
