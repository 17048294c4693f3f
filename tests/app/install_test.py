#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Tests of what installation delivers: the install tree, the man page and
the Debian package.

The program's resources are appended to the linked executable, so whatever
copies it (cmake --install, CPack) must deliver that file unchanged: a
stripped or relinked copy finds no catalog and ends silently with status 3.
Every installed program is therefore run from an empty directory, where no
loose resource file can stand in for the appended archive.

Environment: TARVIX_EXE (the built executable), TARVIX_SOURCE_DIR,
TARVIX_BINARY_DIR, TARVIX_CMAKE, TARVIX_CPACK, TARVIX_DEFAULT_HOST.
"""

import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

from cryptography import x509

EXECUTABLE = os.environ["TARVIX_EXE"]
SOURCE_DIR = os.environ["TARVIX_SOURCE_DIR"]
BINARY_DIR = os.environ["TARVIX_BINARY_DIR"]
CMAKE = os.environ["TARVIX_CMAKE"]
CPACK = os.environ["TARVIX_CPACK"]
DEFAULT_HOST = os.environ["TARVIX_DEFAULT_HOST"]

DESCRIPTION = "Check credentials on QUIL utility"
MAN_PAGE = os.path.join("share", "man", "man1", "tarvix.1.gz")
SIDE_ARCHIVE_COMMAND = os.path.join("bin", "tarvix-make-side-archive")
# Everything an install puts under its prefix.
# Where monitoring-plugins keeps its command definitions: the prefix's own
# etc, which for the package's /usr is /etc.
NAGIOS_CONFIG = os.path.join("etc", "nagios-plugins", "config", "tarvix.cfg")
INSTALLED = {os.path.join("bin", "tarvix"), MAN_PAGE, SIDE_ARCHIVE_COMMAND,
             os.path.join("share", "man", "man1", "tarvix-make-side-archive.1.gz"),
             os.path.join("share", "doc", "tarvix", "copyright"), os.path.join("share", "doc", "tarvix", "changelog.gz"),
             *(os.path.join("share", "tarvix", name)
               for name in ("make_side_archive.py", "make_archive.py", "make_resource_table.py")),
             os.path.join("bin", "tarvix-monitor"), os.path.join("share", "man", "man1", "tarvix-monitor.1.gz"),
             os.path.join("lib", "nagios", "plugins", "check_tarvix"),
             *(os.path.join("lib", "systemd", "system", "tarvix-monitor@." + kind) for kind in ("service", "timer")),
             os.path.join("lib", "systemd", "system", "tarvix-monitor-exporter.service"),
             os.path.join("share", "doc", "tarvix", "examples", "tarvix-monitor-exporter.yml"),
             os.path.join("share", "lintian", "overrides", "tarvix"),
             *(os.path.join("share", "doc", "tarvix", "examples", name)
               for name in ("tarvix-alerts.yml", "tarvix-icinga2.conf")),
             NAGIOS_CONFIG}
USAGE = ("Usage: -u=<login> [ -h=<url> -p=<password> ]\n"
         "\n"
         "Optional parameters\n"
         "\t-p=<password>\t You will be prompted for password if you don't specify this option\n"
         f"\t-h=<url>\t Url to rest api service (default: {DEFAULT_HOST})\n").encode()


def run(command, **options):
    return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, **options)


def run_without_arguments(executable, directory):
    completed = run([executable], cwd=directory)
    return completed.returncode, completed.stdout, completed.stderr


def build_package(directory, source_date_epoch=None):
    """Makes the Debian package of the build with CPack in directory; its path.
    Its files carry the given SOURCE_DATE_EPOCH, else the package's own
    date, whatever the caller's environment says."""
    environment = {name: value for name, value in os.environ.items() if name != "SOURCE_DATE_EPOCH"}
    if source_date_epoch is not None:
        environment["SOURCE_DATE_EPOCH"] = str(source_date_epoch)
    completed = run([CPACK, "-G", "DEB", "--config", os.path.join(BINARY_DIR, "CPackConfig.cmake"),
                     "-B", directory], env=environment)
    if completed.returncode != 0:
        raise AssertionError("cpack failed:\n" + completed.stdout.decode(errors="replace")
                             + completed.stderr.decode(errors="replace"))
    packages = [name for name in os.listdir(directory) if re.fullmatch(r"tarvix_.+_.+\.deb", name)]
    if len(packages) != 1:
        raise AssertionError(f"expected one tarvix_*.deb, found {packages}")
    return os.path.join(directory, packages[0])


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


