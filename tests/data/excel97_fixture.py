#!/usr/bin/python3
"""Writes an Excel workbook with two sheets of values and one photo-like picture of 1200 x 900
pixels shown at 240 x 180 pixels (2.5 x 1.875 inches).

Usage: excel97_fixture.py OUTPUT.xlsx PICTURE.png
"""
import sys

import openpyxl
from openpyxl.drawing.image import Image as SheetImage
from PIL import Image


def main():
    out, png = sys.argv[1], sys.argv[2]
    picture = Image.new("RGB", (1200, 900))
    px = picture.load()
    for y in range(900):
        for x in range(1200):
            px[x, y] = ((x * 7 + y * 3) % 256, (x * y) % 256 if (x // 40 + y // 40) % 2 else 40, (y * 5) % 256)
    picture.save(png)
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Data"
    for r in range(1, 21):
        sheet.cell(row=r, column=1, value=r)
        sheet.cell(row=r, column=2, value="text %d" % r)
        sheet.cell(row=r, column=3, value=r * 1.5)
    shown = SheetImage(png)
    shown.width, shown.height = 240, 180
    sheet.add_image(shown, "E2")
    second = book.create_sheet("Second")
    second["A1"] = "second sheet"
    second["B2"] = 42
    book.save(out)


if __name__ == "__main__":
    main()
