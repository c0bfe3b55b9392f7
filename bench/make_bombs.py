#!/usr/bin/python3
"""Writes the hostile packages that bench/bombs.sh runs the engine over, into FOLDER:
zip-bomb.docx, zip-bomb.pptx, zip-bomb.xlsx (one picture whose media entry inflates to
ZEROS bytes of zeros, 3 GiB unless given), png-bomb.docx (the same zeros after a PNG
signature, so that the entry is taken for a picture), png-lying-bomb.docx (the same, its
headers stating 100000 bytes), tiff-claim.docx (one picture: a 192-byte
TIFF whose header claims 16000 x 16000 RGB with a compression no reader knows), and
packages whose one part nests its elements DEPTH deep (200000 unless given):
deep-document.docx, deep-document-1m.docx (1000000 deep), deep-rels.docx (the document's
relationships), deep-types.docx (the content types), deep-slide.pptx, deep-sheet.xlsx,
deep-drawing.xlsx (each with a picture that shrinks, so that every part is read), and
wide-deep.docx (the document as deep as the engine takes, then 4 MB of empty elements at
that depth: what a part that stays within the bound may cost), deep-xmp.pdf (a PDF
whose XMP metadata nests DEPTH deep), and pictures
whose data cannot fill what they claim beside real large ones: jpeg-claim.jpg,
jpeg-claim-grey.jpg and jpeg-claim-progressive.jpg (16 x 16 pictures of a few hundred bytes
whose frame header says 16384 x 16384), jpeg-claim.pptx (the first on a slide),
jpeg-cut.jpg (a 640 x 480 photograph-like picture cut after 43 % of its bytes), png-16384.png
(a real 16384 x 16384 RGB picture of a few MB), png-16384x3.pptx (three such pictures on a
slide), png-16384-opaque-alpha.pptx (one with an alpha channel that is 255 throughout) and
tiff-16384.docx (the same bands as a deflated 16384 x 16384 RGB TIFF in a Word document). The JPEG pictures come from cjpeg.
The zero entry is written as it streams: one deflated run of zeros, flushed to a byte
boundary, repeated; nothing of its inflated size is ever held.
And PDF files: page-tree.pdf (a page tree 30,000 levels deep), spaces.pdf (a page content of
1 GiB of spaces), predictor.pdf and predictor-image.pdf (a content stream and an image whose
/DecodeParms ask for PNG prediction in rows of 2^31-1 bytes), metadata-predictor.pdf (the same
for the catalog's metadata stream, which a save decodes), nested-arrays.pdf (a content of 10^6
nested arrays), operands.pdf (10^8 operands before one operator), images-drawn.pdf (one image
drawn 13 million times), spaces-pages.pdf (ten pages of 100 MiB of spaces each) and
lost-entry.pdf (a catalog entry nested one level deeper than qpdf reads, beside a large
uncompressed content).
    bench/make_bombs.py FOLDER [ZEROS [DEPTH]]"""
import random
import struct
import subprocess
import sys
import zlib

CHUNK = 1 << 20


def deflated_zero_run():
    """Raw deflate of CHUNK zeros that references nothing before it and ends aligned."""
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(bytes(CHUNK)) + c.flush(zlib.Z_FULL_FLUSH)


FINAL_EMPTY_BLOCK = b"\x03\x00"


