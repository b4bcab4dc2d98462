# SPDX-License-Identifier: MIT
"""32 cartridge jobs on a Dask LocalCluster of two worker processes on the loopback, each
result compared with the same job run here."""

import os
import pickle
import random

import numpy as np
import pytest

import zantivar
from conftest import cartridge
from farm_jobs import play

distributed = pytest.importorskip("distributed", reason="python3-distributed is not installed")

JOBS = 32
# Bounds on the wall clock, far above what the jobs take (a few seconds in all), so that a
# cluster that hangs fails the test instead of the suite.
START_SECONDS = 120
RESULT_SECONDS = 240


def make_jobs():
    rng = random.Random(31)
    images = {n: open(cartridge(n), "rb").read() for n in ("demo", "keys", "timers")}
    jobs = []
    for i in range(JOBS):
        name = ("demo", "keys", "timers")[i % 3]
        frames = 20 + 13 * i
        holds = [(rng.choice(zantivar.BUTTONS), a, a + rng.randrange(1, 30))
                 for a in sorted(rng.randrange(0, frames) for _ in range(3))]
        job = {"frames": frames, "holds": holds}
        if i % 2:
            job["cartridge"] = images[name]
        else:
            # A machine that has run here already goes to the worker pickled.
            m = zantivar.Machine(images[name])
            m.press(rng.choice(zantivar.BUTTONS))
            m.run(i + 5)
            job["machine"] = m
        jobs.append(job)
    return jobs


def fresh_copy(job):
    copy = dict(job)
    if "machine" in job:
        copy["machine"] = pickle.loads(pickle.dumps(job["machine"]))
    return copy


def test_32_jobs_on_a_local_cluster_equal_local_runs(tmp_path):
    from distributed import Client, LocalCluster, wait

    jobs = make_jobs()
    local = [play(fresh_copy(job)) for job in jobs]
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None, local_directory=str(tmp_path), memory_limit=0,
                      timeout=START_SECONDS) as cluster, \
            Client(cluster, timeout=START_SECONDS) as client:
        client.wait_for_workers(2, timeout=START_SECONDS)
        assert all(address.startswith("tcp://127.0.0.1:") for address in client.scheduler_info()["workers"])
        futures = client.map(play, jobs, pure=False)
        done, not_done = wait(futures, timeout=RESULT_SECONDS)
        assert not not_done, "%d jobs did not end in %d s" % (len(not_done), RESULT_SECONDS)
        remote = client.gather(futures)

    assert len(remote) == JOBS
    assert all(r["pid"] != os.getpid() for r in remote), "a job ran in the test's own process"
    for i, (there, here) in enumerate(zip(remote, local)):
        assert there["frame"] == here["frame"], "job %d" % i
        assert np.array_equal(there["lcd"], here["lcd"]), "job %d" % i
        assert np.array_equal(there["ram"], here["ram"]), "job %d" % i
        assert there["state"] == here["state"], "job %d" % i
        # The machine came back pickled and runs on as the local one does.
        back, mine = there["machine"], here["machine"]
        assert back.buttons == mine.buttons
        back.run(25)
        mine.run(25)
        assert back.save_state() == mine.save_state() and back.frame == mine.frame, "job %d" % i
    print("jobs per worker process:", sorted(
        [sum(1 for r in remote if r["pid"] == pid) for pid in {r["pid"] for r in remote}]))
