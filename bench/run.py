#!/usr/bin/env python3
"""Speed of rk against a plain block copy on every core count and path, in one table.

Builds rk (Release) and the copy it is measured against: the limit copy of the peers' folder
(--peers DIR, its limit_copy.c; the folder is not in this repository but shipped beside the
project, as ../shared/bench/peers next to the checkout), else bench/block_copy.cpp. Both read 64 KiB blocks, scan them
for line ends and write them out again: no translation, one pass over every byte.

For each workload shape and each CPU count (taskset on the first 1, 2, 4 and all of the CPUs
this process may use; a count the machine lacks is skipped) rk and the copy run in turn,
alternating which goes first, writing the same output path, the input in the page cache. The
table gives the median wall time of each, the ratio copy time / rk time (1.0 = as fast as the
copy), the same ratio of the fastest runs (far from the median on a noisy row), the goal for
that row and rk's peak resident memory (from /usr/bin/time). Then:

- CON: as to-file with standard output to a file, against rk writing a file;
- a pipe as from-file (cat FROM | rk CON: TO INSTRUCTIONS) against the copy reading the same pipe;
- sizes from 1 MB up (--sizes; 8 GB only when asked for), with rk's peak memory;
- the start-up time: rk on an empty from-file.

Every run of rk is checked against the plain record loop (rk on one CPU): the same to-file bytes
and the same console text (standard output and standard error) with the same to-file name. Any
difference stops the script with exit status 1 and keeps the files that differ.

The machine may be shared and noisy: compare the ratios of one run, not absolute times.
"""

import argparse
import filecmp
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

SHAPES = {
    "standard": "standard (96 chars, 8 fields)",
    "short": "short records (C6 N4, 10 chars)",
    "numeric": "all-numeric (10 x N12, 10% fractions)",
    "wide": "100 fields, 1,022 chars",
    "fixed": "standard as fixed-length records",
    "mainframe": "IBM037, 400 bytes, 30 x C Z P I",
}
# The options that a shape of records without line ends is read with.
SHAPE_OPTIONS = {
    "fixed": ["--records=fixed"],
    "mainframe": ["--records=fixed", "--encoding=IBM037"],
}
# The ratio each row should reach, by shape (or path) and CPU count ("all" = every CPU).
GOALS = {
    ("standard", 1): 0.80, ("standard", 2): 1.00, ("standard", 4): 1.20,
    ("standard", "all"): 1.50,
    ("short", 1): 0.65, ("numeric", 1): 0.55, ("wide", 1): 0.75,
    ("mainframe", 1): 0.50, ("mainframe", "all"): 1.50,
    ("con", "all"): 0.90,
    ("pipe", "all"): 0.80,
}
# Nine files at once (xargs -P on as many CPUs): rk's time over that of as many copies.
FANOUT_GOAL = 1.15
MEMORY_LIMIT_KIB = 4 * 1024
BASE_MEGABYTES = 8  # bigger workloads repeat this many megabytes of records


class Differs(Exception):
    pass


