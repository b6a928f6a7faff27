// Line and sector specials.
#include "p_spec.h"

#include <cstdio>

#include "d_main.h"
#include "d_player.h"
#include "deh_str.h"
#include "g_game.h"
#include "i_system.h"
#include "m_argv.h"
#include "m_misc.h"
#include "m_random.h"
#include "p_anim.h"
#include "p_ceiling.h"
#include "p_doors.h"
#include "p_floor.h"
#include "p_globals.h"
#include "p_inter.h"
#include "p_lights.h"
#include "p_mobj.h"
#include "p_plats.h"
#include "p_switch.h"
#include "p_telept.h"
#include "p_tick.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_draw.h"
#include "z_zone.h"
#include "i_sound.h"
#include "s_sound.h"

// Settings bound to the configuration file.
int qel_revealed_secrets = 0;


// levelTimer is nonzero while the level has a time limit; levelTimeCount then holds the tics left.
// P_SpawnSpecials sets both and P_AdvanceSpecials counts down.
int32_t levelTimer;
int32_t levelTimeCount;

// Floor height and flat that EV_DoDonut uses where a ring line has no back sector.
// ReadDonutOverrunValues replaces them on first need, and the flag keeps the command line from
// being read again.
int32_t donutOverrunFloorHeight = 0;
int32_t donutOverrunFloorFlat = 22;
int32_t donutOverrunValuesRead;

//
// Neighbour searches
//

static Line *SectorLine(int32_t sectorNumber, int32_t lineIndex)
{
    // Nothing checks the index: callers keep it from 0 to lineCount - 1.
    return sectors[sectorNumber].lines[lineIndex];
}

Side *P_SectorLineSide(int32_t sectorNumber, int32_t lineIndex, int32_t side)
{
    // A negative side number means the line has no such side, and the caller gets null instead of
    // an address before the array.
    const int16_t n = SectorLine(sectorNumber, lineIndex)->sideNum[side];
    return n < 0 ? nullptr : &sides[n];
}

Sector *P_SectorLineSideSector(int32_t sectorNumber, int32_t lineIndex, int32_t side)
{
    Side *s = P_SectorLineSide(sectorNumber, lineIndex, side);
    return s ? s->sector : nullptr;
}

int32_t P_SectorLineIsTwoSided(int32_t sectorNumber, int32_t lineIndex)
{
    // Returns the masked flag bit, so test it for nonzero rather than comparing it with 1.
    return SectorLine(sectorNumber, lineIndex)->flags & ML_TWOSIDED;
}

// The two-sided flag alone decides whether there is another side. When both sides belong to the
// same sector, that sector itself comes back, so the searches below may meet their own sector as a
// neighbour.
Sector *P_OtherSectorOfLine(Line *line, Sector *sector)
{
    if (!(line->flags & ML_TWOSIDED))
        return nullptr;
    return line->frontSector == sector ? line->backSector : line->frontSector;
}

Fixed P_LowestNeighbourFloor(Sector *sector)
{
    // Starting from the sector's own floor means the result can't lie above it, and a sector
    // without neighbours gets its own height.
    Fixed floor = sector->floorHeight;
    for (int32_t i = 0; i < sector->lineCount; i++) {
        Sector *other = P_OtherSectorOfLine(sector->lines[i], sector);
        if (other && other->floorHeight < floor)
            floor = other->floorHeight;
    }
    return floor;
}

Fixed P_HighestNeighbourFloor(Sector *sector)
{
    // The floor of the search: a sector with no neighbour above -500 units gets -500, whatever its
    // own height.
    Fixed floor = -500 * FX_UNIT;
    for (int32_t i = 0; i < sector->lineCount; i++) {
        Sector *other = P_OtherSectorOfLine(sector->lines[i], sector);
        if (other && other->floorHeight > floor)
            floor = other->floorHeight;
    }
    return floor;
}

// The old executables kept the candidates in a fixed array of 22; the 22nd
// raises the threshold and a 23rd would have written past the array.
constexpr int32_t MAX_ADJOINING_SECTORS = 22;

