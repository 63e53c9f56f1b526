#!/usr/bin/python3
"""Reads the accessibility tree as a screen reader does and reports, for one
process, each shown window with its name and each shown control that has no
name (a reader would announce it only as "push button", "text", ...).

Usage: unnamed_controls.py PID [--all]
Prints "window<TAB>role<TAB>name" per shown window and
"unnamed<TAB>window name<TAB>role<TAB>path" per unnamed control; exit 2 when
the process never appears in the tree. With --all every shown control is
listed as "control<TAB>window name<TAB>role<TAB>name"."""
import sys

import pyatspi

from accessible_tree import MAX_DEPTH, MAX_NODES, find_app, showing

CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_ENTRY, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_LINK,
    pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_LIST,
    pyatspi.ROLE_MENU_ITEM,
}
WINDOW_ROLES = {pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW, pyatspi.ROLE_ALERT}

def walk(acc, window, path, depth, seen, out, every=False):
    if depth > MAX_DEPTH or seen[0] > MAX_NODES:
        return
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        seen[0] += 1
        if child is None or not showing(child):
            continue
        role = child.getRole()
        here = "%s/%s[%d]" % (path, child.getRoleName(), i)
        if role in CONTROL_ROLES and not (child.name or "").strip():
            out.append("unnamed\t%s\t%s\t%s" % (window, child.getRoleName(), here))
        elif role in CONTROL_ROLES and every:
            out.append("control\t%s\t%s\t%s" % (window, child.getRoleName(), child.name))
        walk(child, window, here, depth + 1, seen, out, every)


def main():
    pid = int(sys.argv[1])
    app = find_app(pid)
    if app is None:
        return 2
    out = []
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is None or window.getRole() not in WINDOW_ROLES or not showing(window):
            continue
        out.append("window\t%s\t%s" % (window.getRoleName(), window.name or ""))
        walk(window, window.name or "?", "", 0, [0], out, "--all" in sys.argv[2:])
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
