// Wide-character file calls become plain POSIX calls on UTF-8 paths.

#include "plat_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A null path becomes an empty string, so callers can pass the result straight to a system call.
std::string PLAT_NativePath(const char *path)
{
    std::string native = path ? path : "";
    for (char &c : native)
        if (c == '\\')
            c = '/';
    return native;
}

FILE *PLAT_OpenFile(const char *path, const char *mode, bool no_follow)
{
    if (!path || !mode || !mode[0]) {
        errno = EINVAL;
        return nullptr;
    }
    // Plain reading goes through fopen and ignores no_follow. Other modes need open(), as standard
    // fopen modes cannot ask for O_NOFOLLOW.
    std::string native = PLAT_NativePath(path);
    if (mode[0] == 'r' && !strchr(mode, '+'))
        return fopen(native.c_str(), mode);

    int flags;
    // "r+" neither creates nor truncates: the file must exist and keeps its contents.
    if (mode[0] == 'r')
        flags = 0;
    else if (mode[0] == 'w')
        flags = O_CREAT | O_TRUNC;
    else if (mode[0] == 'a')
        flags = O_CREAT | O_APPEND;
    else {
        errno = EINVAL;
        return nullptr;
    }
    flags |= strchr(mode, '+') ? O_RDWR : O_WRONLY;
    if (strchr(mode, 'x'))
        flags |= O_EXCL;
    if (no_follow)
        flags |= O_NOFOLLOW;
    // O_CLOEXEC keeps the descriptor from programs started later; the umask reduces the 0666.
    int fd = open(native.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;

    // fdopen knows no 'x'
    char fmode[8];
    size_t n = 0;
    // "wbx" becomes "wb"; the exclusive creation has already been done by open().
    for (const char *m = mode; *m && n + 1 < sizeof(fmode); ++m)
        if (*m != 'x')
            fmode[n++] = *m;
    fmode[n] = '\0';
    FILE *file = fdopen(fd, fmode);
    if (!file) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return file;
}

int PLAT_CreateFile(const char *path, bool no_follow)
{
    std::string native = PLAT_NativePath(path);
    return open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (no_follow ? O_NOFOLLOW : 0), 0666);
}

// remove() also deletes an empty directory.
int PLAT_RemoveFile(const char *path)
{
    return remove(PLAT_NativePath(path).c_str());
}

int PLAT_RenameFile(const char *old_path, const char *new_path)
{
    return rename(PLAT_NativePath(old_path).c_str(), PLAT_NativePath(new_path).c_str());
}

int PLAT_MakeDirectory(const char *path)
{
    return mkdir(PLAT_NativePath(path).c_str(), 0755);
}

bool PLAT_MakeUniqueDirectory(char *templ)
{
    std::string native = PLAT_NativePath(templ);
    if (native.size() < 6) {
        errno = EINVAL;
        return false;
    }
    if (mkdtemp(native.data()) == nullptr)
        return false;
    // Converting separators keeps the length, so the last six characters line up and the caller's
    // own separators stay.
    memcpy(templ + native.size() - 6, native.c_str() + native.size() - 6, 6);   // the chosen name
    return true;
}

int PLAT_CreateUniqueFile(char *templ, const char *like)
{
    std::string native = PLAT_NativePath(templ);
    if (native.size() < 6) {
        errno = EINVAL;
        return -1;
    }
    int fd = mkstemp(native.data());
    if (fd < 0)
        return -1;
    memcpy(templ + native.size() - 6, native.c_str() + native.size() - 6, 6);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    struct stat st;
    // mkstemp makes the file private to its owner. It takes on the permissions of like, so a file
    // renamed over another keeps that one's mode; without one it gets those of an ordinary new
    // file, such as 0644 under a umask of 022.
    if (like != nullptr && stat(PLAT_NativePath(like).c_str(), &st) == 0) {
        fchmod(fd, st.st_mode & 07777);
    } else {
        // The umask can be read only by setting it, so the second call puts it back.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    return fd;
}

// Resolves a whole chain of links to an absolute path. A path that is no link, or a link that
// cannot be resolved, comes back with only its separators converted.
std::string PLAT_LinkTarget(const char *path)
{
    std::string native = PLAT_NativePath(path);
    struct stat st;
    if (lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return native;
    char *target = realpath(native.c_str(), nullptr);
    if (target == nullptr)
        return native;
    std::string out = target;
    free(target);
    return out;
}

int PLAT_RemoveDirectory(const char *path)
{
    return rmdir(PLAT_NativePath(path).c_str());
}

bool PLAT_IsDirectory(const char *path)
{
    struct stat st;
    // stat follows links, so a link to a directory counts as one.
    if (stat(PLAT_NativePath(path).c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode);
}

// The result points into the environment and must not be freed; M_GetEnvUtf8 keeps a converted
// copy.
const char *PLAT_GetEnv(const char *name)
{
    return getenv(name);
}
