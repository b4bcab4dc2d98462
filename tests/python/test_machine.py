# SPDX-License-Identifier: MIT
"""zantivar.Machine against zantivar-headless: the LCD, RAM, buttons, states, hooks, the
memory and registers, pickling, and the errors of bad arguments."""

import os
import pickle
import struct
import zlib

import numpy as np
import pytest
from PIL import Image

import zantivar
from conftest import assert_same_machine, cartridge


def png_pixels(path):
    with Image.open(path) as picture:
        return np.asarray(picture.convert("RGB"))


# ---- the picture, RAM and registers after a plain run --------------------------------

@pytest.mark.parametrize("name,frames", [("demo", 0), ("demo", 1), ("demo", 61), ("demo", 400),
                                         ("keys", 30), ("timers", 150)])
def test_run_matches_headless(name, frames, headless, tmp_path):
    m = zantivar.Machine(cartridge(name))
    assert m.run(frames) == frames and m.frame == frames
    shot, lcd = tmp_path / "shot.png", tmp_path / "lcd.png"
    m.screenshot(str(shot))
    m.screenshot(lcd, lcd_only=True)
    run = headless(cartridge(name), "--frames", frames, "--screenshot", tmp_path / "h-shot.png",
                   "--lcd", tmp_path / "h-lcd.png")
    assert_same_machine(m, run)
    assert np.array_equal(m.screen, png_pixels(tmp_path / "h-lcd.png"))
    assert m.screen.shape == (64, 96, 3) and m.screen.dtype == np.uint8
    assert m.lcd.shape == (64, 96) and m.lcd.dtype == np.uint8
    # The one PNG writer: the same bytes as the runner's.
    assert shot.read_bytes() == (tmp_path / "h-shot.png").read_bytes()
    assert lcd.read_bytes() == (tmp_path / "h-lcd.png").read_bytes()


def test_the_demo_draws_something_that_moves():
    m = zantivar.Machine(cartridge("demo"))
    m.run(30)
    first = m.lcd.copy()
    m.run(30)
    assert first.any() and not np.array_equal(first, m.lcd)


def test_bytes_run_as_the_file_does():
    with open(cartridge("demo"), "rb") as f:
        image = f.read()
    a, b, c = zantivar.Machine(cartridge("demo")), zantivar.Machine(image), zantivar.Machine(bytearray(image))
    for m in (a, b, c):
        m.run(90)
    assert a.save_state() == b.save_state() == c.save_state()


# ---- buttons -------------------------------------------------------------------------

HOLD_CASES = [
    ("keys", 40, [("A", 10, 20)]),
    ("keys", 60, [("Left", 5, 40), ("Up", 30, 50), ("Power", 0, 3)]),
    ("keys", 30, [("B", 2, 2), ("C", 4, 29), ("Down", 4, 6), ("Right", 20, 25), ("Shake", 1, 9)]),
    ("demo", 120, [("Right", 0, 100), ("A", 50, 60)]),
]


@pytest.mark.parametrize("name,frames,holds", HOLD_CASES)
def test_buttons_match_hold(name, frames, holds, headless):
    m = zantivar.Machine(cartridge(name))
    for f in range(frames):
        m.buttons = {b.lower() for b, first, last in holds if first <= f <= last}
        m.run(1)
    args = []
    for b, first, last in holds:
        args += ["--hold", "%s:%d-%d" % (b, first, last)]
    assert_same_machine(m, headless(cartridge(name), "--frames", frames, *args))


def test_press_release_and_the_key_register():
    m = zantivar.Machine(cartridge("keys"))
    assert m.buttons == set() and m.memory[0x2052] == 0xFF
    m.press("a")
    m.press("power")
    assert m.buttons == {"a", "power"} and m.memory[0x2052] == 0xFF & ~0x01 & ~0x80
    m.release("a")
    m.buttons = ["left", "shake"]
    assert m.buttons == {"left", "shake"} and m.memory[0x2052] == 0xFF & ~0x20
    m.buttons = set()
    assert m.memory[0x2052] == 0xFF
    # keys.min draws a dark cell for each held button from its next frame on.
    m.run(2)
    idle = m.lcd.copy()
    m.press("b")
    m.run(2)
    assert not np.array_equal(idle, m.lcd)


# ---- memory and registers ------------------------------------------------------------

