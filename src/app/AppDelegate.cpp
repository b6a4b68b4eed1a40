#include "app/AppDelegate.h"

#include "model/ConnectedVolumes.h"
#include "model/KnownCamerasRepository.h"
#include "notifications/NotificationManager.h"
#include "ui/StatusBarManager.h"
#include "volumes/VolumeListener.h"

AppDelegate::AppDelegate() {
    autoRenameSelected = false;
    knownCamerasRepository = std::make_shared<KnownCamerasRepository>();
    notificationManager = std::make_shared<NotificationManager>(knownCamerasRepository);
    connectedVolumes = std::make_shared<ConnectedVolumes>(notificationManager, knownCamerasRepository);
    volumeListener = std::make_shared<VolumeListener>(knownCamerasRepository, connectedVolumes);
    statusBarManager = std::make_shared<StatusBarManager>(knownCamerasRepository, connectedVolumes);
    knownCamerasRepository->connectedVolumes = connectedVolumes;
}

AppDelegate::~AppDelegate() {
    if (Application::delegate() == this)
        Application::setDelegate(nullptr);
}

AppDelegate* AppDelegate::shared() { return dynamic_cast<AppDelegate*>(Application::delegate()); }

void AppDelegate::applicationDidFinishLaunching() {
    // The launch sequence is built with the volume watcher.
}
