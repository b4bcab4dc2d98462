# SPDX-License-Identifier: MIT
"""A cartridge job for the farm test and docs/python.md's farm: importable by the Dask
workers, which run it on machines of their own."""

import os

import zantivar


def play(job):
    """Runs a job: a machine (job["machine"], which crossed to the worker pickled) or a
    new one of job["cartridge"] (bytes), job["frames"] frames with job["holds"] (button,
    first, last: frames counted from the job's start) held. Returns what the job saw,
    and the machine itself."""
    m = job["machine"] if "machine" in job else zantivar.Machine(job["cartridge"])
    for f in range(job["frames"]):
        m.buttons = {b for b, first, last in job["holds"] if first <= f <= last}
        m.run(1)
    return {"frame": m.frame, "lcd": m.lcd, "ram": m.ram.copy(), "state": m.save_state(),
            "machine": m, "pid": os.getpid()}
