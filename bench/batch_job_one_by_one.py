#!/usr/bin/python3
"""The six-unit job done the way it was before the batch dialog existed, from
the keyboard alone at machine speed: a search, then for each unit a row
still at the factory address, its settings button, the password, past the
DHCP box (left unchecked) the address, the mask and the gateway with Tab
between them, Return; the result box closed with Return, and a wait until
that unit's row shows its new address before the next. Every step is a key
press (xdotool) to the window that has the focus; what has the focus and
what appeared is read over the accessibility bus (a program from before the
batch speaks English only).

    batch_job_one_by_one.py PROGRAM_NAME PID

Run by tests/e2e/batch.sh (BATCH_WALK, see bench/batch_job.sh), with its
environment: BATCH_UUIDS (the units at BATCH_FACTORY_IP, all with the
password BATCH_PASSWORD), BATCH_OTHER (another unit of their model, listed
elsewhere) and BATCH_FIRST (the first new address; each next unit gets the
next one); BATCH_GATEWAY (198.18.1.254 unless set) is typed as the gateway.
Prints one line per check and, at the end, the time from Search to the rows
at their new addresses and the inputs, as tests/e2e/batch_walk.py does; the
exit status is the number of failures (at most 100)."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import pyatspi  # noqa: E402

import atspi_util  # noqa: E402
from atspi_util import (FocusWatch, application, by_role, check, describe,  # noqa: E402
                        descendants, wait_for)

APP = sys.argv[1] if len(sys.argv) > 1 else "sondrik2"
PID = sys.argv[2] if len(sys.argv) > 2 else None
UUIDS = os.environ["BATCH_UUIDS"].split()
FACTORY_IP = os.environ.get("BATCH_FACTORY_IP", "198.18.1.64")
PASSWORD = os.environ["BATCH_PASSWORD"]
OTHER = os.environ["BATCH_OTHER"]
FIRST = os.environ["BATCH_FIRST"]
MASK = "255.255.255.0"
GATEWAY = os.environ.get("BATCH_GATEWAY", "198.18.1.254")
SEARCH = "Search"
DIALOG = "Change settings..."
watch = None

# Counted as batch_walk.py counts: a key press one press and one input, a
# typed text one input and a press per character.
presses = 0
inputs = 0


def key(*names):
    global presses, inputs
    presses += len(names)
    inputs += len(names)
    atspi_util.key(*names)


def type_text(text):
    global presses, inputs
    presses += len(text)
    inputs += 1
    atspi_util.type_text(text)


def finish():
    sys.exit(min(atspi_util.failures, 100))


def enabled(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_ENABLED) and states.contains(pyatspi.STATE_SENSITIVE)


def has_state(node, state):
    return node is not None and node.getState().contains(state)


def focused():
    return watch.focused(app)


def expect_focus(test, what, seconds=5):
    """Waits until the focused object passes test; checks and returns it."""
    seen = [None]

    def probe():
        node = focused()
        seen[0] = node
        return node if node is not None and test(node) else None

    node = wait_for(probe, seconds)
    check(node is not None, f"{what} (the focus is on {describe(node or seen[0])})")
    return node


def showing(role, name=None):
    return lambda: next((node for node in descendants(app)
                         if node.getRole() == role and (name is None or node.name == name)
                         and has_state(node, pyatspi.STATE_SHOWING)), None)


def link_of(address):
    return f"http://{address}/index.html"


def rows_read():
    """The device table's rows: name and link of each."""
    grid = table.queryTable()
    return [(grid.getAccessibleAt(r, 0).name, grid.getAccessibleAt(r, 1).name)
            for r in range(grid.nRows)]


def row_of(node):
    """The row of the device table that a focused cell, or a button in one,
    is in, or None."""
    cell = node
    if cell is not None and cell.getRole() == pyatspi.ROLE_PUSH_BUTTON:
        cell = cell.parent
    if cell is None or cell.getRole() != pyatspi.ROLE_TABLE_CELL or cell.parent is None:
        return None
    if cell.parent.getRole() != pyatspi.ROLE_TABLE or cell.parent.name != table.name:
        return None
    return cell.parent.queryTable().getRowAtIndex(cell.getIndexInParent())


def in_table_cell(node):
    return node is not None and node.getRole() == pyatspi.ROLE_TABLE_CELL \
        and row_of(node) is not None


def next_address(address, step):
    parts = address.split(".")
    return ".".join(parts[:3] + [str(int(parts[3]) + step)])


def factory_rows():
    return [r for r, (_, link) in enumerate(rows_read()) if link == link_of(FACTORY_IP)]


# 1. Start: the main window takes the X input focus (not a key: a window
# manager gives it to a new window).
app = wait_for(lambda: application(APP), 40)
if not check(app is not None, "the program is on the accessibility bus"):
    finish()
window = wait_for(lambda: by_role(app, pyatspi.ROLE_FRAME), 10)
check(window is not None, "the main window is shown")
watch = FocusWatch()
if PID:
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", PID,
                            "--name", "Sondrik"], capture_output=True, text=True, timeout=20)
    x_window = found.stdout.split()[0] if found.stdout.split() else None
    check(x_window is not None, "the main window is on the X display")
    if x_window:
        subprocess.run(["xdotool", "windowfocus", "--sync", x_window], timeout=20)
