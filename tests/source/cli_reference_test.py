"""cli_reference_test.py: pelmora-cli's --help, its manual page, the README and the zips' README.txt
against docs/cli-reference.md, the one place where its options and exit statuses are written.
PELMORA_CLI names the program to ask for its --help; CMAKE the cmake that writes the help of the
Windows build."""
import os
import re
import subprocess
import tempfile
import unittest

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
REFERENCE = os.path.join(ROOT, "docs", "cli-reference.md")
MANUAL = os.path.join(ROOT, "packaging", "pelmora-cli.1")
README = os.path.join(ROOT, "README.md")
WINDOWS_README = os.path.join(ROOT, "packaging", "windows", "README.txt")
EXIT_HEADING = "Exit status, by how the run ends:"
GENERATOR = os.path.join(ROOT, "cli", "help_text.cmake")


def read(path):
    with open(path, encoding="utf-8") as text:
        return text.read()


def reference_help_block():
    """The block of --help in the reference, its @EXIT_STATUS@ line included."""
    text = read(REFERENCE)
    return re.search(r"\n```text\n(.*?)\n```", text, re.DOTALL).group(1) + "\n"


def reference_rows():
    """The rows of the exit status table: (status, the run ends ..., what the output says last)."""
    rows = re.findall(r"^\| ([0-9]) \| ([^|\n]+) \| ([^|\n]+) \|$", read(REFERENCE), re.MULTILINE)
    assert rows, "the reference has no exit status table"
    return rows


def plain(text):
    """Text as a reader takes it: Markdown's code marks gone, white space single."""
    return " ".join(text.replace("`", "").split())


def options_of(text):
    return set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", text))


def help_text():
    program = os.environ["PELMORA_CLI"]
    return subprocess.run([program, "--help"], check=True, capture_output=True, text=True).stdout


def windows_help_text():
    """The --help of pelmora-cli.exe, as the Windows build writes it."""
    with tempfile.TemporaryDirectory() as scratch:
        output = os.path.join(scratch, "help_text.cpp")
        subprocess.run([os.environ.get("CMAKE", "cmake"), f"-DREFERENCE={REFERENCE}", f"-DOUTPUT={output}",
                        "-DSYSTEM=Windows", "-P", GENERATOR], check=True, capture_output=True)
        return re.search(r'HELP_TEXT = R"help\((.*)\)help";', read(output), re.DOTALL).group(1)


def help_exit_lines(help):
    """The lines of --help's exit statuses, after their heading."""
    start = help.index(EXIT_HEADING + "\n") + len(EXIT_HEADING) + 1
    return help[start:].split("\n\n")[0].rstrip("\n").split("\n")


def unwrapped(lines):
    """Lines of "  S  text", each row's continuation lines joined to it: (status, text)."""
    rows = []
    for line in lines:
        match = re.match(r"  ([0-9])  (.*)", line)
        if match:
            rows.append([match.group(1), match.group(2)])
        else:
            rows[-1][1] += " " + line.strip()
    return [(status, plain(text)) for status, text in rows]


def roff_plain(lines):
    """Lines of a manual page's source as text: font macros and escapes resolved, other requests dropped."""
    def unescape(text):
        for escape, character in (("\\-", "-"), ("\\(dq", '"'), ("\\(aq", "'"), ("\\&", ""),
                                  ("\\fI", ""), ("\\fB", ""), ("\\fR", ""), ("\\e", "\\")):
            text = text.replace(escape, character)
        return text

    words = []
    for line in lines:
        if not line.startswith("."):
            words.append(unescape(line))
            continue
        macro, _, arguments = line.partition(" ")
        parts = [quoted or bare for quoted, bare in re.findall(r'"([^"]*)"|(\S+)', arguments)]
        if macro in (".B", ".I"):
            words.append(unescape(" ".join(parts)))
        elif macro in (".BR", ".RB", ".BI", ".IB", ".IR", ".RI"):
            words.append(unescape("".join(parts)))
    return " ".join(" ".join(words).split())


def manual_section(name):
    lines = read(MANUAL).split("\n")
    start = lines.index(f".SH {name}") + 1
    end = next(i for i in range(start, len(lines)) if lines[i].startswith(".SH "))
    return lines[start:end]


class HelpTest(unittest.TestCase):
    def test_help_is_the_reference_with_a_line_per_exit_status(self):
        help = help_text()
        block = reference_help_block()
        self.assertIn("@EXIT_STATUS@\n", block)
        before, after = block.split("@EXIT_STATUS@\n")
        exit_lines = help_exit_lines(help)
        self.assertEqual(help, before + EXIT_HEADING + "\n" + "\n".join(exit_lines) + "\n" + after)
        self.assertEqual(unwrapped(exit_lines), [(status, plain(ends)) for status, ends, _ in reference_rows()])
        self.assertLessEqual(max(len(line) for line in exit_lines), 88)


