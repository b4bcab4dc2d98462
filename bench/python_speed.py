#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The zantivar module's speed against the headless runner's, interleaved in one run:
Machine.run(FRAMES) on the demo and `zantivar-headless --speed` by turns, then Batch's
frames a second at each thread count.

    PYTHONPATH=build/python bench/python_speed.py --build build [--rounds 5]
"""

import argparse
import os
import re
import statistics
import subprocess
import time

import zantivar


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--frames", type=int, default=6000)
    parser.add_argument("--batch-machines", type=int, default=8)
    parser.add_argument("--batch-frames", type=int, default=2000)
    parser.add_argument("--threads", default="1,2,4,8")
    args = parser.parse_args()
    demo = os.path.join(args.build, "cartridges", "demo.min")
    headless = os.path.join(args.build, "zantivar-headless")

    module, runner = [], []
    for _ in range(args.rounds):
        m = zantivar.Machine(demo)
        start = time.perf_counter()
        m.run(args.frames)
        module.append(args.frames / (time.perf_counter() - start))
        out = subprocess.run([headless, demo, "--frames", str(args.frames), "--speed"],
                             capture_output=True, text=True, check=True).stdout
        runner.append(float(re.search(r"frames per second: ([0-9.]+)", out).group(1)))
    print("Machine.run(%d): median %.0f frames/s  (%s)" % (
        args.frames, statistics.median(module), ", ".join("%.0f" % x for x in module)))
    print("zantivar-headless --speed: median %.0f frames/s  (%s)" % (
        statistics.median(runner), ", ".join("%.0f" % x for x in runner)))
    print("ratio module/runner: %.3f" % (statistics.median(module) / statistics.median(runner)))

    base = None
    for threads in [int(t) for t in args.threads.split(",")]:
        rates = []
        for _ in range(args.rounds):
            b = zantivar.Batch(demo, args.batch_machines, threads=threads)
            start = time.perf_counter()
            b.run(args.batch_frames)
            rates.append(args.batch_machines * args.batch_frames / (time.perf_counter() - start))
        rate = statistics.median(rates)
        base = base or rate
        print("Batch(%d machines, threads=%d).run(%d): median %.0f frames/s, %.2f x one thread" % (
            args.batch_machines, threads, args.batch_frames, rate, rate / base))


if __name__ == "__main__":
    main()
