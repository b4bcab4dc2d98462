#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What the desktop program costs the machine: processor time under a private Xvfb.

    scripts/cost.py [--build DIR] [--seconds N] [--check] [--threads]

Starts its own Xvfb on the first free display from :200 (openbox on it when installed) and
a private PulseAudio server with a null sink (when pulseaudio is installed; otherwise
SDL's dummy output), runs a copy of the real zantivar from DIR (default build/) in a
folder of its own, and reads /proc/PID/stat of the program and of the X server over N
seconds (default 10) in each of three phases. The program's working folder is one that
changes all the time (a file made and removed every 20 ms), as a downloads folder may:
a program that watches it pays for every change.

  idle        no cartridge: the program and the X server
  running     the demo cartridge at full speed: the program and the X server, and the
              speed in the title at every update
  sound lost  the demo running and the sound server stopped: the program; then the
              server started again, and how long until the program's stream is back

Prints one line per figure, as a share of one core; with --threads also each of the
program's threads' share in each phase, by name (from /proc/PID/task). With --check it ends with status 1
when a figure passes the bounds that CI holds it to (idle under 10 % of a core for the
program and for the X server, running under 30 %, the title within 90..110 %, the stream
back within 3 s): bounds that a loaded machine keeps, well above the targets.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import XSession  # noqa: E402

TITLE = "Zantivar Emulator"
BOUNDS = {"idle": 0.10, "idle X server": 0.10, "running": 0.30, "running X server": 0.30,
          "sound lost": 0.30}


def cpu_seconds(pid):
    """User and system time of a process so far, from /proc/PID/stat."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def thread_seconds(pid):
    """Each thread's user and system time so far, by 'name:tid'."""
    found = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                name = f.read().strip()
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        found["%s:%s" % (name, tid)] = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    return found


def load_average():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


class Run(XSession):
    """Xvfb, openbox, PulseAudio and zantivar, all children of this process."""

    def __init__(self, build):
        super().__init__("zantivar-cost-", drop=("HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "SDL_AUDIODRIVER"))
        bin_dir = os.path.join(self.dir, "program")
        os.makedirs(bin_dir)
        self.exe = os.path.join(bin_dir, "zantivar")
        shutil.copy2(os.path.join(build, "zantivar"), self.exe)
        self.demo = os.path.join(build, "cartridges", "demo.min")
        self.program = None
        self.pulse_pid = None
        # The program's working folder, changing all the time.
        self.busy = os.path.join(self.dir, "busy")
        os.makedirs(self.busy)
        for i in range(200):
            open(os.path.join(self.busy, "file%03d" % i), "w").close()
        self.churning = True
        self.churn = threading.Thread(target=self.keep_changing, daemon=True)
        self.churn.start()

    def keep_changing(self):
        n = 0
        while self.churning:
            path = os.path.join(self.busy, "new%d" % (n % 50))
            open(path, "w").close()
            time.sleep(0.01)
            os.remove(path)
            time.sleep(0.01)
            n += 1

    def start_x(self):
        n = XSession.start_x(self, 200, 400, 1280, 1024)
        if shutil.which("openbox"):
            self.start_openbox()
            time.sleep(1.0)
        return n

    def start_pulse(self):
        """A private PulseAudio server; False when pulseaudio is not installed."""
        if not shutil.which("pulseaudio"):
            self.env["SDL_AUDIODRIVER"] = "dummy"
            return False
        pulse = os.path.join(self.dir, "pulse")
        for sub in ("runtime", "state"):
            os.makedirs(os.path.join(pulse, sub), exist_ok=True)
        self.socket = os.path.join(pulse, "native")
        self.env.update(PULSE_RUNTIME_PATH=os.path.join(pulse, "runtime"),
                        PULSE_STATE_PATH=os.path.join(pulse, "state"),
                        PULSE_COOKIE=os.path.join(pulse, "cookie"),
                        PULSE_SERVER="unix:" + self.socket, SDL_AUDIODRIVER="pulseaudio")
        result = self.run(["pulseaudio", "--daemonize=yes", "--exit-idle-time=-1",
                           "--system=false", "-n", "--log-target=file:" + os.path.join(pulse, "log"),
                           "-L", "module-native-protocol-unix socket=" + self.socket,
                           "-L", "module-null-sink sink_name=zantivar_cost rate=65536 format=u8 channels=1"],
                          timeout=20)
        if result.returncode != 0:
            raise RuntimeError("pulseaudio did not start: " + result.stderr.strip())
        with open(os.path.join(pulse, "runtime", "pid")) as f:
            self.pulse_pid = int(f.read().split()[0])
        self.wait(lambda: self.run(["pactl", "info"]).returncode == 0, 10, "the PulseAudio server")
        return True

    def stop_pulse(self):
        if self.pulse_pid is None:
            return
        try:
            os.kill(self.pulse_pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        self.wait(lambda: not os.path.exists("/proc/%d" % self.pulse_pid), 5, "PulseAudio to end")
        self.pulse_pid = None
        if os.path.exists(self.socket):
            os.remove(self.socket)

    def pulse_clients(self):
        result = self.run(["pactl", "list", "short", "sink-inputs"])
        return result.returncode == 0 and result.stdout.strip() != ""

    def start_program(self, argv):
        self.program = self.spawn("zantivar", [self.exe] + argv, cwd=self.busy)
        self.wait(lambda: self.window() is not None, 20, "zantivar's window", interval=0.05)

    def window(self):
        if self.program.poll() is not None:
            raise RuntimeError("zantivar ended with status %d" % self.program.returncode)
        result = self.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.program.pid),
                           "--name", "^" + TITLE])
        found = result.stdout.split()
        return int(found[0]) if found else None

    def title(self):
        out = self.run(["xprop", "-id", str(self.window()), "_NET_WM_NAME"]).stdout
        match = re.search(r'= "(.*)"', out)
        return match.group(1) if match else None

    def stop_program(self):
        if self.program is not None:
            self.stop_child(self.program, grace=5.0)
            self.children = [(n, p) for n, p in self.children if p is not self.program]
            self.program = None

    def stop_all(self):
        self.churning = False
        self.churn.join()
        self.stop_program()
        try:
            self.stop_pulse()
        except RuntimeError:
            pass
        self.stop_children()
        shutil.rmtree(self.dir, ignore_errors=True)


def measure(run, seconds, with_x, titles=None, threads=None):
    """The program's (and the X server's) share of one core over seconds; the speeds the
    title showed meanwhile go into titles, and each thread's share into threads."""
    pids = [run.program.pid] + ([run.xvfb.pid] if with_x else [])
    before = [cpu_seconds(p) for p in pids]
    threads_before = thread_seconds(run.program.pid)
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        time.sleep(0.5)
        if titles is not None:
            match = re.fullmatch(re.escape(TITLE) + r" - (\d+)%", run.title() or "")
            if match and (not titles or titles[-1][0] != match.group(0)):
                titles.append((match.group(0), int(match.group(1))))
    elapsed = time.monotonic() - start
    if threads is not None:
        for name, spent in thread_seconds(run.program.pid).items():
            threads[name] = (spent - threads_before.get(name, 0.0)) / elapsed
    return [(cpu_seconds(p) - b) / elapsed for p, b in zip(pids, before)]


def print_threads(phase, threads):
    busy = sorted(((n, v) for n, v in threads.items() if v > 0), key=lambda t: -t[1])
    print("%s, by thread: %s" % (phase, ", ".join("%s %.2f %%" % (n, 100 * v) for n, v in busy) or "none"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build folder (default build)")
    parser.add_argument("--seconds", type=float, default=10.0, help="each phase's length")
    parser.add_argument("--check", action="store_true", help="fail past the CI bounds")
    parser.add_argument("--threads", action="store_true", help="each thread's share too")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if not os.access(os.path.join(build, "zantivar"), os.X_OK):
        print("cost.py: no zantivar in %s" % build, file=sys.stderr)
        return 2

    run = Run(build)
    figures = {}
    failures = []
    try:
        display = run.start_x()
        pulse = run.start_pulse()
        print("display :%d, %s, %s; load average %s at the start" %
              (display, "openbox" if shutil.which("openbox") else "no window manager",
               "private PulseAudio server" if pulse else "SDL's dummy sound output", load_average()))

        run.start_program([])
        time.sleep(2.0)
        threads = {} if args.threads else None
        figures["idle"], figures["idle X server"] = measure(run, args.seconds, True, threads=threads)
        if threads is not None:
            print_threads("idle", threads)
        run.stop_program()

        run.start_program([run.demo])
        time.sleep(2.0)
        titles = []
        threads = {} if args.threads else None
        figures["running"], figures["running X server"] = measure(run, args.seconds, True, titles, threads)
        if threads is not None:
            print_threads("running", threads)
        speeds = sorted({speed for _, speed in titles})
        print("title while running: %s" % ", ".join("%d%%" % s for s in speeds))
        if not titles:
            failures.append("the title never showed a speed")
        elif args.check and (speeds[0] < 90 or speeds[-1] > 110):
            failures.append("the title read %s, outside 90..110 %%" % speeds)

        if pulse:
            run.wait(run.pulse_clients, 10, "the program's stream")
            run.stop_pulse()
            time.sleep(1.0)
            threads = {} if args.threads else None
            figures["sound lost"] = measure(run, args.seconds, False, threads=threads)[0]
            if threads is not None:
                print_threads("sound lost", threads)
            run.start_pulse()
            back = time.monotonic()
            run.wait(run.pulse_clients, 10, "the program's stream after the server's return")
            took = time.monotonic() - back
            print("sound back %.2f s after the server's return" % took)
            if args.check and took > 3.0:
                failures.append("the sound came back only %.2f s after the server" % took)
        run.stop_program()
    except RuntimeError as error:
        failures.append(str(error))
    finally:
        run.stop_all()

    for name, share in figures.items():
        print("%-18s %5.1f %% of one core" % (name, 100 * share))
    print("load average %s at the end, %d cores" % (load_average(), os.cpu_count()))
    if args.check:
        failures += ["%s: %.1f %% of one core, over %.0f %%" % (n, 100 * v, 100 * BOUNDS[n])
                     for n, v in figures.items() if v > BOUNDS[n]]
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
