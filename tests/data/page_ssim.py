#!/usr/bin/python3
"""Per-page likeness of two PDF files rendered at 96 pixels per inch.

usage: page_ssim.py A.pdf B.pdf WORKDIR [LASTPAGE]
Prints "page N SSIM" per page and last "pages=A/B min=M"; min is -1 when the page counts differ."""
import glob
import os
import subprocess
import sys

from skimage.color import rgb2gray
from skimage.io import imread
from skimage.metrics import structural_similarity


def render(pdf, prefix, last=None):
    pages = ['-l', str(last)] if last else []
    subprocess.run(['/usr/bin/pdftoppm', '-r', '96'] + pages + ['-png', pdf, prefix], check=True)
    return sorted(glob.glob(prefix + '-*.png'))


def main():
    a, b, work = sys.argv[1], sys.argv[2], sys.argv[3]
    last = int(sys.argv[4]) if len(sys.argv) > 4 else None
    os.makedirs(work, exist_ok=True)
    pa = render(a, os.path.join(work, 'a'), last)
    pb = render(b, os.path.join(work, 'b'), last)
    low = 1.0 if pa and len(pa) == len(pb) else -1.0
    for n, (x, y) in enumerate(zip(pa, pb) if low > 0 else [], 1):
        p, q = imread(x), imread(y)
        s = structural_similarity(rgb2gray(p[..., :3]), rgb2gray(q[..., :3]), data_range=1.0) if p.shape == q.shape else 0.0
        print('page %d %.4f' % (n, s))
        low = min(low, s)
    print('pages=%d/%d min=%.4f' % (len(pa), len(pb), low))


if __name__ == '__main__':
    main()