class Bench:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        self.allowed = sorted(os.sched_getaffinity(0))
        self.checked = 0
        self.missed = []
        self.ratios = {}  # (shape or path, CPU key): ratio, for the summary tables

    # --- programs -------------------------------------------------------
    def build(self):
        if self.args.rk:
            self.rk = os.path.abspath(self.args.rk)
        else:
            build = os.path.join(self.work, "build")
            subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                            "-DRK_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
            subprocess.run(["cmake", "--build", build, "--parallel"], check=True,
                           stdout=subprocess.DEVNULL)
            self.rk = os.path.join(build, "rk")
        if self.args.peers:
            self.copy = os.path.join(self.work, "limit_copy")
            self.copy_name = "limit copy"
            subprocess.run(["cc", "-O2", "-o", self.copy,
                            os.path.join(self.args.peers, "limit_copy.c")], check=True)
        else:
            self.copy = os.path.join(self.work, "block_copy")
            self.copy_name = "block copy"
            subprocess.run(["g++", "-O2", "-o", self.copy, os.path.join(HERE, "block_copy.cpp")],
                           check=True)

    def counts(self, words=None):
        """(label, key, taskset list) for each CPU count asked for that the machine has."""
        result = []
        for word in filter(None, (self.args.cpus if words is None else words).split(",")):
            n = len(self.allowed) if word == "all" else int(word)
            if n > len(self.allowed):
                print(f"(no row for {n} CPUs: this process may use {len(self.allowed)})")
                continue
            key = "all" if n == len(self.allowed) else n
            if any(k == key for _, k, _ in result):
                continue
            label = f"all ({n})" if key == "all" else str(n)
            result.append((label, key, ",".join(map(str, self.allowed[:n]))))
        return result

    # --- workloads ------------------------------------------------------
    def workload(self, shape, megabytes, main_table=False):
        """The folder with from.txt and instructions.txt of this shape and size."""
        if shape == "standard" and self.args.data and main_table:
            return os.path.abspath(self.args.data)
        data = os.path.join(self.work, "data", f"{shape}-{megabytes:g}")
        if not os.path.exists(os.path.join(data, "done")):
            subprocess.run([sys.executable, os.path.join(HERE, "make_workload.py"),
                            "--shape", shape, "--megabytes", str(megabytes),
                            "--base-megabytes", str(BASE_MEGABYTES), "--out-dir", data],
                           check=True)
            open(os.path.join(data, "done"), "w").close()
        return data

    @staticmethod
    def warm(path):
        with open(path, "rb") as f:
            while f.read(1 << 22):
                pass

    # --- running --------------------------------------------------------
    def timed(self, cpus, argv, stdout, stderr, pipe_from=None):
        """Wall seconds and peak resident KiB of one run of argv on the CPUs `cpus`. The peak
        comes from /usr/bin/time around the program itself (a child forked from here would
        count this interpreter too). With pipe_from, the program reads `cat pipe_from`."""
        report = os.path.join(self.work, "time.txt")
        measured = ["/usr/bin/time", "-f", "%M", "-o", report] + argv
        if pipe_from:
            line = f"cat {shlex.quote(pipe_from)} | exec {shlex.join(measured)}"
            command = ["taskset", "-c", cpus, "sh", "-c", line]
        else:
            command = ["taskset", "-c", cpus] + measured
        start = time.perf_counter()  # the redirections empty their files: part of the run
        with open(stdout, "wb") as out, open(stderr, "wb") as err:
            status = subprocess.call(command, stdout=out, stderr=err, stdin=subprocess.DEVNULL)
            wall = time.perf_counter() - start
        with open(report) as f:
            peak = int(f.read().split()[-1])
        if status != 0:
            sys.exit(f"exit status {status}: {shlex.join(command)}")
        return wall, peak

    def reference(self, tag, rk_argv, to_file, console, pipe_from=None):
        """Runs the plain loop (rk on one CPU) and keeps its to-file and console text."""
        ref = os.path.join(self.work, "ref", tag)
        os.makedirs(ref, exist_ok=True)
        paths = {"to": os.path.join(ref, "to-file"), "out": os.path.join(ref, "stdout"),
                 "err": os.path.join(ref, "stderr")}
        self.timed(str(self.allowed[0]), rk_argv, paths["out"], paths["err"], pipe_from)
        if to_file is not None:
            os.replace(to_file, paths["to"])
        return paths

    def check(self, what, pairs):
        """Each (name, this run's file, the plain loop's file) must hold the same bytes."""
        for name, mine, theirs in pairs:
            if os.path.getsize(mine) == os.path.getsize(theirs) and subprocess.call(
                    ["cmp", "-s", mine, theirs]) == 0:
                continue
            kept = os.path.join(self.work, "differs")
            os.makedirs(kept, exist_ok=True)
            kept = os.path.join(kept, f"{what}, {name}".replace(" ", "_").replace("/", "_"))
            os.replace(mine, kept)
            first = subprocess.run(["cmp", kept, theirs], capture_output=True, text=True)
            raise Differs(f"{what}: the {name} differs from the plain loop's "
                          f"({(first.stdout + first.stderr).strip()}); kept as {kept}")
        self.checked += 1

    def against(self, what, ref, to_path, console):
        """A check of the run's to-file and console text against the plain loop's."""
        return lambda: self.check(what, [("to-file", to_path, ref["to"]),
                                         ("standard output", console[0], ref["out"]),
                                         ("standard error", console[1], ref["err"])])

    def pair(self, what, cpus, first, second, runs, warm_up=True):
        """Runs two programs in turn, `runs` times each, alternating which goes first. Each is
        (argv, stdout, stderr, pipe_from, check): check() is called after each of its runs.
        Returns the median walls and the peaks."""
        programs = [first, second]
        if warm_up:
            for argv, out, err, pipe_from, check in programs:
                self.timed(cpus, argv, out, err, pipe_from)
                check()
        walls = [[], []]
        peaks = [0, 0]
        for round_number in range(runs):
            order = (0, 1) if round_number % 2 == 0 else (1, 0)
            for i in order:
                argv, out, err, pipe_from, check = programs[i]
                wall, peak = self.timed(cpus, argv, out, err, pipe_from)
                check()
                walls[i].append(wall)
                peaks[i] = max(peaks[i], peak)
        self.best = min(walls[1]) / min(walls[0])  # a noisy row shows up as far from the median
        return statistics.median(walls[0]), statistics.median(walls[1]), peaks

    # --- tables ---------------------------------------------------------
    def row(self, rows, label, key, cpus_label, megabytes, rk_wall, other_wall, peak_kib):
        ratio = other_wall / rk_wall
        self.ratios[key] = ratio
        goal = GOALS.get(key)
        verdict = "-"
        if key == "memory":
            verdict = "peak < 4 MiB " + ("met" if peak_kib < MEMORY_LIMIT_KIB else "MISSED")
            if peak_kib >= MEMORY_LIMIT_KIB:
                self.missed.append(f"{label} {megabytes:.4g} MB on {cpus_label} CPU(s): "
                                   f"{peak_kib / 1024:.1f} MiB")
        if goal is not None:
            verdict = f">= {goal:.2f} " + (
                "met" if ratio >= goal else f"MISSED by {goal - ratio:.2f}")
            if ratio < goal:
                self.missed.append(f"{label} on {cpus_label} CPU(s): {ratio:.2f}, goal {goal:.2f}")
        memory = f"{peak_kib / 1024:.1f}" + ("" if peak_kib < MEMORY_LIMIT_KIB else " (> 4 MiB)")
        rows.append([label, cpus_label, f"{megabytes:.4g}", f"{rk_wall:.3f}", f"{other_wall:.3f}",
                     f"{ratio:.2f}", f"{self.best:.2f}", verdict, memory])
        print("  " + " | ".join(rows[-1]), flush=True)

    def shapes_table(self, counts, shape_counts, path_counts):
        rows = []
        paths = []  # the CON: and pipe rows come after the shapes
        out = os.path.join(self.work, "out")
        os.makedirs(out, exist_ok=True)
        to_file = os.path.join(out, "to.csv")  # rk and the copy write the same path
        console = os.path.join(out, "console"), os.path.join(out, "errors")
        for shape in filter(None, self.args.shapes.split(",")):
            data = self.workload(shape, self.args.megabytes, main_table=True)
            source = os.path.join(data, "from.txt")
            layout = os.path.join(data, "instructions.txt")
            megabytes = os.path.getsize(source) / 1e6
            self.warm(source)
            rk = [self.rk] + SHAPE_OPTIONS.get(shape, []) + [source, to_file, layout]
            ref = self.reference(shape, rk, to_file, console)
            if shape == "standard" and self.args.expect_md5:
                digest = subprocess.run(["md5sum", ref["to"]], capture_output=True,
                                        text=True).stdout.split()[0]
                if digest != self.args.expect_md5:
                    raise Differs(f"rk's to-file has md5 {digest}, not {self.args.expect_md5}")
            for cpus_label, key, cpus in (counts if shape == "standard" else shape_counts):
                what = f"{shape} on {cpus_label} CPUs"
                # With --jobs, rk is told the row's number of CPUs, whatever else runs.
                jobs = [f"--jobs={cpus.count(',') + 1}"] if self.args.jobs else []
                rk_wall, copy_wall, peaks = self.pair(
                    what, cpus,
                    (rk[:1] + jobs + rk[1:], *console, None,
                     self.against(what, ref, to_file, console)),
                    ([self.copy, source, to_file], os.devnull, os.devnull, None, lambda: None),
                    self.args.runs)
                self.row(rows, SHAPES[shape], (shape, key), cpus_label, megabytes, rk_wall,
                         copy_wall, peaks[0])
            if shape == "standard":
                self.paths_rows(paths, path_counts, source, layout, megabytes, to_file, console,
                                ref)
        return rows + paths

    def paths_rows(self, rows, counts, source, layout, megabytes, to_file, console, ref):
        """CON: as to-file against the regular path; a pipe as from-file against the copy
        reading the same pipe. Both give the regular to-file, byte for byte; the console text
        is the plain loop's on the same path."""
        rk = [self.rk, source, to_file, layout]
        rk_con = [self.rk, source, "CON:", layout]
        rk_pipe = [self.rk, "CON:", to_file, layout]
        # CON: as to-file: the to-file is standard output, the console text standard error.
        con_ref = self.reference("standard-con", rk_con, None, console)
        self.check("the plain loop writing CON:", [("to-file", con_ref["out"], ref["to"])])
        con_ref = {"to": ref["to"], "out": ref["to"], "err": con_ref["err"]}
        con_console = to_file, console[1]
        pipe_ref = self.reference("standard-pipe", rk_pipe, to_file, console, pipe_from=source)
        self.check("the plain loop reading a pipe", [("to-file", pipe_ref["to"], ref["to"])])
        pipe_ref["to"] = ref["to"]
        for cpus_label, key, cpus in counts:
            what = f"CON: to-file on {cpus_label} CPUs"
            con_wall, regular_wall, peaks = self.pair(
                what, cpus,
                (rk_con, *con_console, None,
                 lambda: self.check(what, [("to-file", to_file, ref["to"]),
                                           ("standard error", console[1], con_ref["err"])])),
                (rk, *console, None, self.against(what + " (regular path)", ref, to_file,
                                                  console)),
                self.args.runs)
            self.row(rows, "CON: to-file, stdout to a file (vs the regular path)", ("con", key),
                     cpus_label, megabytes, con_wall, regular_wall, peaks[0])
        for cpus_label, key, cpus in counts:
            what = f"pipe from-file on {cpus_label} CPUs"
            pipe_wall, copy_wall, peaks = self.pair(
                what, cpus,
                (rk_pipe, *console, source, self.against(what, pipe_ref, to_file, console)),
                ([self.copy, "/dev/stdin", to_file], os.devnull, os.devnull, source,
                 lambda: None),
                self.args.runs)
            self.row(rows, "pipe from-file (cat \\| rk CON: ..., vs the copy on the pipe)",
                     ("pipe", key), cpus_label, megabytes, pipe_wall, copy_wall, peaks[0])

    def sizes_table(self, counts):
        rows = []
        out = os.path.join(self.work, "out")
        to_file = os.path.join(out, "to.csv")
        console = os.path.join(out, "console"), os.path.join(out, "errors")
        for word in self.args.sizes.split(","):
            if not word:
                continue
            megabytes = float(word)
            data = self.workload("standard", megabytes)
            source = os.path.join(data, "from.txt")
            layout = os.path.join(data, "instructions.txt")
            self.warm(source)
            rk = [self.rk, source, to_file, layout]
            ref = self.reference(f"size-{megabytes:g}", rk, to_file, console)
            for cpus_label, key, cpus in counts:
                what = f"{megabytes:g} MB on {cpus_label} CPUs"
                rk_wall, copy_wall, peaks = self.pair(
                    what, cpus,
                    (rk, *console, None, self.against(what, ref, to_file, console)),
                    ([self.copy, source, to_file], os.devnull, os.devnull, None, lambda: None),
                    self.args.size_runs, warm_up=megabytes < 1000)
                self.row(rows, "standard", "memory", cpus_label, os.path.getsize(source) / 1e6,
                         rk_wall, copy_wall, peaks[0])
            shutil.rmtree(os.path.join(self.work, "ref", f"size-{megabytes:g}"))
        return rows

    def fanout_table(self):
        """Many files at once, as a fan-out over files runs them: `xargs -P N` starts N runs of
        rk without options on the first N CPUs, each reading the standard from-file and writing
        its own to-file on tmpfs (--fanout-dir), against N copies started the same way. Each job
        has a folder of its own and writes to.csv there, so the console texts are alike; every
        one is checked against the plain loop's. Gives rk's median time over the copies'."""
        n = self.args.fanout
        if n <= 0:
            return None
        if n > len(self.allowed):
            print(f"(no fan-out row for {n} files: this process may use {len(self.allowed)} CPUs)")
            return None
        cpus = ",".join(map(str, self.allowed[:n]))
        data = self.workload("standard", self.args.megabytes)
        source = os.path.join(data, "from.txt")
        layout = os.path.join(data, "instructions.txt")
        self.warm(source)
        base = os.path.abspath(self.args.fanout_dir)
        shutil.rmtree(base, ignore_errors=True)
        folders = [os.path.join(base, str(k)) for k in range(n)]
        for folder in folders + [os.path.join(base, "ref")]:
            os.makedirs(folder)
        ref = {"to": os.path.join(base, "ref", "to.csv"),
               "out": os.path.join(base, "ref", "console"),
               "err": os.path.join(base, "ref", "errors")}
        job = {"rk": f"cd \"$1\" && exec {shlex.quote(self.rk)} {shlex.quote(source)} to.csv "
                     f"{shlex.quote(layout)} >console 2>errors",
               "copy": f"cd \"$1\" && exec {shlex.quote(self.copy)} {shlex.quote(source)} "
                       f"to.csv 2>/dev/null"}
        subprocess.run(["taskset", "-c", str(self.allowed[0]), "sh", "-c", job["rk"], "sh",
                        os.path.join(base, "ref")], check=True)

        def fan_out(which):
            command = ["taskset", "-c", cpus, "xargs", "-P", str(n), "-n", "1", "sh", "-c",
                       job[which], "sh"]
            start = time.perf_counter()
            subprocess.run(command, input="\n".join(folders).encode(), check=True)
            return time.perf_counter() - start

        def check():
            for k, folder in enumerate(folders):
                self.check(f"file {k + 1} of {n} at once",
                           [("to-file", os.path.join(folder, "to.csv"), ref["to"]),
                            ("standard output", os.path.join(folder, "console"), ref["out"]),
                            ("standard error", os.path.join(folder, "errors"), ref["err"])])

        walls = {"rk": [], "copy": []}
        fan_out("rk")
        check()
        fan_out("copy")
        for round_number in range(self.args.runs):
            for which in ("rk", "copy") if round_number % 2 == 0 else ("copy", "rk"):
                walls[which].append(fan_out(which))
                if which == "rk":
                    check()
        shutil.rmtree(base, ignore_errors=True)
        rk_wall = statistics.median(walls["rk"])
        copy_wall = statistics.median(walls["copy"])
        times = rk_wall / copy_wall
        verdict = f"<= {FANOUT_GOAL:.2f} " + (
            "met" if times <= FANOUT_GOAL else f"MISSED by {times - FANOUT_GOAL:.2f}")
        if times > FANOUT_GOAL:
            self.missed.append(f"{n} files at once: {times:.2f} times the copies, goal at most "
                               f"{FANOUT_GOAL:.2f}")
        megabytes = os.path.getsize(source) / 1e6
        return [[f"{n} x {megabytes:.4g} MB, xargs -P {n} on {n} CPUs", f"{rk_wall:.3f}",
                 f"{copy_wall:.3f}", f"{times:.2f}",
                 f"{min(walls['rk']) / min(walls['copy']):.2f}", verdict]]

    def startup_table(self, counts):
        """rk on an empty from-file, and the copy of an empty file for the cost of starting
        any program."""
        rows = []
        data = self.workload("standard", 1)
        empty = os.path.join(self.work, "empty.txt")
        open(empty, "wb").close()
        layout = os.path.join(data, "instructions.txt")
        to_file = os.path.join(self.work, "out", "to.csv")
        console = (os.path.join(self.work, "out", "console"),
                   os.path.join(self.work, "out", "errors"))
        rk = [self.rk, empty, to_file, layout]
        # The to-file of the rows before would be refused: its lines have the layout's width
        # and those of the empty from-file do not, as when the names look swapped.
        if os.path.exists(to_file):
            os.remove(to_file)
        ref = self.reference("empty", rk, to_file, console)
        for cpus_label, key, cpus in counts:
            what = f"empty from-file on {cpus_label} CPUs"
            rk_wall, copy_wall, peaks = self.pair(
                what, cpus,
                (rk, *console, None, self.against(what, ref, to_file, console)),
                ([self.copy, empty, to_file], os.devnull, os.devnull, None, lambda: None),
                self.args.startup_runs)
            rows.append([cpus_label, f"{rk_wall * 1000:.2f}", f"{copy_wall * 1000:.2f}",
                         f"{peaks[0] / 1024:.1f}"])
        return rows


