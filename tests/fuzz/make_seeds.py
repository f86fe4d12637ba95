#!/usr/bin/env python3
"""make_seeds.py: writes the seed corpora of the fuzz targets to tests/fuzz/corpus/<target>/.

Each seed is a small, meaningful case: a whole dialogue that succeeds in either branch, the
refusals, silence, hang-ups, late answers, noise, and the names and inventories of the port tests.
Run it again after a change of an input format; the files it writes are kept in the repository.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# The instrument's script (input_peer.h): triggers and actions.
NOW, NEXT_WRITE, NEXT_LINE, NEXT_FRAME = 0, 1, 2, 3
SEND, ANSWER, HANG_UP = 0, 2, 3
LONG_DELAY = 0x10
FRAMES = 307
ACCEPT, REFUSE = 0x11, 0x13


def operation(trigger, action, delay):
    if delay > 255:
        return bytes([trigger | action << 2 | LONG_DELAY]) + struct.pack(">H", delay)
    return bytes([trigger | action << 2, delay])


def send(trigger, delay, data, gap=0):
    data = data.encode("latin-1") if isinstance(data, str) else data
    return operation(trigger, SEND, delay) + bytes([len(data), gap]) + data


def answer(trigger, delay, count, byte):
    """Answers `count` frames with `byte`; runs longer than 256 frames take several steps."""
    steps = b""
    while count > 0:
        run = min(count, 256)
        steps += operation(trigger, ANSWER, delay) + bytes([run - 1, byte])
        count -= run
        trigger = NOW
    return steps


def hang_up(trigger, delay):
    return operation(trigger, HANG_UP, delay)


def application(version="3.00"):
    return (send(NEXT_LINE, 1, "ZR614 VER %s\r\n" % version) + send(NEXT_LINE, 1, "BOOT 0\r\n") +
            send(NEXT_LINE, 1500, "B"))


def bootloader():
    return send(NEXT_LINE, 1, "ZR614 BOOT\r\n") + send(NEXT_WRITE, 1, "B")


def update(script, flags=0, answers=0, close_at_tick=0, image=None):
    header = bytes([flags, answers, close_at_tick])
    if image is not None:
        header += bytes([len(image)]) + image
    return header + script


def update_seeds():
    accept_all = answer(NOW, 1, FRAMES, ACCEPT)
    small_image = bytes.fromhex("0002AABB" "0000" "0001CC")
    return {
        "application-success": update(application() + accept_all),
        "bootloader-success": update(bootloader() + accept_all),
        "downgrade-yes": update(send(NEXT_LINE, 1, "ZR614 VER 3.10\r\n") + send(NEXT_LINE, 1, "ZR614 VER 3.10\r\n") +
                                send(NEXT_LINE, 1, "BOOT 0\r\n") + send(NEXT_LINE, 1500, "B") + accept_all, answers=1),
        "downgrade-no": update(application("3.10"), answers=0),
        "version-too-old": update(application("2.50")),
        "silence": update(b""),
        "short-reply": update(send(NEXT_LINE, 1, "ZR6\r\n")),
        "no-ready-byte": update(send(NEXT_LINE, 1, "ZR614 BOOT\r\n")),
        "babble-then-ready": update(send(NEXT_LINE, 1, "ZR614 BOOT\r\n") + send(NEXT_WRITE, 1, b"\x00\x55\xAA\xFF" * 60, 1) +
                                    send(NOW, 2900, "B") + accept_all),
        "refused-four-times": update(bootloader() + answer(NOW, 1, 10, ACCEPT) + answer(NOW, 1, 4, REFUSE)),
        "refused-three-times": update(bootloader() + answer(NOW, 1, 3, REFUSE) + accept_all),
        "hang-up-mid-transfer": update(bootloader() + answer(NOW, 1, 5, ACCEPT) + hang_up(NEXT_FRAME, 0)),
        "answer-too-late": update(bootloader() + answer(NOW, 8001, 1, ACCEPT)),
        "answer-just-in-time": update(bootloader() + answer(NOW, 8000, 2, ACCEPT)),
        "noise-after-answers": update(bootloader() + b"".join(send(NEXT_FRAME, 1, b"\x11\x00\x55\xAA", 1) for _ in range(4))),
        "input-before-press": update(send(NOW, 0, "left over\r\n") + application() + accept_all),
        "close-during-transfer": update(bootloader() + accept_all, answers=1, close_at_tick=5),
        "close-declined": update(bootloader() + answer(NOW, 1, 5, ACCEPT), answers=0, close_at_tick=3),
        "own-image": update(bootloader() + answer(NOW, 1, 3, ACCEPT), flags=1, image=small_image),
        "own-image-damaged": update(bootloader(), flags=1, image=bytes.fromhex("0005AA")),
        "tick-count-wraps": update(application() + accept_all, flags=1 << 2),
    }


def dialogue(script, mode=0, answers=0):
    return bytes([mode, answers]) + script


def dialogue_seeds():
    return {
        "line-ends-skipped": dialogue(send(NOW, 0, "\r\n\r\nABC\r\n")),
        "line-feed-dropped": dialogue(send(NOW, 0, "A\nB\r")),
        "line-cut-by-deadline": dialogue(send(NOW, 0, "ABC")),
        "line-too-long": dialogue(send(NOW, 0, "X" * 200 + "\r", 1)),
        "line-nul-inside": dialogue(send(NOW, 0, "ZR614\x00 VER 9.99\r")),
        "line-never-ends": dialogue(b"".join(send(NOW, 255 * i, "Y" * 255, 1) for i in range(7))),
        "version-newer-yes": dialogue(send(NOW, 0, "ZR614 VER 3.10\r\n") + send(NEXT_LINE, 1, "zr614 ver 3.10\r\n"), answers=1),
        "version-newer-yes-silent": dialogue(send(NOW, 0, "ZR614 VER 3.02\r\n"), answers=1),
        "version-newer-no": dialogue(send(NOW, 0, "Ver3.10\r\n")),
        "version-old": dialogue(send(NOW, 0, "ZR614 VER 2.99\r\n")),
        "version-exponent": dialogue(send(NOW, 0, "VER 3.01e0\r\n")),
        "version-letters": dialogue(send(NOW, 0, "VER ABC\r\n")),
        "download-application": dialogue(application(), mode=1),
        "download-bootloader": dialogue(bootloader(), mode=1),
        "download-boot-first": dialogue(send(NEXT_LINE, 1, "BOOT12\r\n") + send(NEXT_LINE, 1, "BOOT 0\r\n") +
                                        send(NEXT_LINE, 1500, "B"), mode=1),
        "download-letter-boot": dialogue(send(NEXT_LINE, 1, "a boot\r\n") + send(NEXT_WRITE, 1, "B"), mode=1),
        "download-silence": dialogue(b"", mode=1),
        "download-ready-late": dialogue(send(NEXT_LINE, 1, "ZR614 BOOT\r\n") + send(NEXT_WRITE, 3100, "B"), mode=1),
        "download-hang-up": dialogue(send(NEXT_LINE, 1, "ZR614 VER 3.00\r\n") + hang_up(NEXT_LINE, 5), mode=1),
    }


LONGER_FRIENDLY_NAME = 0x08


def names(friendly, description="", port_name="", flags=3):
    fields = [friendly, description, port_name]
    data = bytes([flags])
    for field in fields:
        raw = field.encode("latin-1")
        data += bytes([len(raw)]) + raw
    return data


def friendly_name_seeds():
    return {
        "instrument": names("ZR614 USB UART (COM12)", "ZR614 USB UART"),
        "any-letter-case": names("ZR614 usb Uart (com12)", ""),
        "blank-after-com": names("ZR614 USB UART (COM 7)", "x"),
        "no-number-after-com": names("ZR614 USB UART COMPORT (COM5)", "x"),
        "minus-after-com": names("ZR614 USB UART (COM-2)", "x"),
        "huge-number": names("ZR614 USB UART (COM99999999999)", "x"),
        "no-com": names("ZR614 USB UART", "ZR614 USB UART (COM4)", flags=7),
        "description-completed": names("USB Serial Port (COM3)", ""),
        "bracket-inside": names("Port (A) (COM3)", ""),
        "bracket-first": names(" (COM3)", ""),
        "friendly-from-port-name": names("", "", "COM9"),
        "too-long": names("ZR614 USB UART (COM1)", "x", flags=3 | LONGER_FRIENDLY_NAME),
    }


def interface(path, friendly=None, description=None, location=None, absent=False, long_path=False,
              instance=None, port_name="", zr614_ids=False, bus_units=b"", bus_list=False):
    """With long_path the target makes the path 250 characters longer than given; with zr614_ids
    it puts USB\\VID_0483&PID_5740\\ before the instance ID. With an instance ID come the port
    name and the bus-reported description, UTF-16LE bytes (none when empty; bus_list makes it a
    string list)."""
    flags = ((friendly is not None) | (description is not None) << 1 | (location is not None) << 2 | absent << 3 |
             long_path << 4 | (instance is not None) << 6 | zr614_ids << 7)
    texts = [path, friendly or "", description or "", location or ""]
    if instance is not None:
        texts += [instance, port_name]
    data = bytes([flags])
    for text in texts:
        raw = text.encode("latin-1")
        data += bytes([len(raw)]) + raw
    if instance is not None:
        data += bytes([len(bus_units) // 2 | bus_list << 7]) + bus_units
    return data


def key_entry(path, value=None, text="", kind_bits=0):
    """A registry entry: path names from the dictionary, a value kind 1-3 with bit 6 choosing."""
    kind = (len(path) - 1) | kind_bits
    data = bytes([kind]) + bytes(path)
    if kind >> 2 & 3:
        raw = text.encode("latin-1")
        data += bytes([len(raw)]) + raw
    return data


ENUM, USBPORTS, PNP0501, PNP0500, PNP0501_LOWER, BIOS, ROOT, K0000, K0001, FTDIBUS = range(10)
PORTNAME = 1 << 2
FRIENDLYNAME = 1 << 2 | 1 << 6


def inventory(version, flags, interfaces=(), entries=(), failures=()):
    data = bytes([version, flags, len(interfaces)]) + b"".join(interfaces)
    data += bytes([len(entries)]) + b"".join(entries)
    data += bytes([len(failures)]) + b"".join(bytes(f) for f in failures)
    return data


def port_enumeration_seeds():
    usb = interface("\\\\?\\usb#vid_0403&pid_6015#1", "ZR614 USB UART (COM5)", "ZR614 USB UART", "USB port 1")
    legacy = interface("\\\\?\\acpi#pnp0501#1", "Communications Port (COM1)", "", "")
    nameless = interface("\\\\?\\usb#2", None, "no friendly name")
    win9x = [
        key_entry([ENUM, BIOS, PNP0501, K0000], PORTNAME, "COM1"),
        key_entry([ENUM, BIOS, PNP0501, K0000], FRIENDLYNAME, "Communications Port (COM1)"),
        key_entry([ENUM, USBPORTS, FTDIBUS, K0000], PORTNAME, "COM3"),
        key_entry([ENUM, USBPORTS, FTDIBUS, K0000], FRIENDLYNAME, "ZR614 USB UART (COM3)"),
        key_entry([ENUM, USBPORTS, FTDIBUS, K0001], PORTNAME, "COM1"),
        key_entry([ENUM, ROOT, PNP0501_LOWER, K0000], PORTNAME, "COM7"),
    ]
    return {
        "interfaces": inventory(0, 0, [usb, legacy, nameless]),
        "interfaces-skip-unopenable": inventory(0, 3, [interface("\\\\.\\COM1", "a", "b"), usb]),
        "interface-path-too-long": inventory(0, 0, [usb, interface("\\\\?\\long", "n", "d", long_path=True)]),
        "interfaces-enum-fails": inventory(1, 0, [usb, legacy], failures=[(2, 1, 0)]),
        "interfaces-usb-identity": inventory(0, 0, [
            interface("\\\\?\\usb#1", "ZR614 USB UART (COM5)", "d", "USB", instance="ZR-0042", port_name="COM5",
                      zr614_ids=True),
            interface("\\\\?\\usb#2", "ZR614 USB UART (COM6)", "d", "USB", instance="6&1A2B&0&0000",
                      port_name="COM6", zr614_ids=True),
            interface("\\\\?\\long", "ZR614 USB UART (COM7)", "d", "USB", long_path=True,
                      instance="FTDIBUS\\VID_0403+PID_6001+A5\\0000", port_name="COM7"),
        ]),
        "instance-id-fails": inventory(0, 0, [usb], failures=[(10, 0, 1), (11, 0, 1)]),
        "bus-descriptions-under-usbser": inventory(0, 0, [
            interface("\\\\?\\usb#1", "USB Serial Device (COM5)", "USB Serial Device", "USB", instance="ZR-0042",
                      port_name="COM5", zr614_ids=True, bus_units="ZR614 USB UART".encode("utf-16-le")),
            interface("\\\\?\\usb#2", "USB Serial Device (COM6)", "USB Serial Device", "USB", instance="E6614",
                      port_name="COM6", bus_units="Z\u00e4hler \U0001f50c".encode("utf-16-le") + b"\x00\xd8x\x00"),
            interface("\\\\?\\usb#3", "USB Serial Device (COM7)", "USB Serial Device", "USB", instance="E6615",
                      port_name="COM7", bus_units="ZR614 USB UART".encode("utf-16-le"), bus_list=True),
        ]),
        "bus-description-fails": inventory(0, 0, [
            interface("\\\\?\\usb#1", "USB Serial Device (COM5)", "USB Serial Device", "USB", instance="ZR-0042",
                      port_name="COM5", bus_units="ZR614 USB UART".encode("utf-16-le")),
        ], failures=[(12, 1, 1)]),
        "device-set-not-released": inventory(0, 0, [usb], failures=[(5, 0, 0)]),
        "probe": inventory(3, 0),
        "probe-skip-unopenable": inventory(3, 3),
        "enum-key": inventory(5, 0, entries=win9x),
        "enum-key-instance-fails": inventory(5, 0, entries=win9x, failures=[(6, 3, 1)]),
        "enum-key-missing": inventory(5, 0),
        "version-fails": inventory(0, 0, [usb], failures=[(0, 0, 0)]),
    }


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


def image_seeds():
    return {
        "small-image": b"\x00" + b"0002AABB00000001CC",
        "lower-case": b"\x00" + b"0002aabb",
        "odd-length": b"\x00" + b"00000",
        "not-hex": b"\x00" + b"00G0",
        "frame-overruns": b"\x00" + b"0005AA",
        "fills-the-buffer": b"\x01" + bytes([0x10, 0x00, 0x00]) + b"0000",
        "beyond-the-buffer": b"\x01" + bytes([0x10, 0x00, 0x02]) + b"0000",
        "no-resource": b"\x02",
        "empty": b"\x00",
        "carried": b"\x04",
        # One digit of a payload byte of the first frame: the frames still tile the image.
        "carried-one-digit-changed": b"\x04" + bytes([0x00, 0x00, 0xCC]) + b"7",
        "carried-length-changed": b"\x04" + bytes([0x00, 0x00, 0x03]) + b"0",
    }


def json_text_seeds():
    return {
        "plain": b"ZR614 VER 3.00",
        "message": b"Firmware update failed.\r\nZR614 is not responding.",
        "quotes-and-backslashes": b'3.00 "},\\',
        "control-bytes": bytes(range(0, 0x20)) + b"\x7f",
        "valid-utf8": "Z\u00fcrich \u20ac \U0001f527".encode("utf-8"),
        "not-utf8": b"\xff\xfe\x80\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80",
        "cut-sequence": b"ab\xe2\x82",
        "nul-inside": b"a\x00b",
    }


def main():
    write("update_fuzzer", update_seeds())
    write("dialogue_fuzzer", dialogue_seeds())
    write("image_fuzzer", image_seeds())
    write("friendly_name_fuzzer", friendly_name_seeds())
    write("port_enumeration_fuzzer", port_enumeration_seeds())
    write("json_text_fuzzer", json_text_seeds())


if __name__ == "__main__":
    main()
