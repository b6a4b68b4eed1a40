#!/usr/bin/python3
"""A desktop's automounter, for the stand-in udisks2 (tests/platform/fake_udisks.py) on the session bus:

    automounter.py Mount|Unmount CARDS

asks for CARDS cards inserted at once, /dev/loop7 onwards: their events reach it a few milliseconds apart, and it
does not wait for one card's answer before it asks for the next. Each refusal is printed; the exit status is 1 when
there was one.
"""
import sys

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DBusGMainLoop(set_as_default=True)
bus, loop = dbus.SessionBus(), GLib.MainLoop()
method, left = sys.argv[1], int(sys.argv[2])
refused = 0


def done(*_):
    global left
    left -= 1
    if left == 0:
        loop.quit()


def failed(error):
    global refused
    print(error, file=sys.stderr)
    refused += 1
    done()


cards = iter(range(left))


def ask():
    i = next(cards, None)
    if i is None:
        return False
    card = bus.get_object("org.freedesktop.UDisks2", "/org/freedesktop/UDisks2/block_devices/loop%d" % (7 + i))
    fs = dbus.Interface(card, "org.freedesktop.UDisks2.Filesystem")
    getattr(fs, method)(dbus.Dictionary({}, signature="sv"), timeout=60, reply_handler=done, error_handler=failed)
    return True


ask()
GLib.timeout_add(20, ask)
loop.run()
sys.exit(1 if refused else 0)
