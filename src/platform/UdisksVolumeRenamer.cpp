#include "platform/UdisksVolumeRenamer.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace {
const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kRoot = QStringLiteral("/org/freedesktop/UDisks2");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFatForbidden = QStringLiteral("*?.,;:/\\|+=<>[]\"");
constexpr int kFatMaxLength = 11;

QString describe(const QDBusMessage& reply) {
    return reply.errorMessage().isEmpty() ? reply.errorName()
                                          : reply.errorMessage() + QStringLiteral(" (") + reply.errorName() + u')';
}

QString pathText(QByteArray bytes) {
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    QString path = QString::fromLocal8Bit(bytes);
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// "aay" arrives as a nested argument; "ay" as a byte array.
QList<QByteArray> byteArrays(const QVariant& value) {
    QList<QByteArray> out;
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = value.value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            QByteArray bytes;
            arg >> bytes;
            out.append(bytes);
        }
        arg.endArray();
    }
    return out;
}

} // namespace

struct UdisksVolumeRenamer::Device {
    QString objectPath;
    QString idType;
    QString label;
    QStringList mountPoints;
};

UdisksVolumeRenamer::UdisksVolumeRenamer(QDBusConnection bus) : UdisksVolumeRenamer(std::move(bus), Timeouts{}) {}

UdisksVolumeRenamer::UdisksVolumeRenamer(QDBusConnection bus, Timeouts timeouts)
    : bus_(std::move(bus)), timeouts_(timeouts) {}

std::optional<QString> UdisksVolumeRenamer::labelProblem(const QString& name, const QString& idType) {
    // The name becomes the mount folder: it must stay one component inside the volumes folder.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(QChar(0)))
        return QStringLiteral("\"%1\" is not a valid volume name.").arg(name);
    if (idType == u"vfat") {
        if (name.size() > kFatMaxLength)
            return QStringLiteral("A FAT volume name can have at most %1 characters.").arg(kFatMaxLength);
        for (const QChar c : name)
            if (kFatForbidden.contains(c) || c.unicode() < 0x20)
                return QStringLiteral("A FAT volume name cannot contain \"%1\".").arg(c);
    } else if (idType == u"exfat") {
        if (name.size() > kFatMaxLength)
            return QStringLiteral("An exFAT volume name can have at most %1 characters.").arg(kFatMaxLength);
    }
    return std::nullopt;
}

std::optional<UdisksVolumeRenamer::Device> UdisksVolumeRenamer::findDevice(const QString& mountPath, QString* error,
                                                                           bool* answered) {
    return lookUp([&](const Device& d) { return d.mountPoints.contains(mountPath); }, error, answered,
                  QStringLiteral("The volume at %1 is not managed by udisks2.").arg(mountPath));
}

std::optional<UdisksVolumeRenamer::Device> UdisksVolumeRenamer::lookUp(const std::function<bool(const Device&)>& wanted,
                                                                       QString* error, bool* answered,
                                                                       const QString& notFound) {
    if (answered)
        *answered = false;
    QDBusMessage message =
        QDBusMessage::createMethodCall(kService, kRoot, kObjectManager, QStringLiteral("GetManagedObjects"));
    const QDBusMessage reply = bus_.call(message, QDBus::Block, timeouts_.lookupMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        *error = QStringLiteral("udisks2 is not available: ") + describe(reply);
        return std::nullopt;
    }
    if (answered)
        *answered = true;
    const QDBusArgument objects = reply.arguments().constFirst().value<QDBusArgument>();
    std::optional<Device> found;
    objects.beginMap();
    while (!objects.atEnd()) {
        QDBusObjectPath path;
        QMap<QString, QVariantMap> interfaces;
        objects.beginMapEntry();
        objects >> path >> interfaces;
        objects.endMapEntry();
        if (found || !interfaces.contains(kFilesystem))
            continue;
        const QVariantMap block = interfaces.value(kBlock);
        Device device{path.path(),
                      block.value(QStringLiteral("IdType")).toString(),
                      block.value(QStringLiteral("IdLabel")).toString(),
                      {}};
        for (const QByteArray& bytes : byteArrays(interfaces.value(kFilesystem).value(QStringLiteral("MountPoints"))))
            device.mountPoints.append(pathText(bytes));
        if (wanted(device))
            found = device;
    }
    objects.endMap();
    if (!found)
        *error = notFound;
    return found;
}