// Gathers the neighbour floors above height and returns the lowest of them. From height 0 with
// neighbours at 24, 8, 0 and 16, the candidates are 24, 8 and 16 and the result is 8; without
// candidates height itself comes back, so a mover has nowhere to go.
Fixed P_NextHigherNeighbourFloor(Sector *sector, Fixed height)
{
    Fixed candidates[MAX_ADJOINING_SECTORS];
    Fixed threshold = height;
    int32_t count = 0;
    for (int32_t i = 0; i < sector->lineCount; i++) {
        Sector *other = P_OtherSectorOfLine(sector->lines[i], sector);
        if (!other || other->floorHeight <= threshold)
            continue;
        if (count == MAX_ADJOINING_SECTORS)
            I_Error("Sector with more than 22 adjoining sectors. Vanilla will crash here");
        // From the 22nd candidate on, only floors above that one still pass the test at the top of
        // the loop. Lower ones are skipped, even one that would have been the lowest; a higher one
        // ends in the error above.
        if (count == MAX_ADJOINING_SECTORS - 1)
            threshold = other->floorHeight;
        candidates[count++] = other->floorHeight;
    }
    if (count == 0)
        return height;
    Fixed lowest = candidates[0];
    for (int32_t i = 1; i < count; i++) {
        if (candidates[i] < lowest)
            lowest = candidates[i];
    }
    return lowest;
}

Fixed P_LowestNeighbourCeiling(Sector *sector)
{
    // With no neighbour the result stays INT32_MAX, so callers that subtract from it or add to it
    // must expect that value.
    Fixed ceiling = INT32_MAX;
    for (int32_t i = 0; i < sector->lineCount; i++) {
        Sector *other = P_OtherSectorOfLine(sector->lines[i], sector);
        if (other && other->ceilingHeight < ceiling)
            ceiling = other->ceilingHeight;
    }
    return ceiling;
}

Fixed P_HighestNeighbourCeiling(Sector *sector)
{
    // Starts at 0, not at the sector's own ceiling: if all neighbour ceilings lie below 0, the
    // result is still 0.
    Fixed ceiling = 0;
    for (int32_t i = 0; i < sector->lineCount; i++) {
        Sector *other = P_OtherSectorOfLine(sector->lines[i], sector);
        if (other && other->ceilingHeight > ceiling)
            ceiling = other->ceilingHeight;
    }
    return ceiling;
}

int32_t P_LowestNeighbourLight(Sector *sector, int32_t start)
{
    // start is the upper limit: neighbours can lower the result but not raise it, and without
    // neighbours it is returned unchanged.
    int32_t light = start;
    for (int32_t i = 0; i < sector->lineCount; i++) {
        Sector *other = P_OtherSectorOfLine(sector->lines[i], sector);
        if (other && other->lightLevel < light)
            light = other->lightLevel;
    }
    return light;
}

// Steps through the sectors with the line's tag: pass -1 first, then the number last returned,
// until -1 comes back. A line with tag 0 matches every sector whose tag is 0.
int32_t P_NextTaggedSector(Line *line, int32_t after)
{
    for (int32_t i = after + 1; i < numSectors; i++) {
        if (sectors[i].tag == line->tag)
            return i;
    }
    return -1;
}

//
// Walking over lines
//

static bool IsMissileType(int32_t type)
{
    // These are positions in the object type table; if that table is reordered, the numbers here
    // must follow.
    return type == 16 || (type >= 31 && type <= 35);
}

