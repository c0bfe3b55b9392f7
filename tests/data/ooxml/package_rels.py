"""Relationship reading shared by the package check scripts."""
import posixpath

REL = "{http://schemas.openxmlformats.org/package/2006/relationships}Relationship"


def internal_targets(rels_root, rels_path):
    """Yields (target as written, entry path it names) for every internal relationship of a
    relationships part at rels_path (a path inside the package)."""
    source_folder = posixpath.dirname(posixpath.dirname(rels_path))
    for element in rels_root.iter(REL):
        if element.get("TargetMode") == "External":
            continue
        target = element.get("Target", "")
        if target.startswith("/"):
            path = target.lstrip("/")
        else:
            path = posixpath.normpath(posixpath.join(source_folder, target))
        yield target, path
