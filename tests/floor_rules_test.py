#!/usr/bin/env python3
"""The rules of the floors that the build cannot see (ARCHITECTURE.md), over the sources:

- no two units (a .h with its .cpp) include each other, directly or in a circle, within
  instructions/, translate/ and driver/, nor across them;
- instructions/ and translate/ print nothing: no console output and no writes to standard
  output or standard error in their code (their tests and fuzz targets aside).

usage: floor_rules_test.py SOURCE_DIR
"""
import glob
import os
import re
import sys

ROOT = sys.argv[1]
FLOORS = ["instructions", "translate", "driver"]
QUIET = ["instructions", "translate"]
PRINTING = re.compile(r"\b(console_print|console_put_bytes|console_put_text|console_put_char|"
                      r"printf|fprintf|puts|std::cout|std::cerr)\s*\(|STDOUT_FILENO|STDERR_FILENO")


def code_files(folder):
    for path in sorted(glob.glob(os.path.join(ROOT, folder, "*.h")) +
                       glob.glob(os.path.join(ROOT, folder, "*.cpp"))):
        name = os.path.basename(path)
        if "_test" in name or "_fuzz" in name:
            continue
        yield path


def unit(path):
    return os.path.relpath(path, ROOT).rsplit(".", 1)[0]


def without_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


failures = []
includes = {}
for folder in FLOORS:
    for path in code_files(folder):
        text = open(path, encoding="utf-8").read()
        own = unit(path)
        found = {name.rsplit(".", 1)[0] for name in re.findall(r'#include "([^"]+)"', text)}
        found = {u for u in found if u != own and u.split("/")[0] in FLOORS}
        includes.setdefault(own, set()).update(found)
        if folder in QUIET:
            for number, line in enumerate(without_comments(text).split("\n"), 1):
                if PRINTING.search(line):
                    failures.append(f"{os.path.relpath(path, ROOT)}:{number}: prints: {line.strip()}")

# Circles among the units: the strongly connected parts of the include graph.
index, low, stack, on_stack, counter = {}, {}, [], set(), [0]


def visit(u):
    index[u] = low[u] = counter[0]
    counter[0] += 1
    stack.append(u)
    on_stack.add(u)
    for w in includes.get(u, ()):
        if w not in includes:
            continue
        if w not in index:
            visit(w)
            low[u] = min(low[u], low[w])
        elif w in on_stack:
            low[u] = min(low[u], index[w])
    if low[u] == index[u]:
        part = []
        while True:
            w = stack.pop()
            on_stack.discard(w)
            part.append(w)
            if w == u:
                break
        if len(part) > 1:
            failures.append("units that include each other: " + ", ".join(sorted(part)))


sys.setrecursionlimit(10000)
for u in sorted(includes):
    if u not in index:
        visit(u)

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
