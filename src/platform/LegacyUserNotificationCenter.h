#pragma once

#include "platform/DeviceEvent.h"
#include "platform/SharedInstance.h"

#include <QString>
#include <QVariantMap>
#include <optional>

// The older notification centre: notifications with an action or a reply button, delivered at once, and a delegate
// told of activations.

enum class ActivationType { None, ContentsClicked, ActionButtonClicked, Replied, AdditionalActionClicked };

struct UserNotification {
    QString title;
    QString subtitle;
    QString informativeText; // empty: none
    std::optional<QVariantMap> userInfo;
    bool hasActionButton = true;
    bool hasReplyButton = false;
    QString actionButtonTitle = QStringLiteral("Show");
    QString responsePlaceholder;
    DeviceEvent deviceEvent = DeviceEvent::Added;
    // Filled in by the centre when the notification comes back in an activation.
    ActivationType activationType = ActivationType::None;
    std::optional<QString> response;
};

class LegacyUserNotificationCenterDelegate {
public:
    virtual ~LegacyUserNotificationCenterDelegate() = default;
    virtual bool shouldPresentNotification(const UserNotification& notification) = 0;
    virtual void didActivateNotification(const UserNotification& notification) = 0;
};

class LegacyUserNotificationCenter {
public:
    virtual ~LegacyUserNotificationCenter() = default;

    static LegacyUserNotificationCenter& defaultCenter() { return SharedInstance<LegacyUserNotificationCenter>::get(); }
    static void setDefaultCenter(std::shared_ptr<LegacyUserNotificationCenter> c) {
        SharedInstance<LegacyUserNotificationCenter>::set(std::move(c));
    }

    virtual void setDelegate(LegacyUserNotificationCenterDelegate* delegate) = 0; // not owned
    virtual LegacyUserNotificationCenterDelegate* delegate() const = 0;
    virtual void deliverNotification(const UserNotification& notification) = 0;
};
