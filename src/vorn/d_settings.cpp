// The settings variables with their defaults (see d_settings.h).
#include "d_settings.h"

// Weak, so that a module defining one of these itself takes it over without a
// clash while this file still holds it.
#define SETTING __attribute__((weak))

// Video output.
SETTING int png_screenshots = 1;

// Sound and music.
SETTING int snd_musicdevice = 3;
SETTING int snd_sfxdevice = 3;
SETTING int snd_sbport = 544;
SETTING int snd_sbirq = 7;
SETTING int snd_sbdma = 1;
SETTING int snd_mport = 816;
SETTING int snd_maxslicetime_ms = 28;
SETTING const char *snd_musiccmd = "";
SETTING const char *snd_dmxoption = "";
SETTING int snd_samplerate = 44100;
SETTING int snd_cachesize = 67108864;
SETTING int opl_io_port = 0x388;
SETTING int snd_pitchshift = -1;
SETTING const char *timidity_cfg_path = "";
SETTING const char *gus_patch_path = "";
SETTING int gus_ram_kb = 1024;
SETTING const char *winmm_midi_device = nullptr;
SETTING int winmm_complevel = 0;
SETTING int winmm_reset_type = 1;
SETTING int winmm_reset_delay = 0;
SETTING int use_libsamplerate = 1;
SETTING float libsamplerate_scale = 0.65f;
SETTING int sfx_volume = 8;
SETTING int music_volume = 8;
SETTING int snd_channels = 8;

// Movement and action controls.
SETTING KeyCode key_right = KEY_RIGHTARROW;
SETTING KeyCode key_left = KEY_LEFTARROW;
SETTING KeyCode key_up = 'w';
SETTING KeyCode key_down = 's';
SETTING KeyCode key_strafeleft = 'a';
SETTING KeyCode key_straferight = 'd';
SETTING KeyCode key_fire = KEY_CTRL;
SETTING KeyCode key_use = ' ';
SETTING KeyCode key_strafe = KEY_ALT;
SETTING KeyCode key_speed = KEY_SHIFT;
SETTING int mouseb_fire = 0;
SETTING int mouseb_strafe = 1;
SETTING int mouseb_forward = 2;
SETTING int joyb_fire = 0;
SETTING int joyb_strafe = 1;
SETTING int joyb_use = 3;
SETTING int joyb_speed = 29;
SETTING int joyb_menu_activate = -1;
SETTING int joyb_toggle_automap = -1;
SETTING int joyb_strafeleft = -1;
SETTING int joyb_straferight = -1;
SETTING int mouseb_strafeleft = -1;
SETTING int mouseb_straferight = -1;
SETTING int mouseb_use = -1;
SETTING int mouseb_backward = -1;
SETTING int dclick_use = 1;
SETTING KeyCode key_pause = KEY_PAUSE;
SETTING KeyCode key_message_refresh = KEY_ENTER;
SETTING int mouse_sensitivity = 5;

// Weapon selection.
SETTING KeyCode key_weapon1 = '1';
SETTING KeyCode key_weapon2 = '2';
SETTING KeyCode key_weapon3 = '3';
SETTING KeyCode key_weapon4 = '4';
SETTING KeyCode key_weapon5 = '5';
SETTING KeyCode key_weapon6 = '6';
SETTING KeyCode key_weapon7 = '7';
SETTING KeyCode key_weapon8 = '8';
SETTING KeyCode key_prevweapon = KEY_NONE;
SETTING KeyCode key_nextweapon = KEY_NONE;
SETTING int joyb_prevweapon = -1;
SETTING int joyb_nextweapon = -1;
SETTING int mouseb_prevweapon = 4;
SETTING int mouseb_nextweapon = 3;

// Automap keys.
SETTING KeyCode key_map_north = KEY_UPARROW;
SETTING KeyCode key_map_south = KEY_DOWNARROW;
SETTING KeyCode key_map_east = KEY_RIGHTARROW;
SETTING KeyCode key_map_west = KEY_LEFTARROW;
SETTING KeyCode key_map_zoomin = '=';
SETTING KeyCode key_map_zoomout = '-';
SETTING KeyCode key_map_toggle = KEY_TAB;
SETTING KeyCode key_map_maxzoom = '0';
SETTING KeyCode key_map_follow = 'f';
SETTING KeyCode key_map_grid = 'g';
SETTING KeyCode key_map_mark = 'm';
SETTING KeyCode key_map_clearmark = 'c';

