#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The pass-through FUSE file system that the tests' own file systems (fatfs.py, stallfs.py) build
on: every call goes to the same path under a backing folder. A hold lets a test act while a call
is under way, whatever the machine's speed: while a file of the hold's path exists, a call that
asks for it waits, and says so by making the file HOLD.held.
"""
import os
import time

from fusepy import FuseOSError, Operations


class PassThrough(Operations):
    def __init__(self, root, hold=None):
        self.root = root
        self.hold = hold

    def _path(self, path):
        return os.path.join(self.root, path.lstrip('/'))

    def _call(self, f, *args):
        try:
            return f(*args)
        except OSError as e:
            raise FuseOSError(e.errno)

    def _wait_while_held(self, offset):
        """A call past the first MiB of a file waits while the hold exists."""
        if self.hold and offset >= 1 << 20 and os.path.exists(self.hold):
            open(self.hold + '.held', 'w').close()
            while os.path.exists(self.hold):
                time.sleep(0.01)

    def getattr(self, path, fh=None):
        st = self._call(os.lstat, self._path(path))
        return {k: getattr(st, k) for k in ('st_mode', 'st_nlink', 'st_size', 'st_uid', 'st_gid',
                                            'st_atime', 'st_mtime', 'st_ctime')}

    def readdir(self, path, fh):
        return ['.', '..'] + self._call(os.listdir, self._path(path))

    def access(self, path, mode):
        self._call(os.lstat, self._path(path))

    def open(self, path, flags):
        return self._call(os.open, self._path(path), flags & ~os.O_NOFOLLOW)

    def create(self, path, mode, fi=None):
        return self._call(os.open, self._path(path), os.O_RDWR | os.O_CREAT | os.O_EXCL, mode)

    def read(self, path, size, offset, fh):
        return self._call(os.pread, fh, size, offset)

    def write(self, path, data, offset, fh):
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

    def link(self, target, source):
        self._call(os.link, self._path(source), self._path(target))

    def mkdir(self, path, mode):
        self._call(os.mkdir, self._path(path), mode)

    def rmdir(self, path):
        self._call(os.rmdir, self._path(path))

    def utimens(self, path, times=None):
        self._call(os.utime, self._path(path), times)

    def chmod(self, path, mode):
        self._call(os.chmod, self._path(path), mode)

    def statfs(self, path):
        st = os.statvfs(self._path(path))
        return {k: getattr(st, k) for k in ('f_bavail', 'f_bfree', 'f_blocks', 'f_bsize', 'f_favail',
                                            'f_ffree', 'f_files', 'f_flag', 'f_frsize', 'f_namemax')}
