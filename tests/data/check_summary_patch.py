#!/usr/bin/python3
"""Checks an in-place patch of the document summary stream without the engine's code.

Usage: check_summary_patch.py ORIGINAL PATCHED OFFSET VALUE
The patched file's "\\x05DocumentSummaryInformation" stream must hold VALUE as 8 little-endian
bytes at OFFSET + 10 and as 16 upper-case hexadecimal characters (same byte order) at
OFFSET + 44, and be unchanged elsewhere; every other stream must be byte-identical.
"""
import sys

import olefile

SUMMARY = "\x05DocumentSummaryInformation"


def main():
    original, patched = olefile.OleFileIO(sys.argv[1]), olefile.OleFileIO(sys.argv[2])
    offset, value = int(sys.argv[3]), int(sys.argv[4], 0)
    ok = True
    names = sorted("/".join(e) for e in original.listdir())
    if names != sorted("/".join(e) for e in patched.listdir()):
        print("stream lists differ")
        return 1
    for name in names:
        a, b = original.openstream(name).read(), patched.openstream(name).read()
        if name != SUMMARY:
            if a != b:
                print("stream %r changed" % name)
                ok = False
            continue
        raw = value.to_bytes(8, "little")
        text = "".join("%02X" % c for c in raw).encode()
        expected = bytearray(a)
        expected[offset + 10:offset + 18] = raw
        expected[offset + 44:offset + 60] = text
        if bytes(expected) != b:
            print("summary stream is not as patched")
            ok = False
        else:
            print("value %s found" % text.decode())
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
