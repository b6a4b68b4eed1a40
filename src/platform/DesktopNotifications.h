#pragma once

#include <QDBusConnection>

// Installs the desktop's notification centres (both back ends, over org.freedesktop.Notifications) and decides which
// back end this desktop supports: the newer one where the server offers an inline reply, the older one otherwise.
namespace DesktopNotifications {
void install();
void install(const QDBusConnection& bus);
// How long the first question to the server may hold up the launch.
inline constexpr int decisionTimeoutMs = 1500;
} // namespace DesktopNotifications
