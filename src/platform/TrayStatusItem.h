#pragma once

#include "platform/StatusItem.h"

#include <QPointer>
#include <QSystemTrayIcon>
#include <memory>
#include <optional>

// A status item on QSystemTrayIcon, which picks StatusNotifierItem over D-Bus or the XEmbed tray itself.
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

    // The menu the tray itself was given: the item's menu, or its D-Bus copy.
    QMenu* trayMenu() const { return icon_.contextMenu(); }
    // A menu title as a D-Bus menu must carry it to show as it is.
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
    std::unique_ptr<MenuCopy> copy_;
};

class TrayStatusBar : public StatusBar {
public:
    std::unique_ptr<StatusItem> statusItem() override { return std::make_unique<TrayStatusItem>(); }
};
