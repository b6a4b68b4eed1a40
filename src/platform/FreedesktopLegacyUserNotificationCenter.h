#pragma once

#include "platform/FreedesktopNotificationCenter.h"
#include "platform/LegacyUserNotificationCenter.h"

// The older notification centre over org.freedesktop.Notifications, for servers with buttons only. The reply button
// is a button that opens Kestova's own input window; the typed text comes back as a replied activation.
class FreedesktopLegacyUserNotificationCenter : public FreedesktopNotificationCenter<UserNotification>,
                                                public LegacyUserNotificationCenter {
    Q_OBJECT
public:
    static inline const QString replyActionKey = QStringLiteral("reply");
    static inline const QString actionButtonKey = QStringLiteral("action");

    explicit FreedesktopLegacyUserNotificationCenter(const QDBusConnection& bus = QDBusConnection::sessionBus());

    void setDelegate(LegacyUserNotificationCenterDelegate* delegate) override { delegate_ = delegate; }
    LegacyUserNotificationCenterDelegate* delegate() const override { return delegate_; }
    void deliverNotification(const UserNotification& notification) override;

private:
    Composed compose(const UserNotification& notification) const;
    void onActionInvoked(uint id, const QString& actionKey);
    void activate(UserNotification notification, ActivationType type, std::optional<QString> response);

    LegacyUserNotificationCenterDelegate* delegate_ = nullptr;
};
