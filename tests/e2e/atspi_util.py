"""What the end-to-end test and the screenshot script both need to find and
press the program's controls over the accessibility bus, as a screen reader
does."""
import time

import pyatspi

# The checks a script has failed so far (check() counts them).
failures = 0


def check(ok, what):
    """Prints the check's outcome, counts it when it failed, and returns ok."""
    global failures
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    if not ok:
        failures += 1
    return ok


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


# For tests that use the keyboard as its user would: keys go to whichever
# window has the X input focus, as a person's typing does.

def key(*names):
    """Presses keys in xdotool's names ("Return", "shift+Tab", "ctrl+a")."""
    import subprocess
    subprocess.run(["xdotool", "key", "--delay", "40", *names], check=True, timeout=20)


def type_text(text):
    import subprocess
    subprocess.run(["xdotool", "type", "--delay", "30", "--", text], check=True, timeout=60)


def focused(root):
    """The object under root that has the keyboard focus: the innermost of
    those whose state says focused (a table's current cell rather than the
    table)."""
    found = None
    for node in descendants(root):
        try:
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                found = node
        except Exception:  # gone while we looked
            continue
    return found


MENU_ITEM_ROLES = (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_MENU)


class FocusWatch:
    """The focus as a screen reader follows it: from the bus's focus events
    too, since a popup menu is no child of the application on the bus and
    only its events show its items."""

    def __init__(self):
        self._last = None
        self._listener = lambda event: self._focus_event(event)
        pyatspi.Registry.registerEventListener(self._listener, "object:state-changed:focused")

    def _focus_event(self, event):
        if event.detail1:
            self._last = event.source

    def pump(self):
        """Takes in the events that have come meanwhile."""
        from gi.repository import GLib
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def focused(self, root):
        """The active item of an open menu, else the focused object under root."""
        self.pump()
        node = self._last
        try:
            if (node is not None and node.getRole() in MENU_ITEM_ROLES
                    and node.getState().contains(pyatspi.STATE_FOCUSED)
                    and node.getState().contains(pyatspi.STATE_SHOWING)):
                return node
        except Exception:  # the menu has gone
            pass
        return focused(root)


def text_of(node):
    """An entry's text as a screen reader reads it."""
    return node.queryText().getText(0, -1)


def describe(node):
    """A node in a check's message: its role and name."""
    if node is None:
        return "nothing"
    try:
        return f"{node.getRoleName()} {node.name!r}"
    except Exception:
        return "a node that has gone"
