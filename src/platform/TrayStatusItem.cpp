#include "platform/TrayStatusItem.h"

#include <QActionEvent>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <functional>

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

// A title longer than this many average characters is shortened.
constexpr int longestTitleChars = 60;
// Pixels kept free beside the widest menu.
constexpr int pointerRoom = 64;

// The longest a shown title may be, in pixels of metrics, on a screen of that width.
int titleWidthLimit(const QFontMetrics& metrics, int screenWidth) {
    return std::min(metrics.averageCharWidth() * longestTitleChars, screenWidth / 2);
}

QRect availableScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

// The menu as one menu layer shows it, remade from the item's menu whenever that changes; choosing an entry of the
// copy chooses the original.
class TrayStatusItem::MenuCopy : public QObject {
public:
    MenuCopy(QMenu* source, std::function<QString(const QString&)> escape)
        : source_(source), escape_(std::move(escape)) {
        sync_.setSingleShot(true);
        sync_.setInterval(0);
        QObject::connect(&sync_, &QTimer::timeout, &copy_, [this] { remake(); });
        // A menu opened before the pending remake shows the current entries all the same.
        QObject::connect(&copy_, &QMenu::aboutToShow, &copy_, [this] {
            if (sync_.isActive()) {
                sync_.stop();
                remake();
            }
        });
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
        const QFontMetrics metrics(copy_.font());
        // Room is left beside the widest menu for a panel's icon, so that the menu can open beside the pointer.
        const int room = availableScreen().width() - pointerRoom;
        const int shortest = metrics.averageCharWidth() * 8;
        int limit = titleWidthLimit(metrics, room);
        fill(metrics, limit);
        // Many cards make Qt lay the menu out in columns; narrower titles until every column fits.
        for (int pass = 0; pass < 4; ++pass) {
            const int width = copy_.sizeHint().width();
            if (width <= room || limit <= shortest)
                break;
            limit = std::max(shortest, limit * room / width - 2 * metrics.averageCharWidth());
            fill(metrics, limit);
        }
    }

    void fill(const QFontMetrics& metrics, int limit) {
        copy_.clear();
        if (!source_)
            return;
        for (QAction* original : source_->actions()) {
            if (original->isSeparator()) {
                copy_.addSeparator()->setVisible(original->isVisible());
                continue;
            }
            // Shortened before escaping, so that no escape is cut in two.
            const QString shown = metrics.elidedText(original->text(), Qt::ElideMiddle, limit);
            QAction* entry = copy_.addAction(escape_(shown));
            entry->setEnabled(original->isEnabled());
            entry->setVisible(original->isVisible());
            QObject::connect(entry, &QAction::triggered, original, [o = QPointer<QAction>(original)] {
                if (o)
                    o->trigger();
            });
        }
    }

    QPointer<QMenu> source_;
    std::function<QString(const QString&)> escape_;
    QMenu copy_;
    QTimer sync_;
};

TrayStatusItem::TrayStatusItem(std::optional<bool> menuOverDBus)
    : menuOverDBus_(menuOverDBus ? *menuOverDBus : statusNotifierHostRegistered()) {
    // A menu-bar item opens its menu on a plain click; most trays only do that for the context click.
    QObject::connect(&icon_, &QSystemTrayIcon::activated, &icon_, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            openClickMenu();
    });
}

TrayStatusItem::~TrayStatusItem() {
    icon_.setContextMenu(nullptr);
}

QMenu* TrayStatusItem::clickMenu() const {
    return widgetCopy_ ? widgetCopy_->menu() : nullptr;
}

void TrayStatusItem::openClickMenu() {
    QMenu* menu = clickMenu();
    if (!menu || menu->isVisible())
        return;
    // Not below the icon's geometry: on a bottom panel Qt would push the menu back over the icon, and the next click
    // there would choose whatever entry lies under it. Opened at the pointer, Qt lays it out away from the pointer,
    // except when the menu is taller than the room above and below it, or when Qt never saw the pointer there (a
    // D-Bus tray's click): then it goes beside the pointer.
    const QPoint pointer = QCursor::pos();
    menu->popup(pointer);
    if (!menu->geometry().contains(pointer))
        return;
    const QRect screen = menu->screen()->geometry();
    const int left = pointer.x() - menu->width();
    const int right = pointer.x() + 1;
    if (left >= screen.left())
        menu->move(left, menu->y());
    else if (right + menu->width() - 1 <= screen.right())
        menu->move(right, menu->y());
}

QString TrayStatusItem::widgetMenuTitle(const QString& title) {
    QString shown = title;
    return shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString TrayStatusItem::dbusMenuTitle(const QString& title) {
    // In a D-Bus menu '_' marks the access key and "__" stands for one underscore; '&' means nothing there. Qt (6.4)
    // passes underscores on as they are and turns the first '&' into '_', so "R&D" would read "RD". A doubled first
    // '&' reaches the host as "_&": the '&' shows, as the access key.
    QString shown = title;
    shown.replace(QLatin1Char('_'), QStringLiteral("__"));
    if (const qsizetype first = shown.indexOf(QLatin1Char('&')); first >= 0)
        shown.insert(first, QLatin1Char('&'));
    return shown;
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
    icon_.setContextMenu(nullptr);
    widgetCopy_.reset();
    dbusCopy_.reset();
    if (!menu)
        return;
    widgetCopy_ = std::make_unique<MenuCopy>(menu, &TrayStatusItem::widgetMenuTitle);
    if (menuOverDBus_)
        dbusCopy_ = std::make_unique<MenuCopy>(menu, &TrayStatusItem::dbusMenuTitle);
    icon_.setContextMenu(dbusCopy_ ? dbusCopy_->menu() : widgetCopy_->menu());
}
