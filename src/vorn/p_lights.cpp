// Sector light effects and the line specials that set sector lights.
#include "p_lights.h"

#include <cstdint>

#include "m_random.h"
#include "p_floor.h"
#include "p_spec.h"
#include "r_defs.h"

// Runs blinking and glowing sector lights and sets light levels by line tag. The spawn routines
// take the sector's current level as the bright limit, derive the dark one from its neighbours and
// attach a thinker; the think routines then rewrite the sector's level over time. Flash, strobe
// and flicker keep no on/off state but read it back from the level itself, so a level changed
// elsewhere affects their next switch.
static constexpr int32_t GLOW_STEP          = 8;
static constexpr int32_t STROBE_BRIGHT_TIME = 5;

void P_FlashThink(Thinker *thinker)
{
    // The cast relies on the Thinker being the first field of the light struct.
    FlashingLight *flash = reinterpret_cast<FlashingLight *>(thinker);
    // The count must start at 1 or more, since only reaching exactly zero triggers a switch.
    if (--flash->count)
        return;
    Sector *sec = flash->sector;
    if (sec->lightLevel == flash->maxLight) {
        sec->lightLevel = static_cast<int16_t>(flash->minLight);
        flash->count = (RNG_PlayRandom() & flash->minTime) + 1;
    } else {
        sec->lightLevel = static_cast<int16_t>(flash->maxLight);
        // The mask 64 is a single bit, so the bright spell lasts either 1 or 65 calls; the dark
        // mask 7 gives 1 to 8.
        flash->count = (RNG_PlayRandom() & flash->maxTime) + 1;
    }
}

void P_StrobeThink(Thinker *thinker)
{
    StrobingLight *strobe = reinterpret_cast<StrobingLight *>(thinker);
    if (--strobe->count)
        return;
    Sector *sec = strobe->sector;
    if (sec->lightLevel == strobe->minLight) {
        sec->lightLevel = static_cast<int16_t>(strobe->maxLight);
        strobe->count = strobe->brightTime;
    } else {
        sec->lightLevel = static_cast<int16_t>(strobe->minLight);
        strobe->count = strobe->darkTime;
    }
}

void P_GlowThink(Thinker *thinker)
{
    GlowingLight *glow = reinterpret_cast<GlowingLight *>(thinker);
    Sector *sec = glow->sector;
    if (glow->direction == -1) {
        sec->lightLevel = static_cast<int16_t>(sec->lightLevel - GLOW_STEP);
        if (sec->lightLevel <= glow->minLight) {
            // A step that reaches the limit is undone, so the turning call leaves the level
            // unchanged: with a minimum of 100, 104 drops to 96, returns to 104 and then climbs.
            sec->lightLevel = static_cast<int16_t>(sec->lightLevel + GLOW_STEP);
            glow->direction = 1;
        }
    } else if (glow->direction == 1) {
        sec->lightLevel = static_cast<int16_t>(sec->lightLevel + GLOW_STEP);
        if (sec->lightLevel >= glow->maxLight) {
            sec->lightLevel = static_cast<int16_t>(sec->lightLevel - GLOW_STEP);
            glow->direction = -1;
        }
    }
}

void P_FlickerThink(Thinker *thinker)
{
    FlickeringLight *flicker = reinterpret_cast<FlickeringLight *>(thinker);
    if (--flicker->count)
        return;
    Sector *sec = flicker->sector;
    const int32_t amount = (RNG_PlayRandom() & 3) * 16;
    // The test uses the current level, not the maximum: with limits 112 and 160, a sector at 112
    // returns to 160 only when the amount is 0.
    if (sec->lightLevel - amount < flicker->minLight)
        sec->lightLevel = static_cast<int16_t>(flicker->minLight);
    else
        sec->lightLevel = static_cast<int16_t>(flicker->maxLight - amount);
    flicker->count = 4;
}

void P_SpawnFlashingLight(Sector *sector)
{
    sector->special = 0;
    FlashingLight *flash = P_NewSectorThinker<FlashingLight>(sector, P_FlashThink);
    flash->maxLight = sector->lightLevel;
    flash->minLight = P_LowestNeighbourLight(sector, sector->lightLevel);
    flash->maxTime = 64;
    flash->minTime = 7;
    flash->count = (RNG_PlayRandom() & flash->maxTime) + 1;
}

void P_SpawnStrobingLight(Sector *sector, int32_t darkTime, int32_t inSync)
{
    StrobingLight *strobe = P_NewSectorThinker<StrobingLight>(sector, P_StrobeThink);
    strobe->darkTime = darkTime;
    strobe->brightTime = STROBE_BRIGHT_TIME;
    strobe->maxLight = sector->lightLevel;
    strobe->minLight = P_LowestNeighbourLight(sector, sector->lightLevel);
    // Without a darker neighbour there would be nothing to see, so the strobe drops to full
    // darkness.
    if (strobe->minLight == strobe->maxLight)
        strobe->minLight = 0;
    sector->special = 0;
    // Strobes spawned in sync switch on their first call and so stay in step when their dark times
    // match; others start 1 to 8 calls in.
    strobe->count = inSync ? 1 : (RNG_PlayRandom() & 7) + 1;
}

void P_StartGlowLight(Sector *sector)
{
    GlowingLight *glow = P_NewSectorThinker<GlowingLight>(sector, P_GlowThink);
    glow->minLight = P_LowestNeighbourLight(sector, sector->lightLevel);
    glow->maxLight = sector->lightLevel;
    glow->direction = -1;
    sector->special = 0;
}

void P_SpawnFlickeringLight(Sector *sector)
{
    sector->special = 0;
    FlickeringLight *flicker = P_NewSectorThinker<FlickeringLight>(sector, P_FlickerThink);
    flicker->maxLight = sector->lightLevel;
    flicker->minLight = P_LowestNeighbourLight(sector, sector->lightLevel) + 16;
    flicker->count = 4;
}

void EV_StartStrobes(Line *line)
{
    // Each strobe is dark for 35 calls and bright for 5, unsynchronised; spawning it also clears
    // the sector's special.
    for (int32_t secnum = P_NextIdleTaggedSector(line, -1); secnum >= 0;
         secnum = P_NextIdleTaggedSector(line, secnum))
        P_SpawnStrobingLight(&sectors[secnum], 35, 0);
}

void EV_LightsToDimmestNeighbour(Line *line)
{
    for (int32_t i = 0; i < numSectors; i++) {
        Sector *sec = &sectors[i];
        if (sec->tag != line->tag)
            continue;
        int32_t dimmest = sec->lightLevel;
        for (int32_t j = 0; j < sec->lineCount; j++) {
            Sector *other = P_OtherSectorOfLine(sec->lines[j], sec);
            if (other && other->lightLevel < dimmest)
                dimmest = other->lightLevel;
        }
        // Written at once, so a later tagged sector sees the lowered level of an earlier one, and
        // dimness can spread along the index order.
        sec->lightLevel = static_cast<int16_t>(dimmest);
    }
}

void EV_LightsToLevel(Line *line, int32_t level)
{
    for (int32_t i = 0; i < numSectors; i++) {
        Sector *sec = &sectors[i];
        if (sec->tag != line->tag)
            continue;
        // The level found for the first sector holds for the later ones.
        if (level == 0) {
            for (int32_t j = 0; j < sec->lineCount; j++) {
                Sector *other = P_OtherSectorOfLine(sec->lines[j], sec);
                if (other && other->lightLevel > level)
                    level = other->lightLevel;
            }
        }
        sec->lightLevel = static_cast<int16_t>(level);
    }
}
