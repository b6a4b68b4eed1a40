/*
 * Lets a second process have the running one open its configuration window. The running side
 * registers an object and then a bus name, while the asking side polls for that name and makes one
 * blocking call. The interface text and slot name in the class below must equal the constants the
 * caller uses.
 */
#include "platform/RunningInstance.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QThread>

namespace {

class ConfigurationOpener : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kestova.Kestova")
public:
    ConfigurationOpener(std::function<void()> open, QObject* parent) : QObject(parent), open_(std::move(open)) {}

public slots:
    Q_SCRIPTABLE void OpenConfiguration() {
        // Queued: the caller has its answer before any window is built.
        QMetaObject::invokeMethod(
            this, [this] { open_(); }, Qt::QueuedConnection);
    }

private:
    std::function<void()> open_;
};

} // namespace

namespace RunningInstance {

bool serve(const QDBusConnection& bus, std::function<void()> openConfiguration) {
    if (!bus.isConnected())
        return false;
    QDBusConnection connection(bus);
    auto* opener = new ConfigurationOpener(std::move(openConfiguration), QCoreApplication::instance());
    if (!connection.registerObject(path, opener, QDBusConnection::ExportScriptableSlots)) {
        delete opener;
        return false;
    }
    // The name comes after the object, so a caller that polls for the name finds the object
    // already there.
    if (!connection.registerService(service)) {
        connection.unregisterObject(path);
        delete opener;
        return false;
    }
    return true;
}

bool askToOpenConfiguration(const QDBusConnection& bus, int timeoutMs) {
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    while (!bus.interface()->isServiceRegistered(service)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, openConfigurationMethod);
    // The call gets at least 1000 ms: if the name appears with 200 ms left of 5000, the whole wait
    // may run to about 5800.
    const int left = int(std::max<qint64>(deadline.remainingTime(), 1000));
    return bus.call(call, QDBus::Block, left).type() == QDBusMessage::ReplyMessage;
}

} // namespace RunningInstance

#include "RunningInstance.moc"
