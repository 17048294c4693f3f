#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the resource table resource.xml that names the trust certificates.

Usage: make_resource_table.py OUTPUT.xml CERT1 CERT2 CERT3

CERT1 to CERT3 are the file names of the three trust certificates inside the
archive, each the OpenSSL subject-hash name "xxxxxxxx.0"
(openssl x509 -subject_hash -noout -in cert.pem, then ".0"). The program
reads them back under the keys certificate_1_name to certificate_3_name.
"""
import re
import sys

# The namespace of the archive-listing elements; the program never reads it.
NAMESPACE = "urn:vantrel:resource"
HASH_NAME = re.compile(r"[0-9a-f]{8}\.[0-9]")


def build(names):
    """The table's text; refuses names that are not subject-hash names, so
    nothing in them needs escaping."""
    for name in names:
        if not HASH_NAME.fullmatch(name):
            raise ValueError(f"not a subject-hash file name: {name!r}")
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<resource>",
             '  <string name="VANTREL_INTERNAL"/>']
    for number, name in enumerate(names, 1):
        lines.append(f'  <string name="certificate_{number}_name">{name}</string>')
    for name in names:
        lines.append(f'  <vantrel:file xmlns:vantrel="{NAMESPACE}" href="{name}"/>')
    lines.append("</resource>")
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    try:
        text = build(sys.argv[2:])
    except ValueError as error:
        sys.exit(f"make_resource_table.py: {error}")
    with open(sys.argv[1], "w", encoding="utf-8", newline="\n") as output:
        output.write(text)


if __name__ == "__main__":
    main()
