#include "platform/TrayStatusItem.h"

#include <QCursor>
#include <QMenu>

StatusBar& StatusBar::system() {
    if (!SharedInstance<StatusBar>::isSet())
        SharedInstance<StatusBar>::set(std::make_shared<TrayStatusBar>());
    return SharedInstance<StatusBar>::get();
}

TrayStatusItem::TrayStatusItem() {
    // A menu-bar item opens its menu on a plain click; most trays only do that for the context click.
    QObject::connect(&icon_, &QSystemTrayIcon::activated, &icon_, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger || !menu_ || menu_->isVisible())
            return;
        const QRect g = icon_.geometry();
        menu_->popup(g.isEmpty() ? QCursor::pos() : g.bottomLeft() + QPoint(0, 1));
    });
}

void TrayStatusItem::setImage(const QIcon& image) {
    icon_.setIcon(image);
    if (!image.isNull())
        icon_.show();
}

void TrayStatusItem::setMenu(QMenu* menu) {
    menu_ = menu;
    icon_.setContextMenu(menu);
}
