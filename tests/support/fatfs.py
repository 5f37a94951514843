#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A pass-through FUSE file system that behaves as FAT does where the file operations care: rename
without RENAME_NOREPLACE (the kernel refuses the flag for this protocol level), no hard or symbolic
links (EPERM), no unnamed files, mode bits that cannot be changed (ENOSYS) and fixed, and folder
entries without their type (DT_UNKNOWN). Every file has one link.

    fatfs.py BACKING_FOLDER MOUNT_POINT      (runs in the foreground until unmounted)

With QV_FATFS_HOLD set to a path, a write past the first MiB of a file waits while a file of
that path exists, and says so by making the file PATH.held: a test can act while a copy is under
way, whatever the machine's speed.
"""
import errno
import os
import stat
import sys
import time

from fusepy import FUSE, FuseOSError, Operations


class FatLike(Operations):
    def __init__(self, root):
        self.root = root
        self.hold = os.environ.get('QV_FATFS_HOLD')

    def _path(self, path):
        return os.path.join(self.root, path.lstrip('/'))

    def _call(self, f, *args):
        try:
            return f(*args)
        except OSError as e:
            raise FuseOSError(e.errno)

    def getattr(self, path, fh=None):
        st = self._call(os.lstat, self._path(path))
        kind = stat.S_IFDIR | 0o755 if stat.S_ISDIR(st.st_mode) else stat.S_IFREG | 0o644
        return {
            'st_mode': kind, 'st_nlink': 2 if stat.S_ISDIR(st.st_mode) else 1,
            'st_size': st.st_size, 'st_uid': st.st_uid, 'st_gid': st.st_gid,
            'st_atime': st.st_atime, 'st_mtime': st.st_mtime, 'st_ctime': st.st_ctime,
        }

    def readdir(self, path, fh):
        return ['.', '..'] + self._call(os.listdir, self._path(path))  # names only: DT_UNKNOWN

    def access(self, path, mode):
        self._call(os.lstat, self._path(path))

    def open(self, path, flags):
        return self._call(os.open, self._path(path), flags & ~os.O_NOFOLLOW)

    def create(self, path, mode, fi=None):
        return self._call(os.open, self._path(path), os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o644)

    def read(self, path, size, offset, fh):
        return self._call(os.pread, fh, size, offset)

    def write(self, path, data, offset, fh):
        if self.hold and offset >= 1 << 20 and os.path.exists(self.hold):
            open(self.hold + '.held', 'w').close()
            while os.path.exists(self.hold):
                time.sleep(0.01)
        return self._call(os.pwrite, fh, data, offset)

    def truncate(self, path, length, fh=None):
        self._call(os.truncate, self._path(path), length)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        self._call(os.fsync, fh)

    def release(self, path, fh):
        os.close(fh)

    def unlink(self, path):
        self._call(os.unlink, self._path(path))

    def rename(self, old, new):
        self._call(os.rename, self._path(old), self._path(new))

    def mkdir(self, path, mode):
        self._call(os.mkdir, self._path(path), 0o755)

    def rmdir(self, path):
        self._call(os.rmdir, self._path(path))

    def utimens(self, path, times=None):
        self._call(os.utime, self._path(path), times)

    def chmod(self, path, mode):
        raise FuseOSError(errno.ENOSYS)

    def chown(self, path, uid, gid):
        raise FuseOSError(errno.EPERM)

    def link(self, target, source):
        raise FuseOSError(errno.EPERM)

    def symlink(self, target, source):
        raise FuseOSError(errno.EPERM)

    def statfs(self, path):
        st = os.statvfs(self._path(path))
        return {k: getattr(st, k) for k in ('f_bavail', 'f_bfree', 'f_blocks', 'f_bsize', 'f_favail',
                                            'f_ffree', 'f_files', 'f_flag', 'f_frsize', 'f_namemax')}


if __name__ == '__main__':
    FUSE(FatLike(sys.argv[1]), sys.argv[2], foreground=True, nothreads=True, fsname='fatlike')
