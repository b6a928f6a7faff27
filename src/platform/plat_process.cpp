// Processes through posix_spawn: no shell ever sees the arguments.
#include "plat_process.h"

#include <cerrno>
#include <climits>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

int PLAT_SpawnProcess(const char *path, const char *const *argv)
{
    pid_t pid;
    // posix_spawn returns an error number, not -1 with errno. It takes non-const pointers but
    // leaves the strings alone, hence the cast.
    if (posix_spawn(&pid, path, nullptr, nullptr, const_cast<char *const *>(argv), environ) != 0)
        return -1;
    return (int)pid;
}

int PLAT_WaitProcess(int pid)
{
    int status;
    for (;;) {
        pid_t got = waitpid((pid_t)pid, &status, 0);
        if (got == (pid_t)pid)
            break;
        // A signal handler may interrupt the wait, which is then started again.
        if (got < 0 && errno == EINTR)
            continue;
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char *PLAT_ProgramDirectory()
{
    static std::string dir;
    static bool known;
    // Looked up once; the static string keeps the returned pointer valid.
    if (!known) {
        char buffer[PATH_MAX];
        // readlink adds no terminating zero, so the string is built from n.
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        if (n > 0) {
            std::string exe(buffer, (size_t)n);
            size_t slash = exe.rfind('/');
            if (slash != std::string::npos)
                dir = exe.substr(0, slash + 1);
        }
        known = true;
    }
    return dir.c_str();
}
