// Engine start-up routine and main loop: brings every subsystem up in a fixed
// order with a log line before each main step, settles how the game starts
// (demo, saved game, new game or title sequence) and runs the frame loop.
#pragma once

#include <cstdint>

// Start parameters, set by the start-up and read by the game flow and the
// network game check.
extern int32_t autostart;        // a new game starts at once instead of the title sequence
extern int32_t startskill;       // 0..4
extern int32_t startepisode;
extern int32_t startmap;
extern int32_t startloadgame;    // savegame slot of "-loadgame", -1 none
extern int32_t developerMode;    // "-devparm"
extern int32_t coopSpawns;       // "-coop_spawns"
extern int32_t testControlsMode; // "-testcontrols"
extern int32_t levelTimeLimit;   // minutes, 0 none ("-timer", "-avg")
extern int32_t modifiedGame;     // the WAD options added a file
extern char    demoLumpName[9];  // the "-playdemo" / "-timedemo" lump
extern char   *gameTitle;        // heap string, the title to show
extern char   *savegameDir;      // ends with '/', or "" for the current directory

// Main-loop state.
extern int32_t mainLoopStarted;  // set once the main loop is entered
extern int32_t wipeState;        // game state last wiped to; -1 forces a wipe
extern int32_t previousDrawnState;

[[noreturn]] void D_EngineMain();
[[noreturn]] void D_MainLoop();

// New heap string: the title of a patched banner, or a copy of the default.
char *GetGameName(const char *default_title);
void  D_PrintPatchedNotices();
void  D_ConnectNetGame();
void  D_FinishDemoAtExit();     // exit function
void  D_ShowEndTextAtExit();    // exit function

// The mouse-grab query handed to the video output.
bool D_MouseGrabAllowed();

// The default title the start-up chooses for the identified game.
const char *D_DefaultGameTitle();

// For tests: called right before the main loop would be entered; the start-up
// goes on into the main loop when it returns.
extern void (*D_BeforeMainLoopHook)();

// Settings bound to the configuration file; defaults before it is read.
extern int show_envorn;        // 0
extern int show_diskicon;      // 1
extern int qel_default_skill;  // 2
