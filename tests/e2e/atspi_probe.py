#!/usr/bin/python3
"""Reads the program's controls through AT-SPI, as a screen reader does.

Usage: atspi_probe.py names      prints role, name, and text value of every object, one per line
       atspi_probe.py focused    prints the objects whose state says they have the keyboard focus
Waits up to 20 s for the program to appear on the accessibility bus."""
import sys
import time

import pyatspi


def program():
    end = time.time() + 20
    while time.time() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "quorvantel" and app.childCount > 0:
                return app
        time.sleep(0.2)
    sys.exit("quorvantel did not appear on the accessibility bus")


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


def main():
    mode = sys.argv[1]
    app = program()
    for obj, depth in walk(app):
        if depth == 0:
            continue
        if mode == "names":
            print("%s|%s|%s|%s" % (depth, obj.getRoleName(), obj.name, value(obj).replace("\n", " ")[:40]))
        elif mode == "focused" and "focused" in states(obj):
            print("%s|%s" % (obj.getRoleName(), obj.name))


if __name__ == "__main__":
    main()
