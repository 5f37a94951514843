// Preloaded into a test to make the real system calls behave as on other file systems. QV_FSSHIM
// lists what to change, separated by commas:
//   norename2  renameat2 with a flag fails with EINVAL, as where the file system does not know it
//   notmpfile  open with O_TMPFILE fails with EOPNOTSUPP
//   nolink     link and linkat fail with EPERM, as on FAT
//   nomode     fchmod fails with ENOSYS and futimens with EPERM
//   dtunknown  readdir reports every entry's type as DT_UNKNOWN, as some network file systems do
//   readdirfails  readdir fails with EIO after the first entries of a folder named "breaks-off"
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int wanted(const char *what)
{
    const char *list = getenv("QV_FSSHIM");
    if (!list)
        return 0;
    const size_t n = strlen(what);
    for (const char *p = list; (p = strstr(p, what)); p += n)
        if ((p == list || p[-1] == ',') && (p[n] == '\0' || p[n] == ','))
            return 1;
    return 0;
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

int renameat2(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, unsigned int flags)
{
    if (flags && wanted("norename2")) {
        errno = EINVAL;
        return -1;
    }
    return REAL(renameat2)(olddirfd, oldpath, newdirfd, newpath, flags);
}

static int refusedOpen(int flags)
{
    if ((flags & O_TMPFILE) == O_TMPFILE && wanted("notmpfile")) {
        errno = EOPNOTSUPP;
        return 1;
    }
    return 0;
}

#define OPEN_MODE(flags)                                                                           \
    mode_t mode = 0;                                                                               \
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {                                  \
        va_list ap;                                                                                \
        va_start(ap, flags);                                                                       \
        mode = va_arg(ap, mode_t);                                                                 \
        va_end(ap);                                                                                \
    }

int open(const char *path, int flags, ...)
{
    OPEN_MODE(flags)
    return refusedOpen(flags) ? -1 : REAL(open)(path, flags, mode);
}
int open64(const char *path, int flags, ...)
{
    OPEN_MODE(flags)
    return refusedOpen(flags) ? -1 : REAL(open64)(path, flags, mode);
}
int openat(int dirfd, const char *path, int flags, ...)
{
    OPEN_MODE(flags)
    return refusedOpen(flags) ? -1 : REAL(openat)(dirfd, path, flags, mode);
}
int openat64(int dirfd, const char *path, int flags, ...)
{
    OPEN_MODE(flags)
    return refusedOpen(flags) ? -1 : REAL(openat64)(dirfd, path, flags, mode);
}

int link(const char *oldpath, const char *newpath)
{
    if (wanted("nolink")) {
        errno = EPERM;
        return -1;
    }
    return REAL(link)(oldpath, newpath);
}
int linkat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, int flags)
{
    if (wanted("nolink")) {
        errno = EPERM;
        return -1;
    }
    return REAL(linkat)(olddirfd, oldpath, newdirfd, newpath, flags);
}

int fchmod(int fd, mode_t mode)
{
    if (wanted("nomode")) {
        errno = ENOSYS;
        return -1;
    }
    return REAL(fchmod)(fd, mode);
}
int futimens(int fd, const struct timespec times[2])
{
    if (wanted("nomode")) {
        errno = EPERM;
        return -1;
    }
    return REAL(futimens)(fd, times);
}

// The open folder named "breaks-off", and how many of its entries have been read.
static DIR *breaking;
static int breakingReads;

DIR *opendir(const char *name)
{
    DIR *dir = REAL(opendir)(name);
    const char *last = strrchr(name, '/');
    if (dir && wanted("readdirfails") && strcmp(last ? last + 1 : name, "breaks-off") == 0) {
        breaking = dir;
        breakingReads = 0;
    }
    return dir;
}
int closedir(DIR *dir)
{
    if (dir == breaking)
        breaking = NULL;
    return REAL(closedir)(dir);
}
static int breaksOff(DIR *dir)
{
    if (dir != breaking || ++breakingReads <= 2)
        return 0;
    errno = EIO;
    return 1;
}

struct dirent *readdir(DIR *dir)
{
    if (breaksOff(dir))
        return NULL;
    struct dirent *entry = REAL(readdir)(dir);
    if (entry && wanted("dtunknown"))
        entry->d_type = DT_UNKNOWN;
    return entry;
}
struct dirent64 *readdir64(DIR *dir)
{
    if (breaksOff(dir))
        return NULL;
    struct dirent64 *entry = REAL(readdir64)(dir);
    if (entry && wanted("dtunknown"))
        entry->d_type = DT_UNKNOWN;
    return entry;
}
