#!/usr/bin/python3
"""Walks the running program through a batch of settings changes with the
keyboard alone: a search, the row menu's "Select the units at one address"
on one of a box of units that share their factory address, Ctrl+Shift+E for
the batch dialog, one password and a first address, the change, each unit's
state and the summary, the report saved as CSV, and the rows at their new
addresses. Every step is a key press (xdotool) to the window that has the
focus; what has the focus and what appeared is read over the accessibility
bus, in the language the program was started in.

    batch_walk.py PROGRAM_NAME PID

Expects the program on the same session bus with its accessibility bridge
on, and in the environment BATCH_LANGUAGE (en, de, ...: the texts to expect
are read from translations/sondrik2_<language>.ts), BATCH_UUIDS (the units
at BATCH_FACTORY_IP, all with the password BATCH_PASSWORD), BATCH_OTHER (the
name of another unit of their model, listed elsewhere), BATCH_FIRST (the
first new address) and BATCH_REPORT (the report's path). Prints one line per
check and, at the end, the time from Search to the rows at their new
addresses and the keys pressed; the exit status is the number of failures
(at most 100)."""
import csv
import os
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

import pyatspi

import atspi_util
from atspi_util import (MENU_ITEM_ROLES, FocusWatch, application, by_role, check, describe,
                        descendants, text_of, wait_for)

APP = sys.argv[1] if len(sys.argv) > 1 else "sondrik2"
PID = sys.argv[2] if len(sys.argv) > 2 else None
LANGUAGE = os.environ.get("BATCH_LANGUAGE", "en")
UUIDS = os.environ["BATCH_UUIDS"].split()
FACTORY_IP = os.environ.get("BATCH_FACTORY_IP", "198.18.1.64")
PASSWORD = os.environ["BATCH_PASSWORD"]
OTHER = os.environ["BATCH_OTHER"]
FIRST = os.environ["BATCH_FIRST"]
REPORT = os.environ["BATCH_REPORT"]
# A unit's row ends in its UUID's end, "(…00003401)", whatever its name (a
# unit that shares its address may show the description of another).
ENDS = {uuid[-8:] for uuid in UUIDS}
# The focus events, listened to once the program is on the bus.
watch = None


class Texts:
    """The program's texts in the language it runs in, as its translation
    file gives them: the source text where there is none (English, or a
    text not translated yet)."""

    def __init__(self, language):
        self._found = {}
        self._plural = (lambda n: 0 if n == 1 else 1)
        if language == "en":
            return
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                            "translations", f"sondrik2_{language}.ts")
        # The plural rule: the languages this program speaks beside English
        # (German, French, Spanish) have two forms; French counts 0 as one.
        if language == "fr":
            self._plural = (lambda n: 0 if n <= 1 else 1)
        for context in ElementTree.parse(path).getroot().iter("context"):
            name = context.findtext("name")
            for message in context.iter("message"):
                translation = message.find("translation")
                if translation is None:
                    continue
                forms = [form.text or "" for form in translation.iter("numerusform")]
                self._found[(name, message.findtext("source"))] = forms or [translation.text or ""]

    def __call__(self, context, source, n=None):
        forms = [form for form in self._found.get(("sondrik::" + context, source), []) if form]
        text = (forms[min(self._plural(n), len(forms) - 1)] if n is not None else forms[0]) \
            if forms else source
        return text.replace("%n", str(n)) if n is not None else text


tr = Texts(LANGUAGE)

# Keys pressed (a chord such as Ctrl+Shift+E is one press, each typed
# character another) and inputs (a typed text counts once), but for the
# report's path.
presses = 0
inputs = 0


def key(*names):
    global presses, inputs
    presses += len(names)
    inputs += len(names)
    atspi_util.key(*names)


def type_text(text, counted=True):
    global presses, inputs
    if counted:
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


def closed(node):
    """A window that is no longer shown (or has gone)."""
    try:
        return not has_state(node, pyatspi.STATE_SHOWING)
    except Exception:
        return True


