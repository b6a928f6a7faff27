// Doors: tagged, keyed and manually used doors, and the timed doors of
// sector specials.
#include "p_doors.h"

#include <cstdint>
#include <cstdio>

#include "d_player.h"
#include "deh_str.h"
#include "i_system.h"
#include "p_ceiling.h"
#include "p_floor.h"
#include "p_inter.h"
#include "p_mobj.h"
#include "p_plats.h"
#include "p_spec.h"
#include "r_defs.h"
#include "s_sound.h"

// Drives doors as a small state machine on direction: 1 opens, 0 waits, -1 closes and 2 waits
// before a first opening. The starters pick a type, heights and speed; from then on
// P_DoorMotionThink moves the door and uses the type to choose what follows an arrival, a block or
// a finished wait. Tagged lines come in through EV_StartDoor, keyed ones by way of
// EV_StartKeyedDoor, and a door used by hand through EV_VerticalDoor. If that door's sector
// already has a mover, UseBusyDoor may turn it instead of a new one being made.
static constexpr SoundEffectId SOUND_DOROPN = 20;
static constexpr SoundEffectId SOUND_DORCLS = 21;
static constexpr SoundEffectId SOUND_OOF    = 34;
static constexpr SoundEffectId SOUND_BDOPN  = 88;
static constexpr SoundEffectId SOUND_BDCLS  = 89;

static void EndDoor(DoorMotion *door)
{
    P_EndSectorMover(door->sector, &door->thinker);
}

void P_DoorMotionThink(Thinker *thinker)
{
    // The cast needs thinker to stay the first member of DoorMotion.
    DoorMotion *door = reinterpret_cast<DoorMotion *>(thinker);
    Sector *sec = door->sector;
    int32_t result;

    switch (door->direction) {
    case 0:
        // The wait ends on the call that brings the count to exactly 0, so a count of 150 ends on
        // the 150th call. The count has to be above 0 when a wait begins.
        if (--door->topCountdown == 0) {
            switch (door->type) {
            case DOOR_NORMAL:
                door->direction = -1;
                S_PlaySound(&sec->soundOrigin, SOUND_DORCLS);
                break;
            case DOOR_BLAZE_RAISE:
                door->direction = -1;
                S_PlaySound(&sec->soundOrigin, SOUND_BDCLS);
                break;
            // This type waits at the bottom, not the top, so the end of its wait opens it.
            case DOOR_CLOSE_30_OPEN:
                door->direction = 1;
                S_PlaySound(&sec->soundOrigin, SOUND_DOROPN);
                break;
            default:
                break;
            }
        }
        break;
    case 2:
        // The count goes down on each call, whatever the type. Turning into DOOR_NORMAL gives the
        // door the usual rest of its life: wait topWait tics at the top, close and end.
        if (--door->topCountdown == 0 && door->type == DOOR_RAISE_IN_5MIN) {
            door->direction = 1;
            door->type = DOOR_NORMAL;
            S_PlaySound(&sec->soundOrigin, SOUND_DOROPN);
        }
        break;
    case -1:
        // The goal is the floor height of this moment, so a floor that moves meanwhile is still
        // met.
        result = P_MoveSurface(sec, door->speed, sec->floorHeight, 0, 1, -1);
        if (result == MOVE_ARRIVED) {
            switch (door->type) {
            case DOOR_NORMAL:
            case DOOR_CLOSE:
                EndDoor(door);
                break;
            case DOOR_BLAZE_RAISE:
            case DOOR_BLAZE_CLOSE:
                // The door is not touched after this call; the sound takes its origin from the
                // sector, which was fetched at the start.
                EndDoor(door);
                S_PlaySound(&sec->soundOrigin, SOUND_BDCLS);
                break;
            case DOOR_CLOSE_30_OPEN:
                door->direction = 0;
                door->topCountdown = 1050;
                break;
            default:
                break;
            }
        } else if (result == MOVE_BLOCKED) {
            switch (door->type) {
            case DOOR_CLOSE:
            case DOOR_BLAZE_CLOSE:
                break;   // presses on
            default:
                // The other types go back up. DOOR_NORMAL and DOOR_BLAZE_RAISE then wait topWait
                // tics again before the next try at closing, while DOOR_CLOSE_30_OPEN ends at the
                // top.
                door->direction = 1;
                S_PlaySound(&sec->soundOrigin, SOUND_DOROPN);
                break;
            }
        }
        break;
    case 1:
        result = P_MoveSurface(sec, door->speed, door->topHeight, 0, 1, 1);
        if (result == MOVE_ARRIVED) {
            switch (door->type) {
            case DOOR_NORMAL:
            case DOOR_BLAZE_RAISE:
                door->direction = 0;
                door->topCountdown = door->topWait;
                break;
            case DOOR_CLOSE_30_OPEN:
            case DOOR_OPEN:
            case DOOR_BLAZE_OPEN:
                EndDoor(door);
                break;
            default:
                break;
            }
        }
        break;
    default:
        break;
    }
}

