#include "platform/UdisksVolumeRenamer.h"

#include "platform/VolumeName.h"
#include "platform/VolumePath.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QMap>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <algorithm>

namespace {
const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kRoot = QStringLiteral("/org/freedesktop/UDisks2");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kNoReply = QStringLiteral("org.freedesktop.DBus.Error.NoReply");

QString describe(const QDBusMessage& reply) {
    return reply.errorMessage().isEmpty() ? reply.errorName()
                                          : reply.errorMessage() + QStringLiteral(" (") + reply.errorName() + u')';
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

std::optional<QString> mountedAt(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return VolumePath::clean(reply.arguments().constFirst().toString());
}

// A call on the card's file system. Each may need the user's consent (a card in a built-in reader is a system device
// to udisks2): the header flag says that Kestova waits for polkit to ask, as the D-Bus specification has callers say.
// udisks2 itself lets polkit ask unless the options say "auth.no_user_interaction", which Kestova never does.
QDBusMessage filesystemCall(const QString& objectPath, const QString& method, const QVariantList& args) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, objectPath, kFilesystem, method);
    message.setArguments(args);
    message.setInteractiveAuthorizationAllowed(true);
    return message;
}

QDBusMessage managedObjectsCall() {
    return QDBusMessage::createMethodCall(kService, kRoot, kObjectManager, QStringLiteral("GetManagedObjects"));
}

// The final outcome of a rename whose card Kestova unmounted, once udisks2 answered its last Mount.
UdisksVolumeRenamer::Outcome remountedBy(const QDBusMessage& mountReply) {
    return UdisksVolumeRenamer::Outcome{false, {}, true, mountedAt(mountReply), false};
}

QString seconds(int ms) {
    return QString::number(ms / 1000.0, 'g', 3);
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

UdisksVolumeRenamer::~UdisksVolumeRenamer() = default;

void UdisksVolumeRenamer::markUnanswered(int boundMs) {
    if (!unanswered_.isValid()) {
        unanswered_.start();
        overdueSinceMs_ = boundMs;
    }
}

QString UdisksVolumeRenamer::notAnswered(int boundMs) const {
    return QStringLiteral("udisks2 did not answer within %1 s.").arg(seconds(boundMs));
}

// QtDBus reads replies on a thread of its own, so a pending call finishes while this thread waits. A call that
// outlives the bound is still waited for in the background, and `late` gets its answer.
UdisksVolumeRenamer::Reply UdisksVolumeRenamer::callBounded(const QDBusMessage& message, int boundMs, Late late) {
    Reply reply{std::nullopt, bus_.asyncCall(message, timeouts_.lateMs)};
    const QDeadlineTimer deadline(boundMs);
    unsigned long pauseUs = 20;
    while (!reply.call.isFinished()) {
        if (deadline.hasExpired()) {
            markUnanswered(boundMs);
            whenAnswered(reply.call, std::move(late));
            return reply;
        }
        QThread::usleep(pauseUs);
        pauseUs = std::min(pauseUs * 2, 500UL);
    }
    reply.message = reply.call.reply();
    return reply;
}

UdisksVolumeRenamer::Reply UdisksVolumeRenamer::callFilesystem(const QString& objectPath, const QString& method,
                                                               const QVariantList& args, int boundMs, Late late) {
    return callBounded(filesystemCall(objectPath, method, args), boundMs, std::move(late));
}

std::optional<UdisksVolumeRenamer::Device> UdisksVolumeRenamer::lookUp(const std::function<bool(const Device&)>& wanted,
                                                                       QString* error, const QString& notFound) {
    // Looking changes nothing, so a late answer is of no use: a plain bounded call, and a probe when it times out.
    const QDBusMessage reply = bus_.call(managedObjectsCall(), QDBus::Block, timeouts_.lookupMs);
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == kNoReply) {
        markUnanswered(timeouts_.lookupMs);
        if (waiting_ == 0)
            probe();
        *error = notAnswered(timeouts_.lookupMs);
        return std::nullopt;
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        *error = QStringLiteral("udisks2 is not available: ") + describe(reply);
        return std::nullopt;
    }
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
            device.mountPoints.append(VolumePath::fromBytes(bytes));
        if (wanted(device))
            found = device;
    }
    objects.endMap();
    if (!found)
        *error = notFound;
    return found;
}

