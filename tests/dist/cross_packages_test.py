"""cross_packages_test.py: the Debian packages for Arm, cross-built (arm64, armhf): lintian finds
nothing to say (no binary of another architecture), the control names the target's packages, each
holds the files of the amd64 package with programs for its processor, and those programs run under
QEMU's user-mode emulation."""
import os
import re
import tempfile
import unittest

from dist_support import DEB, DIST, VERSION, run

# Architecture: (cross sysroot, QEMU's user-mode emulator, readelf's name of the machine).
CROSS = {"arm64": ("/usr/aarch64-linux-gnu", "qemu-aarch64", "AArch64"),
         "armhf": ("/usr/arm-linux-gnueabihf", "qemu-arm", "ARM")}


def deb_of(arch):
    return os.path.join(DIST, f"pelmora_{VERSION}-1_{arch}.deb")


def files_of(deb):
    listing = run("dpkg-deb", "--contents", deb).stdout.splitlines()
    return sorted(line.split()[-1] for line in listing)


class CrossPackagesTest(unittest.TestCase):
    def test_lintian_reports_no_error_and_no_warning(self):
        for arch in CROSS:
            with self.subTest(arch=arch):
                report = run("lintian", "--display-info", deb_of(arch), check=False)
                complaints = [line for line in report.stdout.splitlines() if re.match(r"[EW]: ", line)]
                self.assertEqual(complaints, [])

    def test_control_names_the_architecture_and_the_targets_packages(self):
        for arch in CROSS:
            with self.subTest(arch=arch):
                fields = run("dpkg-deb", "--field", deb_of(arch), "Architecture", "Depends").stdout
                self.assertIn(f"Architecture: {arch}\n", fields)
                depends = re.search(r"^Depends: (.*)$", fields, re.MULTILINE).group(1)
                self.assertRegex(depends, r"\blibc6 \(>= [0-9.]+\)")
                self.assertNotRegex(depends, r"-cross\b|:" + arch)

    def test_holds_the_files_of_the_amd64_package(self):
        for arch in CROSS:
            with self.subTest(arch=arch):
                self.assertEqual(files_of(deb_of(arch)), files_of(DEB))

    def test_programs_are_for_the_processor_and_run_under_emulation(self):
        for arch, (sysroot, emulator, machine) in CROSS.items():
            with tempfile.TemporaryDirectory() as tree:
                run("dpkg-deb", "--extract", deb_of(arch), tree)
                for program in ("pelmora-cli", "zr614-sim"):
                    with self.subTest(arch=arch, program=program):
                        path = os.path.join(tree, "usr", "bin", program)
                        header = run("readelf", "--file-header", path).stdout
                        self.assertRegex(header, rf"Machine:\s+{machine}\n")
                        version = run(emulator, "-L", sysroot, path, "--version")
                        self.assertTrue(version.stdout.startswith(program + " "), version.stdout)


if __name__ == "__main__":
    unittest.main()
