"""The real orvik on a virtual desktop: a user opens the test list, adds records with Polish
letters through the form, changes one, deletes one, prints the list to a PDF through the
preview and leaves; the data file and the PDF must hold what the user saw.

usage: orvik_session.py BUILD_DIR [SCREENSHOT_DIR]
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, Unavailable, SKIP  # noqa: E402
from session_steps import choose, fail, list_rows, names, press  # noqa: E402,F401


def fill_form(desk, title, values):
    """Types the values into the form's entries in tab order (None: the entry is passed)."""
    form = desk.wait_window(title)
    if form is None:
        fail("no form '%s'" % title, desk)
    entries = []
    desk.wait(lambda: entries.extend(desk.find_all(form, "text")) or len(entries) >= len(values))
    for i, value in enumerate(values):
        if i:
            desk.key("Tab")
        if value is not None and not desk.type_into(entries[i], value):
            fail("the entry reads '%s' instead of '%s'" % (desk.text_of(entries[i]), value), desk)
    return form


def main():
    build = os.path.abspath(sys.argv[1])
    shots = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="orvik-shots-")
    os.makedirs(shots, exist_ok=True)
    program = os.path.join(build, "apps", "orvik", "orvik")
    qvn = os.path.join(build, "tools", "qvn", "qvn")
    data = tempfile.mkdtemp(prefix="orvik-data-")
    pdf = os.path.join(data, "report.pdf")
    try:
        desk = Desktop()
        desk.start()
    except Unavailable as why:
        print("SKIP: " + str(why))
        return SKIP
    try:
        app = desk.launch([program], cwd=data, env={"ORVIK_PRINT_FILE": pdf})
        if desk.wait_window("Orvik") is None:
            fail("the frame did not open", desk)
        desk.screenshot(os.path.join(shots, "orvik-frame.png"))

        choose(desk, "Browse the test file")
        browse = desk.wait_window("Browse the test File")
        if browse is None:
            fail("the list did not open", desk)

        people = [("Żółkiewski Łukasz", "+48 22 555 01 02"), ("Ćwik Świętosława", "600 100 200"),
                  ("Nowak Jan", "12 345 67 89")]
        for name, phone in people:
            press(desk, browse, "Insert")
            form = fill_form(desk, "Adding a test Record", [name, phone])
            if name == people[0][0]:
                desk.screenshot(os.path.join(shots, "orvik-form.png"))
            press(desk, form, "OK")
            if not desk.wait(lambda: name in names(desk, browse)):
                fail("'%s' is not in the list: %s" % (name, list_rows(desk, browse)), desk)

        # The environment file beside the program gives the Polish key order: Ć after C, Ż last.
        order = ["Ćwik Świętosława", "Nowak Jan", "Żółkiewski Łukasz"]
        if not desk.wait(lambda: names(desk, browse) == order):
            fail("the list is not in Polish order: %s" % names(desk, browse), desk)

        # The last added record is selected: change its phone.
        press(desk, browse, "Change")
        form = fill_form(desk, "Changing a test Record", [None, "999 000 111"])
        press(desk, form, "OK")
        if not desk.wait(lambda: ["Nowak Jan", "999 000 111"] in list_rows(desk, browse)):
            fail("the change does not show: %s" % list_rows(desk, browse), desk)

        # Delete the selected (changed) record after the question.
        press(desk, browse, "Delete")
        question = desk.wait_window("Confirm Delete")
        if question is None:
            fail("no delete question", desk)
        press(desk, question, "OK")
        if not desk.wait(lambda: "Nowak Jan" not in names(desk, browse)):
            fail("the deleted record still shows: %s" % list_rows(desk, browse), desk)
        desk.screenshot(os.path.join(shots, "orvik-list.png"))

        choose(desk, "Print by TEST:Keyname key")
        preview = desk.wait_window("Report Preview")
        if preview is None:
            fail("no preview", desk)
        desk.wait(lambda: False, 1.0)  # the page image is drawn after the window maps
        desk.screenshot(os.path.join(shots, "orvik-preview.png"))
        press(desk, preview, "Print")
        ask = desk.wait_window("Print Report")
        if ask is None:
            fail("no print question", desk)
        press(desk, ask, "Yes")
        if not desk.wait(lambda: os.path.getsize(pdf) > 0, 20):
            fail("no PDF was printed", desk)

        # A menu action sent through the accessibility bus is now and then lost; the user
        # would choose it again.
        for attempt in range(4):
            choose(desk, "Exit")
            try:
                app.wait(15)
                break
            except subprocess.TimeoutExpired:
                continue
        if app.poll() is None:
            fail("the program did not end", desk)
        if app.returncode != 0:
            fail("the program ended with %d" % app.returncode)
    finally:
        desk.stop()

    dump = subprocess.run([qvn, "dump", os.path.join(data, "TEST"), "--tsv"], capture_output=True).stdout
    text = dump.decode("utf-8", errors="replace")
    for name, phone in people[:2]:
        if name not in text or phone not in text:
            fail("'%s' is not stored: %s" % (name, text))
    if "Nowak" in text:
        fail("the deleted record is stored: " + text)
    if subprocess.run([qvn, "check", os.path.join(data, "TEST")], capture_output=True).returncode != 0:
        fail("qvn check finds TEST unsound")
    printed = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True).stdout
    for expected in ["Print the test File by TEST:Keyname", people[0][0], people[1][0], people[1][1]]:
        if expected not in printed:
            fail("the PDF lacks '%s': %s" % (expected, printed))
    if "Nowak" in printed:
        fail("the PDF prints the deleted record")
    print("screenshots in " + shots)
    return 0


if __name__ == "__main__":
    sys.exit(main())
