// A stand-in org.freedesktop.Notifications server for tests, run as its own process on a (private) session bus.
//
//   fake_notifications [--capabilities body,actions,inline-reply,...] [--record FILE] [--name NAME] [--hang]
//                      [--fail-capabilities]
//
// Every Notify call is appended to FILE as one JSON line: {"id", "app", "replaces", "icon", "summary", "body",
// "actions", "hints", "timeout"}. Like real servers it sends its signals only to the application that sent the
// notification (--hang: it takes the name and never answers; --fail-capabilities: GetCapabilities gets an error,
// as from a server that answers it too late, and everything else works). Tests drive it through the interface
// org.kestova.FakeNotifications on the same path:
//   Reply(u id, s text)      NotificationReplied, then NotificationClosed (reason 2)
//   Invoke(u id, s key)      ActionInvoked, then NotificationClosed (reason 2) unless it stays resident: with the
//                            capability "persistence" a notification with the hint "resident" stays, as there
//   Close(u id, u reason)    NotificationClosed, unless already closed
//   Quit()
// for example: dbus-send --session --dest=org.freedesktop.Notifications --type=method_call
//   /org/freedesktop/Notifications org.kestova.FakeNotifications.Reply uint32:1 string:A

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimer>

#include <cstdio>

namespace {

const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString notificationsInterface = QStringLiteral("org.freedesktop.Notifications");
const QString controlInterface = QStringLiteral("org.kestova.FakeNotifications");

QJsonValue toJson(const QVariant& value) {
    if (value.canConvert<QDBusVariant>())
        return toJson(value.value<QDBusVariant>().variant());
    return QJsonValue::fromVariant(value);
}

class FakeServer : public QDBusVirtualObject {
public:
    FakeServer(QStringList capabilities, QString recordPath, QString name, bool hang, bool failCapabilities)
        : capabilities_(std::move(capabilities)), recordPath_(std::move(recordPath)), name_(std::move(name)),
          hang_(hang), failCapabilities_(failCapabilities) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (hang_)
            return true;
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (message.interface() == notificationsInterface) {
            if (member == QLatin1String("GetCapabilities") && failCapabilities_) {
                connection.send(message.createErrorReply(QDBusError::NoReply, QStringLiteral("no answer in time")));
                return true;
            }
            if (member == QLatin1String("GetCapabilities"))
                return reply(connection, message, {capabilities_});
            if (member == QLatin1String("GetServerInformation"))
                return reply(connection, message,
                             {name_, QStringLiteral("Kestova tests"), QStringLiteral("1.0"), QStringLiteral("1.2")});
            if (member == QLatin1String("Notify") && args.size() == 8)
                return reply(connection, message, {notify(message)});
            if (member == QLatin1String("CloseNotification") && args.size() == 1) {
                close(connection, args[0].toUInt(), 3);
                return reply(connection, message, {});
            }
        } else if (message.interface() == controlInterface) {
            if (member == QLatin1String("Reply") && args.size() == 2) {
                emitSignal(connection, args[0].toUInt(), QStringLiteral("NotificationReplied"),
                           {args[0].toUInt(), args[1].toString()});
                close(connection, args[0].toUInt(), 2);
                return reply(connection, message, {});
            }
            if (member == QLatin1String("Invoke") && args.size() == 2) {
                emitSignal(connection, args[0].toUInt(), QStringLiteral("ActionInvoked"),
                           {args[0].toUInt(), args[1].toString()});
                if (!resident_.contains(args[0].toUInt()))
                    close(connection, args[0].toUInt(), 2);
                return reply(connection, message, {});
            }
            if (member == QLatin1String("Close") && args.size() == 2) {
                close(connection, args[0].toUInt(), args[1].toUInt());
                return reply(connection, message, {});
            }
            if (member == QLatin1String("Quit")) {
                reply(connection, message, {});
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
                return true;
            }
        }
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
        return true;
    }

private:
    static bool reply(const QDBusConnection& connection, const QDBusMessage& message, const QList<QVariant>& values) {
        connection.send(message.createReply(values));
        return true;
    }

