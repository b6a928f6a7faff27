// Thinkers and the world ticker. Every record that acts once per tic (map
// objects, sector movers, light effects) starts with a Thinker and sits in one
// circular list, run oldest first; new thinkers are appended, so they run in
// the tic they were born. Demos and network games depend on that order.
#pragma once

#include <cstdint>

struct Thinker;

// Called once per world tic with the record the thinker heads.
using ThinkerRoutine = void (*)(Thinker *thinker);

struct Thinker {
    Thinker       *prev, *next;
    ThinkerRoutine routine;   // null: inactive (kept, not run); THINKER_REMOVED: freed by the next run
};

// The routine value of a thinker marked for removal: all ones.
inline const ThinkerRoutine THINKER_REMOVED =
    reinterpret_cast<ThinkerRoutine>(static_cast<intptr_t>(-1));

// A sentinel whose next is the oldest thinker and whose prev the newest; its
// routine is never read. Empty: both links point at the sentinel.
struct ThinkerList {
    Thinker sentinel;
};

extern ThinkerList thinkerList;

// Advanced at the end of every world tic that ran (freeze mode too); the
// renderer interpolates only while it is ahead of the game ticker's copy.
extern int32_t worldTickCount;

void P_InitThinkerList();                    // forgets every record; the zone frees them by tag
void P_AddThinker(Thinker *thinker);         // appends at the tail
void P_MarkThinkerRemoved(Thinker *thinker); // freed when the next run reaches it

// One tic of the level; G_Tick calls it once per game tic in the level state.
void P_RunWorldTic();
