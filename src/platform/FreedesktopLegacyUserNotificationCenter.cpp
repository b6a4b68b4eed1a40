/*
 * Shows notifications with plain buttons and hands the user's answer to the delegate.
 * deliverNotification passes compose to the base class's send, which keeps the notification under
 * the server's id if it has actions. When the server reports a pressed button, onActionInvoked
 * looks the notification up by that id, and activate passes it on, after the input window has been
 * filled in if a reply was wanted.
 */
#include "platform/FreedesktopLegacyUserNotificationCenter.h"

FreedesktopLegacyUserNotificationCenter::FreedesktopLegacyUserNotificationCenter(const QDBusConnection& bus)
    : FreedesktopNotificationCenter(bus) {
    connect(server(), &FreedesktopNotifications::actionInvoked, this,
            &FreedesktopLegacyUserNotificationCenter::onActionInvoked);
}

void FreedesktopLegacyUserNotificationCenter::deliverNotification(const UserNotification& notification) {
    // As on the desktop it stands in for, the delegate is asked only about notifications of the application in front.
    if (delegate_ && applicationIsActive() && !delegate_->shouldPresentNotification(notification))
        return;
    // compose runs later, once the server's capabilities are known, so the lambda carries its own
    // copy of the notification.
    send([this, notification](const QStringList&) { return compose(notification); });
}

FreedesktopLegacyUserNotificationCenter::Composed
FreedesktopLegacyUserNotificationCenter::compose(const UserNotification& notification) const {
    FreedesktopNotifications::Message message;
    message.summary = notification.title;
    message.body = FreedesktopNotifications::joinedBody({notification.subtitle, notification.informativeText});
    // These notifications carry no sound.
    message.hints = server()->baseHints(notification.deviceEvent, false);
    // No action for a click on the notification itself (see the newer centre).
    if (notification.hasReplyButton) {
        // Actions are a flat list of key and label in turn. The reply button takes precedence:
        // when both flags are set, only it is shown.
        message.actions << replyActionKey << notification.actionButtonTitle;
        FreedesktopNotifications::keepUntilAnswered(message);
    } else if (notification.hasActionButton) {
        message.actions << actionButtonKey << notification.actionButtonTitle;
    }
    return {message, notification};
}

void FreedesktopLegacyUserNotificationCenter::onActionInvoked(uint id, const QString& actionKey) {
    const std::optional<UserNotification> notification = delivered(id);
    // Nothing is kept under an id that was closed, belongs to an earlier server or had no actions.
    if (!notification)
        return;
    if (actionKey == FreedesktopNotifications::defaultActionKey) {
        activate(*notification, ActivationType::ContentsClicked, std::nullopt);
    } else if (actionKey == replyActionKey && notification->hasReplyButton) {
        // The window may stay open long after this call, and answering closes the notification,
        // which drops the kept entry; the callback therefore holds a copy.
        askForText(id, notification->title, notification->informativeText, notification->responsePlaceholder,
                   notification->actionButtonTitle, [this, notification = *notification](const QString& typed) {
                       activate(notification, ActivationType::Replied, typed);
                   });
    } else if (actionKey == actionButtonKey && notification->hasActionButton) {
        activate(*notification, ActivationType::ActionButtonClicked, std::nullopt);
    }
}

// Works on its own copy, so the kept notification stays as it was delivered. The response is set
// only for a reply.
void FreedesktopLegacyUserNotificationCenter::activate(UserNotification notification, ActivationType type,
                                                       std::optional<QString> response) {
    notification.activationType = type;
    notification.response = std::move(response);
    if (delegate_)
        delegate_->didActivateNotification(notification);
}
