#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A pass-through FUSE file system whose reads can stall, as those of a dead network share do:
with QV_STALL_HOLD set to a path, a read past the first MiB of a file waits while a file of that
path exists, and says so by making the file PATH.held. Everything else answers at once, also
while a read waits (each request has a thread of its own), so that a program can go on using the
file system beside the read that hangs.

    stallfs.py BACKING_FOLDER MOUNT_POINT      (runs in the foreground until unmounted)
"""
import os
import sys
import time

from fusepy import FUSE, FuseOSError, Operations


class Stalling(Operations):
    def __init__(self, root):
        self.root = root
        self.hold = os.environ.get('QV_STALL_HOLD')

    def _path(self, path):
        return os.path.join(self.root, path.lstrip('/'))

    def _call(self, f, *args):
        try:
            return f(*args)
        except OSError as e:
            raise FuseOSError(e.errno)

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
        if self.hold and offset >= 1 << 20 and os.path.exists(self.hold):
            open(self.hold + '.held', 'w').close()
            while os.path.exists(self.hold):
                time.sleep(0.01)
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


if __name__ == '__main__':
    FUSE(Stalling(sys.argv[1]), sys.argv[2], foreground=True, nothreads=False, fsname='stallfs')
