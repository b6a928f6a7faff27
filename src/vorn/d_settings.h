// Settings variables awaiting their modules: the program variables behind the
// configuration file whose owning modules do not exist yet. Each module moves
// its own variables out of here when it is written (the input and joystick
// settings are in i_input.h and i_joystick.h). Defaults are the values before
// the configuration file is read. Keys hold KeyCodes, button variables
// a button number (-1 for none), text variables a pointer to text (nullptr:
// no text).
#pragma once

#include <cstdint>

#include "g_input.h"      // the movement, action, weapon and pause controls, key_spy
#include "i_input.h"      // mouse_acceleration, mouse_threshold, vanilla_keyboard_mapping, novert
#include "i_joystick.h"   // the joystick settings
#include "i_palette.h"    // usegamma, qel_gamma, qel_colorblind
#include "i_video.h"      // the window, scaling and frame pacing settings
#include "key_codes.h"
#include "qel_diagnostics.h"   // qel_visplanes_drawing, qel_automap_mode, qel_hom_effect
#include "qel_limits.h"        // qel_vanilla_limits
#include "v_video.h"      // qel_text_shadows

// Video output.
extern int         png_screenshots;            // 1

// Sound and music.
extern int         snd_musicdevice;      // 3
extern int         snd_sfxdevice;        // 3
extern int         snd_sbport;           // 544 (0x220), kept for the file only
extern int         snd_sbirq;            // 7, kept for the file only
extern int         snd_sbdma;            // 1, kept for the file only
extern int         snd_mport;            // 816 (0x330), kept for the file only
extern int         snd_maxslicetime_ms;  // 28
extern const char *snd_musiccmd;         // ""
extern const char *snd_dmxoption;        // ""
extern int         snd_samplerate;       // 44100
extern int         snd_cachesize;        // 67108864
extern int         opl_io_port;          // 0x388
extern int         snd_pitchshift;       // -1
extern const char *timidity_cfg_path;    // ""
extern const char *gus_patch_path;       // ""
extern int         gus_ram_kb;           // 1024
extern const char *winmm_midi_device;    // no text
extern int         winmm_complevel;      // 0
extern int         winmm_reset_type;     // 1
extern int         winmm_reset_delay;    // 0
extern int         use_libsamplerate;    // 1
extern float       libsamplerate_scale;  // 0.65
extern int         sfx_volume;           // 8
extern int         music_volume;         // 8
extern int         snd_channels;         // 8

// Joystick buttons of the menus and the automap.
extern int     joyb_menu_activate;   // -1
extern int     joyb_toggle_automap;  // -1

// Automap keys.
extern KeyCode key_map_north;      // 173
extern KeyCode key_map_south;      // 175
extern KeyCode key_map_east;       // 174
extern KeyCode key_map_west;       // 172
extern KeyCode key_map_zoomin;     // '='
extern KeyCode key_map_zoomout;    // '-'
extern KeyCode key_map_toggle;     // 9 tab
extern KeyCode key_map_maxzoom;    // '0'
extern KeyCode key_map_follow;     // 'f'
extern KeyCode key_map_grid;       // 'g'
extern KeyCode key_map_mark;       // 'm'
extern KeyCode key_map_clearmark;  // 'c'

