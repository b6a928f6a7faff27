// Level set-up: lumps into geometry records, line grouping, REJECT padding,
// thing spawning and the level names.
#include "p_setup.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "d_mode.h"
#include "d_loop.h"
#include "d_player.h"
#include "deh_str.h"
#include "g_game.h"
#include "hu_widgets.h"
#include "i_system.h"
#include "info.h"
#include "m_argv.h"
#include "m_bbox.h"
#include "m_fixed.h"
#include "p_anim.h"
#include "p_enemy.h"
#include "p_globals.h"
#include "p_mobj.h"
#include "p_respawn.h"
#include "p_spec.h"
#include "p_switch.h"
#include "p_tick.h"
#include "r_data.h"
#include "r_main.h"
#include "r_things.h"
#include "s_sound.h"
#include "w_wad.h"
#include "z_zone.h"

// Turns a level's lumps into the geometry arrays that the rest of the program works on, then
// spawns its things and specials. P_SetupLevel drives it: it frees the previous level, finds the
// marker lump, and takes the data lumps by their fixed distance from that marker. The loaders
// share the global arrays and counts and must run in dependency order, because records hold
// pointers into arrays filled earlier. Numbers from the lumps are range-checked before they become
// pointers, and a bad one ends in I_Error, which must not return for the indexing after it to
// hold. The level-shape functions give the sector count and line sides separately, for checking a
// savegame.
Line      **lineBuffer;
// Sum of the line counts of all sectors, so a line between two different sectors counts twice. It
// sizes lineBuffer and also enters the padding of a short REJECT lump.
int32_t     totalLineCount;
const char *levelName = "";
// Number of things of type 87 met by P_LoadThings, counted afresh for each level.
int32_t     brainTargets;
// Nonzero makes P_SetupLevel preload the level's graphics once everything has been spawned.
int32_t     precacheGraphics = 1;

// The marker name of the level being loaded, for the messages about damage.
static char level_marker[9] = "?";

// Map and episode of the previous set-up, for the visplane record reset.
static int32_t last_map = -1, last_episode = -1;

// Shared by all two-sided segs whose line has no usable second side, so a write through one seg's
// backSector would show in the others.
static Sector  dummy_back_sector;
// Zero means the heights are to be fetched again at the next P_DummyBackSector call.
static int32_t dummy_built;

//
// Level names
//

// The first game's episode-map names, episodes 1 to 5.
static const char *const EpisodeNameTable[NUM_EPISODE_NAMES] = {
    "E1M1: landing strip",
    "E1M2: pump station",
    "E1M3: ore refinery",
    "E1M4: signal tower",
    "E1M5: coolant vats",
    "E1M6: command post",
    "E1M7: vehicle bay",
    "E1M8: reactor core",
    "E1M9: supply depot",
    "E2M1: outer locks",
    "E2M2: cargo lifts",
    "E2M3: sealed archive",
    "E2M4: foundry halls",
    "E2M5: flooded tunnels",
    "E2M6: relay spire",
    "E2M7: garrison block",
    "E2M8: sunken vault",
    "E2M9: observation deck",
    "E3M1: ashen gate",
    "E3M2: cinder wells",
    "E3M3: bone quarry",
    "E3M4: smoke cathedral",
    "E3M5: ember fields",
    "E3M6: hollow keep",
    "E3M7: burning stair",
    "E3M8: throne of soot",
    "E3M9: charred orchard",
    "E4M1: broken causeway",
    "E4M2: salt marsh",
    "E4M3: drowned chapel",
    "E4M4: thorn maze",
    "E4M5: silent mill",
    "E4M6: rust fortress",
    "E4M7: iron grove",
    "E4M8: twisted spires",
    "E4M9: final ascent",
    "E5M1: pale harbour",
    "E5M2: glass canyon",
    "E5M3: wind shrine",
    "E5M4: storm bastion",
    "E5M5: lantern road",
    "E5M6: fallen bridge",
    "E5M7: mirror hall",
    "E5M8: cold furnace",
    "E5M9: last light",
};

// The same places for Gloam Quest.
static const char *const GloamNameTable[NUM_EPISODE_NAMES] = {
    "E1M1: dusk pier",
    "E1M2: gloam market",
    "E1M3: lamplighters' row",
    "E1M4: mist cellars",
    "E1M5: the tollhouse",
    "E1M6: sleepers' inn",
    "E1M7: bell tower",
    "E1M8: night ferry",
    "E1M9: watch house",
    "E2M1: fen causeway",
    "E2M2: reed temple",
    "E2M3: heron wall",
    "E2M4: peat mines",
    "E2M5: lantern bog",
    "E2M6: willow crypt",
    "E2M7: moth gardens",
    "E2M8: eel pools",
    "E2M9: marsh citadel",
    "E3M1: grey cloister",
    "E3M2: ash library",
    "E3M3: hour vault",
    "E3M4: chime gallery",
    "E3M5: wax works",
    "E3M6: candle depths",
    "E3M7: veil chamber",
    "E3M8: crooked nave",
    "E3M9: sable choir",
    "E4M1: moonless road",
    "E4M2: owl ridge",
    "E4M3: fog ravine",
    "E4M4: shade barracks",
    "E4M5: tallow forge",
    "E4M6: dim aqueduct",
    "E4M7: lost tollway",
    "E4M8: wraith quarry",
    "E4M9: umber keep",
    "E5M1: twilight ramparts",
    "E5M2: gloaming fields",
    "E5M3: shadow loom",
    "E5M4: starless pit",
    "E5M5: dark conservatory",
    "E5M6: obsidian dock",
    "E5M7: eclipse hall",
    "E5M8: nightfall spire",
    "E5M9: heart of the gloam",
};

