#pragma once

#include "model/NotificationCenter.h"
#include "ui/ContentWindow.h"

#include <QObject>
#include <QString>
#include <memory>

class ConnectedVolumes;
class KnownCamerasRepository;
class QMenu;
class StatusItem;

// The tray icon and its menu: the mounted camera cards, then Configuration, About, Check for updates... and Quit.
// Keeps at most one Settings and one About window, and is the delegate of both (a minimised one is handed back).
class StatusBarManager : public QObject, public WindowDelegate {
    Q_OBJECT
public:
    static inline const QString imageName = QStringLiteral("ActionCamTemplate");
    static inline const QString configurationTitle = QStringLiteral("Configuration");
    static inline const QString aboutTitle = QStringLiteral("About");
    static inline const QString checkForUpdatesTitle = QStringLiteral("Check for updates...");
    static inline const QString quitTitle = QStringLiteral("Quit");
    static inline const QString noLetterText = QStringLiteral("(no assigned letter)");
    static inline const QString settingsSceneIdentifier = QStringLiteral("settingsViewController");
    static inline const QString aboutSceneIdentifier = QStringLiteral("aboutViewController");

    StatusBarManager(std::shared_ptr<KnownCamerasRepository> knownCamerasRepository,
                     std::shared_ptr<ConnectedVolumes> connectedVolumes);
    ~StatusBarManager() override;
    StatusBarManager(const StatusBarManager&) = delete;
    StatusBarManager& operator=(const StatusBarManager&) = delete;

    // Declared before the status item, which shows it, so that the item goes first.
    std::unique_ptr<QMenu> appMenu;
    const std::unique_ptr<StatusItem> statusItem;
    const std::shared_ptr<KnownCamerasRepository> knownCamerasRepository;
    const std::shared_ptr<ConnectedVolumes> connectedVolumes;
    WindowRef settingsWindow;
    WindowRef aboutWindow;

    // The menu entry title of one card, as it should read; the tray escapes it for the menu layer that shows it.
    static QString cardTitle(const QString& letter, const QString& path);

public slots:
    void refreshMenu();
    // The card events' answer: one refreshMenu once the current turn of the event loop is over, however many events
    // came in it (a burst of mounts would otherwise rebuild the menu once per card).
    void setNeedsMenuRefresh();
    void displaySettingsWindow();
    void displayAboutWindow();

public:
    void windowWillClose(const Notification& notification) override;
    void windowDidMiniaturize(QObject* object) override;

private:
    static void bringForward(ContentWindow* window);
    bool menuRefreshPending_ = false;
    Subscriptions subscriptions_; // last: gone first, so no handler runs on a half-destroyed manager
};