def test_memory_follows_the_bus():
    m = zantivar.Machine(cartridge("demo"))
    cartridge_byte = m.memory[0x9A]
    m.memory[0x9A] = cartridge_byte ^ 0xFF          # the cartridge is read-only
    assert m.memory[0x9A] == cartridge_byte
    m.memory[0x1234] = 0x5A                          # RAM
    assert m.memory[0x1234] == 0x5A and m.ram[0x234] == 0x5A
    m.memory[0x1000:0x1004] = b"\x01\x02\x03\x04"
    assert m.memory[0x1000:0x1004] == b"\x01\x02\x03\x04"
    m.memory[0x1010:0x1013] = [7, 8, 9]
    assert m.memory[0x1010:0x1013] == bytes([7, 8, 9]) and m.memory[0x1012:0x100F:-1] == bytes([9, 8, 7])
    m.memory[0x500] = 1                              # the low area drops writes too
    assert m.memory[0x500] == 0
    assert len(m.memory) == 0x100000 and m.memory[0xFFFFF] == 0


def test_ram_is_a_writable_view():
    m = zantivar.Machine(cartridge("demo"))
    ram = m.ram
    assert ram.shape == (0x1000,) and ram.dtype == np.uint8 and ram.flags.writeable
    assert np.shares_memory(ram, m.ram)
    ram[:4] = [1, 2, 3, 4]
    assert m.memory[0x1000:0x1004] == b"\x01\x02\x03\x04"
    m.memory[0x1FFF] = 0xEE
    assert ram[0xFFF] == 0xEE
    m.run(5)
    assert np.array_equal(ram, m.ram)  # the view follows the machine
    del m                              # and keeps it alive
    assert ram.sum() >= 0


def test_registers_read_and_write():
    m = zantivar.Machine(cartridge("keys"))
    r = m.registers
    assert r.pc == m.address_of("start") == 0x9A and r.sp == 0x2000
    r.ba = 0x1234
    assert (r.a, r.b) == (0x34, 0x12)
    r.h, r.l, r.ep = 0xAB, 0xCD, 0x0E
    assert r.hl == 0xABCD and r.ep == 0x0E
    r.xp, r.yp, r.ix, r.iy, r.br, r.sc = 1, 2, 0x1111, 0x2222, 0x20, 0xC0
    assert (r.ix, r.xp, r.iy, r.yp, r.br, r.sc) == (0x1111, 1, 0x2222, 2, 0x20, 0xC0)
    r.pc = m.address_of("frame")
    m.run(1)
    assert m.registers.pc in (m.address_of("frame"), m.address_of("button"), m.address_of("button.fill")) or \
        m.address_of("start") < m.registers.pc < 0x100


def test_reset_puts_the_cpu_back_and_keeps_ram():
    m = zantivar.Machine(cartridge("demo"))
    fresh = zantivar.Machine(cartridge("demo")).registers
    m.run(50)
    ram = m.ram.copy()
    m.reset()
    assert repr(m.registers) == repr(fresh)
    assert np.array_equal(ram, m.ram) and m.frame == 50


def test_unimplemented_opcodes_match_headless(headless, tmp_path):
    seen = 0
    for page, code in [(0xCE, 0x64), (0xCF, 0x00), (0xCE, 0xFF), (0xCF, 0xB0)]:
        image = bytes(0x9A) + bytes([page, code]) * 64
        path = tmp_path / ("%02X%02X.min" % (page, code))
        path.write_bytes(image)
        m = zantivar.Machine(image)
        m.run(3)
        assert_same_machine(m, headless(str(path), "--frames", 3))
        seen += len(m.unimplemented)
    assert seen > 0


# ---- states --------------------------------------------------------------------------

@pytest.mark.parametrize("name,before,after", [("demo", 100, 150), ("keys", 7, 20), ("timers", 300, 61)])
def test_states_cross_to_headless_and_back(name, before, after, headless, tmp_path):
    # From Python to the runner: the runner goes on exactly as the machine does.
    m = zantivar.Machine(cartridge(name))
    m.run(before)
    saved = tmp_path / "python.ss1"
    saved.write_bytes(m.save_state())
    m.run(after)
    assert_same_machine(m, headless(cartridge(name), "--load-state", saved, "--frames", after))

    # From the runner to Python: the machine goes on exactly as the runner does.
    theirs = tmp_path / "headless.ss1"
    headless(cartridge(name), "--frames", before, "--save-state", theirs)
    m = zantivar.Machine(cartridge(name))
    m.load_state(theirs.read_bytes())
    m.run(after)
    assert_same_machine(m, headless(cartridge(name), "--load-state", theirs, "--frames", after))
    straight = headless(cartridge(name), "--frames", before + after)
    assert_same_machine(m, straight)


