#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Makes tarvix trust private certification authorities (CAs), such as a
company's own, by writing a side archive beside the executable.

Usage: make_side_archive.py [--ca-dir DIR] --add-ca CA_CERTIFICATE... EXECUTABLE
       make_side_archive.py [--ca-dir DIR] --remove EXECUTABLE
       make_side_archive.py [--ca-dir DIR] --rebuild EXECUTABLE
       (installed as tarvix-make-side-archive)

EXECUTABLE is a path, or a name without a slash looked up on PATH. The side
archive is the executable's path with the extension of its file name
replaced by ".dat" (/usr/bin/tarvix.dat), the executable's symbolic links
followed; tarvix then reads all its resources from that file instead of the
archive appended to the executable. It is made from the appended archive,
with each CA certificate (PEM or DER; exactly one certificate whose basic
constraints say CA:TRUE) under its OpenSSL subject-hash name.

tarvix takes exactly three trust certificates, the ones resource.xml names
as certificate_1_name to certificate_3_name, so at most three CAs are
given: the first takes the third name's place, the second the second's,
the third the first's; the carried roots of the other names stay. Each
--add-ca states the whole set: a CA given before and not again is dropped.

The CAs are kept in a CA directory (--ca-dir; /etc/tarvix/ca for an
executable in /usr/bin, where the package installs it) as 1.pem, 2.pem and
3.pem in the order given. --rebuild makes the side archive again from the
kept CAs and the executable's appended archive (the package does it on
every install or upgrade, so the side archive never carries an older
executable's resources): every N.pem present counts, in the order of the
numbers, whatever numbers are missing; one it refuses (a symbolic link, not
a regular file, writable by someone other than root or the user running
the command, not a CA, a CA kept before, a fourth) is skipped with one line
on standard error saying which and why, and so is the whole directory when
someone else could write to it; without a CA left, the side archive is
removed. --remove deletes the side archive and the kept CAs, so the
executable trusts its carried roots again.

The side archive decides what the program trusts, so it is written only
into a directory owned by the user running the command or by root and not
writable by group or others (unless the sticky bit is set), never through a
symbolic link, and replaced whole by a rename.

Exit status 0 when everything asked was done, 1 when nothing was written.
"""
import argparse
import errno
import os
import re
import secrets
import shutil
import stat
import sys
import xml.etree.ElementTree as ElementTree
import zipfile

from cryptography import x509
from cryptography.hazmat.primitives import serialization

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_archive  # noqa: E402
import make_resource_table  # noqa: E402

CERTIFICATE_KEYS = ("certificate_1_name", "certificate_2_name", "certificate_3_name")
# The keys whose certificates give way to the first, second and third CA.
REPLACEMENT_ORDER = ("certificate_3_name", "certificate_2_name", "certificate_1_name")
PEM_BLOCK = re.compile(rb"-----BEGIN ([A-Z0-9 ]+)-----")
# Where the package installs the executables, and where their CAs are kept.
PACKAGE_BINDIR = "/usr/bin"
PACKAGE_CA_DIR = "/etc/tarvix/ca"
KEPT_NAMES = ("1.pem", "2.pem", "3.pem")
# Any kept CA's name: those beyond KEPT_NAMES count too, as someone may have
# numbered them by hand.
KEPT_NAME = re.compile(r"^([0-9]+)\.pem$")


class Refusal(Exception):
    """Why nothing was written."""


def warn(text):
    print(f"{os.path.basename(sys.argv[0])}: {text}", file=sys.stderr)


def side_archive_path(executable):
    """The program's own rule: the last dot of the file name (not of a
    directory, not the name's first character) starts the extension."""
    name_start = executable.rfind("/") + 1
    dot = executable.rfind(".")
    return (executable[:dot] if dot > name_start else executable) + ".dat"


