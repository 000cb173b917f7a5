#!/usr/bin/env python3
"""Holds the program's reading of mainframe and PC records against a decoder of its own,
written here from the rules alone: Python's codecs for the EBCDIC text, and the packed,
zoned, binary and floating-point forms decoded by hand. Every byte value of each code page as
a C field, and random records of C, N, Z, P, I, U and F fields, on one processor and on all.

usage: mainframe_decoding_test.py RK
"""

import os
import random
import struct
import subprocess
import sys
import tempfile

RK = os.path.abspath(sys.argv[1])
CODE_PAGES = [("cp037", "IBM037"), ("cp273", "IBM273"), ("cp500", "IBM500"),
              ("cp1140", "IBM1140")]
failures = []


def run(folder, args, one_cpu):
    command = [RK, "-q", "-c"] + (["-j1"] if one_cpu else []) + args
    env = dict(os.environ)
    done = subprocess.run(command, cwd=folder, capture_output=True, env=env)
    return done.returncode, done.stderr.decode("utf-8", "replace")


def text_field(text):
    """A C field as the to-file has it: trailing blanks, tabs, LFs and CRs trimmed, quoted, its
    double quotes doubled."""
    text = text.rstrip(" \t\n\r")
    return '"' + text.replace('"', '""') + '"'


def with_decimals(negative, digits, decimals):
    """Digits as a decimal text: a point before the last d, leading zeros dropped but one
    before the point, no sign on zero."""
    digits = digits.lstrip("0") or "0"
    if decimals > 0:
        digits = digits.rjust(decimals + 1, "0")
        digits = digits[:-decimals] + "." + digits[-decimals:]
    zero = set(digits) <= set("0.")
    return ("-" if negative and not zero else "") + digits


def packed(value, width, sign=None):
    digits = str(abs(value)).rjust(2 * width - 1, "0")
    nibble = sign if sign is not None else ("d" if value < 0 else "c")
    return bytes.fromhex(digits + nibble)


def shortest(value):
    """The shortest %g that reads back as the same double, an integer part below 10^17 whole."""
    if value == 0:
        value = 0.0
    for digits in range(1, 18):
        text = "%.*g" % (digits, value)
        if float(text) == value:
            break
    if 1 <= abs(value) < 1e17:
        whole = len(str(int(abs(value))))
        if whole > digits:
            text = "%.*g" % (whole, value)
    return text


def ibm_float(value, width):
    """value as IBM hexadecimal floating point of width bytes (exact for the values used)."""
    if value == 0:
        return bytes(width)
    sign = 0x80 if value < 0 else 0
    value = abs(value)
    exponent = 0
    while value >= 1:
        value /= 16
        exponent += 1
    while value < 1 / 16:
        value *= 16
        exponent -= 1
    bits = 8 * width - 8
    fraction = int(round(value * (1 << bits)))
    return bytes([sign | (exponent + 64)]) + fraction.to_bytes(width - 1, "big")


def check(name, folder, args, expected):
    for one_cpu in (True, False):
        status, err = run(folder, args, one_cpu)
        got = open(os.path.join(folder, "out.csv"), "rb").read()
        if status != 0 or got != expected.encode("utf-8"):
            failures.append("%s (%s): status %d %s" % (name, "1 CPU" if one_cpu else "all", status,
                                                       err))
            for a, b in zip(got.split(b"\r\n"), expected.encode("utf-8").split(b"\r\n")):
                if a != b:
                    failures.append("   got      %r\n   expected %r" % (a, b))
                    break


# Where the code page tables of iconv and of Python's codecs disagree: IBM273's x'BC' is the
# macron (U+00AF) in iconv's table and the overline (U+203E) in IBM's later one, which codecs
# follows. The program takes iconv's.
TABLES_DIFFER = {("cp273", 0xBC): "\u00af"}


def decoded(codec, byte):
    return TABLES_DIFFER.get((codec, byte), bytes([byte]).decode(codec))


def every_byte(folder):
    with open(os.path.join(folder, "bytes.ins"), "w") as f:
        for value in range(256):
            f.write("C1 B%d\n" % value)
    data = bytes(range(256))
    with open(os.path.join(folder, "bytes.dat"), "wb") as f:
        f.write(data)
    for codec, name in CODE_PAGES:
        expected = ",".join(text_field(decoded(codec, b)) for b in data) + "\r\n"
        check("every byte in " + name, folder,
              ["--records=fixed", "--encoding=" + name, "bytes.dat", "out.csv", "bytes.ins"],
              expected)