class ZipWriter:
    def __init__(self, path, parts=None):
        self.f = open(path, "wb")
        self.central = []
        # Part name to the bytes written in place of the ordinary part.
        self.parts = parts or {}

    def _local(self, name, method, crc, csize, usize):
        offset = self.f.tell()
        n = name.encode()
        self.f.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0x5A21, crc, csize, usize, len(n), 0))
        self.f.write(n)
        self.central.append((n, method, crc, csize, usize, offset))

    def add(self, name, data):
        data = self.parts.get(name, data)
        if isinstance(data, str):
            data = data.encode()
        c = zlib.compressobj(6, zlib.DEFLATED, -15)
        packed = c.compress(data) + c.flush()
        self._local(name, 8, zlib.crc32(data), len(packed), len(data))
        self.f.write(packed)

    def add_zeros(self, name, zeros, prefix=b"", stated=None):
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        head = c.compress(prefix) + c.flush(zlib.Z_FULL_FLUSH) if prefix else b""
        run = deflated_zero_run()
        count = zeros // CHUNK
        crc = zlib.crc32(prefix)
        block = bytes(CHUNK)
        for _ in range(count):
            crc = zlib.crc32(block, crc)
        size = len(prefix) + count * CHUNK if stated is None else stated
        self._local(name, 8, crc, len(head) + len(run) * count + len(FINAL_EMPTY_BLOCK), size)
        self.f.write(head)
        for _ in range(count):
            self.f.write(run)
        self.f.write(FINAL_EMPTY_BLOCK)

    def close(self):
        start = self.f.tell()
        for n, method, crc, csize, usize, offset in self.central:
            self.f.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0, 0x5A21, crc, csize,
                                     usize, len(n), 0, 0, 0, 0, 0, offset))
            self.f.write(n)
        size = self.f.tell() - start
        self.f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(self.central), len(self.central), size, start, 0))
        self.f.close()


REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'


def rels(*items):
    body = "".join('<Relationship Id="%s" Type="%s/%s" Target="%s"/>' % (i, REL, t, target) for i, t, target in items)
    return HEAD + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + body + \
        "</Relationships>"


def types(overrides):
    body = "".join('<Override PartName="/%s" ContentType="application/vnd.openxmlformats-officedocument.%s"/>' % o
                   for o in overrides)
    return HEAD + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' \
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' \
        '<Default Extension="xml" ContentType="application/xml"/>' \
        '<Default Extension="png" ContentType="image/png"/><Default Extension="tiff" ContentType="image/tiff"/>' \
        '<Default Extension="jpg" ContentType="image/jpeg"/>' + \
        body + "</Types>"


def xfrm(tag="a:xfrm"):
    return '<%s><a:off x="0" y="0"/><a:ext cx="1828800" cy="1371600"/></%s>' % (tag, tag)


def blip_fill(prefix, rel="rIdP"):
    return '<%s:blipFill><a:blip r:embed="%s"/><a:stretch><a:fillRect/></a:stretch></%s:blipFill>' % (prefix, rel, prefix)


def word(path, media_name, media, parts=None):
    pic = '<pic:pic xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:nvPicPr>' \
        '<pic:cNvPr id="1" name="Picture 1"/><pic:cNvPicPr/></pic:nvPicPr>' + blip_fill("pic") + \
        '<pic:spPr>' + xfrm() + '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>'
    document = HEAD + '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' \
        'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" xmlns:a="' + A + \
        '" xmlns:r="' + REL + '"><w:body><w:p><w:r><w:drawing><wp:inline><wp:extent cx="1828800" cy="1371600"/>' \
        '<wp:docPr id="1" name="Picture 1"/><a:graphic><a:graphicData ' \
        'uri="http://schemas.openxmlformats.org/drawingml/2006/picture">' + pic + \
        '</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p><w:sectPr/></w:body></w:document>'
    z = ZipWriter(path, parts)
    z.add("[Content_Types].xml", types([("word/document.xml", "wordprocessingml.document.main+xml")]))
    z.add("_rels/.rels", rels(("rId1", "officeDocument", "word/document.xml")))
    z.add("word/_rels/document.xml.rels", rels(("rIdP", "image", "media/" + media_name)))
    z.add("word/document.xml", document)
    media(z, "word/media/" + media_name)
    z.close()


def pml(root, body):
    return HEAD + '<p:%s xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:a="%s" ' \
        'xmlns:r="%s">%s</p:%s>' % (root, A, REL, body, root)


