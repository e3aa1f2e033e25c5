"""A small desktop for end-to-end tests of the programs.

Starts a virtual X server, a window manager, a D-Bus session with the accessibility bus,
runs a program in a scratch directory, acts as the user (keys through xdotool, buttons and
menu items through the accessibility tree), reads what a screen reader would read, takes
screenshots, and stops everything it started.

    with Desktop() as desk:
        app = desk.launch(["build/apps/orvik/orvik"], cwd=scratch)
        frame = desk.wait_window("Orvik")
        desk.activate(desk.find(frame, "menu item", "Browse the test file"))

A test exits with SKIP (77) when no X server can be started here.
"""

import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

SKIP = 77


class Unavailable(Exception):
    """No X server can be started on this machine."""


class Desktop:
    def __init__(self, width=1280, height=900, logdir=None):
        self.width, self.height = width, height
        self.logdir = logdir or tempfile.mkdtemp(prefix="desktop-log-")
        self.env = dict(os.environ)
        self._procs = []
        self._atspi = None

    # ---- starting and stopping -------------------------------------------------------
    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def _spawn(self, args, name, env=None, cwd=None):
        log = open(os.path.join(self.logdir, name + ".log"), "wb")
        proc = subprocess.Popen(args, env=env or self.env, cwd=cwd, stdout=log, stderr=subprocess.STDOUT,
                                start_new_session=True)
        self._procs.append(proc)
        return proc

    def start(self):
        if shutil.which("Xvfb") is None:
            raise Unavailable("Xvfb is not installed")
        # The server takes a free display number itself and says which: two desktops
        # started at once by parallel test runs must not pick the same one.
        read_end, write_end = os.pipe()
        log = open(os.path.join(self.logdir, "xvfb.log"), "wb")
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                      "%dx%dx24" % (self.width, self.height), "-nolisten", "tcp"],
                                     env=self.env, stdout=log, stderr=subprocess.STDOUT, pass_fds=(write_end,),
                                     start_new_session=True)
        self._procs.append(self.xvfb)
        os.close(write_end)
        said = b""
        ready, _, _ = select.select([read_end], [], [], 10)
        while ready:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            said += chunk
            if said.endswith(b"\n"):
                break
            ready, _, _ = select.select([read_end], [], [], 10)
        os.close(read_end)
        if not said.strip().isdigit() or self.xvfb.poll() is not None:
            raise Unavailable("Xvfb did not start")
        display = int(said.strip())
        self.env["DISPLAY"] = ":%d" % display
        # A private session bus; the accessibility bus is launched on it.
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             env=self.env, capture_output=True, text=True, check=True).stdout.split()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = out[0]
        self._dbus_pid = int(out[1])
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.env["QT_ACCESSIBILITY"] = "1"
        self.env["QT_QPA_PLATFORM"] = "xcb"
        self.env["NO_AT_BRIDGE"] = "0"
        self.env.pop("WAYLAND_DISPLAY", None)
        launcher = "/usr/libexec/at-spi-bus-launcher"
        if os.path.exists(launcher):
            self._spawn([launcher, "--launch-immediately"], "atspi")
        if shutil.which("openbox"):
            self._spawn(["openbox", "--sm-disable"], "openbox")
        time.sleep(0.5)  # the window manager takes the screen before the first window maps
        # pyatspi reads the bus address from the environment when it is first imported.
        os.environ.update({k: self.env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")})

    def stop(self):
        for proc in reversed(self._procs):
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for proc in self._procs:
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
        if getattr(self, "_dbus_pid", None):
            try:
                os.kill(self._dbus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        self._procs = []

    # ---- programs ------------------------------------------------------------------------
    def launch(self, args, cwd, env=None, name=None):
        e = dict(self.env)
        e.update(env or {})
        return self._spawn(args, name or os.path.basename(args[0]), env=e, cwd=cwd)

    @staticmethod
    def wait(condition, timeout=15, step=0.05):
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                if condition():
                    return True
            except Exception:
                pass
            time.sleep(step)
        return False

    # ---- the user's hands ----------------------------------------------------------------------
    def xdotool(self, *args):
        subprocess.run(["xdotool"] + list(args), env=self.env, check=True)

    def key(self, *keys):
        self.xdotool("key", "--delay", "30", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "20", text)

    def type_into(self, entry, text, tries=3):
        """Types into the focused entry until the entry reads `text` (xdotool may drop a
        character it has to map to a free key code first); the entry is cleared before each try."""
        for _ in range(tries):
            self.key("ctrl+a", "BackSpace")
            self.type(text)
            if self.wait(lambda: self.text_of(entry).rstrip() == text, 3):
                return True
        return False

    def raise_program(self, proc):
        """Makes a launched program's top-level window the active one (keys go there)."""
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)], env=self.env,
                             capture_output=True, text=True).stdout.split()
        if not out:
            return False
        target = out[-1]

        def active():
            now = subprocess.run(["xdotool", "getactivewindow"], env=self.env, capture_output=True,
                                 text=True).stdout.strip()
            return now == target

        # Under load the window manager may hand the focus over late, or to the other program
        # first: asked again until the window is the active one.
        for _ in range(5):
            subprocess.run(["xdotool", "windowactivate", "--sync", target], env=self.env, capture_output=True)
            if self.wait(active, 2):
                return True
        return False

    def focus(self, node):
        """Gives a control the keyboard focus within its window."""
        try:
            return node.queryComponent().grabFocus()
        except Exception:
            return False

    def screenshot(self, path):
        if shutil.which("import"):
            subprocess.run(["import", "-window", "root", path], env=self.env, check=True)
        else:
            xwd = path + ".xwd"
            subprocess.run(["xwd", "-root", "-silent", "-out", xwd], env=self.env, check=True)
            subprocess.run(["convert", xwd, path], check=True)
            os.remove(xwd)
        return path

    # ---- the screen reader ---------------------------------------------------------------------
    def atspi(self):
        if self._atspi is None:
            import pyatspi  # noqa: imported late, once the bus address is known
            self._atspi = pyatspi
        return self._atspi

    def applications(self):
        desktop = self.atspi().Registry.getDesktop(0)
        return [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]

    def application(self, proc, timeout=20):
        """The accessible application of a launched process (to tell two copies apart)."""
        found = []

        def look():
            for app in self.applications():
                try:
                    if app.get_process_id() == proc.pid:
                        found.append(app)
                        return True
                except Exception:
                    continue
            return False

        self.wait(look, timeout)
        return found[0] if found else None

    def walk(self, node, depth=0, limit=40):
        """Every accessible below node, depth first."""
        if node is None or depth > limit:
            return
        yield node
        try:
            count = node.childCount
        except Exception:
            return
        for i in range(count):
            try:
                child = node.getChildAtIndex(i)
            except Exception:
                continue
            yield from self.walk(child, depth + 1, limit)

    @staticmethod
    def role(node):
        try:
            return node.getRoleName()
        except Exception:
            return ""

    @staticmethod
    def name(node):
        try:
            return node.name or ""
        except Exception:
            return ""

    def find_all(self, root, role=None, name=None):
        roots = [root] if root is not None else self.applications()
        out = []
        for r in roots:
            for node in self.walk(r):
                if (role is None or self.role(node) == role) and (name is None or self.name(node) == name):
                    out.append(node)
        return out

    def find(self, root, role=None, name=None):
        found = self.find_all(root, role, name)
        return found[0] if found else None

    def wait_find(self, root, role=None, name=None, timeout=15):
        found = []
        self.wait(lambda: found.append(self.find(root, role, name)) or found[-1] is not None, timeout)
        return found[-1] if found else None

    def wait_window(self, title, timeout=20, app=None):
        """A top-level window, MDI child or message box whose accessible name is the title
        (in one application when `app` is given)."""
        return self.wait_find(app, None, title, timeout)

    def activate(self, node):
        """Presses a button or chooses a menu item, as the screen reader's default action."""
        action = node.queryAction()
        action.doAction(0)

    def text_of(self, node):
        try:
            t = node.queryText()
            return t.getText(0, t.characterCount)
        except Exception:
            return self.name(node)

    def table_rows(self, table):
        """The cell texts of a list, row by row, as a screen reader reads them."""
        try:
            t = table.queryTable()
        except Exception:
            return []
        rows = []
        for r in range(t.nRows):
            row = []
            for c in range(t.nColumns):
                cell = t.getAccessibleAt(r, c)
                row.append(self.name(cell) if cell is not None else "")
            rows.append(row)
        return rows

    def dump(self, root=None):
        """The accessibility tree as text, for a failing test's message."""
        lines = []
        roots = [root] if root is not None else self.applications()
        for r in roots:
            for node in self.walk(r):
                lines.append("%s '%s'" % (self.role(node), self.name(node)))
        return "\n".join(lines)
