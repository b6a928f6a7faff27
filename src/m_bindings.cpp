// The binding routines of the game program, in the order the file's groups
// are bound.
#include "m_bindings.h"

#include "am_map.h"
#include "ct_chat.h"
#include "d_main.h"
#include "d_title.h"
#include "g_demo.h"
#include "g_game.h"
#include "g_input.h"
#include "g_saveg.h"
#include "gusconf.h"
#include "hu_widgets.h"
#include "i_input.h"
#include "i_joystick.h"
#include "i_oplmusic.h"
#include "i_palette.h"
#include "i_sdlmusic.h"
#include "i_sdlsound.h"
#include "i_sound.h"
#include "i_video.h"
#include "i_winmusic.h"
#include "m_config.h"
#include "m_menu.h"
#include "m_misc.h"
#include "net_start.h"
#include "p_inter.h"
#include "p_saveg.h"
#include "p_spec.h"
#include "qel_diagnostics.h"
#include "qel_limits.h"
#include "r_main.h"
#include "s_sound.h"
#include "st_bar.h"
#include "st_cheat.h"
#include "v_screenshot.h"
#include "v_video.h"
#include "v_wipe.h"
#include "z_zone.h"

// Binds nothing, so its call in D_BindGameVariables has no effect. A setting added here also needs
// an entry in config_variables, because M_BindSetting stops with I_Error on a name that the table
// lacks.
void I_BindPlatformSettings()
{
}

// Each call looks the name up in config_variables and stores the variable's address there untyped.
// The type in the table then decides how the memory is read and written, so the variable's C++
// type must agree with it.
void I_BindInputSettings()
{
    // The table lists this one as CONFIG_TYPE_FLOAT, so the variable must be a float. The other
    // three in this group are CONFIG_TYPE_INT.
    M_BindSetting("mouse_acceleration", &mouse_acceleration);
    M_BindSetting("mouse_threshold", &mouse_threshold);
    M_BindSetting("vanilla_keyboard_mapping", &vanilla_keyboard_mapping);
    M_BindSetting("novert", &novert);
}

// Everything here is an integer in the table except video_driver. The order of the calls does not
// show in the written file, since M_WriteSettingsFileTo walks the table and not the bindings.
void I_BindVideoSettings()
{
    M_BindSetting("use_mouse", &use_mouse);
    M_BindSetting("fullscreen", &fullscreen);
    M_BindSetting("video_display", &video_display);
    M_BindSetting("aspect_ratio_correct", &aspect_ratio_correct);
    M_BindSetting("smooth_scaling", &smooth_scaling);
    M_BindSetting("integer_scaling", &integer_scaling);
    M_BindSetting("vga_porch_flash", &vga_porch_flash);
    M_BindSetting("fullscreen_width", &fullscreen_width);
    M_BindSetting("fullscreen_height", &fullscreen_height);
    M_BindSetting("force_software_renderer", &force_software_renderer);
    M_BindSetting("max_scaling_buffer_pixels", &max_scaling_buffer_pixels);
    M_BindSetting("window_width", &window_width);
    M_BindSetting("window_height", &window_height);
    M_BindSetting("grabmouse", &grabmouse);
    // A text setting: reading the file makes the pointer itself point to a new copy, so the
    // variable must not be the only record of memory that somebody has to free.
    M_BindStringSetting("video_driver", &video_driver);
    // The table also has a text variable named window_position. It is not bound in this group, so
    // a line with that name is passed over when the file is read; only the two integer coordinates
    // take effect.
    M_BindSetting("window_position_x", &window_position_x);
    M_BindSetting("window_position_y", &window_position_y);
    M_BindSetting("usegamma", &usegamma);
    M_BindSetting("png_screenshots", &png_screenshots);
}