def with_header_crc(state):
    return state[:28] + struct.pack("<I", zlib.crc32(state[:28])) + state[32:]


def refusals():
    demo = zantivar.Machine(cartridge("demo"))
    demo.run(10)
    state = demo.save_state()
    keys = zantivar.Machine(cartridge("keys"))
    keys.run(3)
    corrupt = bytearray(state)
    corrupt[40] ^= 0x55
    other_version = with_header_crc(state[:8] + struct.pack("<H", 2) + state[10:])
    return [
        ("empty", b""),
        ("header cut", state[:20]),
        ("payload cut", state[:-7]),
        ("payload byte", bytes(corrupt)),
        ("header byte", state[:12] + bytes([state[12] ^ 1]) + state[13:]),
        ("other version", other_version),
        ("other cartridge", keys.save_state()),
        ("not a state", b"PNG and nothing else, certainly not a state" * 3),
    ]


@pytest.mark.parametrize("case", range(8))
def test_each_refusal_is_the_desktops_and_leaves_the_machine(case, headless, tmp_path):
    label, data = refusals()[case]
    path = tmp_path / "state.ss1"
    path.write_bytes(data)
    run = headless(cartridge("demo"), "--load-state", path, "--frames", 1, expect=1)
    reason = run.stderr.strip().split(": ", 1)[1]

    m = zantivar.Machine(cartridge("demo"))
    m.run(33)
    m.press("a")
    before = (m.save_state(), m.ram.tobytes(), repr(m.registers), m.frame, m.lcd.tobytes(), m.screen.tobytes())
    with pytest.raises(ValueError) as refused:
        m.load_state(data)
    assert str(refused.value) == reason, label
    assert (m.save_state(), m.ram.tobytes(), repr(m.registers), m.frame, m.lcd.tobytes(),
            m.screen.tobytes()) == before
    assert m.buttons == {"a"}


def test_a_loaded_state_shows_its_picture():
    m = zantivar.Machine(cartridge("demo"))
    m.run(200)
    state, screen, lcd = m.save_state(), m.screen.copy(), m.lcd.copy()
    other = zantivar.Machine(cartridge("demo"))
    other.load_state(state)
    assert np.array_equal(other.screen, screen) and np.array_equal(other.lcd, lcd)


# ---- hooks ---------------------------------------------------------------------------

@pytest.mark.parametrize("label,holds", [("button", []), ("frame", []), ("button.fill", []),
                                         ("button.fill", [("A", 6, 9)])])
def test_a_hook_fires_where_the_breakpoint_stops(label, holds, headless):
    """The first call comes where --break LABEL stops: the same frame, before the same
    instruction, with the same registers and RAM."""
    m = zantivar.Machine(cartridge("keys"))
    seen = []

    def hook(machine):
        assert machine is m
        seen.append((machine.frame, repr(machine.registers), machine.ram.tobytes(), machine.lcd.tobytes()))
        return False

    m.on_address(label, hook)
    args = []
    for b, first, last in holds:
        args += ["--hold", "%s:%d-%d" % (b, first, last)]
    f = 0
    while not seen and f < 100:
        m.buttons = {b.lower() for b, first, last in holds if first <= f <= last}
        m.run(1)
        f += 1
    run = headless(cartridge("keys"), "--frames", 100, "--break", label, *args, expect=3)
    stop = run.dump["stopped"]
    assert stop["reason"] == "breakpoint"
    frame, registers, ram, lcd = seen[0]
    assert frame == stop["frame"]
    reference = zantivar.Machine(cartridge("keys"))
    regs = reference.registers
    cpu = run.dump["cpu"]
    regs.ba, regs.hl, regs.ep = cpu["BA"], cpu["HL"] & 0xFFFF, cpu["HL"] >> 16
    regs.ix, regs.xp, regs.iy, regs.yp = cpu["IX"] & 0xFFFF, cpu["IX"] >> 16, cpu["IY"] & 0xFFFF, cpu["IY"] >> 16
    regs.br, regs.sc, regs.sp, regs.pc = cpu["BR"] >> 8, cpu["SC"], cpu["SP"], cpu["PC"]
    assert registers == repr(regs) and cpu["PC"] == m.address_of(label)
    assert ram == run.ram
    # The run ended after the hooked instruction, inside the frame.
    assert m.registers.pc != m.address_of(label)


