#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Drops files on a window as a file manager does, over the XDND protocol.

Usage: xdnd_drop.py WINDOW X Y PATH...
       xdnd_drop.py WINDOW X Y --text TEXT
Drags the paths (as file: URLs in text/uri-list; a PATH that starts with a scheme, such as
"sftp://host/a.txt" or "file://localhost/tmp/a.txt", is given as it is), or a text (as
text/plain, as a text editor drags a selection), to the point X Y of the window WINDOW (its own
coordinates) and drops them there if the window takes them. Prints "accepted" and exits 0 when
the window took the drop and said it has finished with it; prints "refused" and exits 3 when it
would not take the drag; exits 1 when the window does not answer within QV_XDND_TIMEOUT seconds
(120: a dropped folder opens a dialog, and the drop ends when it is closed)."""
import os
import re
import select
import sys
import time
import urllib.parse

from Xlib import X, Xatom, display
from Xlib.protocol import event

VERSION = 5
TIMEOUT = float(os.environ.get("QV_XDND_TIMEOUT", "120"))


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    d = display.Display()
    atom = lambda name: d.intern_atom(name)
    target = d.create_resource_object("window", int(sys.argv[1], 0))
    x, y = int(sys.argv[2]), int(sys.argv[3])
    def uri(p):
        if re.match(r"^[A-Za-z][A-Za-z0-9+.-]*:", p):
            return p
        return "file://" + urllib.parse.quote(os.path.abspath(p))

    if sys.argv[4] == "--text":
        offered = atom("text/plain;charset=utf-8")
        payload = sys.argv[5].encode()
    else:
        offered = atom("text/uri-list")
        payload = "".join(uri(p) + "\r\n" for p in sys.argv[4:]).encode()

    aware = target.get_full_property(atom("XdndAware"), Xatom.ATOM)
    if aware is None or not aware.value:
        sys.exit("the window does not take drops (no XdndAware)")
    version = min(VERSION, aware.value[0])

    root = d.screen().root
    source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent)
    source.set_selection_owner(atom("XdndSelection"), X.CurrentTime)
    at = root.translate_coords(target, x, y)  # the point on the screen

    def send(name, data):
        data = list(data) + [0] * (5 - len(data))
        message = event.ClientMessage(window=target, client_type=atom(name), data=(32, data))
        target.send_event(message, event_mask=0, propagate=False)
        d.flush()

    def serve(e):
        """Answers the window's request for the dragged data."""
        prop = e.property or e.target
        if e.target == offered:
            e.requestor.change_property(prop, offered, 8, payload)
        elif e.target == atom("TARGETS"):
            e.requestor.change_property(prop, Xatom.ATOM, 32, [offered, atom("TARGETS")])
        else:
            prop = X.NONE
        notify = event.SelectionNotify(time=e.time, requestor=e.requestor, selection=e.selection,
                                       target=e.target, property=prop)
        e.requestor.send_event(notify)
        d.flush()

    def wait_for(name):
        """The window's next message of this kind to us, serving data requests meanwhile."""
        end = time.time() + TIMEOUT
        wanted = atom(name)
        while True:
            while d.pending_events():
                e = d.next_event()
                if e.type == X.SelectionRequest:
                    serve(e)
                elif e.type == X.ClientMessage and e.client_type == wanted:
                    return e.data[1]
            left = end - time.time()
            if left <= 0:
                sys.exit("no %s from the window within %g s" % (name, TIMEOUT))
            select.select([d], [], [], left)

    copy = atom("XdndActionCopy")
    send("XdndEnter", [source.id, version << 24, offered])
    send("XdndPosition", [source.id, 0, (at.x << 16) | at.y, X.CurrentTime, copy])
    status = wait_for("XdndStatus")
    if not status[1] & 1:
        send("XdndLeave", [source.id])
        # A round trip: the server has taken the leave before this client goes (and the next
        # drag's source, which may get this window's id again, comes after it).
        d.sync()
        print("refused")
        sys.exit(3)
    send("XdndDrop", [source.id, 0, X.CurrentTime])
    finished = wait_for("XdndFinished")
    if version >= 5 and not finished[1] & 1:
        print("refused")
        sys.exit(3)
    print("accepted")


if __name__ == "__main__":
    main()