def x_focus():
    """The window that takes the keys, as the X server says."""
    found = subprocess.run(["xdotool", "getwindowfocus", "getwindowname"],
                           capture_output=True, text=True, timeout=10)
    return repr(found.stdout.strip()) if found.returncode == 0 else "no window of a program"


def expect_focus(test, what, seconds=5):
    """Waits until the focused object passes test (a screen reader's view
    lags behind the keys); checks and returns it, or None."""
    seen = [None]

    def probe():
        node = focused()
        seen[0] = node
        return node if node is not None and test(node) else None

    node = wait_for(probe, seconds)
    check(node is not None, f"{what} (the focus is on {describe(node or seen[0])}"
          + ("" if node is not None else f"; the X input focus is on {x_focus()}") + ")")
    return node


def focused():
    """The object that has the focus: the one the last focus event named
    while it still says so, else the innermost under the program that says
    it is focused. (A table's current cell says it is focused when another
    control of its window has the focus: Qt's stock table does so.)"""
    watch.pump()
    node = watch._last
    try:
        if has_state(node, pyatspi.STATE_FOCUSED) and has_state(node, pyatspi.STATE_SHOWING):
            # A table takes the focus event; its current cell is what has it.
            return atspi_util.focused(node) or node
    except Exception:  # gone meanwhile
        pass
    return watch.focused(app)


def is_button(name):
    return lambda node: node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == name


def showing(role, name=None, within=None):
    return lambda: next((node for node in descendants(within or app)
                         if node.getRole() == role and (name is None or node.name == name)
                         and has_state(node, pyatspi.STATE_SHOWING)), None)


def menu_item(name=None):
    return lambda node: node.getRole() in MENU_ITEM_ROLES and (name is None or node.name == name)


def visible_windows():
    """The program's windows the X server shows (a menu is one of its own)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", APP],
                           capture_output=True, text=True, timeout=10)
    return set(found.stdout.split())


def open_menu(keys):
    """The row menu, and a wait until it is on screen: a Down pressed before
    would go to the table instead (a busy machine shows it late)."""
    before = visible_windows()
    key(keys)
    return check(wait_for(lambda: visible_windows() - before, 10) is not None,
                 f"{keys} shows a menu")


def pick_in_menu(keys, name, what):
    """Opens the menu and goes Down through it until `name` is the active
    item (the presses counted from the menu's items as the bus lists them:
    a disabled entry is passed over). The open menu, or None. A menu whose
    item the first Down does not make active on the bus (seen now and then
    on a busy machine) is closed with Escape and opened once more, and that
    is said."""
    first = None
    for attempt in range(2):
        if not open_menu(keys):
            return None
        # A menu opened from the keyboard has no active item until the first Down.
        key("Down")
        first = wait_for(lambda: menu_item()(focused()), 5)
        if first is not None or attempt:
            break
        print(f"note: {what}: after Down no menu item is active on the bus (the last focus "
              f"event was for {describe(watch._last)}, the X input focus is on {x_focus()}); "
              "Escape, and the menu is opened once more", flush=True)
        key("Escape")
        wait_for(lambda: row_of(focused()) is not None, 5)
    first = expect_focus(menu_item(), f"{what}: Down makes an item active", 1)
    if first is None:
        return None
    menu = first.parent
    items = [menu.getChildAtIndex(i) for i in range(menu.childCount)]
    labels = [node.name for node in items if node is not None
              and node.getRole() in MENU_ITEM_ROLES and enabled(node) and node.name]
    if not check(bool(labels) and first.name == labels[0] and name in labels,
                 f"{what}: the menu starts at its first item and offers {name!r}: {labels}"):
        return None
    steps = labels.index(name)
    if steps:
        key(*["Down"] * steps)
    found = expect_focus(menu_item(name), f"{what}: {steps + 1} Down to {name!r}")
    return menu if found is not None else None


def columns_of(table):
    grid = table.queryTable()
    return [grid.getColumnDescription(c) for c in range(grid.nColumns)]


def rows_read():
    """The device table's rows: name, description and section of each."""
    grid = table.queryTable()
    rows = []
    for r in range(grid.nRows):
        cell = grid.getAccessibleAt(r, 0)
        rows.append((cell.name, cell.description, grid.getRowDescription(r)))
    return rows


