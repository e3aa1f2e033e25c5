"""The real programs `test` and `orvik` over hostile files, on the virtual desktop: a TEST.QVN
that is truncated, that holds random bytes, or that is a directory; a settings file and an
environment file full of garbage. A damaged TEST.QVN gives the program's message when the
list opens and the program ends, the file left as it was; garbage settings leave the program
working. In a build with AddressSanitizer (build-asan) the sanitizer must report nothing.

usage: hostile_binaries.py BUILD_DIR [SCREENSHOT_DIR]
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from desktop import Desktop, Unavailable, SKIP  # noqa: E402
from session_steps import choose, fail, press  # noqa: E402

PROGRAMS = {
    "test": {
        "path": ("apps", "test", "test"),
        "frame": "Aplikacja",
        "menu": "Przeglądaj plik test",
        "list": "Przeglądaj plik test",
        "refused": "Błąd dostępu do pliku",
        "exit": "Koniec",
        "close": "Zamknij",
    },
    "orvik": {
        "path": ("apps", "orvik", "orvik"),
        "frame": "Orvik",
        "menu": "Browse the test file",
        "list": "Browse the test File",
        "refused": "File Access Error",
        "exit": "Exit",
        "close": "Close",
    },
}

GARBAGE_INI = (b"garbage without equals\n[unterminated\n=novalue\n\x01\x02\xff\xfe=\x80\n"
               + b"x" * 100000 + b"=" + b"y" * 5000 + b"\n[Browsetest]\nXPos=abc\nWidth=-5\nHeight=1e309\n")
GARBAGE_ENV = (b"VELCOLSEQ=\"\"\"\nVELBUTTON=" + b"," * 300 + b"x" * 5000 + b"\n"
               + b"VELMSG4294967295=x\nVELCHARSET=OEM\nVELCASE=abc\n" + b"=" * 100000 + b"\n")


def random_bytes(n):
    out, x = bytearray(), 12345
    for _ in range(n):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        out.append(x >> 24)
    return bytes(out)


def state(path):
    if os.path.isdir(path):
        return "directory"
    if not os.path.exists(path):
        return "missing"
    with open(path, "rb") as f:
        return f.read()


class Runs:
    """Starts a program in a directory of its own under the sanitizer's eye."""

    def __init__(self, desk, build):
        self.desk, self.build = desk, build
        self.asan_logs = tempfile.mkdtemp(prefix="hostile-asan-")
        self.figures = {"runs": 0, "messages": 0}

    def start(self, name, data, program=None):
        p = PROGRAMS[name]
        program = program or os.path.join(self.build, *p["path"])
        env = {
            "QV_CONFIG_DIR": data,
            "ASAN_OPTIONS": "detect_leaks=1:log_path=" + os.path.join(self.asan_logs, "asan"),
            "UBSAN_OPTIONS": "print_stacktrace=1:log_path=" + os.path.join(self.asan_logs, "ubsan"),
            "ORVIK_PRINT_FILE": os.path.join(data, "report.pdf"),
        }
        app = self.desk.launch([program], cwd=data, env=env, name=name)
        self.figures["runs"] += 1
        if self.desk.wait_window(p["frame"]) is None:
            fail("%s: the frame did not open" % name, self.desk)
        return app

    def ended(self, name, app, what):
        try:
            app.wait(30)
        except subprocess.TimeoutExpired:
            fail("%s (%s): the program did not end" % (name, what), self.desk)
        return app.returncode

    def sanitizer_reports(self):
        return sorted(glob.glob(os.path.join(self.asan_logs, "*")))


def sound_file(runs, name):
    """A TEST.QVN as the program makes it: the list opened once."""
    p = PROGRAMS[name]
    data = tempfile.mkdtemp(prefix="hostile-sound-")
    app = runs.start(name, data)
    choose(runs.desk, p["menu"])
    browse = runs.desk.wait_window(p["list"])
    if browse is None:
        fail("%s: the list did not open on a fresh directory" % name, runs.desk)
    press(runs.desk, None, p["close"])  # the menu item of the list bears its caption too
    choose(runs.desk, p["exit"])
    if runs.ended(name, app, "sound file") != 0:
        fail("%s: a plain session ended with %d" % (name, app.returncode))
    return state(os.path.join(data, "TEST.QVN"))


