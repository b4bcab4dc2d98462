#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The libretro core in Debian's RetroArch, run as a user runs it, under Xvfb.

    retroarch_test.py --retroarch RETROARCH --core zantivar_libretro.so \
        --headless zantivar-headless --cartridges DIR

Each run is `retroarch -L CORE CARTRIDGE --max-frames=N --max-frames-ss
--max-frames-ss-path=OUT.png` with a configuration of the test's own (the gl video driver,
the null audio driver, no smoothing, an integer scale) in a private HOME. The screenshot,
scaled down by its integer factor, must be the headless runner's picture after as many
frames: the LCD of each bundled cartridge; the whole handheld with the core option
"Picture" at "Handheld"; with run-ahead of two frames (built on the core's states) the LCD
two frames further on; and with rewinding on (a state every frame) the LCD as it is.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

FRAMES = 600
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, flush=True)
    return condition


def start_xvfb(work):
    """An X server on a free display; its process and its display name."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                              stderr=open(os.path.join(work, "xvfb.log"), "w"))
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        server.kill()
        raise RuntimeError("Xvfb did not start")
    return server, ":" + number


def config_text(cores, options_file, extra):
    settings = {
        "video_driver": "gl",
        "audio_driver": "null",
        "video_smooth": "false",
        "video_scale": "3.000000",
        "video_scale_integer": "true",
        "video_fullscreen": "false",
        "video_font_enable": "false",
        "video_shader_enable": "false",
        # Unthrottled: the frames are counted, not timed.
        "video_vsync": "false",
        "audio_sync": "false",
        "pause_nonactive": "false",
        "config_save_on_exit": "false",
        "history_list_enable": "false",
        # The core and its information file, where RetroArch finds what the core supports
        # (states, and so run-ahead and rewinding).
        "libretro_directory": cores,
        "libretro_info_path": cores,
        "global_core_options": "true",
        "core_options_path": options_file,
    }
    settings.update(extra)
    return "".join('%s = "%s"\n' % item for item in settings.items())


def run_retroarch(args, work, display, name, cartridge, options=None, extra=None):
    """One run of RetroArch; the screenshot's path, or None."""
    home = os.path.join(work, name, "home")
    os.makedirs(home)
    cores = os.path.join(work, name, "cores")
    os.makedirs(cores)
    core = os.path.join(cores, os.path.basename(args.core))
    shutil.copy(args.core, core)
    shutil.copy(os.path.join(os.path.dirname(args.core), "zantivar_libretro.info"), cores)
    options_file = os.path.join(work, name, "options.cfg")
    with open(options_file, "w") as f:
        f.write("".join('%s = "%s"\n' % item for item in (options or {}).items()))
    config = os.path.join(home, "retroarch.cfg")
    with open(config, "w") as f:
        f.write(config_text(cores, options_file, extra or {}))
    shot = os.path.join(work, name, "screenshot.png")
    runtime = os.path.join(work, name, "runtime")
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ, HOME=home, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_RUNTIME_DIR=runtime)
    for var in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(var, None)
    command = [args.retroarch, "--verbose", "--config", config, "-L", core,
               os.path.join(args.cartridges, cartridge + ".min"), "--max-frames=%d" % FRAMES,
               "--max-frames-ss", "--max-frames-ss-path=" + shot]
    log_path = os.path.join(work, name, "retroarch.log")
    with open(log_path, "w") as log:
        result = subprocess.run(command, env=env, stdout=log, stderr=subprocess.STDOUT, timeout=120)
    log_text = open(log_path, errors="replace").read()
    if not check(result.returncode == 0 and os.path.exists(shot),
                 "%s: retroarch exited %d, screenshot %s; its log:\n%s" %
                 (name, result.returncode, "written" if os.path.exists(shot) else "missing", log_text[-4000:])):
        return None, log_text
    return shot, log_text


def headless_picture(args, work, name, cartridge, frames, screenshot=False):
    out = os.path.join(work, name, "headless.png")
    subprocess.run([args.headless, os.path.join(args.cartridges, cartridge + ".min"), "--frames", str(frames),
                    "--screenshot" if screenshot else "--lcd", out], check=True, timeout=60)
    return Image.open(out).convert("RGB")


def compare(name, shot_path, expected):
    """The screenshot is expected with each pixel an n x n block, n a whole number."""
    shot = Image.open(shot_path).convert("RGB")
    width, height = shot.size
    factor = width // expected.width
    if not check(factor >= 1 and width == factor * expected.width and height == factor * expected.height,
                 "%s: the screenshot is %dx%d, no whole multiple of %dx%d" %
                 (name, width, height, expected.width, expected.height)):
        return
    got, want = shot.load(), expected.load()
    wrong = []
    for y in range(expected.height):
        for x in range(expected.width):
            block = {got[factor * x + i, factor * y + j] for i in range(factor) for j in range(factor)}
            if block != {want[x, y]}:
                wrong.append((x, y))
    check(not wrong, "%s: %d of %d pixels differ from the headless runner's (first at %s)" %
          (name, len(wrong), expected.width * expected.height, wrong[:1]))
    print("%s: %dx%d screenshot, factor %d, %d pixels differ" % (name, width, height, factor, len(wrong)),
          flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--retroarch", required=True)
    parser.add_argument("--core", required=True)
    parser.add_argument("--headless", required=True)
    parser.add_argument("--cartridges", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="zantivar-retroarch-")
    server, display = start_xvfb(work)
    try:
        for cartridge in ("demo", "keys", "timers"):
            name = "lcd-" + cartridge
            shot, _ = run_retroarch(args, work, display, name, cartridge)
            if shot:
                compare(name, shot, headless_picture(args, work, name, cartridge, FRAMES))

        shot, _ = run_retroarch(args, work, display, "handheld", "demo", options={"zantivar_picture": "Handheld"})
        if shot:
            compare("handheld", shot, headless_picture(args, work, "handheld", "demo", FRAMES, screenshot=True))

        # Run-ahead shows each frame two frames early: the core runs ahead, then its state
        # is put back, every frame.
        shot, log = run_retroarch(args, work, display, "run-ahead", "demo", extra={
            "run_ahead_enabled": "true", "run_ahead_frames": "2", "run_ahead_secondary_instance": "false"})
        check("Run-Ahead unavailable" not in log, "run-ahead: RetroArch says it is unavailable")
        if shot:
            compare("run-ahead", shot, headless_picture(args, work, "run-ahead", "demo", FRAMES + 2))

        # Rewinding keeps a state of every frame; the frames shown stay the machine's own.
        shot, log = run_retroarch(args, work, display, "rewind", "demo", extra={"rewind_enable": "true"})
        check("Initializing rewind buffer" in log and "Rewind unavailable" not in log,
              "rewind: RetroArch did not start rewinding")
        if shot:
            compare("rewind", shot, headless_picture(args, work, "rewind", "demo", FRAMES))
    finally:
        server.terminate()
        server.wait(timeout=30)
        if args.keep or failures:
            print("kept: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    print("retroarch: %s" % ("%d failures" % len(failures) if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
