#!/usr/bin/python3
# A stand-in StatusNotifierWatcher with a host, on the session bus it is given: Qt then shows its tray icon over D-Bus.
# When an item registers, prints the labels of its D-Bus menu as a host would read them ("menu-labels a | b | -"),
# with "[off]" after a disabled entry, and ends.
import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.kde.StatusNotifierWatcher"
INTROSPECTION = """<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
</interface></node>"""


class Watcher(dbus.service.Object):
    def __init__(self, bus, loop):
        self.bus, self.loop, self.items = bus, loop, []
        dbus.service.Object.__init__(self, dbus.service.BusName(NAME, bus), "/StatusNotifierWatcher")

    @dbus.service.method(NAME, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, item, sender=None):
        self.items.append(item)
        GLib.timeout_add(1000, self.report, sender)

    @dbus.service.method(NAME, in_signature="s")
    def RegisterStatusNotifierHost(self, host):
        pass

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"IsStatusNotifierHostRegistered": dbus.Boolean(True), "ProtocolVersion": dbus.Int32(0),
                "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s")}

    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    def report(self, sender):
        item = self.bus.get_object(sender, "/StatusNotifierItem")
        path = item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface="org.freedesktop.DBus.Properties")
        menu = dbus.Interface(self.bus.get_object(sender, path), "com.canonical.dbusmenu")
        _, (_, _, children) = menu.GetLayout(0, -1, ["type", "label", "enabled"])
        labels = []
        for _, props, _ in children:
            if props.get("type") == "separator":
                labels.append("-")
            else:
                labels.append(str(props.get("label", "")) + ("" if props.get("enabled", True) else " [off]"))
        print("menu-labels " + " | ".join(labels), flush=True)
        self.loop.quit()
        return False


DBusGMainLoop(set_as_default=True)
loop = GLib.MainLoop()
Watcher(dbus.SessionBus(), loop)
print("watcher-ready", flush=True)
loop.run()
