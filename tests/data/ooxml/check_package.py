#!/usr/bin/env python3
"""Checks an extracted package: every internal relationship target is present.
check_package.py FOLDER; prints each missing target and exits 1 when there is one."""
import os
import posixpath
import sys
import xml.etree.ElementTree as ET

from package_rels import internal_targets

root = sys.argv[1]
missing = []
for folder, _, files in os.walk(root):
    for name in files:
        if not name.endswith(".rels"):
            continue
        rels_path = posixpath.relpath(os.path.join(folder, name), root)
        for target, path in internal_targets(ET.parse(os.path.join(folder, name)).getroot(), rels_path):
            if not os.path.isfile(os.path.join(root, path)):
                missing.append("%s: %s" % (rels_path, target))
for line in missing:
    print("missing", line)
sys.exit(1 if missing else 0)
