// The binding routines that tie the configuration variables to the game
// program's variables, in the groups of the configuration's vocabulary; each
// variable itself lives in the module that uses it.
#pragma once

#include <cstdint>

// Binds every variable the game program uses, in the file's group order.
void D_BindGameVariables();

void I_BindPlatformSettings();   // nothing on this platform
void I_BindInputSettings();
void I_BindVideoSettings();
void I_BindJoystickSettings();
void I_BindSoundSettings();

void M_RegisterControlKeys();
void M_RegisterWeaponKeys();
void M_RegisterMapKeys();
void M_RegisterMenuKeys();
void M_RegisterChatKeys(int32_t num_players);   // key_multi_msg and key_multi_msgplayer1..n

void NET_BindPlayerName();
void QEL_RegisterSettings();
