#!/usr/bin/python3
"""Listens to the accessibility tree as a screen reader does and prints, for one
process, every control that takes the focus, as the reader would announce it.

Usage: focus_events.py PID
Prints "ready" once it listens, then "focus<TAB>window name<TAB>role<TAB>name"
per focus change (GTK may report one change twice: it is printed once),
flushed at once; ends when its standard input closes."""
import sys

import pyatspi
from gi.repository import GLib

MAX_DEPTH = 40


def window_of(acc):
    window_roles = {pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW, pyatspi.ROLE_ALERT}
    for _ in range(MAX_DEPTH):
        if acc is None:
            break
        if acc.getRole() in window_roles:
            return acc.name or ""
        acc = acc.parent
    return "?"


def main():
    pid = int(sys.argv[1])
    last = [None]

    def on_focus(event):
        if not event.detail1:
            return
        try:
            source = event.source
            if source.get_process_id() != pid:
                return
            line = "focus\t%s\t%s\t%s" % (window_of(source), source.getRoleName(), source.name or "")
        except Exception as error:  # the object went away while it was read
            line = "gone\t%s" % error
        line = line.replace("\n", " ")
        if line != last[0]:
            print(line, flush=True)
        last[0] = line

    def on_input(_source, _condition):
        pyatspi.Registry.stop()
        return False

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, on_input)
    GLib.idle_add(lambda: print("ready", flush=True) and False)
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
