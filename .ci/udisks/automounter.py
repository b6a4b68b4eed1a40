#!/usr/bin/python3
"""A desktop's automounter, for the stand-in udisks2 (tests/platform/fake_udisks.py) on the session bus:

    automounter.py Mount|Unmount CARDS

asks for CARDS cards inserted at once, /dev/loop7 onwards: their events reach it 20 ms apart, and it does not wait
for one card's answer before it asks for the next. Each refusal is printed; the exit status is 1 when there was one.
"""
import sys

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DBusGMainLoop(set_as_default=True)
bus, loop = dbus.SessionBus(), GLib.MainLoop()
method, cards = sys.argv[1], int(sys.argv[2])
refusals = []
answers = 0


def answered(refusal=None):
    global answers
    answers += 1
    if refusal is not None:
        print(refusal, file=sys.stderr)
        refusals.append(refusal)
    if answers == cards:
        loop.quit()


def ask(i):
    try:
        card = bus.get_object("org.freedesktop.UDisks2", "/org/freedesktop/UDisks2/block_devices/loop%d" % (7 + i))
        fs = dbus.Interface(card, "org.freedesktop.UDisks2.Filesystem")
        getattr(fs, method)(dbus.Dictionary({}, signature="sv"), timeout=60, reply_handler=lambda *_: answered(),
                            error_handler=answered)
    except dbus.DBusException as e:  # no stand-in to ask
        answered(e)
    return False


for i in range(cards):
    GLib.timeout_add(20 * i, ask, i)
loop.run()
sys.exit(1 if refusals else 0)
