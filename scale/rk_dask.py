#!/usr/bin/env python3
"""Translates one big from-file with rk on a Dask cluster, a byte range of whole lines a task.

usage: rk_dask.py [--scheduler ADDRESS | --workers N] [--parts N] [--rk PATH] [RK-OPTION]...
                  FROM TO INSTRUCTIONS

The file is cut with `rk --split=N FROM`; each task runs `rk -q -j1 --range=START:END` on
its range, on one thread, and writes its part beside the to-file (TO.part00001, ...), on the
file system that the workers share with this script, so that no byte of the to-file passes
through the scheduler.
The parts are then joined in order into TO, which holds the same bytes as one run of rk on the
whole file: the title comes from the first range, the end mark from the last.

A part that rk ends with status 14 holds the end of the input (a Ctrl-Z at the start of a
line ends it there, as in one run): it is joined and the parts after it are not. Any other
failing part fails the run with its status, after its reason: rk's own lines, which name the
byte offset of the line in the whole file. TO is then left as it was. Status 70 tells a task
that Dask could not run (a worker lost, say), or a cluster that could not be had.

--scheduler ADDRESS uses a running cluster (its workers must see the same paths); without it
a LocalCluster of --workers processes (one thread each) is started on this machine. --parts is
the number of ranges (the workers' threads, by default). --rk names the program the workers
run (rk on their PATH by default). Every other option goes to each rk as it is (-c, -tq, -w).
"""

import contextlib
import logging
import os
import re
import subprocess
import sys

# rk's status for a range whose input a Ctrl-Z ends.
INPUT_ENDED = 14
# The status of a task that Dask could not run.
TASK_FAILED = 70
USAGE = 1

COMPLETION = re.compile(rb"Translation completed, (\d+) lines written\.")
OWN_OPTIONS = ("--scheduler", "--workers", "--parts", "--rk")


class Failure(Exception):
    def __init__(self, status, reason):
        super().__init__(reason)
        self.status = status
        self.reason = reason


def parse_arguments(arguments):
    own = {"--scheduler": None, "--workers": None, "--parts": None, "--rk": "rk"}
    rk_options = []
    names = []
    i = 0
    while i < len(arguments):
        argument = arguments[i]
        name, equals, value = argument.partition("=")
        if name in OWN_OPTIONS:
            if not equals:
                i += 1
                if i == len(arguments):
                    raise Failure(USAGE, f"{name} needs a value")
                value = arguments[i]
            own[name] = value
        elif argument.startswith("--range") or argument.startswith("--split"):
            raise Failure(USAGE, f"{argument}: the ranges are this script's to choose")
        elif argument.startswith("-") and argument != "-":
            rk_options.append(argument)
        else:
            names.append(argument)
        i += 1
    if len(names) != 3:
        raise Failure(USAGE, "usage: rk_dask.py [OPTION]... FROM TO INSTRUCTIONS")
    for count in ("--workers", "--parts"):
        if own[count] is not None:
            if not own[count].isdigit() or int(own[count]) < 1:
                raise Failure(USAGE, f"{count} needs a whole number from 1 up")
            own[count] = int(own[count])
    return own, rk_options, [os.path.abspath(n) for n in names]


def run_part(command, stop):
    """Runs one rk on a worker; gives its status and what it printed (a few lines with -q).
    A task that starts after the run has failed (the file stop exists) does nothing."""
    if os.path.exists(stop):
        return {"status": None, "out": b"", "err": b""}
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True)
    except OSError as error:
        return {"status": 127, "out": b"", "err": f"{command[0]}: {error}\n".encode()}
    return {"status": done.returncode, "out": done.stdout[-4096:], "err": done.stderr[-4096:]}


def split(rk, source, parts):
    done = subprocess.run([rk, f"--split={parts}", source], stdin=subprocess.DEVNULL,
                          capture_output=True)
    if done.returncode != 0:
        raise Failure(done.returncode, done.stderr.decode(errors="replace").rstrip("\n"))
    ranges = done.stdout.decode().split()
    if len(ranges) != parts or not all(re.fullmatch(r"\d+:\d+", r) for r in ranges):
        raise Failure(TASK_FAILED, f"{rk} --split gave no ranges")
    return ranges


