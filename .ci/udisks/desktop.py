#!/usr/bin/python3
"""What a desktop does with udisks2 on the system bus (DBUS_SYSTEM_BUS_ADDRESS), for one block device:

    desktop.py DEVICE ACTION...   carries out the actions in turn; with more than one, each answer follows a line
                                  "> ACTION"
        mount                     the automounter: Filesystem.Mount, prints where
        unmount                   the file manager's eject
        set-label=LABEL
        show                      IdLabel, MountPoints and ReadOnly as udisks2 has them
        wait=SECONDS              until udisks2 lists DEVICE with a file system
    desktop.py - monitor          prints every Filesystem call on the bus and udisks2's answer to it

Each call prints udisks2's own reply, its error name and whole message included; the exit status is 1 when the last
action failed.
"""
import sys
import time

import dbus

UDISKS = "org.freedesktop.UDisks2"
FILESYSTEM = UDISKS + ".Filesystem"
BLOCK = UDISKS + ".Block"


def text(value):
    return bytes(value).rstrip(b"\0").decode(errors="replace")


def find(bus, device):
    manager = dbus.Interface(bus.get_object(UDISKS, "/org/freedesktop/UDisks2"), "org.freedesktop.DBus.ObjectManager")
    for path, interfaces in manager.GetManagedObjects().items():
        if FILESYSTEM in interfaces and text(interfaces[BLOCK]["Device"]) == device:
            return path, interfaces
    return None, None


def call(bus, device, method, *args):
    path, _ = find(bus, device)
    if path is None:
        print("udisks2: %s is not listed with a file system" % device, flush=True)
        return 1
    fs = dbus.Interface(bus.get_object(UDISKS, path), FILESYSTEM)
    started = time.monotonic()
    try:
        reply = getattr(fs, method)(*args, dbus.Dictionary({}, signature="sv"), timeout=120)
    except dbus.DBusException as e:
        print("udisks2: %s -> %s: %s" % (method, e.get_dbus_name(), e.get_dbus_message()), flush=True)
        return 1
    ms = (time.monotonic() - started) * 1000
    print("udisks2: %s -> %s (%.0f ms)" % (method, reply if reply else "ok", ms), flush=True)
    return 0


def monitor(bus):
    from gi.repository import GLib

    pending = {}  # (caller, serial) -> (method, when)
    started = time.monotonic()

    def say(line):
        print("%8.3f %s" % (time.monotonic() - started, line), flush=True)

    def seen(_, message):
        kind = message.get_type()
        if kind == 1 and message.get_interface() == FILESYSTEM:  # method call
            pending[(message.get_sender(), message.get_serial())] = (message.get_member(), time.monotonic())
            args = [str(a) for a in message.get_args_list()[:-1]]
            say("call %s %s(%s)" % (message.get_sender(), message.get_member(), ", ".join(args)))
        elif kind in (2, 3):  # reply, error
            call = pending.pop((message.get_destination(), message.get_reply_serial()), None)
            if call is None:
                return
            method, ms = call[0], (time.monotonic() - call[1]) * 1000
            if kind == 2:
                reply = [str(a) for a in message.get_args_list()]
                say("reply %s after %.0f ms: %s" % (method, ms, ", ".join(reply) or "ok"))
            else:
                args = message.get_args_list()
                say("error %s after %.0f ms: %s: %s" % (method, ms, message.get_error_name(), args[0] if args else ""))

    bus.add_message_filter(seen)
    dbus.Interface(bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                   "org.freedesktop.DBus.Monitoring").BecomeMonitor(
        ["type='method_call',interface='%s'" % FILESYSTEM, "type='method_return'", "type='error'"], dbus.UInt32(0))
    print("monitor-ready", flush=True)
    GLib.MainLoop().run()


def act(bus, device, action):
    verb, _, arg = action.partition("=")
    if verb == "mount":
        return call(bus, device, "Mount")
    if verb == "unmount":
        return call(bus, device, "Unmount")
    if verb == "set-label":
        return call(bus, device, "SetLabel", arg)
    if verb == "show":
        _, interfaces = find(bus, device)
        if interfaces is None:
            print("not listed", flush=True)
            return 1
        points = [text(p) for p in interfaces[FILESYSTEM]["MountPoints"]]
        print("label=%s mounted=%s read-only=%s" % (interfaces[BLOCK]["IdLabel"], ",".join(points) or "-",
                                                  "yes" if interfaces[BLOCK]["ReadOnly"] else "no"), flush=True)
        return 0
    if verb == "wait":
        deadline = time.monotonic() + float(arg)
        while time.monotonic() < deadline:
            try:
                if find(bus, device)[0]:
                    return 0
            except dbus.DBusException:
                pass
            time.sleep(0.1)
        print("udisks2 did not list %s with a file system within %s s" % (device, arg), flush=True)
        return 1
    print(__doc__, file=sys.stderr)
    return 2


def main():
    device, actions = sys.argv[1], sys.argv[2:]
    if actions == ["monitor"]:
        from dbus.mainloop.glib import DBusGMainLoop
        DBusGMainLoop(set_as_default=True)
        return monitor(dbus.SystemBus())
    bus = dbus.SystemBus()
    status = 2
    for action in actions:
        if len(actions) > 1:
            print("> " + action, flush=True)
        status = act(bus, device, action)
    return status


if __name__ == "__main__":
    sys.exit(main())