static DoorMotion *NewDoor(Sector *sec)
{
    return P_NewSectorMover<DoorMotion>(sec, P_DoorMotionThink);
}

int32_t EV_StartDoor(Line *line, int32_t type)
{
    int32_t started = 0;
    for (int32_t secnum = P_NextIdleTaggedSector(line, -1); secnum >= 0;
         secnum = P_NextIdleTaggedSector(line, secnum)) {
        Sector *sec = &sectors[secnum];
        started = 1;
        DoorMotion *door = NewDoor(sec);
        door->type = type;
        // Read when DOOR_NORMAL or DOOR_BLAZE_RAISE reaches the top; the types that end there
        // ignore it.
        door->topWait = DOOR_TOP_WAIT;
        door->speed = DOOR_SPEED;

        switch (type) {
        case DOOR_BLAZE_CLOSE:
            // Four units below the lowest ceiling around: with neighbours at 128 and 96 the top is
            // 92.
            door->topHeight = P_LowestNeighbourCeiling(sec) - 4 * FX_UNIT;
            door->direction = -1;
            door->speed = DOOR_FAST;
            S_PlaySound(&sec->soundOrigin, SOUND_BDCLS);
            break;
        case DOOR_CLOSE:
            door->topHeight = P_LowestNeighbourCeiling(sec) - 4 * FX_UNIT;
            door->direction = -1;
            S_PlaySound(&sec->soundOrigin, SOUND_DORCLS);
            break;
        case DOOR_CLOSE_30_OPEN:
            // Reopens to where it stood, whatever height the neighbours have.
            door->topHeight = sec->ceilingHeight;
            door->direction = -1;
            S_PlaySound(&sec->soundOrigin, SOUND_DORCLS);
            break;
        case DOOR_BLAZE_RAISE:
        case DOOR_BLAZE_OPEN:
            door->direction = 1;
            door->topHeight = P_LowestNeighbourCeiling(sec) - 4 * FX_UNIT;
            door->speed = DOOR_FAST;
            // A door already at its top has nowhere to go, so it starts without the sound. It
            // still gets a mover, and DOOR_BLAZE_RAISE still waits and closes.
            if (door->topHeight != sec->ceilingHeight)
                S_PlaySound(&sec->soundOrigin, SOUND_BDOPN);
            break;
        case DOOR_NORMAL:
        case DOOR_OPEN:
            door->direction = 1;
            door->topHeight = P_LowestNeighbourCeiling(sec) - 4 * FX_UNIT;
            if (door->topHeight != sec->ceilingHeight)
                S_PlaySound(&sec->soundOrigin, SOUND_DOROPN);
            break;
        default:
            break;
        }
    }
    return started;
}

// Whether the player holds one of the two keys; a missing one gets the
// message and the grunt.
static bool HasKey(PlayerRecord *player, int32_t card, int32_t skull, const char *missing)
{
    if (player->cards[card] || player->cards[skull])
        return true;
    P_SetPlayerMessage(player, DEH_LookupString(missing), 0, nullptr);
    S_PlaySound(nullptr, SOUND_OOF);
    return false;
}

