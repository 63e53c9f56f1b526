#!/usr/bin/python3
"""Listens to the accessibility tree as a screen reader does while the focus
moves, and reports what a reader would announce at each stop of one process:
also the parts of a control the tree walk of unnamed_controls.py cannot reach
(a combo box's arrow button takes the focus but is no child in the tree).

Usage: focus_names.py PID
Prints "menu<TAB>name" for the pop-up list of each combo box, then "ready"
once it listens, then "focus<TAB>role<TAB>name" for each object of the
process that takes the focus, until its standard input ends (or a minute has
passed); exit 2 when the process never appears in the tree."""
import os
import sys

import pyatspi
from gi.repository import GLib

from accessible_tree import MAX_DEPTH, MAX_NODES, find_app


def combo_menus(acc, depth, seen, out):
    if depth > MAX_DEPTH or seen[0] > MAX_NODES:
        return
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        seen[0] += 1
        if child is None:
            continue
        if child.getRole() == pyatspi.ROLE_COMBO_BOX:
            for j in range(child.childCount):
                part = child.getChildAtIndex(j)
                if part is not None and part.getRole() == pyatspi.ROLE_MENU:
                    out.append("menu\t%s" % (part.name or ""))
        combo_menus(child, depth + 1, seen, out)


def main():
    pid = int(sys.argv[1])
    app = find_app(pid)
    if app is None:
        return 2
    out = []
    combo_menus(app, 0, [0], out)
    for line in out:
        print(line, flush=True)

    def on_focus(event):
        if not event.detail1:
            return
        try:
            if event.source.get_process_id() != pid:
                return
            print("focus\t%s\t%s" % (event.source.getRoleName(), event.source.name or ""), flush=True)
        except Exception:
            pass

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    def stop():
        pyatspi.Registry.stop()
        return False

    # The caller closes the input once it has moved the focus; events already
    # on their way are given a moment to arrive.
    def on_input(source, condition):
        if os.read(source, 4096):
            return True
        GLib.timeout_add(300, stop)
        return False

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
    GLib.timeout_add(60000, stop)
    GLib.idle_add(lambda: print("ready", flush=True) and False)
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
