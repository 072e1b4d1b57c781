#!/usr/bin/python3
"""Walks the running program through a whole job with the keyboard alone:
a search, the rows of both sections, a device's information dialog and web
page, the row menu and its columns submenu, a settings change that fails on
a wrong password and succeeds after one correction, and an export. Every
step is a real key press (xdotool) to the window that has the focus; after
each, the accessibility bus tells which object has the focus and what
appeared.

    keyboard_walk.py PROGRAM_NAME PID

Expects the program on the same session bus with its accessibility bridge
on, the demo lab's first network of devices plus "Keyboard Camera" (password
"secret") at KBD_CAMERA_IP, and in the environment KBD_WORK (a folder to
export to), KBD_OPENED (the file the stand-in browser writes each address it
is given to) and KBD_DEVSIM_LOG (the simulator's output). Prints one line
per check; the exit status is the number of failures (at most 100)."""
import csv
import os
import subprocess
import sys

import pyatspi

import atspi_util
from atspi_util import (MENU_ITEM_ROLES, FocusWatch, application, by_role, check, describe,
                        descendants, key, text_of, type_text, wait_for)

APP = sys.argv[1] if len(sys.argv) > 1 else "sondrik2"
PID = sys.argv[2] if len(sys.argv) > 2 else None
WORK = os.environ["KBD_WORK"]
OPENED = os.environ["KBD_OPENED"]
DEVSIM_LOG = os.environ["KBD_DEVSIM_LOG"]
CAMERA_IP = os.environ.get("KBD_CAMERA_IP", "198.18.1.18")
CAMERA = "Keyboard Camera"
OFFICE = "Office Access Point"
# Their rows: units of a model listed more than once end in their UUID's end.
CAMERA_ROW = CAMERA + " (\u2026000000b1)"
OFFICE_ROW = OFFICE + " (\u2026c612010a)"
LEGACY = "Legacy Protocol Devices"
watch = FocusWatch()


def finish():
    sys.exit(min(atspi_util.failures, 100))


def enabled(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_ENABLED) and states.contains(pyatspi.STATE_SENSITIVE)


def has_state(node, state):
    return node is not None and node.getState().contains(state)


def expect_focus(test, what, seconds=5):
    """Waits until the focused object passes test (a screen reader's view
    lags behind the keys); checks and returns it, or None."""
    seen = [None]

    def probe():
        node = watch.focused(app)
        seen[0] = node
        return node if node is not None and test(node) else None

    node = wait_for(probe, seconds)
    check(node is not None, f"{what} (the focus is on {describe(node or seen[0])}"
          + ("" if node is not None else f"; the X input focus is on {x_focus()}") + ")")
    return node


def x_focus():
    """The window that takes the keys, as the X server says."""
    found = subprocess.run(["xdotool", "getwindowfocus", "getwindowname"],
                           capture_output=True, text=True, timeout=10)
    return repr(found.stdout.strip()) if found.returncode == 0 else "no window of a program"


def is_button(name):
    return lambda node: node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == name


def row_of(node):
    """The row of the device table that a focused cell is in, or None."""
    if node.getRole() != pyatspi.ROLE_TABLE_CELL or node.parent is None:
        return None
    if node.parent.getRole() != pyatspi.ROLE_TABLE or node.parent.name != "Devices":
        return None
    return node.parent.queryTable().getRowAtIndex(node.getIndexInParent())


def on_row(row):
    """The test that the focus is on the name cell of a device row: the
    cursor moves in whole rows and stands in the name column."""
    return lambda node: row_of(node) == row and node.name == names[row]


def showing(role, name=None):
    return lambda: next((node for node in descendants(app)
                         if node.getRole() == role and (name is None or node.name == name)
                         and has_state(node, pyatspi.STATE_SHOWING)), None)


def menu_item(name=None):
    return lambda node: node.getRole() in MENU_ITEM_ROLES and (name is None or node.name == name)


def closed(node):
    """A window that is no longer shown (or has gone)."""
    try:
        return not has_state(node, pyatspi.STATE_SHOWING)
    except Exception:
        return True


