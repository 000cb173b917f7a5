#!/usr/bin/env python3
"""Writes a deterministic fixed-width workload: from.txt and instructions.txt.

--shape standard (the default) has the shape of a ledger export, 96 characters a record and
CR LF line ends:

    C20 Name, S2 Type, N12 Amount, C30 Address, B4 Filler, N8 Qty, C10 Code, N10 Balance

Amounts come in the forms that reports print: currency signs, grouping commas, parentheses,
trailing minus signs and CR, plus signs and blank fields. --fractions puts fractions such as
"3 1/2" into some Amount and Qty fields.

The other shapes, CR LF line ends too:

    short     C6 Item, N4 Count: 10 characters a record, where the cost of a line dominates
    numeric   ten N12 fields, a tenth of them fractions ("3 1/2", "(45 5/8)")
    wide      100 fields (C, N, S and B), 1,022 characters a record

--base-megabytes B makes only B megabytes of records and repeats them until the file has its
size: big files in seconds, with the same records as a small one.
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


SHORT_LAYOUT = [("C", 6, "Item"), ("N", 4, "Count")]
NUMERIC_LAYOUT = [("N", 12, f"Value {i + 1}") for i in range(10)]
# 100 fields, 22 of 11 characters and 78 of 10: 1,022 characters, the most a line read in one
# piece holds with its CR.
WIDE_TYPES = "CNCNSCNBCN"
WIDE_LAYOUT = [(WIDE_TYPES[i % 10], 11 if i < 22 else 10, f"Field {i + 1}") for i in range(100)]
WORDS = GIVEN + FAMILY + STREETS + TOWNS


def short_record(r, _fractions):
    item = r.choice([f"{r.choice('ABCDEFGHJK')}{r.randrange(10000):04d}",
                     r.choice(WORDS)[:6], f"{r.randrange(1000)}"]).ljust(6)
    count = r.choice([str(r.randrange(10000)), str(r.randrange(100)), f"({r.randrange(100)})",
                      f"-{r.randrange(100)}", "", f"{r.randrange(10)}.5", "1.25"]).rjust(4)
    return item + count


def numeric_record(r, _fractions):
    fields = []
    for _ in range(10):
        if r.randrange(10) == 0:
            fields.append(r.choice(["3 1/2", "1/2", "(45 5/8)", "-1 1/8", "12 3/4"]).rjust(12))
        else:
            fields.append(money(r, 12))
    return "".join(fields)


def wide_record(r, _fractions):
    fields = []
    for kind, width, _ in WIDE_LAYOUT:
        if kind == "C":
            text = r.choice(["", r.choice(WORDS), f"{r.choice(GIVEN)} {r.choice(FAMILY)}",
                             f"{r.randrange(1, 999)} {r.choice(STREETS)}"]).ljust(width)
        elif kind == "N":
            text = money(r, width)
        elif kind == "S":
            text = f"{r.randrange(10**width):0{width}d}"
        else:
            text = "*" * width if r.randrange(10) == 0 else " " * width
        fields.append(text[:width])
    return "".join(fields)


SHAPES = {"standard": (LAYOUT, record), "short": (SHORT_LAYOUT, short_record),
          "numeric": (NUMERIC_LAYOUT, numeric_record), "wide": (WIDE_LAYOUT, wide_record)}

# Records without line ends (rk --records=fixed): "fixed" is the standard shape's records one
# after the other; "mainframe" the export of a mainframe, IBM037, fixed-length 400-byte records
# of 30 fields: text (C), zoned (Z), packed (P) and binary (I) numbers.
MAINFRAME_LAYOUT = ([("C", 60, "Name")] + [("C", 20, f"Text{i}") for i in range(9)] +
                    [("Z", "10.2", f"Zoned{i}") for i in range(8)] +
                    [("P", "8.2", f"Packed{i}") for i in range(8)] +
                    [("I", "4", f"Binary{i}") for i in range(4)])
RECORD_SHAPES = {"fixed", "mainframe"}


def mainframe_record(r):
    out = bytearray()
    out += f"{r.choice(GIVEN)} {r.choice(FAMILY)}, {r.choice(STREETS)}".ljust(60)[:60].encode(
        "cp037")
    for _ in range(9):
        out += r.choice(WORDS).ljust(20)[:20].encode("cp037")
    for _ in range(8):
        value = r.randrange(-10**9, 10**9)
        digits = f"{abs(value):010d}"
        out += bytes(0xF0 | int(d) for d in digits[:-1])
        out.append((0xD0 if value < 0 else 0xC0) | int(digits[-1]))
    for _ in range(8):
        value = r.randrange(-10**14, 10**14)
        out += bytes.fromhex(f"{abs(value):015d}" + ("d" if value < 0 else "c"))
    for _ in range(4):
        out += r.randrange(-2**31, 2**31).to_bytes(4, "big", signed=True)
    assert len(out) == 400
    return bytes(out)


def write_records(args):
    """The from-file of a shape of records without line ends."""
    r = random.Random(args.seed)
    os.makedirs(args.out_dir, exist_ok=True)
    if args.shape == "mainframe":
        layout, size = MAINFRAME_LAYOUT, 400
        make = mainframe_record
    else:
        layout, size = LAYOUT, sum(w for _, w, _ in LAYOUT)
        make = lambda r: record(r, args.fractions).encode()  # noqa: E731
    with open(os.path.join(args.out_dir, "instructions.txt"), "wb") as out:
        out.write("".join(f"{t}{w} {n}\r\n" for t, w, n in layout).encode())
    count = -(-int(args.megabytes * 1_000_000) // size)
    unique = count
    if args.base_megabytes:
        unique = min(count, max(1, -(-int(args.base_megabytes * 1_000_000) // size)))
    path = os.path.join(args.out_dir, "from.txt")
    with open(path, "wb") as out:
        for _ in range(unique):
            out.write(make(r))
    if unique < count:
        repeat(path, unique * size, count * size)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    size = parser.add_mutually_exclusive_group()
    size.add_argument("--lines", type=int)
    size.add_argument("--megabytes", type=float, default=20)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--fractions", action="store_true")
    parser.add_argument("--out-dir", default=".")
    parser.add_argument("--shape", choices=sorted(set(SHAPES) | RECORD_SHAPES),
                        default="standard")
    parser.add_argument("--base-megabytes", type=float,
                        help="make this many megabytes of records and repeat them")
    args = parser.parse_args()
    if args.shape in RECORD_SHAPES:
        write_records(args)
        return
    layout, make_record = SHAPES[args.shape]
    line_bytes = sum(w for _, w, _ in layout) + 2
    lines = args.lines or -(-int(args.megabytes * 1_000_000) // line_bytes)
    unique = lines
    if args.base_megabytes:
        unique = min(lines, max(1, -(-int(args.base_megabytes * 1_000_000) // line_bytes)))
    r = random.Random(args.seed)
    os.makedirs(args.out_dir, exist_ok=True)
    with open(os.path.join(args.out_dir, "instructions.txt"), "wb") as out:
        out.write("".join(f"{t}{w} {n}\r\n" for t, w, n in layout).encode())
    path = os.path.join(args.out_dir, "from.txt")
    with open(path, "wb") as out:
        batch = []
        for _ in range(unique):
            line = make_record(r, args.fractions)
            assert len(line) + 2 == line_bytes
            batch.append(line)
            if len(batch) == 10000:
                out.write(("\r\n".join(batch) + "\r\n").encode())
                batch = []
        if batch:
            out.write(("\r\n".join(batch) + "\r\n").encode())
    if unique < lines:
        repeat(path, unique * line_bytes, lines * line_bytes)


def repeat(path, have, want):
    """Appends the file's first `have` bytes to it again and again until it has `want`."""
    with open(path, "rb") as f:
        base = f.read(have)
    with open(path, "ab") as out:
        while have < want:
            piece = base[: min(len(base), want - have)]
            out.write(piece)
            have += len(piece)


if __name__ == "__main__":
    main()
