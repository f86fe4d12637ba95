"""udev_rule_test.py: 70-pelmora.rules as udev reads it, and whom it lets in: the port of every
instrument that pelmora-cli's port discovery recognises, and no other device; the same ports are
the ones that ModemManager is told to leave alone.

udev itself cannot be shown a made-up USB device (it accepts devices only from a mounted sysfs),
so its matching is mirrored here: patterns split at "|" and matched as fnmatch(3) does, case
sensitively. udevadm does read the file, on a real device, to show that it takes every line."""
import fnmatch
import os
import re
import shutil
import tempfile
import unittest

from dist_support import CLI, PACKAGING, make_sysfs, run

RULES = os.path.join(PACKAGING, "70-pelmora.rules")
PAIR = re.compile(r'\s*([A-Z_]+(?:\{[^}]*\})?)\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"\s*(?:,|$)')

# Product strings of USB serial devices, and whether the device is a ZR614.
PRODUCTS = (
    ("ZR614 USB UART", True),
    ("zr614 usb uart", True),
    ("Zr614 uSb UaRt", True),
    ("USB UART ZR614", True),
    ("UART over USB for ZR614", True),
    ("ZR614USBUART", True),
    ("Tavrin ZR6145 USB-UART bridge", True),
    ("ZR614 USB", False),
    ("ZR614 Serial", False),
    ("ZR61 USB UART", False),
    ("FT232R USB UART", False),
    ("CP2102 USB to UART Bridge Controller", False),
    ("", False),
)


def parse_rules(path):
    """Each rule of the file as its list of (key, operator, value), the way udev splits a line."""
    rules = []
    with open(path) as text:
        for number, line in enumerate(text, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            pairs, position = [], 0
            while position < len(line):
                match = PAIR.match(line, position)
                if not match:
                    raise ValueError(f"{path}:{number}: cannot read {line[position:]!r}")
                pairs.append(match.groups())
                position = match.end()
            rules.append(pairs)
    return rules


INSTRUMENT_EFFECTS = {("TAG", "uaccess"), ("ENV{ID_MM_DEVICE_IGNORE}", "1"), ("ENV{ID_MM_PORT_IGNORE}", "1")}


def effects_for(rules, subsystem, product):
    """What the rules give a device of this subsystem below a USB device with this product: each
    tag added and property set, as (key, value)."""
    values = {"SUBSYSTEM": subsystem, "ATTRS{product}": product}
    effects = set()
    for rule in rules:
        if all(any(fnmatch.fnmatchcase(values.get(key, ""), alternative) for alternative in pattern.split("|"))
               == (operator == "==") for key, operator, pattern in rule if operator in ("==", "!=")):
            effects |= {(key, value) for key, operator, value in rule if operator in ("+=", "=")}
    return effects


def discovery_recognises(product):
    """Whether pelmora-cli --list marks a USB port with this product string as the instrument's."""
    with tempfile.TemporaryDirectory() as sysfs:
        make_sysfs(sysfs, [("ttyACM0", product)])
        listing = run(CLI, "--list", env=dict(os.environ, PELMORA_SYSFS_ROOT=sysfs)).stdout
    return listing.startswith("* /dev/ttyACM0")


class UdevRuleTest(unittest.TestCase):
    def test_udevadm_reads_every_line(self):
        if os.geteuid() != 0 or not shutil.which("udevadm") or not shutil.which("unshare"):
            self.skipTest("needs root, udevadm and unshare")
        with tempfile.TemporaryDirectory() as work:
            rules_dir, empty = os.path.join(work, "rules"), os.path.join(work, "empty")
            os.mkdir(rules_dir)
            os.mkdir(empty)
            shutil.copy(RULES, rules_dir)
            # In a mount namespace of its own, udevadm sees this rule alone and keeps its database
            # in a /run of its own, so the machine is left as it was.
            script = (f"mount -t tmpfs tmpfs /run && mount --bind {rules_dir} /etc/udev/rules.d && "
                      f"mount --bind {empty} /usr/lib/udev/rules.d && "
                      "udevadm test --action=add /sys/class/net/lo 2>&1")
            output = run("unshare", "--mount", "--propagation", "private", "sh", "-c", script).stdout
        self.assertIn("Reading rules file: /etc/udev/rules.d/70-pelmora.rules", output)
        complaints = [line for line in output.splitlines() if "70-pelmora.rules:" in line]
        self.assertEqual(complaints, [])

    def test_every_line_is_a_list_of_keys_and_values(self):
        rules = parse_rules(RULES)
        self.assertTrue(rules)
        for rule in rules:
            self.assertEqual([(key, operator) for key, operator, _ in rule],
                             [("SUBSYSTEM", "=="), ("ATTRS{product}", "=="), ("TAG", "+="),
                              ("ENV{ID_MM_DEVICE_IGNORE}", "="), ("ENV{ID_MM_PORT_IGNORE}", "=")])

    def test_rule_lets_in_the_ports_that_port_discovery_recognises(self):
        rules = parse_rules(RULES)
        for product, is_instrument in PRODUCTS:
            with self.subTest(product=product):
                self.assertEqual(discovery_recognises(product), is_instrument, "port discovery")
                self.assertEqual(effects_for(rules, "tty", product), INSTRUMENT_EFFECTS if is_instrument else set(),
                                 "udev rule: the seat's access and ModemManager kept away")

    def test_rule_leaves_the_usb_device_itself_alone(self):
        self.assertEqual(effects_for(parse_rules(RULES), "usb", "ZR614 USB UART"), set())


if __name__ == "__main__":
    unittest.main()