void P_WalkOverSpecialLine(int32_t lineNumber, int32_t side, MapObject *object)
{
    Line *line = &lines[lineNumber];

    // Objects without a player set off just the specials listed here, and missiles none at all.
    // The list admits a special; the switch further down still has to carry it out.
    if (!object->player) {
        if (IsMissileType(object->type))
            return;
        switch (line->special) {
        case 4: case 10: case 39: case 88: case 97: case 125: case 126:
            break;
        default:
            return;
        }
    }

    // Lines of kind once are consumed whatever their action achieved.
    bool once = true;
    // The numbers in this outer switch are used up by one crossing, apart from the exits 52 and
    // 124, which clear once. Repeatable specials sit in the default branch, so moving a case
    // between the two levels changes how often its line works.
    switch (line->special) {
    case 2:   EV_StartDoor(line, 3); break;
    case 3:   EV_StartDoor(line, 2); break;
    case 4:   EV_StartDoor(line, 0); break;
    case 5:   EV_StartFloor(line, 3); break;
    case 6:   EV_StartCeiling(line, 4); break;
    case 8:   EV_RaiseStairs(line, 0); break;
    case 10:  EV_StartPlatform(line, 1, 0); break;
    case 12:  EV_LightsToLevel(line, 0); break;
    case 13:  EV_LightsToLevel(line, 255); break;
    case 16:  EV_StartDoor(line, 1); break;
    case 17:  EV_StartStrobes(line); break;
    case 19:  EV_StartFloor(line, 0); break;
    case 22:  EV_StartPlatform(line, 3, 0); break;
    case 25:  EV_StartCeiling(line, 3); break;
    case 30:  EV_StartFloor(line, 5); break;
    case 35:  EV_LightsToLevel(line, 35); break;
    case 36:  EV_StartFloor(line, 2); break;
    case 37:  EV_StartFloor(line, 6); break;
    case 38:  EV_StartFloor(line, 1); break;
    case 39:  EV_TeleportThing(line, side, object); break;
    case 40:  EV_StartCeiling(line, 1); EV_StartFloor(line, 1); break;
    case 44:  EV_StartCeiling(line, 2); break;
    case 52:  G_RequestLevelExit(); once = false; break;
    case 53:  EV_StartPlatform(line, 0, 0); break;
    case 54:  EV_HaltPlatforms(line); break;
    case 56:  EV_StartFloor(line, 9); break;
    case 57:  EV_StopCrushers(line); break;
    case 58:  EV_StartFloor(line, 7); break;
    case 59:  EV_StartFloor(line, 8); break;
    case 100: EV_RaiseStairs(line, 1); break;
    case 104: EV_LightsToDimmestNeighbour(line); break;
    case 108: EV_StartDoor(line, 5); break;
    case 109: EV_StartDoor(line, 6); break;
    case 110: EV_StartDoor(line, 7); break;
    case 119: EV_StartFloor(line, 4); break;
    case 121: EV_StartPlatform(line, 4, 0); break;
    case 124: G_RequestSecretExit(); once = false; break;
    case 125:
        // Returning here skips the clearing at the end, so a player crossing the line doesn't use
        // it up for the other objects.
        if (object->player)
            return;
        EV_TeleportThing(line, side, object);
        break;
    case 130: EV_StartFloor(line, 10); break;
    case 141: EV_StartCeiling(line, 5); break;

    default:
        // Cleared before the inner switch, so these lines keep their special and fire at the next
        // crossing too. Unknown numbers also end up here and are left as they are.
        once = false;
        switch (line->special) {
        case 72:  EV_StartCeiling(line, 2); break;
        case 73:  EV_StartCeiling(line, 3); break;
        case 74:  EV_StopCrushers(line); break;
        case 75:  EV_StartDoor(line, 2); break;
        case 76:  EV_StartDoor(line, 1); break;
        case 77:  EV_StartCeiling(line, 4); break;
        case 79:  EV_LightsToLevel(line, 35); break;
        case 80:  EV_LightsToLevel(line, 0); break;
        case 81:  EV_LightsToLevel(line, 255); break;
        case 82:  EV_StartFloor(line, 1); break;
        case 83:  EV_StartFloor(line, 0); break;
        case 84:  EV_StartFloor(line, 6); break;
        case 86:  EV_StartDoor(line, 3); break;
        case 87:  EV_StartPlatform(line, 0, 0); break;
        case 88:  EV_StartPlatform(line, 1, 0); break;
        case 89:  EV_HaltPlatforms(line); break;
        case 90:  EV_StartDoor(line, 0); break;
        case 91:  EV_StartFloor(line, 3); break;
        case 92:  EV_StartFloor(line, 7); break;
        case 93:  EV_StartFloor(line, 8); break;
        case 94:  EV_StartFloor(line, 9); break;
        case 95:  EV_StartPlatform(line, 3, 0); break;
        case 96:  EV_StartFloor(line, 5); break;
        case 97:  EV_TeleportThing(line, side, object); break;
        case 98:  EV_StartFloor(line, 2); break;
        case 105: EV_StartDoor(line, 5); break;
        case 106: EV_StartDoor(line, 6); break;
        case 107: EV_StartDoor(line, 7); break;
        case 120: EV_StartPlatform(line, 4, 0); break;
        case 126:
            // The repeatable partner of 125: players pass without effect, and the line stays
            // active either way.
            if (!object->player)
                EV_TeleportThing(line, side, object);
            break;
        case 128: EV_StartFloor(line, 4); break;
        case 129: EV_StartFloor(line, 10); break;
        default:  break;
        }
        break;
    }
    // Comes after the action, which therefore still sees the line's special. With 0 the line
    // matches no case at later crossings.
    if (once)
        line->special = 0;
}

