#!/usr/bin/env python3
"""Throughput of rk against a plain block copy, run side by side.

Builds rk (Release) and the block copy, makes the workload (or takes the one in --data), warms
the page cache, then runs the programs in turn, --runs times each, alternating, and prints the
median wall time, MB/s of input, the ratio to the copy and the peak resident memory. With
--peers DIR it also runs the limit copy of that folder (limit_copy.c) and mawk with its awk
peers, and checks rk's output against --expect-md5.

A benchmark, not a test: nothing here fails on a time.
"""

import argparse
import hashlib
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def run_timed(command, work):
    """Wall seconds and peak resident KiB of one run. The peak comes from /usr/bin/time, whose
    own child is the program: a child forked from here would count this interpreter too."""
    report = os.path.join(work, "time.txt")
    start = time.perf_counter()
    status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", report, "sh", "-c",
                              "exec " + command], stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"failed: {command}")
    with open(report) as f:
        return wall, int(f.read().split()[-1])


def md5(path):
    digest = hashlib.md5()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", help="a folder with from.txt and instructions.txt")
    parser.add_argument("--megabytes", type=float, default=200)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--work", default="/tmp/rk-bench")
    parser.add_argument("--peers", help="the peers' folder, to run its limit copy and mawk too")
    parser.add_argument("--expect-md5", help="the md5 that rk's output must have")
    args = parser.parse_args()

    os.makedirs(args.work, exist_ok=True)
    build = os.path.join(args.work, "build")
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                    "-DRK_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--parallel"], check=True, stdout=subprocess.DEVNULL)
    copy = os.path.join(args.work, "block_copy")
    subprocess.run(["g++", "-O2", "-o", copy, os.path.join(HERE, "block_copy.cpp")], check=True)

    data = args.data
    if data is None:
        data = os.path.join(args.work, f"data-{args.megabytes:g}")
        if not os.path.exists(os.path.join(data, "from.txt")):
            subprocess.run([sys.executable, os.path.join(HERE, "make_workload.py"),
                            "--megabytes", str(args.megabytes), "--out-dir", data], check=True)
    source = os.path.join(data, "from.txt")
    layout = os.path.join(data, "instructions.txt")
    size = os.path.getsize(source)
    out = os.path.join(args.work, "out")
    os.makedirs(out, exist_ok=True)

    programs = {
        "rk": f"'{build}/rk' '{source}' '{out}/rk.csv' '{layout}'",
        "block copy": f"'{copy}' '{source}' '{out}/copy.out'",
    }
    if args.peers:
        limit = os.path.join(args.work, "limit_copy")
        subprocess.run(["cc", "-O2", "-o", limit, os.path.join(args.peers, "limit_copy.c")],
                       check=True)
        programs["limit copy (peers)"] = f"'{limit}' '{source}' '{out}/limit.out' 2>/dev/null"
        programs["mawk (peers)"] = (
            f"env LC_ALL=C mawk -v layout='{layout}' -f '{args.peers}/fw_common.awk' "
            f"-f '{args.peers}/fw_substr.awk' '{source}' > '{out}/mawk.out'")

    for command in programs.values():  # warm-up: the input comes from the page cache
        run_timed(command, args.work)
    walls = {name: [] for name in programs}
    peaks = {name: 0 for name in programs}
    names = list(programs)
    for round_number in range(args.runs):
        # Each round starts with another program, so that none always follows the same one
        # (the system is still writing out the file of the one before).
        shift = round_number % len(names)
        for name in names[shift:] + names[:shift]:
            command = programs[name]
            if name.startswith("mawk") and len(walls[name]) >= 1:
                continue  # one timed run of the slow peer is enough
            wall, peak = run_timed(command, args.work)
            walls[name].append(wall)
            peaks[name] = max(peaks[name], peak)

    print(f"input: {source}, {size / 1e6:.1f} MB, {os.cpu_count()} cores, {args.runs} runs")
    print(f"{'program':20} {'median s':>9} {'MB/s':>8} {'peak MiB':>9}")
    medians = {name: statistics.median(w) for name, w in walls.items()}
    for name in programs:
        print(f"{name:20} {medians[name]:9.3f} {size / 1e6 / medians[name]:8.1f} "
              f"{peaks[name] / 1024:9.1f}")
    print(f"rk / block copy throughput: {medians['block copy'] / medians['rk']:.2f}")
    if "limit copy (peers)" in medians:
        print(f"rk / limit copy throughput: {medians['limit copy (peers)'] / medians['rk']:.2f}")
    digest = md5(os.path.join(out, "rk.csv"))
    print(f"rk output md5: {digest}")
    if args.expect_md5 and digest != args.expect_md5:
        sys.exit(f"rk output differs: expected {args.expect_md5}")


if __name__ == "__main__":
    main()
