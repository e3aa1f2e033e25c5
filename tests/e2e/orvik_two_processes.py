"""Two copies of orvik on one directory: a record one adds shows in the other's list, and a
record both change gives the later saver warning 38 and the other's version, never a silent
overwrite.

usage: orvik_two_processes.py BUILD_DIR [SCREENSHOT_DIR]
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, Unavailable, SKIP  # noqa: E402
from orvik_session import fail, fill_form, list_rows, names, press  # noqa: E402


def open_list(desk, app):
    item = desk.wait_find(app, "menu item", "Browse the test file")
    if item is None:
        fail("no browse item", desk)
    desk.activate(item)
    window = desk.wait_window("Browse the test File", app=app)
    if window is None:
        fail("the list did not open", desk)
    return window


def type_phone(desk, proc, form, phone):
    """Types a phone into one copy's form, as the user does after clicking into it."""
    entries = []
    desk.wait(lambda: entries.extend(desk.find_all(form, "text")) or len(entries) >= 2)
    # Keys go to the active window: when the other copy still had it, the program is raised
    # and the entry focused again before the next try.
    for _ in range(3):
        desk.raise_program(proc)
        desk.focus(entries[1])
        if desk.type_into(entries[1], phone, tries=2):
            return entries[1]
    fail("cannot type into the form: it reads '%s'" % desk.text_of(entries[1]), desk)


def main():
    build = os.path.abspath(sys.argv[1])
    shots = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="orvik-shots-")
    os.makedirs(shots, exist_ok=True)
    program = os.path.join(build, "apps", "orvik", "orvik")
    qvn = os.path.join(build, "tools", "qvn", "qvn")
    data = tempfile.mkdtemp(prefix="orvik-two-")
    try:
        desk = Desktop()
        desk.start()
    except Unavailable as why:
        print("SKIP: " + str(why))
        return SKIP
    try:
        first = desk.launch([program], cwd=data, name="orvik-first")
        a = desk.application(first)
        if a is None or desk.wait_window("Orvik", app=a) is None:
            fail("the first copy did not start", desk)
        list_a = open_list(desk, a)
        press(desk, list_a, "Insert")
        form = fill_form(desk, "Adding a test Record", ["Kowalczyk Anna", "111"])
        press(desk, form, "OK")
        if not desk.wait(lambda: "Kowalczyk Anna" in names(desk, list_a)):
            fail("the first copy does not list its record", desk)

        second = desk.launch([program], cwd=data, name="orvik-second")
        b = desk.application(second)
        if b is None or desk.wait_window("Orvik", app=b) is None:
            fail("the second copy did not start", desk)
        list_b = open_list(desk, b)
        if not desk.wait(lambda: ["Kowalczyk Anna", "111"] in list_rows(desk, list_b)):
            fail("the second copy does not show the first one's record: %s" % list_rows(desk, list_b), desk)

        # Both open the record; the second saves first, the first one loses.
        press(desk, list_a, "Change")
        form_a = desk.wait_window("Changing a test Record", app=a)
        press(desk, list_b, "Change")
        form_b = desk.wait_window("Changing a test Record", app=b)
        if form_a is None or form_b is None:
            fail("the forms did not open", desk)
        type_phone(desk, second, form_b, "222")
        press(desk, form_b, "OK")
        if not desk.wait(lambda: ["Kowalczyk Anna", "222"] in list_rows(desk, list_b)):
            fail("the second copy's change does not show", desk)

        phone_a = type_phone(desk, first, form_a, "333")
        press(desk, form_a, "OK")
        warning = desk.wait_window("Record Was Not Updated", app=a)
        if warning is None:
            fail("the first copy saved over the other's change without warning 38", desk)
        desk.screenshot(os.path.join(shots, "orvik-warning-38.png"))
        press(desk, warning, "OK")
        # The form now shows the other copy's version.
        if not desk.wait(lambda: desk.text_of(phone_a).rstrip() == "222"):
            fail("the form shows '%s', not the other copy's version" % desk.text_of(phone_a), desk)
        press(desk, form_a, "Cancel")

        for which, proc, app in (("first", first, a), ("second", second, b)):
            # A menu action the accessibility bus delivers to a window in the background is
            # now and then lost on the way; the user would choose it again.
            for attempt in range(4):
                desk.raise_program(proc)
                desk.activate(desk.wait_find(app, "menu item", "Exit"))
                try:
                    proc.wait(15)
                    break
                except subprocess.TimeoutExpired:
                    continue
            if proc.poll() is None:
                if os.environ.get("E2E_STACKS"):
                    subprocess.run(["gdb", "-p", str(proc.pid), "-batch", "-ex", "thread apply all bt 12"])
                fail("the %s copy did not end" % which, desk)
    finally:
        desk.stop()

    dump = subprocess.run([qvn, "dump", os.path.join(data, "TEST"), "--tsv"], capture_output=True).stdout.decode()
    rows = [line.split("\t") for line in dump.splitlines()[1:]]
    if rows != [["Kowalczyk Anna", "222"]]:
        fail("TEST holds %s" % rows)
    if subprocess.run([qvn, "check", os.path.join(data, "TEST")], capture_output=True).returncode != 0:
        fail("qvn check finds TEST unsound")
    return 0


if __name__ == "__main__":
    sys.exit(main())
