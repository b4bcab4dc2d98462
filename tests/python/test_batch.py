# SPDX-License-Identifier: MIT
"""zantivar.Batch: machines stepped together on a pool of threads equal the same machines
run alone, whatever the threads, the buttons' form or the cartridges."""

import threading

import numpy as np
import pytest

import zantivar
from conftest import cartridge

FRAMES_PER_STEP = [1, 7, 30, 2, 60]


def button_plan(count, seed):
    """For each step and machine, the held buttons: a (count, 9) bool array per step."""
    rng = np.random.default_rng(seed)
    return [rng.random((count, 9)) < 0.3 for _ in FRAMES_PER_STEP]


def run_alone(sources, plan):
    machines = [zantivar.Machine(s) for s in sources]
    for frames, held in zip(FRAMES_PER_STEP, plan):
        for i, m in enumerate(machines):
            m.buttons = {zantivar.BUTTONS[k] for k in range(9) if held[i, k]}
            assert m.run(frames) == frames
    return machines


def assert_batch_equals(batch, machines):
    for i, alone in enumerate(machines):
        assert np.array_equal(batch.lcd[i], alone.lcd), "machine %d" % i
        assert batch[i].save_state() == alone.save_state(), "machine %d" % i
        assert batch[i].frame == alone.frame and batch[i].buttons == alone.buttons


@pytest.mark.parametrize("name,threads,form", [("demo", 4, "array"), ("keys", 8, "sets"), ("keys", 1, "array"),
                                               ("timers", None, "sets"), ("demo", 3, "sets")])
def test_a_batch_of_8_equals_8_lone_machines(name, threads, form):
    plan = button_plan(8, seed=len(name) * 10 + (threads or 0))
    batch = zantivar.Batch(cartridge(name), 8, threads=threads)
    assert len(batch) == 8 and batch.lcd.shape == (8, 64, 96) and batch.lcd.dtype == np.uint8
    view = batch.lcd
    for frames, held in zip(FRAMES_PER_STEP, plan):
        buttons = held if form == "array" else [{zantivar.BUTTONS[k] for k in range(9) if row[k]} for row in held]
        ran = batch.run(frames, buttons=buttons)
        assert list(ran) == [frames] * 8
    assert batch.lcd is view or np.shares_memory(batch.lcd, view)  # one array, refreshed by each run
    assert_batch_equals(batch, run_alone([cartridge(name)] * 8, plan))


def test_a_batch_of_a_list_of_cartridges():
    sources = [cartridge(n) for n in ("demo", "keys", "timers", "demo", "keys")]
    sources[3] = open(sources[3], "rb").read()
    plan = button_plan(5, seed=7)
    batch = zantivar.Batch(sources, threads=2)
    for frames, held in zip(FRAMES_PER_STEP, plan):
        batch.run(frames, buttons=held)
    assert_batch_equals(batch, run_alone(sources, plan))
    assert batch[-1] is batch[4]


def test_buttons_stay_held_without_an_argument_and_machines_are_the_batchs():
    batch = zantivar.Batch(cartridge("keys"), 3, 3)
    batch[1].press("a")
    batch.run(2)
    held = np.zeros((3, 9), dtype=bool)
    held[2, 5] = True
    batch.run(2, held)
    batch.run(2)
    assert [batch[i].buttons for i in range(3)] == [set(), set(), {"b"}]
    alone = zantivar.Machine(cartridge("keys"))
    alone.press("a")
    alone.run(2)
    alone.release("a")
    alone.run(4)
    assert batch[1].save_state() == alone.save_state()


def test_hooks_and_errors_in_a_batch():
    """A hook's callback runs on a worker with the interpreter lock; a callback that ends
    its run early ends only its own machine's; one that raises is raised by run."""
    batch = zantivar.Batch(cartridge("keys"), 4, threads=4)
    calls = [0] * 4
    for i in range(3):
        def hook(machine, i=i):
            calls[i] += 1
            return False if i == 1 else None
        batch[i].on_address("button", hook)
    ran = batch.run(5)
    assert list(ran) == [5, 0, 5, 5] and calls[0] == calls[2] > 5 and calls[1] == 1
    assert calls[3] == 0

    def fail(machine):
        raise ArithmeticError("from a hook")

    batch[3].on_address("frame", fail)
    with pytest.raises(ArithmeticError):
        batch.run(1)


def test_a_machine_runs_in_one_thread_at_a_time():
    """While a thread runs a machine, another's run and its look at the machine are refused
    (not raced); its buttons can be pressed."""
    import time
    m = zantivar.Machine(cartridge("demo"))
    frames = 60000
    worker = threading.Thread(target=lambda: m.run(frames))
    worker.start()
    busy = "the machine is running in another thread"
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        try:
            m.registers.pc
        except RuntimeError as error:
            assert str(error) == busy
            break
        time.sleep(0.001)
    refused = []
    for call in (lambda: m.run(1), lambda: m.memory[0x1000], lambda: m.memory.__setitem__(0x1000, 1),
                 lambda: setattr(m.registers, "a", 1), lambda: m.lcd, lambda: m.frame, lambda: m.unimplemented,
                 lambda: m.on_address(0x9A, print), m.save_state, lambda: m.load_state(b"")):
        try:
            call()
        except RuntimeError as error:
            refused.append(str(error))
    m.press("a")
    still_running = worker.is_alive()
    worker.join(300)
    assert still_running, "the run ended before the checks (a host far faster than expected)"
    assert refused == [busy] * 10
    assert m.frame == frames and m.buttons == {"a"}


def test_a_hook_cannot_run_or_reset_its_own_machine():
    m = zantivar.Machine(cartridge("keys"))
    refused = []

    def hook(machine):
        for call in (lambda: machine.run(1), machine.reset, lambda: machine.load_state(b"")):
            try:
                call()
            except RuntimeError as error:
                refused.append(str(error))
        return False

    m.on_address("button", hook)
    m.run(1)
    assert refused == ["a hook cannot run, reset or load a state into its own machine"] * 3


def test_run_releases_the_interpreter_lock():
    """While one thread runs a machine, another runs Python code: the run holds no lock."""
    m = zantivar.Machine(cartridge("demo"))
    worker = threading.Thread(target=lambda: m.run(30000))
    turns = 0
    worker.start()
    while worker.is_alive():
        turns += 1
    worker.join()
    assert m.frame == 30000 and turns > 1000