def random_records(folder, seed):
    rng = random.Random(seed)
    layout = "C12 Name\nN7 Amount\nZ6.2 Zoned\nP5.2 Packed\nI4 Count\nU2 Small\nF8 Rate\nB2 Gap\n"
    with open(os.path.join(folder, "rec.ins"), "w") as f:
        f.write(layout)
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyzÄÖÜäöüßéèçñÅØÆ$@#\"' .,-/€"
    for codec, name in CODE_PAGES:
        records = []
        rows = []
        # Many blocks of input: the records go on across the reads.
        for _ in range(12000):
            text = "".join(rng.choice(letters) for _ in range(rng.randint(0, 12)))
            try:
                c = text.ljust(12).encode(codec)
            except UnicodeEncodeError:
                continue
            amount = rng.randint(-99999, 999999)
            n = ("%7d" % amount).encode(codec)
            zoned = rng.randint(-99999, 99999)
            digits = "%06d" % abs(zoned)
            z = bytes(0xF0 | int(d) for d in digits[:-1]) + bytes(
                [(0xD0 if zoned < 0 else rng.choice((0xC0, 0xF0))) | int(digits[-1])])
            p_value = rng.randint(-999999999, 999999999)
            p = packed(p_value, 5, rng.choice("df") if p_value < 0 and False else None)
            count = rng.randint(-2**31, 2**31 - 1)
            small = rng.randint(0, 65535)
            rate = rng.choice([0, 1, -1, 0.5, 100, 1234.5625, -0.0625, 16**20, 3.0 / 16**10])
            record = (c + n + z + p + struct.pack(">i", count) + struct.pack(">H", small) +
                      ibm_float(rate, 8) + "  ".encode(codec))
            records.append(record)
            rows.append(",".join([
                text_field(c.decode(codec)),
                str(amount),
                with_decimals(zoned < 0, digits, 2),
                with_decimals(p_value < 0, str(abs(p_value)), 2),
                str(count),
                str(small),
                shortest(float(rate)),
                '"  "',
            ]))
        with open(os.path.join(folder, "rec.dat"), "wb") as f:
            f.write(b"".join(records))
        check("random records in " + name, folder,
              ["--records=fixed", "--encoding=" + name, "rec.dat", "out.csv", "rec.ins"],
              "".join(row + "\r\n" for row in rows))
        # The same records with descriptor words, in blocks of a few records.
        def word(length):
            return struct.pack(">H", length + 4) + bytes(2)
        with_words = [word(len(r)) + r for r in records]
        blocks = b"".join(word(sum(map(len, with_words[i:i + 7]))) + b"".join(with_words[i:i + 7])
                          for i in range(0, len(with_words), 7))
        with open(os.path.join(folder, "rec.v"), "wb") as f:
            f.write(b"".join(with_words))
        with open(os.path.join(folder, "rec.vb"), "wb") as f:
            f.write(blocks)
        for kind in ("v", "vb"):
            check("random %s records in %s" % (kind, name), folder,
                  ["--records=" + kind, "--encoding=" + name, "rec." + kind, "out.csv", "rec.ins"],
                  "".join(row + "\r\n" for row in rows))


def pc_records(folder, seed):
    """A PC file: little-endian binary (COMP-5), big-endian COMP beside it, IEEE doubles, and
    the negative digits p to y of PC COBOL."""
    rng = random.Random(seed)
    with open(os.path.join(folder, "pc.ins"), "w") as f:
        f.write("C4 Id\nI2 Short\nU4B Big\nI8.3 Wide\nF8 Real\nZ5.1 Zoned\n")
    records, rows = [], []
    for i in range(500):
        short = rng.randint(-32768, 32767)
        big = rng.randint(0, 2**32 - 1)
        wide = rng.randint(-2**63, 2**63 - 1)
        real = struct.unpack("<d", struct.pack("<d", rng.uniform(-1e6, 1e6)))[0]
        zoned = rng.randint(-9999, 9999)
        digits = "%05d" % abs(zoned)
        last = chr(0x70 + int(digits[-1])) if zoned < 0 else digits[-1]
        record = ("%04d" % i).encode() + struct.pack("<h", short) + struct.pack(">I", big) + \
            struct.pack("<q", wide) + struct.pack("<d", real) + (digits[:-1] + last).encode()
        records.append(record)
        rows.append(",".join(['"%04d"' % i, str(short), str(big),
                              with_decimals(wide < 0, str(abs(wide)), 3), shortest(real),
                              with_decimals(zoned < 0, digits, 1)]))
    with open(os.path.join(folder, "pc.dat"), "wb") as f:
        f.write(b"".join(records))
    check("a PC file", folder,
          ["--records=fixed", "--binary=little", "--float=ieee", "pc.dat", "out.csv", "pc.ins"],
          "".join(row + "\r\n" for row in rows))


with tempfile.TemporaryDirectory() as folder:
    every_byte(folder)
    random_records(folder, 27)
    pc_records(folder, 5)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("the program's decoding is the decoder's")
