#!/usr/bin/python3
"""The reader side of bench/atspi_lag.sh, a screen reader's view of the
window: listens to the events a screen reader listens to, and polls the
device table's row count and the Search button until both show the final
state the program has written to FILE. Prints how long after the screen
that was, in seconds.

    atspi_lag.py PROGRAM_NAME FILE [walk]

With `walk`, each look finds the button and the table afresh by walking the
whole tree from the application down, as a tree dump does; the lag then
includes one such walk."""
import os
import sys
import time

import pyatspi
from gi.repository import GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from atspi_util import application, by_role, descendants, wait_for  # noqa: E402

APP, FILE = sys.argv[1], sys.argv[2]
WALK = len(sys.argv) > 3 and sys.argv[3] == "walk"
TIMEOUT = 120

app = wait_for(lambda: application(APP), 20)
table = app and wait_for(lambda: by_role(app, pyatspi.ROLE_TABLE), 10)
search = app and wait_for(lambda: by_role(app, pyatspi.ROLE_PUSH_BUTTON, "Search"), 10)
if not table or not search:
    print("error: window, table or Search button not found", flush=True)
    sys.exit(1)

events = 0


def heard(event):
    global events
    events += 1


# What a screen reader subscribes to: these make the program send them.
for kind in ("focus:", "object:state-changed", "object:children-changed",
             "object:property-change", "object:selection-changed"):
    pyatspi.Registry.registerEventListener(heard, kind)

started = time.monotonic()
result = {}


def poll():
    try:
        with open(FILE) as f:
            shown_ns, device_rows, model_rows = (int(x) for x in f.read().split())
    except (OSError, ValueError):
        shown_ns = None
    if shown_ns is not None:
        try:
            if WALK:
                found_table = by_role(app, pyatspi.ROLE_TABLE)
                found_search = next(node for node in descendants(app)
                                    if node.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                    and node.name.startswith("Search"))
            else:
                found_table, found_search = table, search
            rows = found_table.queryTable().nRows
            states = found_search.getState()
            ready = (rows in (device_rows, model_rows) and found_search.name == "Search"
                     and states.contains(pyatspi.STATE_ENABLED))
        except Exception:
            ready = False
        if ready:
            result["lag"] = time.monotonic() - shown_ns / 1e9
            pyatspi.Registry.stop()
            return False
    if time.monotonic() - started > TIMEOUT:
        pyatspi.Registry.stop()
        return False
    return True


GLib.timeout_add(20, poll)
pyatspi.Registry.start()
if "lag" not in result:
    print("error: the final state was not seen within %d s" % TIMEOUT, flush=True)
    sys.exit(1)
print("lag=%.3fs events=%d%s" % (result["lag"], events, " (walk)" if WALK else ""), flush=True)
