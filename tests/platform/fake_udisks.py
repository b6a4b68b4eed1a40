#!/usr/bin/python3
"""A stand-in for org.freedesktop.UDisks2 on a private bus: one FAT or exFAT partition (or --cards of them, all alike)
that can be unmounted,
relabelled and mounted, mounting the way udisks does (ROOT/LABEL, a number appended when the folder is taken).
Every Filesystem call is appended to the log file as it is carried out. Prints "ready" once the name is owned.

It answers as udisks2 2.9 on Debian 12 does (measured against the real daemon): its error names and texts, the
label rules of exfatlabel and fatlabel as udisks2 runs them, and its timing. Filesystem calls are answered
asynchronously and queue behind one another, each taking a little while; GetManagedObjects is answered at once with
the state of the moment, also while a call is under way. It is kept for what the real daemon cannot be made to
show here: FAT cards (no vfat in the kernel), slow cards, failing mounts, a desktop whose polkit asks the user.

With --polkit-asks, every Filesystem call needs the user's consent, as for a card in a built-in reader (udisks2
counts it a system device: Debian's policy has auth_admin_keep for it) or in a session that is not active, and the
user gives it when asked. udisks2 lets polkit ask unless the call's options say "auth.no_user_interaction"; such a
call is refused as udisks2 refuses it. The D-Bus header flag ALLOW_INTERACTIVE_AUTHORIZATION, with which a caller
says it will wait for the user, is what services that follow the D-Bus specification go by; udisks2 does not read it
(measured: polkit is asked alike with and without it), so it is not refused here, but every Filesystem call without
it is logged with " (not waiting for authorization)"."""
import argparse
import os
import re
import subprocess
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

UDISKS = "org.freedesktop.UDisks2"
FILESYSTEM = UDISKS + ".Filesystem"
BLOCK = UDISKS + ".Block"
DISK_PATH = "/org/freedesktop/UDisks2/block_devices/loop6"
# udisks2 itself refuses these in FAT labels; fatlabel refuses its own list, more than 11 bytes and non-ASCII.
UDISKS_VFAT_FORBIDDEN = '"*/:<>?\\|'
FATLABEL_FORBIDDEN = '*?.,;:/\\|+=<>[]"'


NOT_WAITING = " (not waiting for authorization)"


def error(name, text):
    return dbus.DBusException(text, name=UDISKS + ".Error." + name)


def label_tool_failed(tool, device, label, status, output):
    return error("Failed", "Error setting label: Command-line `%s '%s' '%s'' exited with non-zero exit status %d:%s"
                 % (tool, device, label, status, output))


def fatlabel_refuses(label):
    """fatlabel's own complaint about the label, or None."""
    if len(label.encode()) > 11:
        return "labels can be no longer than 11 characters"
    for c in label:
        if ord(c) < 0x20 or ord(c) > 0x7E:  # it reads UTF-8 bytes as signed chars
            return "labels with characters below 0x20 are not allowed"
        if c in FATLABEL_FORBIDDEN:
            return "labels with characters %s are not allowed" % FATLABEL_FORBIDDEN
    return None


