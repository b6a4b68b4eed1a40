#pragma once

#include "platform/FreedesktopNotificationCenter.h"
#include "platform/UserNotificationCenter.h"

#include <QHash>
#include <QList>
#include <optional>

// What the newer centre keeps of a request it delivered with actions.
struct DeliveredRequest {
    NotificationRequest request;
    std::optional<TextInputNotificationAction> inlineReply;
    QHash<QString, TextInputNotificationAction> buttons; // action key -> text-input action behind it
};

// The newer notification centre over org.freedesktop.Notifications. A text-input action becomes the server's
// inline reply where it offers one ("inline-reply"), else a button that opens Kestova's own input window.
class FreedesktopUserNotificationCenter : public FreedesktopNotificationCenter<DeliveredRequest>,
                                          public UserNotificationCenter {
    Q_OBJECT
public:
    explicit FreedesktopUserNotificationCenter(const QDBusConnection& bus = QDBusConnection::sessionBus());

    void setDelegate(UserNotificationCenterDelegate* delegate) override { delegate_ = delegate; }
    UserNotificationCenterDelegate* delegate() const override { return delegate_; }
    void setNotificationCategories(const QList<NotificationCategory>& categories) override;
    void addNotificationRequest(const NotificationRequest& request) override;
    void requestAuthorization(AuthorizationOptions options,
                              std::function<void(bool granted, std::optional<QString> error)> answer) override;

    static inline const QString noServiceError =
        QStringLiteral("No notification service is running on the session bus (org.freedesktop.Notifications).");

private:
    void present(const NotificationRequest& request, bool playSound);
    Composed compose(const NotificationRequest& request, const std::optional<NotificationCategory>& category,
                     bool playSound, const QStringList& capabilities) const;
    void onReplied(uint id, const QString& text);
    void onActionInvoked(uint id, const QString& actionKey);
    void respond(const NotificationResponse& response);

    UserNotificationCenterDelegate* delegate_ = nullptr;
    QList<NotificationCategory> categories_;
};
