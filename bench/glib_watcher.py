#!/usr/bin/python3
"""GLib's mount watcher doing Kestova's job: on GUnixMountMonitor's "mounts-changed", list the mounts and read the
card file of every new mount point. Prints "ready" once it watches."""
import os
import sys

from gi.repository import Gio, GLib


def mount_points():
    mounts, _ = Gio.unix_mounts_get()
    return {Gio.unix_mount_get_mount_path(m) for m in mounts}


def main():
    monitor = Gio.UnixMountMonitor.get()
    known = mount_points()

    def changed(_monitor):
        nonlocal known
        now = mount_points()
        for path in now - known:
            try:
                with open(os.path.join(path, "MISC/Version.txt"), "rb") as f:
                    f.read()
            except OSError:
                pass
        known = now

    monitor.connect("mounts-changed", changed)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
