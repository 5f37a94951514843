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

from fusepy import FUSE

from passthroughfs import PassThrough


class Stalling(PassThrough):
    def read(self, path, size, offset, fh):
        self._wait_while_held(offset)
        return super().read(path, size, offset, fh)


if __name__ == '__main__':
    FUSE(Stalling(sys.argv[1], os.environ.get('QV_STALL_HOLD')), sys.argv[2], foreground=True,
         nothreads=False, fsname='stallfs')
