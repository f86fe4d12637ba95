#!/usr/bin/env python3
# pty_bridge.py: one serial device for the tests' stand-in of Web Serial: the device's bytes to
# standard output, standard input's bytes to the device. Says "open" (or why not, exit 2) on
# standard error; closes the device and exits 0 when standard input closes, exits 3 when the
# device hangs up.
import errno
import os
import select
import sys
import tty

HANG_UP = 3


def write_all(fd, data):
    while data:
        try:
            data = data[os.write(fd, data):]
        except BlockingIOError:
            select.select([], [fd], [])


def main():
    try:
        device = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(device)
    except OSError as error:
        sys.stderr.write(f"{error.strerror}\n")
        return 2
    sys.stderr.write("open\n")
    sys.stderr.flush()
    while True:
        readable, _, _ = select.select([device, 0], [], [])
        if 0 in readable:
            data = os.read(0, 65536)
            if not data:
                os.close(device)
                return 0
            try:
                write_all(device, data)
            except OSError:
                return HANG_UP
        if device in readable:
            try:
                data = os.read(device, 65536)
            except BlockingIOError:
                continue
            except OSError as error:
                if error.errno in (errno.EIO, errno.ENXIO):
                    return HANG_UP
                raise
            if not data:
                return HANG_UP
            write_all(1, data)


sys.exit(main())
