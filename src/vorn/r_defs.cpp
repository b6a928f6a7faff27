// The arrays of the current level; level loading fills them.
#include "r_defs.h"

Vertex    *vertexes;
int32_t    numVertexes;
Sector    *sectors;
int32_t    numSectors;
Side      *sides;
int32_t    numSides;
Line      *lines;
int32_t    numLines;
Seg       *segs;
int32_t    numSegs;
Subsector *subsectors;
int32_t    numSubsectors;
BspNode   *nodes;
int32_t    numNodes;
Blockmap   blockmap;
uint8_t   *rejectMatrix;

MapThing   playerStarts[4];
int32_t    playerStartPresent[4];
MapThing   deathmatchStarts[MAX_DEATHMATCH_STARTS];
int32_t    deathmatchStartCount;
