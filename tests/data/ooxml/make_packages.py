#!/usr/bin/env python3
"""Makes small Office packages for the package-layer tests: make_packages.py FOLDER."""
import io
import sys
import zipfile

from PIL import Image

folder = sys.argv[1]


def png_bytes(colour):
    buffer = io.BytesIO()
    Image.new("RGB", (32, 24), colour).save(buffer, "PNG")
    return buffer.getvalue()


with open(folder + "/picture.png", "wb") as f:
    f.write(png_bytes((200, 40, 40)))

import docx  # noqa: E402

document = docx.Document()
document.add_paragraph("A picture:")
document.add_picture(folder + "/picture.png")
document.add_paragraph("Twice:")
document.add_picture(folder + "/picture.png")
document.save(folder + "/sample.docx")

import openpyxl  # noqa: E402
from openpyxl.drawing.image import Image as SheetImage  # noqa: E402

book = openpyxl.Workbook()
sheet = book.active
sheet["A1"] = "picture"
sheet.add_image(SheetImage(folder + "/picture.png"), "B2")
book.save(folder + "/sample.xlsx")

# No presentation writer is packaged; a minimal presentation by hand.
P = "http://schemas.openxmlformats.org/presentationml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
REL = "http://schemas.openxmlformats.org/package/2006/relationships"
T = R + "/"
head = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
parts = {
    "[Content_Types].xml": head + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Default Extension="png" ContentType="image/png"/>'
    '<Override PartName="/ppt/presentation.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"/>'
    '<Override PartName="/ppt/slides/slide1.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/>'
    '<Override PartName="/docProps/app.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/></Types>',
    "_rels/.rels": head + '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%sofficeDocument" '
    'Target="ppt/presentation.xml"/><Relationship Id="rId2" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" '
    'Target="docProps/app.xml"/></Relationships>' % (REL, T),
    "docProps/app.xml": head + '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/'
    'extended-properties"><Application>Microsoft Office PowerPoint</Application>'
    '<AppVersion>16.0000</AppVersion></Properties>',
    "ppt/presentation.xml": head + '<p:presentation xmlns:p="%s" xmlns:r="%s"><p:sldIdLst>'
    '<p:sldId id="256" r:id="rId2"/></p:sldIdLst><p:sldSz cx="9144000" cy="6858000"/>'
    '<p:notesSz cx="6858000" cy="9144000"/></p:presentation>' % (P, R),
    "ppt/_rels/presentation.xml.rels": head + '<Relationships xmlns="%s"><Relationship Id="rId2" '
    'Type="%sslide" Target="slides/slide1.xml"/></Relationships>' % (REL, T),
    "ppt/slides/slide1.xml": head + '<p:sld xmlns:p="%s" xmlns:a="%s" xmlns:r="%s"><p:cSld><p:spTree>'
    '<p:pic><p:blipFill><a:blip r:embed="rId2"/></p:blipFill></p:pic></p:spTree></p:cSld></p:sld>' % (P, A, R),
    "ppt/slides/_rels/slide1.xml.rels": head + '<Relationships xmlns="%s"><Relationship Id="rId2" '
    'Type="%simage" Target="../media/image1.png"/><Relationship Id="rId3" Type="%shyperlink" '
    'Target="https://example.com/media/image1.png" TargetMode="External"/></Relationships>' % (REL, T, T),
}
with zipfile.ZipFile(folder + "/sample.pptx", "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in parts.items():
        z.writestr(name, text)
    z.writestr("ppt/media/image1.png", png_bytes((40, 40, 200)))
