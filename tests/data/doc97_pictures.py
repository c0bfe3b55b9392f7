#!/usr/bin/python3
# Lists the pictures a Word 97-2003 document carries in its "WordDocument" and "Data" streams,
# read with olefile and Pillow: "count=N maxw=W maxh=H", then one "w h" line per picture.
import io
import sys

import olefile
from PIL import Image

sizes = []
with olefile.OleFileIO(sys.argv[1]) as ole:
    for name in ("WordDocument", "Data"):
        if not ole.exists(name):
            continue
        data = ole.openstream(name).read()
        for signature in (b"\x89PNG\r\n\x1a\n", b"\xff\xd8\xff"):
            at = data.find(signature)
            while at >= 0:
                try:
                    sizes.append(Image.open(io.BytesIO(data[at:])).size)
                except Exception:
                    pass
                at = data.find(signature, at + 1)
print("count=%d maxw=%d maxh=%d" % (len(sizes), max([w for w, h in sizes] or [0]), max([h for w, h in sizes] or [0])))
for w, h in sizes:
    print(w, h)