int32_t EV_StartKeyedDoor(Line *line, int32_t type, MapObject *object)
{
    // A null object, or one without a player, is turned away before any key is looked at.
    PlayerRecord *player = object ? object->player : nullptr;
    if (!player)
        return 0;
    switch (line->special) {
    case 99:
    case 133:
        if (!HasKey(player, CARD_BLUE, CARD_BLUE_SKULL, "You need a blue key to activate this object"))
            return 0;
        break;
    case 134:
    case 135:
        if (!HasKey(player, CARD_RED, CARD_RED_SKULL, "You need a red key to activate this object"))
            return 0;
        break;
    case 136:
    case 137:
        if (!HasKey(player, CARD_YELLOW, CARD_YELLOW_SKULL, "You need a yellow key to activate this object"))
            return 0;
        break;
    // Any other special goes on to EV_StartDoor with no key asked.
    default:
        break;
    }
    return EV_StartDoor(line, type);
}

static bool IsPlatform(Thinker *mover)
{
    if (mover->routine == P_PlatformThink)
        return true;
    // A platform that does not have its usual routine at the moment is still known by its address
    // in the table.
    for (PlatformMotion *p : activePlats) {
        if (p && &p->thinker == mover)
            return true;
    }
    return false;
}

static bool IsCeiling(Thinker *mover)
{
    if (mover->routine == P_CeilingMotionThink)
        return true;
    // A ceiling held by EV_StopCrushers has a null routine, so its address in the table is what
    // still identifies it.
    for (CeilingMotion *c : activeCeilings) {
        if (c && &c->thinker == mover)
            return true;
    }
    return false;
}

// A raise door used again: reopens it while it closes, closes it otherwise
// (players only). Other movers get what the old executables did to the
// word where a door keeps its direction, as far as that stays harmless.
static void UseBusyDoor(Sector *sec, MapObject *object)
{
    Thinker *mover = sec->specialData;
    const bool byPlayer = object->player != nullptr;

    // The kind has to be settled before the cast, because specialData may point to any of several
    // mover types.
    if (mover->routine == P_DoorMotionThink) {
        DoorMotion *door = reinterpret_cast<DoorMotion *>(mover);
        // An object without a player can reopen a closing door but not close one. A player who
        // uses a door with 80 tics left to wait sends it down at once; the count is loaded afresh
        // when it next reaches the top.
        if (door->direction == -1)
            door->direction = 1;
        else if (byPlayer)
            door->direction = -1;
        return;
    }
    if (IsPlatform(mover)) {
        PlatformMotion *plat = reinterpret_cast<PlatformMotion *>(mover);
        if (plat->count == -1)
            plat->count = 1;
        else if (byPlayer)
            plat->wait = -1;   // stays waiting when it next arrives
        return;
    }
    if (IsCeiling(mover)) {
        CeilingMotion *ceiling = reinterpret_cast<CeilingMotion *>(mover);
        // Speed stands in for direction because of its place: after the thinker, direction is the
        // fifth field of DoorMotion and speed the fifth of CeilingMotion. As a Fixed, 1 is the
        // smallest possible step, not a whole unit.
        if (ceiling->speed == -1) {
            ceiling->speed = 1;
        } else if (byPlayer) {
            fprintf(stderr, "EV_VerticalDoor: Tried to close something that wasn't a door.\n");
            ceiling->speed = -1;
        }
        return;
    }
    if (mover->routine == P_FloorMotionThink) {
        FloorMotion *floor = reinterpret_cast<FloorMotion *>(mover);
        if (floor->newFloorFlat == -1) {
            floor->newFloorFlat = 1;
        } else if (byPlayer) {
            fprintf(stderr, "EV_VerticalDoor: Tried to close something that wasn't a door.\n");
            floor->newFloorFlat = -1;   // never given to the sector: see P_FloorMotionThink
        }
        return;
    }
    // A mover of no known kind is left as it is.
    if (byPlayer)
        fprintf(stderr, "EV_VerticalDoor: Tried to close something that wasn't a door.\n");
}

