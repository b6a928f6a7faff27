// Configuration variables and the configuration file.
#include "m_config.h"

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>

#include "i_system.h"
#include "key_codes.h"
#include "m_argv.h"
#include "m_misc.h"

// Every variable either program knows, in the order of the file's lines.
static ConfigVariable config_variables[NUM_CONFIG_VARIABLES] = {
    {"mouse_sensitivity",           nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"sfx_volume",                  nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"music_volume",                nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"show_messages",               nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"key_right",                   nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_left",                    nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_up",                      nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_down",                    nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_strafeleft",              nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_straferight",             nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_useHealth",               nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_jump",                    nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_flyup",                   nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_flydown",                 nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_flycenter",               nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_lookup",                  nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_lookdown",                nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_lookcenter",              nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_invquery",                nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_mission",                 nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_invPop",                  nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_invKey",                  nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_invHome",                 nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_invEnd",                  nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_invleft",                 nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_invright",                nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_useartifact",             nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_fire",                    nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_use",                     nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_strafe",                  nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_speed",                   nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"use_mouse",                   nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"mouseb_fire",                 nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"mouseb_strafe",               nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"mouseb_forward",              nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"use_joystick",                nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joyb_fire",                   nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joyb_strafe",                 nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joyb_use",                    nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joyb_speed",                  nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"screenblocks",                nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"detaillevel",                 nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"snd_channels",                nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"snd_musicdevice",             nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"snd_sfxdevice",               nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"snd_sbport",                  nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"snd_sbirq",                   nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"snd_sbdma",                   nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"snd_mport",                   nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"usegamma",                    nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"chatmacro0",                  nullptr, CONFIG_TYPE_STRING, 0, 0, 0},
    {"chatmacro1",                  nullptr, CONFIG_TYPE_STRING, 0, 0, 0},
    {"chatmacro2",                  nullptr, CONFIG_TYPE_STRING, 0, 0, 0},
    {"chatmacro3",                  nullptr, CONFIG_TYPE_STRING, 0, 0, 0},
    {"chatmacro4",                  nullptr, CONFIG_TYPE_STRING, 0, 0, 0},
    {"chatmacro5",                  nullptr, CONFIG_TYPE_STRING, 0, 0, 0},
    {"chatmacro6",                  nullptr, CONFIG_TYPE_STRING, 0, 0, 0},
    {"chatmacro7",                  nullptr, CONFIG_TYPE_STRING, 0, 0, 0},
    {"chatmacro8",                  nullptr, CONFIG_TYPE_STRING, 0, 0, 0},
    {"chatmacro9",                  nullptr, CONFIG_TYPE_STRING, 0, 0, 0},
    {"video_driver",                nullptr, CONFIG_TYPE_STRING, 0, 0, 0},
    {"window_position",             nullptr, CONFIG_TYPE_STRING, 0, 0, 0},
    {"fullscreen",                  nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"window_position_x",           nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"window_position_y",           nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"video_display",               nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"aspect_ratio_correct",        nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"smooth_scaling",              nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"integer_scaling",             nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"vga_porch_flash",             nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"window_width",                nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"window_height",               nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"fullscreen_width",            nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"fullscreen_height",           nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"force_software_renderer",     nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"max_scaling_buffer_pixels",   nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"graphical_startup",           nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"show_envorn",                 nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"show_diskicon",               nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"png_screenshots",             nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"snd_samplerate",              nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"snd_cachesize",               nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"snd_maxslicetime_ms",         nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"snd_pitchshift",              nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"snd_musiccmd",                nullptr, CONFIG_TYPE_STRING, 0, 0, 0},
    {"snd_dmxoption",               nullptr, CONFIG_TYPE_STRING, 0, 0, 0},
    {"opl_io_port",                 nullptr, CONFIG_TYPE_INT_HEX, 0, 0, 0},
    {"use_libsamplerate",           nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"libsamplerate_scale",         nullptr, CONFIG_TYPE_FLOAT,  0, 0, 0},
    {"autoload_path",               nullptr, CONFIG_TYPE_STRING, 0, 0, 0},
    {"timidity_cfg_path",           nullptr, CONFIG_TYPE_STRING, 0, 0, 0},
    {"gus_patch_path",              nullptr, CONFIG_TYPE_STRING, 0, 0, 0},
    {"gus_ram_kb",                  nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"winmm_midi_device",           nullptr, CONFIG_TYPE_STRING, 0, 0, 0},
    {"winmm_complevel",             nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"winmm_reset_type",            nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"winmm_reset_delay",           nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"vanilla_savegame_limit",      nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"vanilla_demo_limit",          nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"vanilla_keyboard_mapping",    nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"player_name",                 nullptr, CONFIG_TYPE_STRING, 0, 0, 0},
    {"grabmouse",                   nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"novert",                      nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"mouse_acceleration",          nullptr, CONFIG_TYPE_FLOAT,  0, 0, 0},
    {"mouse_threshold",             nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"mouseb_strafeleft",           nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"mouseb_straferight",          nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"mouseb_use",                  nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"mouseb_backward",             nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"mouseb_prevweapon",           nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"mouseb_nextweapon",           nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"mouseb_invleft",              nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"mouseb_invright",             nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"mouseb_useartifact",          nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"dclick_use",                  nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joystick_guid",               nullptr, CONFIG_TYPE_STRING, 0, 0, 0},
    {"joystick_index",              nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joystick_x_axis",             nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joystick_x_invert",           nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joystick_y_axis",             nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joystick_y_invert",           nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joystick_strafe_axis",        nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joystick_strafe_invert",      nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joystick_physical_button0",   nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joystick_physical_button1",   nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joystick_physical_button2",   nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joystick_physical_button3",   nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joystick_physical_button4",   nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joystick_physical_button5",   nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joystick_physical_button6",   nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joystick_physical_button7",   nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joystick_physical_button8",   nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joystick_physical_button9",   nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joystick_physical_button10",  nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joyb_strafeleft",             nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joyb_straferight",            nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joyb_menu_activate",          nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joyb_toggle_automap",         nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joyb_prevweapon",             nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"joyb_nextweapon",             nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"key_pause",                   nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_activate",           nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_up",                 nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_down",               nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_left",               nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_right",              nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_back",               nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_forward",            nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_confirm",            nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_abort",              nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_help",               nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_save",               nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_load",               nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_volume",             nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_detail",             nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_qsave",              nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_endgame",            nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_messages",           nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_qload",              nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_quit",               nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_gamma",              nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_spy",                     nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_incscreen",          nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_decscreen",          nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_screenshot",         nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_menu_del",                nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_map_toggle",              nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_map_north",               nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_map_south",               nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_map_east",                nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_map_west",                nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_map_zoomin",              nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_map_zoomout",             nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_map_maxzoom",             nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_map_follow",              nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_map_grid",                nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_map_mark",                nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_map_clearmark",           nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_weapon1",                 nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_weapon2",                 nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_weapon3",                 nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_weapon4",                 nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_weapon5",                 nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_weapon6",                 nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_weapon7",                 nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_weapon8",                 nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_prevweapon",              nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_nextweapon",              nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_arti_quartz",             nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_arti_urn",                nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_arti_bomb",               nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_arti_tome",               nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_arti_ring",               nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_arti_chaosdevice",        nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_arti_shadowsphere",       nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_arti_wings",              nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_arti_torch",              nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_arti_morph",              nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_message_refresh",         nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_demo_quit",               nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_multi_msg",               nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_multi_msgplayer1",        nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_multi_msgplayer2",        nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_multi_msgplayer3",        nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_multi_msgplayer4",        nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_menu",                nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_spectator",           nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_cameraup",            nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_cameradown",          nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_freeze",              nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_buddha",              nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_notarget",            nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_map_rotate",          nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_map_overlay",         nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_autorun",             nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_vilebomb",            nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_clearmax",            nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_movetomax",           nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_kowun",               nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_kozep",               nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_kotr",                nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_kobemy",              nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_kopi",                nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_nextlevel",           nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_reloadlevel",         nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_demospeed",           nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_limits",              nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"key_qel_mlook",               nullptr, CONFIG_TYPE_KEY,    0, 0, 0},
    {"qel_startup_delay",           nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_resize_delay",            nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_uncapped_fps",            nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_fpslimit",                nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_vsync",                   nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_showfps",                 nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_visplanes_drawing",       nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_hom_effect",              nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_gamma",                   nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_screen_size",             nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_screenwipe",              nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_text_shadows",            nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_colorblind",              nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_widget_coords",           nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_widget_playstate",        nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_widget_render",           nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_widget_kis",              nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_widget_time",             nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_widget_powerups",         nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_widget_health",           nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_monosfx",                 nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_automap_mode",            nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_automap_secrets",         nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_automap_rotate",          nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_automap_overlay",         nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_default_skill",           nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_pistol_start",            nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_colored_stbar",           nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_revealed_secrets",        nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_restore_targets",         nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_demo_timer",              nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_demo_timerdir",           nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_demo_bar",                nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_internal_demos",          nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_vanilla_limits",          nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_prevent_zmalloc",         nullptr, CONFIG_TYPE_INT,    0, 0, 0},
    {"qel_mouselook",               nullptr, CONFIG_TYPE_INT,    0, 0, 0},
};

// The file name stays null until M_LoadDefaults has chosen one, and M_WriteSettingsFile does
// nothing while it is null.
ConfigCollection config_collection = {config_variables, NUM_CONFIG_VARIABLES, nullptr};

// Scan codes of the PC keyboard's first set.
const int32_t SettingsScanCodes[128] = {
    0,   27,  49,  50,  51,  52,  53,  54,    //   0-7
    55,  56,  57,  48,  45,  61,  127, 9,     //   8-15
    113, 119, 101, 114, 116, 121, 117, 105,   //  16-23
    111, 112, 91,  93,  13,  157, 97,  115,   //  24-31
    100, 102, 103, 104, 106, 107, 108, 59,    //  32-39
    39,  96,  182, 92,  122, 120, 99,  118,   //  40-47
    98,  110, 109, 44,  46,  47,  182, 42,    //  48-55
    184, 32,  186, 187, 188, 189, 190, 191,   //  56-63
    192, 193, 194, 195, 196, 255, 198, 199,   //  64-71
    173, 201, 45,  172, 53,  174, 43,  207,   //  72-79
    175, 209, 210, 211, 0,   0,   0,   215,   //  80-87
    216, 0,   0,   0,   0,   0,   0,   0,     //  88-95
    0,   0,   0,   0,   0,   0,   0,   0,     //  96-103
    0,   0,   0,   0,   0,   0,   0,   0,     // 104-111
    0,   0,   0,   0,   0,   0,   0,   0,     // 112-119
    0,   0,   0,   0,   0,   0,   217, 0,     // 120-127
};

// Entries 42 and 54 of SettingsScanCodes both hold 182, and a search from the start would stop at
// 42. KeyScanCode therefore names this code directly for KEY_SHIFT.
constexpr int32_t SCAN_RIGHT_SHIFT = 54;
constexpr int NAME_COLUMN = 30;   // values start here unless the name is longer
// ParseSettingLine ignores a line whose first word is longer than this. A new name in the table
// must stay within it, or its line could be written but never read back.
constexpr size_t MAX_NAME_LENGTH = 79;

// Either empty, which stands for the current directory, or a path ending in '/', so file names can
// be appended directly. After M_SetSettingsDir it points into settings_dir and must not be freed.
const char *config_dir = "";
// A bound text setting like the others: it may point to a literal, to a text from the file or to
// the default that M_GetAutoloadDir works out.
const char *autoload_path = "";

// Used only when the command line has no -config option.
static std::string settings_file_name = "default.cfg";
// Owns the characters behind config_collection.filename. Assigning to it later without setting
// that pointer again would leave the pointer dangling.
static std::string settings_path;
// Owns the characters behind config_dir in the same way.
static std::string settings_dir;

// Texts stored into string variables. Replaced values stay allocated (an owner
// may still hold one); listing them here keeps them reachable to the end.
static char  **stored_texts;
// Slots in use; max_stored_texts counts the slots allocated, and the array grows when the two are
// equal.
static size_t  num_stored_texts;
static size_t  max_stored_texts;

// Takes over a heap text, lists it and returns the same pointer, so it can wrap the call that
// makes the text. Nothing listed here may be freed elsewhere.
static char *KeepText(char *text)
{
    if (num_stored_texts == max_stored_texts) {
        // Doubling keeps the number of reallocations small: the capacity goes from 0 to 64, then
        // 128, then 256. Only the list moves when it grows; the texts stay where they are, so
        // pointers already handed out remain good.
        max_stored_texts = max_stored_texts ? 2 * max_stored_texts : 64;
        stored_texts = static_cast<char **>(I_Realloc(stored_texts, max_stored_texts * sizeof(char *)));
    }
    stored_texts[num_stored_texts++] = text;
    return text;
}

// Takes both marks because autoload_path is used as it was given, without the conversion that
// DirectoryPath makes.
static bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// A directory path as this program writes it: '/' separators, ending with one.
static std::string DirectoryPath(const char *path)
{
    // For example, "c:\vorndata" becomes "c:/vorndata/", and a path that already ends with a
    // separator gets no second one.
    std::string dir = path;
    for (char &c : dir)
        if (c == '\\')
            c = '/';
    // An empty path stays empty. With a '/' added it would turn from the current directory into
    // the root.
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

//
// Binding
//

ConfigVariable *M_LookupSetting(const char *name)
{
    // A linear search that respects case. The result points into config_variables itself, which
    // lets callers change the entry and lets M_WriteSettingsFileKeeping compute its index.
    for (ConfigVariable &v : config_variables)
        if (strcmp(v.name, name) == 0)
            return &v;
    return nullptr;
}

// For names that the program itself supplies, where an unknown one is a programming error. The
// file parser calls M_LookupSetting instead, since a file may well contain names that the table
// lacks.
static ConfigVariable *RequireSetting(const char *name)
{
    ConfigVariable *v = M_LookupSetting(name);
    if (!v)
        I_Error("Unknown configuration variable: '%s'", name);
    return v;
}

// Records the address and leaves the variable's value alone. The variable has to live as long as
// settings are read or written, and its type must match the table's type, which the void pointer
// cannot check. A second call for the same name replaces the address.
void M_BindSetting(const char *name, void *location)
{
    ConfigVariable *v = RequireSetting(name);
    v->location = location;
    v->bound = 1;
}

// The parameter type makes the compiler insist on a text pointer, which M_BindSetting alone would
// not do. The name must be CONFIG_TYPE_STRING in the table; that is not checked here.
void M_BindStringSetting(const char *name, const char **location)
{
    M_BindSetting(name, static_cast<void *>(location));
}

// The same for variables declared without const. M_ParseSettingValue later treats both kinds as
// const char pointers and replaces the pointer without writing into the old text.
void M_BindStringSetting(const char *name, char **location)
{
    M_BindSetting(name, static_cast<void *>(location));
}

//
// Directory and file name
//

void M_SetSettingsDir(const char *directory)
{
    // Null and the empty string both select the current directory: no folder is made and
    // config_dir becomes "".
    settings_dir = directory ? DirectoryPath(directory) : std::string();
    // The pointer is fetched again after each assignment, because the string may have moved its
    // characters.
    config_dir = settings_dir.c_str();
    // The loop makes the path one level at a time: "c:/vorndata/" tries "c:" and then
    // "c:/vorndata". It starts at 1 to skip a leading '/', and the look at the character before
    // skips doubled separators, so no empty folder name is tried.
    if (!settings_dir.empty()) {
        printf("Using %s for configuration and saves\n", config_dir);
        // Each folder of the path, as a relative one ("c:/vorndata/") needs.
        for (size_t i = 1; i < settings_dir.size(); i++)
            if (settings_dir[i] == '/' && settings_dir[i - 1] != '/')
                M_MakeDirectoryUtf8(settings_dir.substr(0, i).c_str());
        // The results of the single steps are ignored, because many of the folders exist already
        // or cannot be made, as a drive cannot. Only the presence of the whole path counts, and
        // its absence gives a warning without ending the program.
        if (!M_PathExistsUtf8(config_dir))
            fprintf(stderr, "M_SetSettingsDir: could not make the folder %s; settings and saves cannot be "
                    "written\n", config_dir);
    }
}

// Has an effect only before M_LoadDefaults, which joins the name with config_dir once and keeps
// the result. The name must not be null.
void M_SetSettingsFileName(const char *name)
{
    settings_file_name = name;
}

//
// Reading
//

// A number as the file writes it: "0x" and hexadecimal digits, else what the
// C library's %i takes (decimal, 0x hexadecimal, leading 0 octal). Out-of-range
// values wrap to 32 bits. False when the text holds no number.
static bool ReadNumber(const char *text, int32_t *value)
{
    // Both conversions accept leading digits and ignore what follows, so "12abc" gives 12. The
    // result is stored only on success, which lets the caller keep the old value otherwise.
    char *end;
    // This branch reads back what SettingLine writes for CONFIG_TYPE_INT_HEX. An int of -1 is
    // written as 0xffffffff, and the step through uint32_t turns it into -1 again.
    if (text[0] == '0' && text[1] == 'x') {
        unsigned long long n = strtoull(text + 2, &end, 16);
        // A bare "0x" has no digits after the prefix and counts as no number.
        if (end == text + 2)
            return false;
        *value = static_cast<int32_t>(static_cast<uint32_t>(n));
        return true;
    }
    // Base 0 picks the base from the text: "10" is ten and "010" is eight, so a decimal number
    // must not be padded with zeros.
    long long n = strtoll(text, &end, 0);
    if (end == text)
        return false;
    *value = static_cast<int32_t>(n);
    return true;
}

// The decimal mark that strtof accepts depends on the current locale, while the file may have been
// written under another one. The mark is therefore replaced in a copy before the conversion.
static void ReadFloat(ConfigVariable *v, const char *text)
{
    // Accept the file whatever decimal mark it was written with.
    std::string copy = text;
    // Steps over one sign, so that the digits of "-0.5" are found as well. For an empty text,
    // index 0 gives the string's closing NUL, and the scan ends at once.
    size_t i = (copy[0] == '+' || copy[0] == '-') ? 1 : 0;
    while (i < copy.size() && isdigit(static_cast<unsigned char>(copy[i])))
        ++i;
    // The first character after the whole digits is taken as the mark: with a locale that uses
    // '.', "1,5" becomes "1.5". A number such as "3" has no such character and stays as it is.
    if (i < copy.size())
        copy[i] = localeconv()->decimal_point[0];

    char *end;
    float f = strtof(copy.c_str(), &end);
    // When no number was found the variable keeps the value it had.
    if (end != copy.c_str())
        *static_cast<float *>(v->location) = f;
}

// The one place where text becomes a value, shared by the file reader and M_SetSettingText. Text
// that holds no number leaves a numeric variable untouched, so a damaged line costs only that one
// setting.
void M_ParseSettingValue(ConfigVariable *v, const char *text)
{
    // An unbound entry has no memory to write to.
    if (!v->location)
        return;
    int32_t n;
    switch (v->type) {
    case CONFIG_TYPE_INT:
    case CONFIG_TYPE_INT_HEX:
        if (ReadNumber(text, &n))
            *static_cast<int *>(v->location) = n;
        break;

    case CONFIG_TYPE_KEY:
        // The file holds a scan code and the variable a key: "34" stores 103, the value of 'g',
        // since that is entry 34 of SettingsScanCodes.
        if (ReadNumber(text, &n)) {
            // The code from the file is kept beside the key, because several codes can give the
            // same key and KeyScanCode should write back the one that was read.
            v->untranslated = n;
            // The range check guards the table access; a code outside 0 to 127 gives key 0. A file
            // value of 200 thus stores 0, yet is written back as 200 as long as the variable still
            // holds 0.
            v->translated = (n >= 0 && n < 128) ? SettingsScanCodes[n] : 0;
            *static_cast<KeyCode *>(v->location) = v->translated;
        }
        break;

    case CONFIG_TYPE_STRING: {
        // Reading a text twice gives two copies, and the first stays allocated through KeepText.
        // Code that kept the earlier pointer can still use it, but does not see the new text.
        const char **location = static_cast<const char **>(v->location);
        // An empty value is how a variable without text is written: it stays without.
        if (text[0] == '\0' && *location == nullptr)
            break;
        *location = KeepText(M_DuplicateString(text));
        break;
    }

    // Its own routine, because a float depends on the locale and an integer does not.
    case CONFIG_TYPE_FLOAT:
        ReadFloat(v, text);
        break;
    }
}

// Used to trim the end of a value, which removes a carriage return left by a file with CR LF line
// ends. A space counts as printable, so spaces at the end of a line remain part of the value.
static bool IsPrintable(unsigned char c)
{
    // Bytes of 128 and above are parts of UTF-8 text.
    return c >= 0x20 && c != 0x7f;
}

static bool IsBlank(unsigned char c)
{
    // The line feed is left out on purpose to be known: M_ReadSettingsFile has already removed it
    // from its lines, while LineName may meet it and then returns it as part of the word.
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// One line of the file: a name, blanks and a value reaching to the end of the
// line. Lines without both, unknown names and unbound variables are passed over.
static void ParseSettingLine(const std::string &line)
{
    // Blanks before the name are allowed, so an indented line works like any other.
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    size_t name_start = i;
    while (i < line.size() && !IsBlank(line[i]) && line[i] != '\0')
        ++i;
    std::string name = line.substr(name_start, i - name_start);
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    // Everything after the gap belongs to the value, blanks included, so a text may hold several
    // words even without quotes.
    std::string value = line.substr(i);
    // A NUL byte ends the text, as it would for any C string.
    value.resize(strlen(value.c_str()));

    while (!value.empty() && !IsPrintable(static_cast<unsigned char>(value.back())))
        value.pop_back();
    // An empty value at this point means that the line had a name only. A quoted empty text still
    // has its two quotes here, so it passes and can clear a text setting.
    if (name.empty() || name.size() > MAX_NAME_LENGTH || value.empty())
        return;
    // Removes just the outer pair: "say "hi"" becomes say "hi", which is why SettingLine needs no
    // escapes for quotes inside a text. The size check stops a single quote from being taken as
    // both ends.
    if (value.size() > 1 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);

    ConfigVariable *v = M_LookupSetting(name.c_str());
    // Both programs share one table, but each binds only what it uses. A known name without a
    // binding is skipped here; M_WriteSettingsFileKeeping can carry such a line over into a new
    // file.
    if (!v || !v->bound)
        return;
    M_ParseSettingValue(v, value.c_str());
}

// False means only that the file could not be opened; bad lines are skipped in silence. When a
// name occurs twice, both lines are applied in order, so the later number or text wins.
bool M_ReadSettingsFile(const char *path)
{
    FILE *f = M_OpenFileUtf8(path, "r");
    if (!f)
        return false;

    std::string line;
    for (;;) {
        int c = getc(f);
        // The end of the file closes a line too, so a last line without a line feed still counts.
        // If the file does end with one, an empty line is parsed last, and ParseSettingLine drops
        // it.
        if (c == EOF || c == '\n') {
            ParseSettingLine(line);
            line.clear();
            if (c == EOF)
                break;
        } else {
            line += static_cast<char>(c);
        }
    }
    fclose(f);
    return true;
}

// Expects the command line to be prepared, the directory and file name to be set and the game's
// variables to be bound. It chooses the file once, remembers it for M_WriteSettingsFile and then
// reads it.
void M_LoadDefaults()
{
    // Bound here and not in the program's own binding routines, since the variable lives in this
    // module.
    M_BindStringSetting("autoload_path", &autoload_path);

    // A hit guarantees that i + 1 is still inside the argument list. Zero means absent, as index 0
    // is the program path and never matches.
    int32_t i = M_FindArgWithValues("-config", 1);
    if (i > 0) {
        // The path is taken as given, without config_dir in front, so a relative one counts from
        // the current directory.
        settings_path = command_line.arguments[i + 1];
        printf("\tdefault file: %s\n", settings_path.c_str());
    } else {
        // No separator is needed, because config_dir is either empty or ends with '/':
        // "c:/vorndata/" and "default.cfg" give "c:/vorndata/default.cfg".
        settings_path = std::string(config_dir) + settings_file_name;
    }
    config_collection.filename = settings_path.c_str();
    printf("  saving config in %s\n", config_collection.filename);

    // The result is ignored on purpose of the defaults: without a file the variables keep the
    // values they have, and a later M_WriteSettingsFile can create it.
    M_ReadSettingsFile(config_collection.filename);
}

//
// Writing
//

// The scan code a key variable is written as: the one it was read from while
// it still holds that key, else the first that gives the key, else the key itself.
static int32_t KeyScanCode(const ConfigVariable *v)
{
    KeyCode key = *static_cast<const KeyCode *>(v->location);
    // Comes before the check of the remembered code, so a shift key read as 42 is still written as
    // 54.
    if (key == KEY_SHIFT)
        return SCAN_RIGHT_SHIFT;
    // Keeps the choice between codes that give one key. Entries 6 and 76 both hold 53: a key read
    // from 76 is written as 76, where the search below would give 6. Once the player picks another
    // key, the remembered code no longer fits and is not used.
    if (v->untranslated != 0 && key == v->translated)
        return v->untranslated;
    // Key 0 is found at entry 0, so a variable without a key is written as 0 and reads back as 0.
    for (int32_t sc = 0; sc < 128; ++sc)
        if (SettingsScanCodes[sc] == key)
            return sc;
    return key;
}

// Makes the text that ParseSettingLine can read again. The variable must be bound, as its address
// is used without a check; the writers test this before they call.
static std::string SettingLine(const ConfigVariable *v)
{
    std::string line = std::string(v->name) + " ";
    // The name and its space are filled up to 30 characters, so "key_up" is followed by 24 blanks.
    // The space added beforehand still parts name and value if a name is too long for the column.
    while (line.size() < NAME_COLUMN)
        line += ' ';

    // Holds numbers only. The longest is a float near its limit: a sign, 39 digits, the mark and
    // six decimals make 47 characters.
    char value[64];
    switch (v->type) {
    case CONFIG_TYPE_INT:
        M_FormatBounded(value, sizeof(value), "%i", *static_cast<const int *>(v->location));
        break;
    case CONFIG_TYPE_INT_HEX:
        // The cast gives %x the unsigned type it expects; a negative value comes out as eight
        // hexadecimal digits, which ReadNumber wraps back.
        M_FormatBounded(value, sizeof(value), "0x%x", static_cast<unsigned>(*static_cast<const int *>(v->location)));
        break;
    case CONFIG_TYPE_STRING: {
        // A variable without text is written empty and reads back without text.
        const char *text = *static_cast<const char *const *>(v->location);
        // Returned directly and not through the buffer, because a text may be longer than 64
        // bytes.
        return line + "\"" + (text ? text : "") + "\"\n";
    }
    case CONFIG_TYPE_FLOAT:
        // Written with the decimal mark of the current locale, which ReadFloat allows for. Six
        // decimals are kept, so finer digits of the value are lost between runs.
        M_FormatBounded(value, sizeof(value), "%f", static_cast<double>(*static_cast<const float *>(v->location)));
        break;
    // Only CONFIG_TYPE_KEY remains for this case. A new type added to the table would land here
    // too and be read as a KeyCode.
    default:
        M_FormatBounded(value, sizeof(value), "%i", KeyScanCode(v));
        break;
    }
    return line + value + "\n";
}

// The first word of a line of the file: the variable it sets.
static std::string LineName(const std::string &line)
{
    // A word that reaches the end of the line keeps the line feed, as that is no blank. A line
    // with a name but no value therefore matches no setting and is copied unchanged, just as the
    // parser ignores it.
    size_t i = 0;
    while (i < line.size() && IsBlank(static_cast<unsigned char>(line[i])))
        ++i;
    size_t start = i;
    while (i < line.size() && !IsBlank(static_cast<unsigned char>(line[i])))
        ++i;
    return line.substr(start, i - start);
}

// A settings file is replaced whole or not at all: a full disk must not cut
// it short, which would put every later setting back to its default.
static bool WriteWhole(const char *path, const std::string &text)
{
    // The callers build the complete text in memory first, so the file is replaced in a single
    // step.
    if (M_ReplaceFile(path, nullptr, text.data(), text.size()) == M_REPLACE_DONE)
        return true;
    fprintf(stderr, "M_WriteSettingsFile: could not write %s (%s); the file is left as it was\n", path,
            strerror(errno));
    return false;
}

// Updates the bound settings inside the lines of an existing file and leaves the rest in place, so
// one program does not erase what another one stored. With a null keep_from, or one that cannot be
// opened, the result is the same as from M_WriteSettingsFileTo.
bool M_WriteSettingsFileKeeping(const char *path, const char *keep_from)
{
    std::vector<std::string> old_lines;
    if (keep_from) {
        // The old file is read completely and closed before anything is written, so keep_from and
        // path may name the same file.
        if (FILE *f = M_OpenFileUtf8(keep_from, "r")) {
            std::string line;
            int c;
            while ((c = getc(f)) != EOF) {
                line += static_cast<char>(c);
                if (c == '\n') {
                    old_lines.push_back(line);
                    line.clear();
                }
            }
            // A last line without a line feed gets one, or the next setting would be joined to it.
            if (!line.empty())
                old_lines.push_back(line + "\n");
            fclose(f);
        }
    }

    std::string text;
    // One flag for each table entry, telling which settings already have their line in the new
    // text.
    std::vector<bool> written(NUM_CONFIG_VARIABLES, false);
    for (const std::string &line : old_lines) {
        ConfigVariable *v = M_LookupSetting(LineName(line).c_str());
        // Unknown names, blank lines and settings bound only by another program all end up here.
        if (!v || !v->bound) {
            text += line;   // not ours to edit
            continue;
        }
        // The lookup returns a pointer into config_variables, so its distance from the start is
        // the index.
        size_t index = size_t(v - config_variables);
        // A setting listed twice keeps its first place with the current value, and the later lines
        // are dropped. Otherwise an old duplicate further down would win at the next reading.
        if (!written[index])
            text += SettingLine(v);
        written[index] = true;
    }
    // Settings that the old file did not mention follow at the end, in table order.
    for (int32_t i = 0; i < NUM_CONFIG_VARIABLES; ++i)
        if (config_variables[i].bound && !written[size_t(i)])
            text += SettingLine(&config_variables[i]);
    return WriteWhole(path, text);
}

// Writes only the bound variables, in table order. Lines of the existing file that belong to other
// names are lost; where they matter, M_WriteSettingsFileKeeping is the one to call.
bool M_WriteSettingsFileTo(const char *path)
{
    std::string text;
    for (const ConfigVariable &v : config_variables)
        if (v.bound)
            text += SettingLine(&v);
    return WriteWhole(path, text);
}

// Before M_LoadDefaults has run there is no file name and nothing is written. A failed write has
// already been reported by WriteWhole, so the result is not passed on.
void M_WriteSettingsFile()
{
    if (config_collection.filename)
        M_WriteSettingsFileTo(config_collection.filename);
}

//
// Access by name
//

const char *M_GetSettingText(const char *name)
{
    // An unknown name stops the program, while null covers three cases: not bound, not a text, or
    // a text variable that has no text. The pointer returned is the variable's own value and is
    // not for the caller to free.
    ConfigVariable *v = RequireSetting(name);
    if (!v->bound || v->type != CONFIG_TYPE_STRING)
        return nullptr;
    return *static_cast<const char **>(v->location);
}

void M_SetSettingText(const char *name, const char *text)
{
    // The text is converted as it would be from the file, so a key setting expects a scan code:
    // "34" selects 'g'. Quotes are not removed here, since ParseSettingLine does that before the
    // conversion. An unbound setting is left alone without a message.
    ConfigVariable *v = RequireSetting(name);
    if (v->bound)
        M_ParseSettingValue(v, text);
}

//
// Autoload and savegame directories
//

char *M_GetAutoloadDir(const char *subdirectory)
{
    // A folder named in the settings is used as it stands; only a null or empty one leads to the
    // default next to the program.
    if (!autoload_path || autoload_path[0] == '\0') {
        char *base = SDL_GetBasePath();
        if (!base) {
            printf("M_GetAutoloadDir: failed to find the program's base directory\n");
            return nullptr;
        }
        // SDL ends the base path with a separator, so the folder name can follow directly. The
        // result is stored in the bound variable: later calls skip this step, and the next write
        // of the settings saves the path.
        autoload_path = KeepText(M_StringJoin(base, "autoload", nullptr));
        // The base path is SDL's allocation and goes back through SDL_free, once the joined copy
        // no longer needs it.
        SDL_free(base);
    }

    // The outer folder is made first so that the inner one has a place to be in.
    M_MakeDirectoryUtf8(autoload_path);
    // The path cannot be empty here, so the index of its last character is valid. "c:/data" gets a
    // '/', while a path ending with either separator gets none.
    const char *separator = IsSeparator(autoload_path[strlen(autoload_path) - 1]) ? "" : "/";
    // Not listed through KeepText, unlike the base path, so this text is left to the caller.
    char *dir = M_StringJoin(autoload_path, separator, subdirectory, nullptr);
    M_MakeDirectoryUtf8(dir);
    // Returned even if the folder could not be made, so the caller has to cope with a folder that
    // is not there; null comes only from a missing base path.
    return dir;
}

// Tries three places in turn: the folder given with -savedir, then config_dir itself, then a
// folder for this name below "savegames". Each branch returns a fresh copy that ends with '/' or
// is empty, so callers can append a file name and treat the results alike.
char *M_ResolveSaveDir(const char *name)
{
    int32_t i = M_FindArgWithValues("-savedir", 1);
    if (i > 0) {
        // An explicit folder is used directly, without name added, so different names share it
        // when they are run with the same option.
        const char *value = command_line.arguments[i + 1];
        if (!M_PathExistsUtf8(value))
            M_MakeDirectoryUtf8(value);
        // DirectoryPath returns a temporary string, which is gone after this statement; the copy
        // is what survives.
        char *dir = M_DuplicateString(DirectoryPath(value).c_str());
        printf("Save directory changed to %s.\n", dir);
        return dir;
    }
    // In these cases no subfolders are made, and saves lie beside the settings file's default
    // place.
    if (M_HasArg("-cdrom") || config_dir[0] == '\0')
        return M_DuplicateString(config_dir);

    // For config_dir "c:/vorndata/" and the name "doom" the steps make "c:/vorndata/savegames" and
    // then "c:/vorndata/savegames/doom/". The outer folder has to exist before the inner one can
    // be made.
    std::string saves = std::string(config_dir) + "savegames";
    M_MakeDirectoryUtf8(saves.c_str());
    std::string dir = saves + "/" + name + "/";
    M_MakeDirectoryUtf8(dir.c_str());
    return M_DuplicateString(dir.c_str());
}