def end_of(name):
    """The UUID's end a unit's row name ends in, or None."""
    return name[-9:-1] if name.endswith(")") and name[-9:-1] in ENDS else None


def unit_rows(rows):
    return [i for i, (name, _, _) in enumerate(rows) if end_of(name)]


def row_of(node):
    """The row of the device table that a focused cell is in, or None."""
    if node.getRole() != pyatspi.ROLE_TABLE_CELL or node.parent is None:
        return None
    if node.parent.getRole() != pyatspi.ROLE_TABLE or node.parent.name != table.name:
        return None
    return node.parent.queryTable().getRowAtIndex(node.getIndexInParent())


def on_row(row, name):
    return lambda node: row_of(node) == row and node.name == name


def cell_texts(grid, column):
    return [grid.getAccessibleAt(r, column).name for r in range(grid.nRows)]


def next_address(address, step):
    parts = address.split(".")
    return ".".join(parts[:3] + [str(int(parts[3]) + step)])


# 1. Start: the main window takes the X input focus (the one step that is
# not a key: a window manager gives it to a new window).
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
SEARCH = tr("Sondrik2", "Search")
search = wait_for(lambda: by_role(app, pyatspi.ROLE_PUSH_BUTTON, SEARCH), 10)
table = wait_for(lambda: by_role(window, pyatspi.ROLE_TABLE), 10)
if not check(search is not None and table is not None,
             f"the {SEARCH!r} button and the device table are found"):
    finish()
check(table.name == tr("DeviceView", "Devices"), f"the table is named {table.name!r}")
expect_focus(is_button(SEARCH), "at the start the Search button has the focus", 10)

# 2. F5 searches; the units' rows, the other unit's and the foreign device's.
started = time.monotonic()
key("F5")
check(wait_for(lambda: not enabled(search) or search.name != SEARCH, 5) is not None,
      f"F5 starts a search: {search.name!r}")
done = wait_for(lambda: search.name == SEARCH and enabled(search)
                and len(unit_rows(rows_read())) == len(UUIDS)
                and any(name.startswith(OTHER) for name, _, _ in rows_read()), 40)
rows = rows_read()
check(done is not None, f"the search ends with a row for each unit and for {OTHER!r}: "
      f"{[name for name, _, _ in rows]}")
units = unit_rows(rows)
if not check(len(units) == len(UUIDS), f"{len(UUIDS)} unit rows"):
    finish()
unit_names = [rows[i][0] for i in units]
check(all(FACTORY_IP in rows[i][1] for i in units),
      "each unit's name cell describes the address it shares: "
      + str([rows[i][1] for i in units]))

# 3. Tab into the table, the arrows to the first unit, its row menu.
key("Tab")
expect_focus(on_row(0, rows[0][0]), f"Tab: the focus is on the first row, {rows[0][0]!r}")
if units[0]:
    key(*["Down"] * units[0])
expect_focus(on_row(units[0], unit_names[0]), f"{units[0]} Down: on {unit_names[0]!r}")
SELECT = tr("SondrikTable", "Select the units at one address")
menu = pick_in_menu("Menu", SELECT, "the Menu key")
if menu is not None:
    key("Return")
    check(wait_for(lambda: closed(menu), 5) is not None, "Return closes the menu")
grid = table.queryTable()
selected = wait_for(lambda: sorted(grid.getSelectedRows()) == units and list(units), 5)
check(selected is not None, f"the units' rows are selected, the other unit's not: "
      f"rows {sorted(grid.getSelectedRows())}, units at {units}")
expect_focus(on_row(units[0], unit_names[0]), "the focus is back on the unit's row")

# 4. The batch dialog.
key("ctrl+shift+e")
TABLE_NAME = tr("BatchDialog", "Devices to change")
dialog = wait_for(lambda: next((node for node in descendants(app)
                                if node.getRole() == pyatspi.ROLE_DIALOG
                                and has_state(node, pyatspi.STATE_SHOWING)
                                and by_role(node, pyatspi.ROLE_TABLE, TABLE_NAME)), None), 10)
