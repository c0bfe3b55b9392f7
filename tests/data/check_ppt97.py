#!/usr/bin/python3
"""Checks an optimised PowerPoint 97-2003 file against its original without the engine's code.

usage: check_ppt97.py ORIGINAL OUTPUT [--tagged]
Prints one line per problem and exits 1 when there is any."""
import struct
import sys

import olefile

REWRITTEN = {'Current User', 'Pictures', 'PowerPoint Document'}
SUMMARY = '\x05DocumentSummaryInformation'


def md4(data):
    def f(x, y, z): return (x & y) | (~x & z)
    def g(x, y, z): return (x & y) | (x & z) | (y & z)
    def h(x, y, z): return x ^ y ^ z
    def rol(v, s): v &= 0xFFFFFFFF; return ((v << s) | (v >> (32 - s))) & 0xFFFFFFFF
    msg = bytearray(data) + b'\x80'
    while len(msg) % 64 != 56:
        msg += b'\0'
    msg += struct.pack('<Q', (len(data) * 8) & 0xFFFFFFFFFFFFFFFF)
    a, b, c, d = 0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476
    for off in range(0, len(msg), 64):
        x = struct.unpack('<16I', msg[off:off + 64])
        aa, bb, cc, dd = a, b, c, d
        for i in (0, 4, 8, 12):
            a = rol(a + f(b, c, d) + x[i], 3); d = rol(d + f(a, b, c) + x[i + 1], 7)
            c = rol(c + f(d, a, b) + x[i + 2], 11); b = rol(b + f(c, d, a) + x[i + 3], 19)
        for i in (0, 1, 2, 3):
            a = rol(a + g(b, c, d) + x[i] + 0x5A827999, 3); d = rol(d + g(a, b, c) + x[i + 4] + 0x5A827999, 5)
            c = rol(c + g(d, a, b) + x[i + 8] + 0x5A827999, 9); b = rol(b + g(c, d, a) + x[i + 12] + 0x5A827999, 13)
        for i in (0, 2, 1, 3):
            a = rol(a + h(b, c, d) + x[i] + 0x6ED9EBA1, 3); d = rol(d + h(a, b, c) + x[i + 8] + 0x6ED9EBA1, 9)
            c = rol(c + h(d, a, b) + x[i + 4] + 0x6ED9EBA1, 11); b = rol(b + h(c, d, a) + x[i + 12] + 0x6ED9EBA1, 15)
        a, b, c, d = (a + aa) & 0xFFFFFFFF, (b + bb) & 0xFFFFFFFF, (c + cc) & 0xFFFFFFFF, (d + dd) & 0xFFFFFFFF
    return struct.pack('<4I', a, b, c, d)


def streams(ole):
    return {'/'.join(p): ole.openstream(p).read() for p in ole.listdir(streams=True, storages=False)}


def storages(ole):
    return sorted('/'.join(p) for p in ole.listdir(streams=False, storages=True))


def header(data, at):
    vi, typ, length = struct.unpack_from('<HHI', data, at)
    return vi & 0xF, vi >> 4, typ, length


def is_container(ver, typ):
    return ver == 0xF and typ != 0x0428


def walk(data, at, end, problems, found):
    """Checks that the records from at fill exactly up to end; collects picture store entries."""
    while at < end:
        if at + 8 > end:
            problems.append('record header past its container at %d' % at)
            return
        ver, inst, typ, length = header(data, at)
        body = at + 8
        if body + length > end:
            problems.append('record 0x%04X at %d longer than its container' % (typ, at))
            return
        if typ == 0xF007:
            found.append((inst, data[body:body + 36]))
        if is_container(ver, typ):
            walk(data, body, body + length, problems, found)
        at = body + length


