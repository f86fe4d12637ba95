"""arm64_package_test.py: the arm64 Debian package, cross-built: lintian finds nothing to say (no
binary of another architecture), its control names the target's packages, it holds the files of
the amd64 package with programs for 64-bit Arm, and those programs run under QEMU's user-mode
emulation."""
import os
import re
import tempfile
import unittest

from dist_support import DEB, DEB_ARM64, run

SYSROOT = "/usr/aarch64-linux-gnu"


def files_of(deb):
    listing = run("dpkg-deb", "--contents", deb).stdout.splitlines()
    return sorted(line.split()[-1] for line in listing)


class Arm64PackageTest(unittest.TestCase):
    def test_lintian_reports_no_error_and_no_warning(self):
        report = run("lintian", "--display-info", DEB_ARM64, check=False)
        complaints = [line for line in report.stdout.splitlines() if re.match(r"[EW]: ", line)]
        self.assertEqual(complaints, [])

    def test_control_names_the_architecture_and_the_targets_packages(self):
        fields = run("dpkg-deb", "--field", DEB_ARM64, "Architecture", "Depends").stdout
        self.assertIn("Architecture: arm64\n", fields)
        depends = re.search(r"^Depends: (.*)$", fields, re.MULTILINE).group(1)
        self.assertRegex(depends, r"\blibc6 \(>= [0-9.]+\)")
        self.assertNotRegex(depends, r"-cross\b|:arm64")

    def test_holds_the_files_of_the_amd64_package(self):
        self.assertEqual(files_of(DEB_ARM64), files_of(DEB))

    def test_programs_are_for_arm64_and_run_under_emulation(self):
        with tempfile.TemporaryDirectory() as tree:
            run("dpkg-deb", "--extract", DEB_ARM64, tree)
            for program, first_line in (("pelmora-cli", "pelmora-cli "), ("zr614-sim", "zr614-sim ")):
                with self.subTest(program=program):
                    path = os.path.join(tree, "usr", "bin", program)
                    header = run("readelf", "--file-header", path).stdout
                    self.assertRegex(header, r"Machine:\s+AArch64")
                    version = run("qemu-aarch64", "-L", SYSROOT, path, "--version")
                    self.assertTrue(version.stdout.startswith(first_line), version.stdout)


if __name__ == "__main__":
    unittest.main()
