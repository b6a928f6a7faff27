// Stand-in for the Windows shell's "open" verb: web addresses go to the
// desktop's opener as a spawned process with an argument list, no shell.
#pragma once

// Opens an http:// or https:// address; anything else is refused. False
// when refused or the opener could not be started.
bool PLAT_ShellOpen(const char *target);

// For tests: receive the addresses instead of starting a process (nullptr restores).
void PLAT_SetShellOpenHook(void (*hook)(const char *target));