std::optional<QString> UdisksVolumeRenamer::call(const QString& objectPath, const QString& method,
                                                 const QVariantList& args, int timeoutMs, QString* result) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, objectPath, kFilesystem, method);
    message.setArguments(args);
    message.setInteractiveAuthorizationAllowed(true);
    const QDBusMessage reply = bus_.call(message, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return describe(reply);
    if (result && !reply.arguments().isEmpty())
        *result = pathText(reply.arguments().constFirst().toString().toLocal8Bit());
    return std::nullopt;
}

std::optional<QString> UdisksVolumeRenamer::remount(const QString& objectPath, QString* mountPath) {
    return call(objectPath, QStringLiteral("Mount"), {QVariantMap()}, timeouts_.mountMs, mountPath);
}

// After a failed step: mount the card again, and learn where it really is when even that fails (a mount that
// timed out may have happened all the same).
void UdisksVolumeRenamer::mountAgain(const QString& objectPath, Outcome& outcome) {
    QString remountedAt;
    const std::optional<QString> failed = remount(objectPath, &remountedAt);
    if (!failed) {
        outcome.mountPath = remountedAt;
        return;
    }
    QString error;
    const std::optional<Device> device =
        lookUp([&](const Device& d) { return d.objectPath == objectPath; }, &error, nullptr, QString());
    if (device && !device->mountPoints.isEmpty()) {
        outcome.mountPath = device->mountPoints.constFirst();
        return;
    }
    outcome.mountPath.reset();
    outcome.error += QStringLiteral(" The volume could not be mounted again: ") + *failed;
}

UdisksVolumeRenamer::Outcome UdisksVolumeRenamer::rename(const QString& mountPath, const QString& name) {
    Outcome outcome;
    outcome.mountPath = mountPath;
    if (!bus_.isConnected()) {
        outcome.error = QStringLiteral("udisks2 is not available: there is no connection to the system bus.");
        return outcome;
    }
    QString error;
    const std::optional<Device> device = findDevice(mountPath, &error);
    if (!device) {
        outcome.error = error;
        return outcome;
    }
    if (const std::optional<QString> problem = labelProblem(name, device->idType)) {
        outcome.error = *problem;
        return outcome;
    }
    if (device->label == name) { // nothing to change: spare the card an unmount
        outcome.ok = true;
        return outcome;
    }

    if (const std::optional<QString> failed =
            call(device->objectPath, QStringLiteral("Unmount"), {QVariantMap()}, timeouts_.unmountMs)) {
        outcome.error = QStringLiteral("The volume could not be unmounted: ") + *failed;
        // A timed-out unmount may still have happened: find out, and mount the card again if so.
        QString where;
        bool answered = false;
        const std::optional<Device> still = findDevice(mountPath, &where, &answered);
        if (answered && !still) {
            outcome.unmounted = true;
            mountAgain(device->objectPath, outcome);
        }
        return outcome;
    }
    outcome.unmounted = true;

    if (const std::optional<QString> failed =
            call(device->objectPath, QStringLiteral("SetLabel"), {name, QVariantMap()}, timeouts_.setLabelMs)) {
        outcome.error = QStringLiteral("The volume name could not be set: ") + *failed;
        mountAgain(device->objectPath, outcome);
        return outcome;
    }

    QString newPath;
    if (const std::optional<QString> failed = remount(device->objectPath, &newPath)) {
        outcome.error = QStringLiteral("The renamed volume could not be mounted: ") + *failed;
        // Give it back its old name and mount it where the user last saw it.
        if (const std::optional<QString> restore = call(device->objectPath, QStringLiteral("SetLabel"),
                                                        {device->label, QVariantMap()}, timeouts_.setLabelMs))
            outcome.error += QStringLiteral(" Its old name could not be restored: ") + *restore;
        mountAgain(device->objectPath, outcome);
        return outcome;
    }
    outcome.ok = true;
    outcome.mountPath = newPath;
    return outcome;
}
