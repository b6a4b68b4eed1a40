#!/usr/bin/python3
# A stand-in StatusNotifierWatcher with a host, on the session bus it is given: Qt then shows its tray icon over D-Bus.
# Prints "watcher-ready" once it owns its name, "item-registered NAME" when an item registers, then the labels of the
# item's D-Bus menu as a host would read them ("menu-labels a | b | -", "[off]" after a disabled entry), again at
# every layout change, until it is stopped. It never waits on the item: Qt asks the watcher things synchronously
# while it sets its icon up, so a blocking call the other way round would hang both.
import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.kde.StatusNotifierWatcher"
PROPERTIES = "org.freedesktop.DBus.Properties"
MENU = "com.canonical.dbusmenu"
INTROSPECTION = """<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
</interface></node>"""


def say(line):
    print(line, flush=True)


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        self.bus, self.items, self.last = bus, [], None
        dbus.service.Object.__init__(self, dbus.service.BusName(NAME, bus), "/StatusNotifierWatcher")

    @dbus.service.method(NAME, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, item, sender=None):
        self.items.append(item)
        say("item-registered " + sender)
        # Asked once this call has been answered.
        GLib.idle_add(self.ask_menu_path, sender)

    @dbus.service.method(NAME, in_signature="s")
    def RegisterStatusNotifierHost(self, host):
        pass

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"IsStatusNotifierHostRegistered": dbus.Boolean(True), "ProtocolVersion": dbus.Int32(0),
                "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s")}

    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    def failed(self, what):
        return lambda error: say("watcher-error %s: %s" % (what, error))

    def ask_menu_path(self, sender):
        item = self.bus.get_object(sender, "/StatusNotifierItem", introspect=False)
        item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface=PROPERTIES,
                 reply_handler=lambda path: self.follow_menu(sender, path), error_handler=self.failed("Menu"))
        return False

    def follow_menu(self, sender, path):
        self.bus.add_signal_receiver(lambda *_: self.ask_layout(sender, path), "LayoutUpdated", MENU, sender, path)
        self.bus.add_signal_receiver(lambda *_: self.ask_layout(sender, path), "ItemsPropertiesUpdated", MENU, sender,
                                     path)
        self.ask_layout(sender, path)

    def ask_layout(self, sender, path):
        menu = self.bus.get_object(sender, path, introspect=False)
        menu.GetLayout(0, -1, ["type", "label", "enabled"], dbus_interface=MENU, reply_handler=self.report,
                       error_handler=self.failed("GetLayout"))

    def report(self, _revision, layout):
        labels = []
        for _, props, _ in layout[2]:
            if props.get("type") == "separator":
                labels.append("-")
            else:
                labels.append(str(props.get("label", "")) + ("" if props.get("enabled", True) else " [off]"))
        line = "menu-labels " + " | ".join(labels)
        if labels and line != self.last:
            self.last = line
            say(line)


DBusGMainLoop(set_as_default=True)
Watcher(dbus.SessionBus())
say("watcher-ready")
GLib.MainLoop().run()