def tree(shapes):
    return '<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>' \
        '<p:grpSpPr/>' + shapes + '</p:spTree></p:cSld>'


def presentation(path, media, names=("image1.png",), parts=None):
    """A slide showing one picture for each name, media writing each entry."""
    pic = '<p:pic><p:nvPicPr><p:cNvPr id="%d" name="Picture %d"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>%s<p:spPr>' + \
        xfrm() + '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>'
    pics = "".join(pic % (i + 2, i + 2, blip_fill("p", "rIdP%d" % i)) for i in range(len(names)))
    z = ZipWriter(path, parts)
    z.add("[Content_Types].xml", types([("ppt/presentation.xml", "presentationml.presentation.main+xml")]))
    z.add("_rels/.rels", rels(("rId1", "officeDocument", "ppt/presentation.xml")))
    z.add("ppt/presentation.xml", pml("presentation",
                                      '<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/>'
                                      '</p:sldMasterIdLst><p:sldIdLst><p:sldId id="256" r:id="rId10"/></p:sldIdLst>'
                                      '<p:sldSz cx="9144000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/>'))
    z.add("ppt/_rels/presentation.xml.rels", rels(("rId1", "slideMaster", "slideMasters/slideMaster1.xml"),
                                                  ("rId10", "slide", "slides/slide1.xml")))
    z.add("ppt/slideMasters/slideMaster1.xml", pml("sldMaster", tree("") +
                                                   '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/>'
                                                   '</p:sldLayoutIdLst>'))
    z.add("ppt/slideMasters/_rels/slideMaster1.xml.rels",
          rels(("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml")))
    z.add("ppt/slideLayouts/slideLayout1.xml", pml("sldLayout", tree("")))
    z.add("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
          rels(("rId1", "slideMaster", "../slideMasters/slideMaster1.xml")))
    z.add("ppt/slides/slide1.xml", pml("sld", tree(pics)))
    z.add("ppt/slides/_rels/slide1.xml.rels", rels(("rIdL", "slideLayout", "../slideLayouts/slideLayout1.xml"),
                                                   *[("rIdP%d" % i, "image", "../media/" + n)
                                                     for i, n in enumerate(names)]))
    for n in names:
        media(z, "ppt/media/" + n)
    z.close()


def workbook(path, media, parts=None):
    sml = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    xdr = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
    pic = '<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" name="Picture 2"/><xdr:cNvPicPr/></xdr:nvPicPr>' + \
        blip_fill("xdr") + '<xdr:spPr>' + xfrm() + '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr>' \
        '</xdr:pic>'
    anchor = '<xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>' \
        '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx="1828800" cy="1371600"/>' + pic + \
        '<xdr:clientData/></xdr:oneCellAnchor>'
    z = ZipWriter(path, parts)
    z.add("[Content_Types].xml", types([("xl/workbook.xml", "spreadsheetml.sheet.main+xml"),
                                        ("xl/worksheets/sheet1.xml", "spreadsheetml.worksheet+xml"),
                                        ("xl/drawings/drawing1.xml", "drawing+xml")]))
    z.add("_rels/.rels", rels(("rId1", "officeDocument", "xl/workbook.xml")))
    z.add("xl/workbook.xml", HEAD + '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Sheet1" sheetId="1" '
          'r:id="rIdS1"/></sheets></workbook>' % (sml, REL))
    z.add("xl/_rels/workbook.xml.rels", rels(("rIdS1", "worksheet", "worksheets/sheet1.xml")))
    z.add("xl/worksheets/sheet1.xml", HEAD + '<worksheet xmlns="%s" xmlns:r="%s"><sheetData><row r="1"><c r="A1" '
          't="inlineStr"><is><t>top</t></is></c></row></sheetData><drawing r:id="rIdD"/></worksheet>' % (sml, REL))
    z.add("xl/worksheets/_rels/sheet1.xml.rels", rels(("rIdD", "drawing", "../drawings/drawing1.xml")))
    z.add("xl/drawings/drawing1.xml", HEAD + '<xdr:wsDr xmlns:xdr="%s" xmlns:a="%s" xmlns:r="%s">%s</xdr:wsDr>'
          % (xdr, A, REL, anchor))
    z.add("xl/drawings/_rels/drawing1.xml.rels", rels(("rIdP", "image", "../media/image1.png")))
    media(z, "xl/media/image1.png")
    z.close()


