// SPDX-License-Identifier: MIT
// Preloaded into a test to make the real system calls behave as on other file systems. QV_FSSHIM
// lists what to change, separated by commas:
//   norename2  renameat2 with a flag fails with EINVAL, as where the file system does not know it
//   notmpfile  open with O_TMPFILE fails with EOPNOTSUPP
//   nolink     link and linkat fail with EPERM, as on FAT
//   nomode     fchmod fails with ENOSYS and futimens with EPERM
//   dtunknown  readdir reports every entry's type as DT_UNKNOWN, as some network file systems do
//   readdirfails  readdir fails with EIO after the first entries of a folder named "breaks-off"
//   dirfsyncfails  fsync of a folder fails with EIO, as where its entries cannot be written
//   dirfsyncinval  fsync of a folder fails with EINVAL, as where the file system keeps no folder syncs
//   badsize    fdatasync and fsync of a file of exactly 12345 bytes fail with EIO, as where the blocks
//              of that one file cannot be written
//   linkquota  linkat to a name that ends in "~q" fails with EDQUOT, as over a quota
//   syncfsfails    syncfs fails with EIO, as after a write error anywhere on the file system
//   datasyncfails  fdatasync, and fsync of a file, fail with EIO, as where its data cannot be written
//   nolease    fcntl F_SETLEASE fails with EINVAL, as on a file system without leases
//   stilltimes a regular file's modification and change times stand still (stat), as where the
//              clock's ticks are coarser than the changes made
//   syncwatch  no check changes a call: the program is stopped (abort) when a file it wrote to is
//              given a name (linkat, renameat) before its data was synced: fsync or fdatasync on
//              that descriptor, or syncfs, begun after its last write (from any thread)
//   fuse, nfs  every file system reports itself as FUSE or NFS (statfs), and a folder's times stand
//              still whatever changes in it (stat), as a client's cached attributes may
// A test may change QV_FSSHIM while it runs; every call reads it afresh.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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

// Tells a test that the shim is there.
int qv_fsshim_present(void)
{
    return 1;
}

// The descriptors written to since their last sync (syncwatch), by number: the stamp of the last
// write, 0 once a sync begun after it has succeeded. The calls may come from several threads.
#define WATCHED 65536
static unsigned long unsynced[WATCHED];
static unsigned long clock_;

static unsigned long tick(void)
{
    return __atomic_add_fetch(&clock_, 1, __ATOMIC_SEQ_CST);
}
static void wrote(int fd)
{
    if (fd >= 0 && fd < WATCHED && wanted("syncwatch"))
        __atomic_store_n(&unsynced[fd], tick(), __ATOMIC_SEQ_CST);
}
// A sync that began at the stamp covers the writes before it, not those made while it went on.
static void syncedSince(int fd, unsigned long began)
{
    unsigned long last = __atomic_load_n(&unsynced[fd], __ATOMIC_SEQ_CST);
    while (last != 0 && last < began &&
           !__atomic_compare_exchange_n(&unsynced[fd], &last, 0, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    }
}
static void synced(int fd)
{
    if (fd >= 0 && fd < WATCHED)
        __atomic_store_n(&unsynced[fd], 0, __ATOMIC_SEQ_CST);
}

// Is a file that one of the unsynced descriptors holds the one at this path?
static void namedBeforeSync(int dirfd, const char *path, int flags, const char *call)
{
    if (!wanted("syncwatch"))
        return;
    struct stat named;
    if (fstatat(dirfd, path, &named, flags) != 0)
        return;
    for (int fd = 0; fd < WATCHED; ++fd) {
        struct stat held;
        if (__atomic_load_n(&unsynced[fd], __ATOMIC_SEQ_CST) && fstat(fd, &held) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            fprintf(stderr, "fsshim: %s gives a name to a file whose data was never synced (descriptor %d)\n",
                    call, fd);
            abort();
        }
    }
}

ssize_t write(int fd, const void *buffer, size_t n)
{
    wrote(fd);
    return REAL(write)(fd, buffer, n);
}
ssize_t pwrite(int fd, const void *buffer, size_t n, off_t offset)
{
    wrote(fd);
    return REAL(pwrite)(fd, buffer, n, offset);
}
ssize_t pwrite64(int fd, const void *buffer, size_t n, off64_t offset)
{
    wrote(fd);
    return REAL(pwrite64)(fd, buffer, n, offset);
}
ssize_t copy_file_range(int in, off64_t *inOffset, int out, off64_t *outOffset, size_t n, unsigned int flags)
{
    wrote(out);
    return REAL(copy_file_range)(in, inOffset, out, outOffset, n, flags);
}
ssize_t sendfile(int out, int in, off_t *offset, size_t n)
{
    wrote(out);
    return REAL(sendfile)(out, in, offset, n);
}
int ftruncate(int fd, off_t size)
{
    wrote(fd);
    return REAL(ftruncate)(fd, size);
}
int ftruncate64(int fd, off64_t size)
{
    wrote(fd);
    return REAL(ftruncate64)(fd, size);
}
int ioctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    void *argument = va_arg(ap, void *);
    va_end(ap);
    wrote(fd); // a clone, for one
    return REAL(ioctl)(fd, request, argument);
}
static int dataSyncFails(int fd)
{
    struct stat st;
    if ((!wanted("datasyncfails") && !wanted("badsize")) || fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
        return 0;
    if (!wanted("datasyncfails") && st.st_size != 12345)
        return 0;
    errno = EIO;
    return 1;
}
int fdatasync(int fd)
{
    if (dataSyncFails(fd))
        return -1;
    const unsigned long began = tick();
    const int r = REAL(fdatasync)(fd);
    if (r == 0 && fd >= 0 && fd < WATCHED)
        syncedSince(fd, began);
    return r;
}
int fsync(int fd)
{
    struct stat st;
    if ((wanted("dirfsyncfails") || wanted("dirfsyncinval")) && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = wanted("dirfsyncfails") ? EIO : EINVAL;
        return -1;
    }
    if (dataSyncFails(fd))
        return -1;
    const unsigned long began = tick();
    const int r = REAL(fsync)(fd);
    if (r == 0 && fd >= 0 && fd < WATCHED)
        syncedSince(fd, began);
    return r;
}
int syncfs(int fd)
{
    if (wanted("syncfsfails")) {
        errno = EIO;
        return -1;
    }
    const unsigned long began = tick();
    const int r = REAL(syncfs)(fd);
    if (r == 0)
        for (int i = 0; i < WATCHED; ++i)
            syncedSince(i, began);
    return r;
}
int close(int fd)
{
    synced(fd); // the number may be reused for another file
    return REAL(close)(fd);
}
int renameat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath)
{
    namedBeforeSync(olddirfd, oldpath, AT_SYMLINK_NOFOLLOW, "renameat");
    return REAL(renameat)(olddirfd, oldpath, newdirfd, newpath);
}