// The axis and invert settings are plain integers, while joystick_guid is text and needs the
// string binding.
void I_BindJoystickSettings()
{
    M_BindSetting("use_joystick", &use_joystick);
    M_BindStringSetting("joystick_guid", &joystick_guid);
    M_BindSetting("joystick_index", &joystick_index);
    M_BindSetting("joystick_x_axis", &joystick_x_axis);
    M_BindSetting("joystick_y_axis", &joystick_y_axis);
    M_BindSetting("joystick_strafe_axis", &joystick_strafe_axis);
    M_BindSetting("joystick_x_invert", &joystick_x_invert);
    M_BindSetting("joystick_y_invert", &joystick_y_invert);
    M_BindSetting("joystick_strafe_invert", &joystick_strafe_invert);

    // The table holds joystick_physical_button0 to joystick_physical_button10, eleven names
    // counted from zero. If NUM_VIRTUAL_BUTTONS grows past 11, the table must grow with it, or the
    // lookup ends in I_Error.
    for (int i = 0; i < NUM_VIRTUAL_BUTTONS; ++i) {
        // A local buffer is enough because M_BindSetting uses the name only for the lookup and
        // keeps the table's own entry. The longest name, joystick_physical_button10, takes 26
        // characters and the closing NUL, 27 of the 32 bytes.
        char name[32];
        M_FormatBounded(name, sizeof(name), "joystick_physical_button%i", i);
        M_BindSetting(name, &joystick_physical_buttons[i]);
    }
}

// Mixes four table types: integers, one hexadecimal integer, texts and one float. Moving a name to
// another type in config_variables means changing the variable and the binding call here as well.
void I_BindSoundSettings()
{
    M_BindSetting("snd_musicdevice", &snd_musicdevice);
    M_BindSetting("snd_sfxdevice", &snd_sfxdevice);
    M_BindSetting("snd_sbport", &snd_sbport);
    M_BindSetting("snd_sbirq", &snd_sbirq);
    M_BindSetting("snd_sbdma", &snd_sbdma);
    M_BindSetting("snd_mport", &snd_mport);
    M_BindSetting("snd_maxslicetime_ms", &snd_maxslicetime_ms);
    M_BindStringSetting("snd_musiccmd", &snd_musiccmd);
    M_BindStringSetting("snd_dmxoption", &snd_dmxoption);
    M_BindSetting("snd_samplerate", &snd_samplerate);
    M_BindSetting("snd_cachesize", &snd_cachesize);
    // CONFIG_TYPE_INT_HEX in the table: the variable is an ordinary int, but it is written in
    // hexadecimal, so a value of 255 appears in the file as 0xff.
    M_BindSetting("opl_io_port", &opl_io_port);
    M_BindSetting("snd_pitchshift", &snd_pitchshift);
    M_BindStringSetting("timidity_cfg_path", &timidity_cfg_path);
    M_BindStringSetting("gus_patch_path", &gus_patch_path);
    M_BindSetting("gus_ram_kb", &gus_ram_kb);
    M_BindStringSetting("winmm_midi_device", &winmm_midi_device);
    M_BindSetting("winmm_complevel", &winmm_complevel);
    M_BindSetting("winmm_reset_type", &winmm_reset_type);
    M_BindSetting("winmm_reset_delay", &winmm_reset_delay);
    M_BindSetting("use_libsamplerate", &use_libsamplerate);
    // The float of this group. Bound to an int, it would receive the bit pattern of a float when
    // the file is read.
    M_BindSetting("libsamplerate_scale", &libsamplerate_scale);
}

// Two kinds of numbers meet here. The key_ names are CONFIG_TYPE_KEY, so their file values are
// scan codes that pass through SettingsScanCodes; the mouseb_, joyb_ and dclick_use values are
// CONFIG_TYPE_INT and are stored unchanged.
void M_RegisterControlKeys()
{
    M_BindSetting("key_right", &key_right);
    M_BindSetting("key_left", &key_left);
    M_BindSetting("key_up", &key_up);
    M_BindSetting("key_down", &key_down);
    M_BindSetting("key_strafeleft", &key_strafeleft);
    M_BindSetting("key_straferight", &key_straferight);
    M_BindSetting("key_fire", &key_fire);
    M_BindSetting("key_use", &key_use);
    M_BindSetting("key_strafe", &key_strafe);
    M_BindSetting("key_speed", &key_speed);
    M_BindSetting("mouseb_fire", &mouseb_fire);
    M_BindSetting("mouseb_strafe", &mouseb_strafe);
    M_BindSetting("mouseb_forward", &mouseb_forward);
    M_BindSetting("joyb_fire", &joyb_fire);
    M_BindSetting("joyb_strafe", &joyb_strafe);
    M_BindSetting("joyb_use", &joyb_use);
    M_BindSetting("joyb_speed", &joyb_speed);
    M_BindSetting("joyb_menu_activate", &joyb_menu_activate);
    M_BindSetting("joyb_toggle_automap", &joyb_toggle_automap);
    M_BindSetting("joyb_strafeleft", &joyb_strafeleft);
    M_BindSetting("joyb_straferight", &joyb_straferight);
    M_BindSetting("mouseb_strafeleft", &mouseb_strafeleft);
    M_BindSetting("mouseb_straferight", &mouseb_straferight);
    M_BindSetting("mouseb_use", &mouseb_use);
    M_BindSetting("mouseb_backward", &mouseb_backward);
    M_BindSetting("dclick_use", &dclick_use);
    M_BindSetting("key_pause", &key_pause);
    M_BindSetting("key_message_refresh", &key_message_refresh);
}