if not check(dialog is not None, f"Ctrl+Shift+E opens the batch dialog ({TABLE_NAME!r})"):
    finish()
title = tr("SettingsFlow", "Change network settings of %n devices", len(UUIDS))
check(dialog.name == title, f"it is titled {dialog.name!r}")
batch = by_role(dialog, pyatspi.ROLE_TABLE, TABLE_NAME).queryTable()
columns = columns_of(by_role(dialog, pyatspi.ROLE_TABLE, TABLE_NAME))
wanted_columns = [tr("BatchDialog", text) for text in
                  ("Name", "UUID", "Current address", "New address", "State")]
if not check(columns == wanted_columns, f"its columns: {columns}"):
    finish()
NAME, UUID, CURRENT, NEW, STATE = range(5)
listed = cell_texts(batch, NAME)
check(sorted(listed) == sorted(unit_names) and batch.nRows == len(UUIDS),
      f"it lists the {len(UUIDS)} units: {listed}")
check(cell_texts(batch, CURRENT) == [FACTORY_IP] * len(UUIDS),
      f"each at {FACTORY_IP}: {cell_texts(batch, CURRENT)}")
password = expect_focus(lambda node: node.getRole() == pyatspi.ROLE_PASSWORD_TEXT
                        and node in list(descendants(dialog)), "the password entry has the focus")

# 5. The password, Tab to the first address (past the DHCP box), the mask
# already filled from this computer's subnet.
type_text(PASSWORD)
check(password is not None and password.queryText().characterCount == len(PASSWORD),
      "the password is typed")
key("Tab")
expect_focus(lambda node: node.getRole() == pyatspi.ROLE_CHECK_BOX
             and node.name == tr("BatchDialog", "Get IP from DHCP for all"), "Tab: the DHCP box")
key("Tab")
FIRST_NAME = tr("BatchDialog", "First address")
first = expect_focus(lambda node: node.getRole() == pyatspi.ROLE_TEXT and node.name == FIRST_NAME,
                     f"Tab: the {FIRST_NAME!r} entry")
type_text(FIRST)
mask = by_role(dialog, pyatspi.ROLE_TEXT, tr("BatchDialog", "Network mask"))
check(mask is not None and text_of(mask) == "255.255.255.0",
      f"the mask is filled: {mask is not None and text_of(mask)!r}")
planned = [next_address(FIRST, i) for i in range(len(UUIDS))]
check(wait_for(lambda: cell_texts(batch, NEW) == planned, 5) is not None,
      f"the new addresses are counted up from {FIRST}: {cell_texts(batch, NEW)}")
check(sorted(cell[-8:] for cell in cell_texts(batch, UUID)) == sorted(ENDS),
      f"their UUIDs: {cell_texts(batch, UUID)}")
# Each unit's new address, by its UUID's end.
new_of = {uuid[-8:]: new for uuid, new in zip(cell_texts(batch, UUID), cell_texts(batch, NEW))}
OK = tr("BatchDialog", "Change %n devices", len(UUIDS))
ok = wait_for(lambda: by_role(dialog, pyatspi.ROLE_PUSH_BUTTON, OK), 5)
check(ok is not None and wait_for(lambda: enabled(ok), 20) is not None,
      f"{OK!r} is enabled once the checks are done")
check(all(not text for text in cell_texts(batch, STATE)),
      f"no row has a problem: {cell_texts(batch, STATE)}")

# 6. Return sends; the summary, each unit's state.
sent = time.monotonic()
key("Return")
SUMMARY = tr("BatchDialog", "All %n devices changed.", len(UUIDS))
summary = wait_for(showing(pyatspi.ROLE_LABEL, SUMMARY, dialog), 60)
ended = time.monotonic()
check(summary is not None, f"Return sends: the dialog ends with {SUMMARY!r} "
      f"(it says {[n.name for n in descendants(dialog) if n.getRole() == pyatspi.ROLE_LABEL]})")
DONE_STATES = {tr("BatchDialog", "confirmed"), tr("BatchDialog", "found at the new address")}
states = cell_texts(batch, STATE)
check(all(state in DONE_STATES for state in states), f"each unit's state says so: {states}")
CLOSE = tr("BatchDialog", "Close")
expect_focus(is_button(CLOSE), f"the focus is on {CLOSE!r}")