def print_table(header, rows):
    widths = [max(len(r[i]) for r in [header] + rows) for i in range(len(header))]
    line = lambda cells: "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def print_summary(bench, counts, shape_counts, args):
    """The ratios of the standard workload by CPU count and of the other shapes, with their
    goals, as two short tables."""
    cells = lambda key: f"{bench.ratios[key]:.2f}" if key in bench.ratios else "-"
    goal = lambda key: f"**{GOALS[key]:.2f}**" if key in GOALS else ""
    standard = [(label.replace("all (", "").rstrip(")"), key) for label, key, _ in counts]
    if standard and any(("standard", key) in bench.ratios for _, key in standard):
        print()
        print(f"Standard workload, ratio = {bench.copy_name} time / rk time, "
              f"medians of {args.runs} runs")
        print_table(["CPUs"] + [label for label, _ in standard],
                    [["rk"] + [cells(("standard", key)) for _, key in standard],
                     ["goal"] + [goal(("standard", key)) for _, key in standard]])
    others = [shape for shape in filter(None, args.shapes.split(",")) if shape != "standard"]
    for label, key, _ in shape_counts:
        if not any((shape, key) in bench.ratios for shape in others):
            continue
        print()
        print(f"Shapes on {label} CPU(s)")
        print_table([f"shape on {label} CPU(s)"] + [SHAPES[shape] for shape in others],
                    [["rk"] + [cells((shape, key)) for shape in others],
                     ["goal"] + [goal((shape, key)) for shape in others]])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--megabytes", type=float, default=200,
                        help="size of each shape's from-file in the main table (default 200)")
    parser.add_argument("--runs", type=int, default=5,
                        help="timed runs of each program in a row of the main table (default 5)")
    parser.add_argument("--shapes", default=",".join(s for s in SHAPES if s not in SHAPE_OPTIONS),
                        help=f"workload shapes, of {','.join(SHAPES)} (default all)")
    parser.add_argument("--cpus", default="1,2,3,4,6,9,all",
                        help="CPU counts of the standard workload (default 1,2,3,4,6,9,all)")
    parser.add_argument("--shape-cpus", default="1",
                        help="CPU counts of the other shapes (default 1)")
    parser.add_argument("--path-cpus", default="all",
                        help="CPU counts of the CON: and pipe rows (default all)")
    parser.add_argument("--size-cpus", default="1,all",
                        help="CPU counts of the size and start-up tables (default 1,all)")
    parser.add_argument("--fanout", type=int, default=9,
                        help="files translated at once by xargs -P on as many CPUs, against as "
                             "many copies (default 9; 0 for none)")
    parser.add_argument("--fanout-dir", default="/dev/shm/rk-bench-fanout",
                        help="where the files at once are written (default /dev/shm/"
                             "rk-bench-fanout, on tmpfs)")
    parser.add_argument("--sizes", default="1,20,1000",
                        help="from-file sizes in MB for the size table, up to 8000 "
                             "(default 1,20,1000; empty for none)")
    parser.add_argument("--size-runs", type=int, default=3,
                        help="timed runs of each program in the size table (default 3)")
    parser.add_argument("--startup-runs", type=int, default=21,
                        help="runs of each program in the start-up table (default 21; 0 for none)")
    parser.add_argument("--work", default="/tmp/rk-bench",
                        help="build, workloads and outputs (default /tmp/rk-bench)")
    parser.add_argument("--rk", help="measure this rk instead of building one from the source")
    parser.add_argument("--jobs", action="store_true",
                        help="run rk with --jobs=N in the shapes' rows, N the row's CPUs: the "
                             "helpers that many CPUs take, however busy the machine is")
    parser.add_argument("--peers", help="the peers' folder (shipped beside the project as "
                        "../shared/bench/peers): measure against its limit copy")
    parser.add_argument("--data", help="a folder with from.txt and instructions.txt to use as "
                                       "the standard workload of the main table")
    parser.add_argument("--expect-md5", help="the md5 that rk's standard to-file must have")
    args = parser.parse_args()

    start = time.perf_counter()
    bench = Bench(args)
    os.makedirs(bench.work, exist_ok=True)
    bench.build()
    counts = bench.counts()
    shape_counts = bench.counts(args.shape_cpus)
    path_counts = bench.counts(args.path_cpus)
    size_counts = bench.counts(args.size_cpus)
    print(f"rk against the {bench.copy_name}; {os.cpu_count()} CPUs, {len(bench.allowed)} "
          f"allowed; ratio = {bench.copy_name} time / rk time (CON: row: regular rk / CON: rk), "
          f"medians of {args.runs} interleaved runs"
          + ("; rk --jobs=N on N CPUs" if args.jobs else "; rk without options")
          + f"; load average at the start {os.getloadavg()[0]:.1f}")
    try:
        shapes = bench.shapes_table(counts, shape_counts, path_counts)
        fanout = bench.fanout_table()
        sizes = bench.sizes_table(size_counts)
        startup = bench.startup_table(size_counts) if args.startup_runs > 0 else []
    except Differs as error:
        sys.exit(f"DIFFERENT OUTPUT: {error}")

    header = ["workload", "CPUs", "MB", "rk s", "against s", "ratio", "best/best", "goal",
              "rk peak MiB"]
    print_summary(bench, counts, shape_counts, args)
    if fanout:
        print()
        print(f"Files at once (medians of {args.runs} runs; times = rk time / copies' time)")
        print_table(["workload", "rk s", f"{bench.copy_name} s", "times", "best/best", "goal"],
                    fanout)
    if shapes:
        print()
        print(f"Shapes and paths (medians of {args.runs} runs)")
        print_table(header, shapes)
    if sizes:
        print()
        print(f"Sizes (standard workload, medians of {args.size_runs} runs against the "
              f"{bench.copy_name}; memory goal: under 4 MiB)")
        print_table(header, sizes)
    if startup:
        print()
        print(f"Start-up: an empty from-file, medians of {args.startup_runs} runs")
        print_table(["CPUs", "rk ms", f"{bench.copy_name} ms", "rk peak MiB"], startup)
    print()
    print(f"{bench.checked} runs of rk checked: every to-file and console text is the plain "
          f"loop's (rk on CPU {bench.allowed[0]}), byte for byte.")
    if bench.missed:
        print(f"{len(bench.missed)} rows below their goals:")
        for line in bench.missed:
            print("  " + line)
    print(f"({time.perf_counter() - start:.0f} s)")


if __name__ == "__main__":
    main()