//
// Using lines
//

// A switch flips only when its action started something.
static void SwitchIfStarted(Line *line, int32_t started, int32_t repeatable)
{
    // The EV call is an argument of this function, so the action has already run by now and
    // started holds its result.
    if (started)
        P_FlipSwitchTexture(line, repeatable);
}

// The result says whether the use counted, not whether something moved. From the back nothing is
// activated; special 124 merely reports 1 to a player.
int32_t P_ActivateUsedLine(MapObject *object, Line *line, int32_t side)
{
    if (side != 0)
        return line->special == 124 && object->player ? 1 : 0;

    if (!object->player) {
        // Lines marked secret are refused first, so even the door specials below don't open for
        // other objects there and don't give the secret away.
        if (line->flags & ML_SECRET)
            return 0;
        switch (line->special) {
        case 1: case 32: case 33: case 34:
            EV_VerticalDoor(line, object);
            return 1;
        default:
            return 0;
        }
    }

    // Players only from here on. Cases that go through SwitchIfStarted leave the switch alone when
    // the action reports 0, for instance when EV_DoDonut finds each tagged pillar busy.
    switch (line->special) {
    // Manual doors: no switch to flip.
    case 1: case 26: case 27: case 28: case 31: case 32: case 33: case 34: case 117: case 118:
        EV_VerticalDoor(line, object);
        break;

    // Once.
    case 7:   SwitchIfStarted(line, EV_RaiseStairs(line, 0), 0); break;
    case 9:   SwitchIfStarted(line, EV_DoDonut(line), 0); break;
    case 11:
        // An exit request returns no result to test, so the switch flips unconditionally; the same
        // goes for 51.
        P_FlipSwitchTexture(line, 0);
        G_RequestLevelExit();
        break;
    case 14:  SwitchIfStarted(line, EV_StartPlatform(line, 2, 32), 0); break;
    case 15:  SwitchIfStarted(line, EV_StartPlatform(line, 2, 24), 0); break;
    case 18:  SwitchIfStarted(line, EV_StartFloor(line, 4), 0); break;
    case 20:  SwitchIfStarted(line, EV_StartPlatform(line, 3, 0), 0); break;
    case 21:  SwitchIfStarted(line, EV_StartPlatform(line, 1, 0), 0); break;
    case 23:  SwitchIfStarted(line, EV_StartFloor(line, 1), 0); break;
    case 29:  SwitchIfStarted(line, EV_StartDoor(line, 0), 0); break;
    case 41:  SwitchIfStarted(line, EV_StartCeiling(line, 0), 0); break;
    case 49:  SwitchIfStarted(line, EV_StartCeiling(line, 3), 0); break;
    case 50:  SwitchIfStarted(line, EV_StartDoor(line, 2), 0); break;
    case 51:
        P_FlipSwitchTexture(line, 0);
        G_RequestSecretExit();
        break;
    case 55:  SwitchIfStarted(line, EV_StartFloor(line, 9), 0); break;
    case 71:  SwitchIfStarted(line, EV_StartFloor(line, 2), 0); break;
    case 101: SwitchIfStarted(line, EV_StartFloor(line, 3), 0); break;
    case 102: SwitchIfStarted(line, EV_StartFloor(line, 0), 0); break;
    case 103: SwitchIfStarted(line, EV_StartDoor(line, 3), 0); break;
    case 111: SwitchIfStarted(line, EV_StartDoor(line, 5), 0); break;
    case 112: SwitchIfStarted(line, EV_StartDoor(line, 6), 0); break;
    case 113: SwitchIfStarted(line, EV_StartDoor(line, 7), 0); break;
    case 122: SwitchIfStarted(line, EV_StartPlatform(line, 4, 0), 0); break;
    case 127: SwitchIfStarted(line, EV_RaiseStairs(line, 1), 0); break;
    case 131: SwitchIfStarted(line, EV_StartFloor(line, 10), 0); break;
    case 133: case 135: case 137:
        SwitchIfStarted(line, EV_StartKeyedDoor(line, 6, object), 0);
        break;
    case 140: SwitchIfStarted(line, EV_StartFloor(line, 12), 0); break;

    // Repeatable: buttons.
    case 42:  SwitchIfStarted(line, EV_StartDoor(line, 2), 1); break;
    // Mostly the calls of the group above with 1 as the last argument: 43 repeats 41, 45 repeats
    // 102 and 60 repeats 23. A change to one of a pair usually belongs in the other as well.
    case 43:  SwitchIfStarted(line, EV_StartCeiling(line, 0), 1); break;
    case 45:  SwitchIfStarted(line, EV_StartFloor(line, 0), 1); break;
    case 60:  SwitchIfStarted(line, EV_StartFloor(line, 1), 1); break;
    case 61:  SwitchIfStarted(line, EV_StartDoor(line, 3), 1); break;
    case 62:  SwitchIfStarted(line, EV_StartPlatform(line, 1, 1), 1); break;
    case 63:  SwitchIfStarted(line, EV_StartDoor(line, 0), 1); break;
    case 64:  SwitchIfStarted(line, EV_StartFloor(line, 3), 1); break;
    case 65:  SwitchIfStarted(line, EV_StartFloor(line, 9), 1); break;
    case 66:  SwitchIfStarted(line, EV_StartPlatform(line, 2, 24), 1); break;
    case 67:  SwitchIfStarted(line, EV_StartPlatform(line, 2, 32), 1); break;
    case 68:  SwitchIfStarted(line, EV_StartPlatform(line, 3, 0), 1); break;
    case 69:  SwitchIfStarted(line, EV_StartFloor(line, 4), 1); break;
    case 70:  SwitchIfStarted(line, EV_StartFloor(line, 2), 1); break;
    case 99: case 134: case 136:
        SwitchIfStarted(line, EV_StartKeyedDoor(line, 6, object), 1);
        break;
    case 114: SwitchIfStarted(line, EV_StartDoor(line, 5), 1); break;
    case 115: SwitchIfStarted(line, EV_StartDoor(line, 6), 1); break;
    case 116: SwitchIfStarted(line, EV_StartDoor(line, 7), 1); break;
    case 123: SwitchIfStarted(line, EV_StartPlatform(line, 4, 0), 1); break;
    case 132: SwitchIfStarted(line, EV_StartFloor(line, 10), 1); break;
    case 138:
        // The light change isn't tested for success, so the button flips even if no sector has the
        // line's tag; 139 works alike.
        EV_LightsToLevel(line, 255);
        P_FlipSwitchTexture(line, 1);
        break;
    case 139:
        EV_LightsToLevel(line, 35);
        P_FlipSwitchTexture(line, 1);
        break;

    default:
        break;
    }
    // Reached for every front use by a player, so 1 comes back even if the special matched no case
    // or its action started nothing.
    return 1;
}