// The same mix as in M_RegisterControlKeys: translated scan codes for the key_ names, plain
// numbers for the joyb_ and mouseb_ names.
void M_RegisterWeaponKeys()
{
    M_BindSetting("key_weapon1", &key_weapon1);
    M_BindSetting("key_weapon2", &key_weapon2);
    M_BindSetting("key_weapon3", &key_weapon3);
    M_BindSetting("key_weapon4", &key_weapon4);
    M_BindSetting("key_weapon5", &key_weapon5);
    M_BindSetting("key_weapon6", &key_weapon6);
    M_BindSetting("key_weapon7", &key_weapon7);
    M_BindSetting("key_weapon8", &key_weapon8);
    M_BindSetting("key_prevweapon", &key_prevweapon);
    M_BindSetting("key_nextweapon", &key_nextweapon);
    M_BindSetting("joyb_prevweapon", &joyb_prevweapon);
    M_BindSetting("joyb_nextweapon", &joyb_nextweapon);
    M_BindSetting("mouseb_prevweapon", &mouseb_prevweapon);
    M_BindSetting("mouseb_nextweapon", &mouseb_nextweapon);
}

// All of these are CONFIG_TYPE_KEY, so each variable must be a KeyCode holding a translated key
// and not a scan code.
void M_RegisterMapKeys()
{
    M_BindSetting("key_map_north", &key_map_north);
    M_BindSetting("key_map_south", &key_map_south);
    M_BindSetting("key_map_east", &key_map_east);
    M_BindSetting("key_map_west", &key_map_west);
    M_BindSetting("key_map_zoomin", &key_map_zoomin);
    M_BindSetting("key_map_zoomout", &key_map_zoomout);
    M_BindSetting("key_map_toggle", &key_map_toggle);
    M_BindSetting("key_map_maxzoom", &key_map_maxzoom);
    M_BindSetting("key_map_follow", &key_map_follow);
    M_BindSetting("key_map_grid", &key_map_grid);
    M_BindSetting("key_map_mark", &key_map_mark);
    M_BindSetting("key_map_clearmark", &key_map_clearmark);
}

