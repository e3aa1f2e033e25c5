"""The steps every desktop session takes as the user: press a button, choose a menu item,
read a list's rows, and fail with what the screen showed."""

import os
import sys
import tempfile


def fail(message, desk=None):
    """Ends the session: the message, and with a desktop its accessibility tree and a
    screenshot named after the session (in the temporary directory)."""
    print("FAIL: " + message)
    if desk is not None:
        print(desk.dump())
        session = os.path.splitext(os.path.basename(sys.argv[0]))[0]
        desk.screenshot(os.path.join(tempfile.gettempdir(), session + "-failure.png"))
    sys.exit(1)


def list_rows(desk, window):
    """The rows on show, their cells without the blanks the column's picture pads them with."""
    table = desk.find(window, "table")
    return [[cell.rstrip() for cell in row] for row in desk.table_rows(table)] if table is not None else []


def names(desk, window):
    return [row[0] for row in list_rows(desk, window) if row]


def press(desk, window, name):
    button = desk.wait_find(window, "push button", name)
    if button is None:
        fail("no button '%s'" % name, desk)
    desk.activate(button)


def choose(desk, item):
    node = desk.wait_find(None, "menu item", item)
    if node is None:
        fail("no menu item '%s'" % item, desk)
    desk.activate(node)
