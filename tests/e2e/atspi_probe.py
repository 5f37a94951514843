#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads the program's controls through AT-SPI, as a screen reader does.

Usage: atspi_probe.py names                prints role, name, and text value of every object,
                                           one per line
       atspi_probe.py focused              prints the objects whose state says they have the
                                           keyboard focus
       atspi_probe.py box STEP...          prints the box "X Y W H" on the screen of the control
                                           the steps lead to, once it is showing
       atspi_probe.py state STATE STEP...  waits until the control has the state STATE (named as
                                           pyatspi names it: checked, focused, selected, ...);
                                           !STATE: until it does not have it
       atspi_probe.py states STEP...       prints the control's states, once it is showing
       atspi_probe.py text TEXT STEP...    waits until the control's text is TEXT
       atspi_probe.py named NAME STEP...   waits until the control's accessible name is NAME
       atspi_probe.py description STEP...  prints the control's description, once it is showing
       atspi_probe.py hear EVENT TEXT      listens as a screen reader does for the event EVENT
                                           (as pyatspi names it: object:announcement, ...) with
                                           the text TEXT; prints "listening" once it listens,
                                           then the role and name of the object that sent it
A STEP is ROLE:NAME (the accessible name exactly, may be empty) or ROLE alone (any name); each
step is looked for among the descendants of the one before, the first among all of the
program's objects: "dialog:Save " "list" "list item:out".
Waits up to QV_PROBE_TIMEOUT seconds (20) for the program to appear on the accessibility bus and
for the control and its state; exits 1 when that time runs out, saying what it found."""
import os
import sys
import time

import pyatspi

TIMEOUT = float(os.environ.get("QV_PROBE_TIMEOUT", "20"))


def program(end):
    while True:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "quorvantel" and app.childCount > 0:
                return app
        if time.time() >= end:
            sys.exit("quorvantel did not appear on the accessibility bus")
        time.sleep(0.1)


def walk(obj, depth=0):
    yield obj, depth
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def value(obj):
    try:
        text = obj.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return ""


def states(obj):
    return {pyatspi.stateToString(s) for s in obj.getState().getStates()}


def box(obj):
    e = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def parse(step):
    role, colon, name = step.partition(":")
    return role, (name if colon else None)


def matches(obj, role, name):
    return obj.getRoleName() == role and (name is None or obj.name == name)


def shown(obj):
    """The object and everything it lies in are showing (a closed combo box's list says it is
    showing while the box around it says it is not)."""
    while obj is not None and obj.getRole() != pyatspi.ROLE_APPLICATION:
        if "showing" not in states(obj):
            return False
        obj = obj.parent
    return True


def find(app, steps):
    """The object the steps lead to, preferring one that is shown; None when there is none."""
    found = [app]
    for step in steps:
        role, name = parse(step)
        found = [o for top in found for o, depth in walk(top) if depth > 0 and matches(o, role, name)]
        if not found:
            return None
    return next((o for o in found if shown(o)), found[0])


def describe(obj):
    return "name \"%s\", box %s, states %s, text \"%s\"" % (obj.name, box(obj), " ".join(sorted(states(obj))),
                                                         value(obj))


def wait_for(app, steps, ready, end):
    """Finds the object anew until ready(obj) holds; returns it, or exits when time runs out."""
    while True:
        seen = None
        try:
            obj = find(app, steps)
            if obj is not None:
                if ready(obj):
                    return obj
                seen = describe(obj)
        except Exception:  # pylint: disable=broad-except
            pass  # the tree changed while it was read: look again
        if time.time() >= end:
            sys.exit("control %s: %s" % (" > ".join(steps), seen or "not found"))
        time.sleep(0.1)


def hear(event_type, text):
    """Waits for the event with the text; prints its source, or exits 1 when time runs out."""
    from gi.repository import GLib  # pylint: disable=import-outside-toplevel
    heard = []

    def on_event(event):
        if str(event.any_data) == text:
            heard.append("%s|%s" % (event.source.getRoleName(), event.source.name))
            pyatspi.Registry.stop()

    def give_up():
        pyatspi.Registry.stop()
        return False

    def listening():
        # The listener's match rule goes to the bus without waiting for an answer; a call answered
        # through the same bus after it tells that the bus has taken the rule.
        program(time.time() + TIMEOUT)
        print("listening", flush=True)
        return False

    pyatspi.Registry.registerEventListener(on_event, event_type)
    GLib.timeout_add(int(TIMEOUT * 1000), give_up)
    GLib.idle_add(listening)
    pyatspi.Registry.start()
    if not heard:
        sys.exit("no %s event with the text \"%s\"" % (event_type, text))
    print(heard[0])


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "hear":
        hear(args[0], args[1])
        return
    end = time.time() + TIMEOUT
    app = program(end)
    if mode in ("names", "focused"):
        for obj, depth in walk(app):
            if depth == 0:
                continue
            if mode == "names":
                print("%s|%s|%s|%s" % (depth, obj.getRoleName(), obj.name, value(obj).replace("\n", " ")[:40]))
            elif "focused" in states(obj):
                print("%s|%s" % (obj.getRoleName(), obj.name))
    elif mode == "box":
        def on_screen(o):
            return shown(o) and box(o)[2] > 0 and box(o)[3] > 0
        print("%d %d %d %d" % box(wait_for(app, args, on_screen, end)))
    elif mode == "states":
        print(" ".join(sorted(states(wait_for(app, args, shown, end)))))
    elif mode == "state":
        if args[0].startswith("!"):
            wait_for(app, args[1:], lambda o: args[0][1:] not in states(o), end)
        else:
            wait_for(app, args[1:], lambda o: args[0] in states(o), end)
    elif mode == "text":
        wait_for(app, args[1:], lambda o: value(o) == args[0], end)
    elif mode == "named":
        wait_for(app, args[1:], lambda o: o.name == args[0], end)
    elif mode == "description":
        print(wait_for(app, args, shown, end).description)
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
