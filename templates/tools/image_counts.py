#!/usr/bin/env python3
"""Counts the keys and values of the main image (templates/data/01_BDS_add.reg) by branch,
the figures the README gives: python3 templates/tools/image_counts.py"""

import collections
import os

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "01_BDS_add.reg")
VERSION = "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0"


def branch(key):
    if key == VERSION or not key.startswith(VERSION + "\\"):
        return key.replace("HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\", "")
    rest = key[len(VERSION) + 1:].split("\\")
    return "\\".join(rest[:2] if rest[0] == "C++" else rest[:1])


def main():
    keys, values = collections.Counter(), collections.Counter()
    current = None
    with open(DATA, encoding="ascii", newline="") as f:
        for line in f.read().split("\r\n"):
            if line.startswith("["):
                current = branch(line[1:-1])
                keys[current] += 1
            elif line.startswith('"') or line.startswith("@"):
                values[current] += 1
    for name in sorted(keys, key=str.lower):
        print("%-40s %5d keys %6d values" % (name, keys[name], values[name]))
    print("%-40s %5d keys %6d values" % ("all", sum(keys.values()), sum(values.values())))


if __name__ == "__main__":
    main()
