#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""End-to-end scenarios of the desktop program zantivar under a real X server.

Each run starts its own Xvfb, optionally openbox, and zantivar from a temporary copy of
the program, drives it with xdotool, and reads back only what the X server shows:
xwininfo and xprop for windows, the SHAPE extension for the outline, and screenshots
taken with ImageMagick's import for pixels.

    zantivar_e2e.py --program build/zantivar --cartridge build/cartridges/keys.min \
        --skin-sheet build/zantivar_skin_sheet --wm openbox|none SCENARIO

With --install-from BUILD the run installs BUILD (cmake --install) into a read-only prefix
of its folder instead, and starts the installed zantivar on the installed cartridge, as a
user who cannot write the prefix (an unprivileged one when the harness runs as root).
"""

import argparse
import json
import os
import select
import re
import shutil
import signal
import stat
import subprocess
import sys
import time
import traceback

from Xlib import X, Xatom, Xutil, display as xdisplay, protocol
from Xlib.ext import shape as xshape

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from xsession import XSession  # noqa: E402

IMPORT = "/usr/bin/import"
CONVERT = "/usr/bin/convert"
SCREEN_W, SCREEN_H = 1280, 1024
TITLE = "Zantivar Emulator"

# The LCD's place in the window, per zoom divisor: the top-left of dot (0, 0) and the
# side of one dot in window pixels.
LCD_PLACE = {2: (76, 78, 1), 1: (152, 156, 2)}
LCD_W, LCD_H = 96, 64
LCD_LIGHT = (0x8E, 0xAD, 0x92)

# keys.min: one 8x8 cell per held button on cell row 3 (lines 24..31), 12 dots apart,
# from the left in key register order.
BUTTONS = ["A", "B", "C", "Up", "Down", "Left", "Right", "Power"]
CELL_TOP, CELL_SIZE, CELL_PITCH = 24, 8, 12

# The pop-up menu, as the keyboard walks it: each level's items in order (the play
# features' entries follow File's own, before Exit).
MENU = {
    "File": ["Open .MIN", "Reset", "Stop Emulation", "Pause", "Frame Advance",
             "Fast Forward", "Save State", "Load State", "Screenshot", "Recent",
             "Undo Save State", "Undo Load State", "Record Movie...", "Play Movie...",
             "Stop Movie", "Reload Cartridge", "Exit"],
    "Options": ["Sound Emulation", "Grey Emulation", "Rumble Strengh", "Zoom",
                "Keys Reconfiguration", "Hotkeys...", "Auto Save State",
                "On-Screen Messages", "Pause When Inactive",
                "Fast-Forward Limit", "Full Screen", "LCD Only in Full Screen",
                "Reload when the file changes"],
    "Fast-Forward Limit": ["2x", "3x", "4x", "8x", "Unlimited"],
    "Rumble Strengh": ["No Rumble", "Weak", "Medium", "Strong"],
    "Zoom": ["Normal (250x300)", "Big (500x600)"],
}
MENU_TOP = ["File", "Options", "About", "Debugger"]

# The debugger window: its title, and the colours that tell its disassembly's rows apart
# in the gutter column (an instruction row's gutter is pink, a label row's white, the
# stopped PC's row yellow across).
DEBUGGER_TITLE = "Zantivar Debugger"
GUTTER_PINK = (0xF4, 0xE0, 0xE0)
PC_YELLOW = (0xFF, 0xF3, 0x9A)
WHITE = (0xFF, 0xFF, 0xFF)

# The key reconfiguration window: the A hotspot (217 < X < 244, 259 < Y < 286), the OK
# button and the prompt label, in the window's own coordinates.
FORM3_TITLE = "Keys Reconfiguration Form"
FORM3_A = (230, 272)
FORM3_OK = (288 + 60, 336 + 24)
FORM3_LABEL1 = (288, 256, 121, 57)


class Failure(Exception):
    pass


def on_terminate(signum, frame):
    raise Failure("stopped by signal %d" % signum)


def log(message):
    print("[e2e] " + message, flush=True)


def check(condition, message):
    if not condition:
        raise Failure(message)


class Screenshot:
    """The root window as import saw it: the PNG kept on disk and its raw pixels."""

    def __init__(self, path):
        self.path = path
        raw = subprocess.run([CONVERT, path, "-depth", "8", "rgb:-"], check=True,
                             capture_output=True, timeout=20).stdout
        check(len(raw) == SCREEN_W * SCREEN_H * 3,
              "screenshot %s has %d bytes, not %dx%d RGB" % (path, len(raw), SCREEN_W, SCREEN_H))
        self.raw = raw

    def pixel(self, x, y):
        i = (y * SCREEN_W + x) * 3
        return tuple(self.raw[i:i + 3])

    def region(self, x, y, w, h):
        return b"".join(self.raw[((y + r) * SCREEN_W + x) * 3:((y + r) * SCREEN_W + x + w) * 3]
                        for r in range(h))


def is_dark(rgb):
    return sum(rgb) < sum(LCD_LIGHT) - 90


class Session(XSession):
    """Xvfb, the window manager and zantivar, all children of this process."""

    def __init__(self, args, name):
        super().__init__("zantivar-e2e-%s-%s-" % (name, args.wm))
        self.args = args
        self.wm = args.wm
        self.shots = os.path.join(self.dir, "screenshots")
        os.makedirs(self.shots)
        self.shot_count = 0
        self.program = None
        self.x = None
        home, runtime = self.home, self.runtime
        self.env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(home, "sound.raw"))
        self.user = None  # (uid, gid) the program runs as; None for the harness's own
        if args.install_from:
            self.install(args.install_from, [home, runtime])
        else:
            # The program's folder: the copy beside which the settings file is written.
            self.bin = os.path.join(self.dir, "program")
            os.makedirs(self.bin)
            self.exe = os.path.join(self.bin, "zantivar")
            shutil.copy2(args.program, self.exe)
            self.cartridge = os.path.join(self.dir, "keys.min")
            shutil.copy2(args.cartridge, self.cartridge)
            self.settings = os.path.join(self.bin, "ZantivarEmu.ini")
        self.sound = self.env["SDL_DISKAUDIOFILE"]

    def install(self, build, own):
        """cmake --install into a prefix that the program's user cannot write."""
        self.prefix = os.path.join(self.dir, "prefix")
        result = subprocess.run(["cmake", "--install", build, "--prefix", self.prefix],
                                capture_output=True, text=True, timeout=60)
        check(result.returncode == 0, "cmake --install failed: %s" % result.stderr.strip())
        for folder, dirs, files in os.walk(self.prefix):
            for name in files:
                path = os.path.join(folder, name)
                os.chmod(path, os.stat(path).st_mode & 0o555)
        for folder, dirs, files in os.walk(self.prefix, topdown=False):
            os.chmod(folder, 0o555)
        if os.geteuid() == 0:
            # Root writes anywhere: the program runs as nobody, who owns only its home.
            self.user = (65534, 65534)
            os.chmod(self.dir, 0o755)
            for path in own:
                os.chown(path, *self.user)
        self.bin = os.path.join(self.prefix, "bin")
        self.exe = os.path.join(self.bin, "zantivar")
        self.cartridge = os.path.join(self.prefix, "share", "zantivar", "cartridges", "keys.min")
        self.settings = os.path.join(self.home, ".config", "zantivar", "ZantivarEmu.ini")
        log("installed into the read-only prefix %s%s" %
            (self.prefix, " (the program runs as uid %d)" % self.user[0] if self.user else ""))

    # -- processes ------------------------------------------------------------------

    def log(self, message):
        log(message)

    def start_x(self):
        def answers(n):
            xdisplay.Display(":%d" % n).close()
            return True
        try:
            XSession.start_x(self, 90, 400, SCREEN_W, SCREEN_H, answers=answers)
        except RuntimeError as error:
            raise Failure(str(error))
        self.x = xdisplay.Display(self.display)

    def start_wm(self):
        if self.wm == "none":
            log("no window manager")
            return
        self.start_openbox()
        root = self.x.screen().root
        check_atom = self.x.intern_atom("_NET_SUPPORTING_WM_CHECK")
        self.wait(lambda: root.get_full_property(check_atom, Xatom.WINDOW) is not None, 10,
                  "openbox to take the screen")
        log("openbox manages the screen")

    def start_program(self, argv):
        self.program = self.spawn("zantivar", [self.exe] + argv, user=self.user, cwd=self.dir)
        return self.program

    def stop_all(self):
        if self.x is not None:
            try:
                self.x.close()
            except Exception:
                pass
            self.x = None
        self.stop_children()

    # -- helpers --------------------------------------------------------------------


    def xdotool(self, *argv):
        result = self.run(["xdotool"] + [str(a) for a in argv])
        if result.returncode != 0:
            raise Failure("xdotool %s failed: %s" % (" ".join(map(str, argv)),
                                                     result.stderr.strip()))
        return result.stdout

    @staticmethod
    def wait(condition, timeout, what, interval=0.05):
        return XSession.wait(condition, timeout, what, interval, error=Failure)

    def search(self, *criteria):
        result = self.run(["xdotool", "search"] + list(criteria))
        return [int(w) for w in result.stdout.split()]

    def find_window(self, name, timeout=10):
        """The visible window whose title matches name, as an id."""
        found = self.wait(lambda: self.search("--onlyvisible", "--name", name), timeout,
                          "a visible window named %r" % name)
        return found[0]

    def main_window(self, timeout=10):
        def look():
            if self.program.poll() is not None:
                raise Failure("zantivar ended with status %d" % self.program.returncode)
            return self.search("--onlyvisible", "--pid", str(self.program.pid), "--name",
                               "^" + TITLE)
        return self.wait(look, timeout, "zantivar's main window")[0]

    def geometry(self, wid):
        """(x, y, width, height) on the screen, from xwininfo."""
        out = self.run(["xwininfo", "-id", str(wid)]).stdout
        field = lambda label: int(re.search(label + r":\s+(-?\d+)", out).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                field("Width"), field("Height"))

    def is_viewable(self, wid):
        out = self.run(["xwininfo", "-id", str(wid)]).stdout
        return "IsViewable" in out

    def title(self, wid):
        out = self.run(["xprop", "-id", str(wid), "_NET_WM_NAME"]).stdout
        match = re.search(r'= "(.*)"', out)
        return match.group(1) if match else None

    def frame_extents(self, wid):
        """The window manager's frame around the window: (left, right, top, bottom), all 0
        without one."""
        out = self.run(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"]).stdout
        match = re.search(r"= (\d+), (\d+), (\d+), (\d+)", out)
        return tuple(int(v) for v in match.groups()) if match else (0, 0, 0, 0)

    def shape_rectangles(self, wid):
        """The window's bounding shape as (x, y, w, h) rectangles in its own coordinates."""
        window = self.x.create_resource_object("window", wid)
        reply = window.shape_get_rectangles(xshape.SK.Bounding)
        return [(r.x, r.y, r.width, r.height) for r in reply.rectangles]

    def shape_extents_text(self, wid):
        out = self.run(["xwininfo", "-id", str(wid), "-shape"]).stdout
        match = re.search(r"Window shape extents:\s+(\S+)", out)
        return match.group(1) if match else "none"

    def pointer_to(self, x, y):
        # --sync waits for the pointer to move, forever when it is there already.
        here = self.xdotool("getmouselocation", "--shell")
        if "X=%d\nY=%d\n" % (x, y) not in here:
            self.xdotool("mousemove", "--sync", x, y)

    def focus(self, wid):
        if self.wm == "none":
            self.xdotool("windowfocus", "--sync", wid)
        else:
            self.xdotool("windowactivate", "--sync", wid)

    def screenshot(self, name):
        self.shot_count += 1
        slug = re.sub(r"[^A-Za-z0-9]+", "-", name).strip("-").lower()
        path = os.path.join(self.shots, "%02d-%s.png" % (self.shot_count, slug))
        subprocess.run([IMPORT, "-display", self.display, "-window", "root", path],
                       check=True, capture_output=True, timeout=20)
        return Screenshot(path)

    def close_request(self, wid):
        """WM_DELETE_WINDOW, as a window manager sends it for the close button."""
        window = self.x.create_resource_object("window", wid)
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.x.flush()

    # -- the program's screen -------------------------------------------------------

    def lcd_dot(self, shot, geom, zoom, x, y):
        left, top, side = LCD_PLACE[zoom]
        return shot.pixel(geom[0] + left + side * x + side // 2,
                          geom[1] + top + side * y + side // 2)

    def cells(self, shot, geom, zoom):
        """Per button, "lit" when its whole cell is dark, "clear" when wholly light."""
        states = []
        for i in range(len(BUTTONS)):
            dots = [self.lcd_dot(shot, geom, zoom, CELL_PITCH * i + dx, CELL_TOP + dy)
                    for dx in range(CELL_SIZE) for dy in range(CELL_SIZE)]
            dark = sum(is_dark(d) for d in dots)
            states.append("lit" if dark == len(dots) else "clear" if dark == 0 else
                          "partly lit (%d of %d dots)" % (dark, len(dots)))
        return states

    def lit_buttons(self, shot, geom, zoom):
        """The buttons whose cells are lit, or None while a cell is between states (the
        frame after a change shows the grey shade)."""
        states = self.cells(shot, geom, zoom)
        if any(state not in ("lit", "clear") for state in states):
            return None
        return [b for b, s in zip(BUTTONS, states) if s == "lit"]

    def find_lcd(self, shot, geom):
        """The bounding box, relative to the window, of the LCD's light colour."""
        x0, y0, w, h = geom
        light = bytes(LCD_LIGHT)
        xs, ys = [], []
        for row in range(h):
            line = shot.region(x0, y0 + row, w, 1)
            first = -1
            for col in range(w):
                if line[col * 3:col * 3 + 3] == light:
                    first = col
                    break
            if first < 0:
                continue
            last = max(c for c in range(first, w) if line[c * 3:c * 3 + 3] == light)
            xs += [first, last]
            ys.append(row)
        if not xs:
            return None
        return (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)

    def lcd_blank(self, shot, geom, zoom):
        left, top, side = LCD_PLACE[zoom]
        block = shot.region(geom[0] + left, geom[1] + top, LCD_W * side, LCD_H * side)
        return block == bytes(LCD_LIGHT) * (LCD_W * side * LCD_H * side)

    def wait_buttons(self, wid, zoom, expected, what, timeout=2.0):
        """Screenshots until the lit cells are expected; the last one is returned."""
        seen = []

        def look():
            shot = self.screenshot(what)
            lit = self.lit_buttons(shot, self.geometry(wid), zoom)
            seen.append("a cell between states" if lit is None else lit)
            return lit == expected and shot

        try:
            return self.wait(look, timeout, "%s: lit cells %s" % (what, expected), interval=0.1)
        except Failure:
            raise Failure("%s: lit cells %s, expected %s" % (what, seen[-1] if seen else "?",
                                                              expected))

    def open_menu(self, wid, point):
        """Right-clicks at the window point and returns the menu's window and geometry."""
        geom = self.geometry(wid)
        check(any(x <= point[0] < x + w and y <= point[1] < y + h
                  for (x, y, w, h) in self.shape_rectangles(wid)),
              "the point %s is outside the window's shape" % (point,))
        before = set(self.search("--onlyvisible", "--pid", str(self.program.pid)))
        px, py = geom[0] + point[0], geom[1] + point[1]
        self.pointer_to(px, py)
        self.xdotool("click", 3)

        def menu():
            now = set(self.search("--onlyvisible", "--pid", str(self.program.pid)))
            return [w for w in now - before if self.geometry(w)[2] > 20]

        found = self.wait(menu, 3, "the pop-up menu")
        return found[0], self.geometry(found[0]), (px, py)

    def choose(self, wid, *path, point=None):
        """Opens the menu inside the window and picks the item at path by keyboard."""
        geom = self.geometry(wid)
        point = point or (geom[2] // 2, geom[3] // 2)
        self.open_menu(wid, point)
        items = MENU_TOP
        for depth, caption in enumerate(path):
            steps = items.index(caption) + 1 if depth == 0 else items.index(caption)
            for _ in range(steps):
                self.xdotool("key", "Down")
                time.sleep(0.03)
            if depth + 1 < len(path):
                self.xdotool("key", "Right")
                time.sleep(0.15)
                items = MENU[caption]
        self.xdotool("key", "Return")
        chosen = time.monotonic()
        time.sleep(0.2)
        log("chose %s from the menu" % " > ".join(path))
        return chosen


# ---------------------------------------------------------------------------------------
# The scenarios. Each takes a session that runs Xvfb and the window manager.

def mask_inside(args, workdir):
    """The shape mask as a 500x600 list of rows of booleans, from the skin sheet: the skin,
    a gap of 20 pixels, then the mask."""
    sheet = os.path.join(workdir, "skin_sheet.png")
    subprocess.run([args.skin_sheet, sheet], check=True, capture_output=True, timeout=20)
    raw = subprocess.run([CONVERT, sheet, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True, timeout=20).stdout
    width = len(raw) // (600 * 3)
    check(width == 1020, "skin sheet is %d wide, not 1020 (skin, gap and mask)" % width)
    rows = []
    for y in range(600):
        line = raw[(y * width + 520) * 3:(y * width + 1020) * 3]
        rows.append([max(line[x * 3:x * 3 + 3]) > 240 for x in range(500)])
    return rows


def compare_shape(session, wid, zoom):
    """The window's shape against the mask at this size: a pixel whose 2x2 mask block
    (at the Normal size) is wholly inside must be in the shape, wholly outside must not."""
    mask = mask_inside(session.args, session.dir)
    w, h = 500 // zoom, 600 // zoom
    shaped = [bytearray(w) for _ in range(h)]
    rects = session.shape_rectangles(wid)
    for (rx, ry, rw, rh) in rects:
        check(rx >= 0 and ry >= 0 and rx + rw <= w and ry + rh <= h,
              "shape rectangle %s outside the %dx%d window" % ((rx, ry, rw, rh), w, h))
        for y in range(ry, ry + rh):
            shaped[y][rx:rx + rw] = b"\x01" * rw
    wrong, inside = [], 0
    for y in range(h):
        for x in range(w):
            block = [mask[y * zoom + j][x * zoom + i] for j in range(zoom) for i in range(zoom)]
            inside += shaped[y][x]
            if all(block) and not shaped[y][x]:
                wrong.append((x, y, "mask inside, shape outside"))
            elif not any(block) and shaped[y][x]:
                wrong.append((x, y, "mask outside, shape inside"))
    log("shape: %d rectangles, %d pixels inside, extents %s" %
        (len(rects), inside, session.shape_extents_text(wid)))
    check(not wrong, "shape differs from the mask at %d pixels, first %s" % (len(wrong), wrong[:5]))


def start(session, argv):
    session.start_program(argv)
    wid = session.main_window()
    session.wait(lambda: session.geometry(wid)[2:] == (250, 300), 3, "the 250x300 size")
    session.focus(wid)
    return wid


def scenario_start_and_keys(session):
    wid = start(session, [session.cartridge])
    geom = session.geometry(wid)
    log("main window %d: %dx%d at (%d, %d)" % (wid, geom[2], geom[3], geom[0], geom[1]))
    check(geom[2:] == (250, 300), "window is %dx%d, not 250x300" % geom[2:])
    centred = ((SCREEN_W - 250) // 2, (SCREEN_H - 300) // 2)
    check(geom[:2] == centred, "window at (%d, %d), not centred at %s" % (geom[:2] + (centred,)))
    compare_shape(session, wid, 2)

    shot = session.wait_buttons(wid, 2, [], "no key held")
    lcd = session.find_lcd(shot, geom)
    log("LCD light colour found at %s in the window (expected (76, 78, 96, 64))" % (lcd,))
    check(lcd == (76, 78, 96, 64), "LCD found at %s, not 96x64 at (76, 78)" % (lcd,))

    for keys, what in ((["z"], "Z"), (["shift", "z"], "Shift+Z")):
        session.focus(wid)
        for k in keys:
            session.xdotool("keydown", k)
        try:
            session.wait_buttons(wid, 2, ["A"], what + " held")
            log("%s held: the A cell is lit, the others clear" % what)
        finally:
            for k in reversed(keys):
                session.xdotool("keyup", k)
        session.wait_buttons(wid, 2, [], what + " released")
        log("%s released: every cell clear" % what)


def scenario_menu_and_zoom(session):
    wid = start(session, [session.cartridge])
    first = session.geometry(wid)
    plain = session.screenshot("before-menu")
    menu, menu_geom, pointer = session.open_menu(wid, (125, 150))
    shot = session.wait(lambda: (lambda s: s.region(*menu_geom) != plain.region(*menu_geom) and s)(
        session.screenshot("menu")), 2, "the menu to be drawn", interval=0.1)
    log("menu %d: %dx%d at (%d, %d); pointer at %s" % ((menu,) + menu_geom[2:] + menu_geom[:2]
                                                          + (pointer,)))
    check(menu_geom[:2] == pointer,
          "menu's top-left %s is not at the pointer %s" % (menu_geom[:2], pointer))
    drawn = shot.region(*menu_geom)
    check(len({drawn[i:i + 3] for i in range(0, len(drawn), 3)}) > 2,
          "the menu's area is one flat colour")
    session.xdotool("key", "Escape")
    session.wait(lambda: not session.is_viewable(menu), 2, "the menu to close")

    session.choose(wid, "Options", "Zoom", "Big (500x600)")
    session.wait(lambda: session.geometry(wid)[2:] == (500, 600), 3, "the 500x600 size")
    big = session.geometry(wid)
    log("Big: %dx%d at (%d, %d)" % (big[2], big[3], big[0], big[1]))
    check(big[:2] == (first[0] - 125, first[1] - 150),
          "Big window at %s, centre not kept (expected %s)" %
          (big[:2], (first[0] - 125, first[1] - 150)))
    compare_shape(session, wid, 1)
    shot = session.wait_buttons(wid, 1, [], "Big, no key held")
    lcd = session.find_lcd(shot, big)
    log("LCD light colour found at %s in the Big window (expected (152, 156, 192, 128))" % (lcd,))
    check(lcd == (152, 156, 192, 128), "LCD found at %s, not 192x128 at (152, 156)" % (lcd,))

    session.choose(wid, "Options", "Zoom", "Normal (250x300)")
    session.wait(lambda: session.geometry(wid)[2:] == (250, 300), 3, "the 250x300 size")
    back = session.geometry(wid)
    log("Normal again: %dx%d at (%d, %d)" % (back[2], back[3], back[0], back[1]))
    check(back == first, "back at Normal the window is %s, not its first %s" % (back, first))


def scenario_drag(session):
    wid = start(session, [session.cartridge])
    before = session.geometry(wid)
    dx, dy = -180, 120
    px, py = before[0] + 125, before[1] + 60
    session.pointer_to(px, py)
    session.xdotool("mousedown", 1)
    steps = 12
    for i in range(1, steps + 1):
        session.pointer_to(px + dx * i // steps, py + dy * i // steps)
        time.sleep(0.03)
    time.sleep(0.2)
    session.xdotool("mouseup", 1)
    time.sleep(0.3)
    after = session.geometry(wid)
    session.screenshot("after-drag")
    log("dragged by (%d, %d): window from (%d, %d) to (%d, %d)" %
        (dx, dy, before[0], before[1], after[0], after[1]))
    check((after[0] - before[0], after[1] - before[1]) == (dx, dy),
          "window moved by (%d, %d), not by the drag's (%d, %d)" %
          (after[0] - before[0], after[1] - before[1], dx, dy))
    check(after[2:] == (250, 300), "window is %dx%d after the drag" % after[2:])


def scenario_title_and_stop(session):
    wid = start(session, [session.cartridge])
    time.sleep(2.2)
    title = session.title(wid)
    log("title after two seconds: %r" % title)
    match = re.fullmatch(re.escape(TITLE) + r" - (\d+)%", title or "")
    check(match is not None, "title %r is not \"%s - N%%\"" % (title, TITLE))
    check(90 <= int(match.group(1)) <= 110, "speed %s%% is outside 90..110" % match.group(1))

    stopped = session.choose(wid, "File", "Stop Emulation")
    session.wait(lambda: session.title(wid) == TITLE, 1.5, "the title %r" % TITLE)
    log("title %r %.2f s after Stop Emulation" % (TITLE, time.monotonic() - stopped))
    geom = session.geometry(wid)
    shot = session.wait(lambda: (lambda s: session.lcd_blank(s, geom, 2) and s)(
        session.screenshot("stopped")), 2, "the blank LCD", interval=0.1)
    log("stopped: the 96x64 LCD area is all #%02X%02X%02X" % LCD_LIGHT)
    check(session.program.poll() is None, "zantivar ended after Stop Emulation")


def scenario_missing_cartridge(session):
    missing = os.path.join(session.dir, "no-such-cartridge.min")
    session.start_program([missing])
    box = session.wait(lambda: session.search("--onlyvisible", "--name", "^Error$"), 10,
                       "the Error box")[0]
    geom = session.geometry(box)
    log("Error box %d: %dx%d at (%d, %d)" % ((box,) + geom[2:] + geom[:2]))
    # Mapped is not yet painted (a sanitizer build takes its time): wait for the box's pixels.
    session.wait(lambda: session.screenshot("error-box").region(geom[0], geom[1], geom[2], geom[3])
                 .count(bytes(3)) != geom[2] * geom[3], 5, "the Error box painted", interval=0.2)
    text = session.run(["xprop", "-id", str(box), "WM_NAME"]).stdout
    check('"Error"' in text, "box caption: %s" % text.strip())
    # Sized to its text alone the box was 132 wide, and openbox's title bar cut its caption
    # to "E...r" beside the icon and three buttons; from 180 on it reads whole.
    check(geom[2] >= 180, "the Error box is %d wide: a title bar would cut its caption" % geom[2])
    session.focus(box)
    session.xdotool("key", "Return")
    session.wait(lambda: not session.search("--onlyvisible", "--name", "^Error$"), 3,
                 "the Error box to close")
    log("Return dismissed the Error box")
    wid = session.main_window()
    time.sleep(1.2)
    geom = session.geometry(wid)
    check(geom[2:] == (250, 300), "window is %dx%d, not 250x300" % geom[2:])
    title = session.title(wid)
    check(title == TITLE, "title %r while idle, not %r" % (title, TITLE))
    shot = session.screenshot("idle")
    check(session.lcd_blank(shot, geom, 2), "the LCD area is not blank while idle")
    log("idle: title %r, LCD area blank, program running" % title)
    check(session.program.poll() is None, "zantivar ended")


def key_window_prompting_a(session, wid):
    """Keys Reconfiguration from the menu, a click on the pictured A, and the focus: the
    window, its geometry, a reader of the prompt label's pixels from a screenshot, and what
    it read before the click (hidden) and after (the prompt)."""
    session.choose(wid, "Options", "Keys Reconfiguration")
    form = session.find_window("^" + FORM3_TITLE + "$", timeout=3)
    geom = session.geometry(form)
    lx, ly, lw, lh = FORM3_LABEL1
    label = lambda shot: shot.region(geom[0] + lx, geom[1] + ly, lw, lh)
    hidden = label(session.screenshot("keys-form"))
    session.pointer_to(geom[0] + FORM3_A[0], geom[1] + FORM3_A[1])
    time.sleep(0.1)
    session.xdotool("click", 1)
    prompt = session.wait(lambda: (lambda l: l != hidden and l)(label(
        session.screenshot("prompt"))), 2, "the prompt to show", interval=0.1)
    log("clicked the pictured A button: the prompt shows")
    session.focus(form)
    return form, geom, label, hidden, prompt


def reconfigure_a_to_q(session, wid):
    """Keys Reconfiguration: point at A, click, press Q, wait out "Key changed!", OK."""
    main = session.geometry(wid)
    form, geom, label, hidden, prompt = key_window_prompting_a(session, wid)
    log("%s %d: %dx%d at (%d, %d)" % ((FORM3_TITLE, form) + geom[2:] + geom[:2]))
    check(geom[2:] == (420, 400), "the window is %dx%d, not 420x400" % geom[2:])
    expected = (main[0] - 28, main[1] - 77) if main[2] == 250 else (main[0] + 40, main[1] + 96)
    check(geom[:2] == expected, "the window at %s, not at %s" % (geom[:2], expected))
    session.xdotool("key", "q")
    # A third text in the prompt's place, neither the prompt nor the hidden label.
    session.wait(lambda: label(session.screenshot("key-changed")) not in (hidden, prompt), 2,
                 "\"Key changed!\"", interval=0.1)
    shown = time.monotonic()
    session.wait(lambda: label(session.screenshot("prompt-hidden")) == hidden, 3,
                 "the prompt to hide", interval=0.1)
    held = time.monotonic() - shown
    log("pressed Q: \"Key changed!\" showed, then hid after %.1f s" % held)
    check(held >= 0.5, "\"Key changed!\" stayed only %.1f s, not about one second" % held)
    session.pointer_to(geom[0] + FORM3_OK[0], geom[1] + FORM3_OK[1])
    session.xdotool("click", 1)
    session.wait(lambda: not session.is_viewable(form), 3, "the window to hide after OK")
    log("OK hid the window")


def scenario_keys_reconfiguration(session):
    wid = start(session, [session.cartridge])
    reconfigure_a_to_q(session, wid)
    session.focus(wid)
    for key, expected in (("q", ["A"]), ("z", [])):
        session.xdotool("keydown", key)
        try:
            session.wait_buttons(wid, 2, expected, key.upper() + " held")
            if not expected:
                # Clear is also how the cells start: look again once a few frames ran.
                time.sleep(0.2)
                session.wait_buttons(wid, 2, expected, key.upper() + " still held")
        finally:
            session.xdotool("keyup", key)
        log("%s held: lit cells %s" % (key.upper(), expected))
        session.wait_buttons(wid, 2, [], key.upper() + " released")


SETTINGS_CHANGED = ["[Keys]", "Left=37", "Right=39", "Up=38", "Down=40", "A=81", "B=88", "C=67",
                    "Power=27", "Shake=83", "[General]", "SoundEmu=1", "RumbleStrength=3",
                    "Zoom=2", "GreyEmu=0", "[Gamepad]", "Left=dpleft,leftx-",
                    "Right=dpright,leftx+", "Up=dpup,lefty-", "Down=dpdown,lefty+", "A=a", "B=b",
                    "C=x,y", "Power=start", "Shake=back"]


def play_sections(recent, hint_shown=0):
    """The play features' sections after the pads': their defaults, with the cartridges
    opened, newest first, in the recent list."""
    recent = list(recent)[:8] + [""] * (8 - min(len(recent), 8))
    return (["[Play]", "FastForwardLimit=0", "RewindSeconds=10"] +
            ["Recent%d=%s" % (i + 1, path) for i, path in enumerate(recent)] +
            ["[Hotkeys]", "Pause=Ctrl+P", "FrameAdvance=Ctrl+N", "FastForward=Tab",
             "FastForwardToggle=Shift+Tab", "Rewind=QuoteLeft"] +
            ["SaveState%d=Shift+F%d" % (i, i) for i in range(1, 10)] +
            ["LoadState%d=F%d" % (i, i) for i in range(1, 10)] + ["Screenshot=F12"] +
            ["FullScreen=Alt+Return", "FullScreenAlternative=F11", "OpenCartridge=Ctrl+O",
             "Reset=Ctrl+R", "Exit=Ctrl+Q", "UndoSaveState=Shift+F10", "UndoLoadState=F10",
             "ReloadCartridge=Ctrl+Shift+R", "RecordMovie=Ctrl+Shift+M", "PlayMovie=Ctrl+M",
             "StopMovie=Ctrl+Alt+M"] +
            ["[Interface]", "OnScreenMessages=1", "PauseWhenInactive=0", "FullScreenLcdOnly=0",
             "StartHintShown=%d" % hint_shown, "CartridgeFolder="] +
            ["[AutoState]", "SaveOnExit=0", "[Window]"] +
            ["[Debugger]", "ReloadOnChange=0", "WindowGeometry="])


def settings_changed(session):
    """The settings file after change_settings_and_close, which ran session.cartridge,
    but for the window's place (without_position)."""
    return SETTINGS_CHANGED + play_sections([session.cartridge])


def without_position(lines):
    """The settings file's lines but the window's place, which the window manager decides;
    that line must be there, as two numbers."""
    places = [l for l in lines if l.startswith("Position=")]
    check(len(places) == 1 and re.fullmatch(r"Position=-?\d+,-?\d+", places[0]),
          "the window's place reads %s" % places)
    return [l for l in lines if not l.startswith("Position=")]


def close_and_wait(session, wid, within=2.0):
    """WM_DELETE_WINDOW, then the program's end within `within` seconds with status 0. A
    program still running then shows something (the "Unable to write" box, say): its
    windows are named."""
    session.close_request(wid)
    asked = time.monotonic()
    try:
        session.program.wait(within)
    except subprocess.TimeoutExpired:
        shown = [session.title(w) for w in
                 session.search("--onlyvisible", "--pid", str(session.program.pid))]
        session.screenshot("still-running")
        raise Failure("zantivar still runs %.0f s after WM_DELETE_WINDOW, showing %s" % (within, shown))
    log("WM_DELETE_WINDOW: zantivar ended in %.2f s with status %d" %
        (time.monotonic() - asked, session.program.returncode))
    check(session.program.returncode == 0, "exit status %d" % session.program.returncode)


def settings_lines(session):
    check(os.path.exists(session.settings), "no settings file at %s" % session.settings)
    with open(session.settings, encoding="ascii", newline="") as f:
        text = f.read()
    log("%s: %s" % (session.settings, " | ".join(text.splitlines())))
    check(text.endswith("\n"), "the settings file's last line is not ended")
    return text.splitlines()


def change_settings_and_close(session):
    """Big size, grey off, strong rumble, A on Q; nothing written until the close, then
    those values in the settings file, and nothing written beside the build's program."""
    wid = start(session, [session.cartridge])
    session.choose(wid, "Options", "Zoom", "Big (500x600)")
    session.wait(lambda: session.geometry(wid)[2:] == (500, 600), 3, "the 500x600 size")
    session.choose(wid, "Options", "Grey Emulation")
    session.choose(wid, "Options", "Rumble Strengh", "Strong")
    reconfigure_a_to_q(session, wid)
    check(not os.path.exists(session.settings), "settings file written before the close")
    beside_build = os.path.join(os.path.dirname(os.path.abspath(session.args.program)),
                                "ZantivarEmu.ini")
    build_stamp = os.stat(beside_build).st_mtime_ns if os.path.exists(beside_build) else None
    close_and_wait(session, wid)
    lines = without_position(settings_lines(session))
    check(lines == settings_changed(session),
          "settings file reads %s, expected %s" % (lines, settings_changed(session)))
    now = os.stat(beside_build).st_mtime_ns if os.path.exists(beside_build) else None
    check(now == build_stamp, "the run wrote %s in the build tree" % beside_build)


def scenario_close_and_settings(session):
    change_settings_and_close(session)


def scenario_installed_settings(session):
    """The installed program in a read-only prefix: it closes without an error box, keeps
    its settings in $HOME/.config/zantivar/, and a second start reads them back."""
    check(session.args.install_from, "installed_settings needs --install-from")
    check(not os.access(session.bin, os.W_OK) or session.user is not None,
          "the prefix can be written by the program's user")
    change_settings_and_close(session)
    check(not os.path.exists(os.path.join(session.bin, "ZantivarEmu.ini")),
          "a settings file appeared in the prefix")
    folder = os.path.dirname(session.settings)
    info = os.stat(folder)
    check(info.st_mode & 0o777 == 0o700, "%s has mode %o, not 700" % (folder, info.st_mode & 0o777))
    if session.user:
        check((info.st_uid, info.st_gid) == session.user,
              "%s belongs to %d:%d" % (folder, info.st_uid, info.st_gid))

    log("second start")
    session.start_program([session.cartridge])
    wid = session.main_window()
    session.wait(lambda: session.geometry(wid)[2:] == (500, 600), 3, "the Big size read back")
    session.focus(wid)
    for key, expected in (("q", ["A"]), ("z", [])):
        session.xdotool("keydown", key)
        try:
            session.wait_buttons(wid, 1, expected, key.upper() + " held")
            if not expected:
                time.sleep(0.2)  # clear is also how the cells start: look again later
                session.wait_buttons(wid, 1, expected, key.upper() + " still held")
        finally:
            session.xdotool("keyup", key)
        session.wait_buttons(wid, 1, [], key.upper() + " released")
    log("read back: the Big size, and Q holds A while Z holds nothing")
    close_and_wait(session, wid)
    lines = without_position(settings_lines(session))
    check(lines == settings_changed(session), "after the second run the file reads %s" % lines)


def hold_a_lights_its_cell(session, wid, what):
    """The keys cartridge runs: Z held lights the A cell."""
    session.focus(wid)
    session.xdotool("keydown", "z")
    try:
        session.wait_buttons(wid, 2, ["A"], "Z held (%s)" % what)
    finally:
        session.xdotool("keyup", "z")
    session.wait_buttons(wid, 2, [], "Z released (%s)" % what)
    log("%s: the cartridge runs, Z lights the A cell" % what)


def scenario_file_names(session):
    """A FIFO in the settings file's place holds up neither the start nor the close (the
    write is refused with its message, the FIFO left); a cartridge named in bytes that are
    not UTF-8 opens from the command line; so does one named like a Qt option."""
    os.mkfifo(session.settings)
    latin = os.path.join(os.fsencode(session.dir), b"lat\xe9.min")
    shutil.copy2(session.cartridge, latin)
    wid = start(session, [latin])
    check(not session.search("--onlyvisible", "--name", "^Error$"), "an Error box at the start")
    hold_a_lights_its_cell(session, wid, "a Latin-1 name")

    session.close_request(wid)
    box = session.wait(lambda: [w for w in session.search("--onlyvisible", "--name", "^Zantivar Emulator$")
                                if w != wid], 10, "the \"Unable to write to\" box")[0]
    session.focus(box)
    session.xdotool("key", "Return")
    session.program.wait(10)
    check(session.program.returncode == 0, "exit status %d" % session.program.returncode)
    check(stat.S_ISFIFO(os.lstat(session.settings).st_mode), "the FIFO was replaced")
    log("close: the write refused with its box, the FIFO left, exit status 0")

    os.unlink(session.settings)
    shutil.copy2(session.cartridge, os.path.join(session.dir, "-reverse"))
    wid = start(session, ["-reverse"])
    hold_a_lights_its_cell(session, wid, "a cartridge named -reverse")
    close_and_wait(session, wid)


def scenario_sound_file(session):
    session.start_program([session.cartridge])
    session.main_window()
    session.wait(lambda: os.path.exists(session.sound) and os.path.getsize(session.sound) > 0,
                 5, "the sound file to grow")
    time.sleep(0.5)
    t0, s0 = time.monotonic(), os.path.getsize(session.sound)
    time.sleep(2.0)
    t1, s1 = time.monotonic(), os.path.getsize(session.sound)
    rate = (s1 - s0) / (t1 - t0)
    log("sound file grew %d bytes in %.2f s: %.0f bytes a second" % (s1 - s0, t1 - t0, rate))
    check(abs(rate - 65536) <= 65536 * 0.1, "grows at %.0f bytes a second, not about 65536" % rate)
    with open(session.sound, "rb") as f:
        data = f.read()
    others = len(data) - data.count(b"\x80")
    log("sound file: %d bytes, %d of them not 0x80" % (len(data), others))
    check(others == 0, "%d bytes of the sound file are not 0x80 (first at %d: 0x%02X)" %
          (others, next(i for i, b in enumerate(data) if b != 0x80),
           next(b for b in data if b != 0x80)) if others else "")


def scenario_pad_mappings_fifo(session):
    """A FIFO where the pads' mappings file would be, beside the settings file: read with
    no writer, it would hold the start for ever. The window comes, the keys work, and the
    program closes as usual, with no message."""
    fifo = os.path.join(os.path.dirname(session.settings), "gamecontrollerdb.txt")
    os.mkfifo(fifo)
    wid = start(session, [session.cartridge])
    session.wait_buttons(wid, 2, [], "no key held")
    session.xdotool("keydown", "z")
    try:
        session.wait_buttons(wid, 2, ["A"], "Z held")
    finally:
        session.xdotool("keyup", "z")
    session.wait_buttons(wid, 2, [], "Z released")
    close_and_wait(session, wid)
    check(stat.S_ISFIFO(os.stat(fifo).st_mode), "the FIFO was replaced")


def gutter_rows(session, shot, geom):
    """The debugger's disassembly from the label main on: the gutter's left edge and where
    row 0 would start and how tall a row is, found from the gutter's colours. The rows
    from main are two label rows (main:, .wait_done:), three instructions, the label
    .wait_start:, then its instructions: in the gutter a pink (or yellow) run of three
    rows, a white one of one, then pink again."""
    x0, y0, w, h = geom
    x = None
    for cx in range(x0 + 2, x0 + min(w, 320)):
        if sum(1 for y in range(y0, y0 + h) if shot.pixel(cx, y) in (GUTTER_PINK, PC_YELLOW)) > 40:
            x = cx + 2  # clear of the breakpoint dot, which is drawn in the middle
            break
    check(x is not None, "no gutter column in the debugger window")
    runs = []
    for y in range(y0, y0 + h):
        p = shot.pixel(x, y)
        kind = "w" if p == WHITE else "p" if p in (GUTTER_PINK, PC_YELLOW) else "o"
        if runs and runs[-1][0] == kind:
            runs[-1][2] += 1
        else:
            runs.append([kind, y, 1])
    for i in range(len(runs) - 2):
        (k0, top, n0), (k1, _, n1), (k2, _, _) = runs[i:i + 3]
        if (k0, k1, k2) == ("p", "w", "p") and n1 >= 8 and abs(n0 - 3 * n1) <= 2:
            return x, top - 2 * n1, n1
    raise Failure("the disassembly's rows from main are not where they should be: runs %s" %
                  [(k, n) for k, _, n in runs[:24]])


def start_demo_with_debugger(session, files):
    """The demo's files copied into the session's folder, the program started on that copy,
    and "Debugger" chosen: the main window, the debugger window, and the debugger's
    geometry, checked to lie on the screen."""
    folder = os.path.dirname(os.path.abspath(session.args.cartridge))
    for name in files:
        shutil.copy2(os.path.join(folder, name), os.path.join(session.dir, name))
    wid = start(session, [os.path.join(session.dir, "demo.min")])
    session.choose(wid, "Debugger")
    dbg = session.find_window("^%s$" % DEBUGGER_TITLE)
    geom = session.wait(lambda: (lambda g: g[2] > 400 and g)(session.geometry(dbg)), 5, "the debugger's size")
    log("debugger window %d: %dx%d at (%d, %d)" % ((dbg,) + geom[2:] + geom[:2]))
    check_on_screen(session, dbg, geom)
    return wid, dbg, geom


def scenario_debugger(session):
    """The debugger window on the demo: a breakpoint set by a click in the gutter, the stop
    there, a step, PC edited, and on to the breakpoint again."""
    wid, dbg, geom = start_demo_with_debugger(session, ("demo.min", "demo.sym"))

    # The disassembly from main, while the demo runs.
    session.focus(dbg)
    session.xdotool("key", "ctrl+g")
    session.xdotool("type", "main")
    session.xdotool("key", "Return")
    x, top, row = session.wait(lambda: (lambda r: r)(_try_rows(session, geom)), 5, "the rows from main")
    log("disassembly gutter at x=%d, rows from y=%d, %d px each" % (x, top, row))
    centre = lambda n: top + n * row + row // 2

    def yellow_at(n, what):
        """The stopped PC's row is row n: yellow behind the text of its address, bytes
        and instruction (most of the row's middle line)."""
        def look():
            shot = session.screenshot(what)
            line = [shot.pixel(px, centre(n)) for px in range(x + 26, x + 226)]
            return sum(1 for p in line if p == PC_YELLOW) > len(line) // 2 and shot
        return session.wait(look, 10, what, interval=0.2)

    # Row 6 is main.wait_start's first instruction, run every frame: a click in its gutter
    # sets the breakpoint, and the machine stops there.
    session.pointer_to(x + 6, centre(6))
    session.xdotool("click", 1)
    shot = yellow_at(6, "the stop at the breakpoint")
    dot = [shot.pixel(px, centre(6) + dy) for px in range(x, x + 18) for dy in (-2, -1, 0, 1, 2)]
    check(any(r > 150 and g < 90 and b < 90 for r, g, b in dot), "no breakpoint dot on the stopped line")
    log("stopped on the clicked line, its breakpoint dot drawn")

    session.focus(dbg)
    session.xdotool("key", "F11")
    yellow_at(7, "one step on")
    log("F11: one instruction on")

    # PC edited in the registers to main.wait_done's first instruction ($000C9, row 2).
    session.xdotool("key", "alt+r")
    session.xdotool("key", "F2")
    session.xdotool("key", "ctrl+a")
    session.xdotool("type", "C9")
    session.xdotool("key", "Return")
    yellow_at(2, "PC set to $C9")
    log("PC edited to $000C9: the stopped line follows")

    session.focus(dbg)
    session.xdotool("key", "F5")
    yellow_at(6, "the breakpoint again after Continue")
    log("F5: the demo ran on to the breakpoint again")
    check(session.program.poll() is None, "zantivar ended")


def check_on_screen(session, dbg, geom):
    """The debugger window, its frame and title bar with it, lies on the screen; beside
    the main window where the screen has room for it there, over part of it where not."""
    frame = session.frame_extents(dbg)
    left, top = geom[0] - frame[0], geom[1] - frame[2]
    right, bottom = geom[0] + geom[2] + frame[1], geom[1] + geom[3] + frame[3]
    check(left >= 0 and top >= 0 and right <= SCREEN_W and bottom <= SCREEN_H,
          "the debugger window's frame (%d, %d)-(%d, %d) goes past the %dx%d screen" %
          (left, top, right, bottom, SCREEN_W, SCREEN_H))


def scenario_debugger_views(session):
    """The debugger window's views on the demo: on the screen, the main title "Stopped"
    while it holds the machine, the registers a step changed marked, Ctrl+Shift+R reloading
    with the breakpoint by label kept, and the search, watch, I/O and profile tabs, each
    kept as a screenshot."""
    wid, dbg, geom = start_demo_with_debugger(session, ("demo.min", "demo.sym", "demo.lst"))

    session.focus(dbg)
    session.xdotool("key", "F6")
    session.wait(lambda: session.title(wid) == TITLE + " - Stopped", 5, "the main title saying Stopped")
    log("paused in the debugger: the main title says Stopped")
    session.focus(dbg)
    session.xdotool("key", "F11")
    session.screenshot("stepped-registers-marked")

    # Ctrl+Shift+R in the debugger window loads the demo again: the machine runs from its
    # start, and stays held (a load while stopped lands where the machine stood).
    session.xdotool("key", "ctrl+shift+r")
    time.sleep(0.3)
    session.screenshot("reloaded")
    check(session.program.poll() is None, "zantivar ended at the reload")

    # The new views' tabs, each on Alt and its letter: each looks unlike the memory view
    # and the tabs before it.
    session.focus(dbg)
    region = [(geom[0] + x, geom[1] + y) for x in range(20, geom[2] - 20, 23)
              for y in range(geom[3] * 2 // 3, geom[3] - 20, 17)]
    look = lambda shot: tuple(shot.pixel(x, y) for x, y in region)
    # The tables' left part, clear of the buttons on the right.
    table = [(x, y) for x, y in region if x < geom[0] + geom[2] * 11 // 20 and y > geom[1] + geom[3] * 3 // 4]
    rows = lambda shot: tuple(shot.pixel(x, y) for x, y in table)
    seen = [look(session.screenshot("tab-memory"))]
    for tab, keys in (("search", "alt+s"), ("watches", "alt+w"), ("io", "alt+i"), ("profile", "alt+p")):
        session.xdotool("key", keys)
        shot = session.wait(lambda: (lambda s: look(s) not in seen and s)(session.screenshot("tab-" + tab)), 5,
                            "the %s tab in front" % tab, interval=0.2)
        seen.append(look(shot))
    log("the search, watch, I/O and profile tabs shown, each its own")

    # The demo runs on: the search takes every byte of RAM (Alt+F, no value), then keeps
    # those that changed (Alt+N); the profile counts (Alt+U) and fills its table.
    session.xdotool("key", "F5")
    session.xdotool("key", "alt+s")
    empty_search = session.wait(lambda: (lambda s: look(s) != seen[4] and s)(session.screenshot("search-empty")), 5,
                                "the search tab in front again", interval=0.2)
    session.xdotool("key", "alt+f")
    found = session.wait(lambda: (lambda shot: rows(shot) != rows(empty_search) and shot)(
        session.screenshot("search-every-byte")), 5, "the search's results")
    time.sleep(0.5)
    session.xdotool("key", "alt+n")
    session.wait(lambda: (lambda shot: rows(shot) != rows(found) and shot)(
        session.screenshot("search-changed")), 5, "the results narrowed to those that changed")
    log("the search found every byte of RAM, then kept the ones that changed")
    narrowed = session.screenshot("search-narrowed")
    session.xdotool("key", "alt+p")
    empty_profile = session.wait(lambda: (lambda s: look(s) != look(narrowed) and s)(session.screenshot("profile-off")), 5,
                                 "the profile tab in front again", interval=0.2)
    session.xdotool("key", "alt+u")
    session.wait(lambda: (lambda shot: rows(shot) != rows(empty_profile) and shot)(
        session.screenshot("profile-counting")), 5, "the profile's rows")
    log("the profile counts the demo's instructions per label")
    check(session.program.poll() is None, "zantivar ended")


def _try_rows(session, geom):
    try:
        return gutter_rows(session, session.screenshot("rows"), geom)
    except Failure:
        return None


def wait_title_speed(session, wid):
    """Until the title shows a speed: the cartridge runs."""
    pattern = re.escape(TITLE) + r" - \d+%"
    session.wait(lambda: re.fullmatch(pattern, session.title(wid) or ""), 5, "the speed in the title")


def program_output(session):
    with open(os.path.join(session.dir, "zantivar.log"), "rb") as f:
        return f.read().decode("utf-8", "replace")


def scenario_x_server_lost(session):
    """The X server goes away under the running program: the program ends as a close
    does (exit status 1, the settings written), without an abort."""
    wid = start(session, [session.cartridge])
    wait_title_speed(session, wid)
    check(not os.path.exists(session.settings), "settings written before the end")
    xvfb = next(proc for name, proc in session.children if name.startswith("xvfb"))
    session.x.close()
    session.x = None  # nothing more to ask of this server, nor a screenshot at failure
    xvfb.send_signal(signal.SIGKILL)
    xvfb.wait(5)
    gone = time.monotonic()
    log("killed the X server (pid %d)" % xvfb.pid)
    try:
        session.program.wait(5)
    except subprocess.TimeoutExpired:
        raise Failure("zantivar still runs 5 s after the X server went away")
    status = session.program.returncode
    output = program_output(session)
    log("zantivar ended %.2f s later with status %d" % (time.monotonic() - gone, status))
    check("terminate called" not in output, "the program aborted: %s" % output.strip()[-300:])
    check(status == 1, "exit status %d, not 1 (-6 is an abort)" % status)
    check(os.path.exists(session.settings), "no ZantivarEmu.ini: the shutdown did not run")
    lines = settings_lines(session)
    check(lines[:1] == ["[Keys]"] and "Zoom=1" in lines, "settings file reads %s" % lines)
    log("the settings were written: %s" % " | ".join(lines))


def make_other_window(session, name):
    """A plain window of the harness's own, mapped, that can take the keyboard."""
    root = session.x.screen().root
    window = root.create_window(20, 20, 220, 160, 0, X.CopyFromParent, X.InputOutput,
                                X.CopyFromParent, background_pixel=session.x.screen().white_pixel,
                                event_mask=X.KeyPressMask | X.KeyReleaseMask | X.FocusChangeMask)
    window.set_wm_name(name)
    window.set_wm_hints(flags=Xutil.InputHint, input=1)
    window.map()
    session.x.flush()
    session.wait(lambda: session.is_viewable(window.id), 5, "the window %r" % name)
    return window.id


def hold_then_lose(session, wid, lose, regain, what):
    """Right held in the window, released while something else has the keyboard: back in
    the window, no cell stays lit."""
    session.focus(wid)
    session.xdotool("keydown", "Right")
    try:
        session.wait_buttons(wid, 2, ["Right"], "Right held (%s)" % what)
        lose()
    finally:
        session.xdotool("keyup", "Right")
    regain()
    session.wait_buttons(wid, 2, [], "Right released %s" % what)
    time.sleep(0.3)  # a few frames on: still clear
    session.wait_buttons(wid, 2, [], "Right still released %s" % what, timeout=1.0)
    log("Right released %s: the cell is clear again" % what)


def scenario_focus_loss(session):
    """A key let go while another window, or the pop-up menu, has the keyboard does not
    stay pressed."""
    wid = start(session, [session.cartridge])
    other = make_other_window(session, "other window")
    hold_then_lose(session, wid, lambda: session.focus(other), lambda: session.focus(wid),
                   "in another window")

    menu = []

    def open_menu():
        menu.append(session.open_menu(wid, (125, 150))[0])

    def close_menu():
        session.xdotool("key", "Escape")
        session.wait(lambda: not session.is_viewable(menu[0]), 2, "the menu to close")
        session.focus(wid)

    hold_then_lose(session, wid, open_menu, close_menu, "while the menu was open")


def scenario_dialog_completion(session):
    """A full path typed into "Open .MIN" and Enter: the cartridge loads, no completion
    list stays on the screen, and the first key after the dialog reaches the cartridge."""
    wid = start(session, [])
    before = set(session.search("--onlyvisible", "--pid", str(session.program.pid)))
    session.choose(wid, "File", "Open .MIN")
    dialog = session.wait(lambda: [w for w in set(session.search("--onlyvisible", "--pid", str(
        session.program.pid))) - before if session.geometry(w)[2] > 200], 5, "the Open dialog")[0]
    log("the Open dialog: window %d, %dx%d" % ((dialog,) + session.geometry(dialog)[2:]))
    session.focus(dialog)
    time.sleep(0.5)  # the name field has the focus; let the dialog settle
    session.xdotool("type", "--delay", 40, session.cartridge)
    time.sleep(0.6)  # the completion list follows the typing
    session.xdotool("key", "Return")
    session.wait(lambda: not session.is_viewable(dialog), 5, "the dialog to close")
    wait_title_speed(session, wid)
    left = [w for w in session.search("--onlyvisible", "--pid", str(session.program.pid))
            if w != wid and session.is_viewable(w)]
    session.screenshot("after-the-dialog")
    check(not left, "windows of the program still on the screen after the dialog: %s" %
          [(w, session.geometry(w)) for w in left])
    # No focus change here: the very next key press must reach the cartridge.
    session.xdotool("keydown", "z")
    try:
        session.wait_buttons(wid, 2, ["A"], "Z, the first key after the dialog")
    finally:
        session.xdotool("keyup", "z")
    session.wait_buttons(wid, 2, [], "Z released")
    log("the first key after the dialog reached the cartridge")


class XdndSource:
    """A drag source of the harness's own that drops a list of URIs on a window by the XDND
    protocol, answering the target's requests for the data."""

    def __init__(self, session, uris):
        self.d = session.x
        self.data = "".join(u + "\r\n" for u in uris).encode()
        root = self.d.screen().root
        self.window = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly,
                                         X.CopyFromParent)
        self.atom = {name: self.d.intern_atom(name) for name in (
            "XdndAware", "XdndSelection", "XdndEnter", "XdndPosition", "XdndStatus",
            "XdndDrop", "XdndFinished", "XdndLeave", "XdndActionCopy", "text/uri-list")}
        self.window.set_selection_owner(self.atom["XdndSelection"], X.CurrentTime)
        self.d.flush()

    def send(self, target, kind, data):
        window = self.d.create_resource_object("window", target)
        event = protocol.event.ClientMessage(window=window, client_type=self.atom[kind],
                                             data=(32, (data + [0] * 5)[:5]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.d.flush()

    def events_until(self, kind, timeout):
        """Handles events until a client message of kind arrives; its data, or None."""
        deadline = time.monotonic() + timeout
        while True:
            while self.d.pending_events():
                event = self.d.next_event()
                if event.type == X.SelectionRequest:
                    self.answer(event)
                elif event.type == X.ClientMessage and event.client_type == self.atom[kind]:
                    return event.data[1]
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            select.select([self.d.fileno()], [], [], min(left, 0.05))

    def answer(self, request):
        prop = request.property or request.target
        ok = request.target == self.atom["text/uri-list"]
        if ok:
            request.requestor.change_property(prop, request.target, 8, self.data)
        reply = protocol.event.SelectionNotify(time=request.time, requestor=request.requestor,
                                               selection=request.selection, target=request.target,
                                               property=prop if ok else X.NONE)
        request.requestor.send_event(reply, event_mask=X.NoEventMask)
        self.d.flush()

    def drop(self, target, point):
        """Enter, position, drop; the status's acceptance and the seconds from the drop to
        the target's XdndFinished (None when it did not come within 5 s)."""
        aware = self.d.create_resource_object("window", target).get_full_property(
            self.atom["XdndAware"], Xatom.ATOM)
        check(aware is not None, "window %d is no XDND target" % target)
        version = min(5, aware.value[0])
        me = self.window.id
        self.send(target, "XdndEnter", [me, version << 24, self.atom["text/uri-list"]])
        self.send(target, "XdndPosition", [me, 0, (point[0] << 16) | point[1], X.CurrentTime,
                                           self.atom["XdndActionCopy"]])
        status = self.events_until("XdndStatus", 5)
        check(status is not None, "no XdndStatus within 5 s")
        accepted = bool(status[1] & 1)
        if not accepted:
            self.send(target, "XdndLeave", [me])
            return False, None
        dropped = time.monotonic()
        self.send(target, "XdndDrop", [me, 0, X.CurrentTime])
        finished = self.events_until("XdndFinished", 5)
        return True, (time.monotonic() - dropped) if finished is not None else None


def scenario_drop_bad_file(session):
    """A dropped file that cannot be opened: the drop completes at once, then the box says
    so; a good cartridge dropped next runs."""
    wid = start(session, [])
    geom = session.geometry(wid)
    point = (geom[0] + 125, geom[1] + 150)
    session.pointer_to(*point)
    missing = "file://" + os.path.join(session.dir, "no-such-cartridge.min")
    accepted, took = XdndSource(session, [missing]).drop(wid, point)
    check(accepted, "the drop of a .min file was refused")
    check(took is not None, "no XdndFinished within 5 s of the drop")
    log("the bad file's drop finished %.3f s after XdndDrop" % took)
    check(took < 1.0, "the drop took %.2f s to finish, not under 1 s" % took)
    box = session.wait(lambda: session.search("--onlyvisible", "--name", "^Error$"), 5,
                       "the Error box after the drop")[0]
    session.focus(box)
    session.xdotool("key", "Return")
    session.wait(lambda: not session.search("--onlyvisible", "--name", "^Error$"), 3,
                 "the Error box to close")
    accepted, took = XdndSource(session, ["file://" + session.cartridge]).drop(wid, point)
    check(accepted and took is not None and took < 1.0, "the good cartridge's drop: %s, %s" %
          (accepted, took))
    wait_title_speed(session, wid)
    log("a good cartridge dropped next runs")


class PrivatePulse:
    """A PulseAudio server of the run's own with a null sink, reached through the session's
    environment; it can be stopped and started again on the same socket."""

    def __init__(self, session):
        self.session = session
        self.dir = os.path.join(session.dir, "pulse")
        for sub in ("runtime", "state"):
            os.makedirs(os.path.join(self.dir, sub), exist_ok=True)
        self.socket = os.path.join(self.dir, "native")
        session.env.update(PULSE_RUNTIME_PATH=os.path.join(self.dir, "runtime"),
                           PULSE_STATE_PATH=os.path.join(self.dir, "state"),
                           PULSE_COOKIE=os.path.join(self.dir, "cookie"),
                           PULSE_SERVER="unix:" + self.socket, SDL_AUDIODRIVER="pulseaudio")
        self.pid = None

    def start(self):
        result = self.session.run(
            ["pulseaudio", "--daemonize=yes", "--exit-idle-time=-1", "--system=false", "-n",
             "--log-target=file:" + os.path.join(self.dir, "log"),
             "-L", "module-native-protocol-unix socket=" + self.socket,
             "-L", "module-null-sink sink_name=zantivar_e2e rate=65536 format=u8 channels=1"],
            timeout=20)
        check(result.returncode == 0, "pulseaudio did not start: %s" % result.stderr.strip())
        with open(os.path.join(self.dir, "runtime", "pid")) as f:
            self.pid = int(f.read().split()[0])
        self.session.wait(lambda: self.session.run(["pactl", "info"]).returncode == 0, 5,
                          "the PulseAudio server")
        log("PulseAudio server (pid %d) on %s" % (self.pid, self.socket))

    def stop(self):
        if self.pid is None:
            return
        os.kill(self.pid, signal.SIGTERM)
        self.session.wait(lambda: not os.path.exists("/proc/%d" % self.pid), 5, "PulseAudio to end")
        log("stopped the PulseAudio server (pid %d)" % self.pid)
        self.pid = None
        if os.path.exists(self.socket):
            os.remove(self.socket)

    def clients(self):
        """The server's playback streams, as pactl lists them."""
        result = self.session.run(["pactl", "list", "short", "sink-inputs"])
        return [line for line in result.stdout.splitlines() if line.strip()] if result.returncode == 0 else []


def cpu_seconds(pid):
    """User and system time of a process so far, from /proc/PID/stat."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def scenario_sound_server_lost(session):
    """The sound server goes away under the running program: no box, one line on stderr,
    the process stays quiet; the server returns and the program's stream is back."""
    pulse = PrivatePulse(session)
    pulse.start()
    try:
        wid = start(session, [session.cartridge])
        wait_title_speed(session, wid)
        session.wait(pulse.clients, 5, "the program's stream on the server")
        pulse.stop()
        time.sleep(0.5)
        pid = session.program.pid
        c0, t0 = cpu_seconds(pid), time.monotonic()
        time.sleep(4.0)
        share = (cpu_seconds(pid) - c0) / (time.monotonic() - t0)
        log("without the sound server the process used %.1f %% of one core" % (100 * share))
        # The spin this guards against took a whole core and more; a sanitizer build's
        # program takes several times a release build's few per cent.
        check(share < 0.6, "the process used %.0f %% of one core without the sound server" %
              (100 * share))
        shown = [w for w in session.search("--onlyvisible", "--pid", str(pid)) if w != wid]
        check(not shown, "windows shown at the device's loss: %s" % [session.title(w) for w in shown])
        check(session.program.poll() is None, "zantivar ended without the sound server")
        pulse.start()
        back = time.monotonic()
        session.wait(pulse.clients, 5, "the program's stream on the returned server")
        took = time.monotonic() - back
        log("the program's stream was back %.2f s after the server" % took)
        check(took < 2.5, "the stream came back only %.2f s after the server" % took)
        wait_title_speed(session, wid)
        # SDL's PulseAudio output takes its time to close under load: not this test's matter.
        close_and_wait(session, wid, within=5.0)
        lines = [l for l in program_output(session).splitlines() if "sound device" in l]
        check(len(lines) == 1, "stderr said of the sound device: %s" % lines)
        log("stderr: %s" % lines[0])
    finally:
        pulse.stop()


# ---------------------------------------------------------------------------------------
# The play features: pause, frame advance, fast-forward, rewind, states, screenshots and
# the recent cartridges. The timers cartridge shows its 24-bit timer as six hex digits
# in the cells of row 0, drawn with the font of cartridges/font.inc.

def font_glyphs():
    """The hex digits' 8x8 dots as the font defines them: digit -> 64 booleans (dark)."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cartridges", "font.inc")
    rows = []
    with open(path, encoding="ascii") as f:
        for line in f:
            match = re.match(r"\s*\.db\s+([^;]+)", line)
            if match:
                rows.append([int(b.strip().lstrip("$"), 16) for b in match.group(1).split(",")])
    check(len(rows) == 17, "font.inc holds %d tiles, not 17" % len(rows))
    # Tile 0 is blank; digit d is tile d + 1. Byte n is column n, bit r row r.
    return {d: tuple(bool(rows[d + 1][x] >> y & 1) for y in range(8) for x in range(8))
            for d in range(16)}


GLYPHS = None


def read_timer(session, shot, geom, zoom=2):
    """The 24-bit timer that the timers cartridge shows, or None while a cell is between
    two digits."""
    global GLYPHS
    GLYPHS = GLYPHS or font_glyphs()
    value = 0
    for cell in range(6):
        dots = tuple(is_dark(session.lcd_dot(shot, geom, zoom, 8 * cell + x, y))
                     for y in range(8) for x in range(8))
        digit = next((d for d, g in GLYPHS.items() if g == dots), None)
        if digit is None:
            return None
        value = value * 16 + digit
    return value


def wait_timer(session, wid, what, timeout=3.0):
    geom = session.geometry(wid)
    value = session.wait(lambda: (lambda v: v is not None and (v,))(
        read_timer(session, session.screenshot(what), geom)), timeout, what, interval=0.1)[0]
    log("%s: the timer reads 0x%06X" % (what, value))
    return value


def lcd_picture(session, shot, geom, zoom=2):
    left, top, side = LCD_PLACE[zoom]
    return shot.region(geom[0] + left, geom[1] + top, LCD_W * side, LCD_H * side)


def start_timers(session, extra_settings=""):
    """The timers cartridge, with grey emulation off so that every dot is dark or light."""
    check(session.args.timers, "this scenario needs --timers")
    with open(session.settings, "w", encoding="ascii") as f:
        f.write("[General]\nGreyEmu=0\n" + extra_settings)
    timers = os.path.join(session.dir, "timers.min")
    shutil.copy2(session.args.timers, timers)
    wid = start(session, [timers])
    return wid, timers


def key(session, wid, name):
    session.focus(wid)
    session.xdotool("key", name)
    time.sleep(0.1)


def headless_frames(session, state, frames, name):
    """The LCD's 96x64 dots after frames frames from a saved state, as zantivar-headless
    draws them (grey emulation off, the Normal size), as RGB bytes."""
    check(session.args.headless, "this scenario needs --headless")
    out = os.path.join(session.dir, name + ".png")
    timers = os.path.join(session.dir, "timers.min")
    result = session.run([session.args.headless, timers, "--load-state", state, "--frames", str(frames),
                          "--grey", "off", "--zoom", "2", "--lcd", out], timeout=20)
    check(result.returncode == 0, "zantivar-headless failed: %s" % result.stderr.strip())
    return subprocess.run([CONVERT, out, "-depth", "8", "rgb:-"], check=True, capture_output=True,
                          timeout=20).stdout


def scenario_play_pause_and_states(session):
    """Ctrl+P holds the picture (two screenshots a second apart are equal) and titles the
    window "Paused"; each Ctrl+N runs one frame, exactly the frame that the headless runner
    runs from the state saved there (Shift+F1); F1, after running on, returns to the saved
    picture and keeps the pause."""
    wid, timers = start_timers(session)
    geom = session.geometry(wid)
    wait_timer(session, wid, "running")
    key(session, wid, "ctrl+p")
    session.wait(lambda: session.title(wid) == TITLE + " - Paused", 2, "the title \"Paused\"")
    time.sleep(0.2)
    first = session.screenshot("paused")
    time.sleep(1.0)
    second = session.screenshot("paused a second later")
    saved_picture = lcd_picture(session, second, geom)
    check(lcd_picture(session, first, geom) == saved_picture, "the picture changed while paused")
    check(session.title(wid) == TITLE + " - Paused", "the title %r after a second" % session.title(wid))
    log("paused: the picture held for a second, the title %r" % session.title(wid))

    key(session, wid, "shift+F1")
    slot = os.path.join(session.bin, "states", "timers.ss1")
    session.wait(lambda: os.path.isfile(slot), 3, slot)
    log("Shift+F1 saved %s" % slot)
    for frames in (1, 2):
        key(session, wid, "ctrl+n")
        expected = headless_frames(session, slot, frames, "frame-%d" % frames)
        session.wait(lambda: lcd_picture(session, session.screenshot("advanced %d" % frames), geom) == expected,
                     3, "the picture of frame %d after the saved one" % frames, interval=0.2)
        log("Ctrl+N: the picture is the headless runner's frame %d from the saved state" % frames)
    time.sleep(0.5)
    check(lcd_picture(session, session.screenshot("still paused"), geom) == expected,
          "the picture moved on after the frame advances")

    key(session, wid, "ctrl+p")
    session.wait(lambda: re.fullmatch(re.escape(TITLE) + r" - \d+%", session.title(wid) or ""), 3,
                 "the speed title again")
    wait_timer(session, wid, "running on")
    time.sleep(1.0)
    key(session, wid, "ctrl+p")
    time.sleep(0.2)
    check(lcd_picture(session, session.screenshot("paused again"), geom) != saved_picture,
          "the picture did not move on")
    key(session, wid, "F1")
    session.wait(lambda: lcd_picture(session, session.screenshot("loaded"), geom) == saved_picture, 3,
                 "the saved picture back")
    time.sleep(0.5)
    check(lcd_picture(session, session.screenshot("loaded, still paused"), geom) == saved_picture,
          "the loaded picture did not stay")
    log("F1: the saved picture is back, and stays: the pause is kept")


def scenario_play_fast_and_rewind(session):
    """Tab held runs frames unpaced: the title shows more than 300 %; held, the key left of
    1 goes back (the timer decreases), and the machine runs on from there."""
    wid, timers = start_timers(session)
    wait_timer(session, wid, "running")
    session.focus(wid)
    session.xdotool("keydown", "Tab")
    try:
        title = session.wait(lambda: (lambda t: re.fullmatch(re.escape(TITLE) + r" - (\d+)%", t or "")
                                      and int(t.rsplit(" ", 1)[1][:-1]) > 300 and t)(session.title(wid)),
                             4, "a speed above 300 % in the title")
    finally:
        session.xdotool("keyup", "Tab")
    log("Tab held: the title reads %r" % title)
    session.wait(lambda: (lambda t: re.fullmatch(re.escape(TITLE) + r" - (\d+)%", t or "")
                          and int(t.rsplit(" ", 1)[1][:-1]) <= 110)(session.title(wid)),
                 3, "full speed again after Tab")

    before = wait_timer(session, wid, "before the rewind")
    session.focus(wid)
    session.xdotool("keydown", "grave")
    try:
        time.sleep(1.5)
        during = wait_timer(session, wid, "rewinding")
    finally:
        session.xdotool("keyup", "grave")
    check(during < before, "the timer went from 0x%06X to 0x%06X while rewinding" % (before, during))
    log("the key left of 1 held: the timer went back from 0x%06X to 0x%06X" % (before, during))
    time.sleep(1.0)
    after = wait_timer(session, wid, "after the rewind")
    check(after > during, "the machine did not run on after the rewind (0x%06X)" % after)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", "%s is not a PNG" % path)
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def scenario_play_screenshot(session):
    """F12 writes the window's picture and the bare LCD as PNGs beside the settings file,
    and the title says "Screenshot saved"."""
    wid, timers = start_timers(session)
    wait_timer(session, wid, "running")
    key(session, wid, "F12")
    session.wait(lambda: session.title(wid) == TITLE + " - Screenshot saved", 2,
                 "the title \"Screenshot saved\"")
    folder = os.path.join(session.bin, "screenshots")
    names = session.wait(lambda: sorted(os.listdir(folder)) if os.path.isdir(folder) and
                         len(os.listdir(folder)) == 2 else None, 3, "two files in %s" % folder)
    log("F12 wrote %s" % names)
    lcd = [n for n in names if n.endswith("-lcd.png")]
    whole = [n for n in names if not n.endswith("-lcd.png")]
    check(len(lcd) == 1 and len(whole) == 1, "the screenshots are %s" % names)
    check(re.fullmatch(r"timers-\d{8}-\d{6}\.png", whole[0]), "the window's file is named %s" % whole[0])
    check(lcd[0] == whole[0][:-4] + "-lcd.png", "the LCD's file is named %s" % lcd[0])
    check(png_size(os.path.join(folder, whole[0])) == (250, 300), "the window's picture is not 250x300")
    check(png_size(os.path.join(folder, lcd[0])) == (96, 64), "the LCD's picture is not 96x64")
    session.wait(lambda: re.fullmatch(re.escape(TITLE) + r" - \d+%", session.title(wid) or ""), 4,
                 "the speed title two seconds later")


def scenario_play_recent(session):
    """The cartridges opened are listed in File > Recent across restarts, newest first."""
    check(session.args.timers, "this scenario needs --timers")
    timers = os.path.join(session.dir, "timers.min")
    shutil.copy2(session.args.timers, timers)
    for cartridge in (session.cartridge, timers):
        wid = start(session, [cartridge])
        time.sleep(0.5)
        close_and_wait(session, wid)
    lines = settings_lines(session)
    check("Recent1=" + timers in lines and "Recent2=" + session.cartridge in lines,
          "the recent list reads %s" % [l for l in lines if l.startswith("Recent")])
    wid = start(session, [])
    geom = session.geometry(wid)
    session.open_menu(wid, (geom[2] // 2, geom[3] // 2))
    # File, then Recent from below (past Exit and "Reload Cartridge"; the two undos are
    # greyed with nothing to undo, and the keys pass over them), then the second cartridge
    # listed. Right opens a submenu with its first entry active; Up from the first wraps to
    # the last.
    for name in ("Down", "Right", "Up", "Up", "Up", "Right", "Down", "Return"):
        session.xdotool("key", name)
        time.sleep(0.15)
    log("chose File > Recent > the second entry")
    hold_a_lights_its_cell(session, wid, "the keys cartridge from the recent list")
    close_and_wait(session, wid)


def scenario_hotkeys_window(session):
    """Options > "Hotkeys...": Return on the first row (Pause) waits for a key; Z, the
    handheld's A, is refused; Ctrl+K is taken, and Escape closes the window. In the main
    window Ctrl+K pauses and Ctrl+P no longer does; Z still holds A. Then the key window:
    X given to A, which B has too, leaves a note in the prompt's place after "Key changed!".
    The close writes both into the settings."""
    wid = start(session, [session.cartridge])
    session.choose(wid, "Options", "Hotkeys...")
    window = session.find_window("^Hotkeys$", timeout=3)
    session.focus(window)
    geom = session.geometry(window)
    log("Hotkeys window %d: %dx%d at (%d, %d)" % ((window,) + geom[2:] + geom[:2]))
    check(geom[2] >= 300 and geom[3] >= 400, "the window is only %dx%d" % geom[2:])
    area = lambda shot: shot.region(*session.geometry(window))
    listed = session.screenshot("hotkeys-listed")
    session.xdotool("key", "Return")
    waiting = session.wait(lambda: (lambda s: area(s) != area(listed) and s)(
        session.screenshot("hotkeys-waiting")), 3, "the wait for a key to show", interval=0.1)
    session.xdotool("key", "z")
    session.wait(lambda: (lambda s: area(s) != area(waiting) and s)(
        session.screenshot("hotkeys-z-refused")), 3, "the refusal of Z to show", interval=0.1)
    log("Return waited for Pause's key; Z was refused")
    session.xdotool("key", "ctrl+k")
    time.sleep(0.3)
    session.screenshot("hotkeys-ctrl-k")
    session.xdotool("key", "Escape")
    session.wait(lambda: not session.is_viewable(window), 3, "Escape to close the window")
    log("Ctrl+K taken, Escape closed the window")

    key(session, wid, "ctrl+p")
    time.sleep(0.5)
    check(session.title(wid) != TITLE + " - Paused", "Ctrl+P still pauses")
    key(session, wid, "ctrl+k")
    session.wait(lambda: session.title(wid) == TITLE + " - Paused", 2, "Ctrl+K to pause")
    key(session, wid, "ctrl+k")
    session.wait(lambda: session.title(wid) != TITLE + " - Paused", 2, "Ctrl+K again to run on")
    session.xdotool("keydown", "z")
    try:
        session.wait_buttons(wid, 2, ["A"], "Z held")
    finally:
        session.xdotool("keyup", "z")
    log("Ctrl+K pauses and runs on, Ctrl+P does nothing, Z holds A")

    form, fgeom, label, hidden, prompt = key_window_prompting_a(session, wid)
    session.xdotool("key", "x")
    changed = session.wait(lambda: (lambda l: l not in (hidden, prompt) and l)(label(
        session.screenshot("key-changed"))), 2, "\"Key changed!\"", interval=0.1)
    session.wait(lambda: label(session.screenshot("shared-note")) not in (hidden, prompt, changed), 3,
                 "the note naming B in the prompt's place", interval=0.1)
    time.sleep(0.5)
    check(label(session.screenshot("shared-note-stays")) not in (hidden, prompt, changed),
          "the note did not stay")
    log("X given to A: after \"Key changed!\" a note shows in the prompt's place")
    session.pointer_to(fgeom[0] + FORM3_OK[0], fgeom[1] + FORM3_OK[1])
    session.xdotool("click", 1)
    session.wait(lambda: not session.is_viewable(form), 3, "the window to hide after OK")

    close_and_wait(session, wid)
    lines = settings_lines(session)
    for expected in ("A=88", "B=88", "Pause=Ctrl+K"):
        check(expected in lines, "the settings have no line %s" % expected)


# ---------------------------------------------------------------------------------------
# On-screen messages, full screen, the start's hint, the sound without a device and the
# pause while another window has the focus.

# The message box's place in the Normal window: under the LCD, above the window's foot.
MESSAGE_AREA = (20, 146, 210, 110)


def white_pixels(shot, geom, area=MESSAGE_AREA):
    """How many pixels of the area (window coordinates) are nearly white: the message's
    text (the skin has none there)."""
    x, y, w, h = area
    raw = shot.region(geom[0] + x, geom[1] + y, w, h)
    return sum(1 for i in range(0, len(raw), 3) if min(raw[i:i + 3]) >= 235)


def png_pixels(path):
    """A PNG's size and its RGB bytes."""
    width, height = png_size(path)
    raw = subprocess.run([CONVERT, path, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True, timeout=20).stdout
    return width, height, raw


def scenario_screen_messages(session):
    """Ctrl+P says "Paused" over the picture, under the LCD, for about two seconds, the
    title keeping its words; F12 says where the pictures went, and the picture written has
    no message in it."""
    wid = start(session, [session.cartridge])
    wait_title_speed(session, wid)
    geom = session.geometry(wid)
    before = session.screenshot("no message")
    check(white_pixels(before, geom) == 0, "white pixels under the LCD before any message")
    key(session, wid, "ctrl+p")
    session.wait(lambda: session.title(wid) == TITLE + " - Paused", 2, "the title \"Paused\"")
    shot = session.wait(lambda: (lambda s: white_pixels(s, geom) > 20 and s)(
        session.screenshot("paused")), 2, "\"Paused\" on the screen", interval=0.1)
    log("Ctrl+P: %d white pixels under the LCD, the title %r" % (white_pixels(shot, geom), session.title(wid)))
    # Gone after about two seconds; the pause stays.
    session.wait(lambda: white_pixels(session.screenshot("message gone"), geom) == 0, 5,
                 "the message to go", interval=0.25)
    check(session.title(wid) == TITLE + " - Paused", "the title is %r" % session.title(wid))

    key(session, wid, "F12")
    session.wait(lambda: session.title(wid) == TITLE + " - Screenshot saved", 2,
                 "the title \"Screenshot saved\"")
    shot = session.wait(lambda: (lambda s: white_pixels(s, geom) > 40 and s)(
        session.screenshot("screenshot saved")), 2, "where the screenshot went", interval=0.1)
    folder = os.path.join(session.bin, "screenshots")
    names = session.wait(lambda: sorted(os.listdir(folder)) if os.path.isdir(folder) and
                         len(os.listdir(folder)) == 2 else None, 3, "two files in %s" % folder)
    whole = [n for n in names if not n.endswith("-lcd.png")][0]
    width, height, raw = png_pixels(os.path.join(folder, whole))
    check((width, height) == (250, 300), "the window's picture is %dx%d" % (width, height))
    written = sum(1 for y in range(MESSAGE_AREA[1], MESSAGE_AREA[1] + MESSAGE_AREA[3])
                  for x in range(MESSAGE_AREA[0], MESSAGE_AREA[0] + MESSAGE_AREA[2])
                  if min(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) >= 235)
    check(written == 0, "the written picture has %d white pixels under the LCD" % written)
    log("F12: the message on the screen (%d white pixels), none in %s" % (white_pixels(shot, geom), whole))

    # Turned off in the Options menu: Ctrl+P says nothing.
    session.choose(wid, "Options", "On-Screen Messages")
    key(session, wid, "ctrl+p")
    wait_title_speed(session, wid)
    time.sleep(0.3)
    check(white_pixels(session.screenshot("messages off"), geom) == 0, "a message with the messages off")
    close_and_wait(session, wid)
    check("OnScreenMessages=0" in settings_lines(session), "OnScreenMessages=0 not written")


def scenario_full_screen(session):
    """Alt+Return: the handheld scaled by 3 on the 1280x1024 screen, centred on black; the
    keys drive the handheld there and Escape (Power) does not leave; with "LCD Only in Full
    Screen" the LCD alone at 13 pixels a dot; Alt+Return and F11 go back to the old place."""
    wid = start(session, [session.cartridge])
    wait_title_speed(session, wid)
    place = session.geometry(wid)
    windowed = session.screenshot("windowed")
    key(session, wid, "alt+Return")
    session.wait(lambda: session.geometry(wid) == (0, 0, SCREEN_W, SCREEN_H), 5, "full screen")
    scale = min(SCREEN_W // 250, SCREEN_H // 300)
    left, top = (SCREEN_W - 250 * scale) // 2, (SCREEN_H - 300 * scale) // 2

    def handheld_drawn(shot):
        # The skin's pixels, each a square of scale; black around.
        for (x, y) in ((40, 20), (125, 10), (30, 250), (200, 200), (125, 290)):
            want = windowed.pixel(place[0] + x, place[1] + y)
            for dx, dy in ((0, 0), (scale - 1, scale - 1)):
                if shot.pixel(left + x * scale + dx, top + y * scale + dy) != want:
                    return False
        return shot.pixel(left - 5, SCREEN_H // 2) == (0, 0, 0) and shot.pixel(5, 5) == (0, 0, 0)

    shot = session.wait(lambda: (lambda s: handheld_drawn(s) and s)(session.screenshot("full screen")),
                        3, "the handheld at %dx, centred on black" % scale, interval=0.2)
    log("full screen: the handheld at %dx from (%d, %d)" % (scale, left, top))

    def a_cell(shot, lcd_left, lcd_top, side):
        dots = [shot.pixel(lcd_left + side * x + side // 2, lcd_top + side * (CELL_TOP + y) + side // 2)
                for x in range(CELL_SIZE) for y in range(CELL_SIZE)]
        return sum(is_dark(d) for d in dots)

    lcd_left, lcd_top = left + 76 * scale, top + 78 * scale
    session.focus(wid)
    session.xdotool("keydown", "z")
    try:
        session.wait(lambda: a_cell(session.screenshot("z held"), lcd_left, lcd_top, scale) == 64, 3,
                     "Z to light the A cell in full screen", interval=0.2)
    finally:
        session.xdotool("keyup", "z")
    session.wait(lambda: a_cell(session.screenshot("z let go"), lcd_left, lcd_top, scale) == 0, 3,
                 "the A cell clear again", interval=0.2)
    key(session, wid, "Escape")
    time.sleep(0.5)
    check(session.geometry(wid) == (0, 0, SCREEN_W, SCREEN_H), "Escape left full screen")
    log("Z lights the A cell in full screen; Escape stays")

    session.choose(wid, "Options", "LCD Only in Full Screen", point=(SCREEN_W // 2, SCREEN_H // 2))
    dot = min(SCREEN_W // 96, SCREEN_H // 64)
    lcd_left, lcd_top = (SCREEN_W - 96 * dot) // 2, (SCREEN_H - 64 * dot) // 2

    def lcd_alone(shot):
        light = shot.pixel(lcd_left + 90 * dot, lcd_top + 2 * dot)
        return (abs(light[0] - LCD_LIGHT[0]) + abs(light[1] - LCD_LIGHT[1]) + abs(light[2] - LCD_LIGHT[2]) < 40
                and shot.pixel(lcd_left - 1, SCREEN_H // 2) == (0, 0, 0)
                and shot.pixel(lcd_left + dot * 96, SCREEN_H // 2) == (0, 0, 0))

    session.wait(lambda: lcd_alone(session.screenshot("lcd alone")), 3,
                 "the LCD alone at %d pixels a dot" % dot, interval=0.2)
    session.focus(wid)
    session.xdotool("keydown", "z")
    try:
        session.wait(lambda: a_cell(session.screenshot("z held, lcd alone"), lcd_left, lcd_top, dot) == 64, 3,
                     "Z to light the A cell of the LCD alone", interval=0.2)
    finally:
        session.xdotool("keyup", "z")
    log("LCD only: %d pixels a dot from (%d, %d)" % (dot, lcd_left, lcd_top))

    key(session, wid, "alt+Return")
    session.wait(lambda: session.geometry(wid) == place, 5, "the window back at %s" % (place,))
    session.screenshot("back")
    key(session, wid, "F11")
    session.wait(lambda: session.geometry(wid) == (0, 0, SCREEN_W, SCREEN_H), 5, "full screen by F11")
    key(session, wid, "F11")
    session.wait(lambda: session.geometry(wid) == place, 5, "the window back after F11")
    compare_shape(session, wid, 2)
    log("Alt+Return and F11: back at %s with the shape" % (place,))
    close_and_wait(session, wid)


def scenario_start_hint(session):
    """The first start with no cartridge says how to open the menu and where the bundled
    cartridges are; the second says nothing."""
    bundled = os.path.join(session.bin, "cartridges")
    os.makedirs(bundled)
    shutil.copy2(session.cartridge, bundled)
    wid = start(session, [])
    geom = session.geometry(wid)
    shot = session.wait(lambda: (lambda s: white_pixels(s, geom) > 100 and s)(
        session.screenshot("the hint")), 3, "the hint on the screen", interval=0.2)
    log("the first start: the hint (%d white pixels)" % white_pixels(shot, geom))
    close_and_wait(session, wid)
    check("StartHintShown=1" in settings_lines(session), "StartHintShown=1 not written")
    wid = start(session, [])
    time.sleep(1.0)
    check(white_pixels(session.screenshot("second start"), geom) == 0, "the hint again at the second start")
    log("the second start: no hint")
    close_and_wait(session, wid)


def scenario_sound_off_no_device(session):
    """With the sound off and no sound device, no box: the program runs, says so on the
    screen and on stderr."""
    with open(session.settings, "w") as f:
        f.write("[General]\nSoundEmu=0\n")
    session.env["SDL_AUDIODRIVER"] = "no-such-driver"
    wid = start(session, [session.cartridge])
    wait_title_speed(session, wid)
    geom = session.geometry(wid)
    session.wait(lambda: white_pixels(session.screenshot("no sound"), geom) > 20, 3,
                 "the message on the screen", interval=0.2)
    others = [w for w in session.search("--onlyvisible", "--pid", str(session.program.pid)) if w != wid]
    check(not others, "windows besides the main one: %s" % [session.title(w) for w in others])
    hold_a_lights_its_cell(session, wid, "without sound")
    close_and_wait(session, wid)
    output = program_output(session)
    check("no sound output" in output, "stderr says nothing of the sound: %r" % output)
    check(output.count("no sound output") == 1, "said more than once: %r" % output)


def scenario_pause_when_inactive(session):
    """With "Pause When Inactive" on, another window's focus pauses the machine and the
    focus back runs it on."""
    with open(session.settings, "w") as f:
        f.write("[Interface]\nPauseWhenInactive=1\n")
    wid = start(session, [session.cartridge])
    wait_title_speed(session, wid)
    other = make_other_window(session, "other window")
    session.focus(other)
    session.wait(lambda: session.title(wid) == TITLE + " - Paused", 5, "the pause")
    log("another window has the focus: %r" % session.title(wid))
    session.focus(wid)
    wait_title_speed(session, wid)
    log("the focus back: %r" % session.title(wid))


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def scenario_play_saves(session):
    """Shift+F1 twice, then Shift+F10: the slot holds the first save again. The Load
    State submenu shows the slot's picture beside its time (the LCD's light green in the
    menu's window). F1 after running on, then F10: the picture from before the load is
    back."""
    wid, timers = start_timers(session)
    geom = session.geometry(wid)
    wait_timer(session, wid, "running")
    slot = os.path.join(session.bin, "states", "timers.ss1")
    key(session, wid, "shift+F1")
    session.wait(lambda: os.path.isfile(slot), 3, slot)
    first = file_bytes(slot)
    time.sleep(0.5)
    key(session, wid, "shift+F1")
    session.wait(lambda: os.path.isfile(slot + ".undo") and file_bytes(slot) != first, 3,
                 "the second save, the first kept")
    key(session, wid, "shift+F10")
    session.wait(lambda: file_bytes(slot) == first, 3, "the first save back in the slot")
    log("Shift+F10 gave the slot back its first save")

    # File > Load State: the submenu opens beside File with Slot 1 first.
    session.open_menu(wid, (geom[2] // 2, geom[3] // 2))
    before = set(session.search("--onlyvisible", "--pid", str(session.program.pid)))
    steps = ["Down", "Right"] + ["Down"] * MENU["File"].index("Load State") + ["Right"]
    for name in steps:
        session.xdotool("key", name)
        time.sleep(0.15)

    def submenu():
        now = set(session.search("--onlyvisible", "--pid", str(session.program.pid)))
        return [w for w in now - before if session.geometry(w)[2] > 20]
    # File and the submenu (which opens on whichever side has room). The menus
    # are opaque: only the slot's picture can put the LCD's light in one of them.
    session.wait(lambda: len(submenu()) >= 2, 3, "the Load State submenu")
    time.sleep(0.3)
    shot = session.screenshot("load-state-submenu")

    def lights(w):
        x0, y0, w0, h0 = session.geometry(w)
        return sum(1 for y in range(y0, y0 + h0) for x in range(x0, x0 + w0) if shot.pixel(x, y) == LCD_LIGHT)
    sub = max(submenu(), key=lights)
    sx, sy, sw, sh = session.geometry(sub)
    light = lights(sub)
    log("the Load State submenu at (%d, %d) %dx%d holds %d pixels of the LCD's light" %
        (sx, sy, sw, sh, light))
    check(light > 500, "the submenu shows no slot picture (%d LCD pixels)" % light)
    for _ in range(3):
        session.xdotool("key", "Escape")
        time.sleep(0.1)

    key(session, wid, "ctrl+p")
    time.sleep(0.3)
    here = lcd_picture(session, session.screenshot("paused before the load"), geom)
    key(session, wid, "F1")
    session.wait(lambda: lcd_picture(session, session.screenshot("loaded"), geom) != here, 3,
                 "the loaded picture")
    key(session, wid, "F10")
    session.wait(lambda: lcd_picture(session, session.screenshot("load undone"), geom) == here, 3,
                 "the picture from before the load")
    log("F10 went back to the moment before the load")
    close_and_wait(session, wid)


def scenario_window_place(session):
    """The window opens where it was at the last exit."""
    wid = start(session, [session.cartridge])
    first = session.geometry(wid)
    session.xdotool("windowmove", "--sync", wid, 100, 150)
    session.wait(lambda: session.geometry(wid)[:2] == (100, 150), 3, "the window at (100, 150)")
    close_and_wait(session, wid)
    check("Position=100,150" in settings_lines(session), "the place was not kept")
    wid = start(session, [session.cartridge])
    session.wait(lambda: session.geometry(wid)[:2] == (100, 150), 3, "the window back at (100, 150)")
    log("the second start opened at (100, 150), not at the centre (%d, %d)" % first[:2])
    close_and_wait(session, wid)


def scenario_two_copies(session):
    """A second copy started while the first runs opens 32 pixels down and right of it, not
    over it; each copy turns an option off and closes, and the settings file keeps both."""
    wid = start(session, [session.cartridge])
    here = session.geometry(wid)[:2]
    one = session.program
    session.start_program([session.cartridge])
    two = session.program
    # Both copies' windows have the title: the second's is the one of its process.
    other = session.wait(lambda: [w for w in session.search("--all", "--onlyvisible", "--pid", str(two.pid),
                                                            "--name", "^" + TITLE)], 10, "the second copy's window")[0]
    aside = (here[0] + 32, here[1] + 32)
    try:
        session.wait(lambda: session.geometry(other)[:2] == aside, 3, "the second copy at %s" % (aside,))
    except Failure:
        raise Failure("the second copy opened at (%d, %d), not at %s" % (session.geometry(other)[:2] + (aside,)))
    session.screenshot("two copies")
    log("the second copy opened at %s, aside from the first at %s" % (aside, here))
    session.focus(other)
    session.choose(other, "Options", "Grey Emulation")
    close_and_wait(session, other)
    check("GreyEmu=0" in settings_lines(session), "the second copy did not write its change")
    session.program = one
    session.focus(wid)
    session.choose(wid, "Options", "Sound Emulation")
    close_and_wait(session, wid)
    lines = settings_lines(session)
    check("GreyEmu=0" in lines and "SoundEmu=0" in lines,
          "the settings file lost a copy's change: %s" % [l for l in lines if "Emu=" in l])
    log("the settings file keeps both copies' changes: GreyEmu=0, SoundEmu=0")


def scenario_auto_save_state(session):
    """With Options > "Auto Save State" on, the timers cartridge closed after a while starts
    again where it was left: the first timer read after the start is past the last one read
    before the close."""
    wid, timers = start_timers(session)
    session.choose(wid, "Options", "Auto Save State")
    # Long enough that a fresh start's first reading would be well below the one at the close.
    time.sleep(3)
    left = wait_timer(session, wid, "before the close")
    close_and_wait(session, wid)
    check("SaveOnExit=1" in settings_lines(session), "the option was not kept")
    check(any(name.endswith(".auto") for name in os.listdir(os.path.join(session.bin, "states"))),
          "no state was saved on exit")
    wid = start(session, [timers])
    resumed = wait_timer(session, wid, "after the start")
    check(resumed >= left, "the timer reads 0x%06X after the start, below 0x%06X at the close" % (resumed, left))
    log("resumed: 0x%06X after the start, 0x%06X at the close" % (resumed, left))
    close_and_wait(session, wid)
def dump_without_frames(path):
    """A --state dump as a dictionary, without its frame count (a state loaded into the
    headless runner starts counting at 0)."""
    with open(path, encoding="ascii") as f:
        dump = json.load(f)
    dump.pop("frames", None)
    return dump


def rgb_of(path):
    return subprocess.run([CONVERT, path, "-depth", "8", "rgb:-"], check=True, capture_output=True,
                          timeout=20).stdout


def scenario_play_movie(session):
    """Ctrl+Shift+M records a movie from power-on (the dialog's proposed file taken with
    Enter; the title says "Recording"); keys, a fast-forward, a rewind, a pause and frame
    advances go into it; F12 and Shift+F1 take the desktop's LCD and state where it
    stopped, Ctrl+Alt+M writes the movie. zantivar-headless --movie plays it to that very
    LCD picture and state dump."""
    check(session.args.headless, "this scenario needs --headless")
    with open(session.settings, "w", encoding="ascii") as f:
        # Grey off, as the headless run draws; a fast-forward of a few hundred frames.
        f.write("[General]\nGreyEmu=0\n[Play]\nFastForwardLimit=4\n")
    wid = start(session, [session.cartridge])
    wait_title_speed(session, wid)
    before = set(session.search("--onlyvisible", "--pid", str(session.program.pid)))
    key(session, wid, "ctrl+shift+m")
    dialog = session.wait(lambda: [w for w in set(session.search("--onlyvisible", "--pid", str(
        session.program.pid))) - before if session.geometry(w)[2] > 200], 5, "the Record Movie dialog")[0]
    session.focus(dialog)
    time.sleep(0.5)  # the name field, with the proposed name, has the focus
    session.xdotool("key", "Return")
    session.wait(lambda: not session.is_viewable(dialog), 5, "the dialog to close")
    session.wait(lambda: re.fullmatch(re.escape(TITLE) + r" - \d+% - Recording", session.title(wid) or ""), 4,
                 "the title \"- Recording\"")
    log("recording: the title reads %r" % session.title(wid))

    def hold(name, seconds):
        session.focus(wid)
        session.xdotool("keydown", name)
        try:
            time.sleep(seconds)
        finally:
            session.xdotool("keyup", name)
        time.sleep(0.2)

    hold("z", 0.6)
    hold("Left", 0.4)
    hold("Tab", 0.5)    # fast-forward
    hold("x", 0.3)
    hold("grave", 0.4)  # a rewind takes the recording back with it
    session.focus(wid)
    session.xdotool("keydown", "c")
    time.sleep(0.4)
    key(session, wid, "ctrl+p")
    session.wait(lambda: session.title(wid) == TITLE + " - Paused - Recording", 3,
                 "the title \"Paused - Recording\"")
    for _ in range(3):
        key(session, wid, "ctrl+n")
    geom = session.geometry(wid)
    session.wait(lambda: session.lit_buttons(session.screenshot("recorded, paused, C held"), geom, 2) == ["C"], 3,
                 "C lit by the frames advanced")
    # Each advance runs at the next pacing point, a sixtieth of a second apart: let the last
    # one run before the LCD, the state and the movie are taken at the frame boundaries.
    time.sleep(0.5)

    key(session, wid, "F12")
    shots = os.path.join(session.bin, "screenshots")
    lcd_shot = session.wait(lambda: [os.path.join(shots, n) for n in os.listdir(shots) if n.endswith("-lcd.png")]
                            if os.path.isdir(shots) else None, 3, "the F12 screenshot")[0]
    key(session, wid, "shift+F1")
    slot = os.path.join(session.bin, "states", "keys.ss1")
    session.wait(lambda: os.path.isfile(slot), 3, slot)
    movie = os.path.join(session.bin, "movies", "keys.zmv")
    check(not os.path.exists(movie), "the movie was written before it was stopped")
    key(session, wid, "ctrl+alt+m")
    session.wait(lambda: os.path.isfile(movie), 3, movie)
    session.xdotool("keyup", "c")
    session.wait(lambda: session.title(wid) == TITLE + " - Movie saved", 3, "the title \"Movie saved\"")
    log("Ctrl+Alt+M wrote %s (%d bytes)" % (movie, os.path.getsize(movie)))

    desk_state = os.path.join(session.dir, "desktop.json")
    result = session.run([session.args.headless, session.cartridge, "--load-state", slot, "--frames", "0",
                          "--state", desk_state], timeout=20)
    check(result.returncode == 0, "zantivar-headless --load-state failed: %s" % result.stderr.strip())
    played_state = os.path.join(session.dir, "played.json")
    played_lcd = os.path.join(session.dir, "played-lcd.png")
    result = session.run([session.args.headless, session.cartridge, "--movie", movie, "--grey", "off",
                          "--zoom", "2", "--state", played_state, "--lcd", played_lcd], timeout=20)
    check(result.returncode == 0, "zantivar-headless --movie failed: %s" % result.stderr.strip())
    with open(played_state, encoding="ascii") as f:
        frames = json.load(f)["frames"]
    check(frames > 60, "the movie holds only %d frames" % frames)
    check(dump_without_frames(played_state) == dump_without_frames(desk_state),
          "the movie played headless does not end in the desktop's state (%s, %s)" % (played_state, desk_state))
    check(rgb_of(played_lcd) == rgb_of(lcd_shot),
          "the movie played headless does not show the desktop's LCD (%s, %s)" % (played_lcd, lcd_shot))
    log("zantivar-headless --movie: %d frames, the desktop's state and LCD picture" % frames)


SCENARIOS = {
    "screen_messages": scenario_screen_messages,
    "full_screen": scenario_full_screen,
    "start_hint": scenario_start_hint,
    "sound_off_no_device": scenario_sound_off_no_device,
    "pause_when_inactive": scenario_pause_when_inactive,
    "start_and_keys": scenario_start_and_keys,
    "menu_and_zoom": scenario_menu_and_zoom,
    "drag": scenario_drag,
    "title_and_stop": scenario_title_and_stop,
    "missing_cartridge": scenario_missing_cartridge,
    "keys_reconfiguration": scenario_keys_reconfiguration,
    "close_and_settings": scenario_close_and_settings,
    "installed_settings": scenario_installed_settings,
    "sound_file": scenario_sound_file,
    "file_names": scenario_file_names,
    "pad_mappings_fifo": scenario_pad_mappings_fifo,
    "debugger": scenario_debugger,
    "debugger_views": scenario_debugger_views,
    "x_server_lost": scenario_x_server_lost,
    "focus_loss": scenario_focus_loss,
    "dialog_completion": scenario_dialog_completion,
    "drop_bad_file": scenario_drop_bad_file,
    "sound_server_lost": scenario_sound_server_lost,
    "play_pause_and_states": scenario_play_pause_and_states,
    "play_fast_and_rewind": scenario_play_fast_and_rewind,
    "play_screenshot": scenario_play_screenshot,
    "play_recent": scenario_play_recent,
    "hotkeys_window": scenario_hotkeys_window,
    "play_saves": scenario_play_saves,
    "window_place": scenario_window_place,
    "two_copies": scenario_two_copies,
    "auto_save_state": scenario_auto_save_state,
    "play_movie": scenario_play_movie,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--cartridge", required=True)
    parser.add_argument("--skin-sheet", required=True)
    parser.add_argument("--timers", help="the timers cartridge, for the play scenarios")
    parser.add_argument("--headless", help="zantivar-headless, for the play scenarios")
    parser.add_argument("--wm", choices=["openbox", "none"], default="openbox")
    parser.add_argument("--keep", action="store_true", help="keep the folder on success")
    parser.add_argument("--install-from", metavar="BUILD",
                        help="run the program installed from this build folder instead")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()

    signal.signal(signal.SIGTERM, on_terminate)
    signal.signal(signal.SIGINT, on_terminate)
    session = Session(args, args.scenario)
    log("scenario %s, window manager %s, folder %s" % (args.scenario, args.wm, session.dir))
    began = time.monotonic()
    ok = False
    try:
        session.start_x()
        session.start_wm()
        SCENARIOS[args.scenario](session)
        ok = True
    except Failure as failure:
        log("FAILED: %s" % failure)
    except Exception:
        log("FAILED with an error:\n" + traceback.format_exc())
    finally:
        if not ok and session.display is not None and session.x is not None:
            try:
                session.screenshot("at-failure")
            except Exception:
                pass
        session.stop_all()
    log("%s in %.1f s" % ("passed" if ok else "failed", time.monotonic() - began))
    if ok and not args.keep:
        for folder, _, _ in os.walk(session.dir):  # the read-only prefix, if any
            os.chmod(folder, 0o755)
        shutil.rmtree(session.dir, ignore_errors=True)
    else:
        log("screenshots and logs kept in %s" % session.shots)
        log("(the programs' output: %s/*.log)" % session.dir)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
