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

from fusepy import FUSE, FuseOSError

from passthroughfs import PassThrough


class FatLike(PassThrough):
    def getattr(self, path, fh=None):
        st = self._call(os.lstat, self._path(path))
        kind = stat.S_IFDIR | 0o755 if stat.S_ISDIR(st.st_mode) else stat.S_IFREG | 0o644
        return {
            'st_mode': kind, 'st_nlink': 2 if stat.S_ISDIR(st.st_mode) else 1,
            'st_size': st.st_size, 'st_uid': st.st_uid, 'st_gid': st.st_gid,
            'st_atime': st.st_atime, 'st_mtime': st.st_mtime, 'st_ctime': st.st_ctime,
        }

    # readdir as passed through: names only, so the entries come without their type (DT_UNKNOWN).

    def create(self, path, mode, fi=None):
        return super().create(path, 0o644, fi)

    def write(self, path, data, offset, fh):
        self._wait_while_held(offset)
        return super().write(path, data, offset, fh)

    def mkdir(self, path, mode):
        super().mkdir(path, 0o755)

    def chmod(self, path, mode):
        raise FuseOSError(errno.ENOSYS)

    def chown(self, path, uid, gid):
        raise FuseOSError(errno.EPERM)

    def link(self, target, source):
        raise FuseOSError(errno.EPERM)

    def symlink(self, target, source):
        raise FuseOSError(errno.EPERM)


if __name__ == '__main__':
    FUSE(FatLike(sys.argv[1], os.environ.get('QV_FATFS_HOLD')), sys.argv[2], foreground=True, nothreads=True, fsname='fatlike')
