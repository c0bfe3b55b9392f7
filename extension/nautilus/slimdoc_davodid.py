# GNOME Files (Nautilus 43, nautilus-python) menu of Slimdoc Davodid: asks slimdoc-finder which
# commands the selected items get and runs the chosen one through it, always with an argument
# vector.
import os
import shutil
import subprocess

import gi

gi.require_version("Nautilus", "4.0")
from gi.repository import GObject, Nautilus  # noqa: E402

MENU_TIMEOUT_SECONDS = 5


def finder_executable():
    """SLDC_FINDER when set, else the slimdoc-finder installed beside this extension."""
    given = os.environ.get("SLDC_FINDER")
    if given and os.path.isabs(given):
        return given
    # <prefix>/share/nautilus-python/extensions/this.py -> <prefix>/bin/slimdoc-finder
    prefix = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
    installed = os.path.join(prefix, "bin", "slimdoc-finder")
    if os.access(installed, os.X_OK):
        return installed
    return shutil.which("slimdoc-finder")


def local_paths(files):
    """The paths of the items, or None when one of them is no local file."""
    paths = []
    for item in files:
        if item.get_uri_scheme() != "file":
            return None
        location = item.get_location()
        path = location.get_path() if location is not None else None
        if not path:
            return None
        paths.append(path)
    return paths


def menu_commands(finder, paths):
    """(command, title) pairs that slimdoc-finder offers for the items."""
    try:
        done = subprocess.run([finder, "menu", "--", *paths], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=MENU_TIMEOUT_SECONDS, check=False)
    except (OSError, subprocess.SubprocessError):
        return []
    if done.returncode != 0:
        return []
    commands = []
    for line in done.stdout.splitlines():
        command, tab, title = line.partition("\t")
        if tab and command and title:
            commands.append((command, title))
    return commands


class SlimdocDavodidMenuProvider(GObject.GObject, Nautilus.MenuProvider):
    def __init__(self):
        super().__init__()
        self._running = []

    def get_file_items(self, files):
        finder = finder_executable()
        paths = local_paths(files)
        if not finder or not paths:
            return []
        commands = menu_commands(finder, paths)
        if not commands:
            return []
        top = Nautilus.MenuItem(name="SlimdocDavodid::Menu", label="Slimdoc Davodid")
        submenu = Nautilus.Menu()
        top.set_submenu(submenu)
        for command, title in commands:
            item = Nautilus.MenuItem(name="SlimdocDavodid::" + command, label=title)
            item.connect("activate", self._activate, finder, command, list(paths))
            submenu.append_item(item)
        return [top]

    def get_background_items(self, *args):
        return []

    def _activate(self, _item, finder, command, paths):
        # Children that ended are collected here, so none stays behind as a zombie.
        self._running = [child for child in self._running if child.poll() is None]
        try:
            self._running.append(subprocess.Popen([finder, "run", command, "--", *paths],
                                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                                  start_new_session=True))
        except OSError:
            pass
