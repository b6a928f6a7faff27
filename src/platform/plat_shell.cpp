// Opening web addresses through xdg-open, started without a shell.
#include "plat_shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

extern char **environ;

static void (*open_hook)(const char *);

void PLAT_SetShellOpenHook(void (*hook)(const char *target))
{
    open_hook = hook;
}

static bool IsWebAddress(const char *target)
{
    if (strncmp(target, "http://", 7) != 0 && strncmp(target, "https://", 8) != 0)
        return false;
    // Control characters are refused anywhere in the address; bytes from 128 up pass, as the cast
    // keeps them from counting as negative.
    for (const char *p = target; *p != '\0'; p++)
        if (static_cast<unsigned char>(*p) < 32 || *p == 127)
            return false;
    return true;
}

bool PLAT_ShellOpen(const char *target)
{
    if (target == nullptr || !IsWebAddress(target))
        return false;
    // Tested after the address check, so a hook sees only addresses that would be opened.
    if (open_hook != nullptr) {
        open_hook(target);
        return true;
    }
    char program[] = "xdg-open";
    char *argv[] = {program, const_cast<char *>(target), nullptr};
    pid_t pid;
    // Looks the program up in PATH and passes the address as one argument, whatever it contains.
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return false;
    int status;
    waitpid(pid, &status, 0);   // xdg-open hands the address on and returns
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
