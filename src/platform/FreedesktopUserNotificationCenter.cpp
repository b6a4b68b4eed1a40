#include "platform/FreedesktopUserNotificationCenter.h"

#include "model/TextRules.h"
#include "platform/LetterInputWindow.h"

#include <QCoreApplication>
#include <memory>

namespace {
const QString placeholderHint = QStringLiteral("x-kde-reply-placeholder-text");
const QString submitButtonHint = QStringLiteral("x-kde-reply-submit-button-text");
} // namespace

FreedesktopUserNotificationCenter::FreedesktopUserNotificationCenter(const QDBusConnection& bus,
                                                                     FreedesktopNotifications::Identity identity)
    // Owned by the application, so it goes before the bus does, even when this centre lives longer.
    : server_(new FreedesktopNotifications(bus, std::move(identity), QCoreApplication::instance())),
      applicationIsActive_(&FreedesktopNotifications::applicationWindowHasFocus) {
    connect(server_, &FreedesktopNotifications::notificationReplied, this,
            &FreedesktopUserNotificationCenter::onReplied);
    connect(server_, &FreedesktopNotifications::actionInvoked, this,
            &FreedesktopUserNotificationCenter::onActionInvoked);
    connect(server_, &FreedesktopNotifications::notificationClosed, this, [this](uint id) { delivered_.remove(id); });
    connect(server_, &FreedesktopNotifications::serverChanged, this, [this] { delivered_.clear(); });
}

FreedesktopUserNotificationCenter::~FreedesktopUserNotificationCenter() {
    if (QCoreApplication::instance()) {
        for (const QPointer<LetterInputWindow>& window : inputWindows_)
            delete window.data();
        delete server_.data();
    }
}

void FreedesktopUserNotificationCenter::setNotificationCategories(const QList<NotificationCategory>& categories) {
    categories_ = categories;
}

void FreedesktopUserNotificationCenter::addNotificationRequest(const NotificationRequest& request) {
    if (!delegate_ || !applicationIsActive_()) {
        present(request, request.content.defaultSound);
        return;
    }
    // While Kestova is in front its delegate decides how the notification is presented; it may answer later.
    auto answered = std::make_shared<bool>(false);
    QPointer<FreedesktopUserNotificationCenter> self(this);
    delegate_->willPresentNotification(request, [self, request, answered](PresentationOptions options) {
        if (std::exchange(*answered, true) || !self)
            return;
        if (!options.testFlag(PresentationOption::Alert))
            return;
        self->present(request, request.content.defaultSound && options.testFlag(PresentationOption::Sound));
    });
}

void FreedesktopUserNotificationCenter::present(const NotificationRequest& request, bool playSound) {
    if (!server_)
        return;
    std::optional<NotificationCategory> category;
    if (!request.content.categoryIdentifier.isEmpty())
        for (const NotificationCategory& c : categories_)
            if (TextRules::equal(c.identifier, request.content.categoryIdentifier))
                category = c;
    QPointer<FreedesktopUserNotificationCenter> self(this);
    server_->withCapabilities([self, request, category, playSound](const QStringList& capabilities) {
        if (!self || !self->server_)
            return;
        const NotificationContent& content = request.content;
        FreedesktopNotifications::Message message;
        message.summary = content.title;
        message.body = FreedesktopNotifications::joinedBody({content.subtitle, content.body});
        message.hints = self->server_->baseHints(content.title, playSound);
        // No action for a click on the notification itself: such a click does nothing, and servers that show a
        // "default" action (or fire it on a middle click) would close the notification with nothing done.

        Delivered delivered{request, std::nullopt, {}};
        if (category) {
            for (const TextInputNotificationAction& action : category->actions) {
                const bool inlineReply =
                    !delivered.inlineReply && capabilities.contains(FreedesktopNotifications::inlineReplyCapability);
                if (inlineReply) {
                    delivered.inlineReply = action;
                    message.actions << FreedesktopNotifications::inlineReplyActionKey << action.title;
                    message.hints.insert(placeholderHint, action.textInputPlaceholder);
                    message.hints.insert(submitButtonHint, action.textInputButtonTitle);
                    // Servers that show the inline reply as a plain button send it back as an action.
                    delivered.buttons.insert(FreedesktopNotifications::inlineReplyActionKey, action);
                } else {
                    message.actions << action.identifier << action.title;
                    delivered.buttons.insert(action.identifier, action);
                }
            }
        }
        // Only a notification with actions can be answered; only such a one is kept.
        const bool answerable = !message.actions.isEmpty();
        if (answerable)
            FreedesktopNotifications::keepUntilAnswered(message);
        self->server_->notify(message, capabilities, [self, delivered, answerable](uint id) {
            if (self && answerable)
                self->delivered_.insert(id, delivered);
        });
    });
}

void FreedesktopUserNotificationCenter::onReplied(uint id, const QString& text) {
    const auto it = delivered_.constFind(id);
    if (it == delivered_.constEnd() || !it->inlineReply)
        return;
    const NotificationResponse response{it->inlineReply->identifier, it->request, text};
    answered(id);
    respond(response);
}

void FreedesktopUserNotificationCenter::onActionInvoked(uint id, const QString& actionKey) {
    const auto it = delivered_.constFind(id);
    if (it == delivered_.constEnd())
        return;
    if (actionKey == FreedesktopNotifications::defaultActionKey) {
        respond(NotificationResponse{NotificationResponse::defaultActionIdentifier, it->request, std::nullopt});
        return;
    }
    const auto button = it->buttons.constFind(actionKey);
    if (button != it->buttons.constEnd())
        askForText(id, it->request, *button);
}

void FreedesktopUserNotificationCenter::answered(uint id) {
    if (server_)
        server_->close(id);
}

void FreedesktopUserNotificationCenter::askForText(uint id, const NotificationRequest& request,
                                                   const TextInputNotificationAction& action) {
    auto* window = new LetterInputWindow(request.content.title, request.content.subtitle, action.textInputPlaceholder,
                                         action.textInputButtonTitle);
    inputWindows_.removeAll(nullptr);
    inputWindows_.append(window);
    QPointer<FreedesktopUserNotificationCenter> self(this);
    connect(window, &LetterInputWindow::replied, this,
            [self, id, request, identifier = action.identifier](const QString& text) {
                if (!self)
                    return;
                self->answered(id);
                self->respond(NotificationResponse{identifier, request, text});
            });
    window->present();
}

void FreedesktopUserNotificationCenter::respond(const NotificationResponse& response) {
    if (delegate_)
        delegate_->didReceiveNotificationResponse(response, [] {});
}

void FreedesktopUserNotificationCenter::requestAuthorization(AuthorizationOptions,
                                                             std::function<void(bool, std::optional<QString>)> answer) {
    if (!server_) {
        answer(false, noServiceError);
        return;
    }
    server_->askServerInformation([answer = std::move(answer)](bool answered) {
        if (answered)
            answer(true, std::nullopt);
        else
            answer(false, noServiceError);
    });
}