//
// Shooting lines
//

void P_HitSpecialLine(MapObject *object, Line *line)
{
    // Shots by objects without a player can only set off 46; 24 and 47 need a player as the
    // shooter.
    if (!object->player && line->special != 46)
        return;
    switch (line->special) {
    case 24:
        // Unlike the used switches, shot lines flip their texture whether or not the action
        // started anything.
        EV_StartFloor(line, 3);
        P_FlipSwitchTexture(line, 0);
        break;
    case 46:
        EV_StartDoor(line, 3);
        P_FlipSwitchTexture(line, 1);
        break;
    case 47:
        EV_StartPlatform(line, 3, 0);
        P_FlipSwitchTexture(line, 0);
        break;
    default:
        break;
    }
}

//
// Standing on special sectors
//

constexpr int32_t SECRET_TEXT_COLOR = 32;
// Both numbers index S_effects, so they must keep step with the order of that table.
constexpr SoundEffectId SFX_GETPOW = 93;
constexpr SoundEffectId SFX_SECRET = 109;

// Lump of an effect's sound, -1 when the game data lacks it.
static int32_t EffectLumpNumber(SoundEffectId id)
{
    return I_SfxLumpNumber(&S_effects[id]);
}

static void RevealSecret()
{
    // The notice goes to the player whose view is on screen, who need not be the one who found the
    // secret.
    PlayerRecord *viewer = &players[gameFlow.displayPlayer];
    P_SetPlayerMessage(viewer, DEH_LookupString("A SECRET IS REVEALED!"), 1,
                       textColorTables ? textColorTables[SECRET_TEXT_COLOR] : nullptr);
    // Game data without the secret sound falls back to the other effect; with neither lump the
    // message appears silently.
    if (EffectLumpNumber(SFX_SECRET) != -1)
        S_PlaySound(nullptr, SFX_SECRET);
    else if (EffectLumpNumber(SFX_GETPOW) != -1)
        S_PlaySound(nullptr, SFX_GETPOW);
}