class WindowsHelpTest(unittest.TestCase):
    def test_windows_help_speaks_of_com_ports_the_console_and_the_session(self):
        help = windows_help_text()
        for posix in ("/dev/", "macOS", "SIGTERM", "nohup", "hang-up", "PELMORA_SYSFS_ROOT", "PELMORA_LOCK_DIR"):
            with self.subTest(absent=posix):
                self.assertNotIn(posix, help)
        for windows in ("COMn", "Ctrl-C", "closing the console", "logging off", "a closed console, a logoff"):
            with self.subTest(present=windows):
                self.assertIn(windows, help)
        self.assertEqual(options_of(help), options_of(help_text()))
        posix_rows = unwrapped(help_exit_lines(help_text()))
        windows_rows = unwrapped(help_exit_lines(help))
        self.assertEqual(windows_rows, [(status, ends.replace("SIGTERM", "a closed console, a logoff or a shutdown"))
                                        for status, ends in posix_rows])

    def test_each_windows_paragraph_must_replace_an_entry(self):
        with tempfile.TemporaryDirectory() as scratch:
            reference = os.path.join(scratch, "cli-reference.md")
            with open(reference, "w", encoding="utf-8") as text:
                text.write(read(REFERENCE).replace("  --port PORT  the instrument's COM port", "  --ports PORT  the"))
            result = subprocess.run([os.environ.get("CMAKE", "cmake"), f"-DREFERENCE={reference}",
                                     f"-DOUTPUT={scratch}/help_text.cpp", "-DSYSTEM=Windows", "-P", GENERATOR],
                                    capture_output=True, text=True)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn('no entry that begins as " --ports PORT"', plain(result.stderr))


class ManualPageTest(unittest.TestCase):
    def test_synopsis_and_options_are_the_references(self):
        help = help_text()
        usage = help[:help.index("\n\n")]
        self.assertEqual(options_of(roff_plain(manual_section("SYNOPSIS"))), options_of(usage))
        described = set()
        options = manual_section("OPTIONS")
        for i, line in enumerate(options[:-1]):
            if line == ".TP":
                described |= options_of(roff_plain([options[i + 1]]))
        self.assertEqual(described, options_of("\n".join(re.findall(r"^  (--\S+)", help, re.MULTILINE))))

    def test_exit_status_says_every_case_under_its_status(self):
        section = manual_section("EXIT STATUS")
        entries = {}
        for i, line in enumerate(section[:-1]):
            if line == ".TP" and re.fullmatch(r"\.B [0-9]", section[i + 1]):
                end = next((j for j in range(i + 2, len(section)) if section[j] in (".TP", ".PP")), len(section))
                entries[section[i + 1][3:]] = roff_plain(section[i + 2:end])
        rows = reference_rows()
        self.assertEqual(sorted(entries), sorted({status for status, _, _ in rows}))
        for status, ends, _ in rows:
            with self.subTest(status=status, case=ends):
                self.assertIn(plain(ends), entries[status])


class ReadmeTest(unittest.TestCase):
    def test_readme_shows_the_table_the_synopsis_and_every_option(self):
        readme = read(README)
        table = [line for line in read(REFERENCE).split("\n") if line.startswith("| ")]
        self.assertIn("\n" + "\n".join(table) + "\n", readme)
        help = help_text()
        usage = help[:help.index("\n\n")].replace("Usage: ", "", 1).replace("\n" + " " * 7, "\n")
        self.assertIn("```\n" + usage + "\n```", readme)
        for option in options_of(help):
            with self.subTest(option=option):
                self.assertIn(f"`{option}", readme)

    def test_windows_readme_gives_the_exit_statuses_as_help_does(self):
        text = read(WINDOWS_README)
        for posix in ("/dev/", "macOS", "SIGTERM", "nohup"):
            with self.subTest(absent=posix):
                self.assertNotIn(posix, text)
        start = text.index("Exit codes of pelmora-cli.exe")
        lines = text[start:].split("\n")[1:]
        given = lines[:next(i for i, line in enumerate(lines) if not line.strip())]
        self.assertEqual(given, ["    " + line for line in help_exit_lines(windows_help_text())])

    def test_windows_readme_says_what_to_do_when_the_window_finds_no_port(self):
        text = plain(read(WINDOWS_README))
        start = text.index('If the window says "ZR614 USB communication port not found."')
        advice = text[start:text.index("An instrument that reports", start)]
        for step in ("USB cable", "driver", "Device Manager", '"Ports (COM & LPT)"', "port box", "Download"):
            with self.subTest(step=step):
                self.assertIn(step, advice)


if __name__ == "__main__":
    unittest.main()
