"""What the scripts of this folder share: finding one process in the
accessibility tree as a screen reader does, and the bounds of a walk through
a tree that comes from outside."""
import sys
import time

import pyatspi

MAX_DEPTH = 40
MAX_NODES = 5000


def find_app(pid, seconds=20):
    """The application object of process `pid`, looked for up to `seconds`;
    None, said on the standard error, when it never appears."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                continue
        time.sleep(0.2)
    print("process %d is not in the accessibility tree" % pid, file=sys.stderr)
    return None


def showing(acc):
    states = acc.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)
