/*
 * Keeps the list of mounted cards in step with mounts, unmounts and changes to the camera
 * registry. Adding or removing a card updates the list, may show a notification and then posts an
 * event. Registry events lead to the letter methods, which bring the listed cards' letters up to
 * date. Cards and cameras are matched by serial and unmounted cards by path, both through
 * TextRules::equal.
 */
#include "model/ConnectedVolumes.h"

#include "model/Events.h"
#include "model/KnownCamerasRepository.h"
#include "model/TextRules.h"
#include "notifications/NotificationManager.h"
#include "platform/SystemVersion.h"

#include <QTextStream>
#include <algorithm>
#include <cstdio>

ConnectedVolumes::ConnectedVolumes(std::shared_ptr<NotificationManager> manager,
                                   std::shared_ptr<KnownCamerasRepository> repository)
    : notificationManager(std::move(manager)), knownCamerasRepository(std::move(repository)),
      notificationCenter(NotificationCenter::defaultCenter()) {
    notificationCenter.addObserver(subscriptions_, Events::letterAssignedToMountedVolume,
                                   [this](const Notification&) { reloadAssignedLetters(); });
    // A registry change may touch several cameras, so it gets the same full reload as a single
    // assigned letter.
    notificationCenter.addObserver(subscriptions_, Events::knownCamerasChanged,
                                   [this](const Notification&) { reloadAssignedLetters(); });
    notificationCenter.addObserver(subscriptions_, Events::knownCameraRemoved,
                                   [this](const Notification& n) { removeLetterWithNotification(n); });
}

bool ConnectedVolumes::isRegistered(const QString& serial) const {
    return std::any_of(knownCamerasRepository->knownCameraList.cbegin(), knownCamerasRepository->knownCameraList.cend(),
                       [&](const GoProRef& k) { return TextRules::equal(k->cameraSerial, serial); });
}

void ConnectedVolumes::addVolume(const GoProRef& card, bool showNotification) {
    const GoProList& known = knownCamerasRepository->knownCameraList;
    // If a serial is registered twice, the first entry alone decides the letter here.
    const auto first = std::find_if(known.cbegin(), known.cend(), [&](const GoProRef& k) {
        return TextRules::equal(k->cameraSerial, card->cameraSerial);
    });
    if (first != known.cend()) {
        // A registered camera without a letter ends the call: the card is not listed, and neither
        // a notification nor an event follows.
        if (!(*first)->cameraLetter)
            return;
        card->cameraLetter = (*first)->cameraLetter;
        if (showNotification) {
            if (SystemVersion::supportsUserNotifications())
                notificationManager->displayCardInsertedNotification(card);
            else
                notificationManager->displayLegacyCardInsertedNotification(card);
        }
    } else if (showNotification) {
        // An unregistered card is still listed below, with the letter it came with;
        // showNotification decides only whether the user is told.
        if (SystemVersion::supportsUserNotifications())
            notificationManager->displayUnknownCardNotification(card);
        else
            notificationManager->displayLegacyUnknownCardNotification(card);
    }
    connectedVolumesList.append(card);
    notificationCenter.post(Events::volumeConnected);
}

void ConnectedVolumes::removeVolume(const QString& path) {
    // A card without a volume path never matches, and only the first match is removed.
    const auto it = std::find_if(connectedVolumesList.begin(), connectedVolumesList.end(), [&](const GoProRef& c) {
        return c->volumePath && TextRules::equal(*c->volumePath, path);
    });
    if (it == connectedVolumesList.end())
        return;
    // Holds its own reference because erase invalidates the iterator and the card is still needed
    // for the message and notification.
    const GoProRef removed = *it;
    connectedVolumesList.erase(it);
    // Only a registered camera's card is announced as removed; volumeDisconnected is posted for an
    // unregistered one too.
    if (isRegistered(removed->cameraSerial)) {
        QTextStream(stdout) << "Camera " << removed->cameraLetter.value_or(QStringLiteral("NO CAMERA TO REMOVE"))
                            << " removed from ConnectedVolumes" << Qt::endl;
        if (SystemVersion::supportsUserNotifications())
            notificationManager->displayCardRemovedNotification(removed);
        else
            notificationManager->displayLegacyCardRemovedNotification(removed);
    }
    notificationCenter.post(Events::volumeDisconnected);
}

void ConnectedVolumes::removeLetterWithNotification(const Notification& notification) {
    const std::optional<QString> serial = notification.textValue(Events::serialKey);
    if (!serial)
        return;
    // Clears the letter on every card with this serial. If the camera is unregistered by the next
    // reload, that turns the empty letter into "NONE".
    for (const GoProRef& card : connectedVolumesList)
        if (TextRules::equal(card->cameraSerial, *serial))
            card->cameraLetter.reset();
}

void ConnectedVolumes::reloadAssignedLetters() {
    const GoProList& known = knownCamerasRepository->knownCameraList;
    // Goes by index because an entry may be replaced during the pass.
    for (qsizetype position = 0; position < connectedVolumesList.size(); ++position) {
        const GoProRef card = connectedVolumesList[position]; // C: never changed by the comparisons below
        if (!isRegistered(card->cameraSerial)) {
            card->cameraLetter = noneLetter;
            continue;
        }
        // There is no break after a match, so with a serial registered twice the last letter that
        // differs from the card's original one wins. A card with A and entries B, C ends with C;
        // with entries B, A it ends with B, since the second equals the original and is skipped.
        for (const GoProRef& k : known) {
            if (!TextRules::equal(k->cameraSerial, card->cameraSerial))
                continue;
            if (TextRules::equal(k->cameraLetter, card->cameraLetter))
                continue;
            // A registered camera without a letter (only from a stored list we did not write) leaves the card as
            // it is: it keeps its place and its letter.
            if (!k->cameraLetter)
                continue;
            // Puts a new object in the list instead of changing the card, so whoever still holds
            // the old reference keeps the old letter. The "NONE" branch above changes the card in
            // place.
            connectedVolumesList[position] = makeGoPro(k->cameraSerial, k->cameraLetter, card->volumePath);
        }
    }
    notificationCenter.post(Events::volumeChanged);
}

// Any key other than serial or letter sorts by volume path.
void ConnectedVolumes::sortVolumes(const SortDescriptor& descriptor) {
    if (descriptor.hasKey(QStringLiteral("serial")))
        descriptor.sort(connectedVolumesList, [](const GoProRef& c) -> const QString& { return c->cameraSerial; });
    else if (descriptor.hasKey(QStringLiteral("letter")))
        descriptor.sort(connectedVolumesList,
                        [](const GoProRef& c) -> const std::optional<QString>& { return c->cameraLetter; });
    else
        descriptor.sort(connectedVolumesList,
                        [](const GoProRef& c) -> const std::optional<QString>& { return c->volumePath; });
    NotificationCenter::defaultCenter().post(Events::connectedVolumesChanged);
}
