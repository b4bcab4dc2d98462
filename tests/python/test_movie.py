# SPDX-License-Identifier: MIT
"""Machine.record_movie, play_movie and stop_movie against zantivar-headless: a movie
recorded in Python plays headless to the same machine, one recorded headless plays in
Python to it, hooks that end runs early change nothing, and a refused movie says the
runner's reason and leaves the machine as it was."""

import struct

import pytest

import zantivar
from conftest import assert_same_machine, cartridge


def drive(m):
    """Some frames with buttons held and let go."""
    m.run(5)
    m.press("a")
    m.run(12)
    m.press("left")
    m.run(7)
    m.release("a")
    m.run(9)
    m.buttons = {"b", "c"}
    m.run(4)
    m.buttons = set()
    m.run(6)


@pytest.mark.parametrize("name,start", [("keys", "power-on"), ("timers", "here"), ("keys", "state load"),
                                        ("timers", "reset")])
def test_a_recording_plays_headless_to_the_same_machine(name, start, headless, tmp_path):
    movie = tmp_path / "run.zmv"
    m = zantivar.Machine(cartridge(name))
    m.run(30)
    if start == "power-on":
        m.record_movie(str(movie))
        assert m.frame == 0, "the machine is back at power-on"
    elif start == "here":
        m.record_movie(str(movie), from_power_on=False)
        assert m.frame == 30
    else:
        saved = m.save_state()
        m.record_movie(str(movie))
        drive(m)
        if start == "state load":
            m.load_state(saved)  # a new branch from the state
        else:
            m.reset()  # a new branch from the reset machine
    assert m.movie == "recording"
    drive(m)
    recorded = m.movie_frame
    assert recorded == 43
    assert not movie.exists(), "written only when stopped"
    m.stop_movie()
    assert m.movie == "off"
    assert movie.is_file()
    played = headless(cartridge(name), "--movie", movie)
    assert played.dump["frames"] == recorded
    assert_same_machine(m, played)


def test_a_headless_recording_plays_in_python_with_hooks_ending_runs_early(headless, tmp_path):
    movie = tmp_path / "headless.zmv"
    recorded = headless(cartridge("keys"), "--frames", 90, "--hold", "A:10-40", "--hold", "Right:30-70",
                        "--record-movie", movie)
    m = zantivar.Machine(cartridge("keys"))
    m.run(17)
    m.press("b")  # the movie's keys, not these, drive its frames
    m.play_movie(str(movie))
    assert (m.movie, m.frame) == ("playing", 0)
    # A hook that ends runs early inside the frames, where the cartridge waits each frame.
    probe = zantivar.Machine(cartridge("keys"))
    probe.run(17)
    stops = []
    hook = m.on_address(probe.registers.pc, lambda handle: stops.append(m.frame) or False)
    while m.frame < 90:
        m.run(min(7, 90 - m.frame))
        if hook is not None and len(stops) >= 20:
            m.remove_hook(hook)
            hook = None
    assert len(stops) >= 20, "the hook did not end runs early"
    assert m.movie_frame == 90
    assert_same_machine(m, recorded)
    m.run(1)
    assert m.movie == "off", "the movie ends after its last frame"
    assert m.buttons == set(), "and lets go of its keys"


def test_stop_while_playing_hands_the_keys_back_and_a_new_recording_writes_the_last(tmp_path):
    first, second = tmp_path / "first.zmv", tmp_path / "second.zmv"
    m = zantivar.Machine(cartridge("timers"))
    m.record_movie(str(first))
    m.run(20)
    m.record_movie(str(second))  # the first is written as the second starts
    assert first.is_file()
    m.run(5)
    m.play_movie(str(first))  # the second is written as the playing starts
    assert second.is_file()
    m.run(10)
    assert (m.movie, m.movie_frame) == ("playing", 10)
    m.stop_movie()
    assert m.movie == "off"
    m.press("a")
    m.run(1)
    assert m.buttons == {"a"}


def movie_refusals(tmp_path):
    good = tmp_path / "good.zmv"
    m = zantivar.Machine(cartridge("demo"))
    m.record_movie(str(good))
    m.press("a")
    m.run(20)
    m.stop_movie()
    data = good.read_bytes()
    other = tmp_path / "other.zmv"
    k = zantivar.Machine(cartridge("keys"))
    k.record_movie(str(other))
    k.run(5)
    k.stop_movie()
    return [
        ("truncated", data[:-4]),
        ("corrupt", data[:34] + bytes([data[34] ^ 0x10]) + data[35:]),  # a run's frame count
        ("other version", data[:8] + struct.pack("<H", 2) + data[10:]),
        ("other cartridge", other.read_bytes()),
        ("not a movie", b"\x89PNG" + bytes(60)),
    ]


@pytest.mark.parametrize("case", range(5))
def test_a_refused_movie_gives_the_runners_reason_and_changes_nothing(case, headless, tmp_path):
    label, data = movie_refusals(tmp_path)[case]
    path = tmp_path / "refused.zmv"
    path.write_bytes(data)
    run = headless(cartridge("demo"), "--movie", path, expect=1)
    reason = run.stderr.strip().split(": ", 1)[1]

    m = zantivar.Machine(cartridge("demo"))
    m.run(25)
    m.record_movie(str(tmp_path / "going-on.zmv"), from_power_on=False)
    m.run(3)
    m.press("c")
    before = (m.save_state(), m.frame, m.movie, m.movie_frame)
    with pytest.raises(ValueError) as refused:
        m.play_movie(str(path))
    assert str(refused.value) == "%s: %s" % (path, reason), label
    assert (m.save_state(), m.frame, m.movie, m.movie_frame) == before
    assert m.buttons == {"c"}


def test_movies_start_and_branch_only_between_frames(tmp_path):
    movie = tmp_path / "between.zmv"
    m = zantivar.Machine(cartridge("keys"))
    m.record_movie(str(movie))
    m.run(3)
    m.stop_movie()
    probe = zantivar.Machine(cartridge("keys"))
    probe.run(17)
    hook = m.on_address(probe.registers.pc, lambda handle: False)
    m.run(20)  # ends inside a frame, after the hooked instruction
    m.remove_hook(hook)
    for start in (lambda: m.record_movie(str(tmp_path / "no.zmv")), lambda: m.play_movie(str(movie))):
        with pytest.raises(RuntimeError):
            start()
    assert m.movie == "off"
    m.run(1)  # the frame's end
    m.record_movie(str(tmp_path / "yes.zmv"), from_power_on=False)
    m.on_address(probe.registers.pc, lambda handle: False)
    m.run(5)
    with pytest.raises(RuntimeError):
        m.reset()
    assert m.movie == "recording"
