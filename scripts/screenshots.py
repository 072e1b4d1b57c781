#!/usr/bin/python3
"""Takes the README's screenshots of the running program, driving it over the
accessibility bus as a user's screen reader would: the device list after a
search, the information dialog and the settings dialog of one device, the
list with its optional columns shown and a row's menu open, and the list
between searches: two units at one address, and a device that has gone.

    screenshots.py PROGRAM_NAME OUTPUT_DIR
    screenshots.py PROGRAM_NAME OUTPUT_DIR --list-only SEARCH_BUTTON FILE

The second form takes only the list after a search, of a program that
speaks another language (its Search button's name given).

Run by screenshots.sh inside the demo lab, on the program's X display and
session bus."""
import os
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import atspi_util  # noqa: E402
from atspi_util import by_role, press, row_buttons  # noqa: E402

APP, OUT = sys.argv[1], sys.argv[2]
DEVICE = "Office Access Point"


def wait_for(find, seconds, what):
    found = atspi_util.wait_for(find, seconds)
    if not found:
        sys.exit(f"screenshots: no {what} after {seconds} s")
    return found


def window_id(title):
    out = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{title}$"],
                         capture_output=True, text=True, timeout=20, check=True).stdout
    return out.split()[0]


def shoot(title, file):
    # The pointer away from the window, so that nothing is lit up.
    subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
    time.sleep(0.5)
    xwd = subprocess.run(["xwd", "-silent", "-id", window_id(title)], capture_output=True,
                         check=True).stdout
    subprocess.run(["convert", "xwd:-", os.path.join(OUT, file)], input=xwd, check=True)
    print("screenshots: " + os.path.join(OUT, file), flush=True)


def geometry(window):
    shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                           capture_output=True, text=True, check=True).stdout
    values = dict(line.split("=", 1) for line in shell.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def shoot_with_popup(title, file, keep_pointer=False):
    """The window with the menu (or tooltip) open over it. A popup is a
    window of its own, which a shot of the main window leaves out and one of
    the screen shows black (another depth): each is taken alone and the
    popup laid over. A tooltip needs the pointer where it is."""
    if not keep_pointer:
        subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
        time.sleep(0.5)
    main = window_id(title)
    x, y, _, _ = geometry(main)
    layers = []
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", APP],
                           capture_output=True, text=True, check=False).stdout.split()
    for window in found:
        if window == main:
            continue
        wx, wy, width, height = geometry(window)
        if width < 20 or height < 20:
            continue
        image = os.path.join(OUT, f".popup-{window}.png")
        xwd = subprocess.run(["xwd", "-silent", "-id", window], capture_output=True,
                             check=True).stdout
        subprocess.run(["convert", "xwd:-", "-alpha", "off", image], input=xwd, check=True)
        layers += [image, "-geometry", f"+{wx - x}+{wy - y}", "-composite"]
    xwd = subprocess.run(["xwd", "-silent", "-id", main], capture_output=True, check=True).stdout
    subprocess.run(["convert", "xwd:-"] + layers + [os.path.join(OUT, file)], input=xwd,
                   check=True)
    for layer in layers[::4]:
        os.remove(layer)
    print("screenshots: " + os.path.join(OUT, file), flush=True)


def right_click(x, y):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "3"], check=True)
    time.sleep(0.5)


