#!/usr/bin/env python3
"""Writes examples/claims.dat, health insurance claims as a mainframe exports them (IBM1141,
variable-length records in blocks), and examples/claims.csv, what a translation of them gives
with -ctq: both from the values below, by the rules of the forms alone (the code page through
Python's codecs, packed decimals encoded by hand), never by the program.

The record: claim number X(6), insured X(16), date 9(8), provider kind X(1), provider X(9)
(a name, or the nine digits of the provider's number in the same bytes), count of lines 9(1),
three lines of service code X(4) and amount S9(7)V99 COMP-3, total S9(7)V99 COMP-3, text X(20).

usage: make_claims_example.py EXAMPLES-FOLDER
"""

import os
import struct
import sys

# IBM1141 is IBM273 with the euro sign where IBM273 has the currency sign (x'9F').
def ebcdic(text, width):
    assert "¤" not in text
    data = text.ljust(width).replace("€", "¤").encode("cp273")
    assert len(data) == width, text
    return data


def packed(cents, width):
    digits = str(abs(cents)).rjust(2 * width - 1, "0")
    return bytes.fromhex(digits + ("d" if cents < 0 else "c"))


def text_field(text):
    text = text.rstrip(" ")
    return '"' + text.replace('"', '""') + '"'


def amount(cents):
    return ("-" if cents < 0 else "") + "%d.%02d" % (abs(cents) // 100, abs(cents) % 100)


# number, insured, date, provider kind, provider, lines (code, cents), text
CLAIMS = [
    ("C-0001", "Müller, Jürgen", "20240115", "N", "Optik Süd",
     [("BRIL", 12000)], "Brillenglas 120 €"),
    ("C-0002", "Weiß, Anna", "20240203", "I", "260326822",
     [("ZE01", 41050), ("ZE02", -45550)], "Zahnersatz, Storno"),
    ("C-0003", 'Kühn "Kiki", Ida', "20231231", "N", "Dr. Özkan",
     [("PT10", 987654321), ("PT11", 4599), ("PT12", 0)], "Physiotherapie ÄÖÜ"),
]


def main():
    folder = sys.argv[1]
    records = []
    rows = ['"CLM-NUMBER","CLM-INSURED","CLM-DATE","CLM-PROVIDER-KIND","CLM-PROVIDER",'
            '"CLM-LINE-COUNT","CLM-SERVICE-1","CLM-AMOUNT-1","CLM-SERVICE-2","CLM-AMOUNT-2",'
            '"CLM-SERVICE-3","CLM-AMOUNT-3","CLM-TOTAL","CLM-TEXT"']
    for number, insured, date, kind, provider, lines, text in CLAIMS:
        lines = lines + [("", 0)] * (3 - len(lines))
        total = sum(cents for _, cents in lines)
        record = (ebcdic(number, 6) + ebcdic(insured, 16) + ebcdic(date, 8) + ebcdic(kind, 1) +
                  ebcdic(provider, 9) + ebcdic(str(sum(1 for c, _ in lines if c)), 1) +
                  b"".join(ebcdic(code, 4) + packed(cents, 5) for code, cents in lines) +
                  packed(total, 5) + ebcdic(text, 20))
        assert len(record) == 93
        records.append(record)
        row = [text_field(number), text_field(insured), str(int(date)), text_field(kind),
               text_field(provider), str(sum(1 for c, _ in lines if c))]
        for code, cents in lines:
            row += [text_field(code), amount(cents)]
        row += [amount(total), text_field(text)]
        rows.append(",".join(row))

    def word(length):
        return struct.pack(">H", length + 4) + bytes(2)

    with_words = [word(len(r)) + r for r in records]
    blocks = [with_words[0:2], with_words[2:]]
    with open(os.path.join(folder, "claims.dat"), "wb") as f:
        f.write(b"".join(word(sum(map(len, b))) + b"".join(b) for b in blocks))
    with open(os.path.join(folder, "claims.csv"), "w", encoding="utf-8", newline="") as f:
        f.write("".join(row + "\r\n" for row in rows))


main()