@pytest.mark.parametrize("label,frames", [("button", 3), ("button.fill", 5), ("frame", 4), (0xB3, 2)])
def test_a_hook_is_called_at_every_instruction_there(label, frames, headless, tmp_path):
    """A hook that returns None is called each time PC reaches it: as often as the trace
    shows the instruction, at the same frames; the run is the plain run."""
    m = zantivar.Machine(cartridge("keys"))
    calls = []
    m.on_address(label, lambda machine: calls.append(machine.frame))
    m.press("c")
    assert m.run(frames) == frames
    address = label if isinstance(label, int) else m.address_of(label)
    trace = tmp_path / "trace.txt"
    run = headless(cartridge("keys"), "--frames", frames, "--hold", "C:0-%d" % frames, "--trace", trace)
    assert_same_machine(m, run)
    with open(trace) as f:
        expected = [int(line.split()[0]) for line in f if int(line.split()[2], 16) == address]
    assert calls == expected and len(calls) > frames


def test_early_ends_resume_exactly_and_removed_hooks_go():
    """Runs cut short by a hook, resumed, end where a plain run ends; a removed hook is
    not called again."""
    plain = zantivar.Machine(cartridge("demo"))
    plain.run(120)
    probe = zantivar.Machine(cartridge("demo"))
    probe.run(10)
    busy_address = probe.registers.pc  # where the demo waits for its frames

    m = zantivar.Machine(cartridge("demo"))
    stops = []
    removed = m.on_address(0x9A, lambda machine: stops.append(machine.frame))
    m.remove_hook(removed)
    calls = [0]

    def every_fiftieth(machine):
        calls[0] += 1
        return calls[0] % 50 != 0

    hook = m.on_address(busy_address, every_fiftieth)
    frames, runs = 0, 0
    while frames < 120:
        frames += m.run(120 - frames)
        runs += 1
    assert stops == [] and calls[0] >= 50 and runs == calls[0] // 50 + 1
    m.remove_hook(hook)
    assert m.save_state() == plain.save_state() and m.frame == 120


def test_a_hook_that_raises_ends_the_run_before_its_instruction():
    m = zantivar.Machine(cartridge("keys"))

    def hook(machine):
        raise KeyError("out")

    m.on_address("button", hook)
    with pytest.raises(KeyError):
        m.run(10)
    assert m.registers.pc == m.address_of("button") and m.frame == 0
    with pytest.raises(RuntimeError):
        m.save_state()  # inside a frame


# ---- pickling ------------------------------------------------------------------------

@pytest.mark.parametrize("name,frames,held", [("demo", 77, {"right", "a"}), ("keys", 5, {"up"}), ("timers", 0, set())])
def test_a_pickled_machine_runs_on_identically(name, frames, held):
    m = zantivar.Machine(cartridge(name))
    m.run(frames)
    m.buttons = held
    copy = pickle.loads(pickle.dumps(m))
    assert copy.frame == m.frame and copy.buttons == held and copy.symbols == m.symbols
    assert np.array_equal(copy.screen, m.screen) and np.array_equal(copy.lcd, m.lcd)
    m.run(90)
    copy.run(90)
    assert m.save_state() == copy.save_state() and m.unimplemented == copy.unimplemented
    assert np.array_equal(copy.screen, m.screen)


# ---- symbols -------------------------------------------------------------------------

def test_symbols_beside_named_and_none(tmp_path):
    m = zantivar.Machine(cartridge("keys"))
    assert m.symbols == {"start": 0x9A, "frame": 0xA2, "button": 0xA9, "button.fill": 0xB1}
    assert zantivar.Machine(open(cartridge("keys"), "rb").read()).symbols == {}
    named = tmp_path / "mine.sym"
    named.write_text("0000A2 loop\n")
    m = zantivar.Machine(cartridge("keys"), symbols=named)
    assert m.symbols == {"loop": 0xA2} and m.address_of("loop") == 0xA2


# ---- bad arguments -------------------------------------------------------------------