class InstalledTree(unittest.TestCase):
    """A temporary directory with an install prefix and an empty start directory."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tarvix-install-")
        self.addCleanup(shutil.rmtree, self.work)
        self.prefix = os.path.join(self.work, "prefix")
        self.empty = os.path.join(self.work, "empty")
        os.mkdir(self.empty)

    def install(self, *extra):
        completed = run([CMAKE, "--install", BINARY_DIR, "--prefix", self.prefix, *extra])
        self.assertEqual(completed.returncode, 0, completed.stderr.decode(errors="replace"))

    def assertPrintsUsage(self, executable):
        self.assertEqual(run_without_arguments(executable, self.empty), (1, USAGE, b""))


class InstallTreeTest(InstalledTree):

    def test_installs_the_program_its_man_page_and_the_side_archive_command_only(self):
        self.install()
        self.assertEqual(files_under(self.prefix), INSTALLED)
        self.assertPrintsUsage(os.path.join(self.prefix, "bin", "tarvix"))

    def test_installed_side_archive_command_makes_the_installed_program_trust_a_ca(self):
        self.install()
        ca = os.path.join(self.work, "company-ca.pem")
        completed = run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                         "-nodes", "-keyout", os.path.join(self.work, "key.pem"), "-out", ca,
                         "-subj", "/CN=Company CA", "-days", "2", "-addext", "basicConstraints=critical,CA:TRUE"])
        self.assertEqual(completed.returncode, 0, completed.stderr.decode(errors="replace"))
        program = os.path.join(self.prefix, "bin", "tarvix")
        completed = run([os.path.join(self.prefix, SIDE_ARCHIVE_COMMAND), "--add-ca", ca, program], cwd=self.empty)
        self.assertEqual(completed.returncode, 0, completed.stderr.decode(errors="replace"))
        self.assertIn(b"CN=Company CA", completed.stdout)
        self.assertTrue(os.path.isfile(program + ".dat"))
        self.assertPrintsUsage(program)

    def test_installed_program_is_the_built_file(self):
        self.install()
        with open(EXECUTABLE, "rb") as built, open(os.path.join(self.prefix, "bin", "tarvix"), "rb") as installed:
            self.assertTrue(built.read() == installed.read(), "the installed program differs from the built one")

    def test_strip_on_install_keeps_the_appended_resources(self):
        self.install("--strip")
        self.assertPrintsUsage(os.path.join(self.prefix, "bin", "tarvix"))


def render_man_page(test, path):
    """The page as man shows it on an 80-column terminal, which must not warn."""
    environment = dict(os.environ, LC_ALL="C", MANWIDTH="80")
    environment.pop("MAN_KEEP_FORMATTING", None)
    completed = run(["man", "--warnings", "-l", path], env=environment)
    test.assertEqual(completed.returncode, 0, completed.stderr.decode(errors="replace"))
    test.assertEqual(completed.stderr.decode(errors="replace"), "", "the formatter warned")
    return completed.stdout.decode()


@unittest.skipUnless(shutil.which("man"), "man is not installed (Debian package man-db)")
class ManPageTest(InstalledTree):

    def render(self, page=MAN_PAGE):
        self.install()
        return render_man_page(self, os.path.join(self.prefix, page))

    def test_name_line_is_the_description(self):
        page = self.render()
        self.assertRegex(page, r"\nNAME\n +tarvix - " + re.escape(DESCRIPTION) + r"\n")

    def test_has_the_sections_a_user_looks_for(self):
        headings = re.findall(r"^([A-Z][A-Z ]+)$", self.render(), re.MULTILINE)
        for heading in ["SYNOPSIS", "OPTIONS", "OUTPUT", "EXIT STATUS", "ERRORS", "TIME LIMITS", "SECURITY"]:
            with self.subTest(heading=heading):
                self.assertIn(heading, headings)

    def test_errors_section_explains_each_code_a_run_ends_with(self):
        # The words of the rendered page, with the formatter's hyphenation undone.
        page = re.sub(r"(\w)- (\w)", r"\1\2", " ".join(self.render().split()))
        section = page.split(" ERRORS ", 1)[1].split(" TIME LIMITS ", 1)[0]
        # The sign-in, status and answer codes, the transfer error and
        # libcurl's common reasons, the temporary folder's codes, the
        # internal and out-of-memory errors, and status 3.
        for code in ["0x640002", "0x640003", "0x640004", "0x2470001", "0x2260006", "0x2260007", "0x226001c",
                     "0x226003c", "0x4000a", "0x624e20", "0xa", "0xfff2", "status 3"]:
            with self.subTest(code=code):
                self.assertRegex(section, rf"(^|\s){re.escape(code)}[\s,]")
        limits = page.split(" TIME LIMITS ", 1)[1].split(" SCRIPTS AND MONITORING ", 1)[0]
        for bound in ["20 seconds", "resolver's own time", "10 seconds"]:
            with self.subTest(bound=bound):
                self.assertIn(bound, limits)

    def test_unresolved_host_example_is_what_the_program_writes(self):
        # The probe writes the message straight after the port, with no blank.
        self.assertIn("Check for nowhere.invalid 7000ERROR: Can't resolve nowhere.invalid\n", self.render())
    def test_side_archive_command_opens_the_same_page(self):
        self.assertEqual(self.render(os.path.join("share", "man", "man1", "tarvix-make-side-archive.1.gz")),
                         self.render())

    def test_names_the_carried_roots_by_file_name_and_subject(self):
        words = " ".join(self.render().split())
        with zipfile.ZipFile(EXECUTABLE) as archive:
            table = ElementTree.fromstring(archive.read("resource.xml"))
            for number in (1, 2, 3):
                name = table.find(f"string[@name='certificate_{number}_name']").text
                subject = x509.load_pem_x509_certificate(archive.read(name)).subject.rfc4514_string()
                with self.subTest(name=name):
                    self.assertIn(f"{name} {subject.replace(',', ', ')}", words)

    def test_shows_the_usage_text_the_program_prints(self):
        rendered = [line.split() for line in self.render().splitlines()]
        for line in USAGE.decode().splitlines():
            if line:
                with self.subTest(line=line):
                    self.assertIn(line.split(), rendered)


class BuiltPackage(unittest.TestCase):
    """The package CPack makes of the build, in a temporary directory."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tarvix-deb-")
        try:
            cls.package = build_package(cls.work)
        except BaseException:
            shutil.rmtree(cls.work)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def extracted(self):
        """A new directory holding the package's files."""
        root = tempfile.mkdtemp(dir=self.work)
        completed = run(["dpkg-deb", "-x", self.package, root])
        self.assertEqual(completed.returncode, 0, completed.stderr.decode(errors="replace"))
        return root


