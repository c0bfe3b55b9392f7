#!/usr/bin/python3
"""Writes the CFF fonts the font subsetting tests embed, made from a Type 1-style font of the system:

  cid.otf      an OpenType font whose CFF is CID-keyed; glyph n carries CID 3n+10
  cid.cff      that CFF on its own
  enc0.cff     a name-keyed CFF with a built-in encoding of format 0 and supplements
  enc1.cff     the same with an encoding of format 1 and supplements

Usage: cff_fixture_fonts.py SOURCE.otf OUTDIR
"""
import os
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.cffLib import FDArrayIndex, FDSelect, FontDict, cffStandardStrings
from fontTools.ttLib import TTFont

GLYPHS = 96  # .notdef, then the printable ASCII glyphs of the source


def cid_of(gid):
    return 0 if gid == 0 else 3 * gid + 10


def draw(source, names):
    glyph_set = source.getGlyphSet()
    metrics = source["hmtx"].metrics
    strings = {}
    for new, old in names:
        pen = T2CharStringPen(metrics[old][0], glyph_set)
        glyph_set[old].draw(pen)
        strings[new] = pen.getCharString()
    return strings


def cid_keyed(source, out_dir):
    order = source.getGlyphOrder()[:GLYPHS]
    new_names = [".notdef"] + ["cid%05d" % cid_of(g) for g in range(1, len(order))]
    renamed = dict(zip(order, new_names))
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(new_names)
    cmap = {u: renamed[n] for u, n in source.getBestCmap().items() if n in renamed}
    fb.setupCharacterMap(cmap)
    fb.setupCFF("FixtureCID", {"FullName": "FixtureCID"}, draw(source, zip(new_names, order)), {})
    metrics = source["hmtx"].metrics
    fb.setupHorizontalMetrics({renamed[n]: metrics[n] for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "FixtureCID", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()

    top = fb.font["CFF "].cff.topDictIndex[0]
    top.ROS = ("Adobe", "Identity", 0)
    top.CIDCount = cid_of(len(order) - 1) + 1
    fd = FontDict()
    fd.Private = top.Private
    fd.Private.fontDict = fd
    fd.FontName = "FixtureCID-Regular"
    fd.FontMatrix = [0.001, 0, 0, 0.001, 0, 0]
    top.FDArray = FDArrayIndex()
    top.FDArray.append(fd)
    top.FDSelect = FDSelect(format=3)
    top.FDSelect.gidArray = [0] * len(new_names)
    top.rawDict.pop("Private", None)
    del top.Private
    fb.font.save(os.path.join(out_dir, "cid.otf"))
    saved = TTFont(os.path.join(out_dir, "cid.otf"))
    with open(os.path.join(out_dir, "cid.cff"), "wb") as f:
        f.write(saved.getTableData("CFF "))


def sid_of(name, strings):
    if name in cffStandardStrings:
        return cffStandardStrings.index(name)
    return 391 + list(strings).index(name)


def custom_encoding(source, out_dir):
    """The codes of glyphs 1..95 run in ranges that no standard encoding has: lower case letters
    first from 0x21, then the rest; two supplements give "H" and "e" a second code."""
    cff = source["CFF "].cff
    top = cff.topDictIndex[0]
    order = source.getGlyphOrder()
    # A custom encoding compiled first makes the Top DICT carry a 5-byte Encoding offset, which
    # then points at the encoding written below.
    top.Encoding = [".notdef"] * 256
    top.Encoding[0x41] = "A"
    source["CFF "].compile(source)
    data = bytearray(source["CFF "].compile(source))
    glyphs = list(range(1, GLYPHS))
    # Glyph order of the source: 1 space, ..., 66 a .. 91 z.
    ranges = [(0x21, 26), (0x3B, 65), (0x7C, 4)]  # 26 + 65 + 4 = 95 glyphs, gids 1..95
    codes = []
    for first, n in ranges:
        codes += list(range(first, first + n))
    # gid 66..91 (a..z) first, then 1..65, then 92..95.
    gid_order = list(range(66, 92)) + list(range(1, 66)) + list(range(92, 96))
    code_of_gid = dict(zip(gid_order, codes))
    supplements = [(0xA1, sid_of("H", cff.strings)), (0xA2, sid_of("e", cff.strings))]
    sups = bytes([len(supplements)]) + b"".join(struct.pack(">BH", c, s) for c, s in supplements)
    for fmt in (0, 1):
        if fmt == 0:
            enc = bytes([0x80, len(glyphs)]) + bytes(code_of_gid[g] for g in glyphs)
        else:
            # Format 1 ranges follow the glyph order: codes for gids 1.. in runs.
            runs, g = [], 1
            while g < GLYPHS:
                start = g
                while g + 1 < GLYPHS and code_of_gid[g + 1] == code_of_gid[g] + 1:
                    g += 1
                runs.append((code_of_gid[start], g - start))
                g += 1
            enc = bytes([0x81, len(runs)]) + b"".join(bytes([c, n]) for c, n in runs)
        out = bytearray(data)
        at = len(out)
        out += enc + sups
        patch_top_dict_offset(out, 16, at)
        with open(os.path.join(out_dir, "enc%d.cff" % fmt), "wb") as f:
            f.write(out)


def index_end(data, at):
    count = struct.unpack(">H", data[at:at + 2])[0]
    if count == 0:
        return at + 2, []
    size = data[at + 2]
    offs = [int.from_bytes(data[at + 3 + i * size:at + 3 + (i + 1) * size], "big") for i in range(count + 1)]
    base = at + 3 + (count + 1) * size - 1
    return base + offs[-1], [(base + offs[i], base + offs[i + 1]) for i in range(count)]


def patch_top_dict_offset(data, operator, value):
    """Replaces the operand of OPERATOR in the Top DICT by a 5-byte integer, in place; the DICT
    is rebuilt when the operand was shorter or absent."""
    names_end, _ = index_end(data, data[2])
    top_end, items = index_end(data, names_end)
    start, end = items[0]
    dict_bytes = bytes(data[start:end])
    # Drop the existing operator and its operands, then append the new entry.
    kept, operands, i = bytearray(), bytearray(), 0
    while i < len(dict_bytes):
        b = dict_bytes[i]
        if b <= 21:
            op = dict_bytes[i:i + 2] if b == 12 else dict_bytes[i:i + 1]
            if not (b == operator):
                kept += operands + op
            operands = bytearray()
            i += len(op)
            continue
        n = 3 if b == 28 else 5 if b == 29 else 2 if 247 <= b <= 254 else 1
        if b == 30:
            n = 1
            while not ((dict_bytes[i + n - 1] & 0x0F) == 0x0F or (dict_bytes[i + n - 1] >> 4) == 0x0F) or n == 1:
                n += 1
        operands += dict_bytes[i:i + n]
        i += n
    kept += b"\x1d" + struct.pack(">i", value) + bytes([operator])
    if len(kept) != len(dict_bytes):
        raise SystemExit("the Top DICT changed size; cannot patch in place")
    data[start:end] = kept


def main():
    source = TTFont(sys.argv[1])
    os.makedirs(sys.argv[2], exist_ok=True)
    cid_keyed(source, sys.argv[2])
    custom_encoding(source, sys.argv[2])


if __name__ == "__main__":
    main()
