# SPDX-License-Identifier: MIT
"""What the zantivar module's tests share: the build's programs and cartridges, and runs of
zantivar-headless to compare the module with.

CTest sets ZANTIVAR_HEADLESS (the runner) and ZANTIVAR_CARTRIDGES (the bundled cartridges'
build folder), and puts the module's folder on PYTHONPATH."""

import json
import os
import subprocess

import numpy as np
import pytest

HEADLESS = os.environ.get("ZANTIVAR_HEADLESS", "")
CARTRIDGES = os.environ.get("ZANTIVAR_CARTRIDGES", "")


def cartridge(name):
    """The path of a bundled cartridge ("demo", "keys", "timers")."""
    return os.path.join(CARTRIDGES, name + ".min")


@pytest.fixture(scope="session", autouse=True)
def build_paths():
    assert os.access(HEADLESS, os.X_OK), "ZANTIVAR_HEADLESS does not name the runner: %r" % HEADLESS
    for name in ("demo", "keys", "timers"):
        assert os.path.isfile(cartridge(name)), "no %s in ZANTIVAR_CARTRIDGES %r" % (name, CARTRIDGES)


class HeadlessRun:
    """One zantivar-headless run: its exit status, output, messages and state dump."""

    def __init__(self, rom, args, folder):
        self.dump_path = os.path.join(folder, "dump.json")
        argv = [HEADLESS, rom, "--state", self.dump_path] + [str(a) for a in args]
        result = subprocess.run(argv, capture_output=True, text=True, timeout=300)
        self.status = result.returncode
        self.stdout = result.stdout
        self.stderr = result.stderr
        self.dump = None
        if os.path.exists(self.dump_path):
            with open(self.dump_path) as f:
                self.dump = json.load(f)

    @property
    def ram(self):
        """RAM (0x1000-0x1FFF) as the dump holds it."""
        return bytes.fromhex(self.dump["ram"])[:0x1000]

    @property
    def dots(self):
        """The LCD's dots, 1 dark, as the module shows them."""
        pixels = np.frombuffer(bytes.fromhex(self.dump["lcd_pixels"]), dtype=np.uint8).reshape(64, 96)
        return (pixels == 0).astype(np.uint8)


@pytest.fixture
def headless(tmp_path):
    """headless(rom, *args): a run of zantivar-headless in a folder of the test's own."""
    count = [0]

    def run(rom, *args, expect=0):
        count[0] += 1
        folder = tmp_path / ("run%d" % count[0])
        folder.mkdir()
        r = HeadlessRun(rom, list(args), str(folder))
        assert r.status == expect, "zantivar-headless %s %s exited with %d: %s" % (rom, args, r.status, r.stderr)
        return r

    return run


def assert_same_machine(machine, run):
    """The machine equals the headless run's dump: registers, RAM, the LCD's dots and the
    opcodes not carried out."""
    cpu = run.dump["cpu"]
    r = machine.registers
    seen = {"BA": r.ba, "HL": r.hl | r.ep << 16, "IX": r.ix | r.xp << 16, "IY": r.iy | r.yp << 16,
            "BR": r.br << 8, "SC": r.sc, "SP": r.sp, "PC": r.pc}
    assert seen == {k: cpu[k] for k in seen}
    assert machine.ram.tobytes() == run.ram
    assert np.array_equal(machine.lcd, run.dots)
    assert {"%02X" % c if c < 0x100 else "%04X" % c: n for c, n in machine.unimplemented.items()} == \
        run.dump["unimplemented"]
