#pragma once

#include "platform/StatusItem.h"

#include <QPointer>
#include <QSystemTrayIcon>
#include <memory>
#include <optional>

// A status item on QSystemTrayIcon, which picks StatusNotifierItem over D-Bus or the XEmbed tray itself.
//
// The item's menu holds titles as they should read. What the desktop shows is a copy, remade at most once per turn
// of the event loop (or when it is about to open) after the menu changed: long titles shortened in the middle so the
// commands at the end stay on screen, and each title escaped once, for the menu layer that shows it.
class TrayStatusItem : public StatusItem {
public:
    // menuOverDBus: whether the tray shows the menu through D-Bus (a StatusNotifierItem host is running); nullopt asks
    // the session bus the way Qt does.
    explicit TrayStatusItem(std::optional<bool> menuOverDBus = std::nullopt);
    ~TrayStatusItem() override;

    bool hasButton() const override { return true; }
    void setImage(const QIcon& image) override;
    QIcon image() const override { return image_; }
    void setMenu(QMenu* menu) override;
    QMenu* menu() const override { return menu_; }
    QRect geometry() const override { return icon_.geometry(); }

    // The menu the tray itself was given: a copy for the XEmbed tray, or for D-Bus.
    QMenu* trayMenu() const { return icon_.contextMenu(); }
    // The menu a plain click on the icon opens (the XEmbed copy, whichever tray there is).
    QMenu* clickMenu() const;
    // Opens the click menu where the context menu opens: at the pointer, kept on screen by Qt.
    void openClickMenu();

    // A title as a QMenu must carry it to show as it is ('&' marks an access key there).
    static QString widgetMenuTitle(const QString& title);
    // A title as a D-Bus menu must carry it, through Qt, to show as it is.
    static QString dbusMenuTitle(const QString& title);

    // What the panel is given for a mask image: Linux panels do not tint masks, so the glyph is drawn light with a
    // dark rim, which reads on dark and on light panels alike. Other images are given as they are.
    static QIcon panelIcon(const QIcon& image);

private:
    class MenuCopy;
    QSystemTrayIcon icon_;
    QIcon image_;
    QPointer<QMenu> menu_;
    const bool menuOverDBus_;
    std::unique_ptr<MenuCopy> widgetCopy_;
    std::unique_ptr<MenuCopy> dbusCopy_;
};

class TrayStatusBar : public StatusBar {
public:
    std::unique_ptr<StatusItem> statusItem() override { return std::make_unique<TrayStatusItem>(); }
};