// After a failed step: mount the card again, and learn where it really is when even that fails (an automounter
// may have mounted it meanwhile).
void UdisksVolumeRenamer::mountAgain(const QString& objectPath, Outcome& outcome, const Settled& settled) {
    const Reply reply = callFilesystem(objectPath, QStringLiteral("Mount"), {QVariantMap()}, timeouts_.mountMs,
                                       [settled](const QDBusMessage& late) { settled(remountedBy(late)); });
    if (!reply.message) {
        outcome.mountPath.reset();
        outcome.settling = true;
        outcome.error += QStringLiteral(" It is mounted again once udisks2 answers: ") + notAnswered(timeouts_.mountMs);
        return;
    }
    if (const std::optional<QString> path = mountedAt(*reply.message)) {
        outcome.mountPath = path;
        return;
    }
    QString error;
    const std::optional<Device> device =
        lookUp([&](const Device& d) { return d.objectPath == objectPath; }, &error, QString());
    if (device && !device->mountPoints.isEmpty()) {
        outcome.mountPath = device->mountPoints.constFirst();
        return;
    }
    outcome.mountPath.reset();
    outcome.error += QStringLiteral(" The volume could not be mounted again: ") + describe(*reply.message);
}

UdisksVolumeRenamer::Outcome UdisksVolumeRenamer::rename(const QString& mountPath, const QString& name,
                                                         Settled settled) {
    if (!settled)
        settled = [](const Outcome&) {};
    Outcome outcome;
    outcome.mountPath = mountPath;
    if (!bus_.isConnected()) {
        outcome.error = QStringLiteral("udisks2 is not available: there is no connection to the system bus.");
        return outcome;
    }
    if (unanswered_.isValid()) {
        outcome.error = QStringLiteral("udisks2 has not answered for %1 s; the volume keeps its name until it does.")
                            .arg(seconds(unanswered_.elapsed() + overdueSinceMs_));
        return outcome;
    }
    QString error;
    const std::optional<Device> device =
        lookUp([&](const Device& d) { return d.mountPoints.contains(mountPath); }, &error,
               QStringLiteral("The volume at %1 is not managed by udisks2.").arg(mountPath));
    if (!device) {
        outcome.error = error;
        return outcome;
    }
    if (const std::optional<QString> problem = VolumeName::problem(name, device->idType)) {
        outcome.error = *problem;
        return outcome;
    }
    if (device->label == name) { // nothing to change: spare the card an unmount
        outcome.ok = true;
        return outcome;
    }
    // udisks would unmount only one of them, and the label cannot change while another stays.
    if (device->mountPoints.size() > 1) {
        outcome.error = QStringLiteral("The volume is mounted at more than one place (%1); renaming it would take "
                                       "those mounts away.")
                            .arg(device->mountPoints.join(QStringLiteral(", ")));
        return outcome;
    }

    // Only an unmount of our own is undone: NotMounted, say, means someone else unmounted the card first.
    const QString objectPath = device->objectPath;
    const Reply unmount = callFilesystem(objectPath, QStringLiteral("Unmount"), {QVariantMap()}, timeouts_.unmountMs,
                                         [this, objectPath, settled](const QDBusMessage& late) {
                                             if (late.type() == QDBusMessage::ReplyMessage)
                                                 mountLater(objectPath, settled);
                                             else
                                                 settled(Outcome{false, {}, false, std::nullopt, false});
                                         });
    if (!unmount.message) {
        outcome.error = QStringLiteral("The volume could not be unmounted: ") + notAnswered(timeouts_.unmountMs);
        outcome.settling = true;
        return outcome;
    }
    if (!unmount.ok()) {
        outcome.error = QStringLiteral("The volume could not be unmounted: ") + describe(*unmount.message);
        return outcome;
    }
    outcome.unmounted = true;

    const Reply setLabel =
        callFilesystem(objectPath, QStringLiteral("SetLabel"), {name, QVariantMap()}, timeouts_.setLabelMs);
    if (!setLabel.message) {
        outcome.error = QStringLiteral("The volume name could not be set: ") + notAnswered(timeouts_.setLabelMs) +
                        QStringLiteral(" It is mounted again once udisks2 answers.");
        outcome.mountPath.reset();
        outcome.settling = true;
        mountLater(objectPath, settled); // queues behind the label in udisks2
        return outcome;
    }
    if (!setLabel.ok()) {
        outcome.error = QStringLiteral("The volume name could not be set: ") + describe(*setLabel.message);
        mountAgain(objectPath, outcome, settled);
        return outcome;
    }

    const QString oldLabel = device->label;
    const Reply mount = callFilesystem(objectPath, QStringLiteral("Mount"), {QVariantMap()}, timeouts_.mountMs,
                                       [this, objectPath, oldLabel, settled](const QDBusMessage& late) {
                                           if (mountedAt(late))
                                               settled(remountedBy(late));
                                           else
                                               restoreLater(objectPath, oldLabel, settled);
                                       });
    if (!mount.message) {
        outcome.error = QStringLiteral("The renamed volume could not be mounted: ") + notAnswered(timeouts_.mountMs);
        outcome.mountPath.reset();
        outcome.settling = true;
        return outcome;
    }
    if (!mount.ok()) {
        outcome.error = QStringLiteral("The renamed volume could not be mounted: ") + describe(*mount.message);
        // Give it back its old name and mount it where the user last saw it.
        const Reply restore =
            callFilesystem(objectPath, QStringLiteral("SetLabel"), {oldLabel, QVariantMap()}, timeouts_.setLabelMs);
        if (!restore.ok())
            outcome.error += QStringLiteral(" Its old name could not be restored: ") +
                             (restore.message ? describe(*restore.message) : notAnswered(timeouts_.setLabelMs));
        mountAgain(objectPath, outcome, settled);
        return outcome;
    }
    outcome.mountPath = mountedAt(*mount.message);
    // A write-protected FAT card: fatlabel reports its failed writes yet exits 0, so udisks2 says yes to SetLabel and
    // the card comes back under its old name. That is no rename.
    QString ignored;
    const std::optional<Device> after =
        lookUp([&](const Device& d) { return d.objectPath == objectPath; }, &ignored, QString());
    if (after && after->label == oldLabel) {
        outcome.error = QStringLiteral("The volume name could not be set: the file system kept its name \"%1\" "
                                       "(the card may be write-protected).")
                            .arg(oldLabel);
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

void UdisksVolumeRenamer::whenAnswered(const QDBusPendingCall& call, std::function<void(const QDBusMessage&)> then) {
    ++waiting_;
    auto* watcher = new QDBusPendingCallWatcher(call, &context_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_, [this, watcher, then = std::move(then)] {
        watcher->deleteLater();
        --waiting_;
        const QDBusMessage reply = watcher->reply();
        if (reply.type() != QDBusMessage::ErrorMessage || reply.errorName() != kNoReply)
            unanswered_.invalidate();
        if (then)
            then(reply);
        if (unanswered_.isValid() && waiting_ == 0)
            probe();
    });
}

void UdisksVolumeRenamer::mountLater(const QString& objectPath, Settled settled) {
    const QDBusMessage message = filesystemCall(objectPath, QStringLiteral("Mount"), {QVariantMap()});
    whenAnswered(bus_.asyncCall(message, timeouts_.lateMs),
                 [settled](const QDBusMessage& reply) { settled(remountedBy(reply)); });
}

void UdisksVolumeRenamer::restoreLater(const QString& objectPath, const QString& label, Settled settled) {
    const QDBusMessage message = filesystemCall(objectPath, QStringLiteral("SetLabel"), {label, QVariantMap()});
    whenAnswered(bus_.asyncCall(message, timeouts_.lateMs),
                 [this, objectPath, settled](const QDBusMessage&) { mountLater(objectPath, settled); });
}

// Nothing left to wait for and still no answer: keep asking, so renaming resumes when udisks2 does.
void UdisksVolumeRenamer::probe() {
    whenAnswered(bus_.asyncCall(managedObjectsCall(), timeouts_.lateMs), {});
}