def bad_argument_cases(tmp_path):
    keys = cartridge("keys")
    bad_sym = tmp_path / "bad.sym"
    bad_sym.write_text("0000A2 fine\nnot a line\n")
    m = zantivar.Machine(keys)
    b = zantivar.Batch(keys, 2, threads=2)

    def set_register(name, value):
        setattr(m.registers, name, value)

    def set_memory(address, value):
        m.memory[address] = value

    return [
        (lambda: zantivar.Machine(str(tmp_path / "none.min")), FileNotFoundError, "no such file"),
        (lambda: zantivar.Machine(tmp_path), OSError, "not a regular file"),
        (lambda: zantivar.Machine(42), TypeError, "path or bytes"),
        (lambda: zantivar.Machine(keys, symbols=tmp_path / "none.sym"), FileNotFoundError, "no such file"),
        (lambda: zantivar.Machine(keys, symbols=bad_sym), ValueError, "bad.sym:2"),
        (lambda: m.press("jump"), ValueError, "left, right, up, down, a, b, c, power, shake"),
        (lambda: m.release("A"), ValueError, "'A' is not a button"),
        (lambda: setattr(m, "buttons", {"a", "start"}), ValueError, "'start' is not a button"),
        (lambda: setattr(m, "buttons", "a"), TypeError, "set of names"),
        (lambda: set_register("pc", 0x100000), ValueError, "pc"),
        (lambda: set_register("a", 256), ValueError, "out of range 0..0xFF"),
        (lambda: set_register("sp", -1), ValueError, "sp"),
        (lambda: set_register("ba", 0x10000), ValueError, "0..0xFFFF"),
        (lambda: set_register("ix", "1"), TypeError, "whole number"),
        (lambda: m.memory[0x100000], IndexError, "0..0xFFFFF"),
        (lambda: m.memory[-1], IndexError, "0..0xFFFFF"),
        (lambda: set_memory(0x1000, 256), ValueError, "out of range"),
        (lambda: set_memory(slice(0x1000, 0x1004), b"ab"), ValueError, "2 bytes for 4 addresses"),
        (lambda: m.run(-1), ValueError, "0 or more"),
        (lambda: m.run(10 ** 13), ValueError, "at most 10**12"),
        (lambda: m.run(1.5), TypeError, "whole number"),
        (lambda: m.on_address("nowhere", print), ValueError, "nowhere"),
        (lambda: m.on_address(0x100000, print), ValueError, "out of range"),
        (lambda: m.on_address("button", 3), TypeError, "not callable"),
        (lambda: m.remove_hook(999), ValueError, "999"),
        (lambda: m.address_of("nowhere"), ValueError, "nowhere"),
        (lambda: m.load_state("a state"), TypeError, "bytes"),
        (lambda: m.screenshot(str(tmp_path / "no" / "such" / "folder.png")), OSError, "folder.png"),
        (lambda: zantivar.Batch(keys, 0), ValueError, "1 or more"),
        (lambda: zantivar.Batch(keys), TypeError, "count"),
        (lambda: zantivar.Batch(keys, 2, threads=0), ValueError, "threads"),
        (lambda: zantivar.Batch([keys, keys], 3), ValueError, "differs"),
        (lambda: zantivar.Batch([keys, tmp_path / "none.min"], 2), FileNotFoundError, "none.min"),
        (lambda: b.run(1, buttons=np.zeros((3, 9), dtype=bool)), ValueError, "(2, 9)"),
        (lambda: b.run(1, buttons=np.zeros((2, 9), dtype=np.uint8)), ValueError, "bool"),
        (lambda: b.run(1, buttons=[{"a"}]), ValueError, "1 sets for 2"),
        (lambda: b.run(1, buttons=[{"a"}, {"fire"}]), ValueError, "'fire' is not a button"),
        (lambda: b.run(-2), ValueError, "0 or more"),
        (lambda: b[2], IndexError, "2 machines"),
    ]


@pytest.mark.parametrize("case", range(39))
def test_bad_arguments_raise_the_named_errors(case, tmp_path):
    cases = bad_argument_cases(tmp_path)
    assert len(cases) == 39
    call, error, words = cases[case]
    with pytest.raises(error) as raised:
        call()
    assert words in str(raised.value)


# ---- the documentation's examples ----------------------------------------------------

def test_the_pages_examples_run(tmp_path, monkeypatch, capsys):
    """docs/python.md's worked example and batch example, as the page shows them."""
    page = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "python.md")
    with open(page) as f:
        blocks = f.read().split("```python\n")[1:]
    examples = [b.split("```")[0] for b in blocks[:2]]
    assert "m.screenshot" in examples[0] and "zantivar.Batch" in examples[1]
    monkeypatch.chdir(tmp_path)
    folder = os.path.dirname(cartridge("demo"))
    for example in examples:
        exec(compile(example.replace("build/cartridges", folder), page, "exec"), {})
    printed = capsys.readouterr().out
    assert "frame 60 PC" in printed and "dark dots" in printed
    with Image.open(tmp_path / "demo.png") as shot, Image.open(tmp_path / "demo-lcd.png") as lcd:
        assert shot.size == (250, 300) and lcd.size == (96, 64)