def damaged(runs, name, what, make, shots):
    p = PROGRAMS[name]
    data = tempfile.mkdtemp(prefix="hostile-%s-" % name)
    path = os.path.join(data, "TEST.QVN")
    make(path)
    before = state(path)
    app = runs.start(name, data)
    choose(runs.desk, p["menu"])
    if what == "a directory" and name == "test":
        # A directory cannot be written: the program says so first, then tries to read it.
        first = runs.desk.wait_window("Zabroniony dostęp")
        if first is None:
            fail("test, TEST.QVN a directory: no word that it cannot be written", runs.desk)
        runs.figures["messages"] += 1
        press(runs.desk, first, "OK")
    box = runs.desk.wait_window(p["refused"])
    if box is None:
        fail("%s, TEST.QVN %s: no message when the list opens" % (name, what), runs.desk)
    runs.figures["messages"] += 1
    runs.desk.screenshot(os.path.join(shots, "%s-%s.png" % (name, what.replace(" ", "-"))))
    press(runs.desk, box, "OK")
    halt = runs.desk.wait_window("Halt")
    if halt is not None:
        press(runs.desk, halt, "OK")
    code = runs.ended(name, app, what)
    print("%s, TEST.QVN %s: \"%s\", exit code %d" % (name, what, p["refused"], code))
    if code == 0:
        fail("%s, TEST.QVN %s: a fatal error ended the program with exit code 0" % (name, what))
    if state(path) != before:
        fail("%s, TEST.QVN %s: the damaged file was changed" % (name, what))


def garbage_settings(runs, name, what, prepare):
    """The program starts over garbage, its list opens without a message, and it ends with 0."""
    p = PROGRAMS[name]
    data = tempfile.mkdtemp(prefix="hostile-%s-" % name)
    program = prepare(data)
    app = runs.start(name, data, program)
    choose(runs.desk, p["menu"])
    browse = runs.desk.wait_window(p["list"])
    if browse is None:
        fail("%s, %s: the list did not open" % (name, what), runs.desk)
    if runs.desk.wait_window(p["refused"], timeout=1) is not None:
        fail("%s, %s: a message when the list opened" % (name, what), runs.desk)
    press(runs.desk, None, p["close"])  # the menu item of the list bears its caption too
    choose(runs.desk, p["exit"])
    code = runs.ended(name, app, what)
    print("%s, %s: started, list opened, exit code %d" % (name, what, code))
    if code != 0:
        fail("%s, %s: ended with %d" % (name, what, code))


def main():
    build = os.path.abspath(sys.argv[1])
    shots = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="hostile-shots-")
    os.makedirs(shots, exist_ok=True)
    try:
        desk = Desktop()
        desk.start()
    except Unavailable as why:
        print("SKIP: " + str(why))
        return SKIP
    runs = Runs(desk, build)
    try:
        for name in ("test", "orvik"):
            sound = sound_file(runs, name)

            def write(data):
                return lambda path: open(path, "wb").write(data)

            cases = [
                ("truncated", write(sound[: len(sound) // 2])),
                ("truncated in its header", write(sound[:64])),
                ("of random bytes", write(random_bytes(8192))),
                ("a directory", os.mkdir),
            ]
            for what, make in cases:
                damaged(runs, name, what, make, shots)

            def with_environment(data, name=name):
                # The environment file is the one beside the program: a copy of the program
                # with garbage appended to its own.
                source = os.path.join(build, *PROGRAMS[name]["path"])
                copy = os.path.join(data, name)
                shutil.copy(source, copy)
                with open(source + ".ENV", "rb") as f:
                    shipped = f.read()
                with open(copy + ".ENV", "wb") as f:
                    f.write(shipped + b"\n" + GARBAGE_ENV)
                return copy

            garbage_settings(runs, name, "garbage in the environment file", with_environment)
        def with_ini(data):
            with open(os.path.join(data, "test.INI"), "wb") as f:
                f.write(GARBAGE_INI)
            return None

        garbage_settings(runs, "test", "garbage in test.INI", with_ini)
    finally:
        desk.stop()
    reports = runs.sanitizer_reports()
    for report in reports:
        with open(report, errors="replace") as f:
            print("== " + report + "\n" + f.read())
    print("[ figures ] hostile-file runs of the real programs: %d, messages seen: %d, sanitizer reports: %d"
          % (runs.figures["runs"], runs.figures["messages"], len(reports)))
    if reports:
        fail("the sanitizer reported %d problems" % len(reports))
    return 0


if __name__ == "__main__":
    sys.exit(main())