# The rows behind the dialog follow the units to their new addresses.
AT_NEW = tr("SondrikTableModel", "Changed to %1: at its new address.")


def at_new_addresses():
    shown = {end_of(name): description for name, description, _ in rows_read()}
    return all(AT_NEW.replace("%1", new) in shown.get(end, "") for end, new in new_of.items())


def unit_descriptions():
    return {name: description for name, description, _ in rows_read()
            if end_of(name)}


arrived = wait_for(at_new_addresses, 30)
moved = time.monotonic()
check(arrived is not None, f"each unit's row says it is at its new address: {unit_descriptions()}")

# 7. The report: Shift+Tab to its button (the buttons of the end stand
# before Close), Space presses it (Return is OK wherever the focus is).
SAVE = tr("BatchDialog", "Save report")
key("shift+Tab")
expect_focus(is_button(SAVE), f"Shift+Tab: {SAVE!r}")
key("space")
save = wait_for(lambda: next((node for node in descendants(app)
                              if node.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILE_CHOOSER)
                              and node.name == SAVE and node != dialog
                              and has_state(node, pyatspi.STATE_SHOWING)), None), 10)
if check(save is not None, "Space opens the save dialog: " + describe(save)):
    entry = expect_focus(lambda node: node.getRole() == pyatspi.ROLE_TEXT
                         and node in list(descendants(save)), "its file name entry has the focus")
    check(entry is not None and text_of(entry).endswith(".csv"),
          f"it offers a CSV file: {entry is not None and text_of(entry)!r}")
    key("ctrl+a")
    type_text(REPORT, counted=False)
    key("Return")
    check(wait_for(lambda: os.path.exists(REPORT), 10) is not None, f"Return saves {REPORT}")
    check(wait_for(lambda: closed(save), 5) is not None, "the save dialog closes")
    expect_focus(is_button(SAVE), "the focus is back on the report's button")
if os.path.exists(REPORT):
    with open(REPORT, encoding="utf-8", newline="") as file:
        text = file.read()
    lines = [line for line in text.splitlines() if line]
    check(len(lines) == 1 + len(UUIDS), f"the report has a header and a line per unit: {lines}")
    check(PASSWORD not in text, "the report holds no password")
    with open(REPORT, encoding="utf-8", newline="") as file:
        report = list(csv.DictReader(file))
    got = {row.get("uuid"): (row.get("old_address"), row.get("new_address"), row.get("result"))
           for row in report}
    check(sorted(got) == sorted(UUIDS)
          and all(old == FACTORY_IP and new in planned
                  and result in ("confirmed", "found at the new address")
                  for old, new, result in got.values())
          and sorted(new for _, new, _ in got.values()) == planned,
          f"a line per unit, from {FACTORY_IP} to its new address: {got}")

# 8. Escape closes the dialog, back to the table, its rows as they were.
key("Escape")
check(wait_for(lambda: closed(dialog), 5) is not None, "Escape closes the batch dialog")
expect_focus(lambda node: row_of(node) is not None, "the focus is back in the device table")
check(at_new_addresses(), f"the rows still say so: {unit_descriptions()}")
rows = rows_read()
check(len(unit_rows(rows)) == len(UUIDS) and len(rows) == len(UUIDS) + 2,
      f"still a row per unit, beside the other unit and the foreign device: "
      f"{[name for name, _, _ in rows]}")
check(not any(FACTORY_IP in rows[i][1] for i in unit_rows(rows)),
      f"none says it shares {FACTORY_IP} any more: {unit_descriptions()}")

print(f"figure ({LANGUAGE}): {moved - started:.1f} s from Search to the rows at their new "
      f"addresses ({ended - sent:.1f} s from OK to the summary, {moved - ended:.1f} s from "
      f"there to the last row)", flush=True)
print(f"figure ({LANGUAGE}): {presses} key presses, {inputs} inputs (a typed text one; the "
      f"report's path left out)", flush=True)
finish()
