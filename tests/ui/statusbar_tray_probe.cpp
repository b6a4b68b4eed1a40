// Runs the real tray menu and windows on a real X display for CI.
//   (no argument)  prints where the tray shows the icon, then the menu's entries and place once it opens.
//   settings       opens the Settings window, prints its X window id, and reports what happens when something else
//                  (the window manager) minimises it: the controller's notice, the hand-back, and "Configuration".
//   about          opens the About window and reports, once it is on screen, whether restyling it kept it there.
//   about-minimise opens the About window, prints its X window id, and reports as "settings" does when the window
//                  manager minimises it.
//   many           40 cards, one with a 150-character name and one with '&' and '_': prints where the tray shows the
//                  icon, then at each opening of the menu its place, whether Quit is on screen and which entry (if
//                  any) is under the pointer; "menu-closed" when it closes and "quitting" if Quit was chosen.
// Ends after a while on its own.
#include "MemoryPlatform.h"

#include "app/AppDelegate.h"
#include "model/ConnectedVolumes.h"
#include "model/Events.h"
#include "platform/StatusItem.h"
#include "platform/TrayStatusItem.h"
#include "ui/ContentWindow.h"
#include "ui/StatusBarManager.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QScreen>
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

// The menu a click on the icon opens.
QMenu* shownMenu(StatusBarManager& manager) {
    auto* tray = dynamic_cast<TrayStatusItem*>(manager.statusItem.get());
    return tray ? tray->clickMenu() : manager.statusItem->menu();
}

// Minimising through the window manager: the controller's notice, the hand-back, then the menu entry again.
int runMinimiseCheck(QApplication& app, StatusBarManager& manager, bool about) {
    const auto open = [&manager, about] { about ? manager.displayAboutWindow() : manager.displaySettingsWindow(); };
    const auto held = [&manager, about] { return about ? manager.aboutWindow.get() : manager.settingsWindow.get(); };
    open();
    ContentWindow* window = held();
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
                lost = !held();
                say(QStringLiteral("after-notice held=%1").arg(!lost));
            },
            Qt::QueuedConnection);
    });
    QTimer::singleShot(500, window, [window, about] {
        say(QStringLiteral("%1 %2").arg(about ? "about-window" : "settings-window").arg(window->winId()));
    });

    // Watches the manager's hold on the window: lost with the notice, back with the hand-back.
    auto* watch = new QTimer(&app);
    QObject::connect(watch, &QTimer::timeout, watch, [&, watch] {
        if (!lost || !held())
            return;
        watch->stop();
        say(QStringLiteral("taken-back same=%1").arg(held() == window));
        QTimer::singleShot(300, &app, [&] {
            open();
            QTimer::singleShot(500, &app, [&] {
                say(QStringLiteral("%1 same=%2 minimized=%3 windows=%4")
                        .arg(about ? "about-again" : "configuration")
                        .arg(held() == window)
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

    const QString mode = app.arguments().value(1);
    auto& cards = delegate.connectedVolumes->connectedVolumesList;
    cards.append(makeGoPro(QStringLiteral("C3141"), QStringLiteral("A"), QStringLiteral("/media/ann/GOPRO_A")));
    cards.append(makeGoPro(QStringLiteral("C2718"), std::nullopt, QStringLiteral("/media/ann/Untitled")));
    if (mode == QLatin1String("many")) {
        cards.append(makeGoPro(QStringLiteral("C1"), QStringLiteral("B"), QStringLiteral("/media/ann/R&D & Co_1")));
        cards.append(
            makeGoPro(QStringLiteral("C2"), QStringLiteral("C"),
                      QStringLiteral("/media/ann/") + QString(145, QLatin1Char('L')) + QStringLiteral("_TAIL")));
        for (int i = cards.size(); i < 40; ++i)
            cards.append(makeGoPro(QStringLiteral("S%1").arg(i), QStringLiteral("D"),
                                   QStringLiteral("/media/ann/GOPRO_D_%1").arg(i)));
    }
    NotificationCenter::defaultCenter().post(Events::volumeConnected);

    if (mode == QLatin1String("settings"))
        return runMinimiseCheck(app, manager, false);
    if (mode == QLatin1String("about-minimise"))
        return runMinimiseCheck(app, manager, true);
    if (mode == QLatin1String("about"))
        return runAboutCheck(app, manager);

    QMenu* menu = shownMenu(manager);
    if (mode == QLatin1String("many")) {
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
            QTimer::singleShot(300, menu, [menu] {
                const QRect g = menu->geometry();
                const QRect screen = menu->screen()->geometry();
                QAction* quit = menu->actions().last();
                const QAction* under = menu->actionAt(menu->mapFromGlobal(QCursor::pos()));
                say(QStringLiteral("menu-open %1 %2 %3 %4 quit-on-screen=%5 under-pointer=%6")
                        .arg(g.x())
                        .arg(g.y())
                        .arg(g.width())
                        .arg(g.height())
                        .arg(screen.contains(menu->actionGeometry(quit).translated(g.topLeft())) && screen.contains(g))
                        .arg(under ? QStringLiteral("\"") + under->text() + QStringLiteral("\"") : "none"));
            });
        });
        QObject::connect(menu, &QMenu::aboutToHide, menu, [] { say(QStringLiteral("menu-closed")); });
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { say(QStringLiteral("quitting")); });
    } else {
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
            QTimer::singleShot(300, menu, [menu] {
                QStringList titles;
                for (const QAction* a : menu->actions())
                    titles.append(a->isSeparator()
                                      ? QStringLiteral("-")
                                      : a->text() + (a->isEnabled() ? QString() : QStringLiteral(" [off]")));
                say(QStringLiteral("menu-entries ") + titles.join(QStringLiteral(" | ")));
                const QRect g = menu->geometry();
                say(QStringLiteral("menu-open %1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()));
            });
        });
    }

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
