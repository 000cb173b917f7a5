#!/usr/bin/env python3
"""Writes a deterministic fixed-width workload: from.txt and instructions.txt.

The layout has the shape of a ledger export, 96 characters a record and CR LF line ends:

    C20 Name, S2 Type, N12 Amount, C30 Address, B4 Filler, N8 Qty, C10 Code, N10 Balance

Amounts come in the forms that reports print: currency signs, grouping commas, parentheses,
trailing minus signs and CR, plus signs and blank fields. --fractions puts fractions such as
"3 1/2" into some Amount and Qty fields.
"""

import argparse
import os
import random

LAYOUT = [("C", 20, "Name"), ("S", 2, "Type"), ("N", 12, "Amount"), ("C", 30, "Address"),
          ("B", 4, "Filler"), ("N", 8, "Qty"), ("C", 10, "Code"), ("N", 10, "Balance")]
WIDTH = sum(w for _, w, _ in LAYOUT)

GIVEN = "Ann Ben Carla Dev Eli Fay Gus Hana Ivan Jo Kai Lena Max Nia Omar Pia Quinn Rosa Sam Tia".split()
FAMILY = "Abbott Baker Chen Diaz Evans Foster Gray Hill Ito Jones Khan Lopez Moore Novak Ortiz".split()
STREETS = "Main Elm Oak Harbor Mill Spring Cedar Lake Park River".split()
TOWNS = "Salem Oxford Dover Milton Avon Bristol".split()


def money(r, width):
    value = r.randrange(0, 10_000_00)
    text = f"{value // 100:,}.{value % 100:02d}"
    form = r.randrange(10)
    if form == 0:
        text = "$" + text
    elif form == 1:
        text = "(" + text + ")"
    elif form == 2:
        text = text + "CR"
    elif form == 3:
        text = text + "-"
    elif form == 4:
        text = "-$" + text
    elif form == 5:
        text = "+" + text.replace(",", "")
    elif form == 6:
        text = ""
    elif form == 7:
        text = text.replace(",", "")
    return text.rjust(width)[:width]


def quantity(r, width, fractions):
    if fractions and r.randrange(30) == 0:
        return r.choice(["3 1/2", "1/2", "(4 5/8)", "-1 1/8"]).rjust(width)
    n = r.randrange(0, 5000)
    text = r.choice([str(n), f"{n:,}", f"({n})", f"-{n}", "", f"{n % 1000:03d}"])
    return text.rjust(width)[:width]


def record(r, fractions):
    name = r.choice([f"{r.choice(GIVEN)} {r.choice(FAMILY)}", f"{r.choice(FAMILY)}, {r.choice(GIVEN)}"])
    address = "" if r.randrange(50) == 0 else f"{r.randrange(1, 999)} {r.choice(STREETS)} St, {r.choice(TOWNS)}"
    amount = money(r, 12)
    if fractions and r.randrange(30) == 0:
        amount = r.choice(["12 3/4", "1/2", "(45 5/8)"]).rjust(12)
    fields = [name.ljust(20)[:20], f"{r.randrange(100):02d}", amount, address.ljust(30)[:30],
              "****" if r.randrange(10) == 0 else "    ", quantity(r, 8, fractions),
              f"{r.randrange(10**7):07d}".ljust(10), money(r, 10)]
    line = "".join(fields)
    assert len(line) == WIDTH
    return line


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    size = parser.add_mutually_exclusive_group()
    size.add_argument("--lines", type=int)
    size.add_argument("--megabytes", type=float, default=20)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--fractions", action="store_true")
    parser.add_argument("--out-dir", default=".")
    args = parser.parse_args()
    lines = args.lines or -(-int(args.megabytes * 1_000_000) // (WIDTH + 2))
    r = random.Random(args.seed)
    os.makedirs(args.out_dir, exist_ok=True)
    with open(os.path.join(args.out_dir, "instructions.txt"), "wb") as out:
        out.write("".join(f"{t}{w} {n}\r\n" for t, w, n in LAYOUT).encode())
    with open(os.path.join(args.out_dir, "from.txt"), "wb") as out:
        batch = []
        for _ in range(lines):
            batch.append(record(r, args.fractions))
            if len(batch) == 10000:
                out.write(("\r\n".join(batch) + "\r\n").encode())
                batch = []
        if batch:
            out.write(("\r\n".join(batch) + "\r\n").encode())


if __name__ == "__main__":
    main()
