#pragma once

#include "platform/FreedesktopNotifications.h"
#include "platform/LegacyUserNotificationCenter.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class LetterInputWindow;

// The older notification centre over org.freedesktop.Notifications, for servers with buttons only. The reply button
// is a button that opens Kestova's own input window; the typed text comes back as a replied activation.
class FreedesktopLegacyUserNotificationCenter : public QObject, public LegacyUserNotificationCenter {
    Q_OBJECT
public:
    static inline const QString replyActionKey = QStringLiteral("reply");
    static inline const QString actionButtonKey = QStringLiteral("action");

    explicit FreedesktopLegacyUserNotificationCenter(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                                     FreedesktopNotifications::Identity identity = {});
    ~FreedesktopLegacyUserNotificationCenter() override;

    void setDelegate(LegacyUserNotificationCenterDelegate* delegate) override { delegate_ = delegate; }
    LegacyUserNotificationCenterDelegate* delegate() const override { return delegate_; }
    void deliverNotification(const UserNotification& notification) override;

    // Whether Kestova is the application the user works in (default: a Kestova window has the focus). Tests
    // replace it.
    void setApplicationIsActive(std::function<bool()> test) { applicationIsActive_ = std::move(test); }

private:
    void onActionInvoked(uint id, const QString& actionKey);
    void askForReply(uint id, const UserNotification& notification);
    void activate(UserNotification notification, ActivationType type, std::optional<QString> response);

    QPointer<FreedesktopNotifications> server_;
    LegacyUserNotificationCenterDelegate* delegate_ = nullptr;
    QHash<uint, UserNotification> delivered_;
    QList<QPointer<LetterInputWindow>> inputWindows_;
    std::function<bool()> applicationIsActive_;
};