// Applies the effect of the sector the player stands in, meant to run once per tic. Call it only
// for sectors with a nonzero special: 0 has no case here and would end in the critical message.
void P_PlayerInSpecialSector(PlayerRecord *player)
{
    MapObject *body = player->mapObject;
    Sector *sector = body->subsector->sector;
    // The heights must match exactly, so a player in the air takes no damage and finds no secret
    // until landing.
    if (body->z != sector->floorHeight)
        return;

    // True when the low five bits are zero, at level times 0, 32, 64 and so on. Damage therefore
    // comes once in 32 tics, not on every call.
    const bool damageTic = (gameFlow.levelTime & 31) == 0;
    switch (sector->special) {
    case 5:
        if (damageTic && !gameFlow.freeze && !player->powers[PW_IRONFEET])
            P_DamageObject(body, nullptr, nullptr, 10);
        break;
    case 7:
        if (damageTic && !gameFlow.freeze && !player->powers[PW_IRONFEET])
            P_DamageObject(body, nullptr, nullptr, 5);
        break;
    case 4:
    // The && draws a number only while the suit is worn. Drawing at other times, or after the
    // damageTic test, would shift the play random sequence and put recorded demos out of step.
    case 16:
        // The suit lets one tic in about fifty through; the draw is taken every tic.
        if (player->powers[PW_IRONFEET] && RNG_PlayRandom() >= 5)
            break;
        if (damageTic && !gameFlow.freeze)
            P_DamageObject(body, nullptr, nullptr, 20);
        break;
    case 9:
        player->secretCount++;
        // Clearing the special keeps the same secret from being counted again on the next tic, or
        // for another player.
        sector->special = 0;
        if (qel_revealed_secrets)
            RevealSecret();
        break;
    case 11:
        // God mode is taken away on every tic spent here, ahead of the damage, so the player can't
        // sit the sector out. Neither the suit nor the freeze setting is consulted.
        player->cheats &= ~CF_GODMODE;
        if (damageTic)
            P_DamageObject(body, nullptr, nullptr, 20);
        // Read after the damage, so the tic that brings health to 10 or less also requests the
        // exit.
        if (player->health <= 10)
            G_RequestLevelExit();
        break;
    default: {
        // Static, so the text stays valid after the return if the message is shown later.
        static char text[64];
        snprintf(text, sizeof(text), "unknown special %d (vanilla crashes here)", sector->special);
        P_SetCriticalMessage("P_PlayerInSpecialSector:", text, 2);
        break;
    }
    }
}

