#include "platform/FreedesktopLegacyUserNotificationCenter.h"

#include "platform/LetterInputWindow.h"

#include <QCoreApplication>

FreedesktopLegacyUserNotificationCenter::FreedesktopLegacyUserNotificationCenter(
    const QDBusConnection& bus, FreedesktopNotifications::Identity identity)
    // Owned by the application, so it goes before the bus does, even when this centre lives longer.
    : server_(new FreedesktopNotifications(bus, std::move(identity), QCoreApplication::instance())),
      applicationIsActive_(&FreedesktopNotifications::applicationWindowHasFocus) {
    connect(server_, &FreedesktopNotifications::actionInvoked, this,
            &FreedesktopLegacyUserNotificationCenter::onActionInvoked);
    connect(server_, &FreedesktopNotifications::notificationClosed, this, [this](uint id) { delivered_.remove(id); });
    connect(server_, &FreedesktopNotifications::serverChanged, this, [this] { delivered_.clear(); });
}

FreedesktopLegacyUserNotificationCenter::~FreedesktopLegacyUserNotificationCenter() {
    if (QCoreApplication::instance()) {
        for (const QPointer<LetterInputWindow>& window : inputWindows_)
            delete window.data();
        delete server_.data();
    }
}

void FreedesktopLegacyUserNotificationCenter::deliverNotification(const UserNotification& notification) {
    // As on the desktop it stands in for, the delegate is asked only about notifications of the application in front.
    if (delegate_ && applicationIsActive_() && !delegate_->shouldPresentNotification(notification))
        return;
    if (!server_)
        return;
    QPointer<FreedesktopLegacyUserNotificationCenter> self(this);
    server_->withCapabilities([self, notification](const QStringList& capabilities) {
        if (!self || !self->server_)
            return;
        FreedesktopNotifications::Message message;
        message.summary = notification.title;
        message.body = FreedesktopNotifications::joinedBody({notification.subtitle, notification.informativeText});
        // These notifications carry no sound.
        message.hints = self->server_->baseHints(notification.title, false);
        // No action for a click on the notification itself (see the newer centre).
        if (notification.hasReplyButton) {
            message.actions << replyActionKey << notification.actionButtonTitle;
            FreedesktopNotifications::keepUntilAnswered(message);
        } else if (notification.hasActionButton) {
            message.actions << actionButtonKey << notification.actionButtonTitle;
        }
        // Only a notification with a button can come back; only such a one is kept.
        const bool answerable = !message.actions.isEmpty();
        self->server_->notify(message, capabilities, [self, notification, answerable](uint id) {
            if (self && answerable)
                self->delivered_.insert(id, notification);
        });
    });
}

void FreedesktopLegacyUserNotificationCenter::onActionInvoked(uint id, const QString& actionKey) {
    const auto it = delivered_.constFind(id);
    if (it == delivered_.constEnd())
        return;
    const UserNotification notification = *it;
    if (actionKey == FreedesktopNotifications::defaultActionKey)
        activate(notification, ActivationType::ContentsClicked, std::nullopt);
    else if (actionKey == replyActionKey && notification.hasReplyButton)
        askForReply(id, notification);
    else if (actionKey == actionButtonKey && notification.hasActionButton)
        activate(notification, ActivationType::ActionButtonClicked, std::nullopt);
}

void FreedesktopLegacyUserNotificationCenter::askForReply(uint id, const UserNotification& notification) {
    auto* window = new LetterInputWindow(notification.title, notification.informativeText,
                                         notification.responsePlaceholder, notification.actionButtonTitle);
    inputWindows_.removeAll(nullptr);
    inputWindows_.append(window);
    QPointer<FreedesktopLegacyUserNotificationCenter> self(this);
    connect(window, &LetterInputWindow::replied, this, [self, id, notification](const QString& text) {
        if (!self)
            return;
        // Answered: the notification that stayed for the answer goes from the server.
        if (self->server_)
            self->server_->close(id);
        self->activate(notification, ActivationType::Replied, text);
    });
    window->present();
}

void FreedesktopLegacyUserNotificationCenter::activate(UserNotification notification, ActivationType type,
                                                       std::optional<QString> response) {
    notification.activationType = type;
    notification.response = std::move(response);
    if (delegate_)
        delegate_->didActivateNotification(notification);
}
