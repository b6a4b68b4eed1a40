#pragma once

#include "model/NotificationCenter.h"
#include "platform/Application.h"

#include <QString>
#include <memory>

class ConnectedVolumes;
class KnownCamerasRepository;
class NotificationManager;
class StatusBarManager;
class VolumeListener;

// Builds the long-lived objects and runs the launch. The one instance is the application object's delegate.
class AppDelegate : public ApplicationDelegate {
public:
    static inline const char* const autoRenameSelectedKey = "autoRenameSelected";
    static inline const QString permissionGranted = QStringLiteral("Notification permission granted");

    AppDelegate();
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The delegate of the application object when it is an AppDelegate; nullptr otherwise.
    static AppDelegate* shared();

    std::shared_ptr<NotificationManager> notificationManager;
    std::shared_ptr<VolumeListener> volumeListener;
    std::shared_ptr<StatusBarManager> statusBarManager;
    std::shared_ptr<ConnectedVolumes> connectedVolumes;
    std::shared_ptr<KnownCamerasRepository> knownCamerasRepository;
    bool autoRenameSelected = false;

    void applicationDidFinishLaunching();

private:
    Subscriptions subscriptions_;
};
