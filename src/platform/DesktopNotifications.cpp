#include "platform/DesktopNotifications.h"

#include "platform/FreedesktopLegacyUserNotificationCenter.h"
#include "platform/FreedesktopNotifications.h"
#include "platform/FreedesktopUserNotificationCenter.h"
#include "platform/SystemVersion.h"

namespace DesktopNotifications {

void install() {
    install(QDBusConnection::sessionBus());
}

void install(const QDBusConnection& bus) {
    UserNotificationCenter::setCurrent(std::make_shared<FreedesktopUserNotificationCenter>(bus));
    LegacyUserNotificationCenter::setDefaultCenter(std::make_shared<FreedesktopLegacyUserNotificationCenter>(bus));
    // Asked once, when the notification manager is made; kept for the rest of the run. The connection is found again
    // by name, so that the kept decider holds no connection past the end of the bus.
    SystemVersion::setDecider([name = bus.name()] {
        const std::optional<QStringList> capabilities =
            FreedesktopNotifications::capabilitiesNow(QDBusConnection(name), decisionTimeoutMs);
        return capabilities && capabilities->contains(FreedesktopNotifications::inlineReplyCapability);
    });
}

} // namespace DesktopNotifications