// The second game's 32 names, then the Quorvina pack's, then the Ozt pack's.
static const char *const MapNameTable[NUM_MAP_NAMES] = {
    "level 1: the outer gate",
    "level 2: the pumping hall",
    "level 3: the waste canals",
    "level 4: the long gallery",
    "level 5: the sluice works",
    "level 6: the smelter",
    "level 7: twin arenas",
    "level 8: the warrens",
    "level 9: the cistern",
    "level 10: the refuelling yard",
    "level 11: circle of stones",
    "level 12: the hollow",
    "level 13: the old quarter",
    "level 14: the deep burrows",
    "level 15: the industrial belt",
    "level 16: the outskirts",
    "level 17: the broken towers",
    "level 18: the courtyard",
    "level 19: the bulwark",
    "level 20: the crossing point",
    "level 21: the ash wastes",
    "level 22: the sunken laboratory",
    "level 23: the crate depot",
    "level 24: the pit",
    "level 25: the cascades",
    "level 26: the lower mines",
    "level 27: the grain silo",
    "level 28: the ghost town",
    "level 29: the river of ash",
    "level 30: the last gate",
    "level 31: the hidden barracks",
    "level 32: the barracks cellar",
    "level 1: the docking ring",
    "level 2: the coolant loop",
    "level 3: the specimen hall",
    "level 4: the isolation ward",
    "level 5: the sample vaults",
    "level 6: the centrifuge",
    "level 7: the clean rooms",
    "level 8: the incubators",
    "level 9: the spore garden",
    "level 10: the control deck",
    "level 11: the observation ring",
    "level 12: the cryo stacks",
    "level 13: the breach",
    "level 14: the test chambers",
    "level 15: the maintenance shafts",
    "level 16: the quarantine zone",
    "level 17: the reactor annex",
    "level 18: the mutation pits",
    "level 19: the overgrowth",
    "level 20: the tether",
    "level 21: the lift shaft",
    "level 22: the cold storage",
    "level 23: the archive core",
    "level 24: the hatchery",
    "level 25: the spine",
    "level 26: the membrane",
    "level 27: the heart chamber",
    "level 28: the last experiment",
    "level 29: the bloom",
    "level 30: the severance",
    "level 31: the hidden lab",
    "level 32: the seed vault",
    "level 1: the ferry landing",
    "level 2: ozt market",
    "level 3: the mill race",
    "level 4: the granary",
    "level 5: the weavers' lane",
    "level 6: the chapel of morglade",
    "level 7: the town hall",
    "level 8: the wells",
    "level 9: the old bridge",
    "level 10: the tannery",
    "level 11: the graveyard",
    "level 12: the manor",
    "level 13: the bog road",
    "level 14: the ruined abbey",
    "level 15: the lantern house",
    "level 16: the watermill",
    "level 17: the salt caves",
    "level 18: the witch's hut",
    "level 19: the drowned village",
    "level 20: the thicket",
    "level 21: the keep of morglade",
    "level 22: the sunken road",
    "level 23: the hermitage",
    "level 24: the crypts",
    "level 25: the bell foundry",
    "level 26: the orchard",
    "level 27: the barrow",
    "level 28: the high moor",
    "level 29: the standing stones",
    "level 30: the last harvest",
    "level 31: the secret glade",
    "level 32: the hidden shrine",
};

// The index is zero-based over three runs of 32 names: 0 to 31, 32 to 63 and 64 to 95. An index
// outside the table gives an empty string, so the result is never null.
const char *P_MapNameText(int32_t index)
{
    if (index < 0 || index >= NUM_MAP_NAMES)
        return "";
    return MapNameTable[index];
}

// The index counts nine maps to an episode from zero, so 11 is the third map of the second
// episode. A nonzero gloam picks the second table; both tables have the same length, so one range
// check serves both.
const char *P_EpisodeNameText(int32_t index, int32_t gloam)
{
    if (index < 0 || index >= NUM_EPISODE_NAMES)
        return "";
    return gloam ? GloamNameTable[index] : EpisodeNameTable[index];
}

// The automap title's stock text; levels past the end of a table have none
// rather than whatever lies behind it.
static const char *LevelNameText(int32_t episode, int32_t map)
{
    // The index is worked out per mission and checked before use, since episode and map come from
    // the caller.
    int32_t index;
    switch (gameMission) {
    case MISSION_VORN:
    case MISSION_GLOAM:
        // Episode 2, map 3 gives (2 - 1) * 9 + 3 - 1 = 11, the entry "E2M3". Both missions share
        // this formula; which table is read depends on gameVersion, not on the mission.
        index = (episode - 1) * 9 + map - 1;
        if (index < 0 || index >= NUM_EPISODE_NAMES)
            return "UNKNOWN LEVEL";
        return P_EpisodeNameText(index, gameVersion == VERSION_GLOAM);
    case MISSION_VORN2:
    case MISSION_ZERAX:
        index = map - 1;
        break;
    case MISSION_QUORVINA:
        // Map numbers start at 1 and this pack's names start at entry 32, so map 1 gives 32.
        index = map + 31;
        break;
    case MISSION_OZT:
        // The third run starts at entry 64, so map 1 gives 64.
        index = map + 63;
        break;
    default:
        return "UNKNOWN LEVEL";
    }
    if (index < 0 || index >= NUM_MAP_NAMES)
        return "UNKNOWN LEVEL";
    return MapNameTable[index];
}

//
// Lump reading
//

