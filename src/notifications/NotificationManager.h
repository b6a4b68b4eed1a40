#pragma once

#include "model/GoPro.h"
#include "platform/LegacyUserNotificationCenter.h"
#include "platform/UserNotificationCenter.h"

#include <memory>

class KnownCamerasRepository;

// Tells the user of inserted and removed cards, on the newer or the older back end, and registers the camera of an
// unregistered card when a letter is typed into its notification.
class NotificationManager : public UserNotificationCenterDelegate, public LegacyUserNotificationCenterDelegate {
public:
    struct Texts {
        static inline const QString cardInsertedTitle = QStringLiteral("GoPro Card Inserted");
        static inline const QString cardRemovedTitle = QStringLiteral("GoPro Card Removed");
        static inline const QString cameraLetterPrefix = QStringLiteral("Camera Letter: ");
        static inline const QString missingLetter = QStringLiteral("Error");
        static inline const QString volumePathPrefix = QStringLiteral("Volume Path: ");
        static inline const QString noAssignedLetterPrefix = QStringLiteral("No assigned letter for ");
        static inline const QString assign = QStringLiteral("Assign");
        static inline const QString placeholder = QStringLiteral("Enter letter assignment for this camera");
        static inline const QString duplicateMessage = QStringLiteral("Could not add letter assignment.");
        static inline const QString duplicateInformative = QStringLiteral("Camera letter already in use.");
        static inline const QString ok = QStringLiteral("OK");
    };
    struct Identifiers {
        static inline const QString category = QStringLiteral("unknownCardInserted");
        static inline const QString assignAction = QStringLiteral("assign");
    };
    struct PayloadKeys {
        static inline const QString type = QStringLiteral("type");
        static inline const QString serial = QStringLiteral("serial");
        static inline const QString volumePath = QStringLiteral("volumePath");
        static inline const QString noMapping = QStringLiteral("noMapping");
    };

    explicit NotificationManager(std::shared_ptr<KnownCamerasRepository> knownCamerasRepository);
    ~NotificationManager() override;
    NotificationManager(const NotificationManager&) = delete;
    NotificationManager& operator=(const NotificationManager&) = delete;

    const std::shared_ptr<KnownCamerasRepository> knownCamerasRepository;

    // Newer back end.
    void displayCardInsertedNotification(const GoProRef& card);
    void displayCardRemovedNotification(const GoProRef& card);
    void displayUnknownCardNotification(const GoProRef& card);
    // event: what the desktop files the notification under (its category and sound).
    void displayCardNotification(const GoProRef& card, const QString& title, DeviceEvent event);
    // Older back end.
    void displayLegacyCardInsertedNotification(const GoProRef& card);
    void displayLegacyCardRemovedNotification(const GoProRef& card);
    void displayLegacyUnknownCardNotification(const GoProRef& card);
    void displayLegacyCardNotification(const GoProRef& card, const QString& title, DeviceEvent event);

    // Older centre's delegate.
    bool shouldPresentNotification(const UserNotification& notification) override;
    void didActivateNotification(const UserNotification& notification) override;
    // Newer centre's delegate.
    void willPresentNotification(const NotificationRequest& request,
                                 std::function<void(PresentationOptions)> completionHandler) override;
    void didReceiveNotificationResponse(const NotificationResponse& response,
                                        std::function<void()> completionHandler) override;

private:
    // The checks of a typed letter, for both back ends: not empty, and no registered camera has it (that one gets
    // the duplicate-letter alert). A space is a character.
    bool acceptsTypedLetter(const QString& letter);
    void registerTypedLetter(const QString& serial, const QString& letter);
    bool usesNewerCentre_;
};