// Besides the menu keys this group takes key_demo_quit, key_spy and the key_qel_ names, all of
// type CONFIG_TYPE_KEY. The table's key_menu_del is not bound here, so a line for it has no effect
// on these variables.
void M_RegisterMenuKeys()
{
    M_BindSetting("key_menu_activate", &key_menu_activate);
    M_BindSetting("key_menu_up", &key_menu_up);
    M_BindSetting("key_menu_down", &key_menu_down);
    M_BindSetting("key_menu_left", &key_menu_left);
    M_BindSetting("key_menu_right", &key_menu_right);
    M_BindSetting("key_menu_back", &key_menu_back);
    M_BindSetting("key_menu_forward", &key_menu_forward);
    M_BindSetting("key_menu_confirm", &key_menu_confirm);
    M_BindSetting("key_menu_abort", &key_menu_abort);
    M_BindSetting("key_menu_help", &key_menu_help);
    M_BindSetting("key_menu_save", &key_menu_save);
    M_BindSetting("key_menu_load", &key_menu_load);
    M_BindSetting("key_menu_volume", &key_menu_volume);
    M_BindSetting("key_menu_detail", &key_menu_detail);
    M_BindSetting("key_menu_qsave", &key_menu_qsave);
    M_BindSetting("key_menu_endgame", &key_menu_endgame);
    M_BindSetting("key_menu_messages", &key_menu_messages);
    M_BindSetting("key_menu_qload", &key_menu_qload);
    M_BindSetting("key_menu_quit", &key_menu_quit);
    M_BindSetting("key_menu_gamma", &key_menu_gamma);
    M_BindSetting("key_menu_incscreen", &key_menu_incscreen);
    M_BindSetting("key_menu_decscreen", &key_menu_decscreen);
    M_BindSetting("key_menu_screenshot", &key_menu_screenshot);
    M_BindSetting("key_demo_quit", &key_demo_quit);
    M_BindSetting("key_spy", &key_spy);
    M_BindSetting("key_qel_menu", &key_qel_menu);
    M_BindSetting("key_qel_spectator", &key_qel_spectator);
    M_BindSetting("key_qel_cameraup", &key_qel_cameraup);
    M_BindSetting("key_qel_cameradown", &key_qel_cameradown);
    M_BindSetting("key_qel_freeze", &key_qel_freeze);
    M_BindSetting("key_qel_buddha", &key_qel_buddha);
    M_BindSetting("key_qel_notarget", &key_qel_notarget);
    M_BindSetting("key_qel_map_rotate", &key_qel_map_rotate);
    M_BindSetting("key_qel_map_overlay", &key_qel_map_overlay);
    M_BindSetting("key_qel_autorun", &key_qel_autorun);
    M_BindSetting("key_qel_vilebomb", &key_qel_vilebomb);
    M_BindSetting("key_qel_clearmax", &key_qel_clearmax);
    M_BindSetting("key_qel_movetomax", &key_qel_movetomax);
    M_BindSetting("key_qel_kowun", &key_qel_kowun);
    M_BindSetting("key_qel_kozep", &key_qel_kozep);
    M_BindSetting("key_qel_kotr", &key_qel_kotr);
    M_BindSetting("key_qel_kobemy", &key_qel_kobemy);
    M_BindSetting("key_qel_kopi", &key_qel_kopi);
    M_BindSetting("key_qel_nextlevel", &key_qel_nextlevel);
    M_BindSetting("key_qel_reloadlevel", &key_qel_reloadlevel);
    M_BindSetting("key_qel_demospeed", &key_qel_demospeed);
    M_BindSetting("key_qel_limits", &key_qel_limits);
    M_BindSetting("key_qel_mlook", &key_qel_mlook);
}

// Binds the general message key in any case, then one key per player. A count of zero or less
// leaves just the general key bound.
void M_RegisterChatKeys(int32_t num_players)
{
    M_BindSetting("key_multi_msg", &key_multi_msg);
    // The second bound keeps the index inside key_multi_msgplayer when the caller asks for more
    // players than there are destinations. The table has names for players 1 to 4 only, so a
    // larger NUM_CHAT_DESTINATIONS would need more entries there.
    for (int32_t i = 0; i < num_players && i < NUM_CHAT_DESTINATIONS; ++i) {
        char name[32];
        // Names count from one and the array from zero: i = 0 ties key_multi_msgplayer1 to element
        // 0, and i = 3 ties key_multi_msgplayer4 to element 3.
        M_FormatBounded(name, sizeof(name), "key_multi_msgplayer%i", i + 1);
        M_BindSetting(name, &key_multi_msgplayer[i]);
    }
}

void NET_BindPlayerName()
{
    M_BindStringSetting("player_name", &player_name);
}

