"""What the end-to-end test and the screenshot script both need to find and
press the program's controls over the accessibility bus, as a screen reader
does."""
import time

import pyatspi


def wait_for(find, seconds):
    """The first true result of find() within `seconds`, or None."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            found = find()
        except Exception:  # the tree changes under our feet while rows arrive
            found = None
        if found:
            return found
        time.sleep(0.2)
    return None


def descendants(node, depth=0):
    if node is None or depth > 30:
        return
    yield node
    for i in range(node.childCount):
        yield from descendants(node.getChildAtIndex(i), depth + 1)


def application(name):
    """The running program called `name` on the bus, or None."""
    return next((app for app in pyatspi.Registry.getDesktop(0)
                 if app is not None and app.name == name), None)


def by_role(root, role, name=None):
    return next((node for node in descendants(root)
                 if node.getRole() == role and (name is None or node.name == name)), None)


def press(node):
    """Runs the node's Press action; false when it has none or it fails."""
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "Press":
            return action.doAction(i)
    return False


def row_buttons(table, name):
    """The push buttons in the row whose name cell reads `name`."""
    grid = table.queryTable()
    columns = [grid.getColumnDescription(c) for c in range(grid.nColumns)]
    for row in range(grid.nRows):
        if grid.getAccessibleAt(row, 0).name == name:
            cell = grid.getAccessibleAt(row, columns.index("Actions"))
            return [cell.getChildAtIndex(i) for i in range(cell.childCount)]
    return None


def cells(table, column):
    """The cells of one column, a row each."""
    grid = table.queryTable()
    return [grid.getAccessibleAt(row, column) for row in range(grid.nRows)]