def find_executable(name):
    """The executable's real path; a name without a slash is looked up on
    PATH, as the shell does."""
    if "/" not in name:
        found = shutil.which(name)
        if found is None:
            raise Refusal(f"no executable {name} on PATH; give its path")
        name = found
    return os.path.realpath(name)


def default_ca_dir(executable):
    return PACKAGE_CA_DIR if os.path.dirname(executable) == PACKAGE_BINDIR else None


def parse_ca(data, path):
    """The CA certificate in data, or Refusal when it holds anything else:
    not a certificate, more than one, a private key beside it, or a
    certificate that may not sign others."""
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


def load_cas(paths):
    if len(paths) > len(REPLACEMENT_ORDER):
        raise Refusal(f"{len(paths)} CAs given: tarvix takes three trust certificates, so at most three CAs")
    cas = []
    for path in paths:
        try:
            with open(path, "rb") as source:
                data = source.read()
        except OSError as error:
            raise Refusal(f"cannot read {path}: {error.strerror}") from None
        ca = parse_ca(data, path)
        if any(ca == earlier for earlier in cas):
            raise Refusal(f"{path} holds a CA given before")
        cas.append(ca)
    return cas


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


def side_archive_entries(entries, cas, openssl):
    """The side archive's entries and the lines that say what the program
    beside it then trusts, in the order of the certificate names."""
    names = certificate_names(entries)
    pems = dict(entries)
    replaced = [CERTIFICATE_KEYS.index(key) for key in REPLACEMENT_ORDER[:len(cas)]]
    kept = [index for index in range(len(names)) if index not in replaced]
    ca_pems = [ca.public_bytes(serialization.Encoding.PEM) for ca in cas]
    # Numbered after the kept names, so a CA whose subject hash equals one of
    # theirs gets the next sequence number.
    try:
        all_names = make_archive.certificate_names(openssl, [pems[names[index]] for index in kept] + ca_pems)
    except OSError as error:
        raise Refusal(f"cannot run {openssl}: {error.strerror}") from None
    new_names, new_pems, trusted = list(names), dict(), {}
    for index in kept:
        new_pems[names[index]] = pems[names[index]]
        trusted[index] = f"  {subject_of(pems[names[index]])} ({names[index]})"
    for index, ca, ca_pem, ca_name in zip(replaced, cas, ca_pems, all_names[len(kept):]):
        new_names[index] = ca_name
        new_pems[ca_name] = ca_pem
        trusted[index] = (f"  {ca.subject.rfc4514_string()} ({ca_name}), in place of "
                          f"{subject_of(pems[names[index]])}")
    table = make_resource_table.build(new_names).encode("utf-8")
    others = [(name, data) for name, data in entries
              if name not in names and name != make_archive.RESOURCE_TABLE]
    side_entries = others + list(new_pems.items()) + [(make_archive.RESOURCE_TABLE, table)]
    return side_entries, [trusted[index] for index in range(len(names))]


