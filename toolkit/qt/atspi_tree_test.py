#!/usr/bin/python3
"""Reads the desktop back end's windows through the accessibility tree (AT-SPI), as a
screen reader does: the frame, its MDI children, their controls, list columns and cells
must all carry their names.

Usage: atspi_tree_test.py <qv_toolkit_qt_tests binary>; run under xvfb-run and a D-Bus
session (dbus-run-session), so that the at-spi bus can start."""

import os
import subprocess
import sys
import time

import pyatspi


def walk(node, depth=0, seen=None):
    """(role name, accessible name) of every node under `node`."""
    out = []
    if node is None or depth > 40:
        return out
    try:
        out.append((node.getRoleName(), node.name or ""))
        for i in range(node.childCount):
            out.extend(walk(node.getChildAtIndex(i), depth + 1))
    except Exception:  # a node that went away while it was read
        pass
    return out


def find_app(name, deadline):
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name:
                return app
        time.sleep(0.1)  # registration with the at-spi registry is asynchronous
    return None


def main():
    binary = sys.argv[1]
    env = dict(os.environ)
    env.update(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
               QV_HOLD_FOR_SCREEN_READER="1")
    wm = None
    if os.path.exists("/usr/bin/openbox"):
        wm = subprocess.Popen(["/usr/bin/openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    program = subprocess.Popen([binary, "--gtest_filter=DesktopSession.HoldsWindowsForAScreenReader"],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)
    failures = []
    try:
        for line in program.stdout:
            if line.strip() == "ready":
                break
        else:
            print("the program ended before its windows were on show")
            return 1
        app = find_app("orvane", time.monotonic() + 20)
        if app is None:
            print("the program never appeared in the accessibility tree")
            return 1
        want = [
            ("frame", "Osoby"),                   # the application frame
            ("frame", "Przeglądanie osób"),       # its MDI children
            ("push button", "Dopisz"),
            ("push button", "Usuń"),
            ("push button", "Zamknij"),
            ("check box", "Tylko aktywne"),
            ("text", "Nazwisko:"),                # the entry, named by its prompt
            ("table", "Nazwisko, Telefon"),       # the list, by its headings
            ("table column header", "Nazwisko"),
            ("table column header", "Telefon"),
            ("table cell", "Osoba 1"),
            ("table cell", "22 555 1"),
            ("menu bar", ""),
        ]
        nodes = []
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            nodes = walk(app)
            if all(w in nodes for w in want if w[1]) and nodes.count(("frame", "Przeglądanie osób")) == 2:
                break
            time.sleep(0.2)  # the tree fills as the windows report themselves
        if os.environ.get("QV_ATSPI_DUMP"):
            for n in nodes:
                print(n)
        for role, name in want:
            if not name:
                continue
            if (role, name) not in nodes:
                failures.append(f"no {role} named {name!r}")
        children = nodes.count(("frame", "Przeglądanie osób"))
        if children != 2:
            failures.append(f"{children} MDI children named 'Przeglądanie osób', want 2")
        unnamed = [r for r, n in nodes if r in ("push button", "check box", "text", "table", "frame") and not n]
        if unnamed:
            failures.append(f"controls without a name: {unnamed}")
    finally:
        try:
            program.stdin.write("\n")
            program.stdin.flush()
        except BrokenPipeError:
            pass
        program.wait(timeout=30)
        if wm:
            wm.terminate()
            wm.wait()
    for f in failures:
        print(f)
    if program.returncode != 0:
        print(f"the program ended with {program.returncode}")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
