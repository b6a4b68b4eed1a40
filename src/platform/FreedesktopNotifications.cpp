/*
 * Turns calls into D-Bus messages to the notification server and passes the server's three signals
 * on as Qt signals. withCapabilities() answers from a cache or queues the callback behind one
 * shared GetCapabilities call; the list it yields is what notify() needs to decide how the body
 * goes out. The id in the reply to Notify is the one that close() and the passed-on signals refer
 * to. A change of the service's owner empties the cache, so the next request asks the new server.
 */
#include "platform/FreedesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace {

// Long enough for a server started on demand; short enough that nothing piles up behind a hung one.
constexpr int callTimeoutMs = 5000;

QDBusMessage methodCall(const QString& method) {
    return QDBusMessage::createMethodCall(FreedesktopNotifications::service, FreedesktopNotifications::path,
                                          FreedesktopNotifications::interface, method);
}

} // namespace

FreedesktopNotifications::FreedesktopNotifications(const QDBusConnection& bus, Identity identity, QObject* parent)
    : QObject(parent), bus_(bus), identity_(std::move(identity)) {
    // An owner change covers the name being taken, given up or passed on, so a server that starts
    // after Kestova is noticed too.
    watcher_ = new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        // Reset before the signal, so that a slot calling withCapabilities() is not handed the old
        // server's list.
        capabilities_.reset();
        emit serverChanged();
    });
    // Servers send these to the notifying application only; the bus follows the name to its current owner.
    bus_.connect(service, path, interface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    // QtDBus matches these by the string form, so the handlers must stay declared as slots, with
    // parameters that fit the signal's D-Bus types.
    bus_.connect(service, path, interface, QStringLiteral("NotificationReplied"), this,
                 SLOT(onNotificationReplied(uint, QString)));
    bus_.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
}

FreedesktopNotifications::~FreedesktopNotifications() {
    // QtDBus finds the connection to remove by its arguments, so these must repeat the
    // constructor's.
    bus_.disconnect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(uint, QString)));
    bus_.disconnect(service, path, interface, QStringLiteral("NotificationReplied"), this,
                    SLOT(onNotificationReplied(uint, QString)));
    bus_.disconnect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                    SLOT(onNotificationClosed(uint, uint)));
}

std::optional<QStringList> FreedesktopNotifications::capabilitiesNow(const QDBusConnection& bus, int timeoutMs) {
    if (!bus.isConnected())
        return std::nullopt;
    // QDBus::Block waits without running an event loop: nothing else on this thread is handled
    // until the reply or the timeout.
    const QDBusMessage reply = bus.call(methodCall(QStringLiteral("GetCapabilities")), QDBus::Block, timeoutMs);
    // Errors and timeouts arrive as a message of another type. The second test guards
    // constFirst(), which needs a non-empty list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().toStringList();
}

void FreedesktopNotifications::withCapabilities(std::function<void(const QStringList&)> then) {
    // A connection that is gone never answers: what waited for it would wait for ever.
    if (!bus_.isConnected())
        return;
    // With a cached list the callback runs before this returns, otherwise later from the reply;
    // callers must cope with both.
    if (capabilities_ && waiting_.isEmpty()) {
        then(*capabilities_);
        return;
    }
    // Trimmed before the append, so the limit holds: with 32 waiting, the first is dropped
    // uncalled and the new one becomes the 32nd.
    if (waiting_.size() >= waitingLimit)
        waiting_.removeFirst();
    waiting_.append(std::move(then));
    fetchCapabilities();
}

void FreedesktopNotifications::fetchCapabilities() {
    // One call serves the whole queue, including callbacks added while it is under way.
    if (fetching_)
        return;
    fetching_ = true;
    auto* call =
        new QDBusPendingCallWatcher(bus_.asyncCall(methodCall(QStringLiteral("GetCapabilities")), callTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        // Cleared before the callbacks run: after a failed call, one that calls withCapabilities()
        // again must be able to start a new fetch, or it would sit in the queue.
        fetching_ = false;
        const QDBusPendingReply<QStringList> reply = *finished;
        // No server: send anyway (one may appear on demand) and ask again next time.
        const QStringList capabilities = reply.isValid() ? reply.value() : QStringList{};
        // An empty list from a server is cached; the empty list that replaces an error is not.
        if (reply.isValid())
            capabilities_ = capabilities;
        // A callback may queue more work; take the queue first.
        const auto waiting = std::exchange(waiting_, {});
        for (const auto& then : waiting)
            then(capabilities);
    });
}