class Directory:
    """A directory held open, so that what is checked is where the files are
    written: a rename of its path cannot swap it afterwards."""

    def __init__(self, path):
        self.path = path
        try:
            self.fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
        except OSError as error:
            raise Refusal(f"cannot open the directory {path}: {error.strerror}") from None
        status = os.fstat(self.fd)
        if status.st_uid not in (0, os.geteuid()):
            self.close()
            raise Refusal(f"{path} is owned by user {status.st_uid}: whoever owns it decides what tarvix "
                          "trusts, so only root or the user running this command may")
        if status.st_mode & (stat.S_IWGRP | stat.S_IWOTH) and not status.st_mode & stat.S_ISVTX:
            self.close()
            raise Refusal(f"{path} is writable by group or others, who could replace what is written there")

    def close(self):
        os.close(self.fd)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def refuse_link(self, name):
        try:
            if stat.S_ISLNK(os.lstat(name, dir_fd=self.fd).st_mode):
                raise Refusal(f"{os.path.join(self.path, name)} is a symbolic link: remove it first")
        except FileNotFoundError:
            pass

    def replace(self, name, write):
        """Writes a new file, mode 0644, through write(file) under a fresh
        name that no one else can have planted, and renames it over name."""
        temporary = f".{name}.{secrets.token_hex(8)}"
        fd = os.open(temporary, os.O_RDWR | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600,
                     dir_fd=self.fd)
        try:
            with os.fdopen(fd, "w+b") as out:
                os.fchmod(out.fileno(), 0o644)
                write(out)
                out.flush()
                os.fsync(out.fileno())
            os.rename(temporary, name, src_dir_fd=self.fd, dst_dir_fd=self.fd)
        except BaseException:
            os.unlink(temporary, dir_fd=self.fd)
            raise
        os.fsync(self.fd)

    def read_trusted(self, name):
        """The bytes of the regular file name, or None when it is absent;
        Refusal when someone else could have written it."""
        path = os.path.join(self.path, name)
        try:
            fd = os.open(name, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC, dir_fd=self.fd)
        except FileNotFoundError:
            return None
        except OSError as error:
            if error.errno == errno.ELOOP:
                raise Refusal(f"{path} is a symbolic link") from None
            raise Refusal(f"cannot read {path}: {error.strerror}") from None
        status = os.fstat(fd)
        if not stat.S_ISREG(status.st_mode):
            os.close(fd)
            raise Refusal(f"{path} is not a regular file")
        with os.fdopen(fd, "rb") as source:
            if status.st_uid not in (0, os.geteuid()) or status.st_mode & (stat.S_IWGRP | stat.S_IWOTH):
                raise Refusal(f"{path} could have been written by someone other than root or the user "
                              "running this command")
            return source.read()

    def kept_names(self):
        """The names of the kept CAs, in the order of their numbers."""
        names = [name for name in os.listdir(self.fd) if KEPT_NAME.match(name)]
        return sorted(names, key=lambda name: int(KEPT_NAME.match(name).group(1)))

    def remove(self, name):
        """True when name was there and is gone."""
        try:
            os.unlink(name, dir_fd=self.fd)
            return True
        except FileNotFoundError:
            return False


def open_ca_dir(path):
    """The CA directory, made root's way (0755) when missing."""
    try:
        os.makedirs(path, mode=0o755, exist_ok=True)
    except OSError as error:
        raise Refusal(f"cannot make the directory {path}: {error.strerror}") from None
    return Directory(path)


def write_side_archive(executable, cas, openssl, ca_dir=None):
    """Writes the side archive beside the executable that trusts the CAs,
    and keeps the CAs in ca_dir; returns its path and the lines that say
    what the program beside it now trusts."""
    side = side_archive_path(executable)
    entries, trusted = side_archive_entries(appended_entries(executable), cas, openssl)
    with Directory(os.path.dirname(side)) as directory:
        directory.refuse_link(os.path.basename(side))
        try:
            if ca_dir is not None:
                keep_cas(ca_dir, cas)
            directory.replace(os.path.basename(side), lambda out: make_archive.write_zip(out, entries))
        except OSError as error:
            raise Refusal(f"cannot write {error.filename or side}: {error.strerror}") from None
        except ValueError as error:
            raise Refusal(f"the executable's archive cannot take the CA: {error}") from None
    return side, trusted


def keep_cas(ca_dir, cas):
    with open_ca_dir(ca_dir) as directory:
        for name, ca in zip(KEPT_NAMES, cas):
            directory.replace(name, lambda out, ca=ca: out.write(ca.public_bytes(serialization.Encoding.PEM)))
        for name in directory.kept_names():
            if name not in KEPT_NAMES[:len(cas)]:
                directory.remove(name)


