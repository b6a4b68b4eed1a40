#!/usr/bin/python3
"""A stand-in for org.freedesktop.UDisks2 on a private bus: one FAT or exFAT partition (or --cards of them, all alike)
that can be unmounted, relabelled and mounted, mounting the way udisks does (ROOT/LABEL, a number appended when the
folder is taken). Every Filesystem call is appended to the log file. Prints "ready" once the name is owned."""
import argparse
import os
import re
import subprocess
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

UDISKS = "org.freedesktop.UDisks2"
FILESYSTEM = UDISKS + ".Filesystem"
BLOCK = UDISKS + ".Block"
DEVICE_PATH = "/org/freedesktop/UDisks2/block_devices/loop7"  # the first card's; the next ones are loop8, ...
DISK_PATH = "/org/freedesktop/UDisks2/block_devices/loop6"


class Failed(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.UDisks2.Error.Failed"


class Device(dbus.service.Object):
    def __init__(self, bus, opts, index=0):
        self.path = "/org/freedesktop/UDisks2/block_devices/loop%d" % (7 + index)
        super().__init__(bus, self.path)
        self.opts = opts
        self.device_file = b"/dev/loop%d\0" % (7 + index)
        # With several cards, card i's contents are the folder i of --real-mounts.
        self.contents = opts.real_mounts if opts.cards == 1 else os.path.join(opts.real_mounts, str(index))
        self.label = opts.label
        self.mount_point = None
        if opts.mounted:
            self.mount_point = os.path.join(opts.root, opts.label) if index == 0 else self.free_folder()
            os.makedirs(self.mount_point, exist_ok=True)
            self.really_mount(self.mount_point)

    def free_folder(self):
        base = os.path.join(self.opts.root, self.label.replace("/", "_") or "disk")
        path, n = base, 0
        while os.path.exists(path):
            n += 1
            path = base + str(n)
        return path

    def really_mount(self, path):
        if self.opts.real_mounts:
            subprocess.run(["mount", "--bind", self.contents, path], check=True)

    def really_unmount(self, path):
        if self.opts.real_mounts:
            subprocess.run(["umount", path], check=True)

    def log(self, line):
        with open(self.opts.log, "a") as f:
            f.write(line + "\n")

    def kernel_mount_points(self):
        """With real mounts: every place the card is mounted, bind mounts included, as udisks lists them."""
        def unescape(text):
            return re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), text)
        with open("/proc/self/mountinfo") as f:
            lines = [line.split() for line in f]
        mine = [(l[2], l[3]) for l in lines if unescape(l[4]) == self.mount_point]
        if not mine:
            return [self.mount_point]
        return [unescape(l[4]) for l in lines if (l[2], l[3]) == mine[-1]]

    def managed(self):
        points = []
        if self.mount_point:
            found = self.kernel_mount_points() if self.opts.real_mounts else [self.mount_point]
            points = [dbus.ByteArray(os.fsencode(p) + b"\0") for p in found]
        return {
            BLOCK: {
                "Device": dbus.ByteArray(self.device_file),
                "IdType": self.opts.type,
                "IdLabel": self.label,
            },
            FILESYSTEM: {"MountPoints": dbus.Array(points, signature="ay")},
        }

    @dbus.service.method(FILESYSTEM, in_signature="a{sv}", out_signature="")
    def Unmount(self, options):
        self.log("Unmount")
        if self.opts.fail_unmount:
            raise Failed("Error unmounting: target is busy")
        if not self.mount_point:
            raise dbus.DBusException("Not mounted", name="org.freedesktop.UDisks2.Error.NotMounted")
        time.sleep(self.opts.slow_unmount)
        if self.opts.real_mounts and not os.path.ismount(self.mount_point):
            self.mount_point = None  # someone else unmounted it meanwhile
            raise dbus.DBusException("Not mounted", name="org.freedesktop.UDisks2.Error.NotMounted")
        self.really_unmount(self.mount_point)
        if not self.opts.leave_folder:
            os.rmdir(self.mount_point)
        self.mount_point = None

    @dbus.service.method(FILESYSTEM, in_signature="sa{sv}", out_signature="")
    def SetLabel(self, label, options):
        self.log("SetLabel " + label)
        time.sleep(self.opts.slow_setlabel)
        if self.mount_point:
            raise Failed("Cannot change label on mounted device")
        if self.opts.fail_setlabel == label:
            raise Failed("Error setting label: device is write-protected")
        self.label = label

    @dbus.service.method(FILESYSTEM, in_signature="a{sv}", out_signature="s")
    def Mount(self, options):
        time.sleep(self.opts.slow_mount)
        if self.opts.fail_mount == "always" or self.opts.fail_mount == self.label:
            self.log("Mount failed")
            raise Failed("Error mounting /dev/loop7: wrong fs type, bad option, bad superblock")
        if self.mount_point:
            raise dbus.DBusException("Already mounted", name="org.freedesktop.UDisks2.Error.AlreadyMounted")
        path = self.free_folder()
        os.makedirs(path)
        self.really_mount(path)
        self.mount_point = path
        self.log("Mount -> " + path)
        return path


class Manager(dbus.service.Object):
    def __init__(self, bus, devices):
        super().__init__(bus, "/org/freedesktop/UDisks2")
        self.devices = devices

    @dbus.service.method("org.freedesktop.DBus.ObjectManager", in_signature="", out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        # A whole disk without a file system comes first, as udisks lists it.
        disk = {BLOCK: {"Device": dbus.ByteArray(b"/dev/loop6\0"), "IdType": "", "IdLabel": ""}}
        objects = {DISK_PATH: disk}
        for device in self.devices:
            objects[device.path] = device.managed()
        return objects


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True, help="the folder udisks mounts in")
    parser.add_argument("--label", default="CARD")
    parser.add_argument("--type", default="vfat")
    parser.add_argument("--mounted", action="store_true")
    parser.add_argument("--cards", type=int, default=1, help="this many cards, all with these options")
    parser.add_argument("--fail-unmount", action="store_true")
    parser.add_argument("--slow-unmount", type=float, default=0, metavar="SECONDS", help="take this long to unmount")
    parser.add_argument("--slow-setlabel", type=float, default=0, metavar="SECONDS")
    parser.add_argument("--slow-mount", type=float, default=0, metavar="SECONDS")
    parser.add_argument("--leave-folder", action="store_true", help="leave a stale folder behind at unmount")
    parser.add_argument("--fail-setlabel", default="", help="refuse to set this label")
    parser.add_argument("--fail-mount", default="", help="refuse to mount while the label is this, or 'always'")
    parser.add_argument("--log", required=True)
    parser.add_argument("--real-mounts", default="", metavar="FOLDER",
                        help="really mount: bind FOLDER, the card's contents (root, private namespace)")
    opts = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    devices = [Device(bus, opts, i) for i in range(opts.cards)]
    manager = Manager(bus, devices)
    name = dbus.service.BusName(UDISKS, bus)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, manager


if __name__ == "__main__":
    sys.exit(main())
