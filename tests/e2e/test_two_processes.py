"""Two copies of `test` on one directory: while the first one's list is open the second adds
a record; the first list shows it once read again (Ctrl+Home), both copies add in turn, and
the data file ends with every record either of them saved.

usage: test_two_processes.py BUILD_DIR [SCREENSHOT_DIR]
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, Unavailable, SKIP  # noqa: E402
from test_session import FRAME, INSERTING, LIST, fail, fill_form, names, press  # noqa: E402


def open_list(desk, app):
    item = desk.wait_find(app, "menu item", "Przeglądaj plik test")
    if item is None:
        fail("no browse item", desk)
    desk.activate(item)
    window = desk.wait_find(app, "frame", LIST)
    if window is None:
        fail("the list did not open", desk)
    return window


def add(desk, proc, app, window, name, phone):
    desk.raise_program(proc)
    press(desk, window, "Dopisz")
    entries = []
    form = desk.wait_find(app, "frame", INSERTING)
    if form is None:
        fail("no form", desk)
    fill_form(desk, INSERTING, [name, phone])
    press(desk, form, "Zapisz")
    if not desk.wait(lambda: name in names(desk, window)):
        fail("'%s' does not show in its own list: %s" % (name, names(desk, window)), desk)
    return entries


def reread(desk, proc, window):
    """The user reads the list again from its top: Ctrl+Home in the list."""
    desk.raise_program(proc)
    table = desk.find(window, "table")
    desk.focus(table)
    desk.key("ctrl+Home")


def main():
    build = os.path.abspath(sys.argv[1])
    shots = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="test-shots-")
    os.makedirs(shots, exist_ok=True)
    program = os.path.join(build, "apps", "test", "test")
    qvn = os.path.join(build, "tools", "qvn", "qvn")
    data = tempfile.mkdtemp(prefix="test-two-")
    try:
        desk = Desktop()
        desk.start()
    except Unavailable as why:
        print("SKIP: " + str(why))
        return SKIP
    try:
        env = {"QV_CONFIG_DIR": data}
        first = desk.launch([program], cwd=data, env=env, name="test-first")
        a = desk.application(first)
        if a is None or desk.wait_window(FRAME, app=a) is None:
            fail("the first copy did not start", desk)
        list_a = open_list(desk, a)
        add(desk, first, a, list_a, "Kowalczyk Anna", "111")

        second = desk.launch([program], cwd=data, env=env, name="test-second")
        b = desk.application(second)
        if b is None or desk.wait_window(FRAME, app=b) is None:
            fail("the second copy did not start", desk)
        list_b = open_list(desk, b)
        if not desk.wait(lambda: "Kowalczyk Anna" in names(desk, list_b)):
            fail("the second copy does not show the first one's record: %s" % names(desk, list_b), desk)

        add(desk, second, b, list_b, "Łęcka Żaneta", "222")
        reread(desk, first, list_a)
        if not desk.wait(lambda: names(desk, list_a) == ["Kowalczyk Anna", "Łęcka Żaneta"]):
            fail("the first copy does not show the second one's record: %s" % names(desk, list_a), desk)
        desk.screenshot(os.path.join(shots, "test-two-processes.png"))

        add(desk, first, a, list_a, "Adamczyk Ewa", "333")
        reread(desk, second, list_b)
        if not desk.wait(lambda: names(desk, list_b) == ["Adamczyk Ewa", "Kowalczyk Anna", "Łęcka Żaneta"]):
            fail("the second copy does not show the first one's new record: %s" % names(desk, list_b), desk)

        for which, proc, app in (("first", first, a), ("second", second, b)):
            desk.raise_program(proc)
            desk.activate(desk.wait_find(app, "menu item", "Koniec"))
            try:
                proc.wait(20)
            except subprocess.TimeoutExpired:
                fail("the %s copy did not end" % which, desk)
            if proc.returncode != 0:
                fail("the %s copy ended with %d" % (which, proc.returncode))
    finally:
        desk.stop()

    dump = subprocess.run([qvn, "dump", os.path.join(data, "TEST"), "--key", "TEST:KEYNAME", "--tsv"],
                          capture_output=True).stdout.decode()
    rows = [line.split("\t") for line in dump.splitlines()[1:]]
    if rows != [["Adamczyk Ewa", "333"], ["Kowalczyk Anna", "111"], ["Łęcka Żaneta", "222"]]:
        fail("TEST holds %s" % rows)
    if subprocess.run([qvn, "check", os.path.join(data, "TEST")], capture_output=True).returncode != 0:
        fail("qvn check finds TEST unsound")
    return 0


if __name__ == "__main__":
    sys.exit(main())