def message_of(result):
    """rk's reason: its lines on standard error and its fatal message, without the banner."""
    console = result["out"].replace(b"\r", b"").decode(errors="replace").split("\n")
    # The banner is two lines, the first of them naming the version.
    banner = next((i for i, line in enumerate(console) if " Version " in line), -2)
    shown = [line for line in console[banner + 2:]
             if line.strip() and "Translation completed" not in line]
    lines = result["err"].decode(errors="replace").rstrip("\n").split("\n") + shown
    return "\n".join("  " + line for line in lines if line)


def join(parts, target):
    """Puts the parts one after the other into target, a new file beside it first."""
    joining = target + ".joining"
    with open(joining, "wb") as out:
        for part in parts:
            with open(part, "rb") as piece:
                size = os.fstat(piece.fileno()).st_size
                offset = 0
                while offset < size:
                    sent = os.sendfile(out.fileno(), piece.fileno(), offset, size - offset)
                    if sent == 0:
                        raise OSError(f"{part} ended early")
                    offset += sent
    os.replace(joining, target)


def same_file(a, b):
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def translate(client, rk, rk_options, source, target, instructions, parts):
    """Gives the number of from-file lines translated, or raises Failure."""
    ranges = split(rk, source, parts)
    part_names = [f"{target}.part{k + 1:05d}" for k in range(len(ranges))]
    # One thread a task: the cluster runs as many tasks as it has threads.
    commands = [[rk, *rk_options, "-q", "-j1", f"--range={r}", source, name, instructions]
                for r, name in zip(ranges, part_names)]
    # Made when a part fails: the tasks that have not started yet then do nothing.
    stop = f"{target}.stop{os.getpid()}"
    futures = [client.submit(run_part, command, stop, key=f"rk-part-{k + 1}-{os.getpid()}",
                             pure=False)
               for k, command in enumerate(commands)]
    try:
        lines = 0
        joined = []
        for k, future in enumerate(futures):
            try:
                result = future.result()
            except Exception as error:  # the task itself failed: a worker lost, say
                raise Failure(TASK_FAILED, f"rk_dask.py: part {k + 1} ({ranges[k]}): {error}")
            status = result["status"]
            if status not in (0, INPUT_ENDED):
                raise Failure(status, f"rk_dask.py: part {k + 1} of {len(ranges)} (range "
                                      f"{ranges[k]}) ended with status {status}:\n"
                                      + message_of(result))
            counted = COMPLETION.search(result["out"])
            lines += int(counted.group(1)) if counted else 0
            joined.append(part_names[k])
            if status == INPUT_ENDED:
                print(f"rk_dask.py: the input ends in part {k + 1} (range {ranges[k]}):\n"
                      + message_of(result), file=sys.stderr)
                break
        join(joined, target)
        return lines, len(joined)
    finally:
        # The tasks still to run do nothing, and every task is waited for, so that no part is
        # written after it is removed (a task cancelled while it runs would go on writing).
        with open(stop, "w"):
            pass
        for future in futures:
            try:
                future.result()
            except Exception:
                pass
        for name in part_names + [stop]:
            try:
                os.unlink(name)
            except FileNotFoundError:
                pass


def main(arguments):
    try:
        own, rk_options, (source, target, instructions) = parse_arguments(arguments)
    except Failure as failure:
        print(f"rk_dask.py: {failure.reason}", file=sys.stderr)
        return failure.status
    # The to-file may never be one of the inputs, whatever names lead to them.
    for other, role in ((source, "from-file"), (instructions, "instruction-file")):
        if same_file(target, other):
            print(f"rk_dask.py: to-file '{target}' is the {role}", file=sys.stderr)
            return 3
    # The import takes a while: only once the arguments are known to be sound.
    from dask.distributed import Client, LocalCluster

    try:
        with contextlib.ExitStack() as stack:
            if own["--scheduler"] is not None:
                client = stack.enter_context(Client(own["--scheduler"]))
            else:
                cluster = stack.enter_context(LocalCluster(
                    n_workers=own["--workers"] or os.cpu_count(), threads_per_worker=1,
                    processes=True, dashboard_address=None, silence_logs=logging.ERROR))
                client = stack.enter_context(Client(cluster))
            parts = own["--parts"] or max(1, sum(client.nthreads().values()))
            lines, joined = translate(client, own["--rk"], rk_options, source, target,
                                      instructions, parts)
    except Failure as failure:
        print(failure.reason, file=sys.stderr)
        return failure.status
    except Exception as error:  # the cluster itself: it could not start, or a join failed
        print(f"rk_dask.py: {error}", file=sys.stderr)
        return TASK_FAILED
    print(f"rk_dask.py: {lines} lines in {joined} parts joined into {target}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