void FreedesktopNotifications::notify(const Message& message, const QStringList& capabilities,
                                      std::function<void(uint)> sent) {
    if (!bus_.isConnected())
        return;
    QDBusMessage call = methodCall(QStringLiteral("Notify"));
    // Bodies carry outside text (a card's serial, a volume's path): it must never become markup. Capabilities that
    // could not be learnt say nothing about markup, so the text is escaped then too.
    const bool mayTakeMarkup = capabilities.isEmpty() || capabilities.contains(QStringLiteral("body-markup"));
    // With "body-markup" listed, "R&D" is sent as "R&amp;D"; with only "body" listed it stays
    // "R&D", as a server without markup would show the entity literally.
    const QString body = mayTakeMarkup ? message.body.toHtmlEscaped() : message.body;
    // Order and types must match Notify's signature. uint(0) means that no earlier notification is
    // replaced; a plain 0 would be sent as a signed integer.
    call.setArguments({identity_.appName, uint(0), identity_.icon, message.summary, body, message.actions,
                       message.hints, message.expireTimeout});
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [sent = std::move(sent)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                // Calling an empty std::function throws, so callers may pass none only because of
                // this test.
                if (reply.isValid() && sent)
                    sent(reply.value());
            });
}

void FreedesktopNotifications::close(uint id) {
    if (!bus_.isConnected())
        return;
    QDBusMessage call = methodCall(QStringLiteral("CloseNotification"));
    call.setArguments({id});
    // The answer means nothing to Kestova; a watcher bounds the wait for it.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, callTimeoutMs), this);
    // deleteLater() because the watcher is still emitting finished when this runs.
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
}

// Overrides any timeout set before. The timeout of 0 prevents expiry, while "resident" asks the
// server to keep the notification after an action is invoked.
void FreedesktopNotifications::keepUntilAnswered(Message& message) {
    message.hints.insert(QStringLiteral("resident"), true);
    message.expireTimeout = 0;
}

void FreedesktopNotifications::askServerInformation(std::function<void(bool)> answered) {
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(methodCall(QStringLiteral("GetServerInformation")), callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                // Only the arrival of a reply counts, not its content; a timeout gives false. The
                // callback is called untested, so it must not be empty.
                answered(!finished->isError());
            });
}

// {"", "Card ready"} gives "Card ready" without a leading line break; if all parts are empty, so
// is the result.
QString FreedesktopNotifications::joinedBody(const QStringList& parts) {
    QStringList shown;
    for (const QString& part : parts)
        if (!part.isEmpty())
            shown.append(part);
    return shown.join(QLatin1Char('\n'));
}

// Every event other than Removed counts as added. Exactly one of "sound-name" and "suppress-sound"
// is set.
QVariantMap FreedesktopNotifications::baseHints(DeviceEvent event, bool playSound) const {
    const bool removed = event == DeviceEvent::Removed;
    QVariantMap hints{
        {QStringLiteral("category"), removed ? QStringLiteral("device.removed") : QStringLiteral("device.added")},
        {QStringLiteral("desktop-entry"), identity_.desktopEntry}};
    // The freedesktop sound theme's names for these events.
    if (playSound)
        hints.insert(QStringLiteral("sound-name"),
                     removed ? QStringLiteral("device-removed") : QStringLiteral("device-added"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    return hints;
}

// Ids are passed on unchecked, here and in the two slots below; receivers must look up whether
// they know them.
void FreedesktopNotifications::onActionInvoked(uint id, const QString& actionKey) {
    emit actionInvoked(id, actionKey);
}

void FreedesktopNotifications::onNotificationReplied(uint id, const QString& text) {
    emit notificationReplied(id, text);
}

void FreedesktopNotifications::onNotificationClosed(uint id, uint reason) {
    emit notificationClosed(id, reason);
}