// Menu keys and the product's keys.
SETTING KeyCode key_menu_activate = KEY_ESCAPE;
SETTING KeyCode key_menu_up = KEY_UPARROW;
SETTING KeyCode key_menu_down = KEY_DOWNARROW;
SETTING KeyCode key_menu_left = KEY_LEFTARROW;
SETTING KeyCode key_menu_right = KEY_RIGHTARROW;
SETTING KeyCode key_menu_back = KEY_BACKSPACE;
SETTING KeyCode key_menu_forward = KEY_ENTER;
SETTING KeyCode key_menu_confirm = 'y';
SETTING KeyCode key_menu_abort = 'n';
SETTING KeyCode key_menu_help = KEY_F1;
SETTING KeyCode key_menu_save = KEY_F2;
SETTING KeyCode key_menu_load = KEY_F3;
SETTING KeyCode key_menu_volume = KEY_F4;
SETTING KeyCode key_menu_detail = KEY_F5;
SETTING KeyCode key_menu_qsave = KEY_F6;
SETTING KeyCode key_menu_endgame = KEY_F7;
SETTING KeyCode key_menu_messages = KEY_F8;
SETTING KeyCode key_menu_qload = KEY_F9;
SETTING KeyCode key_menu_quit = KEY_F10;
SETTING KeyCode key_menu_gamma = KEY_F11;
SETTING KeyCode key_menu_incscreen = '=';
SETTING KeyCode key_menu_decscreen = '-';
SETTING KeyCode key_menu_screenshot = KEY_PRINTSCREEN;
SETTING KeyCode key_demo_quit = 'q';
SETTING KeyCode key_spy = KEY_F12;
SETTING KeyCode key_qel_menu = '`';
SETTING KeyCode key_qel_spectator = KEY_NONE;
SETTING KeyCode key_qel_cameraup = KEY_NONE;
SETTING KeyCode key_qel_cameradown = KEY_NONE;
SETTING KeyCode key_qel_freeze = KEY_NONE;
SETTING KeyCode key_qel_buddha = KEY_NONE;
SETTING KeyCode key_qel_notarget = KEY_NONE;
SETTING KeyCode key_qel_map_rotate = 'r';
SETTING KeyCode key_qel_map_overlay = 'o';
SETTING KeyCode key_qel_autorun = KEY_CAPSLOCK;
SETTING KeyCode key_qel_vilebomb = KEY_NONE;
SETTING KeyCode key_qel_clearmax = KEY_NONE;
SETTING KeyCode key_qel_movetomax = KEY_NONE;
SETTING KeyCode key_qel_kowun = KEY_NONE;
SETTING KeyCode key_qel_kozep = KEY_NONE;
SETTING KeyCode key_qel_kotr = KEY_NONE;
SETTING KeyCode key_qel_kobemy = KEY_NONE;
SETTING KeyCode key_qel_kopi = KEY_NONE;
SETTING KeyCode key_qel_nextlevel = KEY_NONE;
SETTING KeyCode key_qel_reloadlevel = KEY_NONE;
SETTING KeyCode key_qel_demospeed = KEY_NONE;
SETTING KeyCode key_qel_limits = KEY_NONE;
SETTING KeyCode key_qel_mlook = KEY_NONE;

// Chat.
SETTING KeyCode key_multi_msg = 't';
SETTING KeyCode key_multi_msgplayer[NUM_CHAT_DESTINATIONS] = {'g', 'i', 'b', 'r'};
SETTING const char *ChatMacroTable[NUM_CHAT_MACROS] = {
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
SETTING const char *player_name = nullptr;

// Game, displays and renderer.
SETTING int show_messages = 1;
SETTING int screenblocks = 10;
SETTING int detaillevel = 0;
SETTING int vanilla_savegame_limit = 1;
SETTING int vanilla_demo_limit = 1;
SETTING int show_envorn = 0;
SETTING int show_diskicon = 1;

// The product's own settings.
SETTING int qel_showfps = 0;
SETTING int qel_screen_size = 10;
SETTING int qel_screenwipe = 0;
SETTING int qel_widget_coords = 0;
SETTING int qel_widget_playstate = 2;
SETTING int qel_widget_render = 1;
SETTING int qel_widget_kis = 0;
SETTING int qel_widget_time = 0;
SETTING int qel_widget_powerups = 0;
SETTING int qel_widget_health = 0;
SETTING int qel_monosfx = 0;
SETTING int qel_automap_secrets = 0;
SETTING int qel_automap_rotate = 0;
SETTING int qel_automap_overlay = 0;
SETTING int qel_default_skill = 2;
SETTING int qel_pistol_start = 0;
SETTING int qel_colored_stbar = 0;
SETTING int qel_revealed_secrets = 0;
SETTING int qel_restore_targets = 0;
SETTING int qel_demo_timer = 0;
SETTING int qel_demo_timerdir = 0;
SETTING int qel_demo_bar = 0;
SETTING int qel_internal_demos = 1;
SETTING int qel_mouselook = 0;
