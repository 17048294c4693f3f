#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""End-to-end tests of the resources the tarvix executable finds: files
another user could have planted, and resources that are missing or damaged.

Each test runs a copy of the built executable from a directory of its own.
Environment: as tests/support/e2e_fixture.py.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.environ["TARVIX_SOURCE_DIR"], "tests", "support"))
from e2e_fixture import BINARY_DIR, EXECUTABLE, MAKE_ARCHIVE, CheckRunTest, resource_files, subject_hash  # noqa: E402

# A uid no account of the test machine uses: its files stand for files
# another user planted.
ANOTHER_USER = 54321
USAGE_FIRST_LINE = b"Usage: -u=<login> [ -h=<url> -p=<password> ]\n"


class ResourcesTest(unittest.TestCase):
    # The executable a test runs a copy of, under the same name.
    PROGRAM = EXECUTABLE

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tarvix_resources_")
        self.start = os.path.join(self.work, "start")
        self.bin = os.path.join(self.work, "bin")
        os.mkdir(self.start)
        os.mkdir(self.bin)
        self.tool = os.path.join(self.bin, os.path.basename(self.PROGRAM))
        shutil.copy(self.PROGRAM, self.tool)

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def run_tool(self, *arguments):
        return subprocess.run([self.tool, *arguments], stdin=subprocess.DEVNULL, capture_output=True,
                              cwd=self.start, env=dict(os.environ, LANG="C"), timeout=60)

    def write(self, path, data):
        with open(path, "wb") as file:
            file.write(data)

    def side_archive(self):
        """An archive of the shipped resources, as bytes."""
        archive = os.path.join(self.work, "side.zip")
        ca = os.path.join(os.environ["TARVIX_SOURCE_DIR"], "resources", "certificates")
        certificates = sorted(os.path.join(ca, name) for name in os.listdir(ca) if name.endswith(".pem"))[:1] * 3
        command = [sys.executable, MAKE_ARCHIVE, archive, *resource_files()]
        for certificate in certificates:
            command += ["--certificate", certificate]
        subprocess.run(command, check=True)
        with open(archive, "rb") as file:
            return file.read()


class PlantedFileTest(ResourcesTest):
    def test_catalog_planted_by_another_user_in_a_sticky_directory_is_skipped(self):
        os.chmod(self.start, 0o1777)
        planted = os.path.join(self.start, "tarvix.msg")
        self.write(planted, b"a catalog of the other user's choosing")
        os.chown(planted, ANOTHER_USER, -1)
        completed = self.run_tool()
        self.assertEqual(completed.returncode, 1)
        self.assertTrue(completed.stdout.startswith(USAGE_FIRST_LINE), completed.stdout)
        self.assertEqual(completed.stderr,
                         f"tarvix: not using {planted}: it belongs to another user\n".encode())

    def test_started_from_its_own_directory_the_skipped_file_is_named_once(self):
        os.chmod(self.bin, 0o1777)
        planted = os.path.join(self.bin, "tarvix.msg")
        self.write(planted, b"a catalog of the other user's choosing")
        os.chown(planted, ANOTHER_USER, -1)
        self.start = self.bin
        completed = self.run_tool()
        self.assertEqual(completed.returncode, 1)
        self.assertEqual(completed.stderr,
                         f"tarvix: not using {planted}: it belongs to another user\n".encode())


    def test_a_directory_name_someone_else_chose_is_shown_with_visible_escapes(self):
        hostile = os.path.join(self.work, "start\x1b]0;pwned\x07\u202e\u2028")
        os.rename(self.start, hostile)
        self.start = hostile
        os.chmod(self.start, 0o1777)
        planted = os.path.join(self.start, "tarvix.msg")
        self.write(planted, b"a catalog of the other user's choosing")
        os.chown(planted, ANOTHER_USER, -1)
        completed = self.run_tool()
        shown = os.path.join(self.work, "start\\x1B]0;pwned\\x07\\u202E\\u2028", "tarvix.msg")
        self.assertEqual(completed.stderr, f"tarvix: not using {shown}: it belongs to another user\n".encode())
    def test_symbolic_link_planted_by_another_user_is_not_followed(self):
        nobody, nogroup = 65534, 65534
        rows = [  # the directory the link is planted in, its name, the directory the tool starts in
            (self.start, "tarvix.msg", self.start),
            (self.bin, "tarvix.msg", self.start),
            (self.bin, os.path.basename(self.tool) + ".dat", self.start),
        ]
        for directory, name, start in rows:
            with self.subTest(directory=directory, name=name):
                os.chown(directory, 0, nogroup)
                os.chmod(directory, 0o1775)
                planted = os.path.join(directory, name)
                os.symlink("/etc/passwd", planted)
                os.lchown(planted, nobody, nogroup)
                self.start = start
                completed = self.run_tool()
                os.unlink(planted)
                self.assertEqual(completed.stderr, f"tarvix: not using {planted}: it is a symbolic link another "
                                                   "user made\n".encode())
                self.assertEqual(completed.returncode, 1)
                self.assertTrue(completed.stdout.startswith(USAGE_FIRST_LINE), completed.stdout)


