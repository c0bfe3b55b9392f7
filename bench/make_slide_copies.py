#!/usr/bin/python3
"""Writes OUTPUT: the presentation INPUT with its slides COPIES times in all (1 gives the
same slides, written anew). Each copy of a slide takes its own copies of the slide's JPEG
and PNG pictures, each with bytes of its own (a comment naming the copy), so that no
picture of the result is the same file as another. Other pictures, charts and embedded
objects are shared by the copies; a slide's notes and comments stay with the first one.
    bench/make_slide_copies.py INPUT OUTPUT COPIES"""
import posixpath
import re
import struct
import sys
import zipfile
import zlib

RELS_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
SLIDE_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide"
SLIDE_CONTENT = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml"
LEFT_WITH_FIRST = ("/notesSlide", "/comments")


def attribute(element, name):
    m = re.search(r'\b' + name + r'="([^"]*)"', element)
    return m.group(1) if m else None


def relationships(xml):
    return re.findall(r"<Relationship\b[^>]*?/>", xml)


def rels_path(part):
    folder, name = posixpath.split(part)
    return posixpath.join(folder, "_rels", name + ".rels")


def resolve(part, target):
    if target.startswith("/"):
        return target[1:]
    return posixpath.normpath(posixpath.join(posixpath.dirname(part), target))


def distinct(data, copy):
    """The picture with a comment naming the copy, or None for a kind it cannot mark."""
    note = b"slide copy %d" % copy
    if data[:2] == b"\xff\xd8":
        return data[:2] + b"\xff\xfe" + struct.pack(">H", len(note) + 2) + note + data[2:]
    if data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR":
        end = 8 + 12 + struct.unpack(">I", data[8:12])[0]
        body = b"tEXt" + b"Comment\x00" + note
        chunk = struct.pack(">I", len(body) - 4) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
        return data[:end] + chunk + data[end:]
    return None


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, output, copies = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if copies < 1:
        sys.exit("COPIES is at least 1")
    with zipfile.ZipFile(source) as z:
        parts = {name: z.read(name) for name in z.namelist()}
    text = lambda name: parts[name].decode("utf-8")

    presentation = "ppt/presentation.xml"
    pres_rels_name = rels_path(presentation)
    pres_xml, pres_rels = text(presentation), text(pres_rels_name)
    slide_of = {}
    for rel in relationships(pres_rels):
        if attribute(rel, "Type") == SLIDE_TYPE:
            slide_of[attribute(rel, "Id")] = resolve(presentation, attribute(rel, "Target"))
    list_match = re.search(r"<p:sldIdLst>(.*?)</p:sldIdLst>", pres_xml, re.S)
    if not list_match:
        sys.exit("%s: no slide list" % source)
    order = [attribute(e, "r:id") for e in re.findall(r"<p:sldId\b[^>]*/>", list_match.group(1))]
    slides = [slide_of[r] for r in order if r in slide_of]

    types = "[Content_Types].xml"
    next_id = max(int(i) for i in re.findall(r'<p:sldId\b[^>]*\bid="(\d+)"', pres_xml)) + 1
    numbers = [int(n) for n in re.findall(r"ppt/slides/slide(\d+)\.xml$", "\n".join(parts))]
    next_slide = max(numbers or [0]) + 1
    ids, rels, overrides = [], [], []
    marked = shared = 0
    for copy in range(1, copies):
        for slide in slides:
            name = "ppt/slides/slide%d.xml" % next_slide
            next_slide += 1
            parts[name] = parts[slide]
            slide_rels = rels_path(slide)
            if slide_rels in parts:
                kept = []
                for rel in relationships(text(slide_rels)):
                    kind = attribute(rel, "Type") or ""
                    if kind.endswith(LEFT_WITH_FIRST):
                        continue
                    target = attribute(rel, "Target")
                    if attribute(rel, "TargetMode") != "External" and target:
                        picture = resolve(slide, target)
                        data = parts.get(picture) if "/media/" in picture else None
                        mark = distinct(data, copy) if data is not None else None
                        if mark is not None:
                            folder, base = posixpath.split(picture)
                            copied = posixpath.join(folder, "copy%d-%s" % (copy, base))
                            parts[copied] = mark
                            moved = posixpath.relpath(copied, posixpath.dirname(slide))
                            rel = rel.replace('Target="%s"' % target, 'Target="%s"' % moved)
                            kind_of = re.search(r'<Override PartName="/%s" ContentType="([^"]*)"' % re.escape(picture), text(types))
                            if kind_of:
                                overrides.append('<Override PartName="/%s" ContentType="%s"/>' % (copied, kind_of.group(1)))
                            marked += 1
                        elif data is not None:
                            shared += 1
                    kept.append(rel)
                parts[rels_path(name)] = (
                    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="%s">%s</Relationships>'
                    % (RELS_NS, "".join(kept))
                ).encode("utf-8")
            rid = "rIdSlideCopy%d" % len(ids)
            ids.append('<p:sldId id="%d" r:id="%s"/>' % (next_id, rid))
            next_id += 1
            rels.append('<Relationship Id="%s" Type="%s" Target="slides/%s"/>' % (rid, SLIDE_TYPE, posixpath.basename(name)))
            overrides.append('<Override PartName="/%s" ContentType="%s"/>' % (name, SLIDE_CONTENT))

    parts[presentation] = pres_xml.replace("</p:sldIdLst>", "".join(ids) + "</p:sldIdLst>", 1).encode("utf-8")
    parts[pres_rels_name] = pres_rels.replace("</Relationships>", "".join(rels) + "</Relationships>", 1).encode("utf-8")
    parts[types] = text(types).replace("</Types>", "".join(overrides) + "</Types>", 1).encode("utf-8")

    with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(types, parts.pop(types))
        for name, data in parts.items():
            z.writestr(name, data)
    print("%d slides, %d pictures given bytes of their own, %d shared" % (len(slides) * copies, marked, shared))


if __name__ == "__main__":
    main()
