// The settings variables with their defaults (see d_settings.h).
#include "d_settings.h"

// Each module that lands takes its own settings out of this file.

// Video output.
int png_screenshots = 1;

// Sound and music.
int snd_musicdevice = 3;
// A literal initialiser is applied before any constructor runs, so start-up code in other modules
// already sees these defaults; a computed one could lose that guarantee.
int snd_sfxdevice = 3;
// Written in decimal: 544 is 0x220, and snd_mport's 816 is 0x330, while opl_io_port below uses
// hex.
int snd_sbport = 544;
int snd_sbirq = 7;
int snd_sbdma = 1;
int snd_mport = 816;
int snd_maxslicetime_ms = 28;
// The string defaults point at literals, so a new value has to replace the pointer; writing
// through it or freeing the default is undefined behaviour.
const char *snd_musiccmd = "";
const char *snd_dmxoption = "";
int snd_samplerate = 44100;
// 64 * 1024 * 1024 = 67108864.
int snd_cachesize = 67108864;
int opl_io_port = 0x388;
int snd_pitchshift = -1;
const char *timidity_cfg_path = "";
const char *gus_patch_path = "";
int gus_ram_kb = 1024;
// Null, unlike the empty strings above, so code has to test the pointer before reading it as a
// string.
const char *winmm_midi_device = nullptr;
int winmm_complevel = 0;
int winmm_reset_type = 1;
int winmm_reset_delay = 0;
int use_libsamplerate = 1;
float libsamplerate_scale = 0.65f;
int sfx_volume = 8;
int music_volume = 8;
int snd_channels = 8;

// Joystick buttons of the menus and the automap.
int joyb_menu_activate = -1;
int joyb_toggle_automap = -1;

// Automap keys.
KeyCode key_map_north = KEY_UPARROW;
KeyCode key_map_south = KEY_DOWNARROW;
KeyCode key_map_east = KEY_RIGHTARROW;
KeyCode key_map_west = KEY_LEFTARROW;
// Character keys are plain literals, which needs a KeyCode that converts implicitly from char. '='
// and '-' are also the defaults of key_menu_incscreen and key_menu_decscreen, as the arrows are of
// the menu movement keys; rebinding one variable leaves its twin unchanged.
KeyCode key_map_zoomin = '=';
KeyCode key_map_zoomout = '-';
KeyCode key_map_toggle = KEY_TAB;
KeyCode key_map_maxzoom = '0';
KeyCode key_map_follow = 'f';
KeyCode key_map_grid = 'g';
KeyCode key_map_mark = 'm';
KeyCode key_map_clearmark = 'c';

// Menu keys and the product's keys.
KeyCode key_menu_activate = KEY_ESCAPE;
KeyCode key_menu_up = KEY_UPARROW;
KeyCode key_menu_down = KEY_DOWNARROW;
KeyCode key_menu_left = KEY_LEFTARROW;
KeyCode key_menu_right = KEY_RIGHTARROW;
KeyCode key_menu_back = KEY_BACKSPACE;
KeyCode key_menu_forward = KEY_ENTER;
KeyCode key_menu_confirm = 'y';
KeyCode key_menu_abort = 'n';
KeyCode key_menu_help = KEY_F1;
KeyCode key_menu_save = KEY_F2;
KeyCode key_menu_load = KEY_F3;
KeyCode key_menu_volume = KEY_F4;
KeyCode key_menu_detail = KEY_F5;
KeyCode key_menu_qsave = KEY_F6;
KeyCode key_menu_endgame = KEY_F7;
KeyCode key_menu_messages = KEY_F8;
KeyCode key_menu_qload = KEY_F9;
KeyCode key_menu_quit = KEY_F10;
KeyCode key_menu_gamma = KEY_F11;
KeyCode key_menu_incscreen = '=';
KeyCode key_menu_decscreen = '-';
KeyCode key_menu_screenshot = KEY_PRINTSCREEN;
KeyCode key_demo_quit = 'q';
KeyCode key_qel_menu = '`';
KeyCode key_qel_spectator = KEY_NONE;
KeyCode key_qel_cameraup = KEY_NONE;
KeyCode key_qel_cameradown = KEY_NONE;
KeyCode key_qel_freeze = KEY_NONE;
KeyCode key_qel_buddha = KEY_NONE;
KeyCode key_qel_notarget = KEY_NONE;
KeyCode key_qel_map_rotate = 'r';
KeyCode key_qel_map_overlay = 'o';
KeyCode key_qel_autorun = KEY_CAPSLOCK;
KeyCode key_qel_vilebomb = KEY_NONE;
KeyCode key_qel_clearmax = KEY_NONE;
KeyCode key_qel_movetomax = KEY_NONE;
KeyCode key_qel_kowun = KEY_NONE;
KeyCode key_qel_kozep = KEY_NONE;
KeyCode key_qel_kotr = KEY_NONE;
KeyCode key_qel_kobemy = KEY_NONE;
KeyCode key_qel_kopi = KEY_NONE;
KeyCode key_qel_nextlevel = KEY_NONE;
KeyCode key_qel_reloadlevel = KEY_NONE;
KeyCode key_qel_demospeed = KEY_NONE;
KeyCode key_qel_limits = KEY_NONE;
KeyCode key_qel_mlook = KEY_NONE;

// Chat.
KeyCode key_multi_msg = 't';
// Filled by position. 'g' and 'r' are also the defaults of key_map_grid and key_qel_map_rotate, so
// the key alone does not tell which action is meant.
KeyCode key_multi_msgplayer[NUM_CHAT_DESTINATIONS] = {'g', 'i', 'b', 'r'};
// The index is the position in this list: entry 0 is "No", entry 9 is "Yes". Entries can be
// repointed, but their text is constant. A larger NUM_CHAT_MACROS would leave null pointers at the
// end; a smaller one fails to compile.
const char *ChatMacroTable[NUM_CHAT_MACROS] = {
    "No",
    "I'm ready to kick butt!",
    "I'm OK.",
    "I'm not looking too good!",
    "Help!",
    "You suck!",
    "Next time, scumbag...",
    "Come here!",
    "I'll take care of it.",
    "Yes",
};

// Network game.
const char *player_name = nullptr;

// Game, displays and renderer.
int show_messages = 1;
int screenblocks = 10;
int detaillevel = 0;
int vanilla_savegame_limit = 1;
int vanilla_demo_limit = 1;
// Also declared in d_main.h, as are show_diskicon and qel_default_skill; the defaults quoted there
// must change together with these.
int show_envorn = 0;
int show_diskicon = 1;

// The product's own settings.
int qel_showfps = 0;
// Starts equal to screenblocks, but is a separate variable that nothing here keeps in step.
int qel_screen_size = 10;
int qel_screenwipe = 0;
int qel_widget_coords = 0;
int qel_widget_playstate = 2;
int qel_widget_render = 1;
int qel_widget_kis = 0;
int qel_widget_time = 0;
int qel_widget_powerups = 0;
int qel_widget_health = 0;
int qel_monosfx = 0;
int qel_automap_secrets = 0;
int qel_automap_rotate = 0;
int qel_automap_overlay = 0;
int qel_default_skill = 2;
int qel_pistol_start = 0;
int qel_colored_stbar = 0;
int qel_revealed_secrets = 0;
int qel_restore_targets = 0;
int qel_demo_timer = 0;
int qel_demo_timerdir = 0;
int qel_demo_bar = 0;
int qel_internal_demos = 1;
int qel_mouselook = 0;
