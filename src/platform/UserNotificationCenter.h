#pragma once

#include "platform/DeviceEvent.h"
#include "platform/SharedInstance.h"

#include <QFlags>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

// The newer notification centre: requests with content, categories with a text-input action, a delegate that is
// asked how to present and told of responses.

struct NotificationContent {
    QString title;
    QString subtitle;
    QString body; // empty: no body
    bool defaultSound = false;
    QString categoryIdentifier;
    QVariantMap userInfo;
    DeviceEvent deviceEvent = DeviceEvent::Added;
};

struct TextInputNotificationAction {
    QString identifier;
    QString title;
    bool foreground = false; // choosing it brings the application forward
    QString textInputButtonTitle;
    QString textInputPlaceholder;
};

struct NotificationCategory {
    QString identifier;
    QList<TextInputNotificationAction> actions;
};

struct NotificationRequest {
    QString identifier;
    NotificationContent content;
};

struct NotificationResponse {
    // A click on the notification itself, by the name the desktop's notification servers give it.
    static inline const QString defaultActionIdentifier = QStringLiteral("default");

    QString actionIdentifier;
    NotificationRequest request;     // the answered notification's request
    std::optional<QString> userText; // present exactly for a text-input response
};

enum class PresentationOption { Badge = 1, Sound = 2, Alert = 4 };
Q_DECLARE_FLAGS(PresentationOptions, PresentationOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(PresentationOptions)

enum class AuthorizationOption { Badge = 1, Sound = 2, Alert = 4 };
Q_DECLARE_FLAGS(AuthorizationOptions, AuthorizationOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(AuthorizationOptions)

class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    virtual void willPresentNotification(const NotificationRequest& request,
                                         std::function<void(PresentationOptions)> completionHandler) = 0;
    virtual void didReceiveNotificationResponse(const NotificationResponse& response,
                                                std::function<void()> completionHandler) = 0;
};

class UserNotificationCenter {
public:
    virtual ~UserNotificationCenter() = default;

    static UserNotificationCenter& current() { return SharedInstance<UserNotificationCenter>::get(); }
    static void setCurrent(std::shared_ptr<UserNotificationCenter> c) {
        SharedInstance<UserNotificationCenter>::set(std::move(c));
    }

    // Not owned; the delegate clears itself when it goes away.
    virtual void setDelegate(UserNotificationCenterDelegate* delegate) = 0;
    virtual UserNotificationCenterDelegate* delegate() const = 0;
    // Replaces every category set before.
    virtual void setNotificationCategories(const QList<NotificationCategory>& categories) = 0;
    // Delivered at once; no completion callback.
    virtual void addNotificationRequest(const NotificationRequest& request) = 0;
    // The answer may come later; error is absent when there is none.
    virtual void requestAuthorization(AuthorizationOptions options,
                                      std::function<void(bool granted, std::optional<QString> error)> answer) = 0;
};
