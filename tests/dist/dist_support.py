"""dist_support.py: what the tests of the release files share: their paths, the product version,
commands, and fake sysfs trees with USB serial ports for port discovery and udev."""
import os
import re
import subprocess

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
DIST = os.path.join(ROOT, "dist")
RELEASE = os.path.join(ROOT, "build", "release")
CLI = os.path.join(RELEASE, "cli", "pelmora-cli")
SIM = os.path.join(RELEASE, "sim", "zr614-sim")
PACKAGING = os.path.join(ROOT, "packaging")


def product_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as cmake:
        major, minor = re.search(r"project\(pelmora VERSION (\d+)\.(\d+)", cmake.read()).groups()
    return f"{major}.{minor}"


VERSION = product_version()
DEB = os.path.join(DIST, f"pelmora_{VERSION}-1_amd64.deb")


def run(*command, check=True, **options):
    """Runs a command and gives back its result, with standard output and error as text."""
    return subprocess.run(command, check=check, capture_output=True, text=True, **options)


def help_options(program):
    """The options that the program's --help names at the start of a line or in its usage."""
    text = run(program, "--help", check=False).stdout
    return sorted(set(re.findall(r"(?:^\s+|\[|\| )(--[a-z][a-z0-9-]*)", text, re.MULTILINE)))


def make_sysfs(root, ports):
    """A sysfs tree below root with one USB serial port per (tty name, product string) pair, as
    the kernel lays out a CDC ACM device: the tty below the USB interface below the USB device."""
    def write(path, text):
        path = os.path.join(root, path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as out:
            out.write(text + "\n")

    def link(target, name):
        name = os.path.join(root, name)
        os.makedirs(os.path.dirname(name), exist_ok=True)
        os.symlink(os.path.relpath(os.path.join(root, target), os.path.dirname(name)), name)

    os.makedirs(os.path.join(root, "bus", "usb"), exist_ok=True)
    os.makedirs(os.path.join(root, "class", "tty"), exist_ok=True)
    for number, (tty, product) in enumerate(ports):
        usb = f"devices/pci0000:00/0000:00:14.0/usb1/1-{number + 1}"
        write(f"{usb}/uevent", "DEVTYPE=usb_device")
        write(f"{usb}/idVendor", "0483")
        write(f"{usb}/idProduct", "5740")
        write(f"{usb}/product", product)
        link("bus/usb", f"{usb}/subsystem")
        interface = f"{usb}/1-{number + 1}:1.0"
        write(f"{interface}/uevent", "DEVTYPE=usb_interface")
        link("bus/usb", f"{interface}/subsystem")
        node = f"{interface}/tty/{tty}"
        write(f"{node}/uevent", f"MAJOR=166\nMINOR={number}\nDEVNAME={tty}")
        write(f"{node}/dev", f"166:{number}")
        link("class/tty", f"{node}/subsystem")
        link(interface, f"{node}/device")
        link(node, f"class/tty/{tty}")


def completions(script, words, env=None):
    """What bash completion offers for the last of words (words[0] is the program), with the
    completion of the program loaded from script: its own file, or bash-completion's loader when
    script is None."""
    load = ("source /usr/share/bash-completion/bash_completion; _completion_loader \"$1\""
            if script is None else f"source '{script}'")
    program = os.path.basename(words[0])
    body = f"""{load}
COMP_WORDS=("${{@:2}}"); COMP_CWORD=$(( ${{#COMP_WORDS[@]}} - 1 ))
COMP_LINE="${{COMP_WORDS[*]}}"; COMP_POINT=${{#COMP_LINE}}
$(complete -p "$1" | sed -n 's/.*-F \\([^ ]*\\).*/\\1/p') "$2" "${{COMP_WORDS[COMP_CWORD]}}" \\
    "${{COMP_WORDS[COMP_CWORD - 1]}}"
printf '%s\\n' "${{COMPREPLY[@]}}"
"""
    result = run("bash", "-c", body, "completion", program, *words, env=env)
    return [line for line in result.stdout.split("\n") if line]