def centre(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x + box.width // 2, box.y + box.height // 2


app = wait_for(lambda: atspi_util.application(APP), 20, "program on the accessibility bus")
if len(sys.argv) == 6 and sys.argv[3] == "--list-only":
    search = wait_for(lambda: by_role(app, pyatspi.ROLE_PUSH_BUTTON, sys.argv[4]), 10,
                      "Search button")
    subprocess.run(["xdotool", "windowsize", "--sync", window_id("Sondrik 2.0.5"), "640", "560"],
                   check=True)
    press(search)
    time.sleep(8)
    shoot("Sondrik 2.0.5", sys.argv[5])
    sys.exit(0)
search = wait_for(lambda: by_role(app, pyatspi.ROLE_PUSH_BUTTON, "Search"), 10, "Search button")
main = window_id("Sondrik 2.0.5")
# Tall enough for both sections.
subprocess.run(["xdotool", "windowsize", "--sync", main, "600", "560"], check=True)
press(search)
# The search is over when the button reads "Search" and can be pressed again;
# late rows (legacy devices, slow descriptions) get a moment more.
wait_for(lambda: by_role(app, pyatspi.ROLE_PUSH_BUTTON, "Searching..."), 10, "search")
wait_for(lambda: by_role(app, pyatspi.ROLE_PUSH_BUTTON, "Search").getState().contains(
    pyatspi.STATE_SENSITIVE), 30, "end of the search")
time.sleep(2)
shoot("Sondrik 2.0.5", "device-list.png")

table = wait_for(lambda: by_role(app, pyatspi.ROLE_TABLE), 10, "device table")
buttons = wait_for(lambda: row_buttons(table, DEVICE), 10, f"buttons of {DEVICE}")
press(buttons[0])
info = wait_for(lambda: by_role(app, pyatspi.ROLE_DIALOG, DEVICE), 10, "information dialog")
shoot(DEVICE, "information-dialog.png")
press(by_role(info, pyatspi.ROLE_PUSH_BUTTON, "OK"))
wait_for(lambda: by_role(app, pyatspi.ROLE_DIALOG, DEVICE) is None, 10, "closed dialog")

press(buttons[1])
settings = wait_for(lambda: by_role(app, pyatspi.ROLE_DIALOG, "Change settings..."), 10,
                    "settings dialog")
# A typed password shows as stars; the address entries keep their examples.
dialog = window_id("Change settings...")
subprocess.run(["xdotool", "windowfocus", "--sync", dialog], check=True)
subprocess.run(["xdotool", "type", "--delay", "50", "password"], check=True)
shoot("Change settings...", "settings-dialog.png")
press(by_role(settings, pyatspi.ROLE_PUSH_BUTTON, "Cancel"))
wait_for(lambda: by_role(app, pyatspi.ROLE_DIALOG, "Change settings...") is None, 10,
         "closed settings dialog")

# The optional columns, each from the menu of the "SSDP Devices" row at the
# table's top: a right click, then the nth entry from the keyboard.
box = table.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
for entry in range(1, 5):
    right_click(box.x + 60, box.y + 12)
    subprocess.run(["xdotool", "key", "--delay", "50"] + ["Down"] * entry + ["Return"], check=True)
    time.sleep(0.3)
# Then the menu of the device's row, opened on its name.
buttons = wait_for(lambda: row_buttons(table, DEVICE), 10, f"buttons of {DEVICE}")
box = table.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
right_click(box.x + 60, centre(buttons[0])[1])
shoot_with_popup("Sondrik 2.0.5", "row-menu-and-columns.png")
subprocess.run(["xdotool", "key", "Escape"], check=True)

# The list between searches: the two units at the factory address carry
# their warning, and a device that says goodbye is greyed where it was.
with open(os.environ["SONDRIK_SHOTS_LAN1_INPUT"], "w") as devices:
    devices.write("notify byebye 198.18.1.13\n")
wait_for(lambda: any("gone since" in (cell.description or "")
                     for cell in atspi_util.cells(table, 0)), 10, "gone row")
shared = wait_for(lambda: next((cell for cell in atspi_util.cells(table, 0)
                                if "also answered by" in (cell.description or "")), None), 10,
                  "row sharing its address")
x, y = centre(shared)
subprocess.run(["xdotool", "mousemove", "--sync", str(x - 40), str(y)], check=True)
time.sleep(1.5)
shoot_with_popup("Sondrik 2.0.5", "live-list.png", keep_pointer=True)
