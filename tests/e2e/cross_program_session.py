"""orvik and test on one directory at once: a record added in one shows in the other's list
once that list is read again, and a record changed in both gives the later saver the other
program's version (orvik's warning 38), never a silent overwrite.

usage: cross_program_session.py BUILD_DIR [SCREENSHOT_DIR]

Exits 77 (skipped) only when no X server can be started.
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, Unavailable, SKIP  # noqa: E402
from orvik_session import fail, fill_form, list_rows, names, press  # noqa: E402
from orvik_two_processes import open_list, type_phone  # noqa: E402

# What `test` shows: its frame, its menu item and list caption, and its form's buttons.
TEST_FRAME = "Aplikacja"
TEST_BROWSE_ITEM = "Przeglądaj plik test"
TEST_LIST = "Przeglądaj plik test"
TEST_INSERT = "Dopisz"
TEST_CHANGE = "Popraw"
TEST_SAVE = "Zapisz"
TEST_EXIT = "Koniec"


def test_form(desk, app):
    """The form `test` opened: the window that holds its save button."""
    save = desk.wait_find(app, "push button", TEST_SAVE)
    if save is None:
        fail("test opened no form", desk)
    node = save
    while node is not None and desk.role(node) != "frame":
        node = node.parent
    return node, save


def main():
    build = os.path.abspath(sys.argv[1])
    shots = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="cross-shots-")
    os.makedirs(shots, exist_ok=True)
    orvik = os.path.join(build, "apps", "orvik", "orvik")
    other = os.path.join(build, "apps", "test", "test")
    qvn = os.path.join(build, "tools", "qvn", "qvn")
    if not os.access(other, os.X_OK):
        print("SKIP: the build has no test program")
        return SKIP
    data = tempfile.mkdtemp(prefix="cross-")
    try:
        desk = Desktop()
        desk.start()
    except Unavailable as why:
        print("SKIP: " + str(why))
        return SKIP
    try:
        first = desk.launch([orvik], cwd=data, name="orvik")
        a = desk.application(first)
        second = desk.launch([other], cwd=data, name="test")
        b = desk.application(second)
        if a is None or b is None or desk.wait_window(TEST_FRAME, app=b) is None:
            fail("the programs did not start", desk)

        desk.raise_program(first)  # keys go to the program on top: test started last
        list_a = open_list(desk, a)
        press(desk, list_a, "Insert")
        form = fill_form(desk, "Adding a test Record", ["Kowalczyk Anna", "111"])
        press(desk, form, "OK")
        if not desk.wait(lambda: "Kowalczyk Anna" in names(desk, list_a)):
            fail("orvik does not list its record", desk)

        desk.activate(desk.wait_find(b, "menu item", TEST_BROWSE_ITEM))
        list_b = desk.wait_window(TEST_LIST, app=b)
        if list_b is None or not desk.wait(lambda: "Kowalczyk Anna" in names(desk, list_b)):
            fail("test does not show orvik's record", desk)

        # Both change the record; test saves first, orvik loses and shows test's version.
        press(desk, list_a, "Change")
        form_a = desk.wait_window("Changing a test Record", app=a)
        press(desk, list_b, TEST_CHANGE)
        form_b, save_b = test_form(desk, b)
        type_phone(desk, second, form_b, "222")
        desk.activate(save_b)
        if not desk.wait(lambda: ["Kowalczyk Anna", "222"] in list_rows(desk, list_b)):
            fail("test's change does not show", desk)
        phone_a = type_phone(desk, first, form_a, "333")
        press(desk, form_a, "OK")
        warning = desk.wait_window("Record Was Not Updated", app=a)
        if warning is None:
            fail("orvik saved over test's change without warning 38", desk)
        press(desk, warning, "OK")
        if not desk.wait(lambda: desk.text_of(phone_a).rstrip() == "222"):
            fail("orvik's form does not show test's version", desk)
        desk.screenshot(os.path.join(shots, "cross-program.png"))
        press(desk, form_a, "Cancel")
        for proc, app, leave in ((first, a, "Exit"), (second, b, TEST_EXIT)):
            desk.raise_program(proc)
            desk.activate(desk.wait_find(app, "menu item", leave))
            try:
                proc.wait(20)
            except subprocess.TimeoutExpired:
                fail("%s did not end" % leave, desk)
    finally:
        desk.stop()
    dump = subprocess.run([qvn, "dump", os.path.join(data, "TEST"), "--tsv"], capture_output=True).stdout.decode()
    rows = [line.split("\t") for line in dump.splitlines()[1:]]
    if rows != [["Kowalczyk Anna", "222"]]:
        fail("TEST holds %s" % rows)
    return 0


if __name__ == "__main__":
    sys.exit(main())
