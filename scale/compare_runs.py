#!/usr/bin/env python3
"""One run of rk on a big file against the same file translated in ranges, on this machine.

usage: compare_runs.py --rk PATH [--megabytes 200] [--runs 5] [--parts 16] [--work DIR]

Makes the standard workload (bench/make_workload.py) and times, in turn and alternating their
order, the ways that give the same to-file:

- one run: rk -tq FROM TO INSTRUCTIONS, with its helper threads;
- GNU parallel: rk --split=PARTS, then one rk -q -j1 --range a part, as many at once as there
  are processors, and cat to join them (the README's recipe);
- Dask: scale/rk_dask.py on a LocalCluster of a worker process a processor (the cluster's
  start included), when some python3 imports dask.distributed.

Every to-file is compared with the one run's, byte for byte; a difference ends the script with
status 1. Prints the median wall time of each way and its ratio to the one run. The machine
may be shared and noisy: the medians of interleaved runs are what to compare.
"""

import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def dask_python():
    for candidate in (sys.executable, "/usr/bin/python3"):
        if subprocess.run([candidate, "-c", "import dask.distributed"],
                          capture_output=True).returncode == 0:
            return candidate
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rk", required=True)
    parser.add_argument("--megabytes", type=float, default=200)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--parts", type=int, default=16)
    parser.add_argument("--work", default="/tmp/rk-compare-runs")
    args = parser.parse_args()
    rk = os.path.abspath(args.rk)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    source = os.path.join(work, "from.txt")
    layout = os.path.join(work, "instructions.txt")
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_workload.py"),
                    "--megabytes", str(args.megabytes), "--base-megabytes", "8",
                    "--out-dir", work], check=True, stdout=subprocess.DEVNULL)
    processors = len(os.sched_getaffinity(0))
    whole = os.path.join(work, "whole.csv")
    joined = os.path.join(work, "joined.csv")

    def one_run():
        subprocess.run([rk, "-tq", source, whole, layout], check=True,
                       stdout=subprocess.DEVNULL)

    def parallel_ranges():
        script = (f'"$RK" --split={args.parts} from.txt | parallel -j {processors} -k '
                  f'--halt now,fail=1 "$RK" -q -j1 -tq --range={{}} from.txt part{{#}}.csv '
                  f'instructions.txt && cat $(seq -f part%g.csv {args.parts}) > joined.csv '
                  f'&& rm part*.csv')
        subprocess.run(["bash", "-c", script], check=True, cwd=work, stdout=subprocess.DEVNULL,
                       env=dict(os.environ, RK=rk))

    python = dask_python()

    def dask_ranges():
        subprocess.run([python, os.path.join(HERE, "rk_dask.py"), "--workers", str(processors),
                        "--parts", str(args.parts), "--rk", rk, "-tq", source, joined, layout],
                       check=True, stdout=subprocess.DEVNULL)

    ways = [("one run, rk -tq (helper threads)", one_run, whole)]
    if shutil.which("parallel"):
        ways.append((f"GNU parallel, {args.parts} ranges, {processors} at once", parallel_ranges,
                     joined))
    if python:
        ways.append((f"Dask LocalCluster of {processors}, {args.parts} ranges", dask_ranges,
                     joined))
    times = {name: [] for name, _, _ in ways}
    one_run()
    for run in range(args.runs):
        order = ways if run % 2 == 0 else list(reversed(ways))
        for name, way, output in order:
            start = time.monotonic()
            way()
            times[name].append(time.monotonic() - start)
            if output != whole and not filecmp.cmp(output, whole, shallow=False):
                print(f"{name}: the to-file differs from one run's", file=sys.stderr)
                return 1
    size = os.path.getsize(source) / 1e6
    base = statistics.median(times[ways[0][0]])
    print(f"{size:.0f} MB from-file, {processors} processors, median of {args.runs} runs")
    print("| way | median s | MB/s | time / one run |")
    print("|---|---|---|---|")
    for name, _, _ in ways:
        median = statistics.median(times[name])
        print(f"| {name} | {median:.2f} | {size / median:.0f} | {median / base:.2f} |")
    for path in (whole, joined):
        if os.path.exists(path):
            os.unlink(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
