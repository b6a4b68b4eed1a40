#include "platform/DesktopNotifications.h"

#include "platform/LegacyUserNotificationCenter.h"
#include "platform/SystemVersion.h"
#include "platform/UserNotificationCenter.h"

// Placeholder until the D-Bus centres land: notifications go nowhere.
namespace {
class SilentCenter : public UserNotificationCenter {
public:
    void setDelegate(UserNotificationCenterDelegate* d) override { delegate_ = d; }
    UserNotificationCenterDelegate* delegate() const override { return delegate_; }
    void setNotificationCategories(const QList<NotificationCategory>&) override {}
    void addNotificationRequest(const NotificationRequest&) override {}
    void requestAuthorization(AuthorizationOptions, std::function<void(bool, std::optional<QString>)> answer) override {
        answer(false, QStringLiteral("No notification service is running."));
    }

private:
    UserNotificationCenterDelegate* delegate_ = nullptr;
};
class SilentLegacyCenter : public LegacyUserNotificationCenter {
public:
    void setDelegate(LegacyUserNotificationCenterDelegate* d) override { delegate_ = d; }
    LegacyUserNotificationCenterDelegate* delegate() const override { return delegate_; }
    void deliverNotification(const UserNotification&) override {}

private:
    LegacyUserNotificationCenterDelegate* delegate_ = nullptr;
};
} // namespace

namespace DesktopNotifications {
void install() {
    UserNotificationCenter::setCurrent(std::make_shared<SilentCenter>());
    LegacyUserNotificationCenter::setDefaultCenter(std::make_shared<SilentLegacyCenter>());
    SystemVersion::setSupportsUserNotifications(true);
}
} // namespace DesktopNotifications