def visible_windows():
    """The program's windows the X server shows (a menu is one of its own)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", APP],
                           capture_output=True, text=True, timeout=10)
    return set(found.stdout.split())


def open_menu():
    """The Menu key, and a wait until its menu is on screen: a Down pressed
    before would go to the table instead (a busy machine shows it late)."""
    before = visible_windows()
    key("Menu")
    check(wait_for(lambda: visible_windows() - before, 10) is not None,
          "the Menu key shows a menu")


def pick_in_menu(name, what):
    """Down through the menu just opened until `name` is the active item;
    the presses are counted from the menu's items as the bus lists them.
    The open menu, or None."""
    # A menu opened from the keyboard has no active item until the first
    # arrow; the first Down makes its first item active.
    key("Down")
    first = expect_focus(menu_item(), f"{what} opens a menu: Down makes an item active")
    if first is None:
        return None
    menu = first.parent
    items = [menu.getChildAtIndex(i) for i in range(menu.childCount)]
    missing = sum(node is None for node in items)
    check(missing == 0, f"{what}: each of the menu's {len(items)} entries is an object on the bus"
          + (f" ({missing} are not)" if missing else ""))
    labels = [node.name for node in items if node is not None
              and node.getRole() in MENU_ITEM_ROLES and enabled(node) and node.name]
    if not check(first.name == labels[0] and name in labels,
                 f"{what}: the menu ({describe(menu)}) starts at its first item and offers "
                 f"{name!r}: {labels}"):
        return None
    presses = labels.index(name)
    key(*["Down"] * presses)
    found = expect_focus(menu_item(name),
                         f"{what}: {presses + 1} Down to {name!r}, the active menu item")
    return menu if found is not None else None


def rows_read():
    grid = table.queryTable()
    return [(grid.getAccessibleAt(r, 0).name, grid.getRowDescription(r))
            for r in range(grid.nRows)]


def moves(row_from, row_to):
    """The arrow presses from one device row to another."""
    return ["Down"] * (row_to - row_from) if row_to >= row_from else ["Up"] * (row_from - row_to)


def devsim_lines(prefix):
    with open(DEVSIM_LOG, encoding="utf-8", errors="replace") as log:
        return [line for line in log if line.startswith(prefix)]


def alert_text(alert):
    return " ".join(node.name for node in descendants(alert)
                    if node.getRole() == pyatspi.ROLE_LABEL and node.name)


# 1. Start: the Search button has the focus; Space presses it (Return
# presses a window's push button only in a dialog).
app = wait_for(lambda: application(APP), 20)
if not check(app is not None, "the program is on the accessibility bus"):
    finish()
window = wait_for(lambda: by_role(app, pyatspi.ROLE_FRAME), 10)
check(window is not None, "the main window is shown")
# The one step that is not a key: the window takes the X input focus, as a
# window manager gives it to a new window.
if PID:
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", PID,
                            "--name", "Sondrik"], capture_output=True, text=True, timeout=20)
    x_window = found.stdout.split()[0] if found.stdout.split() else None
    check(x_window is not None, "the main window is on the X display")
    if x_window:
        subprocess.run(["xdotool", "windowfocus", "--sync", x_window], timeout=20)
search = wait_for(lambda: by_role(app, pyatspi.ROLE_PUSH_BUTTON, "Search"), 10)
table = wait_for(lambda: by_role(app, pyatspi.ROLE_TABLE, "Devices"), 10)
if not check(search is not None and table is not None, "the Search button and the table are found"):
    finish()
expect_focus(is_button("Search"), "at the start the Search button has the focus", 10)
key("space")
check(wait_for(lambda: search.name == "Searching..." or not enabled(search), 5) is not None,
      "Space on it starts a search: " + repr(search.name))
# The nine demo rows (one device answers both searches) and the camera.
done = wait_for(lambda: search.name == "Search" and enabled(search)
                and table.queryTable().nRows >= 10
                and all(name and not name.startswith("198.18.1.1") or section == LEGACY
                        for name, section in rows_read()), 40)
rows = rows_read()
check(done is not None, f"the search ends with the button enabled, reading 'Search': {rows}")
names = [name for name, _ in rows]
if not check(OFFICE_ROW in names and CAMERA_ROW in names and rows and rows[-1][1] == LEGACY,
             "the rows hold the office access point, the camera and a legacy row last"):
    finish()
expect_focus(is_button("Search"), "after the search the focus is back on the Search button")

# 2. The table is one Tab stop.
key("Tab")
expect_focus(on_row(0), f"Tab: the focus is on the table's first device row, {names[0]!r}")
key("Tab")
expect_focus(is_button("Search"),
             "Tab again leaves the table for the Search button, past the rows' buttons")
key("shift+Tab")
expect_focus(on_row(0), "Shift+Tab: back on the first device row")

# 3. End and Home reach both ends, across the sections.
last = len(names) - 1
key("End")
if expect_focus(on_row(last), f"End: the focus is on the last row, {names[last]!r}"):
    check(table.queryTable().getRowDescription(last) == LEGACY,
          "the last row is in the legacy section: "
          + repr(table.queryTable().getRowDescription(last)))
key("Home")
expect_focus(on_row(0), "Home: the first row again")

# 4. The information button of a row, and its dialog.
office = names.index(OFFICE_ROW)
if office:
    key(*moves(0, office))
expect_focus(on_row(office), f"{office} Down: the focus is on {OFFICE_ROW!r}")
key("Right")
expect_focus(is_button(f"Device information, {OFFICE_ROW}"),
             "Right: the focus is on the row's information button")
key("Return")
info = wait_for(showing(pyatspi.ROLE_DIALOG, OFFICE), 10)
if check(info is not None, "Return on it opens the information dialog, named after the device"):
    expect_focus(lambda node: node in list(descendants(info)),
                 "the information dialog has the focus")
key("Escape")
check(wait_for(lambda: showing(pyatspi.ROLE_DIALOG, OFFICE)() is None, 5) is not None,
      "Escape closes it")
expect_focus(lambda node: is_button(f"Device information, {OFFICE_ROW}")(node)
             or on_row(office)(node), "the focus is back on the button or its row")

# 5. The row's web page.
key("Left")
expect_focus(on_row(office), "Left: back on the row")
link = table.queryTable().getAccessibleAt(office, 1).name


def opened():
    if not os.path.exists(OPENED):
        return None
    with open(OPENED, encoding="utf-8") as file:
        return file.read().split()


key("Return")
got = wait_for(opened, 10)
check(link == "http://198.18.1.10/index.html" and got == [link],
      f"Return on the row opens its web page {link!r} in the browser: {got}")

# 6. The row menu from the keyboard, and an entry of it.
open_menu()
menu = pick_in_menu("Device information", "the Menu key")
if menu is not None:
    key("Return")
    check(wait_for(lambda: closed(menu), 5) is not None, "Return closes the menu")
    info = wait_for(showing(pyatspi.ROLE_DIALOG, OFFICE), 10)
    check(info is not None, "Return on it opens the information dialog")
    key("Escape")
    check(wait_for(lambda: showing(pyatspi.ROLE_DIALOG, OFFICE)() is None, 5) is not None,
          "Escape closes it")
expect_focus(on_row(office), "the focus is back on the row")

# 7. The columns submenu of the row menu.
grid = table.queryTable()
before = [grid.getColumnDescription(c) for c in range(grid.nColumns)]
check("Address" not in before, f"no Address column at first: {before}")
open_menu()
menu = pick_in_menu("Show columns", "the Menu key again")
submenu = None
if menu is not None:
    key("Right")
    entry = expect_focus(lambda node: menu_item("Address")(node) and node.parent != menu,
                         "Right opens the submenu, on 'Address'")
    if entry is not None:
        submenu = entry.parent
        check(not has_state(entry, pyatspi.STATE_CHECKED), "'Address' is not checked yet")
    key("Return")


def columns():
    grid = table.queryTable()
    return [grid.getColumnDescription(c) for c in range(grid.nColumns)]


check(wait_for(lambda: "Address" in columns(), 5) is not None,
      f"Return on it shows the Address column: {columns()}")
check(menu is not None and submenu is not None
      and wait_for(lambda: closed(menu) and closed(submenu), 5) is not None,
      "and the menus close")
expect_focus(on_row(office), "the focus is back on the row")

# 8. A settings change: a wrong password, then one correction.
camera = names.index(CAMERA_ROW)
key(*moves(office, camera))
expect_focus(on_row(camera), f"the arrows reach {CAMERA_ROW!r}")
key("Right")
expect_focus(is_button(f"Device information, {CAMERA_ROW}"), "Right: its information button")
key("Right")
expect_focus(is_button(f"Change network settings, {CAMERA_ROW}"), "Right: its settings button")
key("Return")
dialog = wait_for(showing(pyatspi.ROLE_DIALOG, "Change settings..."), 10)
if not check(dialog is not None, "Return on it opens the settings dialog"):
    finish()
expect_focus(lambda node: node.getRole() == pyatspi.ROLE_PASSWORD_TEXT,
             "the password entry has the focus")
entries = {name: by_role(dialog, pyatspi.ROLE_TEXT, name)
           for name in ("IP address", "Network Mask", "Default Gateway")}
texts = {name: entry is not None and text_of(entry) for name, entry in entries.items()}
check(texts == {name: "" for name in entries},
      f"the address entries read empty before typing: {texts}")
type_text("wrongpass")
key("Tab")
dhcp = expect_focus(lambda node: node.getRole() == pyatspi.ROLE_CHECK_BOX
                    and node.name == "Get IP from DHCP", "Tab: the DHCP check box")
key("space")
check(dhcp is not None and wait_for(lambda: has_state(dhcp, pyatspi.STATE_CHECKED), 3)
      is not None, "Space checks it")
key("Return")
check(wait_for(lambda: showing(pyatspi.ROLE_DIALOG, "Change settings...")() is None, 5)
      is not None, "Return sends the settings: the dialog closes")
status = wait_for(lambda: next((node for node in descendants(window)
                                if node.getRole() == pyatspi.ROLE_LABEL
                                and f"Changing the settings of {CAMERA}" in node.name), None), 5)
check(status is not None, "the status line says the change runs")
# The device does not answer a wrong password: the exchange waits it out.
alert = wait_for(showing(pyatspi.ROLE_ALERT), 30)
said = alert_text(alert) if alert else ""
check(alert is not None and said.startswith("Error.") and CAMERA in said,
      f"an error box names the device: {said!r}")
check(len(devsim_lines(f"mipas {CAMERA_IP} refused")) >= 1,
      "the device refused the wrong password")
if alert:
    expect_focus(is_button("OK"), "its OK button has the focus")
key("Return")
check(wait_for(lambda: showing(pyatspi.ROLE_ALERT)() is None, 5) is not None,
      "Return closes the error box")
expect_focus(is_button(f"Change network settings, {CAMERA_ROW}"),
             "the focus is back on the settings button")
key("Return")
dialog = wait_for(showing(pyatspi.ROLE_DIALOG, "Change settings..."), 10)
if not check(dialog is not None, "Return on it opens the settings dialog again"):
    finish()
password = expect_focus(lambda node: node.getRole() == pyatspi.ROLE_PASSWORD_TEXT,
                        "the password entry has the focus")
kept = password.queryText().characterCount if password is not None else None
check(kept == len("wrongpass"), f"it holds the password typed last: {kept} characters")
dhcp = by_role(dialog, pyatspi.ROLE_CHECK_BOX, "Get IP from DHCP")
check(has_state(dhcp, pyatspi.STATE_CHECKED), "DHCP is still checked")
key("ctrl+a")
type_text("secret")
key("Return")
alert = wait_for(showing(pyatspi.ROLE_ALERT), 30)
said = alert_text(alert) if alert else ""
check(alert is not None and said.startswith("Success."), f"then a success box: {said!r}")
check(len(devsim_lines(f"mipas {CAMERA_IP} accepted dhcp=1")) == 1,
      "the device took the settings, with DHCP")
key("Return")
check(wait_for(lambda: showing(pyatspi.ROLE_ALERT)() is None, 5) is not None,
      "Return closes the success box")
expect_focus(is_button(f"Change network settings, {CAMERA_ROW}"),
             "the focus is back on the settings button")

# 9. Export.
path = os.path.join(WORK, "keyboard-export.csv")
key("ctrl+s")
save = wait_for(lambda: next((node for node in descendants(app)
                              if node.getRole() in (pyatspi.ROLE_DIALOG,
                                                    pyatspi.ROLE_FILE_CHOOSER)
                              and node.name.startswith("Export")
                              and has_state(node, pyatspi.STATE_SHOWING)), None), 10)
if check(save is not None, "Ctrl+S opens the save dialog: " + describe(save)):
    expect_focus(lambda node: node.getRole() == pyatspi.ROLE_TEXT and node in list(descendants(save)),
                 "its file name entry has the focus")
    key("ctrl+a")
    type_text(path)
    key("Return")
    check(wait_for(lambda: os.path.exists(path), 10) is not None, f"Return saves {path}")
    if os.path.exists(path):
        with open(path, encoding="utf-8", newline="") as file:
            table_rows = list(csv.reader(file))
        exported = [row for row in table_rows[1:] if row]
        check(len(table_rows) > 1 and CAMERA in sum(exported, [])
              and len(exported) == len(names),
              f"it holds a header line and a line per row: {table_rows[:1]}, "
              f"{len(exported)} rows")
    check(wait_for(lambda: closed(save), 5) is not None, "the save dialog closes")
    expect_focus(is_button(f"Change network settings, {CAMERA_ROW}"),
                 "the focus is back on the settings button")

finish()
