#!/usr/bin/env python3
"""Per-page SSIM on luma of PDF pairs, each page rendered at 96 dpi.

Reads lines "ORIGINAL<TAB>OPTIMISED" from standard input and prints one line:
"pages=N min=M median=D below095=B". A page missing from the optimised file, or one that
cannot be rendered, counts as SSIM 0.
"""
import glob
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image
from skimage.metrics import structural_similarity

Image.MAX_IMAGE_PIXELS = None


def render(pdf, folder, prefix):
    subprocess.run(["pdftoppm", "-r", "96", "-gray", pdf, os.path.join(folder, prefix)],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    pages = {}
    for path in glob.glob(os.path.join(folder, prefix + "-*.pgm")):
        number = int(path.rsplit("-", 1)[1].split(".")[0])
        pages[number] = path
    return pages


def page_ssim(a, b):
    with Image.open(a) as x, Image.open(b) as y:
        if x.size != y.size:
            return 0.0
        p = np.asarray(x, dtype=np.float64)
        q = np.asarray(y, dtype=np.float64)
    if min(p.shape) < 7:
        return 1.0 if np.array_equal(p, q) else 0.0
    return float(structural_similarity(p, q, data_range=255.0))


def main():
    scores = []
    for line in sys.stdin:
        line = line.rstrip("\n")
        if "\t" not in line:
            continue
        original, optimised = line.split("\t", 1)
        with tempfile.TemporaryDirectory() as folder:
            before = render(original, folder, "a")
            after = render(optimised, folder, "b")
            for number, path in sorted(before.items()):
                scores.append(page_ssim(path, after[number]) if number in after else 0.0)
                os.remove(path)
                if number in after:
                    os.remove(after[number])
    if not scores:
        print("pages=0")
        return
    s = np.array(scores)
    print("pages=%d min=%.4f median=%.4f below095=%d" % (len(s), s.min(), np.median(s), int((s < 0.95).sum())))


if __name__ == "__main__":
    main()
