#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Tests of tools/make_side_archive.py run as a command on a copy of the
built executable: which files it takes as a CA, what the side archive then
holds, and that a refusal leaves what was there untouched. That the program
then trusts the CA is shown end to end in tests/app/check_run_test.py.

Environment: TARVIX_SOURCE_DIR, TARVIX_EXE (the built executable).
"""
import datetime
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

SOURCE_DIR = os.environ["TARVIX_SOURCE_DIR"]
EXECUTABLE = os.environ["TARVIX_EXE"]
SCRIPT = os.path.join(SOURCE_DIR, "tools", "make_side_archive.py")
sys.path.insert(0, os.path.join(SOURCE_DIR, "tools"))
import make_archive  # noqa: E402
import make_side_archive  # noqa: E402

CARRIED = ["607986c7.0", "dd8e9d41.0", "4042bcee.0"]
PEM = serialization.Encoding.PEM
DER = serialization.Encoding.DER


def certificate(name, ca=True, key_cert_sign=True, constraints=True):
    """A self-signed certificate and its key."""
    key = ec.generate_private_key(ec.SECP256R1())
    subject = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, name)])
    now = datetime.datetime.now(datetime.timezone.utc)
    builder = (x509.CertificateBuilder().subject_name(subject).issuer_name(subject)
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(now - datetime.timedelta(days=1))
               .not_valid_after(now + datetime.timedelta(days=30)))
    if constraints:
        builder = builder.add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True)
    builder = builder.add_extension(x509.KeyUsage(
        digital_signature=True, key_cert_sign=key_cert_sign, crl_sign=key_cert_sign,
        content_commitment=False, key_encipherment=False, data_encipherment=False,
        key_agreement=False, encipher_only=False, decipher_only=False), critical=True)
    return builder.sign(key, hashes.SHA256()), key


def key_pem(key):
    return key.private_bytes(PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption())


class MakeSideArchiveTest(unittest.TestCase):

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tarvix-side-")
        self.addCleanup(shutil.rmtree, self.work)
        self.tool = os.path.join(self.work, "tarvix")
        shutil.copy(EXECUTABLE, self.tool)
        self.side = self.tool + ".dat"

    def write(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def make(self, ca_path, executable=None):
        return subprocess.run([sys.executable, SCRIPT, "--add-ca", ca_path, executable or self.tool],
                              capture_output=True, text=True, timeout=60)

    def side_entries(self):
        with zipfile.ZipFile(self.side) as archive:
            return {name: archive.read(name) for name in archive.namelist()}

    def test_files_that_are_not_one_ca_certificate_are_refused_and_nothing_changes(self):
        ca, ca_key = certificate("Refused CA")
        other, _ = certificate("Other CA")
        leaf, _ = certificate("service.example", ca=False)
        bare, _ = certificate("No constraints", constraints=False)
        signer, _ = certificate("Signs no certificates", key_cert_sign=False)
        rows = [
            (leaf.public_bytes(PEM), "is not a CA certificate: its basic constraints do not say CA:TRUE"),
            (bare.public_bytes(PEM), "is not a CA certificate: its basic constraints do not say CA:TRUE"),
            (signer.public_bytes(PEM), "is not a CA certificate: its key usage does not allow signing"),
            (ca.public_bytes(PEM) + key_pem(ca_key), "holds CERTIFICATE, PRIVATE KEY: give a file with"),
            (ca.public_bytes(PEM) + other.public_bytes(PEM), "holds CERTIFICATE, CERTIFICATE: give a file"),
            (b"company CA, see the intranet\n", "is not an X.509 certificate (PEM or DER)"),
            (b"", "is not an X.509 certificate (PEM or DER)"),
        ]
        previous = b"the side archive made before"
        for number, (data, message) in enumerate(rows):
            with self.subTest(row=number, message=message):
                self.write("tarvix.dat", previous)
                made = self.make(self.write(f"ca-{number}.pem", data))
                self.assertEqual(made.returncode, 1)
                self.assertIn(message, made.stderr)
                self.assertTrue(made.stderr.rstrip().endswith("; nothing written"), made.stderr)
                with open(self.side, "rb") as side:
                    self.assertEqual(side.read(), previous)
                self.assertFalse(os.path.exists(self.side + ".part"))

    def test_executable_without_its_archive_is_refused(self):
        ca, _ = certificate("Company CA")
        stripped = self.write("stripped", b"\x7fELF and no archive")
        made = self.make(self.write("ca.pem", ca.public_bytes(PEM)), stripped)
        self.assertEqual(made.returncode, 1)
        self.assertIn("carries no resource archive", made.stderr)
        self.assertFalse(os.path.exists(stripped + ".dat"))

    def test_ca_takes_the_third_certificate_name_and_the_other_entries_stay(self):
        with zipfile.ZipFile(self.tool) as carried:
            carried_entries = {name: carried.read(name) for name in carried.namelist()}
        for label, encoding in (("PEM", PEM), ("DER", DER)):
            with self.subTest(encoding=label):
                ca, _ = certificate(f"Company CA {label}")
                made = self.make(self.write("company-ca.crt", ca.public_bytes(encoding)))
                self.assertEqual(made.returncode, 0, made.stderr)
                ca_name = make_archive.subject_hash("openssl", ca.public_bytes(PEM)) + ".0"
                entries = self.side_entries()
                table = ElementTree.fromstring(entries.pop("resource.xml"))
                names = [table.find(f"string[@name='certificate_{n}_name']").text for n in (1, 2, 3)]
                self.assertEqual(names, CARRIED[:2] + [ca_name])
                # Always made from the appended archive: a second run leaves no earlier CA behind.
                expected = {name: data for name, data in carried_entries.items()
                            if name not in (CARRIED[2], "resource.xml")}
                expected[ca_name] = ca.public_bytes(PEM)
                self.assertEqual(entries, expected)
                self.assertEqual(os.stat(self.side).st_mode & 0o777, 0o644)
                self.assertIn(f"CN=Company CA {label} ({ca_name}), in place of CN=ISRG Root X1",
                              made.stdout)

    def test_side_archive_lies_beside_the_linked_file(self):
        ca, _ = certificate("Company CA")
        os.mkdir(os.path.join(self.work, "bin"))
        link = os.path.join(self.work, "bin", "tarvix")
        os.symlink(self.tool, link)
        made = self.make(self.write("ca.pem", ca.public_bytes(PEM)), link)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertTrue(os.path.exists(self.side))
        self.assertFalse(os.path.exists(link + ".dat"))

    def test_planted_link_at_a_temporary_name_is_not_followed(self):
        victim = self.write("victim", b"root's own file\n")
        os.chmod(victim, 0o600)
        os.symlink(victim, self.side + ".part")
        ca, _ = certificate("Company CA")
        made = self.make(self.write("ca.pem", ca.public_bytes(PEM)))
        self.assertEqual(made.returncode, 0, made.stderr)
        with open(victim, "rb") as untouched:
            self.assertEqual(untouched.read(), b"root's own file\n")
        self.assertEqual(os.stat(victim).st_mode & 0o777, 0o600)
        self.assertTrue(stat.S_ISREG(os.lstat(self.side).st_mode))
        self.assertEqual(os.stat(self.side).st_mode & 0o777, 0o644)
        self.assertIn(CARRIED[0], self.side_entries())

    def test_places_where_someone_else_decides_what_is_written_are_refused(self):
        ca, _ = certificate("Company CA")
        ca_path = self.write("ca.pem", ca.public_bytes(PEM))
        victim = self.write("victim", b"root's own file\n")

        def link_as_side_archive(directory):
            os.symlink(victim, os.path.join(directory, "tarvix.dat"))

        def owned_by_someone_else(directory):
            os.chown(directory, 65534, 65534)

        rows = [
            ("group-writable", lambda directory: os.chmod(directory, 0o775), "writable by group or others"),
            ("world-writable", lambda directory: os.chmod(directory, 0o757), "writable by group or others"),
            ("side archive a link", link_as_side_archive, "is a symbolic link"),
        ]
        if os.geteuid() == 0:
            rows.append(("owned by another user", owned_by_someone_else, "owned by user 65534"))
        for label, arrange, message in rows:
            with self.subTest(label):
                directory = tempfile.mkdtemp(dir=self.work)
                tool = os.path.join(directory, "tarvix")
                shutil.copy(EXECUTABLE, tool)
                arrange(directory)
                made = self.make(ca_path, tool)
                self.assertEqual(made.returncode, 1, made.stdout)
                self.assertIn(message, made.stderr)
                self.assertTrue(made.stderr.rstrip().endswith("; nothing written"), made.stderr)
                self.assertEqual(sorted(os.listdir(directory)),
                                 sorted(["tarvix"] + (["tarvix.dat"] if label == "side archive a link" else [])))
                with open(victim, "rb") as untouched:
                    self.assertEqual(untouched.read(), b"root's own file\n")

    def test_sticky_directory_writable_by_all_is_accepted(self):
        # Like /tmp: others may add names there but not replace or remove ours.
        os.chmod(self.work, 0o1777)
        ca, _ = certificate("Company CA")
        made = self.make(self.write("ca.pem", ca.public_bytes(PEM)))
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertTrue(os.path.isfile(self.side))

    def certificate_names(self):
        table = ElementTree.fromstring(self.side_entries()["resource.xml"])
        return [table.find(f"string[@name='certificate_{n}_name']").text for n in (1, 2, 3)]

    def test_each_ca_takes_one_carried_root_s_place_in_turn(self):
        cas = [certificate(f"Company CA {number}")[0] for number in (1, 2, 3)]
        paths = [self.write(f"ca-{number}.pem", ca.public_bytes(PEM)) for number, ca in enumerate(cas)]
        names = [make_archive.subject_hash("openssl", ca.public_bytes(PEM)) + ".0" for ca in cas]
        rows = [
            (1, CARRIED[:2] + names[:1], ["ISRG Root X1"], ["DigiCert Global Root G2", "DigiCert Global Root G3"]),
            (2, CARRIED[:1] + [names[1], names[0]], ["DigiCert Global Root G3", "ISRG Root X1"],
             ["DigiCert Global Root G2"]),
            (3, [names[2], names[1], names[0]],
             ["DigiCert Global Root G2", "DigiCert Global Root G3", "ISRG Root X1"], []),
        ]
        for count, expected, replaced, staying in rows:
            with self.subTest(count=count):
                made = self.make_with("--add-ca", *paths[:count], self.tool)
                self.assertEqual(made.returncode, 0, made.stderr)
                self.assertEqual(self.certificate_names(), expected)
                for root in replaced:
                    self.assertIn(f"in place of CN={root}", made.stdout)
                for root in staying:
                    self.assertRegex(made.stdout, rf"\n  CN={root},[^\n]* \([0-9a-f]{{8}}\.0\)\n")

    def test_more_than_three_cas_are_refused(self):
        paths = [self.write(f"ca-{number}.pem", certificate(f"CA {number}")[0].public_bytes(PEM))
                 for number in range(4)]
        made = self.make_with("--add-ca", *paths, self.tool)
        self.assertEqual(made.returncode, 1)
        self.assertIn("at most three CAs; nothing written", made.stderr)
        self.assertFalse(os.path.exists(self.side))

    def make_with(self, *arguments, **options):
        return subprocess.run([sys.executable, SCRIPT, *arguments], capture_output=True, text=True,
                              timeout=60, **options)

    def test_kept_cas_make_the_side_archive_again_until_removed(self):
        store = os.path.join(self.work, "etc", "ca")
        first, second = (certificate(name)[0] for name in ("First CA", "Second CA"))
        paths = [self.write(f"{number}.crt", ca.public_bytes(DER)) for number, ca in enumerate((first, second))]
        made = self.make_with("--ca-dir", store, "--add-ca", *paths, self.tool)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertIn(f"The CAs are kept in {store}", made.stdout)
        self.assertEqual(sorted(os.listdir(store)), ["1.pem", "2.pem"])
        with open(os.path.join(store, "1.pem"), "rb") as kept:
            self.assertEqual(kept.read(), first.public_bytes(PEM))
        written = self.side_entries()

        # What an upgrade does: the executable is new, the side archive is made again.
        os.remove(self.side)
        made = self.make_with("--ca-dir", store, "--rebuild", self.tool)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(self.side_entries(), written)

        made = self.make_with("--ca-dir", store, "--add-ca", paths[1], self.tool)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(os.listdir(store), ["1.pem"])

        made = self.make_with("--ca-dir", store, "--remove", self.tool)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertIn("trusts its carried roots", made.stdout)
        self.assertFalse(os.path.exists(self.side))
        self.assertEqual(os.listdir(store), [])

        made = self.make_with("--ca-dir", store, "--rebuild", self.tool)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertFalse(os.path.exists(self.side))

    def test_rebuild_skips_each_kept_ca_it_refuses_and_trusts_every_other(self):
        store = os.path.join(self.work, "etc", "ca")
        cas = [certificate(f"Kept CA {number}")[0] for number in (1, 2, 3)]
        names = [make_archive.subject_hash("openssl", ca.public_bytes(PEM)) + ".0" for ca in cas]
        paths = [self.write(f"ca-{number}.pem", ca.public_bytes(PEM)) for number, ca in enumerate(cas)]
        leaf = certificate("service.example", ca=False)[0]
        first = os.path.join(store, "1.pem")

        def link_to_a_ca():
            os.remove(first)
            os.symlink(paths[0], first)

        def as_a_directory():
            os.remove(first)
            os.mkdir(first)

        def replace_first(data):
            with open(first, "wb") as out:
                out.write(data)
        rows = [  # how the store is changed, the line about it, the names trusted in the order of the table
            ("link", link_to_a_ca, f"skipped: {first} is a symbolic link", [CARRIED[0], names[2], names[1]]),
            ("not a CA", lambda: replace_first(leaf.public_bytes(PEM)),
             f"skipped: {first} is not a CA certificate", [CARRIED[0], names[2], names[1]]),
            ("directory", as_a_directory, f"skipped: {first} is not a regular file", [CARRIED[0], names[2], names[1]]),
            ("2.pem missing", lambda: os.remove(os.path.join(store, "2.pem")), None,
             [CARRIED[0], names[2], names[0]]),
            ("fourth", lambda: shutil.copy(self.write("ca-4.pem", certificate("Fourth")[0].public_bytes(PEM)),
                                           os.path.join(store, "10.pem")),
             f"skipped: {store}/10.pem is a fourth CA", [names[2], names[1], names[0]]),
            ("directory open to writers", lambda: os.chmod(store, 0o775),
             f"skipped every kept CA: {store} is writable by group or others", None),
        ]
        if os.geteuid() == 0:
            rows.append(("owned by nobody", lambda: os.chown(first, 65534, 65534),
                         f"skipped: {first} could have been written by someone other", [CARRIED[0], names[2], names[1]]))
        for label, arrange, line, trusted in rows:
            with self.subTest(label):
                shutil.rmtree(store, ignore_errors=True)
                made = self.make_with("--ca-dir", store, "--add-ca", *paths, self.tool)
                self.assertEqual(made.returncode, 0, made.stderr)
                arrange()
                made = self.make_with("--ca-dir", store, "--rebuild", self.tool)
                self.assertEqual(made.returncode, 0, made.stderr)
                if line is None:
                    self.assertEqual(made.stderr, "")
                else:
                    self.assertEqual(len(made.stderr.splitlines()), 1, made.stderr)
                    self.assertTrue(made.stderr.startswith(f"make_side_archive.py: {line}"), made.stderr)
                if trusted is None:
                    self.assertFalse(os.path.exists(self.side))
                else:
                    self.assertEqual(self.certificate_names(), trusted)
                os.chmod(store, 0o755)

    def test_kept_cas_that_someone_else_could_have_written_are_refused(self):
        store = os.path.join(self.work, "etc", "ca")
        ca, _ = certificate("Company CA")
        made = self.make_with("--ca-dir", store, "--add-ca", self.write("ca.pem", ca.public_bytes(PEM)), self.tool)
        self.assertEqual(made.returncode, 0, made.stderr)
        os.remove(self.side)
        kept = os.path.join(store, "1.pem")
        rows = [
            ("group-writable CA", lambda: os.chmod(kept, 0o664), "could have been written by someone other"),
            ("world-writable directory", lambda: os.chmod(store, 0o777), "is writable by group or others"),
        ]
        for label, arrange, message in rows:
            with self.subTest(label):
                arrange()
                made = self.make_with("--ca-dir", store, "--rebuild", self.tool)
                # Skipped with its reason: the install that rebuilds still succeeds.
                self.assertEqual(made.returncode, 0, made.stdout)
                self.assertIn(message, made.stderr)
                self.assertFalse(os.path.exists(self.side))
                os.chmod(kept, 0o644)
                os.chmod(store, 0o755)

    def test_executable_named_without_a_slash_is_found_on_path(self):
        ca, _ = certificate("Company CA")
        elsewhere = tempfile.mkdtemp(dir=self.work)
        made = self.make_with("--add-ca", self.write("ca.pem", ca.public_bytes(PEM)), "tarvix", cwd=elsewhere,
                              env=dict(os.environ, PATH=self.work + os.pathsep + os.environ["PATH"]))
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertTrue(os.path.isfile(self.side))
        self.assertEqual(os.listdir(elsewhere), [])

    def test_side_archive_path_follows_the_program_s_rule(self):
        # The rows of the program's own test (tests/resources/resource_store_test.cpp).
        rows = [
            ("/opt/tools/prog", "/opt/tools/prog.dat"),
            ("/opt/tools/prog.exe", "/opt/tools/prog.dat"),
            ("/opt/tools/prog.tar.gz", "/opt/tools/prog.tar.dat"),
            ("/opt/tools/prog.", "/opt/tools/prog.dat"),
            ("/opt/tools/.prog", "/opt/tools/.prog.dat"),
            ("/tmp/a.b/prog", "/tmp/a.b/prog.dat"),
            ("prog", "prog.dat"),
            (".prog", ".prog.dat"),
        ]
        for executable, expected in rows:
            with self.subTest(executable=executable):
                self.assertEqual(make_side_archive.side_archive_path(executable), expected)


if __name__ == "__main__":
    unittest.main()