//
// Level start and the per-tic step
//

void P_SpawnSpecials()
{
    // Reset first, because the previous level's countdown would otherwise go on in a level without
    // a limit.
    levelTimer = 0;
    levelTimeCount = 0;
    if (levelTimeLimit > 0 && gameFlow.deathmatch) {
        levelTimer = 1;
        // Minutes to tics at 35 a second: a limit of 10 gives 10 * 60 * 35 = 21000.
        levelTimeCount = levelTimeLimit * 60 * 35;
    }

    for (int32_t i = 0; i < numSectors; i++) {
        Sector *sector = &sectors[i];
        // Only specials that need something set up at level start appear here. The damage sectors
        // 5, 7, 11 and 16 fall to the default and act through P_PlayerInSpecialSector.
        switch (sector->special) {
        case 1:  P_SpawnFlashingLight(sector); break;
        case 2:  P_SpawnStrobingLight(sector, 15, 0); break;
        case 3:  P_SpawnStrobingLight(sector, 35, 0); break;
        case 4:
            P_SpawnStrobingLight(sector, 15, 0);
            sector->special = 4;   // the strobe cleared it; the floor still hurts
            break;
        case 8:  P_StartGlowLight(sector); break;
        // Counts up from whatever is there; the total has to be zeroed before this loop, or
        // secrets of the last level stay in it.
        case 9:  totalSecrets++; break;
        case 10: P_SpawnDoorClosingIn30(sector); break;
        case 12: P_SpawnStrobingLight(sector, 35, 1); break;
        case 13: P_SpawnStrobingLight(sector, 15, 1); break;
        case 14: P_SpawnDoorOpeningIn5Min(sector); break;
        case 17: P_SpawnFlickeringLight(sector); break;
        default: break;
        }
    }

    P_CollectScrollingWalls();

    // The slots may still point to movers of the previous level, whose memory goes with that
    // level, so they are emptied before anything new can be started.
    for (int32_t i = 0; i < MAXCEILINGS; i++)
        activeCeilings[i] = nullptr;
    for (int32_t i = 0; i < MAXPLATS; i++)
        activePlats[i] = nullptr;

    P_ClearButtons();
}

void P_AdvanceSpecials()
{
    if (levelTimer) {
        levelTimeCount--;
        // Tested for equality, so the request goes out on a single tic: a count of 21000 reaches 0
        // on the 21000th call and then runs on below zero.
        if (levelTimeCount == 0)
            G_RequestLevelExit();
    }

    P_AnimateSurfaces();
    P_AdvanceScrollers();
    P_AdvanceButtons();

    R_AdvanceFuzzPos();
}

//
// The donut: a pillar sinks while the ring around it rises to the level of
// what lies beyond the ring.
//

constexpr int32_t DONUT_DEFAULT_FLAT = 22;

// First overrun of the run: "-donut height flat" says what the old
// executables happened to read past the missing sector.
static void ReadDonutOverrunValues()
{
    // Set before the search, so a run without the option doesn't look for it again either.
    donutOverrunValuesRead = 1;
    int32_t height = 0;
    int32_t flat = DONUT_DEFAULT_FLAT;
    const int32_t i = M_FindArgWithValues("-donut", 2);
    if (i > 0) {
        // The number is stored as a Fixed without scaling: one map unit has to be given as
        // FX_UNIT, and a small number like 8 is a tiny fraction of a unit.
        M_ParseInteger(command_line.arguments[i + 1], &height);
        M_ParseInteger(command_line.arguments[i + 2], &flat);
        // Only the flat is checked, since it serves as an index; the height is taken as given. A
        // rejected flat falls back to the default while the height from the command line stays.
        if (flat <= 0 || flat >= numFlats) {
            DEH_FilePrintFormatted(stderr,
                "DonutOverrun: The second parameter for \"-donut\" switch should be greater than 0 "
                "and less than number of flats (%d). Using default value (%d) instead. \n",
                numFlats, DONUT_DEFAULT_FLAT);
            flat = DONUT_DEFAULT_FLAT;
        }
    }
    donutOverrunFloorHeight = height;
    donutOverrunFloorFlat = flat;
}

