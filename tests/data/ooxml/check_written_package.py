#!/usr/bin/env python3
"""Checks a written package: no two entries share a name in any letter case, every part
has a content type, every internal relationship target is an entry.
check_written_package.py PACKAGE; prints each fault and exits 1 when there is one."""
import posixpath
import sys
import zipfile
import xml.etree.ElementTree as ET

from package_rels import internal_targets

CT = "{http://schemas.openxmlformats.org/package/2006/content-types}"
faults = []
with zipfile.ZipFile(sys.argv[1]) as package:
    names = [n for n in package.namelist() if not n.endswith("/")]
    seen = {}
    for name in names:
        key = name.lower()
        if key in seen:
            faults.append("duplicate %s and %s" % (seen[key], name))
        seen[key] = name
    types = ET.fromstring(package.read("[Content_Types].xml"))
    defaults = {e.get("Extension", "").lower() for e in types.iter(CT + "Default")}
    overrides = {e.get("PartName", "").lower() for e in types.iter(CT + "Override")}
    for name in names:
        if name == "[Content_Types].xml":
            continue
        base = posixpath.basename(name)
        extension = base.rpartition(".")[2].lower() if "." in base else ""

        if extension not in defaults and ("/" + name).lower() not in overrides:
            faults.append("no content type for %s" % name)
    present = set(names)
    for name in names:
        if not name.endswith(".rels"):
            continue
        for target, path in internal_targets(ET.fromstring(package.read(name)), name):
            if path not in present:
                faults.append("%s: missing target %s" % (name, target))
for line in faults:
    print(line)
sys.exit(1 if faults else 0)
