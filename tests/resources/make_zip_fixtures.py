#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the ZIP fixtures of the ZIP reader tests into a directory.

Usage: make_zip_fixtures.py DIRECTORY

Every archive is made by Python's zipfile; the damaged ones are a real
archive with a few bytes changed afterwards. The payloads are written beside
them (payload_*.bin) so the tests can compare what they read.
"""
import functools
import io
import os
import random
import struct
import sys
import zipfile

HELLO = b"Hello, world\n"


@functools.lru_cache(maxsize=None)
def big_payload():
    # Compressible but not trivial, and several input buffers long when
    # deflated, so inflation needs more than one refill.
    rng = random.Random(7)
    words = [b"alpha", b"beta", b"gamma", b"delta", b"\x00\xff", b"\n"]
    picks = rng.choices(words, k=60000)
    noise = rng.randbytes(len(picks))
    return b"".join(word + noise[i:i + 1] for i, word in enumerate(picks))


def basic_zip(entries=None):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, data, method in entries or basic_entries():
            archive.writestr(zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0)), data, compress_type=method)
    return buffer.getvalue()


def basic_entries():
    return [
        ("hello.txt", HELLO, zipfile.ZIP_STORED),
        ("data/big.bin", big_payload(), zipfile.ZIP_DEFLATED),
        ("empty.txt", b"", zipfile.ZIP_DEFLATED),
        ("UPPER.TXT", b"upper", zipfile.ZIP_STORED),
        ("back\\slash", b"stored with a backslash", zipfile.ZIP_STORED),
        ("icudt38l.dat", b"not really icu data", zipfile.ZIP_DEFLATED),
    ]


def end_record_offset(data):
    return data.rindex(b"PK\x05\x06")


def central_record_offset(data, index=0):
    offset = data.index(b"PK\x01\x02")
    for _ in range(index):
        offset = data.index(b"PK\x01\x02", offset + 4)
    return offset


def patched(data, offset, fmt, value):
    data = bytearray(data)
    struct.pack_into(fmt, data, offset, value)
    return bytes(data)


def with_comment(length):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        archive.writestr("hello.txt", HELLO)
        archive.comment = b"c" * length
    return buffer.getvalue()


def appended_absolute(prefix):
    # zipfile in append mode on a file that is not an archive adds the
    # archive behind it with offsets counted from the start of the file, as
    # self-extracting archives are made.
    buffer = io.BytesIO(prefix)
    with zipfile.ZipFile(buffer, "a") as archive:
        archive.writestr("hello.txt", HELLO)
        archive.writestr("data/big.bin", big_payload(), compress_type=zipfile.ZIP_DEFLATED)
    return buffer.getvalue()


def with_data_descriptor():
    # Written to a stream that cannot seek, zipfile puts sizes and CRC behind
    # the data and sets flag bit 3.
    class Unseekable(io.RawIOBase):
        def __init__(self):
            self.data = bytearray()

        def writable(self):
            return True

        def write(self, b):
            self.data += b
            return len(b)

    sink = Unseekable()
    with zipfile.ZipFile(sink, "w", compression=zipfile.ZIP_DEFLATED) as archive:
        with archive.open("hello.txt", "w") as entry:
            entry.write(HELLO)
    return bytes(sink.data)


def altered_stored():
    data = basic_zip([("hello.txt", HELLO, zipfile.ZIP_STORED)])
    position = data.index(HELLO)
    return data[:position] + b"J" + data[position + 1:]


def main():
    directory = sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    basic = basic_zip()
    prefix = bytes(random.Random(3).randrange(256) for _ in range(5000)).replace(b"PK", b"QK")
    end = end_record_offset(basic)
    first = central_record_offset(basic)
    local_of_first = 0
    fixtures = {
        "basic.zip": basic,
        "appended_relative.bin": prefix + basic,
        "appended_absolute.bin": appended_absolute(prefix),
        "comment_65513.zip": with_comment(65513),
        "comment_65514.zip": with_comment(65514),
        "size_23.bin": basic[:1] + basic[end:end + 22],
        "no_entries.zip": zipfile_empty_with_comment(),
        "disk_1.zip": patched(basic, end + 4, "<H", 1),
        "method_12.zip": basic_zip([("packed.bin", b"bzip2 " * 100, zipfile.ZIP_BZIP2)]),
        "altered.zip": altered_stored(),
        "local_crc_differs.zip": patched(basic, local_of_first + 14, "<I", 0x12345678),
        "local_offset_beyond.zip": patched(basic, first + 42, "<I", len(basic) + 100),
        "record_overruns.zip": patched(basic, central_record_offset(basic, 5) + 28, "<H", 0xFFFF),
        "data_descriptor.zip": with_data_descriptor(),
        "payload_hello.bin": HELLO,
        "payload_big.bin": big_payload(),
    }
    for name, data in fixtures.items():
        with open(os.path.join(directory, name), "wb") as out:
            out.write(data)


def zipfile_empty_with_comment():
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        archive.comment = b"an archive without entries"
    return buffer.getvalue()


if __name__ == "__main__":
    main()
