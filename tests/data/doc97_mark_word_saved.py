#!/usr/bin/python3
# Marks a Word 97-2003 document as last revised by Word (wMagicRevised 0x6A62), in place,
# with olefile: the office suite writes its own mark there, which the optimiser leaves alone.
import struct
import sys

import olefile

with olefile.OleFileIO(sys.argv[1], write_mode=True) as ole:
    data = bytearray(ole.openstream("WordDocument").read())
    csw = struct.unpack_from("<H", data, 32)[0]
    if csw < 2:
        sys.exit("no FibRgW97")
    struct.pack_into("<H", data, 36, 0x6A62)
    ole.write_stream("WordDocument", bytes(data))
