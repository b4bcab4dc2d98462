# SPDX-License-Identifier: MIT
"""A private X session for the scripts and tests that drive the desktop program: a folder
of its own with a home and a runtime folder, an environment that points there, Xvfb on the
first free display, openbox when wanted, and every process started as a child that ends
with the harness.

Used by tests/e2e/zantivar_e2e.py and scripts/cost.py (standard library only).
"""
import ctypes
import os
import signal
import subprocess
import tempfile
import time


def die_with_parent():
    """In a child before exec: a child outlives a harness that is killed (by a test timeout,
    say) unless told otherwise, and would hold the display number; PR_SET_PDEATHSIG ends it
    too."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)


def owns_display_lock(n, proc):
    """Whether /tmp/.X<n>-lock, which the X server writes, holds the pid of proc."""
    try:
        with open("/tmp/.X%d-lock" % n) as lock:
            return int(lock.read().strip() or 0) == proc.pid
    except (OSError, ValueError):
        return False


def display_answers(n):
    """Whether an X client can talk to display :n (xdpyinfo)."""
    return subprocess.run(["xdpyinfo", "-display", ":%d" % n], capture_output=True).returncode == 0


class XSession:
    """A folder of its own with a private home, and the processes started in it."""

    def __init__(self, prefix, drop=("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR")):
        self.dir = tempfile.mkdtemp(prefix=prefix)
        self.children = []  # (name, Popen), started in this order, stopped in reverse
        self.display = None
        self.xvfb = None
        self.env = dict(os.environ)
        for var in drop:
            self.env.pop(var, None)
        self.home = os.path.join(self.dir, "home")
        self.runtime = os.path.join(self.dir, "runtime")
        os.makedirs(self.home)
        os.makedirs(self.runtime, mode=0o700)
        self.env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime, QT_QPA_PLATFORM="xcb")

    def log(self, message):
        """What the session did; quiet unless a subclass says otherwise."""

    def spawn(self, name, argv, user=None, **kw):
        """Starts argv as a child, its output in NAME.log of the session's folder; as the
        user (uid, gid) when given."""
        out = open(os.path.join(self.dir, name + ".log"), "wb")

        def prepare():
            if user:
                os.setgroups([])
                os.setgid(user[1])
                os.setuid(user[0])
            die_with_parent()  # after the change of user, which clears it

        proc = subprocess.Popen(argv, env=self.env, stdout=out, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, preexec_fn=prepare, **kw)
        out.close()
        self.children.append((name, proc))
        self.log("started %s (pid %d): %s" % (name, proc.pid,
                                                " ".join(a if isinstance(a, str) else repr(a) for a in argv)))
        return proc

    def start_x(self, first, last, width, height, answers=display_answers, timeout=30):
        """Xvfb on the first free display of first..last-1, width x height; returns its
        number once an X client can talk to it, and sets DISPLAY. A display is ours only if
        its lock file names our server: another session's server may have taken the number
        a moment before ours gave up on it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for n in range(first, last):
                if os.path.exists("/tmp/.X%d-lock" % n) or os.path.exists("/tmp/.X11-unix/X%d" % n):
                    continue
                name = "xvfb-%d" % n
                proc = self.spawn(name, ["Xvfb", ":%d" % n, "-screen", "0", "%dx%dx24" % (width, height),
                                         "-nolisten", "tcp", "-noreset"])
                if self.wait_for_server(n, proc, answers):
                    self.display = ":%d" % n
                    self.env["DISPLAY"] = self.display
                    self.xvfb = proc
                    self.log("X server on display %s" % self.display)
                    return n
                self.stop_child(proc)
                self.children.remove((name, proc))
            time.sleep(0.5)
        raise RuntimeError("no free display in :%d..:%d" % (first, last - 1))

    @staticmethod
    def wait_for_server(n, proc, answers):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if proc.poll() is not None:
                return False  # another server took the number first
            if owns_display_lock(n, proc) and os.path.exists("/tmp/.X11-unix/X%d" % n):
                try:
                    if answers(n):
                        return True
                except Exception:
                    pass
            time.sleep(0.05)
        return False

    def start_openbox(self):
        return self.spawn("openbox", ["openbox", "--sm-disable"])

    def run(self, argv, timeout=10):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=timeout)

    @staticmethod
    def stop_child(proc, grace=3.0):
        """SIGTERM, then SIGKILL after grace seconds; True when SIGTERM was ignored."""
        ignored = False
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(grace)
            except subprocess.TimeoutExpired:
                proc.kill()
                ignored = True
        proc.wait()
        return ignored

    def stop_children(self):
        """Every child, the last started first."""
        for name, proc in reversed(self.children):
            running = proc.poll() is None
            if self.stop_child(proc):
                self.log("killed %s (pid %d): it ignored SIGTERM for 3 s" % (name, proc.pid))
            elif running:
                self.log("stopped %s (pid %d)" % (name, proc.pid))
        self.children = []

    @staticmethod
    def wait(condition, timeout, what, interval=0.05, error=RuntimeError):
        """Calls condition until it returns something true, which it returns; raises error
        after timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise error("timed out after %.1f s waiting for %s" % (timeout, what))
            time.sleep(interval)
