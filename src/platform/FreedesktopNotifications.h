#pragma once

#include "platform/DeviceEvent.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

class QDBusServiceWatcher;

// The desktop's notification server (org.freedesktop.Notifications on the session bus), as both notification
// centres use it. Every call is asynchronous and bounded, so a server that hangs or is gone never blocks the main
// thread; the server is reached by its well-known name, so a restarted server is used again at once.
class FreedesktopNotifications : public QObject {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interface = QStringLiteral("org.freedesktop.Notifications");
    // Servers send it for a click on the notification itself; Kestova offers no such action.
    static inline const QString defaultActionKey = QStringLiteral("default");
    static inline const QString inlineReplyCapability = QStringLiteral("inline-reply");
    static inline const QString inlineReplyActionKey = QStringLiteral("inline-reply");

    // How Kestova's notifications look on the server.
    struct Identity {
        QString appName = QStringLiteral("Kestova");
        QString icon = QStringLiteral("drive-removable-media");
        QString desktopEntry = QStringLiteral("kestova");
    };

    struct Message {
        QString summary;
        QString body;        // plain text; escaped here when the server takes markup
        QStringList actions; // key, label, key, label, ...
        QVariantMap hints;
        int expireTimeout = -1; // milliseconds; -1: as the server likes, 0: never
    };

    // The most notifications kept waiting for the server's capabilities; older ones go first.
    static constexpr int waitingLimit = 32;

    explicit FreedesktopNotifications(const QDBusConnection& bus, Identity identity, QObject* parent = nullptr);
    ~FreedesktopNotifications() override;

    // The server's capabilities, asked at most for timeoutMs (blocking); nullopt when no server answers.
    static std::optional<QStringList> capabilitiesNow(const QDBusConnection& bus, int timeoutMs);

    // Runs then() once the current server's capabilities are known (empty when no server answers), in call order.
    // Without a bus connection nothing runs: there is no server to wait for.
    void withCapabilities(std::function<void(const QStringList& capabilities)> then);
    // Sends at once; sent(id) runs when the server has taken it. Nothing runs when it fails. The body is escaped
    // unless the capabilities are known and lack "body-markup".
    void notify(const Message& message, const QStringList& capabilities, std::function<void(uint id)> sent);
    // Asks the server to take the notification down; nothing is reported.
    void close(uint id);
    // A notification that waits for the user's answer: it stays until answered or dismissed, where the server can
    // keep it ("resident", no expiry), rather than vanish after the server's timeout with nothing left to answer.
    static void keepUntilAnswered(Message& message);
    // answered(true) when a server answers, answered(false) otherwise.
    void askServerInformation(std::function<void(bool answered)> answered);

    // Lines of a notification's body, one below the other; empty ones are left out.
    static QString joinedBody(const QStringList& parts);
    // The hints every Kestova notification carries: the category and the sound follow the event it tells of.
    QVariantMap baseHints(DeviceEvent event, bool playSound) const;

signals:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationReplied(uint id, const QString& text);
    void notificationClosed(uint id, uint reason);
    // The server went away or another took its place: ids of earlier notifications mean nothing any more.
    void serverChanged();

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationReplied(uint id, const QString& text);
    void onNotificationClosed(uint id, uint reason);

private:
    void fetchCapabilities();

    QDBusConnection bus_;
    Identity identity_;
    QDBusServiceWatcher* watcher_ = nullptr;
    std::optional<QStringList> capabilities_;
    bool fetching_ = false;
    QList<std::function<void(const QStringList&)>> waiting_;
};
