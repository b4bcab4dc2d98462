#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Drives the desktop program for scripts/soak.sh: random actions through its pop-up menu,
its dialogs and the keyboard (the play hotkeys among them), each followed by a check that
the program still answers (the window manager's ping, _NET_WM_PING, answered within a
second); then the close, the check of the settings file, and of the states and
screenshots written meanwhile."""

import argparse
import glob
import os
import random
import subprocess
import sys
import time

from Xlib import X, display as xdisplay
from Xlib.protocol import event as xevent

ANSWER_SECONDS = 1.0

# The middle of the OK button of each secondary window, by its caption.
OK_BUTTONS = {"About Form": (350, 363), "Keys Reconfiguration Form": (348, 360)}

# Keyboard paths through the pop-up menu: File, Options, About, Debugger at the top.
FILE = ["Down", "Right"]
OPTIONS = ["Down", "Down", "Right"]
MENU = {
    "open": FILE + ["Return"],
    "reset": FILE + ["Down", "Return"],
    "stop": FILE + ["Down", "Down", "Return"],
    # Exit is File's last entry: Up from the first wraps to it.
    "exit": FILE + ["Up", "Return"],
    "sound": OPTIONS + ["Return"],
    "grey": OPTIONS + ["Down", "Return"],
    "keys window": OPTIONS + ["Down"] * 4 + ["Return"],
    "about": ["Down", "Down", "Down", "Return"],
    "debugger": ["Down", "Down", "Down", "Down", "Return"],
}


def rumble_path(strength):
    return OPTIONS + ["Down", "Down", "Right"] + ["Down"] * strength + ["Return"]


def zoom_path(big):
    return OPTIONS + ["Down", "Down", "Down", "Right"] + (["Down"] if big else []) + ["Return"]


class Failure(Exception):
    pass


class Driver:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.log = open(args.log, "wb")
        self.proc = subprocess.Popen([args.program, os.path.join(args.carts, "demo.min")],
                                     stdout=self.log, stderr=subprocess.STDOUT)
        self.x = xdisplay.Display()
        self.root = self.x.screen().root
        # The program answers a ping on the root window, to its structure-notify listeners.
        self.root.change_attributes(event_mask=X.StructureNotifyMask)
        self.wm_protocols = self.x.intern_atom("WM_PROTOCOLS")
        self.net_wm_ping = self.x.intern_atom("_NET_WM_PING")
        self.net_client_list = self.x.intern_atom("_NET_CLIENT_LIST")
        self.net_wm_pid = self.x.intern_atom("_NET_WM_PID")
        self.ping_serial = 1
        self.menu_retries = 0  # right clicks that opened no menu and were made again
        self.slowest = 0.0  # the longest a ping waited for its answer, in seconds
        self.big = False
        self.sound, self.grey, self.rumble = True, True, 1
        self.actions = {}
        self.states_checked = 0
        self.main = self.find_main()

    # ---- X helpers ----

    def xdotool(self, *words, check=True):
        r = subprocess.run(["xdotool", *words], capture_output=True, text=True)
        if check and r.returncode != 0:
            raise Failure("xdotool %s: %s" % (" ".join(words), r.stderr.strip()))
        return r.stdout

    def windows(self):
        """The program's windows that the window manager shows (from _NET_CLIENT_LIST)."""
        clients = self.root.get_full_property(self.net_client_list, X.AnyPropertyType)
        shown = []
        for wid in (clients.value if clients else []):
            w = self.x.create_resource_object("window", wid)
            try:
                pid = w.get_full_property(self.net_wm_pid, X.AnyPropertyType)
                if pid and pid.value[0] == self.proc.pid and w.get_attributes().map_state == X.IsViewable:
                    shown.append(wid)
            except Exception:  # the window went away meanwhile
                pass
        return shown

    def find_main(self):
        deadline = time.time() + 30
        while time.time() < deadline:
            self.alive()
            out = self.xdotool("search", "--onlyvisible", "--name", "^Zantivar Emulator", check=False)
            ids = [int(w) for w in out.split()]
            if ids:
                return ids[0]
            time.sleep(0.2)
        raise Failure("the main window did not appear within 30 s")

    def alive(self):
        if self.proc.poll() is not None:
            raise Failure("the program ended by itself, status %d" % self.proc.returncode)

    def ping(self, window):
        """True when the program's event loop answers the ping within a second."""
        serial = self.ping_serial
        self.ping_serial += 1
        target = self.x.create_resource_object("window", window)
        message = xevent.ClientMessage(window=target, client_type=self.wm_protocols,
                                       data=(32, [self.net_wm_ping, serial, window, 0, 0]))
        target.send_event(message, event_mask=0)
        self.x.flush()
        deadline = time.time() + ANSWER_SECONDS
        while time.time() < deadline:
            while self.x.pending_events():
                e = self.x.next_event()
                if e.type == X.ClientMessage and e.client_type == self.wm_protocols:
                    data = e.data[1]
                    if data[0] == self.net_wm_ping and data[1] == serial:
                        self.slowest = max(self.slowest, time.time() - (deadline - ANSWER_SECONDS))
                        return True
            time.sleep(0.005)
        return False

    def answered(self, what):
        self.alive()
        if not self.ping(self.main):
            raise Failure("no answer within %.0f s after: %s" % (ANSWER_SECONDS, what))

    def keys(self, path):
        self.xdotool("key", "--delay", "40", *path)

    def popup_shown(self):
        """True while one of the program's pop-up menus (override-redirect windows) shows."""
        for w in self.root.query_tree().children:
            try:
                a = w.get_attributes()
                if not a.override_redirect or a.map_state != X.IsViewable:
                    continue
                pid = w.get_full_property(self.net_wm_pid, X.AnyPropertyType)
                if pid and pid.value[0] == self.proc.pid:
                    return True
            except Exception:  # the window went away meanwhile
                pass
        return False

    def open_menu(self):
        # A point on the LCD, inside the window's shape at either size. A click that comes
        # while a dialog is going away can miss; the menu is asked for again then.
        scale = 2 if self.big else 1
        for attempt in range(4):
            self.xdotool("mousemove", "--window", str(self.main), str(110 * scale), str(100 * scale))
            self.xdotool("click", "3")
            deadline = time.time() + ANSWER_SECONDS
            while time.time() < deadline and not self.popup_shown():
                time.sleep(0.02)
            if self.popup_shown():
                break
            self.menu_retries += 1
            self.answered("a right click")
        else:
            raise Failure("the pop-up menu did not open")
        # The menu opens at the pointer; off it, no item is under the pointer, and the first
        # Down picks the first item.
        self.xdotool("mousemove_relative", "--", "-8", "-8")
        time.sleep(0.05)

    def menu(self, path):
        self.open_menu()
        self.keys(path[:-1])
        if os.environ.get("SOAK_SHOTS"):
            self.shot = getattr(self, "shot", 0) + 1
            subprocess.run(["import", "-window", "root", "%s/menu%03d.png" % (os.environ["SOAK_SHOTS"], self.shot)])
        self.keys(path[-1:])

    def settle(self, what):
        """Closes whatever dialog the action left open (a message box, the file dialog,
        a secondary window), answering the program's pings all the while."""
        time.sleep(0.2)
        for attempt in range(12):
            self.answered(what)
            others = [w for w in self.windows() if w != self.main]
            if not others:
                return
            window = others[-1]
            name = self.xdotool("getwindowname", str(window), check=False).strip()
            if self.args.verbose:
                print("soak:          closing %x %r" % (window, name), flush=True)
            if name in OK_BUTTONS:
                # The secondary windows close by their OK button, which blinks for 200 ms
                # first; a click during the blink would be a second one.
                x, y = OK_BUTTONS[name]
                self.xdotool("mousemove", "--window", str(window), str(x), str(y))
                self.xdotool("click", "1")
                deadline = time.time() + 3
                while time.time() < deadline and window in self.windows():
                    time.sleep(0.05)
                continue
            self.xdotool("windowactivate", "--sync", str(window), check=False)
            self.xdotool("key", "Escape" if attempt < 6 else "alt+F4", check=False)
            time.sleep(0.25)
        raise Failure("a window stayed open after: %s" % what)

    # ---- Actions ----

    def load(self):
        name = self.rng.choice(["demo.min", "keys.min", "timers.min", "missing.min",
                                "a directory.min", "empty.min", "noise.min"])
        self.menu(MENU["open"])
        time.sleep(0.4)
        self.answered("the open dialog")
        self.xdotool("type", "--delay", "10", os.path.join(self.args.carts, name))
        self.xdotool("key", "Return")
        return "load " + name

    def debugger(self):
        """Opens the debugger window, pauses, steps and runs the machine from it with its
        keys at random, and closes it: the machine goes on by itself."""
        self.menu(MENU["debugger"])
        deadline = time.time() + 5
        window = None
        while time.time() < deadline and window is None:
            out = self.xdotool("search", "--onlyvisible", "--name", "^Zantivar Debugger$", check=False)
            window = int(out.split()[0]) if out.split() else None
            time.sleep(0.05)
        if window is None:
            raise Failure("the debugger window did not appear")
        self.xdotool("windowactivate", "--sync", str(window), check=False)
        pressed = []
        for _ in range(self.rng.randint(2, 8)):
            key = self.rng.choice(["F6", "F6", "F11", "F10", "shift+F11", "F5"])
            self.xdotool("key", "--window", str(window), key, check=False)
            pressed.append(key)
            time.sleep(self.rng.uniform(0.02, 0.2))
            self.answered("debugger key " + key)
        self.xdotool("windowactivate", "--sync", str(window), check=False)
        self.xdotool("key", "alt+F4", check=False)
        deadline = time.time() + 3
        while time.time() < deadline and window in self.windows():
            time.sleep(0.05)
        return "debugger " + "+".join(pressed)

    def toggle(self):
        which = self.rng.choice(["sound", "grey", "rumble"])
        if which == "rumble":
            self.rumble = self.rng.randrange(4)
            self.menu(rumble_path(self.rumble))
            return "rumble %d" % self.rumble
        self.menu(MENU[which])
        if which == "sound":
            self.sound = not self.sound
        else:
            self.grey = not self.grey
        return "toggle " + which

    def zoom(self):
        big = self.rng.random() < 0.5
        self.menu(zoom_path(big))
        self.big = big
        time.sleep(0.2)
        return "zoom " + ("big" if big else "normal")

    def hold_keys(self):
        self.xdotool("windowactivate", "--sync", str(self.main), check=False)
        held = self.rng.sample(["Left", "Right", "Up", "Down", "z", "x", "c", "s"], self.rng.randint(1, 3))
        self.xdotool("keydown", *held)
        time.sleep(self.rng.uniform(0.05, 0.6))
        self.answered("keys held")
        self.xdotool("keyup", *held)
        return "hold " + "+".join(held)

    def play(self):
        """A play hotkey at random: pause, frame advance, fast-forward held or toggled,
        rewind held, a state saved to or loaded from a slot (an empty one answers with a
        message box, which settle closes), a screenshot."""
        self.xdotool("windowactivate", "--sync", str(self.main), check=False)
        what = self.rng.choice(["pause", "advance", "fast", "fast toggle", "rewind", "save", "save",
                                "load", "load", "screenshot"])
        if what == "pause":
            self.xdotool("key", "ctrl+p")
        elif what == "advance":
            count = self.rng.randint(1, 4)
            self.xdotool("key", "--delay", "30", *["ctrl+n"] * count)
            what += " %d" % count
        elif what == "fast toggle":
            self.xdotool("key", "shift+Tab")
        elif what in ("fast", "rewind"):
            key = "Tab" if what == "fast" else "grave"
            held = self.rng.uniform(0.05, 1.0)
            self.xdotool("keydown", key)
            time.sleep(held)
            self.answered(what + " held")
            self.xdotool("keyup", key)
            what += " %.1fs" % held
        elif what in ("save", "load"):
            slot = self.rng.randint(1, 3)
            self.xdotool("key", ("shift+F%d" if what == "save" else "F%d") % slot)
            what += " %d" % slot
        else:
            self.xdotool("key", "F12")
        return "play " + what

    def run(self):
        choices = [(self.load, 3), (lambda: (self.menu(MENU["reset"]), "reset")[1], 2),
                   (lambda: (self.menu(MENU["stop"]), "stop")[1], 1), (self.zoom, 2),
                   (self.toggle, 3), (self.hold_keys, 3),
                   (lambda: (self.menu(MENU["about"]), "about")[1], 1),
                   (lambda: (self.menu(MENU["keys window"]), "keys window")[1], 1),
                   (self.debugger, 1), (self.play, 4)]
        actions = [a for a, w in choices for _ in range(w)]
        self.answered("start-up")
        end = time.time() + self.args.seconds
        while time.time() < end:
            started = time.time()
            what = self.rng.choice(actions)()
            if self.args.verbose:
                print("soak: %6.2fs %s" % (time.time() - started, what), flush=True)
            kind = what if what in ("keys window", "about", "reset", "stop") else what.split()[0]
            if kind == "play":
                kind = "play " + what.split()[1]
            self.actions[kind] = self.actions.get(kind, 0) + 1
            self.settle(what)
            if self.args.verbose:
                print("soak: %6.2fs   settled" % (time.time() - started), flush=True)
        self.menu(MENU["exit"])
        try:
            code = self.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within 15 s of Exit")
        if code != 0:
            raise Failure("the program ended with status %d" % code)
        self.check_settings()
        self.check_play_files()
        print("soak: %d actions (%s), slowest answer %.0f ms, %d right clicks made again, %d states loaded again" % (
            sum(self.actions.values()), ", ".join("%s %d" % kv for kv in sorted(self.actions.items())),
            self.slowest * 1000, self.menu_retries, self.states_checked))

    def check_settings(self):
        with open(self.args.settings, "rb") as f:
            lines = f.read().decode("latin-1").splitlines()
        for kept in ["; kept: a comment", "[Other]", "name=value"]:
            if kept not in lines:
                raise Failure("the settings file lost the line %r" % kept)
        sections, section = {}, None
        for line in lines:
            if line.startswith("["):
                section = line.strip("[]")
                sections.setdefault(section, {})
            elif "=" in line and section is not None:
                key, value = line.split("=", 1)
                if key in sections[section]:
                    raise Failure("the settings file has %s twice in [%s]" % (key, section))
                sections[section][key] = value
        want = {
            "Keys": {"Left": "37", "Right": "39", "Up": "38", "Down": "40", "A": "90", "B": "88",
                     "C": "67", "Power": "27", "Shake": "83"},
            "General": {"SoundEmu": str(int(self.sound)), "RumbleStrength": str(self.rumble),
                        "Zoom": "2" if self.big else "1", "GreyEmu": str(int(self.grey))},
        }
        for name, keys in want.items():
            for key, value in keys.items():
                got = sections.get(name, {}).get(key)
                if got != value:
                    raise Failure("settings [%s] %s is %r, expected %r" % (name, key, got, value))


    def check_play_files(self):
        """What the play features wrote beside the settings file is whole: no temporary
        file left, each screenshot a PNG, and each state loads into zantivar-headless with
        its cartridge and runs a frame."""
        folder = os.path.dirname(self.args.settings)
        left = glob.glob(os.path.join(folder, "**", ".*.tmp"), recursive=True)
        if left:
            raise Failure("temporary files left behind: %s" % left)
        for shot in glob.glob(os.path.join(folder, "screenshots", "*")):
            with open(shot, "rb") as f:
                if f.read(8) != b"\x89PNG\r\n\x1a\n":
                    raise Failure("%s is not a PNG" % shot)
        states = sorted(glob.glob(os.path.join(folder, "states", "*")))
        for state in states:
            name, ext = os.path.splitext(os.path.basename(state))
            if not ext.startswith(".ss"):
                raise Failure("an unexpected file among the states: %s" % state)
            if not self.args.headless:
                continue
            cartridge = os.path.join(self.args.carts, name + ".min")
            r = subprocess.run([self.args.headless, cartridge, "--load-state", state, "--frames", "1"],
                               capture_output=True, text=True, timeout=60)
            if r.returncode != 0:
                raise Failure("the state %s does not load: %s" % (state, r.stderr.strip()))
        self.states_checked = len(states)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--program", required=True)
    p.add_argument("--carts", required=True)
    p.add_argument("--settings", required=True)
    p.add_argument("--seconds", type=float, required=True)
    p.add_argument("--seed", type=int, default=0)
    p.add_argument("--log", required=True)
    p.add_argument("--headless", help="zantivar-headless, to load the states written")
    p.add_argument("--verbose", action="store_true")
    args = p.parse_args()
    driver = None
    try:
        driver = Driver(args)
        driver.run()
    except Failure as failure:
        print("soak: %s" % failure)
        shot = os.path.join(os.path.dirname(args.log), "failure.png")
        if subprocess.run(["import", "-window", "root", shot], capture_output=True).returncode == 0:
            print("soak: the screen at the failure: %s" % shot)
        if driver is not None and driver.proc.poll() is None:
            driver.proc.kill()
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
