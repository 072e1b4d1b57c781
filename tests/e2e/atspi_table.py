#!/usr/bin/python3
"""Drives the running program through the desktop accessibility bus, as a
screen reader would: finds the Search button and presses it, reads the device
table (its name, rows, columns and column headers, each row's section) and
each row's buttons (role, name, description, enabled state, actions),
selects and lets go rows, and opens and closes both dialogs with the
buttons' press actions.

    atspi_table.py PROGRAM_NAME

Expects the program to be running on the same session bus (with its
accessibility bridge on) and the demo lab's first network of devices.
Prints one line per check; the exit status is the number of failures."""
import os
import sys
import time

import pyatspi

import atspi_util
from atspi_util import application, by_role, check, press, row_buttons, wait_for

APP = sys.argv[1] if len(sys.argv) > 1 else "sondrik2"


def enabled(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_ENABLED) and states.contains(pyatspi.STATE_SENSITIVE)


def action_names(node):
    action = node.queryAction()
    return [action.getName(i) for i in range(action.nActions)]


app = wait_for(lambda: application(APP), 20)
if not check(app is not None, "the program is on the accessibility bus"):
    sys.exit(1)

window = wait_for(lambda: by_role(app, pyatspi.ROLE_FRAME), 10)
check(window is not None and window.name == "Sondrik 2.0.5",
      "the main window is a frame named by its title")

search = wait_for(lambda: by_role(app, pyatspi.ROLE_PUSH_BUTTON, "Search"), 10)
check(search is not None and press(search), "the Search button is found and pressed")
table = wait_for(lambda: by_role(app, pyatspi.ROLE_TABLE), 10)
check(table is not None, "the device table is found")
if table is None:
    sys.exit(atspi_util.failures)

check(table.name == "Devices", "the table is named: " + repr(table.name))
grid = table.queryTable()
columns = [grid.getColumnDescription(c) for c in range(grid.nColumns)]
check(columns == ["Name", "Link", "Actions"], f"the columns are the data columns: {columns}")

# All 9 demo devices and the 2 units at one address listed, and the search over.
check(wait_for(lambda: grid.nRows == 11 and search.name == "Search" and enabled(search), 30)
      is not None, "the search ends with 11 rows")
headers = [grid.getColumnHeader(c) for c in range(grid.nColumns)]
check(all(h is not None and h.getRole() == pyatspi.ROLE_TABLE_COLUMN_HEADER for h in headers)
      and [h.name for h in headers] == columns, "each column has its column header: "
      + str([(h.getRole(), h.name) if h else None for h in headers]))
rows = [(grid.getAccessibleAt(r, 0).name, grid.getAccessibleAt(r, 1).name,
         grid.getRowDescription(r)) for r in range(grid.nRows)]
check(len(rows) == 11 and all(name and link.startswith("http") for name, link, _ in rows),
      f"the rows are the 11 device rows, each with a name and a link: {rows}")
sections = {name: section for name, _, section in rows}
# The demo's two access points are units of one model: each row ends in
# its UUID's end.
OFFICE = "Office Access Point (\u2026c612010a)"
WAREHOUSE = "Warehouse Access Point (\u2026c612010b)"
check(sections.get(OFFICE) == "SSDP Devices"
      and sections.get("198.18.1.16") == "Legacy Protocol Devices",
      "each row's description names its section")

# Selection, as a screen reader's commands make it.
office = next((r for r, (name, _, _) in enumerate(rows) if name == OFFICE), 0)
check(grid.addRowSelection(office) and grid.isRowSelected(office)
      and list(grid.getSelectedRows()) == [office]
      and grid.getAccessibleAt(office, 0).getState().contains(pyatspi.STATE_SELECTED),
      "a row is selected, and its cells say so")
check(grid.removeRowSelection(office) and grid.nSelectedRows == 0
      and not grid.getAccessibleAt(office, 0).getState().contains(pyatspi.STATE_SELECTED),
      "and let go")

ours = wait_for(lambda: row_buttons(table, OFFICE), 20)
check(ours is not None and [b.name for b in ours] ==
      [f"Device information, {OFFICE}", f"Change network settings, {OFFICE}"],
      "a maker's device row has its two buttons, named with the device: "
      + str(ours and [b.name for b in ours]))
