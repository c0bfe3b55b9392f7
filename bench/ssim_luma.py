#!/usr/bin/env python3
"""SSIM on luma at full size for pairs of pictures.

Reads lines "ORIGINAL<TAB>OPTIMISED" from standard input and prints one line:
"pairs=N mean=M min=K unreadable=U". Multi-page files are compared on their first page;
transparency is flattened onto white so that hidden colours do not count.
"""
import sys

import numpy as np
from PIL import Image
from skimage.metrics import structural_similarity

Image.MAX_IMAGE_PIXELS = None


def luma(path):
    with Image.open(path) as picture:
        picture.seek(0)
        if picture.mode in ("I;16", "I;16B", "I;16L", "I", "F"):
            data = np.asarray(picture, dtype=np.float64)
            span = data.max() - data.min()
            return (data - data.min()) * (255.0 / span) if span else data * 0.0
        picture = picture.convert("RGBA")
        white = Image.new("RGBA", picture.size, (255, 255, 255, 255))
        rgb = np.asarray(Image.alpha_composite(white, picture).convert("RGB"), dtype=np.float64)
    return 0.299 * rgb[..., 0] + 0.587 * rgb[..., 1] + 0.114 * rgb[..., 2]


def ssim(original, optimised):
    a, b = luma(original), luma(optimised)
    if a.shape != b.shape:
        return None
    if min(a.shape) < 7:
        return 1.0 if np.array_equal(a, b) else 0.0
    return structural_similarity(a, b, data_range=255.0)


def main():
    scores, unreadable = [], 0
    for line in sys.stdin:
        line = line.rstrip("\n")
        if not line:
            continue
        original, optimised = line.split("\t")
        try:
            score = ssim(original, optimised)
        except Exception:  # a picture the reader cannot open is counted, not fatal
            score = None
        if score is None:
            unreadable += 1
        else:
            scores.append(score)
    if scores:
        print("pairs=%d mean=%.5f min=%.5f unreadable=%d" % (len(scores), np.mean(scores), min(scores), unreadable))
    else:
        print("pairs=0 mean=n/a min=n/a unreadable=%d" % unreadable)


if __name__ == "__main__":
    main()
