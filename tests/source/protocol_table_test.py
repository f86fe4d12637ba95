"""protocol_table_test.py: the table of time constants in docs/protocol.md against update/: every
constant of the engine that is a time (a name ending in _MS) is in the table, with its value and
its file, and the table names no other."""
import os
import re
import sys
import unittest

ROOT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
CONSTANT = re.compile(r"^\s*const\s+\w+\s+(\w+_MS)\s*=\s*(\d+)\s*;", re.MULTILINE)
ROW = re.compile(r"^\|\s*`(\w+_MS)`\s*\|\s*([\d,]+)\s*\|\s*([\w.]+)\s*\|", re.MULTILINE)


def code_constants():
    found = {}
    folder = os.path.join(ROOT, "update")
    for name in sorted(os.listdir(folder)):
        if name.endswith((".cpp", ".h")):
            with open(os.path.join(folder, name), encoding="utf-8") as source:
                for constant, value in CONSTANT.findall(source.read()):
                    found[constant] = (int(value), name)
    return found


def table_constants():
    with open(os.path.join(ROOT, "docs", "protocol.md"), encoding="utf-8") as page:
        return {constant: (int(value.replace(",", "")), where) for constant, value, where in ROW.findall(page.read())}


class ProtocolTableTest(unittest.TestCase):
    def test_table_holds_every_time_constant_of_the_engine(self):
        code = code_constants()
        self.assertIn("ANSWER_TIMEOUT_MS", code, "the constants of update/ were not found")
        self.assertEqual(table_constants(), code)


if __name__ == "__main__":
    unittest.main()