void EV_VerticalDoor(Line *line, MapObject *object)
{
    PlayerRecord *player = object->player;
    // Doubles as the mark that a key is needed: it stays null for specials that ask for none.
    const char *missing = nullptr;
    int32_t card = 0, skull = 0;
    switch (line->special) {
    case 26:
    case 32:
        card = CARD_BLUE, skull = CARD_BLUE_SKULL, missing = "You need a blue key to open this door";
        break;
    case 27:
    case 34:
        card = CARD_YELLOW, skull = CARD_YELLOW_SKULL, missing = "You need a yellow key to open this door";
        break;
    case 28:
    case 33:
        card = CARD_RED, skull = CARD_RED_SKULL, missing = "You need a red key to open this door";
        break;
    default:
        break;
    }
    if (missing) {
        // Without a player a keyed door stays as it is, and no message is given.
        if (!player)
            return;
        if (!HasKey(player, card, skull, missing))
            return;
    }

    // The sector to move is the one on the line's second side, so a line without that side has no
    // door to open.
    if (line->sideNum[1] == -1)
        I_Error("EV_VerticalDoor: DR special type on 1-sided linedef");
    Sector *sec = sides[line->sideNum[1]].sector;

    const int16_t special = line->special;
    if (sec->specialData) {
        // These specials make doors that close again by themselves, so a second use turns the one
        // in progress instead of adding another.
        switch (special) {
        case 1:
        case 26:
        case 27:
        case 28:
        case 117:
            UseBusyDoor(sec, object);
            return;
        default:
            break;   // the open-only doors start again over it
        }
    }

    S_PlaySound(&sec->soundOrigin, special == 117 || special == 118 ? SOUND_BDOPN : SOUND_DOROPN);

    DoorMotion *door = NewDoor(sec);
    door->speed = DOOR_SPEED;
    door->direction = 1;
    door->topWait = DOOR_TOP_WAIT;
    switch (special) {
    case 1:
    case 26:
    case 27:
    case 28:
        door->type = DOOR_NORMAL;
        break;
    case 31:
    case 32:
    case 33:
    case 34:
        door->type = DOOR_OPEN;
        // The line is spent: this type ends at the top and leaves the door open. For 32 to 34 the
        // key is therefore asked for no more once the door has started.
        line->special = 0;
        break;
    case 117:
        door->type = DOOR_BLAZE_RAISE;
        door->speed = DOOR_FAST;
        break;
    case 118:
        door->type = DOOR_BLAZE_OPEN;
        door->speed = DOOR_FAST;
        line->special = 0;
        break;
    default:
        break;
    }
    door->topHeight = P_LowestNeighbourCeiling(sec) - 4 * FX_UNIT;
}

void P_SpawnDoorClosingIn30(Sector *sector)
{
    DoorMotion *door = NewDoor(sector);
    sector->special = 0;
    // With direction 0 this type leads to the closing case of P_DoorMotionThink: when the count
    // runs out the door comes down, and at the floor it ends.
    door->type = DOOR_NORMAL;
    door->speed = DOOR_SPEED;
    door->direction = 0;
    door->topCountdown = 1050;
    // Where the door stood open: a closing door that meets something
    // turns up toward it.
    door->topHeight = sector->ceilingHeight;
}

void P_SpawnDoorOpeningIn5Min(Sector *sector)
{
    DoorMotion *door = NewDoor(sector);
    sector->special = 0;
    door->type = DOOR_RAISE_IN_5MIN;
    door->speed = DOOR_SPEED;
    door->direction = 2;
    // Fixed now and not when the door opens, so neighbouring ceilings that move during the wait do
    // not change how high it goes.
    door->topHeight = P_LowestNeighbourCeiling(sector) - 4 * FX_UNIT;
    door->topWait = DOOR_TOP_WAIT;
    // Ten times the 1050 tics of the 30 second door, as five minutes are ten times 30 seconds.
    door->topCountdown = 10500;
}
