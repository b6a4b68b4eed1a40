// Runs the real tray menu and windows on a real X display for CI.
//   (no argument)  prints where the tray shows the icon, then the menu's entries and place once it opens.
//   settings       opens the Settings window, prints its X window id, and reports what happens when something else
//                  (the window manager) minimises it: the controller's notice, the hand-back, and "Configuration".
//   about          opens the About window and reports, once it is on screen, whether restyling it kept it there.
// Ends after a while on its own.
#include "MemoryPlatform.h"

#include "app/AppDelegate.h"
#include "model/ConnectedVolumes.h"
#include "model/Events.h"
#include "platform/StatusItem.h"
#include "ui/ContentWindow.h"
#include "ui/StatusBarManager.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>

namespace {
void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}
int visibleContentWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<ContentWindow*>(w) && w->isVisible();
    return n;
}

int runAboutCheck(QApplication& app, StatusBarManager& manager) {
    int notices = 0;
    Subscriptions subscriptions;
    NotificationCenter::defaultCenter().addObserver(subscriptions, Events::windowWillClose,
                                                    [&](const Notification&) { ++notices; });
    manager.displayAboutWindow();
    ContentWindow* window = manager.aboutWindow.get();
    if (!window)
        return 1;
    QTimer::singleShot(1000, &app, [&, window] {
        const Qt::WindowFlags f = window->windowFlags();
        say(QStringLiteral("about visible=%1 held=%2 notices=%3 close=%4 minimise=%5 fixed=%6 title=\"%7\"")
                .arg(window->isVisible())
                .arg(manager.aboutWindow.get() == window)
                .arg(notices)
                .arg(bool(f & Qt::WindowCloseButtonHint))
                .arg(bool(f & Qt::WindowMinimizeButtonHint))
                .arg(window->minimumSize() == window->maximumSize())
                .arg(window->windowTitle().trimmed()));
        QTimer::singleShot(15000, &app, [] { QCoreApplication::exit(0); }); // kept up for the screenshot
    });
    return QApplication::exec();
}

int runSettingsCheck(QApplication& app, StatusBarManager& manager) {
    manager.displaySettingsWindow();
    ContentWindow* window = manager.settingsWindow.get();
    if (!window)
        return 1;

    bool lost = false;
    Subscriptions subscriptions;
    NotificationCenter::defaultCenter().addObserver(subscriptions, Events::windowWillClose, [&](const Notification& n) {
        say(QStringLiteral("event windowWillClose %1 minimized=%2")
                .arg(n.textValue(Events::windowKey).value_or(QStringLiteral("?")))
                .arg(window->isMinimized()));
        // Queued now, so it runs before anything the window queues after the notice.
        QMetaObject::invokeMethod(
            &app,
            [&] {
                lost = !manager.settingsWindow;
                say(QStringLiteral("after-notice held=%1").arg(!lost));
            },
            Qt::QueuedConnection);
    });
    QTimer::singleShot(500, window, [window] { say(QStringLiteral("settings-window %1").arg(window->winId())); });

    // Watches the manager's hold on the window: lost with the notice, back with the hand-back.
    auto* watch = new QTimer(&app);
    QObject::connect(watch, &QTimer::timeout, watch, [&, watch] {
        if (!lost || !manager.settingsWindow)
            return;
        watch->stop();
        say(QStringLiteral("taken-back same=%1").arg(manager.settingsWindow.get() == window));
        QTimer::singleShot(300, &app, [&] {
            manager.displaySettingsWindow();
            QTimer::singleShot(500, &app, [&] {
                say(QStringLiteral("configuration same=%1 minimized=%2 windows=%3")
                        .arg(manager.settingsWindow.get() == window)
                        .arg(window->isMinimized())
                        .arg(visibleContentWindows()));
                QCoreApplication::exit(0);
            });
        });
    });
    watch->start(20);
    QTimer::singleShot(120000, &app, [] {
        say(QStringLiteral("probe-timeout"));
        QCoreApplication::exit(1);
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    MemoryPlatform platform;
    AppDelegate delegate;
    StatusBarManager& manager = *delegate.statusBarManager;

    auto& cards = delegate.connectedVolumes->connectedVolumesList;
    cards.append(makeGoPro(QStringLiteral("C3141"), QStringLiteral("A"), QStringLiteral("/media/ann/GOPRO_A")));
    cards.append(makeGoPro(QStringLiteral("C2718"), std::nullopt, QStringLiteral("/media/ann/Untitled")));
    NotificationCenter::defaultCenter().post(Events::volumeConnected);

    if (app.arguments().value(1) == QLatin1String("settings"))
        return runSettingsCheck(app, manager);
    if (app.arguments().value(1) == QLatin1String("about"))
        return runAboutCheck(app, manager);

    QMenu* menu = manager.statusItem->menu();
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        QTimer::singleShot(300, menu, [menu] {
            QStringList titles;
            for (const QAction* a : menu->actions())
                titles.append(a->isSeparator() ? QStringLiteral("-")
                                               : a->text() + (a->isEnabled() ? QString() : QStringLiteral(" [off]")));
            say(QStringLiteral("menu-entries ") + titles.join(QStringLiteral(" | ")));
            const QRect g = menu->geometry();
            say(QStringLiteral("menu-open %1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()));
        });
    });

    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &manager] {
        const QRect g = manager.statusItem->geometry();
        if (!QSystemTrayIcon::isSystemTrayAvailable() || g.isEmpty())
            return;
        poll->stop();
        say(QStringLiteral("tray-icon %1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()));
    });
    poll->start(100);

    QTimer::singleShot(120000, &app, [] {
        say(QStringLiteral("probe-timeout"));
        QCoreApplication::exit(0);
    });
    return QApplication::exec();
}
