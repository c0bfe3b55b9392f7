#!/usr/bin/python3
"""Compares an Excel 97-2003 workbook with its optimised copy without the engine's code.

Usage: check_xls97.py ORIGINAL OUTPUT
Every stream other than "Workbook" must be byte-identical, apart from the storages of embedded
objects that were flattened ("MBD..." storages missing from the copy, reported as "removed
MBD..."); the optimised copy must hold the same records apart from the drawing group, and each
Obj record either unchanged or cut to the 38 bytes of a plain picture. For every picture of the picture store one line
"picture N WxH -> WxH" is printed (pixel sizes before and after). Exit status 1 on a mismatch.
"""
import io
import struct
import sys

import olefile
from PIL import Image


def records(data):
    out, p = [], 0
    while p + 4 <= len(data):
        t, n = struct.unpack_from("<HH", data, p)
        out.append((p, t, data[p + 4:p + 4 + n]))
        p += 4 + n
        if t == 0x0A and (p + 2 > len(data) or data[p:p + 2] == b"\0\0"):
            break
    return out


def drawing_group(recs):
    body, started = b"", False
    for _, t, b in recs:
        if t == 0xEB and not started:
            started = True
            body += b
        elif started and t in (0x3C, 0xEB):
            body += b
        elif started:
            break
    return body


def pictures(group):
    found = []
    if len(group) < 8:
        return found
    _, _, length = struct.unpack_from("<HHI", group, 0)
    p = 8
    while p + 8 <= 8 + length:
        _, t, n = struct.unpack_from("<HHI", group, p)
        if t == 0xF001:
            q = p + 8
            while q + 8 <= p + 8 + n:
                _, e, m = struct.unpack_from("<HHI", group, q)
                if e == 0xF007 and m > 36:
                    name = group[q + 8 + 33]
                    blip = q + 8 + 36 + name
                    vi, bt, bl = struct.unpack_from("<HHI", group, blip)
                    inst = vi >> 4
                    skip = 16 + (16 if inst in (0x46B, 0x6E1, 0x6E3, 0x6E5, 0x7A9) else 0) + 1
                    data = group[blip + 8 + skip:blip + 8 + bl]
                    try:
                        found.append(Image.open(io.BytesIO(data)).size)
                    except Exception:
                        found.append(None)
                q += 8 + m
        p += 8 + n
    return found


def main():
    a, b = olefile.OleFileIO(sys.argv[1]), olefile.OleFileIO(sys.argv[2])
    ok = True
    names_a = sorted("/".join(e) for e in a.listdir(streams=True, storages=False))
    names_b = sorted("/".join(e) for e in b.listdir(streams=True, storages=False))
    removed = sorted({n.split("/")[0] for n in names_a if n not in names_b})
    for storage in removed:
        if not storage.startswith("MBD"):
            print("stream %r missing" % storage)
            ok = False
        else:
            print("removed %s" % storage)
    if [n for n in names_b if n not in names_a]:
        print("streams added: %s" % [n for n in names_b if n not in names_a])
        ok = False
    for name in names_a:
        if name == "Workbook" or name not in names_b:
            continue
        if a.openstream(name).read() != b.openstream(name).read():
            print("stream %r changed" % name)
            ok = False
    ra, rb = records(a.openstream("Workbook").read()), records(b.openstream("Workbook").read())
    skipped = (0xEB, 0x3C, 0x85, 0x20B, 0xFF, 0x5D)
    rest_a = [(t, body) for _, t, body in ra if t not in skipped]
    rest_b = [(t, body) for _, t, body in rb if t not in skipped]
    if rest_a != rest_b:
        print("records outside the drawing group changed")
        ok = False
    objs_a = [body for _, t, body in ra if t == 0x5D]
    objs_b = [body for _, t, body in rb if t == 0x5D]
    if len(objs_a) != len(objs_b):
        print("object counts differ")
        ok = False
    cut = 0
    for x, y in zip(objs_a, objs_b):
        if x == y:
            continue
        if len(y) == 38 and y[:34] == x[:34] and y[34:] == b"\0\0\0\0":
            cut += 1
        else:
            print("object changed")
            ok = False
    if cut != len(removed):
        print("%d objects cut for %d storages removed" % (cut, len(removed)))
        ok = False
    # Every sheet position must name a BOF record in the output.
    bofs = {p for p, t, _ in rb if t == 0x809}
    for _, t, body in rb:
        if t == 0x85 and struct.unpack_from("<I", body, 0)[0] not in bofs:
            print("sheet position does not point at a BOF")
            ok = False
    pa, pb = pictures(drawing_group(ra)), pictures(drawing_group(rb))
    if len(pa) != len(pb):
        print("picture counts differ: %d / %d" % (len(pa), len(pb)))
        ok = False
    for n, (x, y) in enumerate(zip(pa, pb), 1):
        print("picture %d %s -> %s" % (n, "%dx%d" % x if x else "?", "%dx%d" % y if y else "?"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
