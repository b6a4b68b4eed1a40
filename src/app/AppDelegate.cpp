/*
 * Creates the application's shared objects in the order their constructors need one another, then
 * runs the launch steps. The launch loads the registry, scans the mounted volumes, asks for
 * notification permission, reads the rename setting and starts analytics. Only after that does it
 * subscribe to registry changes, so that they are saved.
 */
#include "app/AppDelegate.h"

#include "model/ConnectedVolumes.h"
#include "model/Events.h"
#include "model/KnownCamerasRepository.h"
#include "notifications/NotificationManager.h"
#include "platform/Analytics.h"
#include "platform/SystemVersion.h"
#include "platform/UserDefaults.h"
#include "platform/UserNotificationCenter.h"
#include "ui/StatusBarManager.h"
#include "volumes/VolumeListener.h"

#include <BuildSettings.h>

#include <QTextStream>

AppDelegate::AppDelegate() {
    autoRenameSelected = false;
    // The repository comes first because each of the other four takes it, directly or, as the last
    // three also do, together with an object built just before.
    knownCamerasRepository = std::make_shared<KnownCamerasRepository>();
    notificationManager = std::make_shared<NotificationManager>(knownCamerasRepository);
    connectedVolumes = std::make_shared<ConnectedVolumes>(notificationManager, knownCamerasRepository);
    volumeListener = std::make_shared<VolumeListener>(knownCamerasRepository, connectedVolumes);
    statusBarManager = std::make_shared<StatusBarManager>(knownCamerasRepository, connectedVolumes);
    // Set afterwards because the two refer to each other: ConnectedVolumes needs the repository in
    // its constructor.
    knownCamerasRepository->connectedVolumes = connectedVolumes;
}

AppDelegate::~AppDelegate() {
    // Clears the delegate only if it is still this one, so a delegate set later stays in place.
    if (Application::delegate() == this)
        Application::setDelegate(nullptr);
}

AppDelegate* AppDelegate::shared() {
    return dynamic_cast<AppDelegate*>(Application::delegate());
}

void AppDelegate::applicationDidFinishLaunching() {
    // Loaded before the scan because cards are matched against the registered cameras.
    knownCamerasRepository->loadCameras();
    volumeListener->scanVolumes(VolumeListener::listMountedVolumes(), false);
    if (SystemVersion::supportsUserNotifications()) {
        // The answer may come on another thread: it only prints.
        UserNotificationCenter::current().requestAuthorization(
            AuthorizationOption::Alert | AuthorizationOption::Sound | AuthorizationOption::Badge,
            [](bool granted, std::optional<QString> error) {
                if (granted)
                    QTextStream(stdout) << permissionGranted << Qt::endl;
                else if (error)
                    QTextStream(stdout) << *error << Qt::endl;
            });
    }
    UserDefaults& defaults = UserDefaults::standard();
    autoRenameSelected = defaults.boolForKey(QString::fromLatin1(autoRenameSelectedKey));
    // Writes back the value just read, so the key is stored even if it was never set.
    defaults.setBool(autoRenameSelected, QString::fromLatin1(autoRenameSelectedKey));
    Analytics::shared().start(QStringLiteral(KESTOVA_APP_SECRET),
                              {Analytics::analyticsService, Analytics::crashesService});
    // From here on every change of the registry is stored, Settings window or not: a letter typed into a
    // notification must outlive the run. The load above posted its event before this, so the launch writes nothing.
    NotificationCenter::defaultCenter().addObserver(
        subscriptions_, Events::knownCamerasChanged,
        [this](const Notification&) { knownCamerasRepository->saveCameras(); });
}