static int16_t Read16(const uint8_t *p)
{
    // Assembles the value low byte first whatever the host's byte order, then reinterprets it as
    // signed: the bytes FE FF make 65534, which becomes -2.
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

// For fields that use the full 16 bits, such as angles and node children, where sign extension
// would spoil the value: FE FF stays 65534 here.
static uint16_t ReadU16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// An 8-byte name field as a terminated string.
static void ReadName(char out[9], const uint8_t *p)
{
    // A name that fills all eight bytes has no zero in the lump, so the ninth byte supplies the
    // terminator the name lookups need.
    memcpy(out, p, 8);
    out[8] = '\0';
}

// A zeroed level array of count records; refuses sizes the zone cannot hold
// instead of letting the byte count wrap.
static void *AllocLevelArray(int32_t count, size_t record, const char *what)
{
    // The product is formed in 64 bits so that the test sees the true size; only after the test is
    // it narrowed to the 32-bit size given to the zone.
    int64_t bytes = static_cast<int64_t>(count) * static_cast<int64_t>(record);
    if (bytes > INT32_MAX - 64)
        I_Error("P_SetupLevel: %s has too many %s (%d)", level_marker, what, count);
    void *block = Z_Malloc(static_cast<int32_t>(bytes), ZONE_LEVEL, nullptr);
    // Loaders depend on the zeroes for fields they do not fill: P_GroupLines, for one, increments
    // each sector's lineCount without setting it first.
    memset(block, 0, static_cast<size_t>(bytes));
    return block;
}

// The lump's bytes while one loader reads it; static until released.
static const uint8_t *CacheLump(int32_t lump)
{
    // Each call needs a matching W_ReleaseLumpNum once the reading is done, and the returned
    // pointer must not be used after that.
    return static_cast<const uint8_t *>(W_CacheLumpNum(lump, ZONE_STATIC));
}

// A loader's start: as many zeroed records as the lump holds whole ones of
// recordBytes, and the lump's bytes to read them from.
template <typename T>
static const uint8_t *OpenRecordLump(int32_t lump, int32_t recordBytes, const char *what, T **array,
                                     int32_t *count)
{
    *count = W_LumpLength(lump) / recordBytes;
    *array = static_cast<T *>(AllocLevelArray(*count, sizeof(T), what));
    // Bytes left over after the last whole record are ignored: a lump of 107 bytes with 26-byte
    // records gives 4 records and 3 unread bytes. A loop up to the count therefore stays inside
    // both the lump and the array.
    return CacheLump(lump);
}

//
// Loaders
//

void P_ReadVertexLump(int32_t lump)
{
    // A record is two signed words in whole map units; multiplying by FX_UNIT turns them into the
    // fixed-point form used for all coordinates here.
    const uint8_t *data = OpenRecordLump(lump, 4, "vertices", &vertexes, &numVertexes);
    for (int32_t i = 0; i < numVertexes; i++) {
        const uint8_t *p = data + i * 4;
        vertexes[i].x = Read16(p) * FX_UNIT;
        vertexes[i].y = Read16(p + 2) * FX_UNIT;
    }
    W_ReleaseLumpNum(lump);
}

// A 26-byte record holds the floor and ceiling heights at 0 and 2, the two flat names at 4 and 12,
// then light, special and tag from 20. This must run before P_ReadSideLump, which points into the
// sector array.
void P_ReadSectorLump(int32_t lump)
{
    const uint8_t *data = OpenRecordLump(lump, 26, "sectors", &sectors, &numSectors);
    char name[9];
    for (int32_t i = 0; i < numSectors; i++) {
        const uint8_t *p = data + i * 26;
        Sector *s = &sectors[i];
        s->floorHeight = Read16(p) * FX_UNIT;
        s->ceilingHeight = Read16(p + 2) * FX_UNIT;
        ReadName(name, p + 4);
        // The flat is looked up by name once, here, and kept as a number, so the name buffer can
        // be reused for the ceiling.
        s->floorFlat = static_cast<int16_t>(R_FlatNumForName(name));
        ReadName(name, p + 12);
        s->ceilingFlat = static_cast<int16_t>(R_FlatNumForName(name));
        s->lightLevel = Read16(p + 20);
        s->special = Read16(p + 22);
        s->tag = Read16(p + 24);
        s->thingList = nullptr;
        // The old and drawn heights start equal to the real ones, so a fresh sector shows no
        // difference between them before anything has moved.
        s->oldFloorHeight = s->drawnFloorHeight = s->floorHeight;
        s->oldCeilingHeight = s->drawnCeilingHeight = s->ceilingHeight;
        // Zero would be a valid tic at the start of a level, so -1 marks that no snapshot has been
        // taken.
        s->snapshotTic = -1;
    }
    W_ReleaseLumpNum(lump);
}

// Needs the sectors loaded, because the sector number at offset 28 becomes a pointer. The texture
// names are stored in the order top, bottom, middle, at offsets 4, 12 and 20.
void P_ReadSideLump(int32_t lump)
{
    const uint8_t *data = OpenRecordLump(lump, 30, "sides", &sides, &numSides);
    char name[9];
    for (int32_t i = 0; i < numSides; i++) {
        const uint8_t *p = data + i * 30;
        Side *s = &sides[i];
        s->xOffset = Read16(p) * FX_UNIT;
        s->yOffset = Read16(p + 2) * FX_UNIT;
        ReadName(name, p + 4);
        s->topTexture = static_cast<int16_t>(R_TextureNumForName(name));
        ReadName(name, p + 12);
        s->bottomTexture = static_cast<int16_t>(R_TextureNumForName(name));
        ReadName(name, p + 20);
        s->midTexture = static_cast<int16_t>(R_TextureNumForName(name));
        // Read as signed, so a stored value above 32767 comes out negative and is refused by the
        // lower bound of the test below.
        int32_t sector = Read16(p + 28);
        if (sector < 0 || sector >= numSectors)
            I_Error("P_ReadSideLump: side %d of %s faces sector %d, but the level has %d sectors",
                    i, level_marker, sector, numSectors);
        s->sector = &sectors[sector];
        // Keeps the offset as loaded, apart from xOffset, so the starting value stays known if
        // xOffset is changed later.
        s->baseXOffset = s->xOffset;
    }
    W_ReleaseLumpNum(lump);
}

// Turns a vertex number into a pointer after checking it; the line number serves only the message.
static Vertex *LineVertex(int32_t line, int32_t number)
{
    if (number < 0 || number >= numVertexes)
        I_Error("P_ReadLineLump: line %d of %s uses vertex %d, but the level has %d vertices",
                line, level_marker, number, numVertexes);
    return &vertexes[number];
}

// Needs the vertices, sides and sectors in place: it stores pointers to vertices and reaches the
// sectors through the sides. The direction from v1 to v2 is kept in dx and dy, signs included.
void P_ReadLineLump(int32_t lump)
{
    const uint8_t *data = OpenRecordLump(lump, 14, "lines", &lines, &numLines);
    for (int32_t i = 0; i < numLines; i++) {
        const uint8_t *p = data + i * 14;
        Line *ln = &lines[i];
        ln->v1 = LineVertex(i, Read16(p));
        ln->v2 = LineVertex(i, Read16(p + 2));
        ln->flags = Read16(p + 4);
        ln->special = Read16(p + 6);
        ln->tag = Read16(p + 8);
        ln->dx = ln->v2->x - ln->v1->x;
        ln->dy = ln->v2->y - ln->v1->y;

        // Testing dx first keeps zero out of the division below. It also makes a line of zero
        // length count as vertical.
        if (ln->dx == 0)
            ln->slopeKind = SLOPE_VERTICAL;
        else if (ln->dy == 0)
            ln->slopeKind = SLOPE_HORIZONTAL;
        else if (FX_Divide(ln->dy, ln->dx) > 0)
            ln->slopeKind = SLOPE_POSITIVE;
        else
            ln->slopeKind = SLOPE_NEGATIVE;

        // The ends may come in either order, so the box is sorted per axis. A line from x 64 to x
        // 0 gets 0 as its left edge and 64 as its right.
        ln->box[BOX_LEFT] = ln->v1->x < ln->v2->x ? ln->v1->x : ln->v2->x;
        ln->box[BOX_RIGHT] = ln->v1->x < ln->v2->x ? ln->v2->x : ln->v1->x;
        ln->box[BOX_BOTTOM] = ln->v1->y < ln->v2->y ? ln->v1->y : ln->v2->y;
        ln->box[BOX_TOP] = ln->v1->y < ln->v2->y ? ln->v2->y : ln->v1->y;

        // The value -1 stands for no side. It is accepted for the back side only, as the test that
        // follows refuses a line without a front side.
        ln->sideNum[0] = Read16(p + 10);
        ln->sideNum[1] = Read16(p + 12);
        // Every line is listed in its front sector; a line without one has no place.
        if (ln->sideNum[0] == -1)
            I_Error("P_ReadLineLump: line %d of %s has no front side", i, level_marker);
        for (int32_t s = 0; s < 2; s++) {
            // The explicit test for -1 is needed because the range test after it would refuse
            // every negative number, the legal -1 included.
            if (ln->sideNum[s] != -1 && (ln->sideNum[s] < 0 || ln->sideNum[s] >= numSides))
                I_Error("P_ReadLineLump: line %d of %s uses side %d, but the level has %d sides",
                        i, level_marker, ln->sideNum[s], numSides);
        }
        // Both sector pointers are copied out of the sides, so later code need not go through
        // them. A null backSector means the line has no second side.
        ln->frontSector = sides[ln->sideNum[0]].sector;
        ln->backSector = ln->sideNum[1] != -1 ? sides[ln->sideNum[1]].sector : nullptr;
    }
    W_ReleaseLumpNum(lump);
}

// Only stores the numbers. The seg range of a subsector cannot be checked until the segs are
// loaded, which P_GroupLines does.
void P_ReadSubsectorLump(int32_t lump)
{
    const uint8_t *data = OpenRecordLump(lump, 4, "subsectors", &subsectors, &numSubsectors);
    for (int32_t i = 0; i < numSubsectors; i++) {
        subsectors[i].numSegs = Read16(data + i * 4);
        subsectors[i].firstSeg = Read16(data + i * 4 + 2);
    }
    W_ReleaseLumpNum(lump);
}

// The renderer and the point location walk the tree from the last node down
// without checks: every child must exist and no node may be met twice.
static void CheckNodeTree()
{
    // Without nodes the whole level is subsector 0.
    if (numSubsectors == 0)
        I_Error("P_ReadNodeLump: %s has no subsectors", level_marker);
    if (numNodes == 0)
        return;
    // One flag per node, set when the node is put on the pending stack. As a flagged node is never
    // pushed again, the loop ends after at most numNodes rounds even if the lump describes a
    // cycle.
    std::vector<uint8_t> reached(static_cast<size_t>(numNodes), 0);
    // The last node of the lump is the root. Nodes that the walk does not meet are not reported.
    std::vector<int32_t> pending{numNodes - 1};
    reached[static_cast<size_t>(numNodes - 1)] = 1;
    while (!pending.empty()) {
        int32_t n = pending.back();
        pending.pop_back();
        for (int32_t c = 0; c < 2; c++) {
            uint16_t child = nodes[n].children[c];
            // The flag bit tells a subsector from a node and the remaining bits are the number, so
            // the flag must be removed before comparing with either count.
            int32_t number = child & ~NF_SUBSECTOR;
            if (child & NF_SUBSECTOR) {
                if (number >= numSubsectors)
                    I_Error("P_ReadNodeLump: node %d of %s leads to subsector %d, but the level has %d subsectors",
                            n, level_marker, number, numSubsectors);
                continue;
            }
            if (number >= numNodes)
                I_Error("P_ReadNodeLump: node %d of %s leads to node %d, but the level has %d nodes",
                        n, level_marker, number, numNodes);
            // Also catches a node that names itself or the root as a child, since the flag is set
            // before the node's own children are examined.
            if (reached[static_cast<size_t>(number)])
                I_Error("P_ReadNodeLump: node %d of %s is reached twice in the node tree",
                        number, level_marker);
            reached[static_cast<size_t>(number)] = 1;
            pending.push_back(number);
        }
    }
}

// Must follow P_ReadSubsectorLump, because the tree check compares leaf numbers with
// numSubsectors. A 28-byte record has four words for the dividing line, two boxes of four words,
// and two children.
void P_ReadNodeLump(int32_t lump)
{
    const uint8_t *data = OpenRecordLump(lump, 28, "nodes", &nodes, &numNodes);
    for (int32_t i = 0; i < numNodes; i++) {
        const uint8_t *p = data + i * 28;
        BspNode *n = &nodes[i];
        n->x = Read16(p) * FX_UNIT;
        n->y = Read16(p + 2) * FX_UNIT;
        n->dx = Read16(p + 4) * FX_UNIT;
        n->dy = Read16(p + 6) * FX_UNIT;
        // The boxes start at byte 8 and take 8 bytes each, so value 2 of the second box lies at 8
        // + 8 + 4 = 20.
        for (int32_t c = 0; c < 2; c++)
            for (int32_t k = 0; k < 4; k++)
                n->box[c][k] = Read16(p + 8 + c * 8 + k * 2) * FX_UNIT;
        // Children are read unsigned so that the subsector flag and the number below it can be
        // separated with plain masks.
        n->children[0] = ReadU16(p + 24);
        n->children[1] = ReadU16(p + 26);
    }
    W_ReleaseLumpNum(lump);
    CheckNodeTree();
}

// Built on first use and then kept until P_ResetDummyBackSector. The heights are the two 32-bit
// values at addresses 0 and 4 of the emulated DOS memory; all other fields stay at their defaults.
Sector *P_DummyBackSector()
{
    if (!dummy_built) {
        dummy_back_sector = Sector{};
        int32_t floor = 0, ceiling = 0;
        I_ReadEmulatedDosMemory(0, &floor, 4);
        I_ReadEmulatedDosMemory(4, &ceiling, 4);
        dummy_back_sector.floorHeight = floor;
        dummy_back_sector.ceilingHeight = ceiling;
        dummy_built = 1;
    }
    return &dummy_back_sector;
}

// Only drops the flag. The address of the sector stays the same, so segs already pointing at it
// see new heights as soon as the next P_DummyBackSector call rebuilds it.
void P_ResetDummyBackSector()
{
    dummy_built = 0;
}

// Needs vertices, lines, sides and sectors. A 12-byte record holds the two vertices, the angle,
// the line, which side of that line the seg runs along, and the offset along it.
void P_LoadSegs(int32_t lump)
{
    const uint8_t *data = OpenRecordLump(lump, 12, "segs", &segs, &numSegs);
    for (int32_t i = 0; i < numSegs; i++) {
        const uint8_t *p = data + i * 12;
        Seg *seg = &segs[i];
        int32_t v1 = Read16(p), v2 = Read16(p + 2);
        int32_t line = Read16(p + 6), side = Read16(p + 8);
        if (v1 < 0 || v1 >= numVertexes || v2 < 0 || v2 >= numVertexes)
            I_Error("P_LoadSegs: seg %d of %s uses vertex %d, but the level has %d vertices",
                    i, level_marker, v1 < 0 || v1 >= numVertexes ? v1 : v2, numVertexes);
        if (line < 0 || line >= numLines)
            I_Error("P_LoadSegs: seg %d of %s lies on line %d, but the level has %d lines",
                    i, level_marker, line, numLines);
        if (side != 0 && side != 1)
            I_Error("P_LoadSegs: seg %d of %s names side %d of its line (0 or 1)", i, level_marker, side);
        seg->v1 = &vertexes[v1];
        seg->v2 = &vertexes[v2];
        // The 16-bit angle becomes the upper half of the binary angle, so a full turn fills the
        // wider range: 0x4000, a quarter turn, becomes 0x40000000.
        seg->angle = static_cast<BinaryAngle>(ReadU16(p + 4)) << 16;
        seg->offset = Read16(p + 10) * FX_UNIT;
        Line *ln = &lines[line];
        seg->line = ln;

        // P_ReadLineLump permits -1 for the back side, so a seg that names side 1 of a one-sided
        // line is caught here. Cast to unsigned, -1 is larger than any side count, and one
        // comparison covers both bounds.
        int32_t s = ln->sideNum[side];
        if (static_cast<uint32_t>(s) >= static_cast<uint32_t>(numSides))
            I_Error("P_LoadSegs: linedef %d for seg %d references a non-existent sidedef %d", line, i, s);
        seg->side = &sides[s];
        seg->frontSector = sides[s].sector;

        // Stays null for a line without the two-sided flag, even when that line does have a second
        // side.
        seg->backSector = nullptr;
        if (ln->flags & ML_TWOSIDED) {
            // The exclusive or turns 0 into 1 and 1 into 0, giving the side opposite to the seg's
            // own.
            int32_t t = ln->sideNum[side ^ 1];
            if (t < 0 || t >= numSides)
                seg->backSector = P_DummyBackSector();
            else
                seg->backSector = sides[t].sector;
        }
    }
    W_ReleaseLumpNum(lump);
}

// Links the loaded records to each other: subsectors to sectors, sectors to their lines. It needs
// segs, lines and the blockmap header, and relies on freshly zeroed line counts, so it can run
// only once per loaded level.
void P_GroupLines()
{
    for (int32_t i = 0; i < numSubsectors; i++) {
        Subsector *ss = &subsectors[i];
        if (ss->numSegs <= 0)
            I_Error("P_GroupLines: Subsector %d is not a part of any sector!\n", i);
        if (ss->firstSeg < 0 || ss->firstSeg + ss->numSegs > numSegs)
            I_Error("P_GroupLines: subsector %d of %s holds segs %d to %d, but the level has %d segs",
                    i, level_marker, ss->firstSeg, ss->firstSeg + ss->numSegs - 1, numSegs);
        // A subsector lies within one sector, so its first seg is enough to name it. The checks
        // above must come first, as they make sure that this seg exists.
        ss->sector = segs[ss->firstSeg].side->sector;
    }

    totalLineCount = 0;
    for (int32_t i = 0; i < numLines; i++) {
        Line *ln = &lines[i];
        ln->frontSector->lineCount++;
        totalLineCount++;
        // A line with the same sector on both sides is counted once. The filling loop below
        // applies the same test; if the two differed, a sector's list would run into its
        // neighbour's.
        if (ln->backSector != nullptr && ln->backSector != ln->frontSector) {
            ln->backSector->lineCount++;
            totalLineCount++;
        }
    }

    // One block holds the lists of all sectors back to back. With counts of 4, 3 and 5 it has 12
    // entries, and the lists start at 0, 4 and 7.
    lineBuffer = static_cast<Line **>(AllocLevelArray(totalLineCount, sizeof(Line *), "line references"));
    Line **next = lineBuffer;
    for (int32_t i = 0; i < numSectors; i++) {
        sectors[i].lines = next;
        next += sectors[i].lineCount;
        // Counted again while filling, so each list ends where it began plus its count.
        sectors[i].lineCount = 0;
    }
    for (int32_t i = 0; i < numLines; i++) {
        Line *ln = &lines[i];
        Sector *front = ln->frontSector;
        front->lines[front->lineCount++] = ln;
        Sector *back = ln->backSector;
        if (back != nullptr && back != front)
            back->lines[back->lineCount++] = ln;
    }

    // Compared with the shift by 23 below, which makes a cell 0x800000 wide, the margin is a
    // quarter of a cell. It widens the box on all four sides.
    const Fixed margin = 0x200000;
    for (int32_t i = 0; i < numSectors; i++) {
        Sector *s = &sectors[i];
        BoundingBox box;
        M_EmptyBounds(&box);
        for (int32_t k = 0; k < s->lineCount; k++) {
            M_GrowBounds(&box, s->lines[k]->v1->x, s->lines[k]->v1->y);
            M_GrowBounds(&box, s->lines[k]->v2->x, s->lines[k]->v2->y);
        }
        s->soundOrigin.x = (box[BOX_LEFT] + box[BOX_RIGHT]) / 2;
        s->soundOrigin.y = (box[BOX_TOP] + box[BOX_BOTTOM]) / 2;
        s->soundOrigin.z = 0;

        // A top edge 0x700000 above the origin lies in row 0, but with the margin it becomes
        // 0x900000, which shifted by 23 gives row 1. The upper edges are held to the last row or
        // column and the lower edges to 0.
        int32_t block = (box[BOX_TOP] - blockmap.originY + margin) >> 23;
        s->blockBox[BOX_TOP] = block >= blockmap.rows ? blockmap.rows - 1 : block;
        block = (box[BOX_BOTTOM] - blockmap.originY - margin) >> 23;
        s->blockBox[BOX_BOTTOM] = block < 0 ? 0 : block;
        block = (box[BOX_RIGHT] - blockmap.originX + margin) >> 23;
        s->blockBox[BOX_RIGHT] = block >= blockmap.columns ? blockmap.columns - 1 : block;
        block = (box[BOX_LEFT] - blockmap.originX - margin) >> 23;
        s->blockBox[BOX_LEFT] = block < 0 ? 0 : block;
    }
}

// Runs first among the loaders, since it needs none of the others, while P_GroupLines needs its
// origin and size. The line numbers in the lists cannot be checked yet; CheckBlockmapLines does
// that once the lines are there.
void P_ReadBlockmapLump(int32_t lump)
{
    int32_t length = W_LumpLength(lump);
    if (length < 8)
        I_Error("P_ReadBlockmapLump: the BLOCKMAP of %s is %d bytes, too short for its header",
                level_marker, length);
    blockmap.lump = static_cast<int16_t *>(Z_Malloc(length, ZONE_LEVEL, nullptr));
    W_ReadLump(lump, blockmap.lump);
    // Counted in whole 16-bit words, so an odd last byte is left out of the conversion and of all
    // bounds below.
    blockmap.words = length / 2;
    // Into host order in place: each word is read before it is written.
    uint8_t *bytes = reinterpret_cast<uint8_t *>(blockmap.lump);
    for (int32_t i = 0; i < blockmap.words; i++) {
        int16_t word = Read16(bytes + i * 2);
        memcpy(bytes + i * 2, &word, 2);
    }
    // The header takes four words: origin x and y, then columns and rows. One offset per cell
    // follows, counted in words from the start of the lump.
    blockmap.offsets = blockmap.lump + 4;
    blockmap.originX = blockmap.lump[0] * FX_UNIT;
    blockmap.originY = blockmap.lump[1] * FX_UNIT;
    blockmap.columns = blockmap.lump[2];
    blockmap.rows = blockmap.lump[3];

    // The line lists are walked without checks: each must lie in the lump and end there.
    if (blockmap.columns <= 0 || blockmap.rows <= 0)
        I_Error("P_ReadBlockmapLump: the BLOCKMAP of %s has %d x %d cells",
                level_marker, blockmap.columns, blockmap.rows);
    // Both factors are positive 16-bit values, so the product is at most 32767 * 32767 and fits in
    // 32 bits.
    int32_t cells = blockmap.columns * blockmap.rows;
    if (cells > blockmap.words - 4)
        I_Error("P_ReadBlockmapLump: the BLOCKMAP of %s is %d bytes, too short for its %d cells",
                level_marker, length, cells);
    // Marks words from which a list is already known to reach its end. Cells may share a list or
    // its tail, and stopping at a marked word keeps the total work in proportion to the lump
    // instead of to cells times list length.
    std::vector<uint8_t> ended(static_cast<size_t>(blockmap.words), 0);
    for (int32_t c = 0; c < cells; c++) {
        int32_t at = blockmap.offsets[c];
        if (at < 0 || at >= blockmap.words)
            I_Error("P_ReadBlockmapLump: cell %d of the BLOCKMAP of %s starts at word %d, outside the lump",
                    c, level_marker, at);
        int32_t k = at;
        while (k < blockmap.words && !ended[static_cast<size_t>(k)] && blockmap.lump[k] != -1)
            k++;
        // Reached only when neither -1 nor a marked word was found before the end of the lump.
        if (k == blockmap.words)
            I_Error("P_ReadBlockmapLump: the line list of cell %d of the BLOCKMAP of %s runs past the lump",
                    c, level_marker);
        for (int32_t w = at; w < k; w++)
            ended[static_cast<size_t>(w)] = 1;
    }

    // One object-list head per cell, all null at first, so every cell starts without objects.
    blockmap.links = static_cast<MapObject **>(AllocLevelArray(cells, sizeof(MapObject *), "blockmap cells"));
    blockmap.cells = cells;
}

// Once the lines are loaded: every number in the cells' lists must be a line.
static void CheckBlockmapLines()
{
    int32_t cells = blockmap.columns * blockmap.rows;
    std::vector<uint8_t> seen(static_cast<size_t>(blockmap.words), 0);
    for (int32_t c = 0; c < cells; c++) {
        // The walk needs no bound because P_ReadBlockmapLump has shown that each list ends within
        // the lump. It may stop at a word already seen, as the rest of that list was checked with
        // an earlier cell.
        for (int32_t k = blockmap.offsets[c]; blockmap.lump[k] != -1 && !seen[static_cast<size_t>(k)]; k++) {
            seen[static_cast<size_t>(k)] = 1;
            if (blockmap.lump[k] < 0 || blockmap.lump[k] >= numLines)
                I_Error("P_ReadBlockmapLump: cell %d of the BLOCKMAP of %s lists line %d, but the level has %d lines",
                        c, level_marker, blockmap.lump[k], numLines);
        }
    }
}

// A short REJECT lump is followed by what the 1990s executables found behind
// it in memory: the header of the next zone block, then whatever came after.
static void PadRejectArray(uint8_t *array, uint32_t length, uint32_t required)
{
    const uint32_t padding[4] = {
        static_cast<uint32_t>(totalLineCount) * 4 + 24,   // the size of the line-pointer block
        0,
        50,
        ZONEID,
    };
    // The caller must pass a length smaller than required, or this unsigned difference would wrap.
    uint32_t missing = required - length;
    uint32_t take = missing < 16 ? missing : 16;
    // The words are laid out low byte first on any host. With a totalLineCount of 100 the first is
    // 424, or 0x1A8, which gives the bytes A8 01 00 00.
    for (uint32_t i = 0; i < take; i++)
        array[length + i] = static_cast<uint8_t>(padding[i / 4] >> (i % 4 * 8));
    // The four words cover 16 bytes. Anything beyond them gets one fill value, zero unless the
    // command-line option asks for 0xFF.
    if (missing > 16) {
        DEH_FilePrintFormatted(stderr, "PadRejectArray: REJECT lump too short to pad! (%i > %i)\n",
                               static_cast<int>(missing), 16);
        uint8_t fill = M_HasArg("-reject_pad_with_ff") ? 0xFF : 0x00;
        memset(array + length + 16, fill, missing - 16);
    }
}

// Must run after P_GroupLines, because the padding of a short lump contains totalLineCount. The
// table has one bit for each ordered pair of sectors.
void P_LoadReject(int32_t lump)
{
    // Rounded up to whole bytes: 10 sectors need 100 bits, and (100 + 7) >> 3 gives 13 bytes. The
    // square is formed in 64 bits so that a large sector count cannot wrap it.
    int64_t required = (static_cast<int64_t>(numSectors) * numSectors + 7) >> 3;
    if (required > INT32_MAX - 64)
        I_Error("P_SetupLevel: %s has too many sectors (%d) for its REJECT table", level_marker, numSectors);
    int32_t length = W_LumpLength(lump);
    // A lump of full size is used directly; excess bytes do no harm, as only too few need
    // treatment.
    if (length >= required) {
        rejectMatrix = static_cast<RejectMatrix *>(W_CacheLumpNum(lump, ZONE_LEVEL));
        return;
    }
    rejectMatrix = static_cast<RejectMatrix *>(Z_Malloc(static_cast<int32_t>(required), ZONE_LEVEL, &rejectMatrix));
    // Fills the first length bytes of the larger block; PadRejectArray then fills the rest up to
    // the required size.
    W_ReadLump(lump, rejectMatrix);
    PadRejectArray(rejectMatrix, static_cast<uint32_t>(length), static_cast<uint32_t>(required));
}

// Things of the second game end the THINGS lump in the other games.
static bool IsSecondGameThing(int32_t type)
{
    switch (type) {
    case 64: case 65: case 66: case 67: case 68: case 69: case 71: case 84: case 88: case 89:
        return true;
    default:
        return false;
    }
}

// Needs the finished geometry, since things are spawned as they are read. A record is five signed
// words: x, y, angle, type and options.
void P_LoadThings(int32_t lump)
{
    int32_t count = W_LumpLength(lump) / 10;
    brainTargets = 0;
    const uint8_t *data = CacheLump(lump);
    for (int32_t i = 0; i < count; i++) {
        const uint8_t *p = data + i * 10;
        MapThing thing;
        thing.x = Read16(p);
        thing.y = Read16(p + 2);
        thing.angle = Read16(p + 4);
        thing.type = Read16(p + 6);
        thing.options = Read16(p + 8);
        // This leaves the loop and does not merely skip the thing, so things listed after it are
        // not spawned either.
        if (gameMode != MODE_COMMERCIAL && IsSecondGameThing(thing.type))
            break;
        if (thing.type == 87)
            brainTargets++;
        P_SpawnMapThing(&thing);
    }
    W_ReleaseLumpNum(lump);

    // Checked after the loop, since the starts may stand anywhere in the lump. Deathmatch is
    // exempt because players are then placed at deathmatch starts by P_SetupLevel.
    if (!gameFlow.deathmatch) {
        for (int32_t i = 0; i < MAXPLAYERS; i++) {
            if (gameFlow.playerInGame[i] && !playerStartPresent[i])
                I_Error("P_LoadThings: Player %d start missing", i + 1);
        }
    }
}

//
// Level set-up
//

// The records of the freed level must not be reached through stale pointers.
static void ForgetLevel()
{
    // Only clears pointers and counts and frees nothing, so Z_FreeTagRange has to release the
    // blocks. The counts go to zero too, so that a loop over the arrays does nothing until they
    // are loaded again.
    vertexes = nullptr;
    sectors = nullptr;
    sides = nullptr;
    lines = nullptr;
    segs = nullptr;
    subsectors = nullptr;
    nodes = nullptr;
    numVertexes = numSectors = numSides = numLines = numSegs = numSubsectors = numNodes = 0;
    blockmap = Blockmap{};
    rejectMatrix = nullptr;
    lineBuffer = nullptr;
    totalLineCount = 0;
}

// Runs before any loader, so that a level in another format is refused with a clear message
// instead of being cut into records of the wrong size.
static void CheckLevelFormat(int32_t marker)
{
    // The bound is tested first, because the marker may be among the last lumps. The name is
    // compared without regard to case.
    if (marker + 11 < numlumps && strncasecmp(lump_table[marker + 11]->name, "BEHAVIOR", 8) == 0)
        I_Error("Maps in Nivex formap are not supported.");
    if (marker + 7 >= numlumps || W_LumpLength(marker + 7) <= 0)
        I_Error("Map does not contain nodes.");
    const uint8_t *nodes_lump = static_cast<const uint8_t *>(W_CacheLumpNum(marker + 7, ZONE_CACHE));
    // The length is tested before the four identifying letters are compared, and the result is
    // settled before the lump is released.
    bool extended = W_LumpLength(marker + 7) >= 4 &&
                    (memcmp(nodes_lump, "XNOD", 4) == 0 || memcmp(nodes_lump, "ZNOD", 4) == 0);
    W_ReleaseLumpNum(marker + 7);
    if (extended)
        I_Error("RAVELIN nodes are not supported.");
    // The loader takes the lumps by position; a level cut short at the end of
    // the WADs has nothing there to read.
    if (marker + 10 >= numlumps)
        I_Error("P_SetupLevel: %s is missing its %s lump", level_marker,
                marker + 8 >= numlumps ? "SECTORS" : marker + 9 >= numlumps ? "REJECT" : "BLOCKMAP");
}

// The name of the level's marker lump.
static void FormatLevelMarker(char name[9], int32_t episode, int32_t map)
{
    if (gameMode == MODE_COMMERCIAL)
        DEH_FormatToBuffer(name, 9, "MAP%02d", map);
    else
        DEH_FormatToBuffer(name, 9, "E%dM%d", episode, map);
}

// Leaves the arrays of the running level alone and reports a missing level by returning false,
// where P_SetupLevel would stop the program. The shape is not changed in that case.
bool P_ReadLevelShape(int32_t episode, int32_t map, LevelShape *shape)
{
    char name[9];
    FormatLevelMarker(name, episode, map);
    const int32_t marker = W_LookupLump(name);
    // The loader takes the lumps by position, as P_SetupLevel does.
    if (marker < 0 || marker + 10 >= numlumps)
        return false;
    // The record sizes 26 and 14 must agree with P_ReadSectorLump and P_ReadLineLump, or this
    // shape would differ from the one P_LoadedLevelShape gives for the same level.
    shape->sectors = W_LumpLength(marker + 8) / 26;
    const int32_t count = W_LumpLength(marker + 2) / 14;
    const uint8_t *data = CacheLump(marker + 2);
    shape->lineSides.resize(size_t(count));
    for (int32_t i = 0; i < count; i++)
        shape->lineSides[size_t(i)] = {Read16(data + i * 14 + 10), Read16(data + i * 14 + 12)};
    W_ReleaseLumpNum(marker + 2);
    return true;
}

// Gives the same form as P_ReadLevelShape, but from the arrays already loaded. The side numbers
// are those in the lump, with -1 for a missing back side.
void P_LoadedLevelShape(LevelShape *shape)
{
    shape->sectors = numSectors;
    shape->lineSides.resize(size_t(numLines));
    for (int32_t i = 0; i < numLines; i++)
        shape->lineSides[size_t(i)] = {lines[i].sideNum[0], lines[i].sideNum[1]};
}

// Replaces the running level completely, so pointers into the old level's records are invalid
// afterwards. A damaged or missing level does not return to the caller but ends in I_Error.
void P_SetupLevel(int32_t episode, int32_t map)
{
    uint32_t start = I_MillisecondsSinceStart();

    for (int32_t i = 0; i < MAXPLAYERS; i++)
        players[i].killCount = players[i].itemCount = players[i].secretCount = 0;
    totalKills = totalItems = totalSecrets = 0;
    levelEndStats.maxFrags = 0;
    levelEndStats.parTime = 180;

    // The world ticker's menu test waits for the first think to replace this.
    players[gameFlow.consolePlayer].viewZ = 1;

    // On reaching the map a demo was to be run forward to, drawing and normal timing are restored.
    // The target is cleared so that a later set-up of the same map does not come through here
    // again.
    if (gameFlow.demoWarpMap != 0 && map == gameFlow.demoWarpMap) {
        gameFlow.demoWarpMap = 0;
        gameFlow.noDrawing = 0;
        singletics = 0;
    }

    S_LevelSoundReset();
    // Releases the arrays made by AllocLevelArray along with everything else in this range of
    // tags. ForgetLevel must follow before anything can reach the old pointers.
    Z_FreeTagRange(ZONE_LEVEL, ZONE_LEVSPEC);
    ForgetLevel();
    P_InitThinkerList();
    W_ReloadTildeWad();

    // Set before any check or loader runs, because their messages name the level through it. The
    // lump number is looked up after the WAD reload above, so that it fits the directory as it
    // then stands.
    FormatLevelMarker(level_marker, episode, map);
    int32_t marker = W_GetNumForName(level_marker);

    gameFlow.levelTime = 0;
    worldTickCount = 0;
    worldTickCopy = 0;

    // The line is finished by "loaded in" below, on the same stream, so a log
    // of both streams keeps it whole; the start shows at once which level a
    // fatal error on the way belongs to.
    if (gameMode == MODE_COMMERCIAL)
        DEH_PrintFormatted("P_SetupLevel: MAP%02d, ", gameFlow.map);
    else
        DEH_PrintFormatted("P_SetupLevel: E%dM%d, ", gameFlow.episode, gameFlow.map);
    fflush(stdout);

    CheckLevelFormat(marker);

    // The order follows the pointers: vertices, sectors and sides before lines, lines before segs,
    // and all of these before P_GroupLines. The numbers added to the marker are lump positions,
    // not loading order.
    P_ReadBlockmapLump(marker + 10);
    P_ReadVertexLump(marker + 4);
    P_ReadSectorLump(marker + 8);
    P_ReadSideLump(marker + 3);
    P_ReadLineLump(marker + 2);
    CheckBlockmapLines();
    P_ReadSubsectorLump(marker + 6);
    P_ReadNodeLump(marker + 7);
    R_BuildSubsectorGrid();
    P_LoadSegs(marker + 5);
    P_GroupLines();
    P_LoadReject(marker + 9);

    G_ResetBodyQueue();
    P_ClearBrainTargets();   // never aim cubes at spots of an earlier level
    // Cleared before the things are read, so that starts of the previous level are not counted
    // with the new ones.
    deathmatchStartCount = 0;

    P_LoadThings(marker + 1);

    // Has to wait until the whole THINGS lump is read, as the starts come from it. The object
    // pointer is cleared first, so that the spawn does not find one left from before.
    if (gameFlow.deathmatch) {
        for (int32_t i = 0; i < MAXPLAYERS; i++) {
            if (gameFlow.playerInGame[i]) {
                players[i].mapObject = nullptr;
                G_SpawnAtDeathmatchStart(i);
            }
        }
    }

    // Equal head and tail make the queue empty, so no item of the previous level is due to return
    // in this one.
    itemRespawnQueue.head = itemRespawnQueue.tail = 0;
    P_SpawnSpecials();

    if (precacheGraphics)
        R_PreloadLevelGraphics();

    levelName = DEH_LookupString(LevelNameText(episode, map));

    // Restarting the same map keeps the record. Both values begin at -1, so the first set-up
    // normally counts as a change.
    if (gameFlow.map != last_map || gameFlow.episode != last_episode) {
        QEL_ResetMaxVisplanes();
        last_map = gameFlow.map;
        last_episode = gameFlow.episode;
    }

    gameFlow.spectating = 0;

    DEH_PrintFormatted("loaded in %d ms.\n", static_cast<int>(I_MillisecondsSinceStart() - start));
}

// P_SetupLevel does not call this, so it has to be run separately. It takes no episode or map, and
// P_SetupLevel does not repeat its steps between levels.
void P_Init()
{
    P_BuildSwitchList();
    P_InitPicAnims();
    // The hanging figure's name comes from the IWAD and must be settled
    // before the sprite definitions are built from the name table.
    P_ResolveIwadSpriteNames();
    R_InitSpriteTables(SpriteNameTable);
}