    uint notify(const QDBusMessage& message) {
        const QList<QVariant> a = message.arguments();
        const uint replaces = a[1].toUInt();
        const uint id = replaces != 0 && open_.contains(replaces) ? replaces : nextId_++;
        senders_.insert(id, message.service());
        open_.insert(id);

        QJsonObject hints;
        const QVariantMap hintMap = qdbus_cast<QVariantMap>(a[6]);
        for (auto it = hintMap.cbegin(); it != hintMap.cend(); ++it)
            hints.insert(it.key(), toJson(it.value()));
        if (hints.value(QStringLiteral("resident")).toBool() && capabilities_.contains(QStringLiteral("persistence")))
            resident_.insert(id);
        else
            resident_.remove(id);
        const QJsonObject record{{QStringLiteral("id"), qint64(id)},
                                 {QStringLiteral("app"), a[0].toString()},
                                 {QStringLiteral("replaces"), qint64(replaces)},
                                 {QStringLiteral("icon"), a[2].toString()},
                                 {QStringLiteral("summary"), a[3].toString()},
                                 {QStringLiteral("body"), a[4].toString()},
                                 {QStringLiteral("actions"), QJsonArray::fromStringList(a[5].toStringList())},
                                 {QStringLiteral("hints"), hints},
                                 {QStringLiteral("timeout"), a[7].toInt()}};
        if (!recordPath_.isEmpty()) {
            QFile file(recordPath_);
            if (file.open(QIODevice::Append | QIODevice::WriteOnly)) {
                file.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
                file.close();
            }
        }
        return id;
    }

    void close(const QDBusConnection& connection, uint id, uint reason) {
        if (!open_.remove(id))
            return;
        emitSignal(connection, id, QStringLiteral("NotificationClosed"), {id, reason});
    }

    void emitSignal(const QDBusConnection& connection, uint id, const QString& name, const QList<QVariant>& values) {
        const QString target = senders_.value(id);
        if (target.isEmpty())
            return;
        QDBusMessage signal = QDBusMessage::createTargetedSignal(target, path, notificationsInterface, name);
        signal.setArguments(values);
        connection.send(signal);
    }

    QStringList capabilities_;
    QString recordPath_;
    QString name_;
    bool hang_;
    bool failCapabilities_;
    // Signals for a closed notification still reach its sender, so tests can check they are ignored.
    QHash<uint, QString> senders_; // notification id -> unique name of the sender
    QSet<uint> open_;
    QSet<uint> resident_; // kept when an action is invoked
    uint nextId_ = 1;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("capabilities"), QStringLiteral("Comma-separated capabilities."),
                      QStringLiteral("list"), QStringLiteral("body,actions")});
    parser.addOption({QStringLiteral("record"), QStringLiteral("File that receives one JSON line per Notify."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("name"), QStringLiteral("Server name."), QStringLiteral("name"),
                      QStringLiteral("fake-notifications")});
    parser.addOption({QStringLiteral("hang"), QStringLiteral("Never answer a call.")});
    parser.addOption({QStringLiteral("fail-capabilities"), QStringLiteral("Answer GetCapabilities with an error.")});
    parser.process(app);

    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeServer server(parser.value(QStringLiteral("capabilities")).split(QLatin1Char(','), Qt::SkipEmptyParts),
                      parser.value(QStringLiteral("record")), parser.value(QStringLiteral("name")),
                      parser.isSet(QStringLiteral("hang")), parser.isSet(QStringLiteral("fail-capabilities")));
    if (!bus.registerVirtualObject(path, &server, QDBusConnection::SingleNode) ||
        !bus.registerService(notificationsInterface)) {
        std::fprintf(stderr, "fake_notifications: cannot take %s: %s\n", qPrintable(notificationsInterface),
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    return app.exec();
}
