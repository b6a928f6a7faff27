// Stand-in for Windows process creation and waiting: a program started with
// an argument list through posix_spawn (no shell), and waited for.
#pragma once

// Starts path with argv (nullptr-terminated, argv[0] included) in the
// current environment and directory; the process id, or -1 when it could not start.
int PLAT_SpawnProcess(const char *path, const char *const *argv);

// Waits without limit for a process started above; its exit code, or -1
// when it cannot be read (killed by a signal, not a child).
int PLAT_WaitProcess(int pid);

// The directory of the running program, ending with '/'; "" when unknown.
const char *PLAT_ProgramDirectory();
