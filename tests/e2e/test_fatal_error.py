"""`test` over a data file it cannot open: the list reports "Błąd dostępu do pliku", the
program ends as a fatal error does (a "Halt" box), with a non-zero exit code, and the
damaged file is left as it was.

usage: test_fatal_error.py BUILD_DIR [SCREENSHOT_DIR]
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, Unavailable, SKIP  # noqa: E402
from test_session import FRAME, answer, choose, fail  # noqa: E402


def main():
    build = os.path.abspath(sys.argv[1])
    shots = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="test-shots-")
    os.makedirs(shots, exist_ok=True)
    program = os.path.join(build, "apps", "test", "test")
    data = tempfile.mkdtemp(prefix="test-fatal-")
    damaged = os.path.join(data, "TEST.QVN")
    garbage = b"this is no data file\n" * 100
    with open(damaged, "wb") as f:
        f.write(garbage)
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
        choose(desk, "Przeglądaj plik test")
        box = desk.wait_window("Błąd dostępu do pliku")
        if box is None:
            fail("no message for the file that cannot be opened", desk)
        desk.screenshot(os.path.join(shots, "test-fatal.png"))
        answer(desk, "Błąd dostępu do pliku", "OK")
        answer(desk, "Halt", "OK")
        try:
            app.wait(20)
        except subprocess.TimeoutExpired:
            fail("the program did not end", desk)
        if app.returncode == 0:
            fail("a fatal error ended the program with exit code 0")
    finally:
        desk.stop()
    with open(damaged, "rb") as f:
        if f.read() != garbage:
            fail("the damaged file was changed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
