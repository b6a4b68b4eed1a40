#pragma once

#include "platform/SharedInstance.h"

#include <QIcon>
#include <QRect>
#include <memory>

class QMenu;

// One item in the desktop's status area (the tray): an image and the menu it opens.
class StatusItem {
public:
    virtual ~StatusItem() = default;

    // Whether the item has a place to show an image; without one it carries only its menu.
    virtual bool hasButton() const = 0;
    virtual void setImage(const QIcon& image) = 0;
    virtual QIcon image() const = 0;
    // The menu is not owned; it must outlive the item or be taken back with setMenu(nullptr).
    virtual void setMenu(QMenu* menu) = 0;
    virtual QMenu* menu() const = 0;
    // Where the item is on screen; empty while the desktop does not show it.
    virtual QRect geometry() const = 0;
};

// The desktop's status area. The item stays there as long as its owner holds it; the tray sizes it to its image.
class StatusBar {
public:
    virtual ~StatusBar() = default;

    // The installed one, or the system tray when none was installed.
    static StatusBar& system();
    static void setSystem(std::shared_ptr<StatusBar> bar) { SharedInstance<StatusBar>::set(std::move(bar)); }

    virtual std::unique_ptr<StatusItem> statusItem() = 0;
};
