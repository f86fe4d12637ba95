"""documentation_test.py: the manual pages and the bash completion against the programs' own
--help: every option there is in the page and is completed; the pages pass mandoc's and groff's
checks; the completion of --port offers the ports that port discovery lists."""
import os
import re
import tempfile
import unittest

from dist_support import CLI, PACKAGING, SIM, completions, help_options, make_sysfs, run

PROGRAMS = (("pelmora-cli", CLI), ("zr614-sim", SIM))
COMPLETION = os.path.join(PACKAGING, "completion", "pelmora")


def rendered_page(name):
    """The manual page as a reader sees it, without the overstrikes of bold and underline."""
    text = run("mandoc", "-Tascii", os.path.join(PACKAGING, f"{name}.1")).stdout
    return re.sub(".\x08", "", text)


class ManualPageTest(unittest.TestCase):
    def test_pages_pass_mandoc_lint_and_groff_warnings(self):
        for name, _ in PROGRAMS:
            page = os.path.join(PACKAGING, f"{name}.1")
            with self.subTest(page=name):
                lint = run("mandoc", "-Tlint", page, check=False)
                self.assertEqual((lint.returncode, lint.stdout + lint.stderr), (0, ""))
                groff = run("groff", "-ww", "-z", "-man", page, check=False)
                self.assertEqual((groff.returncode, groff.stderr), (0, ""))

    def test_every_option_of_help_is_in_the_page(self):
        for name, program in PROGRAMS:
            page = rendered_page(name).split()
            options = help_options(program)
            self.assertTrue(options, f"{name} --help names no option")
            for option in options:
                with self.subTest(page=name, option=option):
                    self.assertTrue(any(word.strip("[]|,.;:()") == option for word in page))


class CompletionTest(unittest.TestCase):
    def test_every_option_of_help_is_completed(self):
        for name, program in PROGRAMS:
            offered = completions(COMPLETION, [program, "--"])
            for option in help_options(program):
                with self.subTest(program=name, option=option):
                    self.assertIn(option, offered)

    def test_values_complete_as_what_they_name(self):
        with tempfile.TemporaryDirectory() as sysfs:
            make_sysfs(sysfs, [("ttyACM0", "ZR614 USB UART"), ("ttyACM1", "ZR614 USB UART"),
                               ("ttyUSB0", "FT232R USB UART")])
            env = dict(os.environ, PELMORA_SYSFS_ROOT=sysfs)
            cases = (
                ([CLI, "--port", ""], ["/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyUSB0"]),
                ([CLI, "--port", "/dev/ttyA"], ["/dev/ttyACM0", "/dev/ttyACM1"]),
                # bash splits "--port=/dev/ttyU" at the "=".
                ([CLI, "--port", "=", "/dev/ttyU"], ["/dev/ttyUSB0"]),
                ([CLI, "--yes", "--port", "/dev/ttyS"], []),
                ([CLI, "--qu"], ["--quiet"]),
                ([CLI, "--count", ""], []),
                ([CLI, "--log", os.path.join(sysfs, "cl")], [os.path.join(sysfs, "class")]),
                ([SIM, "--record", os.path.join(sysfs, "bu")], [os.path.join(sysfs, "bus")]),
                ([SIM, "--refuse-frame", ""], []),
                ([SIM, "--refuse-t"], ["--refuse-times"]),
            )
            for words, expected in cases:
                with self.subTest(line=" ".join([os.path.basename(words[0])] + words[1:])):
                    self.assertEqual(sorted(completions(COMPLETION, words, env=env)), expected)


if __name__ == "__main__":
    unittest.main()