def check(original, output, tagged):
    problems = []
    a, b = olefile.OleFileIO(original), olefile.OleFileIO(output)
    sa, sb = streams(a), streams(b)
    for name, data in sa.items():
        if name in REWRITTEN or (tagged and name == SUMMARY):
            continue
        if name not in sb:
            problems.append('stream lost: %r' % name)
        elif sb[name] != data:
            problems.append('stream changed: %r' % name)
    for name in sb:
        if name not in sa and not (tagged and name == SUMMARY) and name not in REWRITTEN:
            problems.append('stream added: %r' % name)
    if storages(a) != storages(b):
        problems.append('storages differ: %r / %r' % (storages(a), storages(b)))
    if a.root.clsid != b.root.clsid:
        problems.append('root class id changed')

    cu, doc = sb.get('Current User', b''), sb.get('PowerPoint Document', b'')
    if len(cu) < 28 or header(cu, 0)[2] != 0x0FF6:
        return problems + ['no current-user atom']
    edit = struct.unpack_from('<I', cu, 16)[0]
    if edit + 36 != len(doc):
        problems.append('user edit at %d is not the last record of %d bytes' % (edit, len(doc)))
    if header(doc, edit)[2] != 0x0FF5:
        return problems + ['current edit is no user edit']
    (last_slide, ver, minor, major, last_edit, pd_offset, doc_ref, seed) = struct.unpack_from('<IHBBIIII', doc, edit + 8)
    if last_edit != 0:
        problems.append('user edit chain continues')
    if header(doc, pd_offset)[2] != 0x1772:
        return problems + ['no persist directory']
    length = header(doc, pd_offset)[3]
    entries, at = {}, pd_offset + 8
    while at < pd_offset + 8 + length:
        word = struct.unpack_from('<I', doc, at)[0]
        first, count = word & 0xFFFFF, word >> 20
        for i in range(count):
            entries[first + i] = struct.unpack_from('<I', doc, at + 4 + 4 * i)[0]
        at += 4 + 4 * count
    if not entries or seed <= max(entries):
        problems.append('persist seed %d not above the identifiers' % seed)
    if doc_ref not in entries or header(doc, entries[doc_ref])[2] != 0x03E8:
        problems.append('document persist object missing')
    found, position = [], 0
    for pid in sorted(entries):
        off = entries[pid]
        if off != position:
            problems.append('persist object %d at %d, expected %d' % (pid, off, position))
        ver, inst, typ, length = header(doc, off)
        if is_container(ver, typ):
            walk(doc, off + 8, off + 8 + length, problems, found)
        elif typ == 0xF007:
            found.append((inst, doc[off + 8:off + 44]))
        position = off + 8 + length
    if position != pd_offset:
        problems.append('persist directory at %d, objects end at %d' % (pd_offset, position))

    pictures, old = sb.get('Pictures'), sa.get('Pictures', b'')
    for inst, entry in found:
        win, mac = entry[0], entry[1]
        uid = entry[2:18]
        size, cref, delay = struct.unpack_from('<III', entry, 20)
        if delay == 0xFFFFFFFF or cref == 0 or win == 0 or mac == 0:
            continue
        if pictures is None or delay + 8 > len(pictures):
            problems.append('picture store entry points past Pictures')
            continue
        ver, pinst, typ, plen = header(pictures, delay)
        if size != plen + 8:
            problems.append('entry size %d, record %d' % (size, plen + 8))
        record = pictures[delay:delay + 8 + plen]
        if plen and pictures[delay + 8:delay + 24] != uid and record not in old:
            problems.append('entry identifier differs from its record at %d' % delay)
        if typ in (0xF01D, 0xF01E) and plen > 17 and record not in old:
            if md4(record[25:]) != uid:
                problems.append('identifier of new picture at %d is not its digest' % delay)
            if (typ == 0xF01D and win != 5) or (typ == 0xF01E and win != 6) or inst != win:
                problems.append('entry type %d (instance %d) for record 0x%04X' % (win, inst, typ))
    return problems


if __name__ == '__main__':
    found = check(sys.argv[1], sys.argv[2], '--tagged' in sys.argv[3:])
    for line in found:
        print(line)
    sys.exit(1 if found else 0)
