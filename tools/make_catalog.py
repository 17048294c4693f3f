#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Builds the message catalog tarvix.msg from its source list.

Usage: make_catalog.py SOURCE.tsv OUTPUT.msg

The source has one message per line: slot, form (w = UTF-16, n = 8-bit) and
text, separated by tabs; '#' starts a comment line. Every slot not listed
gets the empty UTF-16 text. UTF-16 texts come first in slot order, then the
8-bit ones, as the catalog readers expect.
"""
import struct
import sys

SLOT_COUNT = 1189


def read_source(path):
    messages = {}
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            slot, form, text = line.split("\t", 2)
            slot = int(slot)
            if not 0 <= slot < SLOT_COUNT or form not in ("w", "n") or slot in messages:
                sys.exit(f"{path}:{number}: bad or repeated slot entry")
            messages[slot] = (form, text)
    return messages


def build(messages):
    block = bytearray()
    offsets = [0] * SLOT_COUNT
    empty_wide = None
    for slot in range(SLOT_COUNT):
        form, text = messages.get(slot, ("w", ""))
        if form != "w":
            continue
        if text == "" and empty_wide is not None:
            offsets[slot] = empty_wide
            continue
        offsets[slot] = len(block)
        if text == "":
            empty_wide = len(block)
        block += text.encode("utf-16-le") + b"\0\0"
    for slot in range(SLOT_COUNT):
        form, text = messages.get(slot, ("w", ""))
        if form == "n":
            offsets[slot] = len(block)
            block += text.encode("latin-1") + b"\0"
    header = struct.pack("<II", SLOT_COUNT, len(block))
    return header + struct.pack(f"<{SLOT_COUNT}I", *offsets) + bytes(block)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    data = build(read_source(sys.argv[1]))
    with open(sys.argv[2], "wb") as output:
        output.write(data)


if __name__ == "__main__":
    main()
