#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Builds the trimmed ICU data package the program carries in its archive.

Usage: make_icu_data.py ICUDATA_LIBRARY PACKAGE_NAME ICUPKG OUTPUT.dat

ICUDATA_LIBRARY is the installed ICU data library (libicudata.so.NN, an ELF
shared object); its symbol <name>_dat (icudt72_dat for the package icudt72l)
holds the whole common data package. PACKAGE_NAME is ICU's U_ICUDATA_NAME
(icudt72l). The package is copied out and trimmed with icupkg to what the
program uses: every locale's own data (numbers, dates and times), the
supplemental data that number and date formatting read, the converter alias
table, and the word-break rules. Collation, the display-name, currency,
unit and zone trees, transliteration, converters, normalisation and the
break dictionaries are left out.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile

# Items at the top of the package that are neither locale data nor needed by
# number and date formatting.
UNUSED_TOP_LEVEL = {
    "confusables.cfu", "currencyNumericCodes.res", "genderList.res", "grammaticalFeatures.res",
    "langInfo.res", "nfkc.nrm", "nfkc_cf.nrm", "uemoji.icu", "ulayout.icu", "unames.icu",
    "units.res", "uts46.nrm",
}
KEPT_TOP_LEVEL_OTHER = {"cnvalias.icu"}
WORD_BREAK_RULES = re.compile(r"brkitr/(word[^/]*\.brk|[^/]*\.res)")


def keep(item):
    if "/" not in item:
        if item in UNUSED_TOP_LEVEL:
            return False
        return item.endswith(".res") or item in KEPT_TOP_LEVEL_OTHER
    return WORD_BREAK_RULES.fullmatch(item) is not None


# Per ELF class (1: 32-bit, 2: 64-bit): where the section table's offset and
# its entry size and count stand in the file header, the section header
# layout, and the symbol layout with the positions of its name, section
# index, value and size fields.
ELF_LAYOUTS = {
    1: (0x20, "<I", 0x2E, "<IIIIIIIIII", "<IIIBBH", (0, 5, 1, 2)),
    2: (0x28, "<Q", 0x3A, "<IIQQQQIIQQ", "<IBBHQQ", (0, 3, 4, 5)),
}


def read_symbol(library, symbol):
    """The bytes of a defined symbol of a little-endian ELF file."""
    with open(library, "rb") as f:
        image = f.read()
    if image[:4] != b"\x7fELF" or image[4] not in ELF_LAYOUTS or image[5] != 1:
        sys.exit(f"make_icu_data.py: {library} is not a little-endian ELF file")
    table_at, table_format, counts_at, section_format, symbol_format, fields = ELF_LAYOUTS[image[4]]
    section_offset, = struct.unpack_from(table_format, image, table_at)
    entry_size, count = struct.unpack_from("<HH", image, counts_at)
    sections = [struct.unpack_from(section_format, image, section_offset + i * entry_size) for i in range(count)]
    for kind in (11, 2):  # the dynamic symbol table first, then the full one
        for section in sections:
            if section[1] != kind:
                continue
            strings = sections[section[6]]
            for offset in range(section[4], section[4] + section[5], section[9]):
                entry = struct.unpack_from(symbol_format, image, offset)
                name_at, index, value, size = (entry[i] for i in fields)
                start = strings[4] + name_at
                if image[start:image.index(b"\0", start)] != symbol.encode() or index == 0:
                    continue
                holder = sections[index]
                file_offset = holder[4] + value - holder[3]
                return image[file_offset:file_offset + size]
    sys.exit(f"make_icu_data.py: no symbol {symbol} in {library}")


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    library, package, icupkg, output = sys.argv[1:]
    data = read_symbol(library, package[:-1] + "_dat")
    with tempfile.TemporaryDirectory() as work:
        # icupkg wants the file named after the package it holds.
        full = os.path.join(work, package + ".dat")
        with open(full, "wb") as f:
            f.write(data)
        listing = subprocess.run([icupkg, "-l", full], check=True, capture_output=True, text=True).stdout
        unused = [item for item in listing.split() if not keep(item)]
        remove_list = os.path.join(work, "remove.txt")
        with open(remove_list, "w") as f:
            f.write("\n".join(unused) + "\n")
        # The output's name gives the prefix of its item names, so it is
        # named after the package too.
        os.mkdir(os.path.join(work, "trimmed"))
        trimmed = os.path.join(work, "trimmed", package + ".dat")
        # The break-rule table names the line and sentence rules and the
        # dictionaries that are left out on purpose.
        subprocess.run([icupkg, "--ignore-deps", "-r", remove_list, full, trimmed], check=True, capture_output=True)
        with open(trimmed, "rb") as f:
            result = f.read()
    with open(output, "wb") as f:
        f.write(result)


if __name__ == "__main__":
    main()
