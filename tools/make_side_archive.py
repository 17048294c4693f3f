#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Makes tarvix trust a private certification authority (CA), such as a
company's own, by writing a side archive beside the executable.

Usage: make_side_archive.py --add-ca CA_CERTIFICATE EXECUTABLE
       (installed as tarvix-make-side-archive)

The side archive is the executable's path with the extension of its file
name replaced by ".dat" (/usr/bin/tarvix.dat), the executable's symbolic
links followed; tarvix then reads all its resources from that file instead
of the archive appended to the executable. It is made from the appended
archive, with the CA certificate (PEM or DER; exactly one certificate whose
basic constraints say CA:TRUE) under its OpenSSL subject-hash name.

tarvix takes exactly three trust certificates, the ones resource.xml names
as certificate_1_name to certificate_3_name. The CA takes the third name's
place; the first two carried roots stay. Running the command again replaces
the CA, since it always starts from the appended archive. Removing the side
archive restores the carried roots.

Exit status 0 when the side archive was written, 1 when nothing was written.
"""
import argparse
import os
import re
import sys
import xml.etree.ElementTree as ElementTree
import zipfile

from cryptography import x509
from cryptography.hazmat.primitives import serialization

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_archive  # noqa: E402
import make_resource_table  # noqa: E402

CERTIFICATE_KEYS = ("certificate_1_name", "certificate_2_name", "certificate_3_name")
# The key whose certificate gives way to the CA.
REPLACED_KEY = "certificate_3_name"
PEM_BLOCK = re.compile(rb"-----BEGIN ([A-Z0-9 ]+)-----")


class Refusal(Exception):
    """Why nothing was written."""


def side_archive_path(executable):
    """The program's own rule: the last dot of the file name (not of a
    directory, not the name's first character) starts the extension."""
    name_start = executable.rfind("/") + 1
    dot = executable.rfind(".")
    return (executable[:dot] if dot > name_start else executable) + ".dat"


def load_ca(path):
    """The CA certificate in the file, or Refusal when the file holds
    anything else: not a certificate, more than one, a private key beside
    it, or a certificate that may not sign others."""
    try:
        with open(path, "rb") as source:
            data = source.read()
    except OSError as error:
        raise Refusal(f"cannot read {path}: {error.strerror}") from None
    blocks = PEM_BLOCK.findall(data)
    try:
        if blocks:
            if blocks != [b"CERTIFICATE"]:
                found = ", ".join(block.decode() for block in blocks)
                raise Refusal(f"{path} holds {found}: give a file with the CA's certificate alone")
            certificate = x509.load_pem_x509_certificate(data)
        else:
            certificate = x509.load_der_x509_certificate(data)
    except ValueError:
        raise Refusal(f"{path} is not an X.509 certificate (PEM or DER)") from None
    try:
        constraints = certificate.extensions.get_extension_for_class(x509.BasicConstraints).value
    except x509.ExtensionNotFound:
        constraints = None
    if constraints is None or not constraints.ca:
        raise Refusal(f"{path} is not a CA certificate: its basic constraints do not say CA:TRUE")
    try:
        usage = certificate.extensions.get_extension_for_class(x509.KeyUsage).value
    except x509.ExtensionNotFound:
        usage = None
    if usage is not None and not usage.key_cert_sign:
        raise Refusal(f"{path} is not a CA certificate: its key usage does not allow signing certificates")
    return certificate


def appended_entries(executable):
    """The entries of the archive appended to the executable, in order."""
    try:
        with zipfile.ZipFile(executable) as archive:
            return [(info.filename, archive.read(info)) for info in archive.infolist()]
    except OSError as error:
        raise Refusal(f"cannot read {executable}: {error.strerror}") from None
    except zipfile.BadZipFile:
        raise Refusal(f"{executable} carries no resource archive (a stripped copy has lost it)") from None


def certificate_names(entries):
    """The values of the certificate keys in the archive's resource table."""
    table = dict(entries).get(make_archive.RESOURCE_TABLE)
    try:
        root = ElementTree.fromstring(table) if table is not None else None
    except ElementTree.ParseError:
        root = None
    strings = {} if root is None else {
        element.get("name"): (element.text or "").strip() for element in root.findall("string")}
    names = [strings.get(key) for key in CERTIFICATE_KEYS]
    present = {name for name, _ in entries}
    if any(name not in present for name in names):
        raise Refusal("the executable's resource table does not name three certificates of its archive")
    return names


def subject_of(pem):
    return x509.load_pem_x509_certificate(pem).subject.rfc4514_string()


def make_side_archive(ca_path, executable, openssl="openssl"):
    """Writes the side archive; returns its path and the lines that say
    what the program beside it now trusts."""
    ca = load_ca(ca_path)
    executable = os.path.realpath(executable)
    entries = appended_entries(executable)
    names = certificate_names(entries)
    pems = dict(entries)
    replaced = CERTIFICATE_KEYS.index(REPLACED_KEY)
    kept = [name for index, name in enumerate(names) if index != replaced]
    ca_pem = ca.public_bytes(serialization.Encoding.PEM)
    # Numbered after the kept names, so a CA whose subject hash equals one of
    # theirs gets the next sequence number.
    try:
        ca_name = make_archive.certificate_names(openssl, [pems[name] for name in kept] + [ca_pem])[-1]
    except OSError as error:
        raise Refusal(f"cannot run {openssl}: {error.strerror}") from None
    new_names = list(names)
    new_names[replaced] = ca_name
    table = make_resource_table.build(new_names).encode("utf-8")
    others = [(name, data) for name, data in entries
              if name not in names and name != make_archive.RESOURCE_TABLE]
    side = side_archive_path(executable)
    try:
        make_archive.write_entries(side, others + [(name, pems[name]) for name in kept]
                                   + [(ca_name, ca_pem), (make_archive.RESOURCE_TABLE, table)])
        # Whoever may change this file decides what the program trusts.
        os.chmod(side, 0o644)
    except OSError as error:
        raise Refusal(f"cannot write {error.filename or side}: {error.strerror}") from None
    except ValueError as error:
        raise Refusal(f"the executable's archive cannot take the CA: {error}") from None
    trusted = [f"  {subject_of(pems[name])} ({name})" for name in kept]
    return side, [*trusted, f"  {ca.subject.rfc4514_string()} ({ca_name}), in place of "
                            f"{subject_of(pems[names[replaced]])}"]


def main():
    parser = argparse.ArgumentParser(
        description="Writes a side archive beside the tarvix executable that trusts a private CA.")
    parser.add_argument("--add-ca", required=True, metavar="CA_CERTIFICATE",
                        help="the CA's certificate, PEM or DER")
    parser.add_argument("executable", help="the tarvix executable, for example /usr/bin/tarvix")
    arguments = parser.parse_args()
    try:
        side, trusted = make_side_archive(arguments.add_ca, arguments.executable)
    except Refusal as refusal:
        sys.exit(f"{parser.prog}: {refusal}; nothing written")
    print(f"Wrote {side}; the tarvix beside it trusts:", *trusted, sep="\n")


if __name__ == "__main__":
    main()
