"""The real `test` on a virtual desktop, as a Polish user meets it: the frame "Aplikacja",
the list "Przeglądaj plik test", three records with Polish letters added through the form,
one changed, one deleted, the list printed through the preview into a PDF, and the program
left through "Koniec". Then the data file (qvn dump in key order, qvn check), the PDF
(pdftotext) and the settings file (the list's place) must hold what the user saw.

usage: test_session.py BUILD_DIR [SCREENSHOT_DIR]
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, Unavailable, SKIP  # noqa: E402
from session_steps import choose, fail, list_rows, names, press  # noqa: E402,F401

FRAME = "Aplikacja"
LIST = "Przeglądaj plik test"
INSERTING = "Dopisywanie rekordu w pliku test"
CHANGING = "Aktualizacja rekordu w pliku test"
PREVIEW = "Podgląd wydruku"


def window(desk, title, timeout=20):
    """A window by its title: a frame, so that the menu item of the same text is not taken."""
    return desk.wait_find(None, "frame", title, timeout)


def fill_form(desk, title, values):
    """Types the values into the form's entries in tab order (None: the entry is passed)."""
    form = window(desk, title)
    if form is None:
        fail("no form '%s'" % title, desk)
    entries = []
    desk.wait(lambda: entries.extend(desk.find_all(form, "text")) or len(entries) >= len(values))
    for i, value in enumerate(values):
        if value is None:
            continue
        desk.focus(entries[i])
        # xdotool now and then drops a letter it must first map to a free key code: retyped.
        if not desk.type_into(entries[i], value, tries=6):
            fail("the entry reads '%s' instead of '%s'" % (desk.text_of(entries[i]), value), desk)
    return form


def answer(desk, caption, button):
    box = desk.wait_window(caption)
    if box is None:
        fail("no message box '%s'" % caption, desk)
    press(desk, box, button)


def main():
    build = os.path.abspath(sys.argv[1])
    shots = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="test-shots-")
    os.makedirs(shots, exist_ok=True)
    program = os.path.join(build, "apps", "test", "test")
    qvn = os.path.join(build, "tools", "qvn", "qvn")
    data = tempfile.mkdtemp(prefix="test-data-")
    pdf = os.path.join(data, "wydruk.pdf")
    settings = os.path.join(data, "test.INI")
    # Without a printer the reports go into the PDF file the settings name.
    with open(settings, "w", encoding="cp1250") as f:
        f.write("[_Wydruk_]\nPlikPDF=%s\n" % pdf)
    try:
        desk = Desktop()
        desk.start()
    except Unavailable as why:
        print("SKIP: " + str(why))
        return SKIP
    try:
        app = desk.launch([program], cwd=data, env={"QV_CONFIG_DIR": data})
        if desk.wait_window(FRAME) is None:
            fail("the frame did not open", desk)
        desk.screenshot(os.path.join(shots, "test-frame.png"))

        choose(desk, "Przeglądaj plik test")
        browse = window(desk, LIST)
        if browse is None:
            fail("the list did not open", desk)

        people = [("Żaneta Źrebiec", "+48 22 555 01 02"), ("Łukasz Ćwik", "600 100 200"),
                  ("Lucyna Nowak", "12 345 67 89")]
        for name, phone in people:
            press(desk, browse, "Dopisz")
            form = fill_form(desk, INSERTING, [name, phone])
            if name == people[0][0]:
                desk.screenshot(os.path.join(shots, "test-form.png"))
            press(desk, form, "Zapisz")
            if not desk.wait(lambda: name in names(desk, browse)):
                fail("'%s' is not in the list: %s" % (name, list_rows(desk, browse)), desk)
        if names(desk, browse) != ["Lucyna Nowak", "Łukasz Ćwik", "Żaneta Źrebiec"]:
            fail("the list is not in Polish order: %s" % list_rows(desk, browse), desk)

        # The record added last is selected: change its phone.
        press(desk, browse, "Popraw")
        form = fill_form(desk, CHANGING, [None, "999 000 111"])
        press(desk, form, "Zapisz")
        if not desk.wait(lambda: ["Lucyna Nowak", "999 000 111"] in list_rows(desk, browse)):
            fail("the change does not show: %s" % list_rows(desk, browse), desk)

        # Delete the selected (changed) record after the question.
        press(desk, browse, "Usuń")
        if desk.wait_window("Potwierdź usuwanie") is None:
            fail("no delete question", desk)
        desk.screenshot(os.path.join(shots, "test-question.png"))
        answer(desk, "Potwierdź usuwanie", "Tak")
        if not desk.wait(lambda: "Lucyna Nowak" not in names(desk, browse)):
            fail("the deleted record still shows: %s" % list_rows(desk, browse), desk)
        desk.screenshot(os.path.join(shots, "test-list.png"))

        choose(desk, "Drukuj wg TEST:Keyname")
        preview = desk.wait_window(PREVIEW)
        if preview is None:
            fail("no preview", desk)
        desk.wait(lambda: False, 1.0)  # the page image is drawn after the window maps
        desk.screenshot(os.path.join(shots, "test-preview.png"))
        press(desk, preview, "Drukuj")
        answer(desk, "Pytanie ", "Tak")  # the caption ends in a blank
        answer(desk, "Wydruk", "OK")
        if not desk.wait(lambda: os.path.exists(pdf) and os.path.getsize(pdf) > 0, 20):
            fail("no PDF was printed", desk)

        choose(desk, "Koniec")
        try:
            app.wait(20)
        except subprocess.TimeoutExpired:
            fail("the program did not end", desk)
        if app.returncode != 0:
            fail("the program ended with %d" % app.returncode)
    finally:
        desk.stop()

    dump = subprocess.run([qvn, "dump", os.path.join(data, "TEST"), "--key", "TEST:KEYNAME", "--tsv"],
                          capture_output=True).stdout.decode("utf-8", errors="replace")
    stored = [line.split("\t")[0] for line in dump.splitlines()[1:] if line]
    if stored != ["Łukasz Ćwik", "Żaneta Źrebiec"]:
        fail("qvn dump --key shows %s:\n%s" % (stored, dump))
    if subprocess.run([qvn, "check", os.path.join(data, "TEST")], capture_output=True).returncode != 0:
        fail("qvn check finds TEST unsound")
    printed = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True).stdout
    for expected in ["Wydruk z pliku test wg klucza TEST:Keyname", "name", "phone", people[0][0], people[1][0],
                     people[1][1], "Strona"]:
        if expected not in printed:
            fail("the PDF lacks '%s': %s" % (expected, printed))
    if printed.find(people[1][0]) > printed.find(people[0][0]):
        fail("the PDF is not in Polish order: " + printed)
    if "Lucyna" in printed:
        fail("the PDF prints the deleted record")
    with open(settings, encoding="cp1250") as f:
        ini = f.read()
    for section in ["[Main]", "[Browsetest]"]:
        if section not in ini:
            fail("test.INI keeps no place for %s: %s" % (section, ini))
    subprocess.run(["pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", pdf, os.path.join(shots, "test-pdf")])
    print("screenshots in " + shots)
    return 0


if __name__ == "__main__":
    sys.exit(main())
