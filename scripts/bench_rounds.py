#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Side-by-side speed of several builds, in interleaved rounds, medians of each.

    scripts/bench_rounds.py bench ROUNDS FILTER BENCH_BINARY...
    scripts/bench_rounds.py demo ROUNDS ROM HEADLESS_BINARY... [--frames N]

bench: each round runs every BENCH_BINARY (a zantivar_bench) in turn with
--benchmark_filter=FILTER --benchmark_min_time=0.3, and prints per benchmark the median over
the rounds of each binary's figure: million emulated instructions a second for cpu/*,
frames a second for frame/* (and for any other benchmark timed in nanoseconds, runs a
second), with the ratio of each binary to the first.

demo: each round runs every HEADLESS_BINARY (a zantivar-headless) in turn on ROM with
--frames 6000 (or N) --speed, and prints the median, least and most frames a second of each, with
the median's ratio to the first's.

Interleaving keeps the builds' figures comparable on a machine whose speed drifts while
others work on it: every build meets the same load in every round.
"""
import json
import statistics
import subprocess
import sys


def figure(bm):
    if bm['name'].startswith('cpu/'):
        return bm['instructions'] / 1e6
    if 'frames' in bm:
        return bm['frames']
    return 1e9 / bm['real_time'] if bm.get('time_unit') == 'ns' else None


def bench(rounds, filt, binaries):
    results = {}
    for _ in range(rounds):
        for b in binaries:
            out = subprocess.run([b, '--benchmark_filter=' + filt, '--benchmark_format=json',
                                  '--benchmark_min_time=0.3'], capture_output=True, text=True,
                                 check=True).stdout
            for bm in json.loads(out)['benchmarks']:
                results.setdefault(bm['name'], {}).setdefault(b, []).append(figure(bm))
    for i, b in enumerate(binaries):
        print('%s = %s' % (chr(65 + i), b))
    print('%-26s' % 'benchmark' + ''.join('%11s' % chr(65 + i) for i in range(len(binaries))))
    for name, per_binary in results.items():
        medians = [statistics.median(per_binary[b]) for b in binaries]
        print('%-26s' % name + ''.join('%11.1f' % m for m in medians) + '   /A: ' +
              ' '.join('%.3f' % (m / medians[0]) for m in medians[1:]))


def demo(rounds, rom, binaries, frames='6000'):
    fps = {b: [] for b in binaries}
    for _ in range(rounds):
        for b in binaries:
            out = subprocess.run([b, rom, '--frames', frames, '--speed'], capture_output=True,
                                 text=True, check=True).stdout
            fps[b].append(float(out.split('frames per second:')[1].split()[0]))
    first = statistics.median(fps[binaries[0]])
    for b in binaries:
        m = statistics.median(fps[b])
        print('%-50s median %9.1f  least %9.1f  most %9.1f  /first %.3f' %
              (b, m, min(fps[b]), max(fps[b]), m / first))


def main(argv):
    frames = '6000'
    if len(argv) > 2 and argv[-2] == '--frames' and argv[1] == 'demo' and argv[-1].isdigit():
        frames = argv[-1]
        argv = argv[:-2]
    if len(argv) < 5 or argv[1] not in ('bench', 'demo') or not argv[2].isdigit():
        sys.exit(__doc__)
    if argv[1] == 'bench':
        bench(int(argv[2]), argv[3], argv[4:])
    else:
        demo(int(argv[2]), argv[3], argv[4:], frames)


if __name__ == '__main__':
    main(sys.argv)
