#pragma once

#include <QDBusConnection>
#include <functional>

// How a second start reaches the Kestova that already runs: one method on the session bus that opens its
// Configuration window.
namespace RunningInstance {
inline const QString service = QStringLiteral("org.kestova.Kestova");
inline const QString path = QStringLiteral("/org/kestova/Kestova");
inline const QString interface = QStringLiteral("org.kestova.Kestova");
inline const QString openConfigurationMethod = QStringLiteral("OpenConfiguration");

// In the running Kestova: answers the method at once and runs openConfiguration in a later turn of the event loop,
// as a menu entry's action runs. False when the bus is missing or the name is taken.
bool serve(const QDBusConnection& bus, std::function<void()> openConfiguration);

// In a second Kestova: waits up to timeoutMs for the running one to take its name (it may be starting itself), then
// asks it. True when it answered.
bool askToOpenConfiguration(const QDBusConnection& bus, int timeoutMs);
} // namespace RunningInstance