if ours:
    check(all(b.getRole() == pyatspi.ROLE_PUSH_BUTTON for b in ours), "they are push buttons")
    check(all(enabled(b) and "Press" in action_names(b) for b in ours),
          "both are enabled and can be pressed")
    check(ours[0].parent.getRole() == pyatspi.ROLE_TABLE_CELL,
          "a button's parent is its table cell")

old = wait_for(lambda: row_buttons(table, WAREHOUSE), 10)
if check(old is not None and len(old) == 2, "the too-old firmware row has two buttons"):
    check(not enabled(old[1]), "its settings button is disabled")
    check("unavailable" in old[1].description,
          "its description says why: " + repr(old[1].description))

foreign = wait_for(lambda: row_buttons(table, "Print Station 2F"), 10)
check(foreign is not None
      and [b.name for b in foreign] == ["Device information, Print Station 2F"],
      "a foreign device's row has the information button only")

if ours:
    press(ours[0])
    info = wait_for(lambda: by_role(app, pyatspi.ROLE_DIALOG, "Office Access Point"), 10)
    if check(info is not None, "the information button opens the information dialog"):
        ok = by_role(info, pyatspi.ROLE_PUSH_BUTTON, "OK")
        check(ok is not None and press(ok), "its OK button is pressed")
        check(wait_for(lambda: by_role(app, pyatspi.ROLE_DIALOG, "Office Access Point") is None,
                       10), "the information dialog closes")
    press(ours[1])
    settings = wait_for(lambda: by_role(app, pyatspi.ROLE_DIALOG, "Change settings..."), 10)
    if check(settings is not None, "the settings button opens the settings dialog"):
        check(by_role(settings, pyatspi.ROLE_PASSWORD_TEXT) is not None,
              "the settings dialog has a password entry")
        cancel = by_role(settings, pyatspi.ROLE_PUSH_BUTTON, "Cancel")
        check(cancel is not None and press(cancel), "its Cancel button is pressed")
        check(wait_for(lambda: by_role(app, pyatspi.ROLE_DIALOG, "Change settings...") is None,
                       10), "the settings dialog closes")

# Units that share an address: each row is named apart by its UUID's end,
# and its name cell's description names the address and the other UUID.
TWINS = ["5d3f0000-0000-4000-8000-00000000c0a1", "5d3f0000-0000-4000-8000-00000000c0a2"]
names = [grid.getAccessibleAt(r, 0) for r in range(grid.nRows)]
# (Which unit answers at the address decides whose description a row gets:
# a row whose fetch reached the other unit is named by its model instead.)
twins = [cell for cell in names if "\u20260000c0a" in cell.name]
ends = sorted(cell.name[cell.name.index("\u2026"):].rstrip(")") for cell in twins)
check(ends == ["\u20260000c0a1", "\u20260000c0a2"],
      "the two units at one address have a row each, told apart: "
      + str([cell.name for cell in twins]))
for cell in twins:
    other = TWINS[1] if "c0a1" in cell.name else TWINS[0]
    check(cell.getRole() == pyatspi.ROLE_TABLE_CELL and cell.description ==
          f"Address 198.18.1.64 is also answered by {other}.",
          "its name cell describes the shared address: " + repr(cell.description))
others = [cell for cell in names if cell not in twins]
check(all(not cell.description for cell in others), "no other row has a description")

# A device that says goodbye is described as gone, and is back on its next word.
with open(os.environ["SONDRIK_A11Y_DEVICES_INPUT"], "w") as devices:
    devices.write("notify byebye 198.18.1.13\n")
vimbrel = next((r for r in range(grid.nRows) if names[r].name == "Vimbrel Gateway"), None)
gone = vimbrel is not None and wait_for(
    lambda: grid.getAccessibleAt(vimbrel, 0).description.startswith("gone since "), 5)
check(bool(gone), "a byebye describes its row as gone: "
      + repr(vimbrel is not None and grid.getAccessibleAt(vimbrel, 0).description))
check(grid.nRows == 11, "and the row stays where it was")
with open(os.environ["SONDRIK_A11Y_DEVICES_INPUT"], "w") as devices:
    devices.write("notify alive 198.18.1.13\n")
check(vimbrel is not None and wait_for(
    lambda: grid.getAccessibleAt(vimbrel, 0).description == "", 5) is not None,
    "its next alive brings it back")

sys.exit(atspi_util.failures)