search = wait_for(lambda: by_role(app, pyatspi.ROLE_PUSH_BUTTON, SEARCH), 10)
table = wait_for(lambda: by_role(window, pyatspi.ROLE_TABLE), 10)
if not check(search is not None and table is not None,
             "the Search button and the device table are found"):
    finish()
expect_focus(lambda node: node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == SEARCH,
             "at the start the Search button has the focus", 10)

# 2. F5 searches: a row for each unit at the factory address, and the other unit's.
started = time.monotonic()
key("F5")
check(wait_for(lambda: not enabled(search) or search.name != SEARCH, 5) is not None,
      f"F5 starts a search: {search.name!r}")
done = wait_for(lambda: search.name == SEARCH and enabled(search)
                and len(factory_rows()) == len(UUIDS)
                and any(name.startswith(OTHER) for name, _ in rows_read()), 40)
check(done is not None, f"the search ends with a row for each unit at {FACTORY_IP} and for "
      f"{OTHER!r}: {rows_read()}")
if not check(len(factory_rows()) == len(UUIDS), f"{len(UUIDS)} rows at {FACTORY_IP}"):
    finish()

# 3. Into the table: Tab from the Search button to its first row.
key("Tab")
expect_focus(in_table_cell, "Tab: the focus is in the device table")

planned = [next_address(FIRST, i) for i in range(len(UUIDS))]
changed = []
for new in planned:
    # A row still at the factory address, the nearest to where the focus
    # is: out of a row's buttons with Left, then Up or Down to it.
    node = focused()
    for _ in range(3):
        if in_table_cell(node):
            break
        key("Left")
        node = expect_focus(lambda n: in_table_cell(n) or n.getRole() == pyatspi.ROLE_PUSH_BUTTON,
                            "Left: back towards the row's name")
    if not check(in_table_cell(node), f"the focus is on a row: {describe(node)}"):
        finish()
    here = row_of(node)
    targets = factory_rows()
    if not check(bool(targets), f"a row is still at {FACTORY_IP}: {rows_read()}"):
        finish()
    target = min(targets, key=lambda r: abs(r - here))
    if target != here:
        key(*["Down" if target > here else "Up"] * abs(target - here))
    name = rows_read()[target][0]
    expect_focus(lambda n, t=target: in_table_cell(n) and row_of(n) == t,
                 f"{abs(target - here)} Up/Down: on {name!r}, at {FACTORY_IP}")
    # Right past the information button to the settings button.
    key("Right", "Right")
    button = f"Change network settings, {name}"
    expect_focus(lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == button,
                 f"Right, Right: {button!r}")
    key("Return")
    dialog = wait_for(showing(pyatspi.ROLE_DIALOG, DIALOG), 10)
    if not check(dialog is not None, f"Return opens {DIALOG!r}"):
        finish()
    expect_focus(lambda n: n.getRole() == pyatspi.ROLE_PASSWORD_TEXT,
                 "the password entry has the focus")
    type_text(PASSWORD)
    key("Tab", "Tab")
    expect_focus(lambda n: n.getRole() == pyatspi.ROLE_TEXT and n.name == "IP address",
                 "Tab past the DHCP box: the IP address entry")
    type_text(new)
    key("Tab")
    expect_focus(lambda n: n.getRole() == pyatspi.ROLE_TEXT and n.name == "Network Mask",
                 "Tab: the mask entry")
    type_text(MASK)
    key("Tab")
    expect_focus(lambda n: n.getRole() == pyatspi.ROLE_TEXT and n.name == "Default Gateway",
                 "Tab: the gateway entry")
    type_text(GATEWAY)
    key("Return")
    alert = wait_for(showing(pyatspi.ROLE_ALERT), 40)
    said = " ".join(n.name for n in descendants(alert)
                    if n.getRole() == pyatspi.ROLE_LABEL) if alert else ""
    if not check(alert is not None and said.startswith("Success."),
                 f"Return sends: a result box says {said!r}"):
        finish()
    expect_focus(lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "OK",
                 "its OK button has the focus")
    key("Return")
    check(wait_for(lambda: showing(pyatspi.ROLE_ALERT)() is None, 5) is not None,
          "Return closes the result box")
    arrived = wait_for(lambda: any(link == link_of(new) for _, link in rows_read()), 30)
    check(arrived is not None, f"a row shows {new}: {rows_read()}")
    changed.append(new)

moved = time.monotonic()
rows = rows_read()
links = sorted(link for _, link in rows)
check(all(link_of(new) in links for new in planned) and link_of(FACTORY_IP) not in links,
      f"a row at each new address and none at {FACTORY_IP}: {rows}")
check(len(rows) == len(UUIDS) + 2, f"a row per unit, the other unit's and the foreign "
      f"device's: {[name for name, _ in rows]}")

print(f"figure (en): {moved - started:.1f} s from Search to the rows at their new addresses "
      f"(one unit after another)", flush=True)
print(f"figure (en): {presses} key presses, {inputs} inputs (a typed text one)", flush=True)
finish()
