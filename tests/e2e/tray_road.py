# SPDX-License-Identifier: MIT
"""The tray as a panel sees it: a StatusNotifierWatcher stand-in on the session bus, the item an
application registers there, and its menu read and clicked through com.canonical.dbusmenu."""
import os
import subprocess

from atspi_helpers import TIMEOUT, wait_for
from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support")


def bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(service, path, interface, method, arguments=None, reply=None):
    result = bus().call_sync(service, path, interface, method, arguments,
                             GLib.VariantType.new(reply) if reply else None,
                             Gio.DBusCallFlags.NONE, 5000, None)
    return result.unpack() if result is not None else None


def get_property(service, path, interface, name):
    (value,) = call(service, path, "org.freedesktop.DBus.Properties", "Get",
                    GLib.Variant("(ss)", (interface, name)), "(v)")
    return value


class TrayWatcher:
    """The panel's watcher and host, running until stopped."""

    def __init__(self):
        self.process = subprocess.Popen([os.path.join(SUPPORT, "status-notifier-watcher")],
                                        stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        if line != "ready":
            self.stop()
            raise AssertionError("the watcher stand-in did not start: " + line)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=TIMEOUT)
        self.process.stdout.close()

    def items(self):
        return get_property(WATCHER, "/StatusNotifierWatcher", WATCHER, "RegisteredStatusNotifierItems")

    def item_of(self, pid):
        """The item the process registered, as (bus name, object path); waits for it."""
        def find():
            for item in self.items():
                name, path = item.split("/", 1)
                owner = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")[0]
                if owner == pid:
                    return name, "/" + path
            return None
        return wait_for("the tray item of %d" % pid, find)


def icon(item):
    """The largest picture of the item's icon, as a panel gets it: (width, height, ARGB bytes)."""
    service, path = item
    width, height, data = max(get_property(service, path, ITEM, "IconPixmap"), key=lambda p: p[0] * p[1])
    return width, height, bytes(data)


def activate(item):
    """A left click on the item's icon, as the panel reports it."""
    service, path = item
    call(service, path, ITEM, "Activate", GLib.Variant("(ii)", (10, 10)))


class TrayMenu:
    """The menu of one tray item."""

    def __init__(self, item):
        self.service, item_path = item
        self.path = get_property(self.service, item_path, ITEM, "Menu")

    def layout(self):
        """The menu as nested dicts: label, enabled, visible, type, toggle, children, shortcut, id."""
        call(self.service, self.path, MENU, "AboutToShow", GLib.Variant("(i)", (0,)), "(b)")
        _, root = call(self.service, self.path, MENU, "GetLayout",
                       GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        return [entry(child) for child in root[2]]

    def click(self, item_id):
        call(self.service, self.path, MENU, "Event",
             GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)))


def entry(node):
    item_id, properties, children = node
    return {
        "id": item_id,
        "label": properties.get("label", ""),
        "type": properties.get("type", "standard"),
        "enabled": properties.get("enabled", True),
        "visible": properties.get("visible", True),
        "toggle": properties.get("toggle-state") if properties.get("toggle-type") == "checkmark" else None,
        "submenu": properties.get("children-display") == "submenu",
        "shortcut": properties.get("shortcut"),
        "children": [entry(child) for child in children],
    }


def search(items, label):
    for item in items:
        if item["label"] == label:
            return item
        found = search(item["children"], label)
        if found:
            return found
    return None


def find(items, label):
    found = search(items, label)
    if found is None:
        raise AssertionError("no menu item " + label)
    return found