def tiff_claim():
    """192 bytes: an RGB directory of 16000 x 16000 in one strip, compression 34999."""
    tags = [(256, 4, 16000), (257, 4, 16000), (258, 3, 8), (259, 3, 34999), (262, 3, 2), (273, 4, 0),
            (277, 3, 3), (278, 4, 16000), (279, 4, 0), (284, 3, 1)]
    ifd_at = 8
    data_at = ifd_at + 2 + 12 * len(tags) + 4
    out = b"II*\x00" + struct.pack("<I", ifd_at) + struct.pack("<H", len(tags))
    strip = 192 - data_at
    for tag, kind, value in tags:
        if tag == 273:
            value = data_at
        if tag == 279:
            value = strip
        if kind == 3:
            out += struct.pack("<HHIHH", tag, kind, 1, value, 0)
        else:
            out += struct.pack("<HHII", tag, kind, 1, value)
    out += b"\x00\x00\x00\x00"
    return out + bytes([0x55]) * strip


def gradient_png(width=1600, height=1200):
    """An RGB picture that the engine shrinks to the size it is shown at: the part that says
    where it is shown must then be read, and the content types written."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + bytes(v for x in range(width) for v in (x * 255 // width, y * 255 // height, (x + y) * 255 // (width + height)))
                    for y in range(height))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def nested(open_tag, close_tag, depth, inner=""):
    """The elements nested depth deep, inner at the bottom; built in pieces, not by recursion."""
    return open_tag * depth + inner + close_tag * depth


def deep_parts(depth):
    """Part name to a part whose elements nest depth deep, for each package kind."""
    w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
    pr = "http://schemas.openxmlformats.org/package/2006/relationships"
    ct = "http://schemas.openxmlformats.org/package/2006/content-types"
    sml = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    xdr = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
    return {
        "word/document.xml": HEAD + '<w:document xmlns:w="%s"><w:body>%s</w:body></w:document>'
        % (w, nested("<w:p>", "</w:p>", depth)),
        "word/_rels/document.xml.rels": HEAD + '<Relationships xmlns="%s">%s</Relationships>'
        % (pr, nested("<Relationship>", "</Relationship>", depth)),
        "[Content_Types].xml": HEAD + '<Types xmlns="%s">%s</Types>' % (ct, nested("<Default>", "</Default>", depth)),
        "ppt/slides/slide1.xml": pml("sld", "<p:cSld><p:spTree>%s</p:spTree></p:cSld>"
                                     % nested("<p:grpSp>", "</p:grpSp>", depth)),
        "xl/worksheets/sheet1.xml": HEAD + '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>'
        % (sml, nested("<row>", "</row>", depth)),
        "xl/drawings/drawing1.xml": HEAD + '<xdr:wsDr xmlns:xdr="%s">%s</xdr:wsDr>'
        % (xdr, nested("<xdr:grpSp>", "</xdr:grpSp>", depth)),
    }


def pdf_with_metadata(path, xmp):
    """A one-page PDF whose catalog names the XMP packet as its metadata."""
    data = pdf([b"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                pdf_stream(b" /Type /Metadata /Subtype /XML", xmp)])
    with open(path, "wb") as f:
        f.write(data)


def deep_xmp(depth):
    """An XMP packet whose one property nests depth elements."""
    return b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF ' \
        b'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" ' \
        b'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:format>' + b"<a>" * depth + b"</a>" * depth + \
        b'</dc:format></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>'


# The deepest nesting the engine takes (DOMImpl::kMostElementDepth).
WIDE_DEPTH = 2000


def cjpeg(width, height, samples, *options):
    """A JPEG of the 8-bit samples (RGB, or grey with -grayscale) made by cjpeg."""
    kind = b"P5" if "-grayscale" in options else b"P6"
    image = kind + b"\n%d %d\n255\n" % (width, height) + samples
    return subprocess.run(["/usr/bin/cjpeg", "-quality", "90"] + list(options), input=image, stdout=subprocess.PIPE,
                          check=True).stdout


def jpeg_claim(*options):
    """A 16 x 16 JPEG whose frame header says 16384 x 16384: its coded data fills 1/1048576 of that."""
    grey = "-grayscale" in options
    jpeg = bytearray(cjpeg(16, 16, bytes(range(256)) * (1 if grey else 3), *options))
    frame = min(i for i in (jpeg.find(b"\xff\xc0"), jpeg.find(b"\xff\xc2")) if i >= 0)
    jpeg[frame + 5:frame + 9] = struct.pack(">HH", 16384, 16384)
    return bytes(jpeg)


def photo_like(width, height):
    """RGB samples with smooth shapes and fine grain, coded about as densely as a camera's."""
    grain = random.Random(7).randbytes(width * height * 3)
    rows = []
    for y in range(height):
        row = bytearray(grain[y * width * 3:(y + 1) * width * 3])
        for x in range(width):
            base = ((x * x + y * y) >> 9) & 255, (x * 3 + y) & 255, ((x ^ y) * 2) & 255
            for c in range(3):
                row[x * 3 + c] = (base[c] + (row[x * 3 + c] >> 3)) & 255
        rows.append(bytes(row))
    return b"".join(rows)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def big_png(size, alpha=False):
    """A size x size RGB PNG of diagonal bands (with an alpha channel of 255 throughout when
    asked), written row by row."""
    chunk = png_chunk
    period = bytes((i * 7 // 3) & 255 for i in range(3 * 768))
    c = zlib.compressobj(6)
    parts = []
    for y in range(size):
        start = (y // 4 * 3) % 768
        row = (period[start:] + period * (3 * size // len(period) + 2))[:3 * size]
        if alpha:
            rgba = bytearray(b"\xff" * (4 * size))
            for k in range(3):
                rgba[k::4] = row[k::3]
            row = bytes(rgba)
        parts.append(c.compress(b"\x00" + row))
    parts.append(c.flush())
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6 if alpha else 2, 0, 0, 0)) + \
        chunk(b"IDAT", b"".join(parts)) + chunk(b"IEND", b"")


def big_tiff(size, rows_per_strip=64):
    """A size x size RGB TIFF of the same bands in deflated strips."""
    period = bytes((i * 7 // 3) & 255 for i in range(3 * 768))
    strips = []
    for s in range(size // rows_per_strip):
        c = zlib.compressobj(6)
        parts = []
        for y in range(s * rows_per_strip, (s + 1) * rows_per_strip):
            start = (y // 4 * 3) % 768
            parts.append(c.compress((period[start:] + period * (3 * size // len(period) + 2))[:3 * size]))
        parts.append(c.flush())
        strips.append(b"".join(parts))
    out = bytearray(b"II*\x00\x00\x00\x00\x00")
    offsets = []
    for strip in strips:
        offsets.append(len(out))
        out += strip
    n = len(strips)
    depths = len(out)
    out += struct.pack("<HHH", 8, 8, 8)
    offsets_at = len(out)
    out += struct.pack("<%dI" % n, *offsets)
    counts_at = len(out)
    out += struct.pack("<%dI" % n, *[len(strip) for strip in strips])
    out[4:8] = struct.pack("<I", len(out))
    tags = [(256, 4, 1, size), (257, 4, 1, size), (258, 3, 3, depths), (259, 3, 1, 8), (262, 3, 1, 2),
            (273, 4, n, offsets_at), (277, 3, 1, 3), (278, 4, 1, rows_per_strip), (279, 4, n, counts_at),
            (284, 3, 1, 1)]
    out += struct.pack("<H", len(tags))
    for tag, kind, count, value in tags:
        out += struct.pack("<HHIHH", tag, kind, count, value, 0) if kind == 3 and count == 1 else \
            struct.pack("<HHII", tag, kind, count, value)
    return bytes(out + struct.pack("<I", 0))


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def pdf(objects, root=1):
    """A PDF file of the object bodies (numbered from 1) with a correct cross-reference table."""
    out = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    return out + b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, root, xref)


def pdf_stream(dictionary, data):
    return b"<<" + dictionary + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def deflated_runs(piece, total):
    """Deflate of `piece` repeated to `total` bytes, compressed as it streams."""
    c = zlib.compressobj(9)
    block = piece * max(1, CHUNK // len(piece))
    parts = [c.compress(block) for _ in range(total // len(block))]
    return b"".join(parts) + c.flush()


def one_page(content, resources=b"", catalog_extra=b"", more=()):
    """Catalog 1, pages 2, page 3 with the content as object 4; `more` follow from object 5."""
    return pdf([b"<< /Type /Catalog /Pages 2 0 R " + catalog_extra + b" >>",
                b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << " +
                resources + b" >> >>", content] + list(more))


def pdf_bombs(folder):
    square = b"0 0 1 rg 10 10 100 50 re f\n"
    flate = b" /Filter /FlateDecode"
    huge_rows = b" /DecodeParms << /Predictor 15 /Columns 2147483647 >>"
    tree = [b"<< /Type /Catalog /Pages 2 0 R >>"]
    depth = 30000
    for level in range(depth):
        tree.append(b"<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % (level + 3))
    tree += [b"<< /Type /Page /MediaBox [0 0 612 792] /Contents %d 0 R >>" % (depth + 3), pdf_stream(b"", square)]
    files = {
        "page-tree.pdf": pdf(tree),
        "spaces.pdf": one_page(pdf_stream(flate, deflated_runs(b" ", 1 << 30))),
        "predictor.pdf": one_page(pdf_stream(flate + huge_rows, zlib.compress(b"\0" + square))),
        "predictor-image.pdf": one_page(
            pdf_stream(b"", b"q 100 0 0 100 0 0 cm /Im Do Q"), b"/XObject << /Im 5 0 R >>",
            more=[pdf_stream(b" /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                             b"/BitsPerComponent 8" + flate + huge_rows, zlib.compress(b"\0ab\0cd"))]),
        "metadata-predictor.pdf": one_page(
            pdf_stream(b"", square * 2000), catalog_extra=b"/Metadata 5 0 R",
            more=[pdf_stream(b" /Type /Metadata /Subtype /XML" + flate + huge_rows, zlib.compress(b"\0<x/>"))]),
        "nested-arrays.pdf": one_page(pdf_stream(flate, zlib.compress(b"[" * 10 ** 6 + b"]" * 10 ** 6 + square, 9))),
        "operands.pdf": one_page(pdf_stream(flate, deflated_runs(b"1 ", 200 << 20))),
        "images-drawn.pdf": one_page(
            pdf_stream(flate, deflated_runs(b"/Im Do ", 100 << 20)), b"/XObject << /Im 5 0 R >>",
            more=[pdf_stream(b" /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                             b"/BitsPerComponent 8", b"\x80")]),
        "lost-entry.pdf": one_page(pdf_stream(b"", square * 2000), catalog_extra=b"/Extra 5 0 R",
                                   more=[b"<< /A " * 501 + b"1" + b" >>" * 501]),
    }
    pages = 10
    spaces = pdf_stream(flate, deflated_runs(b" ", 100 << 20))
    many = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % (3 + 2 * i) for i in range(pages)), pages)]
    for i in range(pages):
        many += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R >>" % (4 + 2 * i), spaces]
    files["spaces-pages.pdf"] = pdf(many)
    for name, data in files.items():
        with open(folder + "/" + name, "wb") as f:
            f.write(data)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    zeros = int(sys.argv[2]) if len(sys.argv) > 2 else 3 << 30
    zero_media = lambda z, name: z.add_zeros(name, zeros)
    word(folder + "/zip-bomb.docx", "image1.png", zero_media)
    presentation(folder + "/zip-bomb.pptx", zero_media)
    workbook(folder + "/zip-bomb.xlsx", zero_media)
    word(folder + "/png-bomb.docx", "image1.png", lambda z, name: z.add_zeros(name, zeros, b"\x89PNG\r\n\x1a\n"))
    word(folder + "/png-lying-bomb.docx", "image1.png",
         lambda z, name: z.add_zeros(name, zeros, b"\x89PNG\r\n\x1a\n", 100000))
    word(folder + "/tiff-claim.docx", "image1.tiff", lambda z, name: z.add(name, tiff_claim()))
    depth = int(sys.argv[3]) if len(sys.argv) > 3 else 200000
    picture = gradient_png()
    shown_png = lambda z, name: z.add(name, picture)
    deep = deep_parts(depth)
    for name, make, part in [("deep-document.docx", word, "word/document.xml"),
                             ("deep-rels.docx", word, "word/_rels/document.xml.rels"),
                             ("deep-types.docx", word, "[Content_Types].xml"),
                             ("deep-slide.pptx", presentation, "ppt/slides/slide1.xml"),
                             ("deep-sheet.xlsx", workbook, "xl/worksheets/sheet1.xml"),
                             ("deep-drawing.xlsx", workbook, "xl/drawings/drawing1.xml")]:
        parts = {part: deep[part]}
        if make is word:
            make(folder + "/" + name, "image1.png", shown_png, parts)
        else:
            make(folder + "/" + name, shown_png, parts=parts)
    word(folder + "/deep-document-1m.docx", "image1.png", shown_png,
         {"word/document.xml": deep_parts(1000000)["word/document.xml"]})
    wide = HEAD + '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>' + \
        nested("<w:p>", "</w:p>", WIDE_DEPTH - 3, "<w:r/>" * ((4 << 20) // 6)) + "</w:body></w:document>"
    word(folder + "/wide-deep.docx", "image1.png", shown_png, {"word/document.xml": wide})
    pdf_with_metadata(folder + "/deep-xmp.pdf", deep_xmp(depth))
    pdf_bombs(folder)
    claim = jpeg_claim()
    write(folder + "/jpeg-claim.jpg", claim)
    write(folder + "/jpeg-claim-grey.jpg", jpeg_claim("-grayscale"))
    write(folder + "/jpeg-claim-progressive.jpg", jpeg_claim("-progressive"))
    presentation(folder + "/jpeg-claim.pptx", lambda z, name: z.add(name, claim), ("image1.jpg",))
    photo = cjpeg(640, 480, photo_like(640, 480))
    write(folder + "/jpeg-cut.jpg", photo[:len(photo) * 43 // 100])
    png = big_png(16384)
    write(folder + "/png-16384.png", png)
    # Each picture its own bytes: a text chunk after the header names it.
    named = lambda name: png[:33] + png_chunk(b"tEXt", b"Title\x00" + name.encode()) + png[33:]
    presentation(folder + "/png-16384x3.pptx", lambda z, name: z.add(name, named(name)),
                 ("image1.png", "image2.png", "image3.png"))
    tiff = big_tiff(16384)
    word(folder + "/tiff-16384.docx", "image1.tiff", lambda z, name: z.add(name, tiff))
    opaque = big_png(16384, True)
    presentation(folder + "/png-16384-opaque-alpha.pptx", lambda z, name: z.add(name, opaque), ("image1.png",))



if __name__ == "__main__":
    main()
