"""deb_package_test.py: the Debian package as its user meets it: lintian finds nothing to say,
dpkg -i installs it, the installed programs update the installed simulator end to end with the
manual pages and completion in their places, and dpkg -r takes every file of it away again."""
import os
import re
import subprocess
import tempfile
import time
import unittest

from dist_support import CLI, DEB, PACKAGING, SIM, VERSION, completions, make_sysfs, run

INSTALLED = ("/usr/bin/pelmora-cli", "/usr/bin/zr614-sim", "/usr/share/man/man1/pelmora-cli.1.gz",
             "/usr/share/man/man1/zr614-sim.1.gz", "/usr/share/bash-completion/completions/pelmora-cli",
             "/usr/share/bash-completion/completions/zr614-sim", "/usr/lib/udev/rules.d/70-pelmora.rules",
             "/usr/share/doc/pelmora/copyright", "/usr/share/doc/pelmora/changelog.Debian.gz")


# The project's scripts install packages one at a time under this lock; dpkg here takes it too
# rather than fail on dpkg's own lock while another script installs.
PACKAGES_LOCK = "/tmp/pelmora-ensure-packages.lock"


def dpkg(*arguments):
    return run("flock", PACKAGES_LOCK, "dpkg", *arguments)


def installed_status():
    query = run("dpkg-query", "-W", "-f=${Status}", "pelmora", check=False)
    return query.stdout if query.returncode == 0 else "unknown ok not-installed"


def install_check():
    """The package may be installed here: the tests leave the machine as they found it."""
    if os.geteuid() != 0:
        raise unittest.SkipTest("installing the package needs root")
    if "not-installed" not in installed_status():
        raise AssertionError("pelmora is installed on this machine already; the tests would replace it")


def install():
    install_check()
    dpkg("-i", DEB)


def remove():
    dpkg("--purge", "pelmora")


class LintianTest(unittest.TestCase):
    def test_lintian_reports_no_error_and_no_warning(self):
        report = run("lintian", "--display-info", DEB, check=False)
        complaints = [line for line in report.stdout.splitlines() if re.match(r"[EW]: ", line)]
        self.assertEqual(complaints, [])


class InstalledPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        install()

    @classmethod
    def tearDownClass(cls):
        remove()

    def test_files_are_where_a_debian_system_reads_them(self):
        for path in INSTALLED:
            with self.subTest(path=path):
                self.assertTrue(os.path.isfile(path))
        with open(os.path.join(PACKAGING, "70-pelmora.rules"), "rb") as source, \
             open("/usr/lib/udev/rules.d/70-pelmora.rules", "rb") as installed:
            self.assertEqual(installed.read(), source.read())

    def test_version_runs_from_usr_bin(self):
        for name, built in (("pelmora-cli", CLI), ("zr614-sim", SIM)):
            with self.subTest(program=name):
                installed = run(name, "--version", env=dict(os.environ, PATH="/usr/bin:/bin"))
                self.assertEqual(installed.stdout, run(built, "--version").stdout)
                self.assertEqual(installed.stdout.split("\n")[0], f"{name} {VERSION}")
                self.assertRegex(installed.stdout, r"\A.*\nfirmware 3\.01, image SHA-256 [0-9a-f]{64}\n\Z")

    def test_man_finds_the_pages(self):
        for name in ("pelmora-cli", "zr614-sim"):
            with self.subTest(page=name):
                self.assertEqual(run("man", "-w", name).stdout.strip(), f"/usr/share/man/man1/{name}.1.gz")

    def test_bash_completion_loads_and_offers_the_listed_ports(self):
        with tempfile.TemporaryDirectory() as sysfs:
            make_sysfs(sysfs, [("ttyACM0", "ZR614 USB UART"), ("ttyUSB0", "FT232R USB UART")])
            env = dict(os.environ, PELMORA_SYSFS_ROOT=sysfs, PATH="/usr/bin:/bin")
            self.assertEqual(completions(None, ["pelmora-cli", "--port", ""], env=env),
                             ["/dev/ttyACM0", "/dev/ttyUSB0"])
        self.assertIn("--refuse-frame", completions(None, ["zr614-sim", "--ref"]))

    def test_tab_in_a_login_shell_completes_the_instruments_port(self):
        with tempfile.TemporaryDirectory() as home:
            sysfs = os.path.join(home, "sys")
            make_sysfs(sysfs, [("ttyACM0", "ZR614 USB UART"), ("ttyUSB0", "FT232R USB UART")])
            tmux = ["tmux", "-L", f"pelmora-dist-{os.getpid()}", "-f", "/dev/null"]
            shell = (f"env -i HOME={home} TERM=xterm PATH=/usr/bin:/bin PELMORA_SYSFS_ROOT={sysfs} "
                     "bash --login -i")
            run(*tmux, "new-session", "-d", "-x", "150", "-y", "20", shell)
            try:
                def screen_shows(pattern):
                    deadline = time.monotonic() + 30
                    while time.monotonic() < deadline:
                        if re.search(pattern, run(*tmux, "capture-pane", "-p").stdout, re.MULTILINE):
                            return True
                        time.sleep(0.1)
                    return False

                self.assertTrue(screen_shows(r"[#$]$"), "no prompt")
                run(*tmux, "send-keys", "pelmora-cli --qu", "Tab")
                self.assertTrue(screen_shows(r"pelmora-cli --quiet$"))
                run(*tmux, "send-keys", "--", "--port /dev/ttyA", "Tab")
                self.assertTrue(screen_shows(r"pelmora-cli --quiet --port /dev/ttyACM0$"))
            finally:
                run(*tmux, "kill-server", check=False)

    def test_installed_updater_updates_the_installed_simulator(self):
        with tempfile.TemporaryDirectory() as work:
            link = os.path.join(work, "zr614")
            with subprocess.Popen(["/usr/bin/zr614-sim", "--link", link, "--quiet"], stdout=subprocess.PIPE,
                                  text=True) as simulator:
                try:
                    simulator.stdout.readline()
                    update = run("/usr/bin/pelmora-cli", "--port", link, "--yes", "--quiet", check=False,
                                 stdin=subprocess.DEVNULL, timeout=120)
                    report, _ = simulator.communicate(timeout=30)
                finally:
                    simulator.kill()
        self.assertEqual(update.returncode, 0, update.stdout + update.stderr)
        self.assertIn("ZR614 firmware updated to version 3.01", update.stdout)
        self.assertEqual(simulator.returncode, 0)
        self.assertRegex(report, r"zr614-sim: received \d+ bytes in 307 frames; image intact")


class RemovalTest(unittest.TestCase):
    def removes_every_file(self, install_package, remove_package):
        install_package()
        try:
            listed = [path for path in run("dpkg", "-L", "pelmora").stdout.split("\n") if path]
            # The folders that other packages share stay; the package's own go with it.
            owned = [path for path in listed if not os.path.isdir(path) or path.endswith("/pelmora")]
        finally:
            remove_package()
        self.assertTrue(set(INSTALLED) <= set(owned))
        self.assertEqual([path for path in owned if os.path.lexists(path)], [])
        self.assertIn("not-installed", installed_status())

    def test_dpkg_remove_leaves_no_file_of_the_package(self):
        self.removes_every_file(install, lambda: dpkg("-r", "pelmora"))

    def test_apt_as_the_readme_says_installs_and_removes_it_whole(self):
        def apt_get(*arguments):
            run("flock", PACKAGES_LOCK, "apt-get", "-o", "DPkg::Lock::Timeout=600", "-y", "-qq", *arguments,
                env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))

        def apt_install():
            install_check()
            apt_get("install", "--no-install-recommends", DEB)

        self.removes_every_file(apt_install, lambda: apt_get("remove", "pelmora"))

if __name__ == "__main__":
    unittest.main()