// Creates one floor mover and ties it to its sector. EV_DoDonut calls it twice per donut, for the
// ring and for the pillar, with the same destination but opposite directions.
static FloorMotion *StartDonutFloor(Sector *sector, int32_t type, int32_t direction, Fixed destination)
{
    FloorMotion *floor = static_cast<FloorMotion *>(Z_Malloc(sizeof(FloorMotion), ZONE_LEVSPEC, nullptr));
    *floor = FloorMotion{};
    // The record is cleared before it is linked: clearing it afterwards would wipe the thinker's
    // list links.
    P_AddThinker(&floor->thinker);
    // Marks the sector as busy; EV_DoDonut passes over a pillar that has this set.
    sector->specialData = &floor->thinker;
    floor->thinker.routine = P_FloorMotionThink;
    floor->type = type;
    floor->crush = 0;
    floor->sector = sector;
    floor->direction = direction;
    // Half a unit per tic, so a floor 64 units from its destination takes 128 tics.
    floor->speed = FX_UNIT / 2;
    floor->destination = destination;
    return floor;
}

int32_t EV_DoDonut(Line *line)
{
    int32_t result = 0;
    for (int32_t s = P_NextTaggedSector(line, -1); s >= 0; s = P_NextTaggedSector(line, s)) {
        Sector *pillar = &sectors[s];
        // A pillar already in motion is skipped. If that holds for all tagged pillars, the result
        // stays 0 and the switch in P_ActivateUsedLine doesn't flip.
        if (pillar->specialData)
            continue;
        result = 1;

        // The ring is whatever lies across the pillar's first line; the pillar's other lines
        // aren't looked at.
        Sector *ring = pillar->lineCount > 0 ? P_OtherSectorOfLine(pillar->lines[0], pillar) : nullptr;
        if (!ring) {
            DEH_FilePrintFormatted(stderr, "EV_DoDonut: linedef had no second sidedef! "
                                           "Unexpected behavior may occur in Vanilla Vorn. \n");
            // Ends the whole tag loop, not just this pillar, and returns 1 because result was set
            // above.
            return result;
        }

        for (int32_t i = 0; i < ring->lineCount; i++) {
            // Takes the back sector as it stands rather than the side facing away from the ring,
            // so which way the ring's lines face matters. The first line whose back is not the
            // pillar settles the height and the flat.
            Sector *beyond = ring->lines[i]->backSector;
            if (beyond == pillar)
                continue;

            Fixed height;
            int32_t flat;
            if (!beyond) {
                DEH_FilePrintFormatted(stderr, "EV_DoDonut: WARNING: emulating buffer overrun due to "
                                               "NULL back sector. Unexpected behavior may occur in "
                                               "Vanilla Vorn.\n");
                if (!donutOverrunValuesRead)
                    ReadDonutOverrunValues();
                height = donutOverrunFloorHeight;
                flat = donutOverrunFloorFlat;
                // The default flat may lie past a small flat set; a flat
                // number outside it would be read out of bounds later.
                if (flat >= numFlats)
                    flat = ring->floorFlat;
            } else {
                height = beyond->floorHeight;
                flat = beyond->floorFlat;
            }

            // Ring and pillar meet at one height: with the ring at -24, the pillar at 32 and the
            // floor beyond at 0, the ring rises 24 units in 48 tics and the pillar sinks 32 in 64.
            FloorMotion *raise = StartDonutFloor(ring, FLOOR_DONUT_RAISE, 1, height);
            // Only the ring gets a new flat and special; they are stored in its mover before that
            // has had a chance to run.
            raise->newFloorFlat = static_cast<int16_t>(flat);
            raise->newSpecial = 0;
            StartDonutFloor(pillar, FLOOR_LOWER_TO_HIGHEST, -1, height);
            // One pair of movers per pillar is enough; without the break, further ring lines would
            // start more movers on the same two sectors.
            break;
        }
    }
    return result;
}
