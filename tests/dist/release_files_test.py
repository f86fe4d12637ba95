"""release_files_test.py: what `make dist` wrote: every file named with the product version and
listed in SHA256SUMS, and the Windows zips holding exactly the programs that `make windows`
built, with the product version in their version records, and the README."""
import hashlib
import os
import shutil
import struct
import tarfile
import tempfile
import time
import unittest
import zipfile

from dist_support import DIST, ROOT, VERSION, run

ARCHES = ("x86_64", "i686")


def version_record(program):
    """The product version of a Windows program's version record: the numbers of its fixed part
    and the texts of its FileVersion and ProductVersion."""
    with open(program, "rb") as exe:
        data = exe.read()
    fixed = data.find(struct.pack("<I", 0xFEEF04BD))
    if fixed < 0:
        return None
    _, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", data, fixed)

    def text(key):
        # A string entry: its key in UTF-16 with a zero, padding to 4 bytes, then the value.
        start = data.find(key.encode("utf-16le") + b"\0\0", fixed)
        if start < 0:
            return None
        start += 2 * len(key) + 2
        while data[start:start + 2] == b"\0\0":
            start += 2
        end = start
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[start:end].decode("utf-16le")

    return {"file": (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF),
            "product": (product_ms >> 16, product_ms & 0xFFFF, product_ls >> 16, product_ls & 0xFFFF),
            "FileVersion": text("FileVersion"), "ProductVersion": text("ProductVersion")}


def has_web():
    with open(os.path.join(ROOT, "Makefile")) as makefile:
        return any(line.startswith("web:") for line in makefile)


class ReleaseFilesTest(unittest.TestCase):
    def test_dist_holds_the_named_files_each_with_its_checksum(self):
        expected = {f"pelmora-{VERSION}-windows-x86_64.zip", f"pelmora-{VERSION}-windows-i686.zip",
                    f"pelmora_{VERSION}-1_amd64.deb", f"pelmora_{VERSION}-1_arm64.deb",
                    f"pelmora_{VERSION}-1_armhf.deb", "SHA256SUMS"}
        if has_web():
            expected.add(f"pelmora-web-{VERSION}.tar.gz")
        self.assertEqual(set(os.listdir(DIST)), expected)

        with open(os.path.join(DIST, "SHA256SUMS")) as sums:
            listed = dict(reversed(line.split("  ", 1)) for line in sums.read().splitlines())
        self.assertEqual(set(listed), expected - {"SHA256SUMS"})
        for name, digest in listed.items():
            with open(os.path.join(DIST, name), "rb") as released:
                self.assertEqual(hashlib.sha256(released.read()).hexdigest(), digest, name)

    def test_each_zip_holds_exactly_the_windows_build_and_the_readme(self):
        for arch in ARCHES:
            with self.subTest(arch=arch), \
                 zipfile.ZipFile(os.path.join(DIST, f"pelmora-{VERSION}-windows-{arch}.zip")) as archive:
                self.assertEqual(sorted(archive.namelist()), ["README.txt", "pelmora-cli.exe", "pelmora.exe"])
                self.assertIsNone(archive.testzip())
                build = os.path.join(ROOT, "build", f"windows-{arch}")
                for name, built in (("pelmora.exe", "app/pelmora.exe"), ("pelmora-cli.exe", "cli/pelmora-cli.exe")):
                    with open(os.path.join(build, built), "rb") as program:
                        self.assertEqual(archive.read(name), program.read(), f"{name} is not the one {build} built")
                readme = archive.read("README.txt")
                # Windows line ends throughout, for Notepad before Windows 10.
                self.assertEqual(readme.count(b"\n"), readme.count(b"\r\n"))
                self.assertIn(f"Pelmora {VERSION}".encode(), readme)

    def test_web_tarball_holds_the_page_that_make_web_built(self):
        if not has_web():
            self.skipTest("the Makefile has no web target")
        page = os.path.join(ROOT, "build", "web")
        top = f"pelmora-web-{VERSION}"
        with tarfile.open(os.path.join(DIST, f"{top}.tar.gz")) as archive:
            members = archive.getmembers()
            files = {member.name: archive.extractfile(member).read() for member in members if member.isfile()}
        expected = {}
        for folder, _, names in os.walk(page):
            for name in names:
                with open(os.path.join(folder, name), "rb") as built:
                    expected[os.path.join(top, os.path.relpath(os.path.join(folder, name), page))] = built.read()
        self.assertEqual(sorted(files), sorted(expected))
        for name, data in expected.items():
            self.assertEqual(files[name], data, name)
        for member in members:
            with self.subTest(member=member.name):
                self.assertTrue(member.name == top or member.name.startswith(top + "/"))
                self.assertEqual((member.uid, member.gid, member.uname, member.gname), (0, 0, "", ""))

    def test_packing_again_later_gives_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as work:
            first = os.path.join(work, "dist")
            shutil.copytree(DIST, first)
            # Later, and with another umask and time zone outside the script.
            time.sleep(1.1)
            run("sh", "-c", "umask 077; TZ=Pacific/Kiritimati exec tools/dist.sh --pack-only", cwd=ROOT)
            self.assertEqual(sorted(os.listdir(DIST)), sorted(os.listdir(first)))
            for name in os.listdir(first):
                with self.subTest(file=name), open(os.path.join(first, name), "rb") as before, \
                     open(os.path.join(DIST, name), "rb") as after:
                    self.assertEqual(after.read(), before.read())

    def test_windows_programs_carry_the_product_version(self):
        major, minor = (int(part) for part in VERSION.split("."))
        for arch in ARCHES:
            for program in ("app/pelmora.exe", "cli/pelmora-cli.exe"):
                with self.subTest(arch=arch, program=program):
                    record = version_record(os.path.join(ROOT, "build", f"windows-{arch}", program))
                    self.assertIsNotNone(record, "no version record")
                    self.assertEqual(record["file"], (major, minor, 0, 0))
                    self.assertEqual(record["product"], (major, minor, 0, 0))
                    self.assertEqual(record["FileVersion"], VERSION)
                    self.assertEqual(record["ProductVersion"], VERSION)
        # The window's About box names the version too.
        for arch in ARCHES:
            with self.subTest(arch=arch), open(os.path.join(ROOT, "build", f"windows-{arch}", "app", "pelmora.exe"),
                                               "rb") as program:
                self.assertIn(f"Pelmora Version {VERSION}".encode("utf-16le"), program.read())


if __name__ == "__main__":
    unittest.main()
