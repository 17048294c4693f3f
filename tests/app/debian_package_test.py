#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Tests of the Debian package as Debian's own tools judge it (lintian,
hardening-check), of what it says about itself (copyright, changelog), and
of its maintainer scripts on this machine: a private CA that survives an
upgrade, and a side archive that goes with the package.

The lifecycle test installs the package into this system with apt-get and
dpkg, so it runs only as root and only where no tarvix package is installed
already; it purges what it installed.

Environment: as tests/app/install_test.py (TARVIX_SOURCE_DIR also for the
catalog source), and TARVIX_SANITIZE (ON in a sanitizer build).
"""

import gzip
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.environ["TARVIX_SOURCE_DIR"], "tests", "support"))
from install_test import SOURCE_DIR, BuiltPackage, build_package, run  # noqa: E402
from e2e_fixture import LOGIN, PASSWORD, Service, free_port  # noqa: E402

sys.path.insert(0, os.path.join(SOURCE_DIR, "tools"))
import make_archive  # noqa: E402
import make_catalog  # noqa: E402

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "tools"))
from make_side_archive_test import CARRIED, PEM, certificate  # noqa: E402

PACKAGED = "/usr/bin/tarvix"
# Every executable the package ships, each built and packed the same way.
PACKAGED_EXECUTABLES = ("tarvix", "tarvix-monitor")
SIDE_ARCHIVE = "/usr/bin/tarvix.dat"
CA_DIR = "/etc/tarvix/ca"
REFUSED_SIGN_IN = "The credentials are incorrect."
# The upgraded package's text in the refused sign-in's place.
UPGRADED_SIGN_IN = "The credentials are REJECTED!"


def output_of(completed):
    return completed.stdout.decode(errors="replace") + completed.stderr.decode(errors="replace")


# A sanitizer build is never shipped: it keeps its symbols for the reports
# and goes without the hardening flags, whose checks the sanitizers replace.
SANITIZED = os.environ.get("TARVIX_SANITIZE", "OFF") == "ON"


@unittest.skipIf(SANITIZED, "a sanitizer build is not the package Debian would ship")
@unittest.skipUnless(shutil.which("dpkg-deb") and shutil.which("dpkg-shlibdeps"),
                     "dpkg-deb and dpkg-shlibdeps are needed (Debian package dpkg-dev)")
class PackagePolicyTest(BuiltPackage):

    @unittest.skipUnless(shutil.which("lintian"), "lintian is not installed (Debian package lintian)")
    def test_lintian_reports_no_tag_at_all(self):
        # Informational and pedantic tags included: a tag kept on purpose
        # carries an override with its reason (packaging/lintian-overrides).
        completed = run(["lintian", "--display-info", "--display-experimental", "--pedantic",
                         "--fail-on", "error,warning,info,pedantic", self.package])
        tags = [line for line in completed.stdout.decode(errors="replace").splitlines()
                if re.match(r"^[EWIPX]: ", line)]
        self.assertEqual(tags, [])
        self.assertEqual(completed.returncode, 0, output_of(completed))

    @unittest.skipUnless(shutil.which("hardening-check"), "hardening-check is not installed (Debian package devscripts)")
    def test_packaged_executable_has_debian_s_hardening(self):
        # On Debian 12 the C run time's start files carry no control-flow
        # property, so no executable there passes that check (/usr/bin/curl
        # neither). Stack-clash protection shows as "unknown": the tool
        # knows only the probes of variable-sized stack allocations, which
        # the program makes none of, so the probes of its large fixed
        # frames (a page subtracted, then touched) are looked for here.
        for executable in PACKAGED_EXECUTABLES:
            program = os.path.join(self.extracted(), "usr", "bin", executable)
            completed = run(["hardening-check", "--nocfprotection", program])
            report = completed.stdout.decode()
            for feature in ["Position Independent Executable", "Stack protected", "Fortify Source functions",
                            "Read-only relocations", "Immediate binding"]:
                with self.subTest(executable=executable, feature=feature):
                    self.assertRegex(report, rf"\n {feature}: yes")
            with self.subTest(executable=executable):
                self.assertEqual(completed.returncode, 0, report)
            code = run(["objdump", "--disassemble", "--no-show-raw-insn", program]).stdout.decode()
            with self.subTest(executable=executable, feature="stack-clash probes"):
                self.assertRegex(code, r"sub +\$0x1000,%rsp\n[ 0-9a-f]+:\s+orq +\$0x0,\(%rsp\)")

    def test_packaged_executable_is_stripped_and_carries_its_archive(self):
        for executable in PACKAGED_EXECUTABLES:
            program = os.path.join(self.extracted(), "usr", "bin", executable)
            sections = run(["readelf", "--section-headers", "--wide", program]).stdout.decode()
            with self.subTest(executable=executable):
                self.assertIn(".text", sections)
            for section in (".symtab", ".debug_info", ".comment"):
                with self.subTest(executable=executable, section=section):
                    self.assertNotIn(f" {section} ", sections)
            with self.subTest(executable=executable), zipfile.ZipFile(program) as archive:
                self.assertIn("tarvix.msg", archive.namelist())
                self.assertIsNone(archive.testzip())

    def test_copyright_covers_the_project_and_what_the_executable_carries(self):
        with open(os.path.join(self.extracted(), "usr", "share", "doc", "tarvix", "copyright")) as source:
            text = source.read()
        self.assertTrue(text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        paragraphs = [dict(re.findall(r"^([A-Za-z-]+): *(.*)$", paragraph, re.MULTILINE))
                      for paragraph in text.split("\n\n")]
        licences = {paragraph["Files"]: paragraph["License"] for paragraph in paragraphs if "Files" in paragraph}
        self.assertEqual(licences, {"*": "Apache-2.0", "resources/certificates/*": "MPL-2.0",
                                    "icudt*.dat": "MIT"})
        defined = {paragraph["License"] for paragraph in paragraphs if "Files" not in paragraph and
                   "License" in paragraph}
        self.assertEqual(defined, {"Apache-2.0", "MPL-2.0", "MIT"})

    def test_changelog_is_debian_s_format_for_the_package_s_version(self):
        changelog = os.path.join(self.extracted(), "usr", "share", "doc", "tarvix", "changelog.gz")
        with gzip.open(changelog) as compressed, open(os.path.join(self.work, "changelog"), "wb") as plain:
            plain.write(compressed.read())
        completed = run(["dpkg-parsechangelog", "--show-field", "Version", "-l", plain.name])
        self.assertEqual(completed.returncode, 0, output_of(completed))
        version = run(["dpkg-deb", "-f", self.package, "Version"]).stdout.decode().strip()
        self.assertEqual(completed.stdout.decode().strip(), version)

    def test_packages_of_one_build_are_identical_and_dated_by_the_changelog(self):
        # As Debian's own tools do: without SOURCE_DATE_EPOCH every file and
        # member carries the date of the changelog's latest entry, so two
        # builds of one commit give the same bytes; a date the builder sets wins.
        changelog = os.path.join(SOURCE_DIR, "packaging", "changelog")
        changelog_time = int(run(["dpkg-parsechangelog", "-l", changelog, "-STimestamp"]).stdout)
        # A clock read by the packing would now differ from the first package's.
        time.sleep(1.1)
        for epoch, expected in [(None, changelog_time), (1700000000, 1700000000)]:
            with self.subTest(SOURCE_DATE_EPOCH=epoch):
                package = build_package(tempfile.mkdtemp(dir=self.work), epoch)
                self.assertEqual(dates_in(package), {expected})
                if epoch is None:
                    with open(package, "rb") as again, open(self.package, "rb") as first:
                        self.assertTrue(again.read() == first.read(), "the two packages differ")


def dates_in(package):
    """The modification times of the package's ar members and of every entry
    of its control and data archives."""
    with open(package, "rb") as deb:
        content = deb.read()
    # ar: an 8-byte magic, then per member a 60-byte header (the date at 16,
    # 12 bytes) and the data padded to an even length.
    dates, at = set(), 8
    while at < len(content):
        header = content[at:at + 60]
        dates.add(int(header[16:28]))
        at += 60 + int(header[48:58]) + int(header[48:58]) % 2
    for listing in ("--ctrl-tarfile", "--fsys-tarfile"):
        with tarfile.open(fileobj=io.BytesIO(run(["dpkg-deb", listing, package]).stdout)) as archive:
            dates.update(int(member.mtime) for member in archive.getmembers())
    return dates


def upgraded_package(package, work):
    """The package as a rebuild with one catalog text changed would be: a
    higher version whose executable carries the changed catalog."""
    tree = os.path.join(work, "upgraded")
    subprocess.run(["dpkg-deb", "-R", package, tree], check=True)
    program = os.path.join(tree, "usr", "bin", "tarvix")
    with zipfile.ZipFile(program) as archive:
        entries = [(info.filename, archive.read(info)) for info in archive.infolist()]
        start = archive.infolist()[0].header_offset
    messages = make_catalog.read_source(os.path.join(SOURCE_DIR, "messages", "messages.tsv"))
    replaced = {slot: (form, text.replace(REFUSED_SIGN_IN, UPGRADED_SIGN_IN))
                for slot, (form, text) in messages.items()}
    catalog = make_catalog.build(replaced)
    entries = [(name, catalog if name == "tarvix.msg" else data) for name, data in entries]
    zip_path = os.path.join(work, "upgraded.zip")
    with open(zip_path, "wb") as out:
        make_archive.write_zip(out, entries)
    with open(program, "r+b") as executable:
        executable.truncate(start)
    make_archive.append(zip_path, program)
    control = os.path.join(tree, "DEBIAN", "control")
    with open(control) as source:
        fields = source.read()
    with open(control, "w") as out:
        # Above the built version, whatever it is, so that dpkg takes it as an upgrade.
        out.write(re.sub(r"^(Version: .*)$", r"\1+upgraded", fields, flags=re.MULTILINE))
    md5sums = os.path.join(tree, "DEBIAN", "md5sums")
    sums = subprocess.run(["md5sum", "usr/bin/tarvix"], cwd=tree, check=True, capture_output=True).stdout.decode()
    with open(md5sums) as source:
        lines = [line for line in source.read().splitlines() if not line.endswith(" usr/bin/tarvix")]
    with open(md5sums, "w") as out:
        out.write("\n".join(lines + [sums.strip()]) + "\n")
    upgraded = os.path.join(work, "tarvix_upgraded.deb")
    subprocess.run(["dpkg-deb", "--root-owner-group", "-b", tree, upgraded], check=True, capture_output=True)
    return upgraded


def installed_version():
    completed = run(["dpkg-query", "-W", "-f=${Status} ${Version}", "tarvix"])
    return completed.stdout.decode() if completed.returncode == 0 else ""


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("apt-get") and shutil.which("dpkg-shlibdeps"),
                     "installs the package into this system: needs root, apt-get and dpkg-dev")
class PackageLifecycleTest(BuiltPackage):
    """Install, trust a private CA, upgrade, remove and purge, on this system."""
    ADDRESS = "127.0.0.102"

    def setUp(self):
        if "installed" in installed_version().split(" ")[:3] or os.path.exists(PACKAGED) or os.path.exists(os.path.dirname(CA_DIR)):
            self.skipTest(f"a tarvix package, {PACKAGED} or {os.path.dirname(CA_DIR)} is on this system already")
        self.addCleanup(self.purge)

    def purge(self):
        run(["dpkg", "--purge", "tarvix"])
        # Neither was there before the test; a failed step may have left them.
        if os.path.exists(SIDE_ARCHIVE):
            os.remove(SIDE_ARCHIVE)
        shutil.rmtree(os.path.dirname(CA_DIR), ignore_errors=True)

    def apt_install(self, package):
        completed = run(["apt-get", "install", "-y", "--no-install-recommends", "-o", "DPkg::Lock::Timeout=600",
                         os.path.abspath(package)], env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        self.assertEqual(completed.returncode, 0, output_of(completed))
        return output_of(completed)

    def sign_in_with_the_wrong_password(self):
        completed = run([PACKAGED, f"-h=https://{self.ADDRESS}", f"-u={LOGIN}", "-p=wrong"], cwd=self.work,
                        timeout=60)
        return completed.returncode, completed.stdout.decode(errors="replace").splitlines()[:1]

    def test_private_ca_survives_an_upgrade_and_the_side_archive_goes_with_the_package(self):
        service = Service(self.work, self.ADDRESS, login=LOGIN, password=PASSWORD,
                          hosts_json=json.dumps([{"host": "127.0.0.1", "port": free_port()}]))
        self.addCleanup(service.stop)
        upgraded = upgraded_package(self.package, self.work)

        self.apt_install(self.package)
        self.assertFalse(os.path.exists(SIDE_ARCHIVE))
        status, first_line = self.sign_in_with_the_wrong_password()
        self.assertEqual((status, first_line), (2, ["Error 0x2470001: HTTP transfer error"]))

        added = run(["tarvix-make-side-archive", "--add-ca", os.path.join(service.cert_dir, "ca.pem"), "tarvix"])
        self.assertEqual(added.returncode, 0, output_of(added))
        self.assertEqual(os.listdir(CA_DIR), ["1.pem"])
        status, first_line = self.sign_in_with_the_wrong_password()
        self.assertEqual(status, 2)
        self.assertTrue(first_line[0].startswith(f"Error 0x640002: {REFUSED_SIGN_IN} "), first_line)

        self.assertIn("Wrote /usr/bin/tarvix.dat", self.apt_install(upgraded))
        status, first_line = self.sign_in_with_the_wrong_password()
        self.assertEqual(status, 2)
        self.assertTrue(first_line[0].startswith(f"Error 0x640002: {UPGRADED_SIGN_IN} "), first_line)

        completed = run(["dpkg", "-r", "tarvix"])
        self.assertEqual(completed.returncode, 0, output_of(completed))
        self.assertFalse(os.path.exists(SIDE_ARCHIVE))
        self.assertEqual(os.listdir(CA_DIR), ["1.pem"])

        completed = run(["dpkg", "-P", "tarvix"])
        self.assertEqual(completed.returncode, 0, output_of(completed))
        self.assertFalse(os.path.exists(CA_DIR))

    def trusted_names(self):
        """The certificate names of the side archive's table, in their order."""
        with zipfile.ZipFile(SIDE_ARCHIVE) as archive:
            table = archive.read("resource.xml").decode()
        return [re.search(rf'name="certificate_{n}_name">([^<]*)<', table).group(1) for n in (1, 2, 3)]

    def test_a_kept_ca_the_scripts_refuse_is_skipped_and_the_install_succeeds(self):
        self.apt_install(self.package)
        cas = [certificate(f"Kept CA {number}")[0].public_bytes(PEM) for number in (1, 2, 3)]
        paths = []
        for number, ca in enumerate(cas, 1):
            paths.append(os.path.join(self.work, f"ca-{number}.pem"))
            with open(paths[-1], "wb") as out:
                out.write(ca)
        names = [make_archive.subject_hash("openssl", ca) + ".0" for ca in cas]
        added = run(["tarvix-make-side-archive", "--add-ca", *paths, "tarvix"])
        self.assertEqual(added.returncode, 0, output_of(added))
        carried = CARRIED
        first = os.path.join(CA_DIR, "1.pem")

        def link_to_a_ca():
            os.remove(first)
            os.symlink(paths[0], first)

        def not_a_ca():
            with open(first, "wb") as out:
                out.write(b"company CA, see the intranet\n")
        rows = [  # how the kept CAs are changed, the line about it, the names then trusted
            ("link", link_to_a_ca, f"skipped: {first} is a symbolic link", carried[:1] + [names[2], names[1]]),
            ("owned by nobody", lambda: os.chown(first, 65534, 65534),
             f"skipped: {first} could have been written by someone other", carried[:1] + [names[2], names[1]]),
            ("not a CA", not_a_ca, f"skipped: {first} is not an X.509 certificate",
             carried[:1] + [names[2], names[1]]),
            ("directory open to its group", lambda: os.chmod(CA_DIR, 0o775),
             f"skipped every kept CA: {CA_DIR} is writable by group or others", None),
            ("2.pem deleted", lambda: os.remove(os.path.join(CA_DIR, "2.pem")), None,
             carried[:1] + [names[2], names[0]]),
        ]
        for label, arrange, line, trusted in rows:
            with self.subTest(label):
                os.chmod(CA_DIR, 0o755)
                added = run(["tarvix-make-side-archive", "--add-ca", *paths, "tarvix"])
                self.assertEqual(added.returncode, 0, output_of(added))
                arrange()
                completed = run(["dpkg", "-i", self.package])
                self.assertEqual(completed.returncode, 0, output_of(completed))
                self.assertIn("installed", installed_version())
                skipped = [text for text in output_of(completed).splitlines() if "skipped" in text]
                if line is None:
                    self.assertEqual(skipped, [])
                else:
                    self.assertEqual(len(skipped), 1, skipped)
                    self.assertTrue(skipped[0].startswith(f"tarvix-make-side-archive: {line}"), skipped)
                if trusted is None:
                    self.assertFalse(os.path.exists(SIDE_ARCHIVE))
                else:
                    self.assertEqual(self.trusted_names(), trusted)


if __name__ == "__main__":
    unittest.main()