// Every name in this group is CONFIG_TYPE_INT in the table, switches included, so each variable
// must be an int; a bool would be overrun by the store in M_ParseSettingValue.
void QEL_RegisterSettings()
{
    // D_BindGameVariables has bound this name and the next one already. Binding again only stores
    // the same address in the same table entry, so the file still gets one line for each.
    M_BindSetting("vanilla_savegame_limit", &vanilla_savegame_limit);
    M_BindSetting("vanilla_demo_limit", &vanilla_demo_limit);
    M_BindSetting("qel_startup_delay", &qel_startup_delay);
    M_BindSetting("qel_resize_delay", &qel_resize_delay);
    M_BindSetting("qel_uncapped_fps", &qel_uncapped_fps);
    M_BindSetting("qel_fpslimit", &qel_fpslimit);
    M_BindSetting("qel_vsync", &qel_vsync);
    M_BindSetting("qel_showfps", &qel_showfps);
    M_BindSetting("qel_visplanes_drawing", &qel_visplanes_drawing);
    M_BindSetting("qel_hom_effect", &qel_hom_effect);
    M_BindSetting("qel_gamma", &qel_gamma);
    M_BindSetting("qel_screen_size", &qel_screen_size);
    M_BindSetting("qel_screenwipe", &qel_screenwipe);
    M_BindSetting("qel_text_shadows", &qel_text_shadows);
    M_BindSetting("qel_colorblind", &qel_colorblind);
    M_BindSetting("qel_widget_coords", &qel_widget_coords);
    M_BindSetting("qel_widget_playstate", &qel_widget_playstate);
    M_BindSetting("qel_widget_render", &qel_widget_render);
    M_BindSetting("qel_widget_kis", &qel_widget_kis);
    M_BindSetting("qel_widget_time", &qel_widget_time);
    M_BindSetting("qel_widget_powerups", &qel_widget_powerups);
    M_BindSetting("qel_widget_health", &qel_widget_health);
    M_BindSetting("qel_monosfx", &qel_monosfx);
    M_BindSetting("qel_automap_mode", &qel_automap_mode);
    M_BindSetting("qel_automap_secrets", &qel_automap_secrets);
    M_BindSetting("qel_automap_rotate", &qel_automap_rotate);
    M_BindSetting("qel_automap_overlay", &qel_automap_overlay);
    M_BindSetting("qel_default_skill", &qel_default_skill);
    M_BindSetting("qel_pistol_start", &qel_pistol_start);
    M_BindSetting("qel_colored_stbar", &qel_colored_stbar);
    M_BindSetting("qel_revealed_secrets", &qel_revealed_secrets);
    M_BindSetting("qel_restore_targets", &qel_restore_targets);
    M_BindSetting("qel_demo_timer", &qel_demo_timer);
    M_BindSetting("qel_demo_timerdir", &qel_demo_timerdir);
    M_BindSetting("qel_demo_bar", &qel_demo_bar);
    M_BindSetting("qel_internal_demos", &qel_internal_demos);
    M_BindSetting("qel_vanilla_limits", &qel_vanilla_limits);
    M_BindSetting("qel_prevent_zmalloc", &qel_prevent_zmalloc);
    M_BindSetting("qel_mouselook", &qel_mouselook);
}

// Has to run before M_LoadDefaults, because lines for unbound variables are dropped while the file
// is read. Binding does not change a variable: whatever it holds now stays as its default when the
// file has no line for it. The autoload_path setting is missing here because M_LoadDefaults binds
// it itself.
void D_BindGameVariables()
{
    I_BindPlatformSettings();

    I_BindInputSettings();
    I_BindVideoSettings();
    I_BindJoystickSettings();
    I_BindSoundSettings();

    M_RegisterControlKeys();
    M_RegisterWeaponKeys();
    M_RegisterMapKeys();
    M_RegisterMenuKeys();
    M_RegisterChatKeys(NUM_CHAT_DESTINATIONS);

    // The defaults are set in code before the file is read, so that a line in the file can replace
    // them; done after M_LoadDefaults, they would undo the player's choice. They are key values
    // and not scan codes: 'g' is 103, which SettingsScanCodes holds at index 34, so an untouched
    // default is written to the file as 34.
    key_multi_msgplayer[0] = 'g';
    key_multi_msgplayer[1] = 'i';
    key_multi_msgplayer[2] = 'b';
    key_multi_msgplayer[3] = 'r';

    NET_BindPlayerName();

    // The settings from here to show_diskicon belong to no group routine and are all plain
    // integers in the table.
    M_BindSetting("mouse_sensitivity", &mouse_sensitivity);
    M_BindSetting("sfx_volume", &sfx_volume);
    M_BindSetting("music_volume", &music_volume);
    M_BindSetting("show_messages", &show_messages);
    M_BindSetting("screenblocks", &screenblocks);
    M_BindSetting("detaillevel", &detaillevel);
    M_BindSetting("snd_channels", &snd_channels);
    M_BindSetting("vanilla_savegame_limit", &vanilla_savegame_limit);
    M_BindSetting("vanilla_demo_limit", &vanilla_demo_limit);
    M_BindSetting("show_envorn", &show_envorn);
    M_BindSetting("show_diskicon", &show_diskicon);

    // The table has chatmacro0 to chatmacro9, so NUM_CHAT_MACROS may be at most 10 before the
    // lookup of the next name fails.
    for (int i = 0; i < NUM_CHAT_MACROS; ++i) {
        // Room for nine letters, up to two digits and the NUL; chatmacro9 uses 11 of the 12 bytes.
        char name[12];
        M_FormatBounded(name, sizeof(name), "chatmacro%i", i);
        // Binds the table's slot and not the text in it, so reading a macro swaps the pointer and
        // leaves the default text itself unchanged.
        M_BindStringSetting(name, &ChatMacroTable[i]);
    }

    QEL_RegisterSettings();
}