class MissingCatalogTest(ResourcesTest):
    def test_status_3_says_what_is_missing_and_where_it_was_looked_for(self):
        archive = self.side_archive()
        catalog = archive.find(b"tarvix.msg")
        damaged_catalog = b"\x00" * 16
        cases = {
            "side file that is not an archive": ("side", b"not an archive"),
            "truncated side file": ("side", archive[: len(archive) // 2]),
            "side file whose catalog entry is renamed": (
                "side", archive.replace(b"tarvix.msg", b"tarvix.msX")),
            "damaged loose catalog": ("loose", damaged_catalog),
        }
        self.assertGreater(catalog, 0)
        for case, (kind, data) in cases.items():
            with self.subTest(case=case):
                if os.path.exists(self.tool + ".dat"):
                    os.remove(self.tool + ".dat")
                loose = os.path.join(self.start, "tarvix.msg")
                if os.path.exists(loose):
                    os.remove(loose)
                self.write(self.tool + ".dat" if kind == "side" else loose, data)
                if kind == "loose":
                    self.write(self.tool + ".dat", b"not an archive")
                completed = self.run_tool("-u=alice")
                self.assertEqual(completed.stdout, b"")
                self.assertEqual(completed.returncode, 3)
                # The archive is named as the file opened, or as the two
                # candidates when the loose catalog ended the search.
                archive = f"{self.tool}.dat" if kind == "side" else f"{self.tool}.dat or {self.tool}"
                self.assertEqual(completed.stderr.decode(),
                                 "tarvix: the message catalog tarvix.msg is missing or damaged (looked for in "
                                 f"{self.start}, {self.bin} and {archive})\n")


class CertificateDirectoryTest(CheckRunTest):
    """The directory libcurl reads the trust certificates from is the one the
    run made and holds, or the run ends."""
    ADDRESS = "127.0.0.131"

    def test_descriptor_links_mounted_over_are_refused(self):
        service = self.start_service(cert="untrusted", hosts_json="[]")
        impostor_dir = os.path.join(self.work, "impostor")
        os.mkdir(impostor_dir)
        impostor_ca = os.path.join(service.cert_dir, "issuer-ca.pem")
        shutil.copy(impostor_ca, os.path.join(impostor_dir, subject_hash(impostor_ca) + ".0"))
        # Every descriptor link a directory could get leads to the impostor's
        # certificate. Mounted over the tool's own /proc/<pid>/fd (the shell
        # execs the tool, which keeps its pid), so the rest of /proc, which
        # a sanitizer's run-time reads, stays real.
        links = os.path.join(self.work, "fake-fd")
        os.mkdir(links)
        for number in range(3, 64):
            os.symlink(impostor_dir, os.path.join(links, str(number)))
        completed = self.run_tool(*self.sign_in(), wrapper=(
            "unshare", "-m", "sh", "-c", 'mount --bind "$0" /proc/$$/fd && exec "$@"', links))
        self.assertEqual(service.requests(), [], "the credentials reached the impostor")
        self.assertEqual(completed.returncode, 2, completed.stdout)
        self.assertTrue(completed.stdout.startswith(b"Error 0x40007: Error occurred while opening the file.\n"),
                        completed.stdout)

    def test_a_file_system_that_invents_owners_leaves_no_directory_behind(self):
        self.start_service(hosts_json="[]")
        completed = self.run_tool(*self.sign_in(), env={
            "LD_PRELOAD": os.environ["TARVIX_FOREIGN_OWNER_SHIM"], "TARVIX_FOREIGN_OWNER_UNDER": self.tmpdir,
            "ASAN_OPTIONS": "verify_asan_link_order=0"})
        self.assertEqual(completed.returncode, 2, completed.stdout)
        self.assertTrue(completed.stdout.startswith(b"Error 0x40014: Access to the file is denied.\n"),
                        completed.stdout)


def root_resource_at(package, item_name):
    """Where the root resource word of an item of the ICU package lies."""
    header_size = struct.unpack_from("<H", package, 0)[0]
    count = struct.unpack_from("<I", package, header_size)[0]
    for entry in range(count):
        name_offset, item_offset = struct.unpack_from("<II", package, header_size + 4 + 8 * entry)
        name_start = header_size + name_offset
        if package[name_start:package.index(b"\0", name_start)] == item_name:
            item = header_size + item_offset
            return item + struct.unpack_from("<H", package, item)[0]
    raise AssertionError(f"{item_name} is not in the package")


class DamagedUnicodeDataTest(CheckRunTest):
    """Unicode data damaged inside an item, in the archive appended to the
    executable, which is read in place."""
    ADDRESS = "127.0.0.132"

    def install_tool(self, cert_dir):
        self.tool_dir = os.path.join(self.work, "tool")
        os.makedirs(self.tool_dir, exist_ok=True)
        self.tool = os.path.join(self.tool_dir, "tarvix")
        # The built executable without the archive the build appended.
        with open(EXECUTABLE, "rb") as executable:
            program = executable.read()
        shipped = os.path.getsize(os.path.join(BINARY_DIR, "archive", "tarvix.zip"))
        bare = program[: len(program) - shipped]
        with open(self.tool, "wb") as tool:
            tool.write(bare)
        os.chmod(self.tool, 0o755)
        ca = os.path.join(cert_dir, "ca.pem")
        archive = os.path.join(self.work, "damaged.zip")
        subprocess.run([sys.executable, MAKE_ARCHIVE, archive, *resource_files(),
                        "--certificate", ca, "--certificate", ca, "--certificate", ca], check=True)
        # Damaged after packing, as a bad copy would: the entry's CRC-32 no
        # longer matches, while the package's header and table stay sound.
        package_path = next(path for path in resource_files() if os.path.basename(path).startswith("icudt"))
        with open(package_path, "rb") as package_file:
            package = package_file.read()
        with open(archive, "rb") as archive_file:
            data = bytearray(archive_file.read())
        item = os.path.basename(package_path)[:-4].encode() + b"/de.res"
        root = data.index(package) + root_resource_at(package, item)
        data[root:root + 4] = struct.pack("<I", 0x2FFFFFF0)
        with open(archive, "wb") as archive_file:
            archive_file.write(data)
        subprocess.run([sys.executable, MAKE_ARCHIVE, "--append", archive, self.tool], check=True)

    def test_damage_inside_an_item_is_declined_before_icu_reads_it(self):
        self.start_service(status=404)
        completed = self.run_tool(*self.sign_in(), env={"LC_ALL": "de_DE"})
        self.assertEqual(completed.returncode, 2, completed)
        self.assertIn(b"HTTP response code: 404.", completed.stdout)


if __name__ == "__main__":
    unittest.main()
