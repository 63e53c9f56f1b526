#!/usr/bin/python3
"""Finds a shown control of one process by its accessible name, as a screen
reader or a user's eye does, and prints where it lies on the screen.

Usage: control_extents.py PID NAME
Prints "X Y WIDTH HEIGHT" (screen pixels) of the first shown control named
NAME; exit 1 when the process shows none (looked for up to 20 seconds), 2
when the process never appears in the accessibility tree."""
import sys
import time

import pyatspi

from accessible_tree import MAX_DEPTH, MAX_NODES, find_app, showing

SECONDS = 20


def find(acc, name, depth, seen):
    if depth > MAX_DEPTH or seen[0] > MAX_NODES:
        return None
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        seen[0] += 1
        if child is None or not showing(child):
            continue
        if child.name == name:
            return child
        found = find(child, name, depth + 1, seen)
        if found is not None:
            return found
    return None


def main():
    pid = int(sys.argv[1])
    name = sys.argv[2]
    deadline = time.monotonic() + SECONDS
    app = find_app(pid, SECONDS)
    if app is None:
        return 2
    while True:
        control = find(app, name, 0, [0])
        if control is not None:
            box = control.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            if box.width > 0 and box.height > 0:
                print("%d %d %d %d" % (box.x, box.y, box.width, box.height))
                return 0
        if time.monotonic() > deadline:
            print("no shown control named %r" % name, file=sys.stderr)
            return 1
        time.sleep(0.2)


if __name__ == "__main__":
    sys.exit(main())