// How many renameat2 calls with a flag were refused (norename2) since the process began: a test
// reads it through dlsym to see how often a refused call is asked again.
static unsigned long refusedRenames;
unsigned long qv_fsshim_refused_renames(void)
{
    return __atomic_load_n(&refusedRenames, __ATOMIC_SEQ_CST);
}

int renameat2(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, unsigned int flags)
{
    namedBeforeSync(olddirfd, oldpath, AT_SYMLINK_NOFOLLOW, "renameat2");
    if (flags && wanted("norename2")) {
        __atomic_add_fetch(&refusedRenames, 1, __ATOMIC_SEQ_CST);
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

#define OPEN_MODE(flags)                                                                                     \
    mode_t mode = 0;                                                                                         \
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {                                             \
        va_list ap;                                                                                          \
        va_start(ap, flags);                                                                                 \
        mode = va_arg(ap, mode_t);                                                                           \
        va_end(ap);                                                                                          \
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
    namedBeforeSync(olddirfd, oldpath,
                    flags & (AT_SYMLINK_FOLLOW | AT_EMPTY_PATH) ? flags & AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW,
                    "linkat");
    if (wanted("nolink")) {
        errno = EPERM;
        return -1;
    }
    const size_t n = strlen(newpath);
    if (wanted("linkquota") && n >= 2 && strcmp(newpath + n - 2, "~q") == 0) {
        errno = EDQUOT;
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

static int refusedLease(int cmd)
{
    if (cmd == F_SETLEASE && wanted("nolease")) {
        errno = EINVAL;
        return 1;
    }
    return 0;
}
int fcntl(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    const uintptr_t argument = va_arg(ap, uintptr_t);
    va_end(ap);
    return refusedLease(cmd) ? -1 : REAL(fcntl)(fd, cmd, argument);
}
int fcntl64(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    const uintptr_t argument = va_arg(ap, uintptr_t);
    va_end(ap);
    return refusedLease(cmd) ? -1 : REAL(fcntl64)(fd, cmd, argument);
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

// The file system type the "fuse" or "nfs" change reports, or 0 for the real one.
static long shownType(void)
{
    if (wanted("fuse"))
        return 0x65735546; // FUSE_SUPER_MAGIC
    if (wanted("nfs"))
        return 0x6969; // NFS_SUPER_MAGIC
    return 0;
}

#define SHOW_TYPE(call, buf)                                                                                 \
    const int result = call;                                                                                 \
    if (result == 0 && shownType())                                                                          \
        (buf)->f_type = shownType();                                                                         \
    return result;

int statfs(const char *path, struct statfs *buf)
{
    SHOW_TYPE(REAL(statfs)(path, buf), buf)
}
int fstatfs(int fd, struct statfs *buf)
{
    SHOW_TYPE(REAL(fstatfs)(fd, buf), buf)
}
int statfs64(const char *path, struct statfs64 *buf)
{
    SHOW_TYPE(REAL(statfs64)(path, buf), buf)
}
int fstatfs64(int fd, struct statfs64 *buf)
{
    SHOW_TYPE(REAL(fstatfs64)(fd, buf), buf)
}

// A folder's modification and change times as a client that cached them keeps showing them.
#define STILL_TIMES(call, st)                                                                                \
    const int result = call;                                                                                 \
    if (result == 0 &&                                                                                       \
        ((shownType() && S_ISDIR((st)->st_mode)) || (wanted("stilltimes") && S_ISREG((st)->st_mode)))) {     \
        (st)->st_mtim.tv_sec = (st)->st_ctim.tv_sec = 1577836800;                                            \
        (st)->st_mtim.tv_nsec = (st)->st_ctim.tv_nsec = 0;                                                   \
    }                                                                                                        \
    return result;

int stat(const char *path, struct stat *st)
{
    STILL_TIMES(REAL(stat)(path, st), st)
}
int fstat(int fd, struct stat *st)
{
    STILL_TIMES(REAL(fstat)(fd, st), st)
}
int fstatat(int dirfd, const char *path, struct stat *st, int flags)
{
    STILL_TIMES(REAL(fstatat)(dirfd, path, st, flags), st)
}
int stat64(const char *path, struct stat64 *st)
{
    STILL_TIMES(REAL(stat64)(path, st), st)
}
int fstat64(int fd, struct stat64 *st)
{
    STILL_TIMES(REAL(fstat64)(fd, st), st)
}
int fstatat64(int dirfd, const char *path, struct stat64 *st, int flags)
{
    STILL_TIMES(REAL(fstatat64)(dirfd, path, st, flags), st)
}