@unittest.skipUnless(shutil.which("dpkg-deb") and shutil.which("dpkg-shlibdeps"),
                     "dpkg-deb and dpkg-shlibdeps are needed (Debian package dpkg-dev)")
class DebianPackageTest(BuiltPackage):

    def field(self, name):
        completed = run(["dpkg-deb", "-f", self.package, name])
        self.assertEqual(completed.returncode, 0, completed.stderr.decode(errors="replace"))
        return completed.stdout.decode()

    def test_summary_is_the_description(self):
        self.assertEqual(self.field("Description").splitlines()[0], DESCRIPTION)

    def test_description_names_every_command_plugin_and_unit_the_package_installs(self):
        description = self.field("Description")
        root = self.extracted()
        installed = []
        for directory in ("usr/bin", "usr/lib/nagios/plugins", "usr/lib/systemd/system"):
            installed += os.listdir(os.path.join(root, directory))
        self.assertIn("check_tarvix", installed)
        for name in installed:
            with self.subTest(name=name):
                self.assertIn(name, description)

    def test_depends_on_the_linked_libraries(self):
        depends = self.field("Depends")
        for package in [r"libc6", r"libstdc\+\+6", r"libgcc-s1", r"libcurl4", r"libjsoncpp\d+", r"libicu\d+",
                        r"zlib1g", r"python3", r"python3-cryptography", r"openssl"]:
            with self.subTest(package=package):
                self.assertRegex(depends, r"(^|, )" + package + r"( \(|,|$)")
        self.assertNotIn("ca-certificates", depends)

    def test_nagios_command_definitions_are_a_conffile(self):
        control = tempfile.mkdtemp(dir=self.work)
        completed = run(["dpkg-deb", "--control", self.package, control])
        self.assertEqual(completed.returncode, 0, completed.stderr.decode(errors="replace"))
        with open(os.path.join(control, "conffiles")) as conffiles:
            self.assertEqual(conffiles.read().split(), ["/" + NAGIOS_CONFIG])

    def test_architecture_is_the_program_s(self):
        # e_machine of the ELF header: the 32-bit build's package must not claim the build machine's amd64.
        with open(EXECUTABLE, "rb") as program:
            machine = int.from_bytes(program.read(20)[18:20], "little")
        expected = {3: "i386", 62: "amd64"}.get(machine)
        if expected is None:
            self.skipTest(f"no Debian architecture known here for ELF machine {machine}")
        self.assertEqual(self.field("Architecture").strip(), expected)

    def test_packaged_program_runs_from_an_empty_directory(self):
        root = self.extracted()
        empty = tempfile.mkdtemp(dir=self.work)
        self.assertEqual(files_under(root), {name if name == NAGIOS_CONFIG else os.path.join("usr", name)
                                             for name in INSTALLED})
        self.assertEqual(run_without_arguments(os.path.join(root, "usr", "bin", "tarvix"), empty), (1, USAGE, b""))


class PackageBuildTest(unittest.TestCase):
    """tools/build-deb.sh builds only what the package holds."""

    def test_package_build_has_no_test_or_benchmark_targets(self):
        with open(os.path.join(SOURCE_DIR, "tools", "build-deb.sh")) as script:
            configure = re.search(r'^cmake -S \. -B "\$build" (.*) >/dev/null$', script.read(), re.MULTILINE)
        self.assertIsNotNone(configure, 'build-deb.sh configures with: cmake -S . -B "$build" ...')
        build = tempfile.mkdtemp(prefix="tarvix-deb-build-")
        self.addCleanup(shutil.rmtree, build)
        completed = run([CMAKE, "-S", SOURCE_DIR, "-B", build, *shlex.split(configure.group(1))])
        self.assertEqual(completed.returncode, 0, completed.stderr.decode(errors="replace"))
        completed = run([CMAKE, "--build", build, "--target", "help"])
        targets = re.findall(r"^\.\.\. (\S+)", completed.stdout.decode(), re.MULTILINE)
        self.assertIn("tarvix", targets)
        self.assertEqual([name for name in targets if re.search("test|bench|sample|gtest|gmock", name)], [])


if __name__ == "__main__":
    unittest.main()