// Menu keys and the product's keys.
extern KeyCode key_menu_activate;    // 27
extern KeyCode key_menu_up;          // 173
extern KeyCode key_menu_down;        // 175
extern KeyCode key_menu_left;        // 172
extern KeyCode key_menu_right;       // 174
extern KeyCode key_menu_back;        // 127
extern KeyCode key_menu_forward;     // 13
extern KeyCode key_menu_confirm;     // 'y'
extern KeyCode key_menu_abort;       // 'n'
extern KeyCode key_menu_help;        // 187 F1
extern KeyCode key_menu_save;        // 188 F2
extern KeyCode key_menu_load;        // 189 F3
extern KeyCode key_menu_volume;      // 190 F4
extern KeyCode key_menu_detail;      // 191 F5
extern KeyCode key_menu_qsave;       // 192 F6
extern KeyCode key_menu_endgame;     // 193 F7
extern KeyCode key_menu_messages;    // 194 F8
extern KeyCode key_menu_qload;       // 195 F9
extern KeyCode key_menu_quit;        // 196 F10
extern KeyCode key_menu_gamma;       // 215 F11
extern KeyCode key_menu_incscreen;   // '='
extern KeyCode key_menu_decscreen;   // '-'
extern KeyCode key_menu_screenshot;  // 217 print screen
extern KeyCode key_demo_quit;        // 'q'
extern KeyCode key_qel_menu;         // '`'
extern KeyCode key_qel_spectator;    // 0
extern KeyCode key_qel_cameraup;     // 0
extern KeyCode key_qel_cameradown;   // 0
extern KeyCode key_qel_freeze;       // 0
extern KeyCode key_qel_buddha;       // 0
extern KeyCode key_qel_notarget;     // 0
extern KeyCode key_qel_map_rotate;   // 'r'
extern KeyCode key_qel_map_overlay;  // 'o'
extern KeyCode key_qel_autorun;      // 186 caps lock
extern KeyCode key_qel_vilebomb;     // 0
extern KeyCode key_qel_clearmax;     // 0
extern KeyCode key_qel_movetomax;    // 0
extern KeyCode key_qel_kowun;        // 0
extern KeyCode key_qel_kozep;        // 0
extern KeyCode key_qel_kotr;         // 0
extern KeyCode key_qel_kobemy;       // 0
extern KeyCode key_qel_kopi;         // 0
extern KeyCode key_qel_nextlevel;    // 0
extern KeyCode key_qel_reloadlevel;  // 0
extern KeyCode key_qel_demospeed;    // 0
extern KeyCode key_qel_limits;       // 0
extern KeyCode key_qel_mlook;        // 0

// Chat.
constexpr int NUM_CHAT_MACROS = 10;
constexpr int NUM_CHAT_DESTINATIONS = 4;
extern KeyCode     key_multi_msg;                               // 't'
extern KeyCode     key_multi_msgplayer[NUM_CHAT_DESTINATIONS];  // key_multi_msgplayer1..4: 'g' 'i' 'b' 'r'
extern const char *ChatMacroTable[NUM_CHAT_MACROS];             // chatmacro0..9: the stock phrases

// Network game.
extern const char *player_name;  // no text until the network code or the file gives one

// Game, displays and renderer.
extern int show_messages;           // 1
extern int screenblocks;            // 10
extern int detaillevel;             // 0
extern int vanilla_savegame_limit;  // 1
extern int vanilla_demo_limit;      // 1
extern int show_envorn;             // 0
extern int show_diskicon;           // 1

// The product's own settings.
extern int qel_showfps;            // 0
extern int qel_screen_size;        // 10
extern int qel_screenwipe;         // 0
extern int qel_widget_coords;      // 0
extern int qel_widget_playstate;   // 2
extern int qel_widget_render;      // 1
extern int qel_widget_kis;         // 0
extern int qel_widget_time;        // 0
extern int qel_widget_powerups;    // 0
extern int qel_widget_health;      // 0
extern int qel_monosfx;            // 0
extern int qel_automap_secrets;    // 0
extern int qel_automap_rotate;     // 0
extern int qel_automap_overlay;    // 0
extern int qel_default_skill;      // 2
extern int qel_pistol_start;       // 0
extern int qel_colored_stbar;      // 0
extern int qel_revealed_secrets;   // 0
extern int qel_restore_targets;    // 0
extern int qel_demo_timer;         // 0
extern int qel_demo_timerdir;      // 0
extern int qel_demo_bar;           // 0
extern int qel_internal_demos;     // 1
extern int qel_mouselook;          // 0
