#!/usr/bin/env python3
"""make_zip.py: packs the files of a folder into a zip that is the same byte for byte on every run.

Usage: tools/make_zip.py OUT.zip FOLDER
Entries come in name order, each stamped with SOURCE_DATE_EPOCH (UTC), with fixed permissions and
no owner; .txt files get Windows line ends, for Notepad on older Windows.
"""
import os
import sys
import time
import zipfile


def main():
    out, folder = sys.argv[1], sys.argv[2]
    stamp = time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"]))[:6]
    # The zip format cannot say a time before 1980.
    stamp = max(stamp, (1980, 1, 1, 0, 0, 0))
    names = sorted(os.path.relpath(os.path.join(root, name), folder)
                   for root, _, files in os.walk(folder) for name in files)
    with zipfile.ZipFile(out, "w") as archive:
        for name in names:
            with open(os.path.join(folder, name), "rb") as source:
                data = source.read()
            if name.endswith(".txt"):
                data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
            entry = zipfile.ZipInfo(name.replace(os.sep, "/"), date_time=stamp)
            entry.create_system = 3
            entry.external_attr = 0o100644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data, compresslevel=9)


if __name__ == "__main__":
    main()
