#include "platform/TrayStatusItem.h"

#include <QActionEvent>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QMenu>
#include <QPainter>
#include <QTimer>

StatusBar& StatusBar::system() {
    if (!SharedInstance<StatusBar>::isSet())
        SharedInstance<StatusBar>::set(std::make_shared<TrayStatusBar>());
    return SharedInstance<StatusBar>::get();
}

namespace {

// Qt's own test for its D-Bus tray: a StatusNotifierWatcher that has a host.
bool statusNotifierHostRegistered() {
    const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(watcherName))
        return false;
    QDBusInterface watcher(watcherName, QStringLiteral("/StatusNotifierWatcher"), watcherName, bus);
    return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
}

} // namespace

// In a D-Bus menu '_' marks the access key and "__" stands for one underscore, and Qt (6.4) hands the titles over
// with their underscores as they are: a card at GOPRO_A would read "GOPROA". The tray gets a copy of the menu with
// titles fit for D-Bus, remade whenever the menu changes; choosing an entry of the copy chooses the original.
class TrayStatusItem::MenuCopy : public QObject {
public:
    explicit MenuCopy(QMenu* source) : source_(source) {
        sync_.setSingleShot(true);
        sync_.setInterval(0);
        QObject::connect(&sync_, &QTimer::timeout, &copy_, [this] { remake(); });
        source_->installEventFilter(this);
        remake();
    }
    ~MenuCopy() override {
        if (source_)
            source_->removeEventFilter(this);
    }
    QMenu* menu() { return &copy_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ActionAdded:
        case QEvent::ActionRemoved:
        case QEvent::ActionChanged:
            sync_.start(); // a rebuild changes every entry: one remake once it is over
            break;
        default:
            break;
        }
        return false;
    }

private:
    void remake() {
        copy_.clear();
        if (!source_)
            return;
        for (QAction* original : source_->actions()) {
            if (original->isSeparator()) {
                copy_.addSeparator()->setVisible(original->isVisible());
                continue;
            }
            QAction* entry = copy_.addAction(dbusMenuTitle(original->text()));
            entry->setEnabled(original->isEnabled());
            entry->setVisible(original->isVisible());
            QObject::connect(entry, &QAction::triggered, original, [o = QPointer<QAction>(original)] {
                if (o)
                    o->trigger();
            });
        }
    }

    QPointer<QMenu> source_;
    QMenu copy_;
    QTimer sync_;
};

TrayStatusItem::TrayStatusItem(std::optional<bool> menuOverDBus)
    : menuOverDBus_(menuOverDBus ? *menuOverDBus : statusNotifierHostRegistered()) {
    // A menu-bar item opens its menu on a plain click; most trays only do that for the context click.
    QObject::connect(&icon_, &QSystemTrayIcon::activated, &icon_, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger || !menu_ || menu_->isVisible())
            return;
        const QRect g = icon_.geometry();
        menu_->popup(g.isEmpty() ? QCursor::pos() : g.bottomLeft() + QPoint(0, 1));
    });
}

TrayStatusItem::~TrayStatusItem() {
    icon_.setContextMenu(nullptr);
}

QString TrayStatusItem::dbusMenuTitle(const QString& title) {
    QString shown = title;
    return shown.replace(QLatin1Char('_'), QStringLiteral("__"));
}

namespace {

QPixmap tinted(const QPixmap& glyph, const QColor& colour) {
    QPixmap out(glyph.size());
    out.setDevicePixelRatio(glyph.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.drawPixmap(0, 0, glyph);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), colour);
    return out;
}

} // namespace

QIcon TrayStatusItem::panelIcon(const QIcon& image) {
    if (image.isNull() || !image.isMask())
        return image;
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        const int rim = std::max(1, size / 22);
        const int inner = size - 2 * rim;
        const QPixmap glyph = image.pixmap(QSize(inner, inner));
        const QPixmap dark = tinted(glyph, QColor(0x20, 0x20, 0x20, 230));
        QPixmap out(size, size);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        for (int dx = -rim; dx <= rim; dx += rim)
            for (int dy = -rim; dy <= rim; dy += rim)
                painter.drawPixmap(rim + dx, rim + dy, dark);
        painter.drawPixmap(rim, rim, tinted(glyph, QColor(0xf4, 0xf4, 0xf4)));
        painter.end();
        icon.addPixmap(out);
    }
    return icon;
}

void TrayStatusItem::setImage(const QIcon& image) {
    image_ = image;
    icon_.setIcon(panelIcon(image));
    if (!image.isNull())
        icon_.show();
}

void TrayStatusItem::setMenu(QMenu* menu) {
    menu_ = menu;
    if (!menuOverDBus_ || !menu) {
        icon_.setContextMenu(menu);
        copy_.reset();
        return;
    }
    auto copy = std::make_unique<MenuCopy>(menu);
    icon_.setContextMenu(copy->menu());
    copy_ = std::move(copy);
}
