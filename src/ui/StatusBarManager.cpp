/*
 * Fills the tray menu and opens the Settings and About windows from it. Card events only request a
 * rebuild through setNeedsMenuRefresh, and refreshMenu later recreates the whole menu from the
 * connected volumes list. Each display method reuses the window held in its reference or builds
 * one from the storyboard. A reference stays set until windowWillClose clears it, which is what
 * makes the next menu choice build a new window.
 */
#include "ui/StatusBarManager.h"

#include "model/ConnectedVolumes.h"
#include "model/Events.h"
#include "model/TextRules.h"
#include "platform/Application.h"
#include "platform/BundleInfo.h"
#include "platform/StatusItem.h"
#include "platform/Updater.h"
#include "ui/AboutViewController.h"
#include "ui/SettingsViewController.h"
#include "ui/Storyboard.h"

#include <QApplication>
#include <QMenu>

StatusBarManager::StatusBarManager(std::shared_ptr<KnownCamerasRepository> repository,
                                   std::shared_ptr<ConnectedVolumes> volumes)
    : appMenu(std::make_unique<QMenu>()), statusItem(StatusBar::system().statusItem()),
      knownCamerasRepository(std::move(repository)), connectedVolumes(std::move(volumes)) {
    if (statusItem->hasButton())
        statusItem->setImage(BundleInfo::imageNamed(imageName));
    // Must come before the first refreshMenu, which takes the menu from the status item and does
    // nothing if there is none.
    statusItem->setMenu(appMenu.get());

    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(subscriptions_, Events::volumeConnected, [this](const Notification&) { setNeedsMenuRefresh(); });
    center.addObserver(subscriptions_, Events::volumeChanged, [this](const Notification&) { setNeedsMenuRefresh(); });
    center.addObserver(subscriptions_, Events::volumeDisconnected,
                       [this](const Notification&) { setNeedsMenuRefresh(); });
    center.addObserver(subscriptions_, Events::windowWillClose, [this](const Notification& n) { windowWillClose(n); });
    // Called directly rather than queued, so the entries exist as soon as the manager is
    // constructed.
    refreshMenu();
}

StatusBarManager::~StatusBarManager() {
    statusItem->setMenu(nullptr);
    // The windows go with the tray: close them, so that dropping the references below destroys them.
    for (WindowRef* ref : {&settingsWindow, &aboutWindow}) {
        // The delegate is cleared before closing so that the window makes no delegate calls into a
        // manager that is being destroyed.
        if (*ref) {
            (*ref)->setDelegate(nullptr);
            (*ref)->close();
        }
        ref->reset();
    }
}

QString StatusBarManager::cardTitle(const QString& letter, const QString& path) {
    return QStringLiteral("GoPro ") + letter + QStringLiteral(" mounted at: ") + path;
}

void StatusBarManager::setNeedsMenuRefresh() {
    // exchange returns the old flag: of three card events in one turn, the first sees false and
    // queues a refresh, the other two see true and return.
    if (std::exchange(menuRefreshPending_, true))
        return;
    QMetaObject::invokeMethod(this, &StatusBarManager::refreshMenu, Qt::QueuedConnection);
}

void StatusBarManager::refreshMenu() {
    // Cleared before the rebuild, so a card event that arrives from here on queues another refresh
    // instead of being lost.
    menuRefreshPending_ = false;
    QMenu* menu = statusItem->menu();
    if (!menu)
        return;
    menu->clear();

    const GoProList cards = connectedVolumes->connectedVolumesList;
    for (const GoProRef& card : cards) {
        // A card without a letter mounted at /media/A reads "GoPro (no assigned letter) mounted
        // at: /media/A".
        QAction* entry =
            menu->addAction(cardTitle(card->cameraLetter.value_or(noLetterText), card->volumePath.value_or(QString())));
        entry->setEnabled(false); // information only
    }
    // The menu was just cleared, so it has actions here only if cards were listed; without cards
    // it does not start with a separator.
    if (!menu->actions().isEmpty())
        menu->addSeparator();

    // Queued: the menu is done with the entry before the action runs (and may rebuild the menu).
    connect(menu->addAction(configurationTitle), &QAction::triggered, this, &StatusBarManager::displaySettingsWindow,
            Qt::QueuedConnection);
    menu->addSeparator();
    connect(menu->addAction(aboutTitle), &QAction::triggered, this, &StatusBarManager::displayAboutWindow,
            Qt::QueuedConnection);
    Updater* updater = &Updater::shared();
    connect(menu->addAction(checkForUpdatesTitle), &QAction::triggered, updater, &Updater::checkForUpdates,
            Qt::QueuedConnection);
    menu->addSeparator();
    connect(
        menu->addAction(quitTitle), &QAction::triggered, qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

void StatusBarManager::bringForward(ContentWindow* window) {
    window->makeKeyAndOrderFront();
    Application::activateIgnoringOtherApps();
}

void StatusBarManager::displaySettingsWindow() {
    if (settingsWindow) {
        bringForward(settingsWindow.get());
        return;
    }
    // Null when the scene is unknown or of another class; the reference then stays empty and the
    // next choice tries again.
    auto* controller = Storyboard::main().instantiateController<SettingsViewController>(settingsSceneIdentifier);
    if (!controller)
        return;
    ContentWindow* window = ContentWindow::windowWithContentViewController(controller);
    window->setStyleMask(window->styleMask() | ContentWindow::Closable);
    window->setStyleMask(window->styleMask() | ContentWindow::Miniaturizable);
    window->center();
    window->makeKeyAndOrderFront();
    settingsWindow = WindowRef(window);
    window->setDelegate(this);
    window->update();
}

void StatusBarManager::displayAboutWindow() {
    if (aboutWindow) {
        bringForward(aboutWindow.get());
        return;
    }
    auto* controller = Storyboard::main().instantiateController<AboutViewController>(aboutSceneIdentifier);
    if (!controller)
        return;
    ContentWindow* window = ContentWindow::windowWithContentViewController(controller);
    window->makeKeyAndOrderFront();
    aboutWindow = WindowRef(window);
    // Window managers offer to minimise it whatever its flags say; the hand-back keeps it the one About window.
    window->setDelegate(this);
    window->update();
}

void StatusBarManager::windowWillClose(const Notification& notification) {
    if (!notification.userInfo)
        return;
    // One value that is not a string discards the whole notification, even if its window key is
    // valid.
    for (const QVariant& value : *notification.userInfo)
        if (value.typeId() != QMetaType::QString)
            return;
    const std::optional<QString> window = notification.textValue(Events::windowKey);
    if (!window)
        return;
    // Dropping the reference here lets the next menu choice create a fresh window rather than
    // bring a closed one forward.
    if (TextRules::equal(*window, Events::aboutWindow)) {
        aboutWindow.reset();
        return;
    }
    if (TextRules::equal(*window, Events::settingsWindow))
        settingsWindow.reset();
}

void StatusBarManager::windowDidMiniaturize(QObject* object) {
    auto* window = qobject_cast<ContentWindow*>(object);
    if (!window)
        return;
    // The slot is chosen by the content controller: About goes to its own reference, and a window
    // with any other content is kept as Settings.
    if (qobject_cast<AboutViewController*>(window->contentViewController()))
        aboutWindow = WindowRef(window);
    else
        settingsWindow = WindowRef(window);
}
