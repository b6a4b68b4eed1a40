#pragma once

#include "platform/StatusItem.h"

#include <QPointer>
#include <QSystemTrayIcon>

// A status item on QSystemTrayIcon, which picks StatusNotifierItem over D-Bus or the XEmbed tray itself.
class TrayStatusItem : public StatusItem {
public:
    TrayStatusItem();

    bool hasButton() const override { return true; }
    void setImage(const QIcon& image) override;
    QIcon image() const override { return icon_.icon(); }
    void setMenu(QMenu* menu) override;
    QMenu* menu() const override { return menu_; }
    QRect geometry() const override { return icon_.geometry(); }

private:
    QSystemTrayIcon icon_;
    QPointer<QMenu> menu_;
};

class TrayStatusBar : public StatusBar {
public:
    std::unique_ptr<StatusItem> statusItem() override { return std::make_unique<TrayStatusItem>(); }
};
