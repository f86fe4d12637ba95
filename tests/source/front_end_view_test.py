"""front_end_view_test.py: pelmora-cli (cli/) and the web page (web/) read the engine only through
its view (update/engine_view.h): none of them names the engine's update state or its outcome
fields."""
import os
import re
import sys
import unittest

ROOT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
FRONT_ENDS = ("cli", "web")
# The port, the transfer state, the counters and the image that the engine keeps, and the outcome
# field whose values front ends read through the view.
ENGINE_FIELDS = ("m_nFramesSent", "m_nBytesSent", "m_nImageLen", "m_nOffset", "m_nFrameLen", "m_nRetries",
                 "m_byRx", "m_nState", "m_abImage", "m_pPort", "m_nOutcome")
SOURCE = re.compile(r"\.(cpp|h|js)$")


def front_end_files():
    for front_end in FRONT_ENDS:
        for folder, _, names in os.walk(os.path.join(ROOT, front_end)):
            for name in sorted(names):
                if SOURCE.search(name):
                    yield os.path.join(folder, name)


def naming_lines(path, fields):
    pattern = re.compile(r"\b(" + "|".join(fields) + r")\b")
    with open(path, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            if pattern.search(line):
                yield f"{os.path.relpath(path, ROOT)}:{number}: {line.strip()}"


class FrontEndViewTest(unittest.TestCase):
    def test_the_fields_are_the_engines(self):
        # A field renamed in the engine would leave this check looking for nothing.
        with open(os.path.join(ROOT, "update", "update_engine.h"), encoding="utf-8") as header:
            declared = set(re.findall(r"\b(m_\w+)\b", header.read()))
        self.assertEqual(sorted(set(ENGINE_FIELDS) - declared), [])

    def test_no_front_end_names_an_engine_field(self):
        files = list(front_end_files())
        self.assertTrue(files)
        found = [line for path in files for line in naming_lines(path, ENGINE_FIELDS)]
        self.assertEqual(found, [], "front ends read the engine through View() (update/engine_view.h)")


if __name__ == "__main__":
    unittest.main()