def kept_cas(ca_dir):
    """The CAs kept in ca_dir, in the order of their numbers; they decide
    what the program trusts, so each is taken only where no one else could
    have put it, and one refused is skipped with a line saying why."""
    try:
        directory = Directory(ca_dir)
    except Refusal as refusal:
        warn(f"skipped every kept CA: {refusal}")
        return []
    cas = []
    with directory:
        for name in directory.kept_names():
            path = os.path.join(ca_dir, name)
            try:
                if len(cas) == len(REPLACEMENT_ORDER):
                    raise Refusal(f"{path} is a fourth CA: tarvix takes three trust certificates")
                data = directory.read_trusted(name)
                if data is None:
                    continue
                ca = parse_ca(data, path)
                if any(ca == earlier for earlier in cas):
                    raise Refusal(f"{path} holds a CA kept before")
                cas.append(ca)
            except Refusal as refusal:
                warn(f"skipped: {refusal}")
    return cas


def remove_side_archive(executable, ca_dir=None):
    """Deletes the side archive and the kept CAs; returns the lines that say so."""
    side = side_archive_path(executable)
    with Directory(os.path.dirname(side)) as directory:
        removed = directory.remove(os.path.basename(side))
    lines = [f"Removed {side}" if removed else f"No {side} to remove"]
    if ca_dir is not None and os.path.isdir(ca_dir):
        with Directory(ca_dir) as directory:
            if any([directory.remove(name) for name in directory.kept_names()]):
                lines.append(f"Removed the CAs kept in {ca_dir}")
    return lines + ["The tarvix beside it trusts its carried roots."]


def run(arguments):
    executable = find_executable(arguments.executable)
    ca_dir = arguments.ca_dir or default_ca_dir(executable)
    if arguments.remove:
        return remove_side_archive(executable, ca_dir)
    if arguments.rebuild:
        if ca_dir is None:
            raise Refusal(f"no CA directory for {executable}: give --ca-dir")
        cas = kept_cas(ca_dir) if os.path.isdir(ca_dir) else []
        if not cas:
            return remove_side_archive(executable)
        side, trusted = write_side_archive(executable, cas, arguments.openssl)
    else:
        side, trusted = write_side_archive(executable, load_cas(arguments.add_ca), arguments.openssl, ca_dir)
    lines = [f"Wrote {side}; the tarvix beside it trusts:", *trusted]
    if ca_dir is not None:
        lines.append(f"The CAs are kept in {ca_dir}; --rebuild makes the side archive again from them.")
    return lines


def parse_arguments():
    parser = argparse.ArgumentParser(
        description="Writes a side archive beside the tarvix executable that trusts private CAs.")
    action = parser.add_mutually_exclusive_group(required=True)
    action.add_argument("--add-ca", nargs="+", metavar="CA_CERTIFICATE",
                        help="up to three CA certificates, PEM or DER; the first takes the place of the third "
                             "carried root, the second of the second, the third of the first")
    action.add_argument("--remove", action="store_true",
                        help="delete the side archive and the kept CAs: back to the carried roots")
    action.add_argument("--rebuild", action="store_true",
                        help="make the side archive again from the kept CAs (or delete it when none is kept)")
    parser.add_argument("--ca-dir", metavar="DIR",
                        help=f"where the CAs are kept (default: {PACKAGE_CA_DIR} for an executable in "
                             f"{PACKAGE_BINDIR}, else nowhere)")
    parser.add_argument("--openssl", default="openssl", help=argparse.SUPPRESS)
    parser.add_argument("executable", nargs="?",
                        help="the tarvix executable: a path, or a name looked up on PATH, for example tarvix")
    arguments = parser.parse_args()
    # --add-ca takes every path after it, the executable last.
    if arguments.executable is None and arguments.add_ca and len(arguments.add_ca) > 1:
        arguments.executable = arguments.add_ca.pop()
    if arguments.executable is None:
        parser.error("the executable is missing")
    return parser, arguments


def main():
    parser, arguments = parse_arguments()
    try:
        lines = run(arguments)
    except Refusal as refusal:
        sys.exit(f"{parser.prog}: {refusal}; nothing written")
    print(*lines, sep="\n")


if __name__ == "__main__":
    main()
