#!/usr/bin/env python3
"""make_packages.py STUB IMAGE OUT

Writes, below OUT, one file for each package, expert and tool that the main image IMAGE
(templates/data/01_BDS_add.reg) names below $(BDS): a copy of the library STUB, each
package with its own description written over the stub's DESCRIPTION placeholder. The
descriptions differ from the file names; one is hostile (quotes, backslashes, CR LF, a key
line, a NUL and what follows it), as a package's resource may be.
"""

import os
import re
import sys

PLACEHOLDER = ("#" * 256).encode("utf-16-le") + b"\0\0"
HOSTILE_PACKAGE = "dclsmpedit280.bpl"
HOSTILE = ('Hostile "quoted" C:\\path\\\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\FernlightHostile]\r\n'
           '"x"="y"\0\r\n[HKEY_CURRENT_USER\\FernlightAfterNul]')


def unescape(s):
    return s.replace('\\"', '"').replace("\\\\", "\\")


def description(name):
    if name.lower() == HOSTILE_PACKAGE:
        return HOSTILE
    return "Sample package " + name.rsplit(".", 1)[0]


def main():
    stub_path, image_path, out = sys.argv[1:4]
    stub = open(stub_path, "rb").read()
    at = stub.find(PLACEHOLDER)
    if at < 0:
        sys.exit("make_packages.py: no DESCRIPTION placeholder in " + stub_path)
    key = ""
    files = {}
    for line in open(image_path, encoding="ascii", newline="").read().split("\r\n"):
        if line.startswith("["):
            key = line[1:-1]
            continue
        m = re.match(r'^"((?:[^"\\]|\\.)*)"="((?:[^"\\]|\\.)*)"$', line)
        if not m:
            continue
        name, data = unescape(m.group(1)), unescape(m.group(2))
        if "\\Known " in key:
            named, package = name, True
        elif key.endswith("\\Experts") or ("\\Transfer\\" in key and name == "Path"):
            named, package = data, False
        else:
            continue
        if named.lower().startswith("$(bds)\\"):
            # One folder on the Linux side whatever the letter case the image writes it in.
            parts = named[7:].split("\\")
            files["/".join([parts[0].lower()] + parts[1:])] = package
    for rel, package in sorted(files.items()):
        data = stub
        if package:
            text = description(os.path.basename(rel)).encode("utf-16-le") + b"\0\0"
            assert len(text) <= len(PLACEHOLDER), rel
            data = stub[:at] + text.ljust(len(PLACEHOLDER), b"\0") + stub[at + len(PLACEHOLDER):]
        path = os.path.join(out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    print("make_packages.py: %d files" % len(files))


if __name__ == "__main__":
    main()