class Device(dbus.service.Object):
    def __init__(self, bus, opts, index=0):
        self.path = "/org/freedesktop/UDisks2/block_devices/loop%d" % (7 + index)
        super().__init__(bus, self.path)
        self.opts = opts
        self.device = "/dev/loop%d" % (7 + index)
        # With several cards, card i's contents are the folder i of --real-mounts.
        self.contents = opts.real_mounts if opts.cards == 1 else os.path.join(opts.real_mounts, str(index))
        self.label = opts.label
        self.queue = []  # calls waiting for the one under way, as on udisks2's per-filesystem lock
        self.busy = False
        self.mount_point = None
        if opts.mounted:
            self.mount_point = os.path.join(opts.root, opts.label) if index == 0 else self.free_folder()
            os.makedirs(self.mount_point, exist_ok=True)
            self.really_mount(self.mount_point)

    def free_folder(self):
        base = os.path.join(self.opts.root, self.label.replace("/", "_") or self.opts.uuid or "disk")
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
                "Device": dbus.ByteArray(self.device.encode() + b"\0"),
                "IdType": self.opts.type,
                "IdLabel": self.label,
                "IdUUID": self.opts.uuid,
                "ReadOnly": dbus.Boolean(self.opts.read_only),
            },
            FILESYSTEM: {"MountPoints": dbus.Array(points, signature="ay")},
        }

    # A call starts when the one before it has ended. start() does what happens at once and returns the call's
    # duration in seconds and finish(), which ends it: its value is the reply, an exception the error.
    def enqueue(self, start, reply, fail):
        self.queue.append((start, reply, fail))
        if not self.busy:
            self.next_call()

    def next_call(self):
        if not self.queue:
            self.busy = False
            return False
        self.busy = True
        start, reply, fail = self.queue.pop(0)
        refusal = None
        try:
            seconds, finish = start()
        except dbus.DBusException as e:
            refusal, seconds = e, self.opts.call_seconds  # a refusal takes a call's time too

        def done():
            if refusal is not None:
                fail(refusal)
                return self.next_call()
            try:
                value = finish()
            except dbus.DBusException as e:
                fail(e)
            else:
                reply() if value is None else reply(value)
            return self.next_call()

        GLib.timeout_add(int(seconds * 1000), done)
        return False

    def allows_asking(self, options, message):
        """With --polkit-asks: the log's mark for a caller that does not wait for the user, or raises udisks2's
        refusal of a call whose options forbid asking."""
        if not self.opts.polkit_asks:
            return ""
        if bool(options.get("auth.no_user_interaction", False)):
            raise error("NotAuthorizedCanObtain", "Not authorized to perform operation")
        return "" if message.get_allow_interactive_authorization() else NOT_WAITING

    @dbus.service.method(FILESYSTEM, in_signature="a{sv}", out_signature="", async_callbacks=("reply", "fail"),
                         message_keyword="message")
    def Unmount(self, options, reply, fail, message):
        self.enqueue(lambda: self.start_unmount(self.allows_asking(options, message)), reply, fail)

    def start_unmount(self, mark=""):
        self.log("Unmount" + mark)
        if self.opts.fail_unmount:
            raise error("DeviceBusy", "Error unmounting %s: target is busy" % self.device)
        if self.mount_point and self.opts.real_mounts and not os.path.ismount(self.mount_point):
            self.mount_point = None  # someone unmounted it meanwhile: udisks2 learns so from the mount table
        if not self.mount_point:
            raise error("NotMounted", "Device `%s' is not mounted" % self.device)
        # The mount leaves the table at once; flushing the card and removing the folder take the time.
        path, self.mount_point = self.mount_point, None
        self.really_unmount(path)

        def finish():
            if not self.opts.leave_folder:
                os.rmdir(path)

        return self.opts.call_seconds + self.opts.slow_unmount, finish

    @dbus.service.method(FILESYSTEM, in_signature="sa{sv}", out_signature="", async_callbacks=("reply", "fail"),
                         message_keyword="message")
    def SetLabel(self, label, options, reply, fail, message):
        self.enqueue(lambda: self.start_set_label(str(label), self.allows_asking(options, message)), reply, fail)

    def start_set_label(self, label, mark=""):
        self.log("SetLabel " + label + mark)
        kind = self.opts.type
        if self.mount_point:
            raise error("NotSupported", "Cannot change label on mounted device of type filesystem:%s.\n" % kind)
        new = label
        if kind == "vfat":
            for c in label:
                if c in UDISKS_VFAT_FORBIDDEN:
                    raise error("NotSupported", "character '%s' not supported in VFAT labels" % c)
            problem = fatlabel_refuses(label)
            if problem:
                raise label_tool_failed("fatlabel", self.device, label, 1, " fatlabel: %s\n" % problem)
            # fatlabel upper-cases; on a write-protected card it reports the failed writes and still succeeds.
            new = self.label if self.opts.read_only else label.upper()
        elif kind == "exfat":
            if len(label.encode("utf-16-le")) // 2 > 11:
                raise label_tool_failed("exfatlabel", self.device, label, 255,
                                        "\nstdout: `exfatprogs version : 1.2.0\n'\n"
                                        "stderr: `input string is too long\nfailed to encode volume label\n'")
            if self.opts.read_only:
                raise label_tool_failed("exfatlabel", self.device, label, 251,
                                        " exfatprogs version : 1.2.0\nnew label: %s\n" % label)
        if self.opts.fail_setlabel and self.opts.fail_setlabel == label:
            raise label_tool_failed("fatlabel" if kind == "vfat" else "exfatlabel", self.device, label, 1,
                                    " open: Input/output error\n")

        def finish():
            self.label = new

        return self.opts.call_seconds + self.opts.slow_setlabel, finish

    @dbus.service.method(FILESYSTEM, in_signature="a{sv}", out_signature="s", async_callbacks=("reply", "fail"),
                         message_keyword="message")
    def Mount(self, options, reply, fail, message):
        self.enqueue(lambda: self.start_mount(self.allows_asking(options, message)), reply, fail)

    def start_mount(self, mark=""):
        if self.mount_point:
            raise error("AlreadyMounted", "Device %s is already mounted at `%s'.\n" % (self.device, self.mount_point))
        path = self.free_folder()
        if self.opts.fail_mount and self.opts.fail_mount in ("always", self.label):
            self.log("Mount failed" + mark)
            raise error("Failed", "Error mounting %s at %s: wrong fs type, bad option, bad superblock on %s, "
                                  "missing codepage or helper program, or other error" % (self.device, path, self.device))
        os.makedirs(path)
        self.really_mount(path)
        self.mount_point = path
        self.log("Mount -> " + path + mark)
        return self.opts.call_seconds + self.opts.slow_mount, lambda: path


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
    parser.add_argument("--uuid", default="7B75-E48E", help="where a card without a label is mounted")
    parser.add_argument("--type", default="vfat")
    parser.add_argument("--mounted", action="store_true")
    parser.add_argument("--cards", type=int, default=1, help="this many cards, all with these options")
    parser.add_argument("--read-only", action="store_true", help="a write-protected card")
    parser.add_argument("--fail-unmount", action="store_true", help="the card is busy")
    parser.add_argument("--slow-unmount", type=float, default=0, metavar="SECONDS", help="take this long to unmount")
    parser.add_argument("--call-seconds", type=float, default=0.02, help="how long each Filesystem call takes")
    parser.add_argument("--slow-setlabel", type=float, default=0, metavar="SECONDS", help="take this long more to label")
    parser.add_argument("--slow-mount", type=float, default=0, metavar="SECONDS", help="take this long more to mount")
    parser.add_argument("--leave-folder", action="store_true", help="leave a stale folder behind at unmount")
    parser.add_argument("--fail-setlabel", default="", help="fail to write this label, as on a failing card")
    parser.add_argument("--fail-mount", default="", help="refuse to mount while the label is this, or 'always'")
    parser.add_argument("--polkit-asks", action="store_true", help="polkit asks the user before every call")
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
