/*
 * Delivers notification requests through the server and turns the user's answers into delegate
 * calls. A request passes the delegate first if the application is active, then present() picks
 * its category and gives send() a function that composes the message from the server's
 * capabilities. compose() also returns a record of the request, which onReplied() and
 * onActionInvoked() fetch by id to find the action meant. Typed text comes from the server's
 * inline reply or from askForText(), and both ways end in respond().
 */
#include "platform/FreedesktopUserNotificationCenter.h"

#include "model/TextRules.h"

#include <memory>

namespace {
// Vendor hints, as the "x-kde-" prefix marks; they are sent only along with an inline reply.
const QString placeholderHint = QStringLiteral("x-kde-reply-placeholder-text");
const QString submitButtonHint = QStringLiteral("x-kde-reply-submit-button-text");
} // namespace

FreedesktopUserNotificationCenter::FreedesktopUserNotificationCenter(const QDBusConnection& bus)
    : FreedesktopNotificationCenter(bus) {
    connect(server(), &FreedesktopNotifications::notificationReplied, this,
            &FreedesktopUserNotificationCenter::onReplied);
    connect(server(), &FreedesktopNotifications::actionInvoked, this,
            &FreedesktopUserNotificationCenter::onActionInvoked);
}

void FreedesktopUserNotificationCenter::setNotificationCategories(const QList<NotificationCategory>& categories) {
    // Replaces the whole set. Requests already presented keep the category copied in present().
    categories_ = categories;
}

void FreedesktopUserNotificationCenter::addNotificationRequest(const NotificationRequest& request) {
    if (!delegate_ || !applicationIsActive()) {
        present(request, request.content.defaultSound);
        return;
    }
    // While Kestova is in front its delegate decides how the notification is presented; it may answer later.
    auto answered = std::make_shared<bool>(false);
    // The delegate may answer after this centre is gone; the QPointer is null by then. The request
    // is captured by value for the same reason.
    QPointer<FreedesktopUserNotificationCenter> self(this);
    delegate_->willPresentNotification(request, [self, request, answered](PresentationOptions options) {
        // Only the first answer counts. The flag is shared, so copies of the callback agree on it
        // and a second call shows nothing.
        if (std::exchange(*answered, true) || !self)
            return;
        // Without Alert nothing is sent, so Sound alone stays silent.
        if (!options.testFlag(PresentationOption::Alert))
            return;
        self->present(request, request.content.defaultSound && options.testFlag(PresentationOption::Sound));
    });
}

void FreedesktopUserNotificationCenter::present(const NotificationRequest& request, bool playSound) {
    std::optional<NotificationCategory> category;
    // The loop runs on after a match, so of two equal identifiers the later wins. Without a match
    // the notification goes out with no actions.
    if (!request.content.categoryIdentifier.isEmpty())
        for (const NotificationCategory& c : categories_)
            if (TextRules::equal(c.identifier, request.content.categoryIdentifier))
                category = c;
    // Captured by value, so the function does not depend on the caller's request or on later
    // changes to categories_.
    send([this, request, category, playSound](const QStringList& capabilities) {
        return compose(request, category, playSound, capabilities);
    });
}

// Every key put into message.actions must also enter delivered.buttons, or onActionInvoked() would
// ignore the click.
FreedesktopUserNotificationCenter::Composed
FreedesktopUserNotificationCenter::compose(const NotificationRequest& request,
                                           const std::optional<NotificationCategory>& category, bool playSound,
                                           const QStringList& capabilities) const {
    const NotificationContent& content = request.content;
    FreedesktopNotifications::Message message;
    message.summary = content.title;
    message.body = FreedesktopNotifications::joinedBody({content.subtitle, content.body});
    message.hints = server()->baseHints(content.deviceEvent, playSound);
    // No action for a click on the notification itself: such a click does nothing, and servers that show a
    // "default" action (or fire it on a middle click) would close the notification with nothing done.

    DeliveredRequest delivered{request, std::nullopt, {}};
    if (category) {
        for (const TextInputNotificationAction& action : category->actions) {
            // The server has a single inline-reply key, so only the first action gets it. Two
            // actions "a" and "b" become the keys "inline-reply" and "b" where the capability
            // exists, else "a" and "b".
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
    // Without actions there is nothing to wait for, and the default timeout of -1 stays.
    if (!message.actions.isEmpty())
        FreedesktopNotifications::keepUntilAnswered(message);
    return {message, delivered};
}

void FreedesktopUserNotificationCenter::onReplied(uint id, const QString& text) {
    // A copy, so it stays usable after answered(id). The local name hides the method even in its
    // own initialiser, hence this->.
    const std::optional<DeliveredRequest> delivered = this->delivered(id);
    if (!delivered || !delivered->inlineReply)
        return;
    answered(id);
    respond(NotificationResponse{delivered->inlineReply->identifier, delivered->request, text});
}

void FreedesktopUserNotificationCenter::onActionInvoked(uint id, const QString& actionKey) {
    const std::optional<DeliveredRequest> delivered = this->delivered(id);
    if (!delivered)
        return;
    // Tested before the buttons, so an action with the identifier "default" would count as a click
    // on the notification. The response carries no text.
    if (actionKey == FreedesktopNotifications::defaultActionKey) {
        respond(NotificationResponse{NotificationResponse::defaultActionIdentifier, delivered->request, std::nullopt});
        return;
    }
    // Also finds the inline-reply key, which compose() registers as a button; the response then
    // names the action's own identifier, not the key.
    const auto button = delivered->buttons.constFind(actionKey);
    if (button == delivered->buttons.constEnd())
        return;
    const NotificationContent& content = delivered->request.content;
    // The lambda copies request and identifier because delivered ends with this call, while the
    // text may come later.
    askForText(id, content.title, content.subtitle, button->textInputPlaceholder, button->textInputButtonTitle,
               [this, request = delivered->request, identifier = button->identifier](const QString& typed) {
                   respond(NotificationResponse{identifier, request, typed});
               });
}

void FreedesktopUserNotificationCenter::respond(const NotificationResponse& response) {
    // Without a delegate the response is dropped. The pointer is a bare one, so setDelegate() must
    // clear it before the delegate dies.
    if (delegate_)
        delegate_->didReceiveNotificationResponse(response, [] {});
}

// The options are ignored: granted means that a server answered. With no server object the answer
// comes before this returns, otherwise later.
void FreedesktopUserNotificationCenter::requestAuthorization(AuthorizationOptions,
                                                             std::function<void(bool, std::optional<QString>)> answer) {
    if (!server()) {
        answer(false, noServiceError);
        return;
    }
    server()->askServerInformation([answer = std::move(answer)](bool answered) {
        if (answered)
            answer(true, std::nullopt);
        else
            answer(false, noServiceError);
    });
}
