#pragma once

#include "platform/FreedesktopNotifications.h"
#include "platform/UserNotificationCenter.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class LetterInputWindow;

// The newer notification centre over org.freedesktop.Notifications. A text-input action becomes the server's
// inline reply where it offers one ("inline-reply"), else a button that opens Kestova's own input window; the
// server keeps no payload, so each request with actions is kept here by the id the server gave it until the server
// closes it.
class FreedesktopUserNotificationCenter : public QObject, public UserNotificationCenter {
    Q_OBJECT
public:
    explicit FreedesktopUserNotificationCenter(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                               FreedesktopNotifications::Identity identity = {});
    ~FreedesktopUserNotificationCenter() override;

    void setDelegate(UserNotificationCenterDelegate* delegate) override { delegate_ = delegate; }
    UserNotificationCenterDelegate* delegate() const override { return delegate_; }
    void setNotificationCategories(const QList<NotificationCategory>& categories) override;
    void addNotificationRequest(const NotificationRequest& request) override;
    void requestAuthorization(AuthorizationOptions options,
                              std::function<void(bool granted, std::optional<QString> error)> answer) override;

    // Whether Kestova is the application the user works in (default: a Kestova window has the focus). Tests
    // replace it.
    void setApplicationIsActive(std::function<bool()> test) { applicationIsActive_ = std::move(test); }

    static inline const QString noServiceError =
        QStringLiteral("No notification service is running on the session bus (org.freedesktop.Notifications).");

private:
    struct Delivered {
        NotificationRequest request;
        std::optional<TextInputNotificationAction> inlineReply;
        QHash<QString, TextInputNotificationAction> buttons; // action key -> text-input action behind it
    };

    void present(const NotificationRequest& request, bool playSound);
    void onReplied(uint id, const QString& text);
    void onActionInvoked(uint id, const QString& actionKey);
    void askForText(uint id, const NotificationRequest& request, const TextInputNotificationAction& action);
    // The notification was answered: it goes from the server.
    void answered(uint id);
    void respond(const NotificationResponse& response);

    QPointer<FreedesktopNotifications> server_;
    UserNotificationCenterDelegate* delegate_ = nullptr;
    QList<NotificationCategory> categories_;
    QHash<uint, Delivered> delivered_;
    QList<QPointer<LetterInputWindow>> inputWindows_;
    std::function<bool()> applicationIsActive_;
};
