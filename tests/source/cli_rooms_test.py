"""cli_rooms_test.py: every include of cli/ keeps to the order of its rooms that
docs/architecture.md writes down: a file includes headers of its own room and of the rooms that its
room stands on, never of a room above it or beside it."""
import os
import re
import sys
import unittest

ROOT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
CLI = os.path.join(ROOT, "cli")
SOURCE = re.compile(r"\.(cpp|h)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# A row of the table of rooms: | `room/` | what it holds | `a/`, `b/` (or "nothing in cli/") |
ROW = re.compile(r"^\|\s*`(?:cli/)?([a-z_]*)/?`\s*\|[^|]*\|([^|]*)\|\s*$")


def written_order():
    """{room: set of rooms it stands on} from docs/architecture.md; the top of cli/ is ''."""
    with open(os.path.join(ROOT, "docs", "architecture.md"), encoding="utf-8") as doc:
        text = doc.read()
    section = text.split("## The rooms of cli/", 1)
    if len(section) < 2:
        return None
    order = {}
    for line in section[1].split("\n## ", 1)[0].splitlines():
        row = ROW.match(line)
        if row:
            order[row.group(1)] = set(re.findall(r"`([a-z_]+)/`", row.group(2)))
    return order


def room_of(path):
    parts = os.path.relpath(path, CLI).split(os.sep)
    return parts[0] if len(parts) > 1 else ""


def cli_files():
    for folder, _, names in os.walk(CLI):
        for name in sorted(names):
            if SOURCE.search(name):
                yield os.path.join(folder, name)


def headers_by_name():
    """Each header of cli/ by the name that an include gives (the build puts every room on the
    include path, so a plain name must name one header)."""
    found = {}
    for path in cli_files():
        if path.endswith(".h"):
            found.setdefault(os.path.basename(path), []).append(path)
    return found


class CliRoomsTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.order = written_order()
        self.assertIsNotNone(self.order, "docs/architecture.md has no section '## The rooms of cli/'")

    def test_every_room_is_written_down(self):
        rooms = {room_of(path) for path in cli_files()}
        self.assertEqual(sorted(rooms - set(self.order)), [], "rooms of cli/ that the order leaves out")
        for room, below in self.order.items():
            self.assertEqual(sorted(below - set(self.order)), [], f"{room}/ stands on rooms that do not exist")

    def test_header_names_are_unambiguous(self):
        twice = {name: paths for name, paths in headers_by_name().items() if len(paths) > 1}
        self.assertEqual(twice, {})

    def test_no_include_runs_against_the_order(self):
        headers = headers_by_name()
        against = []
        for path in cli_files():
            room = room_of(path)
            with open(path, encoding="utf-8") as source:
                includes = INCLUDE.findall(source.read())
            for include in includes:
                targets = headers.get(os.path.basename(include), [])
                if not targets:
                    continue  # a header of the engine, the framework, the platform or the system
                target = room_of(targets[0])
                if target != room and target not in self.order.get(room, set()):
                    against.append(f"{os.path.relpath(path, ROOT)}: #include \"{include}\" "
                                   f"({room or 'the top'} of cli/ does not stand on {target or 'the top'})")
        self.assertEqual(against, [])


if __name__ == "__main__":
    unittest.main()
