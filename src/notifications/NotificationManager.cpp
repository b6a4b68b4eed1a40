/*
 * Builds the notifications for inserted and removed cards, and turns a letter typed into one of
 * them into a registered camera. The constructor makes this object the delegate of one of two
 * notification centres, chosen by the system version. The notification for an unregistered card
 * carries the serial in its payload; when the reply arrives, the delegate method reads it back,
 * checks the letter, adds the camera to the repository and posts an event. This object keeps no
 * list of waiting cards, so the payload is the only link between a notification and its reply.
 */
#include "notifications/NotificationManager.h"

#include "model/Events.h"
#include "model/KnownCamerasRepository.h"
#include "model/NotificationCenter.h"
#include "model/TextRules.h"
#include "platform/Alert.h"
#include "platform/SystemVersion.h"
#include "platform/VolumesFolder.h"

#include <QUuid>

namespace {

// A card without a letter reads "Camera Letter: Error".
QString letterLine(const GoProRef& card) {
    return NotificationManager::Texts::cameraLetterPrefix +
           card->cameraLetter.value_or(NotificationManager::Texts::missingLetter);
}

// A fresh identifier for each request, so two notifications about the same card never share one.
QString newIdentifier() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The volume name for the unregistered-card text, or nullopt when no such notification is shown.
std::optional<QString> unknownCardVolumeName(const GoProRef& card) {
    if (!card->volumePath)
        return std::nullopt;
    return VolumesFolder::shared().volumeName(*card->volumePath);
}

// Needs a card with a volume path, which is dereferenced unchecked here. Both callers ask
// unknownCardVolumeName first and return on nullopt, which covers the absent path.
QVariantMap unknownCardPayload(const GoProRef& card) {
    using K = NotificationManager::PayloadKeys;
    return QVariantMap{{K::type, K::noMapping}, {K::serial, card->cameraSerial}, {K::volumePath, *card->volumePath}};
}

std::optional<QString> textEntry(const QVariantMap& map, const QString& key) {
    const auto it = map.constFind(key);
    if (it == map.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

// Recognises the payload made by unknownCardPayload. A missing type, or one that is not text,
// counts as no.
bool isNoMapping(const QVariantMap& payload) {
    const std::optional<QString> type = textEntry(payload, NotificationManager::PayloadKeys::type);
    return type && TextRules::equal(*type, NotificationManager::PayloadKeys::noMapping);
}

} // namespace

// The system version is asked once and the answer kept, so the destructor addresses the same
// centre that was given this delegate.
NotificationManager::NotificationManager(std::shared_ptr<KnownCamerasRepository> repository)
    : knownCamerasRepository(std::move(repository)), usesNewerCentre_(SystemVersion::supportsUserNotifications()) {
    if (usesNewerCentre_)
        UserNotificationCenter::current().setDelegate(this);
    else
        LegacyUserNotificationCenter::defaultCenter().setDelegate(this);
}

// The delegate is cleared only while it is still this object; another one set in the meantime
// stays in place.
NotificationManager::~NotificationManager() {
    // The centres outlive us; never leave them a dangling delegate.
    if (usesNewerCentre_ && SharedInstance<UserNotificationCenter>::isSet() &&
        UserNotificationCenter::current().delegate() == this)
        UserNotificationCenter::current().setDelegate(nullptr);
    if (!usesNewerCentre_ && SharedInstance<LegacyUserNotificationCenter>::isSet() &&
        LegacyUserNotificationCenter::defaultCenter().delegate() == this)
        LegacyUserNotificationCenter::defaultCenter().setDelegate(nullptr);
}

// The display methods do not look at usesNewerCentre_: the caller has to pick the family that fits
// the centre in use, as replies reach this object only from the centre it registered with.
void NotificationManager::displayCardInsertedNotification(const GoProRef& card) {
    displayCardNotification(card, Texts::cardInsertedTitle, DeviceEvent::Added);
}

void NotificationManager::displayCardRemovedNotification(const GoProRef& card) {
    displayCardNotification(card, Texts::cardRemovedTitle, DeviceEvent::Removed);
}

void NotificationManager::displayCardNotification(const GoProRef& card, const QString& title, DeviceEvent event) {
    NotificationContent content;
    content.title = title;
    content.subtitle = letterLine(card);
    if (card->volumePath)
        content.body = Texts::volumePathPrefix + *card->volumePath;
    content.defaultSound = true;
    content.deviceEvent = event;
    UserNotificationCenter::current().addNotificationRequest(NotificationRequest{newIdentifier(), content});
}

// Shows nothing when the card has no volume path or no volume name is found for it.
void NotificationManager::displayUnknownCardNotification(const GoProRef& card) {
    const std::optional<QString> volumeName = unknownCardVolumeName(card);
    if (!volumeName)
        return;
    NotificationContent content;
    content.userInfo = unknownCardPayload(card);
    content.title = Texts::cardInsertedTitle;
    content.subtitle = Texts::noAssignedLetterPrefix + *volumeName;
    content.categoryIdentifier = Identifiers::category;
    content.defaultSound = true;

    const TextInputNotificationAction action{Identifiers::assignAction, Texts::assign, true, Texts::assign,
                                             Texts::placeholder};
    const NotificationCategory category{Identifiers::category, {action}};
    // The request names its category by identifier only, and the reply field belongs to the
    // category, so the category is registered before the request is added.
    UserNotificationCenter::current().setNotificationCategories({category});
    UserNotificationCenter::current().addNotificationRequest(NotificationRequest{newIdentifier(), content});
}

void NotificationManager::displayLegacyCardInsertedNotification(const GoProRef& card) {
    displayLegacyCardNotification(card, Texts::cardInsertedTitle, DeviceEvent::Added);
}

void NotificationManager::displayLegacyCardRemovedNotification(const GoProRef& card) {
    displayLegacyCardNotification(card, Texts::cardRemovedTitle, DeviceEvent::Removed);
}

// Plain information: the action button is turned off and no payload is set, so there is nothing to
// reply to.
void NotificationManager::displayLegacyCardNotification(const GoProRef& card, const QString& title, DeviceEvent event) {
    UserNotification notification;
    notification.hasActionButton = false;
    notification.title = title;
    notification.subtitle = letterLine(card);
    if (card->volumePath)
        notification.informativeText = Texts::volumePathPrefix + *card->volumePath;
    notification.deviceEvent = event;
    LegacyUserNotificationCenter::defaultCenter().deliverNotification(notification);
}

void NotificationManager::displayLegacyUnknownCardNotification(const GoProRef& card) {
    const std::optional<QString> volumeName = unknownCardVolumeName(card);
    if (!volumeName)
        return;
    UserNotification notification;
    // The same payload as on the newer back end, so isNoMapping and textEntry serve the replies of
    // both.
    notification.userInfo = unknownCardPayload(card);
    notification.title = Texts::cardInsertedTitle;
    notification.informativeText = Texts::noAssignedLetterPrefix + *volumeName;
    notification.hasReplyButton = true;
    notification.actionButtonTitle = Texts::assign;
    notification.responsePlaceholder = Texts::placeholder;
    LegacyUserNotificationCenter::defaultCenter().deliverNotification(notification);
}

bool NotificationManager::shouldPresentNotification(const UserNotification&) {
    return true;
}

// Acts only on a typed reply to an unregistered-card notification. The letter check comes last
// because it can open a modal alert, which other activations must not cause.
void NotificationManager::didActivateNotification(const UserNotification& notification) {
    if (notification.activationType != ActivationType::Replied)
        return;
    if (!notification.response)
        return;
    if (!notification.userInfo || !isNoMapping(*notification.userInfo))
        return;
    const std::optional<QString> serial = textEntry(*notification.userInfo, PayloadKeys::serial);
    if (!serial)
        return;
    // On Linux this back end serves every server without inline reply, so it checks the letter like the newer one.
    if (!acceptsTypedLetter(*notification.response))
        return;
    registerTypedLetter(*serial, *notification.response);
}

void NotificationManager::willPresentNotification(const NotificationRequest&,
                                                  std::function<void(PresentationOptions)> completionHandler) {
    // Answered at once, asking for the alert form for whatever request is given.
    completionHandler(PresentationOption::Alert);
}

void NotificationManager::didReceiveNotificationResponse(const NotificationResponse& response,
                                                         std::function<void()> completionHandler) {
    const QVariantMap& payload = response.request.content.userInfo;
    // The order matters: userText is dereferenced only after it is known to be present, and the
    // letter check, which may show an alert, runs only for the assign action on an unregistered
    // card.
    if (!TextRules::equal(response.actionIdentifier, Identifiers::assignAction) || !response.userText ||
        !isNoMapping(payload) || !acceptsTypedLetter(*response.userText)) {
        completionHandler();
        return;
    }
    const QString& letter = *response.userText;
    const std::optional<QString> serial = textEntry(payload, PayloadKeys::serial);
    // Without a text serial nothing is registered, but the completion handler still runs; each
    // path through this method calls it exactly once.
    if (serial)
        registerTypedLetter(*serial, letter);
    completionHandler();
}

bool NotificationManager::acceptsTypedLetter(const QString& letter) {
    if (letter.isEmpty())
        return false;
    for (const GoProRef& camera : knownCamerasRepository->knownCameraList) {
        // Cameras without a letter cannot clash. The comparison does not fold case, so with "A"
        // registered a typed "a" is accepted, while a second "A" brings up the alert and is
        // refused.
        if (camera->cameraLetter && TextRules::equal(*camera->cameraLetter, letter)) {
            AlertPresenter::shared().runModal(
                Alert{Texts::duplicateMessage, Texts::duplicateInformative, AlertStyle::Critical, {Texts::ok}});
            return false;
        }
    }
    return true;
}

// The camera is added first, so subscribers of the second event already find it in the list. Two
// events go out in turn: knownCamerasChanged from addCamera, then letterAssignedToMountedVolume.
// The record gets no volume path, even though the payload holds one.
void NotificationManager::registerTypedLetter(const QString& serial, const QString& letter) {
    knownCamerasRepository->addCamera(makeGoPro(serial, letter, std::nullopt));
    NotificationCenter::defaultCenter().post(Events::letterAssignedToMountedVolume);
}
